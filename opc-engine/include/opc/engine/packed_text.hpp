#pragma once
// PackedText, a text in one word for the records a plant-sized list holds one of an item (an
// item's label): nothing for the empty text, up to 7 bytes in the word itself, a longer one in a
// block of its own, its length ahead of its bytes. Reads like an immutable std::string: `empty()`,
// `view()`, compared with any text, and turned into a std::string where one is wanted.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <string_view>

namespace opc {

class PackedText {
 public:
  PackedText() = default;
  PackedText(std::string_view text) { assign(text); }
  PackedText(const std::string& text) { assign(text); }
  PackedText(const char* text) { assign(text); }
  PackedText(const PackedText& other) { assign(other.view()); }
  PackedText(PackedText&& other) noexcept : word_(other.word_) { other.word_ = 0; }
  PackedText& operator=(const PackedText& other) {
    if (this != &other) *this = PackedText(other);
    return *this;
  }
  PackedText& operator=(PackedText&& other) noexcept {
    if (this != &other) {
      release();
      word_ = other.word_;
      other.word_ = 0;
    }
    return *this;
  }
  ~PackedText() { release(); }

  bool empty() const { return word_ == 0; }
  std::size_t size() const { return view().size(); }
  std::string_view view() const {
    if (word_ == 0) return {};
    if (in_place()) {
      const auto* bytes = reinterpret_cast<const unsigned char*>(&word_);
      return {reinterpret_cast<const char*>(bytes + 1), std::size_t{bytes[0]} >> 1};
    }
    const auto* block = reinterpret_cast<const unsigned char*>(word_);
    if (block[0] != long_length) return {reinterpret_cast<const char*>(block + 1), block[0]};
    std::size_t length = 0;
    std::memcpy(&length, block + 1, sizeof(length));
    return {reinterpret_cast<const char*>(block + 1 + sizeof(length)), length};
  }
  std::string str() const { return std::string(view()); }
  operator std::string() const { return str(); }
  // Whether the text is held in the word itself (no allocation): for the tests of the compact form.
  bool in_place() const { return (word_ & 1U) != 0; }

  friend bool operator==(const PackedText& a, const PackedText& b) { return a.view() == b.view(); }
  friend bool operator==(const PackedText& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const PackedText& a, const std::string& b) { return a.view() == b; }
  friend bool operator==(const PackedText& a, const char* b) { return a.view() == b; }

 private:
  static_assert(std::endian::native == std::endian::little, "the word's first byte holds its low bit");
  // The bytes a text of at most this many takes in the word, after the byte of its length.
  static constexpr std::size_t in_word = sizeof(std::uintptr_t) - 1;
  // A block's length takes one byte below this; from it on, the byte is this and the length follows.
  static constexpr unsigned char long_length = std::numeric_limits<unsigned char>::max();

  // 0: the empty text; low bit 1: the length in the rest of the first byte and the bytes in the
  // seven after it; else the address of the block, owned.
  std::uintptr_t word_ = 0;

  void assign(std::string_view text) {
    if (text.empty()) return;
    if (text.size() <= in_word) {
      unsigned char bytes[sizeof(word_)] = {};
      bytes[0] = static_cast<unsigned char>(text.size() << 1 | 1U);
      std::memcpy(bytes + 1, text.data(), text.size());
      std::memcpy(&word_, bytes, sizeof(word_));
      return;
    }
    const bool long_form = text.size() >= long_length;
    const std::size_t head = long_form ? 1 + sizeof(std::size_t) : 1;
    auto* block = static_cast<unsigned char*>(::operator new(head + text.size()));
    block[0] = long_form ? long_length : static_cast<unsigned char>(text.size());
    if (long_form) {
      const std::size_t length = text.size();
      std::memcpy(block + 1, &length, sizeof(length));
    }
    std::memcpy(block + head, text.data(), text.size());
    word_ = reinterpret_cast<std::uintptr_t>(block);
  }
  void release() {
    if (word_ != 0 && !in_place()) ::operator delete(reinterpret_cast<void*>(word_));
    word_ = 0;
  }
};

static_assert(sizeof(PackedText) == sizeof(void*), "a plant-sized list holds one an item");

}  // namespace opc
