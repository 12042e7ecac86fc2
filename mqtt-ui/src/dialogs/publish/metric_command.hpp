#pragma once
// A Sparkplug B metric command in the publish dialog: the metric, datatype and value fields,
// the value read by its datatype, and the one-metric NCMD or DCMD payload it becomes.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/dialog_states.hpp"
#include "mqtt/sparkplug/model.hpp"
#include "mqtt/types.hpp"
#include "vantry/theme.hpp"

namespace mqtt::ui {

inline constexpr std::string_view boolean_refused = "Boolean takes true or false";
inline constexpr std::string_view number_refused = "Not a number of that datatype";

// The typed value read as the datatype asks (trimmed first), or the refusal's text. An
// integer outside its datatype's range is refused, so no command reaches a device with a
// value other than the one typed.
std::expected<mqtt::sparkplug::SparkplugValue, std::string> parse_metric_value(std::string_view text,
                                                                               std::uint32_t datatype);

// The encoded payload of the command at `now_ms` (payload and metric stamped alike), or the
// value's refusal.
std::expected<mqtt::Bytes, std::string> metric_command_payload(const PublishMetric& metric, std::int64_t now_ms);

// The datatypes the Datatype segment offers: Boolean, Float, Int32 and String, and the
// metric's own birth datatype after them when it is another one the form can type.
std::vector<std::uint32_t> offered_datatypes(const PublishMetric& metric);

// The Metric, Datatype and Value fields in one row.
void metric_command_block(const vantry::Palette& palette, PublishMetric& metric);

}  // namespace mqtt::ui
