#pragma once
// The one-line summary of a message payload in a grid cell: a Sparkplug payload's first metrics
// or its death, a JSON object's first members, plain text or hex; and the JSON value cells.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mqtt/engine/sparkplug.hpp"
#include "vantry/text.hpp"
#include "vantry/theme.hpp"
#include "model/text/value_cells.hpp"

namespace mqtt::ui {

// The sections of the cell, each a text and the palette role of its colour.
using CellSections = std::vector<std::pair<std::string, vantry::Role>>;
CellSections payload_cell_sections(const mqtt::engine::SparkplugHostView& nodes, std::string_view topic,
                                   std::span<const std::uint8_t> payload);
// The same as a layout job in monospace 12 pt with the palette's colours.
vantry::TextJob payload_cell_text(const mqtt::engine::SparkplugHostView& nodes, std::string_view topic,
                                  std::span<const std::uint8_t> payload, const vantry::Palette& palette);

// The first birth metric of the node, then of its devices in id order, that declares `alias`.
const mqtt::engine::MetricState* find_metric_by_alias(const mqtt::engine::SparkplugEdgeNode& node, std::uint64_t alias);

// The palette role of a value kind: number value2, boolean value3, string value1, null faint,
// other text.
vantry::Role value_cell_role(ValueCellKind kind);

}  // namespace mqtt::ui
