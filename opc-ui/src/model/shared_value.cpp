#include "model/shared_value.hpp"

#include <array>
#include <cstring>
#include <functional>
#include <string_view>
#include <type_traits>
#include <variant>

namespace opc::ui {
namespace {

// The blocks a thread keeps of the values it made last: found by their hash among the two of
// its set, the one found or made last first, so that two values which take turns both stay.
constexpr std::size_t recent_sets = 128;
// Texts longer than this are not looked for among the recent values.
constexpr std::size_t longest_shared_text = 256;

std::size_t mix(std::size_t tag, std::uint64_t bits) {
  std::uint64_t x = bits ^ (static_cast<std::uint64_t>(tag) * 0x9E3779B97F4A7C15ull);
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDull;
  x ^= x >> 33;
  x *= 0xC4CEB9FE1A85EC53ull;
  x ^= x >> 33;
  return static_cast<std::size_t>(x);
}

// The bits of a scalar of a fixed-size type, of which two equal ones are the same value (the
// sign of a zero and a NaN's payload count).
template <class T>
std::uint64_t bits_of(const T& v) {
  std::uint64_t out = 0;
  static_assert(sizeof(T) <= sizeof(out));
  std::memcpy(&out, &v, sizeof(T));
  return out;
}

// A key the value is found by among the recent ones: none for a value not worth looking for (an
// array, a long text, a type with parts).
std::optional<std::size_t> recent_key(const VariantValue& value) {
  if (value.is_null()) return std::size_t{0x6E756C6C};
  const WireValue* scalar = value.as_scalar();
  if (scalar == nullptr) return std::nullopt;
  const std::size_t tag = scalar->v.index();
  return std::visit(
      [&](const auto& v) -> std::optional<std::size_t> {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_arithmetic_v<T>) {
          return mix(tag, bits_of(v));
        } else if constexpr (std::is_same_v<T, DateTime>) {
          return mix(tag, bits_of(v.ticks));
        } else if constexpr (std::is_same_v<T, StatusCode>) {
          return mix(tag, v.code);
        } else if constexpr (std::is_same_v<T, UaString>) {
          if (!v) return mix(tag, 0);
          if (v->size() > longest_shared_text) return std::nullopt;
          return mix(tag, std::hash<std::string_view>{}(*v) + 1);
        } else {
          return std::nullopt;
        }
      },
      scalar->v);
}

// Whether two values the key was found for are the same to the bit.
bool same_value(const VariantValue& a, const VariantValue& b) {
  if (a.v.index() != b.v.index()) return false;
  if (a.is_null()) return true;
  const WireValue& x = *a.as_scalar();
  const WireValue& y = *b.as_scalar();
  if (x.v.index() != y.v.index()) return false;
  return std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        const T& w = std::get<T>(y.v);
        if constexpr (std::is_floating_point_v<T>) return bits_of(v) == bits_of(w);
        else return v == w;
      },
      x.v);
}

}  // namespace

SharedValue::Block SharedValue::made(VariantValue value) {
  const std::optional<std::size_t> key = recent_key(value);
  if (!key) return Block(std::move(value));
  thread_local std::array<std::array<Block, 2>, recent_sets> recent;
  std::array<Block, 2>& set = recent[*key % recent_sets];
  if (set[0].get() != nullptr && same_value(*set[0].get(), value)) return set[0];
  if (set[1].get() == nullptr || !same_value(*set[1].get(), value)) set[1] = Block(std::move(value));
  set[0].swap(set[1]);
  return set[0];
}

}  // namespace opc::ui
