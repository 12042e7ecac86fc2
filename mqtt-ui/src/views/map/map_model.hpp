#pragma once
// The topic-map page's model: each entry judged against the live session (its value, where it
// came from or why it cannot be read), the summary chips, the import from Sparkplug births,
// the entry's YAML snippet, Revert, Save and the toolbar's fitting. Pure but for Save's file.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korv/records.hpp"
#include "mqtt/engine/records.hpp"
#include "views/page_state.hpp"
#include "store/profile.hpp"
#include "topicmap/topic_map.hpp"
#include "model/text/value_cells.hpp"

namespace mqtt::ui {

struct PairResult;

enum class MapStatus : std::uint8_t { ok = 0, note = 1, warning = 2, problem = 3 };

struct EntryCheck {
  std::string check;
  std::optional<std::string> value;
  ValueCellKind value_kind = ValueCellKind::number;
  MapStatus state = MapStatus::ok;
  friend bool operator==(const EntryCheck&, const EntryCheck&) = default;
};

struct MapChip {
  MapStatus kind = MapStatus::ok;
  std::string text;
  friend bool operator==(const MapChip&, const MapChip&) = default;
};

// One row per entry, in order; `session` none: every row "the broker is not connected".
std::vector<EntryCheck> evaluate_topic_map(const std::vector<Entry>& entries, std::string_view broker,
                                           const mqtt::engine::MqttSessionRecord* session, std::int64_t now_ms,
                                           const std::vector<PairResult>& findings);
std::vector<MapChip> build_map_chips(const std::vector<Entry>& entries, const std::vector<EntryCheck>& rows,
                                     std::string_view connection_name);

// Appends one entry for every DBIRTH metric the map did not name before, sets `dirty` when it
// added any, and gives the toast that says how many.
korv::request::Notice import_from_births(MqttTopicMap& map, const mqtt::engine::MqttSessionRecord& session);

// "- topic: {}\n  metric: {}\n  tag: {}" with the unit line when there is a unit.
std::string entry_snippet(const Entry& entry);

// `saved` becomes a copy of `current`; not dirty.
void mark_topic_map_saved(MqttTopicMap& map);
// `current` becomes a copy of `saved`; not dirty.
void revert_topic_map(MqttTopicMap& map);
// Writes the map's file (through a temporary file beside it, the file's mode kept) and gives
// the toast: "{file} saved", "{file} kept" for a map without a file, or "Not saved" with the
// system's text, the map then left dirty and its file whole. Save writes only over the file the
// map was read from or last written to: when another program changed it since, nothing is
// written, the map is marked changed on disk and no toast is given, unless the user chose to
// overwrite it.
enum class SaveOver : std::uint8_t { unchanged, anything };
std::optional<korv::request::Notice> save_topic_map(MqttTopicMap& map, std::string_view connection_name,
                                                    SaveOver over = SaveOver::unchanged);
// The open page's look at the map's file, once a second at most by `now_ms`: a change made by
// another program is taken when the map holds no edits (and reads as a map); otherwise the map
// is marked changed on disk.
void follow_topic_map_file(MqttTopicMap& map, std::int64_t now_ms);
// Drops the edits and takes the file as it is on disk now (Reload from disk), or says why not
// and keeps the map as it is.
korv::request::Notice reload_topic_map(MqttTopicMap& map);

// The name of the first profile whose id is the broker, else the broker id.
std::string map_connection_name(const std::vector<MqttProfile>& profiles, std::string_view broker);

// The selected row lowered to the last entry; none when there is no entry.
std::optional<std::size_t> settle_map_selection(MapPageState& state, std::size_t entries);

// How the toolbar fits its width: labelled buttons, icon-only buttons, or compact (icon-only
// buttons and compact segments).
enum class MapToolbarFit : std::uint8_t { labelled, icon_buttons, compact };
MapToolbarFit map_toolbar_fit(const std::vector<float>& segments, const std::vector<float>& buttons, float row_width);

}  // namespace mqtt::ui
