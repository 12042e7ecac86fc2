#pragma once
// HeldValue, a DataValue as a monitored item keeps it: a scalar of a fixed-size type (Boolean to
// Double, DateTime, StatusCode) with its status and time stamps is held in place, in 48 bytes
// with no allocation; any other value is shared, read-only, with the other items and queue
// places that hold it. Either way `get()` gives back the very DataValue that was held.
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include "ua/types/data_value.hpp"
#include "ua/types/generated.hpp"

namespace ua::server {

class HeldValue {
 public:
  HeldValue() = default;  // empty: no value held
  explicit HeldValue(DataValue value);

  explicit operator bool() const { return !std::holds_alternative<std::monostate>(form_); }
  // The held value, a copy; an empty HeldValue gives an empty DataValue.
  DataValue get() const;
  // The held value, moved out when nothing else shares it; `*this` is left empty.
  DataValue take();
  // The status, Good when the value has none.
  StatusCode status() const;
  // The Variant's type, or none when the DataValue carries no Variant.
  std::optional<BuiltinType> value_type() const;
  // Sets status to the current one (Good when absent) with `bits` added; a shared value is
  // copied first, so that the others holding it keep theirs.
  void add_status_bits(std::uint32_t bits);

  // The form held in place. `bits` are the bytes of the Scalar's alternative `alternative`.
  struct InPlace {
    // The DataValue members set, as bits of `present`.
    enum Member : std::uint8_t {
      has_value = 1 << 0,
      has_status = 1 << 1,
      has_source_timestamp = 1 << 2,
      has_source_picoseconds = 1 << 3,
      has_server_timestamp = 1 << 4,
      has_server_picoseconds = 1 << 5,
    };
    std::uint64_t bits = 0;
    std::uint32_t status = 0;
    std::uint8_t alternative = 0;
    BuiltinType type = BuiltinType::Null;
    std::uint8_t present = 0;
    std::uint16_t source_picoseconds = 0;
    std::uint16_t server_picoseconds = 0;
    DateTime source_timestamp = 0;
    DateTime server_timestamp = 0;
  };
  const InPlace* in_place() const { return std::get_if<InPlace>(&form_); }
  // The value when it is held shared, else null.
  const DataValue* shared() const {
    const auto* p = std::get_if<std::shared_ptr<DataValue>>(&form_);
    return p ? p->get() : nullptr;
  }
  // The Scalar an InPlace holds (no allocation: its alternatives are all arithmetic).
  static Scalar scalar_of(const InPlace& v);

 private:
  // Its tail padding holds the small fields a holder declares after it.
  [[no_unique_address]] std::variant<std::monostate, InPlace, std::shared_ptr<DataValue>> form_;
};

static_assert(sizeof(HeldValue) <= 48, "a monitored item holds two of these and a queue of them");

}  // namespace ua::server
