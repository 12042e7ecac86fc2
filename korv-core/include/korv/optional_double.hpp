#pragma once
// An optional double in the 8 bytes of a double, for records that keep many of them: "none" is a
// NaN bit pattern that no arithmetic, parse or conversion makes (a signalling NaN with its own
// payload). Every other double, NaN included, is a value; storing that one pattern stores a quiet
// NaN instead, so a value never reads back as none.
//
//   korv::OptionalDouble low;         // none
//   low = 4.5;                        // a value
//   if (low) use(*low);
//   low = std::nullopt;               // none again
//
// It reads like `std::optional<double>` and compares like one: none equals none, a value equals
// a value by `==` on doubles (so a NaN equals nothing).
#include <bit>
#include <cstdint>
#include <limits>
#include <optional>

namespace korv {

class OptionalDouble {
 public:
  // Exponent all ones, the quiet bit clear, a payload no operation produces.
  static constexpr std::uint64_t none_bits = 0x7FF0'6E6F'6E65'0001ULL;

  constexpr OptionalDouble() noexcept = default;
  constexpr OptionalDouble(std::nullopt_t) noexcept {}
  constexpr OptionalDouble(double value) noexcept : bits_(bits_of(value)) {}
  constexpr OptionalDouble(const std::optional<double>& value) noexcept
      : bits_(value ? bits_of(*value) : none_bits) {}

  constexpr OptionalDouble& operator=(std::nullopt_t) noexcept {
    bits_ = none_bits;
    return *this;
  }
  constexpr OptionalDouble& operator=(double value) noexcept {
    bits_ = bits_of(value);
    return *this;
  }

  constexpr bool has_value() const noexcept { return bits_ != none_bits; }
  constexpr explicit operator bool() const noexcept { return has_value(); }
  // The value; only when there is one.
  constexpr double operator*() const noexcept { return std::bit_cast<double>(bits_); }
  constexpr double value_or(double fallback) const noexcept { return has_value() ? **this : fallback; }
  constexpr void reset() noexcept { bits_ = none_bits; }
  constexpr std::optional<double> optional() const noexcept {
    return has_value() ? std::optional<double>(**this) : std::nullopt;
  }
  // For the code that takes a `std::optional<double>`.
  constexpr operator std::optional<double>() const noexcept { return optional(); }

  friend constexpr bool operator==(const OptionalDouble& a, const OptionalDouble& b) noexcept {
    if (!a.has_value() || !b.has_value()) return a.has_value() == b.has_value();
    return *a == *b;
  }
  friend constexpr bool operator==(const OptionalDouble& a, std::nullopt_t) noexcept { return !a.has_value(); }

 private:
  static constexpr std::uint64_t bits_of(double value) noexcept {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    return bits == none_bits ? std::bit_cast<std::uint64_t>(std::numeric_limits<double>::quiet_NaN()) : bits;
  }

  std::uint64_t bits_ = none_bits;
};

static_assert(sizeof(OptionalDouble) == sizeof(double));

}  // namespace korv
