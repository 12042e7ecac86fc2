#pragma once
// A text of 16 bytes for the many short names of a large record set: up to 15 bytes are kept
// inline, a longer text on the heap. It reads like a `std::string_view` (and converts to one, and
// to a `std::string`), is assigned from any text, compares by its bytes and formats with fmt.
//
//   korv::ShortText name;
//   name = "pump 12";                       // inline, no allocation
//   if (name == "pump 12") use(name.data(), name.size());
//   std::string copy = name;                // a copy of the bytes
//
// The bytes are always followed by a NUL, so `c_str()` is valid. At most 4 GiB - 1 bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "korv/text/text_reading.hpp"

namespace korv {

class ShortText : public TextReading<ShortText> {
 public:
  static constexpr std::size_t inline_capacity = 15;

  ShortText() noexcept { set_inline_size(0); }
  explicit ShortText(std::string_view text) { assign_new(text); }
  explicit ShortText(const std::string& text) : ShortText(std::string_view(text)) {}
  explicit ShortText(const char* text) : ShortText(std::string_view(text)) {}
  ShortText(const ShortText& other) : ShortText(other.view()) {}
  ShortText(ShortText&& other) noexcept {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    other.set_inline_size(0);
  }
  ~ShortText() { release(); }

  ShortText& operator=(const ShortText& other) { return assign(other.view()); }
  ShortText& operator=(ShortText&& other) noexcept {
    if (this != &other) {
      release();
      std::memcpy(bytes_, other.bytes_, sizeof bytes_);
      other.set_inline_size(0);
    }
    return *this;
  }
  ShortText& operator=(std::string_view text) { return assign(text); }
  ShortText& operator=(const std::string& text) { return assign(text); }
  ShortText& operator=(const char* text) { return assign(std::string_view(text)); }

  // Replaces the text; `text` may point into this one.
  ShortText& assign(std::string_view text);

  std::size_t size() const noexcept {
    return on_heap() ? heap_size() : inline_capacity - static_cast<std::uint8_t>(bytes_[inline_capacity]);
  }
  const char* data() const noexcept { return on_heap() ? heap_data() : bytes_; }
  const char* c_str() const noexcept { return data(); }
  // Whether the text is kept on the heap (longer than `inline_capacity`).
  bool on_heap() const noexcept { return static_cast<std::uint8_t>(bytes_[inline_capacity]) == heap_tag; }

 private:
  // The last byte: for an inline text, the room left (15 - size, so that a full text's NUL is
  // this byte); for a heap text, `heap_tag`, beside the pointer (bytes 0..7) and size (8..11).
  static constexpr std::uint8_t heap_tag = 0x80;

  void set_inline_size(std::size_t n) noexcept {
    bytes_[n] = '\0';
    bytes_[inline_capacity] = static_cast<char>(inline_capacity - n);
  }
  char* heap_data() const noexcept {
    char* p = nullptr;
    std::memcpy(&p, bytes_, sizeof p);
    return p;
  }
  std::size_t heap_size() const noexcept {
    std::uint32_t n = 0;
    std::memcpy(&n, bytes_ + sizeof(char*), sizeof n);
    return n;
  }
  // Fills a text that holds nothing to free.
  void assign_new(std::string_view text);
  void release() noexcept;

  alignas(char*) char bytes_[16]{};
};

static_assert(sizeof(ShortText) == 16);

}  // namespace korv

template <>
struct fmt::formatter<korv::ShortText> : korv::TextFormatter<korv::ShortText> {};
