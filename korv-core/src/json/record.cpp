/*
 * Reads typed values out of a `Value` tree and words each failure with the place where it shows,
 * if the tree has offsets. The read functions check the kind of one value and convert it. `Record`
 * lays a list of keys over an object, by name, or over an array, by position, so a caller asks for
 * a field by its index in either form. `Record::open` checks the shape, then `get` finds a field
 * and `missing` words its absence. A `Record` keeps a pointer to its `Value`, which must outlive
 * it.
 */
#include "korv/json/record.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "korv/text/shortest_decimal.hpp"

namespace korv::json {

namespace {

// "duplicate field `k`" at the closing quote of the key given a second time.
Error repeated_key(std::string_view key, const Member& member) {
  // `key_last` is the offset of the closing quote; adding 1 gives the number of bytes read through
  // it, the form `Error::text` counts lines and columns from. Without offsets the error has no
  // place.
  return Error{fmt::format("duplicate field `{}`", key),
               member.key_last ? std::optional<std::size_t>(*member.key_last + 1) : std::nullopt};
}

// A float as the fault texts show it: its shortest digits without an exponent, with at least
// one decimal ("2.5", "1000.0").
std::string float_text(double f) {
  std::string out = korv::text::shortest_decimal(f);
  // Infinities and NaN have no decimals to show, so they are left as they are.
  if (std::isfinite(f) && out.find('.') == std::string::npos) out += ".0";
  return out;
}

// A text between double quotes with the escapes of a debug form.
std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
  return out;
}

// Tells a number that does not fit from a value of the wrong kind: for u8, 255 passes, 256 and -1
// are invalid values, and a float is an invalid type even when it is whole.
template <class T>
Result<T> read_width(const Value& v, std::string_view width) {
  constexpr std::uint64_t max = std::numeric_limits<T>::max();
  if (v.kind == Value::Kind::Unsigned) {
    if (v.unsigned_ <= max) return static_cast<T>(v.unsigned_);
    return std::unexpected(invalid_value(v, width));
  }
  if (v.kind == Value::Kind::Integer) {
    // The text "-0" arrives as a signed zero and is accepted as 0.
    if (v.integer == 0) return T{0};
    return std::unexpected(invalid_value(v, width));
  }
  return std::unexpected(invalid_type(v, width));
}

std::string elements_text(std::size_t n) { return n == 1 ? "1 element" : fmt::format("{} elements", n); }

}  // namespace

std::string describe(const Value& v) {
  switch (v.kind) {
    case Value::Kind::Null: return "null";
    case Value::Kind::Bool: return fmt::format("boolean `{}`", v.boolean);
    case Value::Kind::Integer: return fmt::format("integer `{}`", v.integer);
    case Value::Kind::Unsigned: return fmt::format("integer `{}`", v.unsigned_);
    case Value::Kind::Float: return fmt::format("floating point `{}`", float_text(v.number));
    case Value::Kind::String: return "string " + quoted(v.string);
    case Value::Kind::Object: return "map";
    case Value::Kind::Array: return "sequence";
  }
  return "a value";
}

Error invalid_type(const Value& found, std::string_view expected) {
  return Error{fmt::format("invalid type: {}, expected {}", describe(found), expected), found.fault_at()};
}

Error invalid_value(const Value& found, std::string_view expected) {
  return Error{fmt::format("invalid value: {}, expected {}", describe(found), expected), found.fault_at()};
}

// Replaces the held fault only when both have a place and the new one is earlier. On a tie, or
// when either place is unknown, the one reported first stays.
void keep_earliest(std::optional<Error>& held, Error fault) {
  if (!held || (fault.at && held->at && *fault.at < *held->at)) held = std::move(fault);
}

Result<std::string> read_string(const Value& v) {
  if (v.kind != Value::Kind::String) return std::unexpected(invalid_type(v, "a string"));
  return v.string;
}

Result<bool> read_bool(const Value& v) {
  if (v.kind != Value::Kind::Bool) return std::unexpected(invalid_type(v, "a boolean"));
  return v.boolean;
}

Result<std::uint8_t> read_u8(const Value& v) { return read_width<std::uint8_t>(v, "u8"); }
Result<std::uint16_t> read_u16(const Value& v) { return read_width<std::uint16_t>(v, "u16"); }
Result<std::uint32_t> read_u32(const Value& v) { return read_width<std::uint32_t>(v, "u32"); }
Result<std::uint64_t> read_u64(const Value& v) { return read_width<std::uint64_t>(v, "u64"); }

// Takes integers as well as floats, without a check for lost precision: 16777217 becomes 16777216.
Result<float> read_f32(const Value& v) {
  switch (v.kind) {
    case Value::Kind::Unsigned: return static_cast<float>(v.unsigned_);
    case Value::Kind::Integer: return static_cast<float>(v.integer);
    case Value::Kind::Float: return static_cast<float>(v.number);
    default: return std::unexpected(invalid_type(v, "f32"));
  }
}

std::string expected_variants(std::span<const std::string_view> names) {
  if (names.size() == 1) return fmt::format("`{}`", names[0]);
  if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += fmt::format("`{}`", names[i]);
  }
  return out;
}

namespace {

// Uses the string of `name_value` without looking at its kind, so callers make sure it is a String
// first.
Result<std::size_t> variant_named(const Value& name_value, std::span<const std::string_view> names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name_value.string) return i;
  }
  return std::unexpected(Error{fmt::format("unknown variant `{}`, expected {}", name_value.string, expected_variants(names)),
                               name_value.fault_at()});
}

}  // namespace

// Accepts a variant without data in two forms, "name" and {"name": null}, and returns its index in
// `names`. An object with no members or with several is an invalid type.
Result<std::size_t> read_unit_variant(const Value& v, std::span<const std::string_view> names) {
  if (v.kind == Value::Kind::String) return variant_named(v, names);
  if (v.kind == Value::Kind::Object && v.members.size() == 1) {
    const Member& m = v.members[0];
    // `variant_named` takes the place of its fault from a `Value`, so the key is wrapped in one
    // that ends at the key's closing quote.
    Value key;
    key.kind = Value::Kind::String;
    key.string = m.key;
    key.last = m.key_last;
    auto index = variant_named(key, names);
    if (!index) return index;
    // Tested after the name, so an unknown variant is reported as unknown whatever its value is.
    if (m.value.kind != Value::Kind::Null) return std::unexpected(invalid_type(m.value, "unit variant"));
    return index;
  }
  return std::unexpected(invalid_type(v, "string or map"));
}

Result<std::span<const Value>> read_sequence(const Value& v, std::string_view expected) {
  if (v.kind != Value::Kind::Array) return std::unexpected(invalid_type(v, expected));
  return std::span<const Value>(v.elements);
}

// Finds the variant index of a tagged value, from the member called `tag` in an object or from the
// first element of an array. That element is the one `Record::open` skips when `tagged` is set.
Result<std::size_t> read_tag(const Value& v, std::string_view name, std::string_view tag,
                             std::span<const std::string_view> variants) {
  const Value* tag_value = nullptr;
  if (v.kind == Value::Kind::Object) {
    // The tag is read where it stands: a bad first one fails there, a second one is repeated.
    for (const Member& m : v.members) {
      if (m.key != tag) continue;
      if (tag_value) return std::unexpected(repeated_key(tag, m));
      if (m.value.kind != Value::Kind::String) return std::unexpected(invalid_type(m.value, "variant identifier"));
      auto index = variant_named(m.value, variants);
      if (!index) return index;
      tag_value = &m.value;
    }
    if (!tag_value) return std::unexpected(Error{fmt::format("missing field `{}`", tag), v.end_at()});
  } else if (v.kind == Value::Kind::Array) {
    if (v.elements.empty()) return std::unexpected(Error{fmt::format("invalid length 0, expected {}", name), v.end_at()});
    tag_value = &v.elements[0];
  } else {
    return std::unexpected(invalid_type(v, name));
  }
  // Matters for the array form; for an object the loop has already checked the kind.
  if (tag_value->kind != Value::Kind::String) return std::unexpected(invalid_type(*tag_value, "variant identifier"));
  return variant_named(*tag_value, variants);
}

// Looks for a known key given twice and keeps the first such fault in `repeated_`; construction
// itself does not fail on it. Unknown keys are passed over, repeated or not, and an array has no
// keys to check.
Record::Record(const Value& value, std::string_view name, std::span<const std::string_view> keys, std::size_t skip)
    : value_(&value), name_(name), keys_(keys), skip_(skip) {
  if (value.kind != Value::Kind::Object) return;
  std::vector<bool> seen(keys.size(), false);
  for (const Member& m : value.members) {
    const auto k = std::find(keys.begin(), keys.end(), m.key);
    if (k == keys.end()) continue;
    const auto i = static_cast<std::size_t>(k - keys.begin());
    if (seen[i]) {
      repeated_ = repeated_key(*k, m);
      return;
    }
    seen[i] = true;
  }
}

Result<Record> Record::open(const Value& v, std::string_view name, std::span<const std::string_view> keys, bool tagged) {
  if (v.kind == Value::Kind::Object) return Record(v, name, keys, 0);
  if (v.kind == Value::Kind::Array) {
    const std::size_t skip = tagged ? 1 : 0;
    // An empty tagged array counts as 0 fields; the plain subtraction would wrap around.
    const std::size_t given = v.elements.size() < skip ? 0 : v.elements.size() - skip;
    // Only a surplus is refused here: with a tag and 3 keys, 5 elements report "invalid length 4".
    // A short array opens, and its absent fields show up as null from `get`.
    if (given > keys.size()) {
      return std::unexpected(Error{fmt::format("invalid length {}, expected {} with {}", given, name, elements_text(keys.size())),
                                   v.end_at()});
    }
    return Record(v, name, keys, skip);
  }
  return std::unexpected(invalid_type(v, name));
}

// `i` must be below the number of keys. In a tagged array field 0 is element 1. Returns null for
// an absent field, whereas a JSON null comes back as a pointer to a Null value.
const Value* Record::get(std::size_t i) const {
  if (value_->kind == Value::Kind::Object) return value_->find(keys_[i]);
  const std::size_t at = skip_ + i;
  return at < value_->elements.size() ? &value_->elements[at] : nullptr;
}

Error Record::missing(std::size_t i) const {
  if (value_->kind == Value::Kind::Object) return Error{fmt::format("missing field `{}`", keys_[i]), value_->end_at()};
  // Counts without the tag, as `open` does: a tagged array of 2 elements for 3 keys reports length
  // 1.
  const std::size_t given = value_->elements.size() < skip_ ? 0 : value_->elements.size() - skip_;
  return Error{fmt::format("invalid length {}, expected {} with {}", given, name_, elements_text(keys_.size())),
               value_->end_at()};
}

}  // namespace korv::json
