#pragma once
// The texts the OPC UA pages show for values, StatusCodes, access bytes, attribute ids,
// DataType and ValueRank pairs, durations and byte counts; every one a pure function.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "opc/codec/values.hpp"
#include "model/model.hpp"
#include "vantry/theme.hpp"

namespace opc::ui {

using FlagName = std::pair<std::uint8_t, std::string_view>;

// AccessLevel and UserAccessLevel bits, in the order they are named.
inline constexpr FlagName access_level_flags[] = {
    {0, "CurrentRead"},    {1, "CurrentWrite"},  {2, "HistoryRead"},    {3, "HistoryWrite"},
    {4, "SemanticChange"}, {5, "StatusWrite"},   {6, "TimestampWrite"},
};
// EventNotifier bits.
inline constexpr FlagName event_notifier_flags[] = {{0, "SubscribeToEvents"}, {2, "HistoryRead"}, {3, "HistoryWrite"}};

// The value of the ten number kinds (SByte to Double) as a double; none for other kinds.
std::optional<double> numeric_value(const WireValue& value);

// "true", 42, the shortest double, a String in straight quotes (null: "null"), else the type name.
std::string variant_text(const WireValue& value);
// variant_text, except that kinds past String are written by their own text (a StatusCode's
// name, a DateTime's time), as a value cell writes them.
std::string shown_variant_text(const WireValue& value);
// variant_text with a String bare (null: "").
std::string scalar_text(const WireValue& value);
// "" for Null, scalar_text of a scalar, an array's elements joined by ", ".
std::string value_text(const VariantValue& value);
// Numbers through number_text with the decimals (grouping included), a String quoted (null:
// two quotes), anything else as value_text.
std::string value_text_decimals(const VariantValue& value, std::uint8_t decimals);
// Equal field by field (floats by their bits), or both numbers equal as doubles.
bool value_equal(const WireValue& a, const WireValue& b);

// " (BadNotWritable 0x803B0000)" to append to a sentence; "" without a status.
std::string opc_status_code_label(std::optional<std::uint32_t> status);
// The status name of a read result; "the server did not answer the Read" without a status.
std::string read_status_text(const std::optional<DataValue>& result);
// The names of the table's bits set in `byte`, joined by ", "; "none" when none is set.
std::string flag_names_text(std::uint8_t byte, std::span<const FlagName> table);
std::string access_level_text(std::uint8_t byte);
// The AttributeId's name ("Value" for 13); "" outside 1..27.
std::string attribute_name(std::uint32_t attribute);

// What a declared type is edited as: the Variant kind and whether it is a one-dimensional array.
struct EditKind {
  WireValue::Tag kind = WireValue::Boolean;
  bool array = false;
  friend bool operator==(const EditKind&, const EditKind&) = default;
};
// Built-in types Boolean to String with ValueRank -1 or 1; else the refusal, the DataType's
// first ("DataType i=13 is not edited here yet", "ValueRank 2 is not edited here yet").
std::expected<EditKind, std::string> data_type_value_rank_text(const NodeId& data_type, std::int32_t value_rank);

// "59 s", "1 min", "1 h 00 min" (the shared duration text).
std::string elapsed_text(std::int64_t ms);
// "1023 B", "1.0 KB", "1024.0 KB", "1.0 MB", "1.0 GB".
std::string size_text(std::uint64_t bytes);

// A watch or DataValue cell: its text and the palette role that colours it (Bad danger,
// Uncertain warning, else by what the value is).
struct ValueCell {
  std::string text;
  vantry::Role role = vantry::Role::text_faint;
  friend bool operator==(const ValueCell&, const ValueCell&) = default;
};
ValueCell value_cell(const SubscriptionRow& item);
std::pair<std::string, vantry::Color> value_text_and_colour(const SubscriptionRow& item, const vantry::Palette& palette);

}  // namespace opc::ui
