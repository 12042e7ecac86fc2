#pragma once
// The row model of a device's register tables: ready-made text rows built from the device map
// and the engine's readings only when their build key changes, with the table's read plan, its
// summary texts, and the one way a register value is shown.
#include <cstdint>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "mb/address.hpp"
#include "mb/engine/model.hpp"
#include "mb/map.hpp"
#include "mb/plan.hpp"
#include "mb/value.hpp"

namespace mb::ui {

enum class RegisterRowStatusKind : std::uint8_t { Fresh = 0, Stale = 1, Note = 2 };
struct RegisterRowStatus {
  RegisterRowStatusKind kind = RegisterRowStatusKind::Stale;
  std::string note;  // Note
  bool operator==(const RegisterRowStatus&) const = default;
};

// What kind of text a value text is, so a table can colour it.
inline constexpr std::uint8_t value_kind_number = 0;
inline constexpr std::uint8_t value_kind_label = 1;
inline constexpr std::uint8_t value_kind_bits = 2;
inline constexpr std::uint8_t value_kind_text = 3;
inline constexpr std::uint8_t value_kind_none = 255;

struct RegisterRow {
  std::string address_text;
  std::string type_text;
  std::string scale_text;
  std::string order_text;
  std::string raw_hex;
  std::string unscaled_text;
  std::string value_text;
  std::string value_suffix;
  std::string value_export;  // the value as an export writes it: full precision, ungrouped; empty for no reading
  RegisterRowStatus status;
  std::uint64_t register_index = 0;
  std::uint8_t refused = 0;  // the exception code that refused the register's last read; 0 for none
  bool bit_on = false;
  std::uint8_t value_kind = value_kind_none;
};

struct RegisterRows {
  std::vector<RegisterRow> rows;
  std::vector<ReadRange> plan;
  std::string ranges_text;
  std::string plan_text;
  std::string widest_address;
  std::uint64_t built_revision = 0;
  std::optional<AddressNotation> built_notation;  // none: never built
  RegisterKind built_kind = RegisterKind::Holding;
  const DeviceMap* built_map = nullptr;
  std::uint64_t newest_reading_us = 0;
};

// Brings the rows up to date; returns at once when revision, notation, kind and map are those
// of the last build.
void build_register_rows(RegisterRows& rows, std::uint64_t revision, AddressNotation notation, RegisterKind kind,
                         const engine::DeviceEntry& device, const DeviceMap& map);

// Whether the words' value is flagged: a sentinel, a float that is not finite, or a bcd16 word
// that is not BCD (the status bit is not looked at).
bool value_flagged(const MapRegister& reg, std::span<const std::uint16_t> words);

// The exact decimal text of a plain integer register's value, sign included ("-9223372036854775808",
// "18446744073709551615"): a 64-bit value never passes through a double. None for other values.
std::optional<std::string> exact_integer_text(const MapRegister& reg, const RegisterText& value);
// A decimal integer text with thousands separators: "-9,223,372,036,854,775,808".
std::string grouped_integer_text(std::string_view digits);
// The value as an export writes it: the full-precision number without grouping, an enum's or a
// bit field's number, a time of day as "hh:mm", a text as it is.
std::string value_export_text(const MapRegister& reg, const RegisterText& value);
// Appends the display text of a value (an enum's number to the suffix); gives its value kind.
std::uint8_t push_value_text(const MapRegister& reg, const RegisterText& value, std::string& out, std::string& suffix);
// A number's text with the register's decimals, or with as many more as it takes for the text,
// written unchanged, to give the very words it was read from (49.98 stays 49.98, never 50.0).
std::string exact_number_text(const MapRegister& reg, const RegisterText& value);
// The value as text a write editor starts from: a number by `exact_number_text`.
std::string value_edit_text(const MapRegister& reg, const RegisterText& value);
// The row's type name: "int16", "uint16 enum", "uint16 hh:mm", "ascii:8", ...
std::string register_type_text(DataType type);

// "coils", "discrete inputs" or "registers".
std::string_view table_kind_word(RegisterKind kind);
// "no reply" for a unit that does not answer, else the last round trip in ms, rounded up.
std::string reply_time_text(const engine::DeviceEntry& device);
// The local time of day of the newest reading, "hh:mm:ss"; empty without one.
std::string last_reading_text(std::uint64_t newest_reading_us, std::uint64_t now_us, std::int64_t local_now_secs);

}  // namespace mb::ui
