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

// "null" for no value; floats as float_text writes them, a Double of datatype 9 (Float) with
// single-precision digits.
ValueCell metric_value_cell(const std::optional<mqtt::sparkplug::SparkplugValue>& value, std::uint32_t datatype);

// "%Y-%m-%d %H:%M" and "%H:%M:%S" in local time; empty outside the calendar.
std::string date_time_minutes_ms(std::int64_t ms);
std::string time_of_day_s(std::int64_t ms);

}  // namespace mqtt::ui
