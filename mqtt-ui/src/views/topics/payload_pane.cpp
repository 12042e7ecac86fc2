/*
 * Draws the payload pane of the topic inspector for one frame: header strip, notes, then the
 * picked view. The header comes first because a click there changes `view`, which the switch
 * further down reads in the same frame. Two forms of the payload are in play: the bytes as kept,
 * which feed the hex view and the Sparkplug decoder, and the same bytes without a split last
 * character, which feed the text and JSON views. Texts and table rows come from the payload model.
 */
#include "views/topics/payload_pane.hpp"

#include <array>

#include <fmt/format.h>
#include <imgui.h>

#include "korv/text/unicode.hpp"
#include "mqtt/sparkplug/payload.hpp"
#include "vantry/hex_view.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/text.hpp"
#include "views/common/compact_table.hpp"
#include "views/common/draw.hpp"
#include "views/common/payload_cell.hpp"
#include "views/sparkplug/json_tree_rows.hpp"
#include "views/topics/details_panes.hpp"
#include "views/topics/payload_model.hpp"

namespace mqtt::ui {
namespace {

using vantry::Role;

vantry::TextJob muted_job(std::string_view text, const vantry::Palette& pal) {
  vantry::TextJob job;
  job.add(text, vantry::proportional(12), pal[Role::text_muted]);
  return job;
}

// Reserves a strip 30 high, then paints into it at absolute positions and puts the cursor back
// below it, so the right-aligned control does not disturb the layout that follows.
void header_strip(PayloadView& view, std::string_view kind_line, const vantry::Palette& pal) {
  ImGui::Dummy({0, 6});
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::Dummy({width, 30});
  const ImVec2 after = ImGui::GetCursorScreenPos();
  // The half pixel puts the line on the centre of a pixel row, which keeps it sharp.
  vantry::Painter::window().hline(at.x, at.x + width, at.y + 0.5f, pal[Role::band]);
  const float mid = at.y + 15;
  const vantry::Galley title = vantry::kit_layout_plain("Payload", vantry::proportional(11), pal[Role::text_muted]);
  vantry::paint_galley(vantry::Painter::window(), {at.x + 12, mid - title.size.y / 2}, title);
  const vantry::Galley kind = vantry::kit_layout_plain(kind_line, vantry::proportional(11), pal[Role::text_faint]);
  vantry::paint_galley(vantry::Painter::window(), {at.x + 12 + title.size.x + 6, mid - kind.size.y / 2}, kind);

  std::array<vantry::SegItem<PayloadView>, 3> items{};
  const std::array<std::pair<PayloadView, const char*>, 3> choices{
      {{PayloadView::decoded, "Decoded"}, {PayloadView::text, "Text"}, {PayloadView::hex, "Hex"}}};
  // The control's width has to be known before it is drawn: 4 for the frame and two gaps of 2
  // between three segments, to which the loop adds the segment widths.
  float total = 4 + 2 * 2;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    items[i].label = choices[i].second;
    items[i].value = choices[i].first;
    total += vantry::SegControl<PayloadView>::item_layout(items[i], false, pal[Role::text], pal[Role::text_faint]).width;
  }
  // Ends 10 short of the right edge. In a strip 400 wide with segments adding up to 150, total is
  // 158 and the control starts at 232.
  ImGui::SetCursorScreenPos({at.x + width - 10 - total, mid - 14});
  segmented_choice("payload-view", view, items);
  ImGui::SetCursorScreenPos(after);
}

void metric_table(const std::vector<MetricRow>& rows, const vantry::Palette& pal) {
  const std::vector<TableColumn> columns{{"metric", 0, 0}, {"alias", 44, 1}, {"datatype", 66, 0}, {"value", 110, 1},
                                         {"timestamp", 92, 0}};
  std::vector<std::vector<vantry::TextJob>> cells;
  cells.reserve(rows.size());
  for (const auto& r : rows) {
    // One job for each of the five columns above, filled by position; a new column needs a cell
    // here too.
    std::vector<vantry::TextJob> line(5);
    if (r.unknown) line[0].add("unknown", vantry::proportional(12), pal[Role::warning]);
    else line[0].add(r.name, vantry::proportional(12), pal[Role::text]);
    if (r.alias) line[1].add(fmt::format("{}", *r.alias), vantry::monospace(12), pal[Role::text]);
    else line[1].add("\u2014", vantry::monospace(12), pal[Role::text_faint]);
    line[2].add(r.datatype, vantry::proportional(11), pal[Role::text_faint]);
    line[3].add(r.value.text, vantry::monospace(12), pal[value_cell_role(r.value.kind)]);
    // The unit joins the value's own cell as a second, fainter run, so the two stay next to each
    // other.
    if (!r.unit.empty()) line[3].add(fmt::format(" {}", r.unit), vantry::monospace(12), pal[Role::text_faint]);
    line[4].add(r.timestamp, vantry::monospace(12), pal[Role::text_faint]);
    cells.push_back(std::move(line));
  }
  compact_table(columns, cells, {}, false);
}

// Expects an identity on a Sparkplug node or device topic, as the caller checks: the note for a
// payload without metrics reads `id.topic` without testing it.
void sparkplug_view(const mqtt::engine::TopicEntry& topic, const SparkplugIdentity& id,
                    const std::vector<MqttTopicMap>& maps, const vantry::Palette& pal) {
  static constexpr auto circle_x = vantry::icon_glyph("circle-x");
  static constexpr auto info = vantry::icon_glyph("info");
  const auto& bytes = topic.last->payload;
  auto payload = mqtt::sparkplug::read_sparkplug_payload(mqtt::ByteView(bytes.data(), bytes.size()));
  if (!payload) {
    // A payload kept only in part can fail to decode just because its end is gone, so no decode
    // error is shown for it.
    if (topic.last->cut > 0) return;  // only its start was kept, and the note says so
    mqtt_icon_note(circle_x.view(), muted_job(fmt::format("Not a Sparkplug B payload: {}.", sp_error_debug(payload.error())), pal),
                   false);
    return;
  }
  if (!payload->metrics.empty()) metric_table(metric_rows(*payload, id.node, maps, topic.name), pal);
  else mqtt_icon_note(info.view(), muted_job(no_metrics_note(id.topic->message_type), pal), false);
  vantry::TextJob caption;
  caption.add(sparkplug_caption(*payload, bytes.size()), vantry::proportional(11), pal[Role::text_faint]);
  wrapped_job(std::move(caption));
}

}  // namespace

void topic_payload_pane(PayloadView& view, const mqtt::engine::TopicEntry& topic, const SparkplugIdentity& id,
                        const std::vector<MqttTopicMap>& maps) {
  static constexpr auto info = vantry::icon_glyph("info");
  static constexpr auto binary = vantry::icon_glyph("binary");
  // A topic without a last message draws nothing, not even the header.
  if (!topic.last) return;
  const vantry::Palette pal = vantry::kit_theme();
  const auto& bytes = topic.last->payload;
  const std::span<const std::uint8_t> payload = whole_characters({bytes.data(), bytes.size()}, topic.last->cut);
  // The trimmed bytes are added to the cut so that the size stays that of the whole message: with
  // 1000 bytes kept, 500 cut and 2 trimmed, it is 998 + 502 = 1500.
  header_strip(view, payload_header_text(id, payload, topic.last->cut + (bytes.size() - payload.size())), pal);
  // Comes before the switch, so an empty payload gets this note in all three views.
  if (payload.empty()) {
    mqtt_icon_note(info.view(), muted_job(empty_payload_note(topic.last->retain), pal), false);
    return;
  }
  if (const auto cut = payload_cut_note(topic.last->cut)) mqtt_icon_note(info.view(), muted_job(*cut, pal), false);
  const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
  // Tested on the trimmed bytes; a character split by the cut would otherwise make a good text
  // count as not UTF-8.
  const bool utf8 = korv::text::is_valid_utf8(text);
  const auto hex_view = [&] {
    // The topic name in the id keeps the hex views of different topics apart.
    const std::string id_text = fmt::format("mq-topic-hex{}", topic.name);
    vantry::HexView hex;
    hex.id = ImGui::GetID(id_text.c_str());
    // The untrimmed bytes, so the dump also shows the start of a split character.
    hex.data = std::span<const std::uint8_t>(bytes.data(), bytes.size());
    hex.compact = true;
    hex.max_height = 212;
    hex.linked = true;
    ImGui::Dummy({0, 4});
    vantry::HexViewResponse response;
    vantry::hexview_show(response, hex);
    ImGui::Dummy({0, 4});
  };
  switch (view) {
    case PayloadView::hex: hex_view(); return;
    case PayloadView::text:
      if (utf8) payload_text_block(text, pal);
      else mqtt_icon_note(binary.view(), muted_job(not_utf8_note(payload.size(), id.node_or_device()), pal), false);
      return;
    case PayloadView::decoded: break;
  }
  // Goes before the JSON attempt, in line with the kind named in the header.
  if (id.node_or_device()) {
    sparkplug_view(topic, id, maps, pal);
    return;
  }
  // Parsing decides here, not the header's looks_like_json, so a payload labelled JSON that does
  // not parse is shown as text.
  if (const auto value = parse_json_node(text)) {
    // Takes a parsed node and draws it from depth 0; the function of the same name that takes a
    // text and returns rows is a different one.
    json_tree_rows(*value, 0, pal);
    ImGui::Dummy({0, 4});
  } else {
    // Not JSON: the payload as text, or an empty block when it is not UTF-8 (the header names
    // it binary, and the Text and Hex views say the rest).
    payload_text_block(utf8 ? text : std::string_view(), pal);
  }
}

}  // namespace mqtt::ui
