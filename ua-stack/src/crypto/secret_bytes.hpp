/*
 * Keeps secrets in a vector and overwrites the storage whenever it is given up: on destruction,
 * assignment, growth and shrinking. Growth is done by hand in append, because a vector that
 * reallocates by itself would free the old block unwiped.
 */
#pragma once
// A byte buffer for key material that is wiped with OPENSSL_cleanse before its memory is released.
#include <cstdint>
#include <span>
#include <vector>

namespace ua {

void wipe_bytes(void* data, std::size_t size);

class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(std::size_t n) : bytes_(n) {}
  explicit SecretBytes(std::span<const std::uint8_t> from) : bytes_(from.begin(), from.end()) {}
  SecretBytes(const SecretBytes& o) : bytes_(o.bytes_) {}
  SecretBytes(SecretBytes&& o) noexcept : bytes_(std::move(o.bytes_)) { o.bytes_.clear(); }
  SecretBytes& operator=(const SecretBytes& o) {
    if (this != &o) {
      // Plain vector assignment could free the old storage unwiped.
      clear();
      bytes_ = o.bytes_;
    }
    return *this;
  }
  SecretBytes& operator=(SecretBytes&& o) noexcept {
    if (this != &o) {
      clear();
      bytes_ = std::move(o.bytes_);
      o.bytes_.clear();
    }
    return *this;
  }
  ~SecretBytes() { clear(); }

  void clear() {
    // Covers the capacity, not just the size, since bytes cut off earlier may still lie beyond the
    // end.
    wipe_bytes(bytes_.data(), bytes_.capacity());
    bytes_.clear();
  }
  // Grows without leaving a copy of the old contents behind.
  void append(std::span<const std::uint8_t> more) {
    if (bytes_.size() + more.size() > bytes_.capacity()) {
      std::vector<std::uint8_t> bigger;
      // Doubling keeps copies rare: appending 32 bytes at a time reserves 64, holds two, then
      // reserves 192 at the third. `more` must not point into this buffer, because clear wipes it
      // before the insert.
      bigger.reserve((bytes_.size() + more.size()) * 2);
      bigger.assign(bytes_.begin(), bytes_.end());
      clear();
      bytes_ = std::move(bigger);
    }
    bytes_.insert(bytes_.end(), more.begin(), more.end());
  }
  void resize_down(std::size_t n) {
    // A larger `n` changes nothing.
    if (n < bytes_.size()) {
      wipe_bytes(bytes_.data() + n, bytes_.size() - n);
      bytes_.resize(n);
    }
  }

  std::uint8_t* data() { return bytes_.data(); }
  const std::uint8_t* data() const { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  std::span<const std::uint8_t> view() const { return bytes_; }
  std::span<const std::uint8_t> first(std::size_t n) const { return view().first(n); }
  std::span<const std::uint8_t> sub(std::size_t at, std::size_t n) const { return view().subspan(at, n); }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace ua
