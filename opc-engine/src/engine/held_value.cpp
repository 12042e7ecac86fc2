// HeldVariant's two forms (a fixed-size scalar in place, anything else boxed) and ItemValue's
// conversions from and to a DataValue.
#include "opc/engine/held_value.hpp"

#include <atomic>
#include <cstring>
#include <type_traits>
#include <utility>

namespace opc {

namespace {

// The WireValue alternatives held in place: all of them trivially copyable and at most 8 bytes.
constexpr bool held_in_place(std::size_t tag) {
  return tag <= WireValue::Double || tag == WireValue::DateTime || tag == WireValue::StatusCode;
}

template <std::size_t I>
bool pack_as(const WireValue& w, std::uint64_t& bits) {
  using T = std::variant_alternative_t<I, WireValue::Storage>;
  static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= sizeof(std::uint64_t));
  const T* v = std::get_if<I>(&w.v);
  if (v == nullptr) return false;
  bits = 0;
  std::memcpy(&bits, v, sizeof(T));
  return true;
}

template <std::size_t I>
WireValue unpack_as(std::uint64_t bits) {
  using T = std::variant_alternative_t<I, WireValue::Storage>;
  T v{};
  std::memcpy(static_cast<void*>(&v), &bits, sizeof(T));
  return WireValue::make<I>(v);
}

template <std::size_t I, class F>
bool held_case(std::size_t tag, F& f) {
  if constexpr (held_in_place(I)) {
    if (tag == I) {
      f(std::integral_constant<std::size_t, I>{});
      return true;
    }
  }
  return false;
}

// Calls `f` with the tag as a constant when it is one held in place; false for any other.
template <class F>
bool with_held_tag(std::size_t tag, F&& f) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return (held_case<I>(tag, f) || ...);
  }(std::make_index_sequence<std::variant_size_v<WireValue::Storage>>{});
}

// The scalar's bytes when its type is one held in place.
std::optional<std::uint64_t> pack(const WireValue& w) {
  std::uint64_t bits = 0;
  bool packed = false;
  with_held_tag(w.tag(), [&](auto held) { packed = pack_as<decltype(held)::value>(w, bits); });
  if (!packed) return std::nullopt;
  return bits;
}

WireValue unpack(std::uint8_t tag, std::uint64_t bits) {
  std::optional<WireValue> out;
  with_held_tag(tag, [&](auto held) { out = unpack_as<decltype(held)::value>(bits); });
  return out ? std::move(*out) : unpack_as<WireValue::StatusCode>(bits);
}

}  // namespace

HeldVariant::HeldVariant(const VariantValue& value) {
  if (value.is_null()) {
    form_ = Form::Null;
    return;
  }
  if (const WireValue* scalar = value.as_scalar(); scalar != nullptr && held_in_place(scalar->tag())) {
    if (auto bits = pack(*scalar)) {
      bits_ = *bits;
      tag_ = static_cast<std::uint8_t>(scalar->tag());
      form_ = Form::Scalar;
      return;
    }
  }
  boxed_ = new VariantValue(value);
  form_ = Form::Boxed;
}

HeldVariant::HeldVariant(const std::optional<VariantValue>& value) : HeldVariant(value ? HeldVariant(*value) : HeldVariant()) {}

HeldVariant::HeldVariant(const HeldVariant& other) { copy_from(other); }

// The form and tag are read one at a time: a value just made wrote them one at a time, and a
// read of both at once would wait for those writes to reach the cache (a notification's value is
// made and moved into its item straight away).
HeldVariant::HeldVariant(HeldVariant&& other) noexcept : bits_(other.bits_), form_(other.form_) {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  tag_ = other.tag_;
  other.bits_ = 0;
  other.form_ = Form::None;
}

HeldVariant& HeldVariant::operator=(const HeldVariant& other) {
  if (this != &other) {
    release();
    copy_from(other);
  }
  return *this;
}

HeldVariant& HeldVariant::operator=(HeldVariant&& other) noexcept {
  if (this != &other) {
    release();
    bits_ = other.bits_;
    form_ = other.form_;
    std::atomic_signal_fence(std::memory_order_seq_cst);  // one at a time, as in the move above
    tag_ = other.tag_;
    other.bits_ = 0;
    other.form_ = Form::None;
  }
  return *this;
}

HeldVariant::~HeldVariant() { release(); }

void HeldVariant::release() {
  if (form_ == Form::Boxed) delete boxed_;
  bits_ = 0;
  form_ = Form::None;
}

void HeldVariant::copy_from(const HeldVariant& other) {
  form_ = other.form_;
  tag_ = other.tag_;
  if (other.form_ == Form::Boxed)
    boxed_ = new VariantValue(*other.boxed_);
  else
    bits_ = other.bits_;
}

std::optional<VariantValue> HeldVariant::get() const {
  if (form_ == Form::None) return std::nullopt;
  return **this;
}

VariantValue HeldVariant::operator*() const {
  switch (form_) {
    case Form::Scalar: return VariantValue::scalar(unpack(tag_, bits_));
    case Form::Boxed: return *boxed_;
    case Form::None:
    case Form::Null: break;
  }
  return VariantValue::null();
}

bool operator==(const HeldVariant& a, const HeldVariant& b) {
  if (a.form_ != b.form_) return false;
  switch (a.form_) {
    case HeldVariant::Form::Scalar: return a.tag_ == b.tag_ && *a == *b;
    case HeldVariant::Form::Boxed: return *a.boxed_ == *b.boxed_;
    case HeldVariant::Form::None:
    case HeldVariant::Form::Null: break;
  }
  return true;
}

bool operator==(const HeldVariant& a, const std::optional<VariantValue>& b) {
  if (!b) return !a.has_value();
  return a == *b;
}

bool operator==(const HeldVariant& a, const VariantValue& b) {
  if (a.form_ == HeldVariant::Form::Boxed) return *a.boxed_ == b;
  return a.has_value() && *a == b;
}

ItemValue::ItemValue(const DataValue& value)
    : value(value.value),
      status(value.status),
      source_timestamp(value.source_timestamp),
      server_timestamp(value.server_timestamp),
      source_picoseconds(value.source_picoseconds),
      server_picoseconds(value.server_picoseconds) {}

DataValue ItemValue::get() const {
  DataValue out;
  out.value = value.get();
  out.status = status;
  out.source_timestamp = source_timestamp;
  out.source_picoseconds = source_picoseconds;
  out.server_timestamp = server_timestamp;
  out.server_picoseconds = server_picoseconds;
  return out;
}

}  // namespace opc
