#pragma once
// A secret held in memory: shown as "***" and overwritten when dropped.
#include <string>

#include <fmt/format.h>

#include "korv/secrets.hpp"
#include "mqtt/types.hpp"

namespace mqtt::engine {

class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(std::string value) : value_(std::move(value)) {}
  explicit SecretBytes(const Bytes& value) : value_(value.begin(), value.end()) {}
  SecretBytes(const SecretBytes& o) : value_(o.value_) {}
  SecretBytes(SecretBytes&& o) noexcept : value_(std::move(o.value_)) { korv::wipe_secret(o.value_); }
  SecretBytes& operator=(SecretBytes o) noexcept {
    korv::wipe_secret(value_);
    value_.swap(o.value_);
    return *this;
  }
  ~SecretBytes() { korv::wipe_secret(value_); }

  // The secret itself: only for the bytes that go on the wire.
  const std::string& reveal() const { return value_; }
  std::size_t size() const { return value_.size(); }
  bool operator==(const SecretBytes&) const = default;

 private:
  std::string value_;
};

}  // namespace mqtt::engine

template <>
struct fmt::formatter<mqtt::engine::SecretBytes> : fmt::formatter<std::string_view> {
  template <class Ctx>
  auto format(const mqtt::engine::SecretBytes&, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format("***", ctx);
  }
};
