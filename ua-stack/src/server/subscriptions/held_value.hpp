#pragma once
// HeldValue, a DataValue as a monitored item keeps it: a scalar of a fixed-size type (Boolean to
// Double, DateTime, StatusCode) with its status and time stamps, and no picoseconds, is held in
// place, in 32 bytes with no allocation; any other value is shared, read-only, with the other
// items and queue places that hold it. Either way `get()` gives back the very DataValue that was
// held.
#include <cstdint>
#include <memory>
#include <optional>

#include "ua/types/data_value.hpp"
#include "ua/types/generated.hpp"

namespace ua::server {

class HeldValue {
 public:
  HeldValue() = default;  // empty: no value held
  explicit HeldValue(DataValue value);
  HeldValue(const HeldValue& other);
  HeldValue(HeldValue&& other) noexcept;
  HeldValue& operator=(const HeldValue& other);
  HeldValue& operator=(HeldValue&& other) noexcept;
  ~HeldValue() { reset(); }

  explicit operator bool() const { return form_ != Form::empty; }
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

  // The value held in place, as its parts. `bits` are the bytes of the Scalar's alternative
  // `alternative`.
  struct InPlace {
    // The DataValue members set, as bits of `present`.
    enum Member : std::uint8_t {
      has_value = 1 << 0,
      has_status = 1 << 1,
      has_source_timestamp = 1 << 2,
      has_server_timestamp = 1 << 3,
    };
    std::uint64_t bits = 0;
    DateTime source_timestamp = 0;
    DateTime server_timestamp = 0;
    std::uint32_t status = 0;
    std::uint8_t alternative = 0;
    BuiltinType type = BuiltinType::Null;
    std::uint8_t present = 0;
  };
  // The value's parts when it is held in place, else none.
  std::optional<InPlace> in_place() const;
  // The value when it is held shared, else null.
  const DataValue* shared() const { return form_ == Form::shared ? body_.shared.get() : nullptr; }
  // The Scalar an InPlace holds (no allocation: its alternatives are all arithmetic).
  static Scalar scalar_of(const InPlace& v);

 private:
  enum class Form : std::uint8_t { empty, in_place, shared };
  void reset();
  void copy_from(const HeldValue& other);
  void move_from(HeldValue& other);
  // Everything but the body, which copy_from and move_from take each in their own way.
  void take_fields_of(const HeldValue& other);

  // The value's bits and source time stamp in place, or the shared value over them.
  union Body {
    struct {
      std::uint64_t bits;
      DateTime source_timestamp;
    } fixed;
    std::shared_ptr<DataValue> shared;
    Body() : fixed{0, 0} {}
    ~Body() {}
  };
  Body body_;
  // The rest of a value in place.
  DateTime server_timestamp_ = 0;
  std::uint32_t status_ = 0;
  std::uint8_t alternative_ = 0;
  BuiltinType type_ = BuiltinType::Null;
  std::uint8_t present_ = 0;
  Form form_ = Form::empty;
};

static_assert(sizeof(HeldValue) <= 32, "a monitored item holds three of these");

}  // namespace ua::server
