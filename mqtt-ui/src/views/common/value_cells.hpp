#pragma once
// One-line texts of Sparkplug metric values, with the kind that picks their colour.
#include <cstdint>
#include <optional>
#include <string>

#include "mqtt/sparkplug/model.hpp"

namespace mqtt::ui {

// Number (the value colour), Boolean (keyword), String, Null (faint), Other (text).
enum class ValueCellKind : std::uint8_t { number = 0, boolean = 1, string = 2, null = 3, other = 4 };

struct ValueCell {
  std::string text;
  ValueCellKind kind = ValueCellKind::other;
  friend bool operator==(const ValueCell&, const ValueCell&) = default;
};

// "null" for no value; a Double of datatype 9 (Float) with single-precision digits.
ValueCell metric_value_cell(const std::optional<mqtt::sparkplug::SparkplugValue>& value, std::uint32_t datatype);

// Shortest text that reads back ("5.0", "0.1"), scientific with four decimals from 1e7 and
// below 0.001; `single` narrows the value to 32 bits first.
std::string value_float_text(double value, bool single);

// "%Y-%m-%d %H:%M" and "%H:%M:%S" in local time; empty outside the calendar.
std::string date_time_minutes_ms(std::int64_t ms);
std::string time_of_day_s(std::int64_t ms);

}  // namespace mqtt::ui
