/*
 * Maps a Sparkplug value to one line of text plus the kind that colours it. The value's own stored
 * type picks the case; the declared datatype matters only for doubles.
 */
#include "model/text/value_cells.hpp"

#include <fmt/format.h>

#include "model/text/formats.hpp"
#include "mqtt/sparkplug/value.hpp"
#include "model/text/texts.hpp"

namespace mqtt::ui {

// A missing value and a kind outside the listed cases both give the "null" cell, so a caller gets
// a cell for whatever it passes.
ValueCell metric_value_cell(const std::optional<mqtt::sparkplug::SparkplugValue>& value, std::uint32_t datatype) {
  using V = mqtt::sparkplug::SparkplugValue;
  if (!value) return {"null", ValueCellKind::null};
  switch (value->kind()) {
    case V::Int: return {fmt::format("{}", std::get<std::int64_t>(value->v)), ValueCellKind::number};
    case V::UInt: return {fmt::format("{}", std::get<std::uint64_t>(value->v)), ValueCellKind::number};
    // The float is widened for the call and narrowed again inside float_text, which loses nothing.
    case V::Float: return {float_text(std::get<float>(value->v), true), ValueCellKind::number};
    case V::Double: {
      // A double whose metric is declared Float is shown at a float's precision.
      const bool declared_float = datatype == static_cast<std::uint32_t>(mqtt::sparkplug::SparkplugDataType::Float);
      return {float_text(std::get<double>(value->v), declared_float), ValueCellKind::number};
    }
    case V::Boolean: return {std::get<bool>(value->v) ? "true" : "false", ValueCellKind::boolean};
    // The quotes tell the string "12" from the number 12 and keep an empty string visible.
    case V::String: return {fmt::format("\"{}\"", std::get<std::string>(value->v)), ValueCellKind::string};
    case V::Bytes: return {fmt::format("{} bytes", std::get<mqtt::Bytes>(value->v).size()), ValueCellKind::other};
    case V::DateTime:
      return {date_time_minutes_ms(static_cast<std::int64_t>(std::get<mqtt::sparkplug::DateTime>(value->v).ms)),
              ValueCellKind::other};
    case V::DataSet:
    case V::Template: return {mqtt::sparkplug::dataset_value_text(*value), ValueCellKind::other};
  }
  return {"null", ValueCellKind::null};
}

// Shares local_time_text with the other dates, so an instant it cannot represent leaves the cell
// empty.
std::string date_time_minutes_ms(std::int64_t ms) { return local_time_text(ms, "%Y-%m-%d %H:%M"); }
std::string time_of_day_s(std::int64_t ms) { return local_time_text(ms, "%H:%M:%S"); }

}  // namespace mqtt::ui
