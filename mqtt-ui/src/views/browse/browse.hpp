#pragma once
// The Browse panel's topic tree of one MQTT session: the rows with their counts, retained pins,
// previews and open state, and the entries of a topic's context menu.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "mqtt/engine/records.hpp"
#include "actions/ui_request.hpp"

namespace mqtt::ui {

struct BrowseBadge {
  enum class Kind : std::uint8_t { count_quiet, text, pin, skull_text, pin_text };
  Kind kind = Kind::text;
  std::string text;
  bool danger = false;  // a pin: the retained message is a command
  friend bool operator==(const BrowseBadge&, const BrowseBadge&) = default;
};

struct BrowseRow {
  std::string key;    // "{connection}:{path}"
  std::string path;   // the full topic of a leaf
  std::string level;  // the label
  std::string glyph;
  std::uint32_t depth = 0;
  bool branch = false;
  bool open = false;
  bool selected = false;
  const mqtt::engine::TopicEntry* topic = nullptr;  // the topic whose name is `path`, if any
  std::vector<BrowseBadge> badges;
};

struct BrowseState {
  std::set<std::string> expanded;
  std::set<std::string> collapsed;
};

// The rows to draw, top to bottom; `needle` is trimmed and lower-cased. The rows point into the
// session, which must stay locked while they are used.
std::vector<BrowseRow> browse_rows(const mqtt::engine::MqttSessionRecord& session, std::string_view connection,
                                   std::string_view needle, const BrowseState& state,
                                   const std::optional<std::string>& selected);

// The one-line preview of a leaf; empty for none. At most 16 characters: a longer one is cut to
// 15 and "…".
std::string topic_preview(const mqtt::engine::MqttSessionRecord& session, const mqtt::engine::TopicEntry& topic);

// A toggle of a branch row's open state.
void toggle_branch(BrowseState& state, const BrowseRow& row);

// The entries of a topic's context menu after its heading; the "copy" entry copies `topic`.
struct TopicMenuEntry {
  std::string glyph;
  std::string label;
  std::optional<MqttUiRequest> request;  // none: a separator, or "Copy topic"
  bool copy = false;
  bool danger = false;
};
std::vector<TopicMenuEntry> topic_menu_entries(std::string_view topic, std::string_view connection, bool read_only,
                                               const mqtt::engine::TopicEntry& record);

}  // namespace mqtt::ui
