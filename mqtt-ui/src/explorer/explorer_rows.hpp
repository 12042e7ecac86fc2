#pragma once
// The rows under an MQTT connection in the explorer: one per page with its live figures, and
// under Sparkplug one per edge node and device; with the search that keeps matches and their
// ancestors.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mqtt/engine/records.hpp"
#include "views/page_key.hpp"

namespace mqtt::ui {

struct RowCell {
  enum class Kind : std::uint8_t { plain, quiet, warn, alert, mismatch };
  Kind kind = Kind::plain;
  std::string text;
  std::string glyph;  // warn and mismatch only
  friend bool operator==(const RowCell&, const RowCell&) = default;
};

struct ExplorerRow {
  std::string title;
  std::vector<RowCell> cells;
  std::optional<std::string> item;  // the edge node or device id
  std::string icon;
  std::uint32_t depth = 2;
  bool mono = false;
  bool menu = false;  // the edge-node menu
  PageKind page = PageKind::session;
};

// Rebuilt on each call from the session; `faults` is the simulator's active fault count.
std::vector<ExplorerRow> explorer_rows(const mqtt::engine::MqttSessionRecord& session, bool sim, std::size_t faults,
                                       std::int64_t now_ms);

// Whether the title, lower-cased in full Unicode, holds the search text (trimmed and
// ASCII-lower-cased by the shell).
bool row_title_matches(const ExplorerRow& row, std::string_view search);

// The matching rows with their ancestors, in order; every row for an empty search.
std::vector<ExplorerRow> filter_rows(std::vector<ExplorerRow> rows, std::string_view search);

}  // namespace mqtt::ui
