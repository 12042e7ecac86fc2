#pragma once
// The binary decoder's reader: little-endian reads from a byte span that keep the first failure,
// with the length and nesting limits it checks before allocating.
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <type_traits>

namespace ua {

class ExtensionRegistry;

// Limits the decoder checks before it allocates anything.
inline constexpr std::int64_t max_array_length = 1'000'000;
inline constexpr std::int64_t max_string_bytes = 16 * 1024 * 1024;
inline constexpr int max_nesting_depth = 32;

// Reads little-endian binary encodings from a byte span. The first failure is kept ("at byte N:
// what") and every later read returns zeros, so a decoder runs to its end and is checked once.
class BinaryReader {
 public:
  explicit BinaryReader(std::span<const std::uint8_t> data, const ExtensionRegistry* registry = nullptr,
                        int depth = 0)
      : data_(data), registry_(registry), depth_(depth) {}

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  std::size_t position() const { return pos_; }
  std::size_t remaining() const { return data_.size() - pos_; }
  const ExtensionRegistry* registry() const { return registry_; }
  void fail(const std::string& what);

  std::uint8_t u8() {
    if (!need(1)) return 0;
    return data_[pos_++];
  }
  template <class T>
  T fixed() {
    static_assert(std::is_arithmetic_v<T>);
    if (!need(sizeof(T))) return T{};
    T v;
    std::memcpy(&v, data_.data() + pos_, sizeof(T));
    pos_ += sizeof(T);
    return v;
  }
  // n bytes, or an empty span after a failure.
  std::span<const std::uint8_t> bytes(std::size_t n) {
    if (!need(n)) return {};
    auto s = data_.subspan(pos_, n);
    pos_ += n;
    return s;
  }
  // An array length: -1 for null, else checked against the limit and against the bytes left
  // (each element takes at least `min_element_bytes`). Returns -2 after a failure.
  std::int32_t array_length(std::size_t min_element_bytes);
  // A String or ByteString length, checked the same way. -1 for null, -2 after a failure.
  std::int32_t string_length();

  // Counts nesting of the recursive types; false (and a failure) beyond the limit.
  bool enter();
  void leave() { --depth_; }
  int depth() const { return depth_; }

 private:
  bool need(std::size_t n) {
    if (!error_.empty()) return false;
    if (data_.size() - pos_ < n) {
      fail("the data ends " + std::to_string(n - (data_.size() - pos_)) + " bytes early");
      return false;
    }
    return true;
  }

  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
  const ExtensionRegistry* registry_;
  std::string error_;
  int depth_ = 0;
};

}  // namespace ua
