#pragma once
// The topic-map page: the Table / YAML switch, the path, the unsaved-edits dot, Import from
// births, Revert and Save (also Ctrl+S), the summary chips, the entry grid "mq-map-grid" with
// its inspector, and the YAML text as it would be saved; and the pieces they are drawn with.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "korv/records.hpp"
#include "actions/ui_request.hpp"
#include "problems/pair_results.hpp"
#include "store/profile.hpp"
#include "topicmap/topic_map.hpp"
#include "model/model_reader.hpp"
#include "views/page_state.hpp"
#include "vantry/text.hpp"
#include "vantry/theme.hpp"
#include "views/map/map_model.hpp"

namespace mqtt::ui {

// What the topic-map page reads and changes, lent for one frame.
struct MapViewContext {
  std::vector<MqttTopicMap>& maps;  // the page edits, reverts and saves its own
  const std::vector<MqttProfile>& profiles;
  ModelReader model;
  std::int64_t now_ms = 0;
  const std::vector<PairResult>& pair_results;
  std::set<std::string>& watch_ids;  // the map's broker joins them
};

// Draws the page of the map named `item` (with or without its ".mqmap.yaml" suffix) over the
// page's state; takes the shared state's read lock for the frame. Toasts go to `shell`, page
// requests to `list`.
void topic_map_view(const MapViewContext& c, std::vector<korv::WorkbenchRequest>& shell, std::string_view item,
                    MapPageState& state, std::vector<MqttUiRequest>& list);

// One segment of the Table / YAML switch as the control would draw it.
struct MapSegment {
  std::optional<std::string> glyph;
  std::optional<std::string> short_label;
  std::optional<std::string> caption;
  std::string label;
};
struct MapSegmentMeasure {
  std::optional<vantry::Galley> label;  // none when the segment shows its icon alone
  float width = 0;
  std::optional<vantry::Galley> caption;
};
MapSegmentMeasure map_segment_measure(const MapSegment& segment, bool compact, const vantry::Palette& palette);

// The inspector's body: the entry's YAML snippet in a panel-coloured box, its Check and Value
// rows and, for a Sparkplug metric, the alias note.
void entry_check_pane(const vantry::Palette& palette, std::string_view snippet, const EntryCheck& row, const Entry& entry);
void entry_inspector_footer(const vantry::Palette& palette);
// A laid-out text with 12 pt of margin at the left and 8 pt at the top.
void padded_text_block(const vantry::Galley& text, const vantry::Palette& palette);

}  // namespace mqtt::ui
