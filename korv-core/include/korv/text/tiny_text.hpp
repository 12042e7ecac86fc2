#pragma once
// A text of 8 bytes for the short, mostly empty texts of a large record set (units, labels): up
// to 7 bytes are kept inline, a longer text on the heap. It reads as `korv::ShortText` does (like
// a `std::string_view`, and converts to one and to a `std::string`), is assigned from any text,
// compares by its bytes and formats with fmt.
//
//   korv::TinyText unit;
//   unit = "kWh";                           // inline, no allocation
//   if (unit == "kWh") use(unit.data(), unit.size());
//   std::string copy = unit;                // a copy of the bytes
//
// An inline text of 7 bytes fills the record, so unlike `ShortText` there is no `c_str()`: read
// it through `data()` and `size()`. At most 4 GiB - 1 bytes.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "korv/text/text_reading.hpp"

namespace korv {

class TinyText : public TextReading<TinyText> {
 public:
  static constexpr std::size_t inline_capacity = 7;

  TinyText() noexcept { set_inline_size(0); }
  explicit TinyText(std::string_view text) { assign_new(text); }
  explicit TinyText(const std::string& text) : TinyText(std::string_view(text)) {}
  explicit TinyText(const char* text) : TinyText(std::string_view(text)) {}
  TinyText(const TinyText& other) : TinyText(other.view()) {}
  TinyText(TinyText&& other) noexcept {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    other.set_inline_size(0);
  }
  ~TinyText() { release(); }

  TinyText& operator=(const TinyText& other) { return assign(other.view()); }
  TinyText& operator=(TinyText&& other) noexcept {
    if (this != &other) {
      release();
      std::memcpy(bytes_, other.bytes_, sizeof bytes_);
      other.set_inline_size(0);
    }
    return *this;
  }
  TinyText& operator=(std::string_view text) { return assign(text); }
  TinyText& operator=(const std::string& text) { return assign(text); }
  TinyText& operator=(const char* text) { return assign(std::string_view(text)); }
  // From any other type that reads as a text (a `korv::ShortText`, say), which converts to both
  // a `std::string_view` and a `std::string`.
  template <class Text>
    requires(std::is_convertible_v<const Text&, std::string_view> && !std::is_same_v<Text, TinyText>)
  TinyText& operator=(const Text& text) {
    return assign(std::string_view(text));
  }

  // Replaces the text; `text` may point into this one.
  TinyText& assign(std::string_view text);

  std::size_t size() const noexcept { return on_heap() ? heap_size() : tag() & size_mask; }
  const char* data() const noexcept { return on_heap() ? heap_block() + sizeof(std::uint32_t) : bytes_; }
  // Whether the text is kept on the heap (longer than `inline_capacity`).
  bool on_heap() const noexcept { return (tag() & inline_tag) == 0; }

 private:
  // The last byte: for an inline text, `inline_tag` with the size in the low bits; for a heap
  // text, the top byte of the pointer, which is 0 for every address a program is given, so the
  // pointer is kept whole (and the leak checker still sees it). The heap block holds the size
  // (4 bytes), then the bytes and a NUL.
  static_assert(std::endian::native == std::endian::little && sizeof(char*) == 8);
  static constexpr std::uint8_t inline_tag = 0x80;
  static constexpr std::uint8_t size_mask = 0x0F;

  std::uint8_t tag() const noexcept { return static_cast<std::uint8_t>(bytes_[inline_capacity]); }
  void set_inline_size(std::size_t n) noexcept {
    if (n < inline_capacity) bytes_[n] = '\0';
    bytes_[inline_capacity] = static_cast<char>(inline_tag | n);
  }
  char* heap_block() const noexcept {
    char* p = nullptr;
    std::memcpy(&p, bytes_, sizeof p);
    return p;
  }
  std::size_t heap_size() const noexcept {
    std::uint32_t n = 0;
    std::memcpy(&n, heap_block(), sizeof n);
    return n;
  }
  // Fills a text that holds nothing to free.
  void assign_new(std::string_view text);
  void release() noexcept;

  alignas(char*) char bytes_[8]{};
};

static_assert(sizeof(TinyText) == 8);

}  // namespace korv

template <>
struct fmt::formatter<korv::TinyText> : korv::TextFormatter<korv::TinyText> {};
