#pragma once
// ItemValue, an item's current value as its record keeps it: the DataValue's status and time
// stamps as they came, its Variant in a HeldVariant (a scalar of a fixed-size type, Boolean to
// Double, DateTime or StatusCode, in place with no allocation; any other value in one boxed
// copy), the fields packed with no padding between them. Reads go member by member as on a
// DataValue; `get()` gives back the very DataValue held.
#include <cstdint>
#include <optional>

#include "opc/codec/values.hpp"
#include "opc/engine/compact_optional.hpp"

namespace opc {

// An optional VariantValue in 16 bytes. It reads like one: `if (v)`, `*v` (a copy),
// `std::optional<VariantValue> o = v`, compared with a VariantValue or an optional one.
class HeldVariant {
 public:
  HeldVariant() = default;  // no Variant
  HeldVariant(std::nullopt_t) {}
  HeldVariant(const VariantValue& value);
  HeldVariant(const std::optional<VariantValue>& value);
  HeldVariant(const HeldVariant& other);
  HeldVariant(HeldVariant&& other) noexcept;
  HeldVariant& operator=(const HeldVariant& other);
  HeldVariant& operator=(HeldVariant&& other) noexcept;
  ~HeldVariant();

  bool has_value() const { return form_ != Form::None; }
  explicit operator bool() const { return has_value(); }
  // The held Variant, a copy; none when there is none.
  std::optional<VariantValue> get() const;
  operator std::optional<VariantValue>() const { return get(); }
  // The held Variant, a copy; a null Variant when there is none.
  VariantValue operator*() const;
  // Whether a scalar is held in place (no allocation): for the tests of the compact form.
  bool in_place() const { return form_ == Form::Scalar; }

  friend bool operator==(const HeldVariant& a, const HeldVariant& b);
  friend bool operator==(const HeldVariant& a, const std::optional<VariantValue>& b);
  friend bool operator==(const HeldVariant& a, const VariantValue& b);

 private:
  enum class Form : std::uint8_t { None, Null, Scalar, Boxed };
  union {
    std::uint64_t bits_ = 0;  // Scalar: the bytes of the WireValue alternative `tag_`
    VariantValue* boxed_;     // Boxed: owned
  };
  Form form_ = Form::None;
  std::uint8_t tag_ = 0;  // Scalar: the WireValue tag

  void release();
  void copy_from(const HeldVariant& other);
};

static_assert(sizeof(HeldVariant) == 16, "a plant-sized list holds one an item");

// The fields that follow the Variant take the tail of its 16 bytes, then pack in without padding:
// 39 bytes, where std::optionals took 64.
struct ItemValue {
  [[no_unique_address]] HeldVariant value;
  PackedOptional<std::uint32_t> status;
  PackedOptional<std::int64_t> source_timestamp;
  PackedOptional<std::int64_t> server_timestamp;
  PackedOptional<std::uint16_t> source_picoseconds;
  PackedOptional<std::uint16_t> server_picoseconds;

  ItemValue() = default;  // empty: before the first value
  ItemValue(const DataValue& value);
  // The DataValue held, a copy.
  DataValue get() const;
  friend bool operator==(const ItemValue&, const ItemValue&) = default;
  friend bool operator==(const ItemValue& a, const DataValue& b) { return a == ItemValue(b); }
};

static_assert(sizeof(ItemValue) == 40, "a plant-sized list holds one an item");

}  // namespace opc
