#pragma once
// Typed reading of records from a JSON tree, with the fault texts stored files promise:
// "missing field `site`", "unknown variant `serial`, expected one of `rtu`, `tcp`",
// "invalid type: map, expected a sequence", "invalid value: integer `70000`, expected u16",
// "invalid length 2, expected struct LineSettings with 4 elements".
//
// Usage, for a record with the keys {"baud", "data_bits", ...} in their table order:
//   auto record = Record::open(value, "struct LineSettings", line_keys);
//   if (!record) return std::unexpected(record.error());
//   Fields f(*record);
//   line.baud = f.required(0, read_u32);
//   line.echo = f.or_default(3, false, read_bool);
//   line.gap = f.optional(4, read_u32);            // absent or null: none
//   if (f.error) return std::unexpected(*f.error);
//
// A record is read from an object (keys in any order, keys outside the table skipped) or
// from an array of its values in table order, which may stop early where the later keys have
// defaults. Of several faults in one record the reader keeps the earliest in the text; a
// missing field counts as found at the record's closing bracket. Values without positions
// (from an nlohmann value) give the same messages without a position.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "korv/json/tree.hpp"

namespace korv::json {

// A value as a fault text names it: null, boolean `true`, integer `5`, floating point `2.5`,
// string "on", map, sequence.
std::string describe(const Value& value);
// "invalid type: <found>, expected <expected>" at the value.
Error invalid_type(const Value& found, std::string_view expected);
// "invalid value: <found>, expected <expected>" at the value.
Error invalid_value(const Value& found, std::string_view expected);

// Keeps the earlier of two faults by position (the held one when they tie or have none).
void keep_earliest(std::optional<Error>& held, Error fault);

Result<std::string> read_string(const Value& value);  // a string
Result<bool> read_bool(const Value& value);           // a boolean
// Non-negative whole numbers within the width (-0 reads as 0): u8, u16, u32, u64.
Result<std::uint8_t> read_u8(const Value& value);
Result<std::uint16_t> read_u16(const Value& value);
Result<std::uint32_t> read_u32(const Value& value);
Result<std::uint64_t> read_u64(const Value& value);
// Any number, narrowed to float: f32.
Result<float> read_f32(const Value& value);

// "`a`" for one name, "`a` or `b`" for two, "one of `a`, `b`, `c`" for more.
std::string expected_variants(std::span<const std::string_view> names);
// A name out of `names` (exactly, case included), as its position: a string, or an object
// of one member whose value is null. Unknown: "unknown variant `x`, expected ...".
Result<std::size_t> read_unit_variant(const Value& value, std::span<const std::string_view> names);

// The elements of an array; anything else is an invalid type, expected `expected`.
Result<std::span<const Value>> read_sequence(const Value& value, std::string_view expected = "a sequence");

// The tag of a tagged record `name` ("internally tagged enum TransportProfile"): the string
// under `tag` in an object, or the first element of an array, as its position in `variants`.
Result<std::size_t> read_tag(const Value& value, std::string_view name, std::string_view tag,
                             std::span<const std::string_view> variants);

class Record {
 public:
  // `value` as the record `name` ("struct LineSettings") with the keys `keys` in table order.
  // `tagged`: the record is a tagged record's variant, whose array form starts with the tag.
  static Result<Record> open(const Value& value, std::string_view name, std::span<const std::string_view> keys,
                             bool tagged = false);

  // The value of the key at position i of the table; nullptr when the record does not give it.
  const Value* get(std::size_t i) const;
  // The fault of a required key the record does not give: "missing field `k`" for an object,
  // "invalid length n, expected <name> with N elements" for an array; at the closing bracket.
  Error missing(std::size_t i) const;
  // "duplicate field `k`" at the first member, in text order, that gives one of the record's
  // keys a second time (a tree read with `keys_repeat`); a repeated key it does not map is
  // skipped like any unknown key.
  const std::optional<Error>& repeated() const { return repeated_; }

 private:
  Record(const Value& value, std::string_view name, std::span<const std::string_view> keys, std::size_t skip);
  const Value* value_;
  std::string_view name_;
  std::span<const std::string_view> keys_;
  std::size_t skip_;  // array form: the elements before the first key's (the tag)
  std::optional<Error> repeated_;
};

// Reads the keys of one record, keeping the earliest fault; after a fault the readers still
// run, so the earliest of all is the one kept.
class Fields {
 public:
  explicit Fields(const Record& record) : error(record.repeated()), record_(record) {}

  template <class Read>
  using Read_t = typename std::invoke_result_t<Read, const Value&>::value_type;

  // A key that must be given.
  template <class Read>
  Read_t<Read> required(std::size_t i, Read read) {
    const Value* v = record_.get(i);
    if (!v) {
      keep_earliest(error, record_.missing(i));
      return {};
    }
    return take(read(*v), Read_t<Read>{});
  }
  // A key with a default when it is not given; null is read like any other value.
  template <class Read>
  Read_t<Read> or_default(std::size_t i, Read_t<Read> fallback, Read read) {
    const Value* v = record_.get(i);
    if (!v) return fallback;
    return take(read(*v), fallback);
  }
  // A key whose absence and null both mean none.
  template <class Read>
  std::optional<Read_t<Read>> optional(std::size_t i, Read read) {
    const Value* v = record_.get(i);
    if (!v || v->kind == Value::Kind::Null) return std::nullopt;
    auto r = read(*v);
    if (!r) {
      keep_earliest(error, std::move(r.error()));
      return std::nullopt;
    }
    return std::move(*r);
  }

  std::optional<Error> error;

 private:
  template <class T>
  T take(Result<T> r, T fallback) {
    if (r) return std::move(*r);
    keep_earliest(error, std::move(r.error()));
    return fallback;
  }
  const Record& record_;
};

}  // namespace korv::json
