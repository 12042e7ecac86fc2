#pragma once
// The binary encoder's writer: little-endian encodings appended to a byte buffer.
#include <cstdint>
#include <bit>
#include <cstring>
#include <type_traits>
#include <span>
#include <vector>

namespace ua {

// Appends little-endian binary encodings to a byte buffer.
class BinaryWriter {
 public:
  BinaryWriter() { out_.reserve(256); }
  explicit BinaryWriter(std::vector<std::uint8_t> start) : out_(std::move(start)) {}

  void u8(std::uint8_t v) { out_.push_back(v); }
  template <class T>
  void fixed(T v) {
    static_assert(std::is_arithmetic_v<T>);
    std::uint8_t b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));  // the host is little-endian (checked at build time)
    out_.insert(out_.end(), b, b + sizeof(T));
  }
  void bytes(std::span<const std::uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); }
  void bytes(const void* p, std::size_t n) {
    auto* c = static_cast<const std::uint8_t*>(p);
    out_.insert(out_.end(), c, c + n);
  }
  void patch_u32(std::size_t at, std::uint32_t v) { std::memcpy(out_.data() + at, &v, 4); }

  std::size_t size() const { return out_.size(); }
  const std::vector<std::uint8_t>& data() const { return out_; }
  std::vector<std::uint8_t> take() && { return std::move(out_); }

 private:
  std::vector<std::uint8_t> out_;
};

static_assert(std::endian::native == std::endian::little, "the codec assumes a little-endian host");

}  // namespace ua
