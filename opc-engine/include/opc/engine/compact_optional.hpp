#pragma once
// Optionals that take no more bytes than their values: one held in the bytes of its value alone,
// for a field that can never take one value of its type, which stands for none; one whose flag
// sits in the tail padding of its value; one with no alignment, its value's bytes and a flag,
// packed with its neighbours. A plant-sized list keeps several such fields an item, most of them
// never set, where a std::optional would take a word more each.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>

namespace opc {

// `Never::value`: the value the field never takes. Giving it as a value leaves the optional empty.
template <class T, class Never>
class CompactOptional {
 public:
  CompactOptional() = default;
  CompactOptional(std::nullopt_t) {}
  CompactOptional(T value) : value_(value) {}
  CompactOptional(const std::optional<T>& value) : value_(value ? *value : Never::value) {}

  bool has_value() const { return value_ != Never::value; }
  explicit operator bool() const { return has_value(); }
  // The value; only while there is one.
  const T& operator*() const { return value_; }
  T value_or(T other) const { return has_value() ? value_ : other; }
  void reset() { value_ = Never::value; }
  operator std::optional<T>() const { return has_value() ? std::optional<T>(value_) : std::nullopt; }

  friend bool operator==(const CompactOptional&, const CompactOptional&) = default;
  friend bool operator==(const CompactOptional& a, const std::optional<T>& b) {
    return static_cast<std::optional<T>>(a) == b;
  }

 private:
  T value_ = Never::value;
};

// An optional whose flag sits in its value's tail padding (`T` has some, and is not trivial:
// a default member initializer is enough), so it takes the bytes of a `T`.
template <class T>
class TailOptional {
 public:
  TailOptional() = default;
  TailOptional(std::nullopt_t) {}
  TailOptional(const T& value) : value_(value), has_(true) {}

  bool has_value() const { return has_; }
  explicit operator bool() const { return has_; }
  // The value; only while there is one.
  const T& operator*() const { return value_; }
  T& operator*() { return value_; }
  const T* operator->() const { return &value_; }
  T* operator->() { return &value_; }
  void reset() {
    value_ = T{};
    has_ = false;
  }

  friend bool operator==(const TailOptional& a, const TailOptional& b) {
    return a.has_ == b.has_ && (!a.has_ || a.value_ == b.value_);
  }
  friend bool operator==(const TailOptional& a, const T& b) { return a.has_ && a.value_ == b; }

 private:
  [[no_unique_address]] T value_{};
  bool has_ = false;
};

// An optional of any value of a trivially copyable `T`, aligned to a byte: a record of several
// holds them one after the other with no padding between (a 64-bit one takes 9 bytes, not 16).
// The value is read and written as a copy.
template <class T>
class PackedOptional {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  PackedOptional() = default;
  PackedOptional(std::nullopt_t) {}
  PackedOptional(T value) : has_(true) { std::memcpy(bytes_, &value, sizeof(T)); }
  PackedOptional(const std::optional<T>& value) {
    if (value) *this = PackedOptional(*value);
  }

  bool has_value() const { return has_; }
  explicit operator bool() const { return has_; }
  // The value; only while there is one.
  T operator*() const {
    T value;
    std::memcpy(&value, bytes_, sizeof(T));
    return value;
  }
  T value_or(T other) const { return has_ ? **this : other; }
  void reset() { *this = PackedOptional(); }
  operator std::optional<T>() const { return has_ ? std::optional<T>(**this) : std::nullopt; }

  friend bool operator==(const PackedOptional& a, const PackedOptional& b) {
    return a.has_ == b.has_ && (!a.has_ || *a == *b);
  }
  friend bool operator==(const PackedOptional& a, const std::optional<T>& b) {
    return static_cast<std::optional<T>>(a) == b;
  }

 private:
  unsigned char bytes_[sizeof(T)] = {};
  bool has_ = false;
};

static_assert(sizeof(PackedOptional<std::int64_t>) == sizeof(std::int64_t) + 1 && alignof(PackedOptional<std::int64_t>) == 1);

// The least value of a type that has one.
template <class T>
struct LeastOf {
  static constexpr T value = std::numeric_limits<T>::min();
};
struct EarliestSteadyTime {
  static constexpr std::chrono::steady_clock::time_point value = std::chrono::steady_clock::time_point::min();
};

// A number of milliseconds that a difference of two timestamps in 100 ns ticks, over 10,000, never
// reaches; a steady clock's reading, which is never its earliest.
using OptionalMs = CompactOptional<std::int64_t, LeastOf<std::int64_t>>;
using OptionalSteadyTime = CompactOptional<std::chrono::steady_clock::time_point, EarliestSteadyTime>;

static_assert(sizeof(OptionalMs) == sizeof(std::int64_t));
static_assert(sizeof(OptionalSteadyTime) == sizeof(std::chrono::steady_clock::time_point));

}  // namespace opc
