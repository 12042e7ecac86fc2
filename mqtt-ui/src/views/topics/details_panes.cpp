/*
 * Draws the small parts of the topic inspector with ImGui and builds its icon buttons. The drawing
 * functions paint at the current cursor and move it on, so the order of calls is the layout from
 * top to bottom. For the metric chips, the names are measured first, then a pure function picks
 * the ones that fit, and the choice goes back through the caller's string. A click on the packets
 * shortcut is queued in the view context.
 */
#include "views/topics/details_panes.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <imgui.h>

#include "vantry/buttons.hpp"
#include "vantry/chart.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/long_text.hpp"
#include "vantry/paint.hpp"
#include "vantry/text.hpp"
#include "views/common/draw.hpp"
#include "views/topics/details_model.hpp"
#include "views/topics/topics_model.hpp"

namespace mqtt::ui {

vantry::KitButton icon_button_of(std::string_view glyph, std::string label, vantry::ButtonKind kind, bool small) {
  vantry::KitButton b;
  b.glyph = std::string(glyph);
  b.label = std::move(label);
  b.kind = kind;
  b.small = small;
  return b;
}

// Starts from four chips and drops the last until the row fits: 4 for the frame, 2 for each gap,
// plus the widths. With widths 50, 60, 70, 80, 200 available and index 3 chosen, four chips need
// 270 and three need 188, so n is 3 and the result is 0, 1, 3.
std::vector<std::size_t> metric_chip_indices(std::span<const float> widths, float available, std::size_t chosen) {
  std::size_t n = std::min<std::size_t>(4, widths.size());
  while (n > 1) {
    float total = 4 + 2 * static_cast<float>(n - 1);
    for (std::size_t i = 0; i < n; ++i) total += widths[i];
    if (total <= available) break;
    --n;
  }
  std::vector<std::size_t> shown;
  for (std::size_t i = 0; i < n; ++i) shown.push_back(i);
  // The n > 0 test keeps back() off an empty vector, and a chosen index outside the widths leaves
  // the row as it is.
  if (n > 0 && chosen >= n && chosen < widths.size()) shown.back() = chosen;
  return shown;
}

void metric_chips(std::span<const std::string> candidates, std::string& chosen) {
  if (candidates.empty()) return;
  // A name that is not among the candidates falls back to the first one, and the last line then
  // writes that name into `chosen`.
  std::size_t index = 0;
  for (std::size_t i = 0; i < candidates.size(); ++i)
    if (candidates[i] == chosen) {
      index = i;
      break;
    }
  const vantry::Palette pal = vantry::kit_theme();
  std::vector<vantry::SegItem<std::uint8_t>> items;
  std::vector<float> widths;
  for (std::size_t i = 0; i < candidates.size() && i < vantry::kMaxSegments; ++i) {
    vantry::SegItem<std::uint8_t> item;
    item.label = candidates[i];
    // The value is the position in `candidates`, not in the shown row, so a click still maps to
    // the right name when the last chip has been swapped.
    item.value = static_cast<std::uint8_t>(i);
    // Only the first four can be shown by position; the rest only as the chosen one.
    if (i < 4) widths.push_back(vantry::SegControl<std::uint8_t>::item_layout(item, false, pal[vantry::Role::text],
                                                                               pal[vantry::Role::text_faint]).width);
    items.push_back(std::move(item));
  }
  // Padded so that a chosen index past the fourth still counts as in range; the zeros are never
  // added up, as at most four widths are.
  widths.resize(std::min(candidates.size(), vantry::kMaxSegments), 0);
  index = std::min(index, items.size() - 1);
  std::vector<vantry::SegItem<std::uint8_t>> shown;
  for (std::size_t i : metric_chip_indices(widths, ImGui::GetContentRegionAvail().x, index)) shown.push_back(items[i]);
  std::uint8_t current = static_cast<std::uint8_t>(index);
  segmented_choice("chart-metric", current, shown);
  chosen = candidates[std::min<std::size_t>(current, candidates.size() - 1)];
}

void topic_chart(std::string_view topic, std::string_view series, std::span<const float> values, std::string_view unit,
                 vantry::Color colour) {
  // The topic is part of the id, so charts of different topics do not share an ImGui id.
  const std::string id = fmt::format("mq-chart{}", topic);
  const std::array<vantry::ChartSeries, 1> lines{{{std::nullopt, series, values, unit, colour}}};
  vantry::ChartSpec spec;
  spec.decimals = chart_decimals(values);
  spec.id = ImGui::GetID(id.c_str());
  spec.series = lines;
  spec.seconds_per_sample = 1;
  spec.height = 120;
  // The indent and the negative item width leave 12 on the left and on the right; both must be
  // undone before returning or they would shift whatever is drawn next.
  ImGui::Indent(12);
  ImGui::PushItemWidth(-12);
  vantry::chart_show(spec);
  ImGui::PopItemWidth();
  ImGui::Unindent(12);
  ImGui::Dummy({0, 8});
}

void payload_text_block(std::string_view text, const vantry::Palette& palette) {
  // Leaves 12 on each side. The floor of 40 keeps the wrap width positive in a very narrow pane:
  // 40 less 16 of inner padding is the 24 used below.
  const float width = std::max(ImGui::GetContentRegionAvail().x - 24, 40.0f);
  ImGui::Dummy({0, 2});
  // Measured once per text and width; a frame paints only the rows in view, so a payload of
  // any length costs the same frame.
  const vantry::FontId font = vantry::monospace(12);
  const vantry::LongTextLayout& layout =
      vantry::kit_long_text_layout(ImGui::GetID("payload-text"), text, font, std::max(width - 16, 24.0f));
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The block takes its full height, 6 above and 6 below the text, however few rows are painted,
  // so scrolling stays right.
  const vantry::Response r = vantry::kit_allocate({width + 24, layout.size.y + 12}, 0, vantry::Sense::hover);
  const auto painter = vantry::Painter::window();
  painter.fill_rect({at.x + 12, r.rect.Min.y}, {at.x + 12 + width, r.rect.Max.y}, 6, palette[vantry::Role::panel]);
  vantry::paint_long_text(painter, {at.x + 20, r.rect.Min.y + 6}, layout, text, font, palette[vantry::Role::value1]);
  ImGui::Dummy({0, 8});
}

void packets_on_topic_button(MqttViewContext& ctx, std::string_view topic) {
  static constexpr auto arrows = vantry::icon_glyph("arrow-left-right");
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 8);
  // The topic is copied into the request, because the action outlives this call and the view might
  // not.
  if (vantry::kit_button(icon_button_of(arrows.view(), "Packets on this topic", vantry::ButtonKind::quiet, true)).clicked) ctx.actions.emplace_back(packets_page_request(ctx.profile.id, std::string(topic)));
}

void topic_detail_row(std::string_view content_line, const vantry::Palette& palette, bool retained) {
  ImGui::Dummy({0, 4});
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 12);
  painted_text(content_line, vantry::proportional(11), palette[vantry::Role::text_faint]);
  if (retained) {
    ImGui::SameLine(0, 12);
    painted_text("retained", vantry::monospace(11), palette[vantry::Role::text_faint]);
  }
}

std::optional<vantry::KitButton> clear_retained_button(bool read_only) {
  if (read_only) return std::nullopt;
  static constexpr auto eraser = vantry::icon_glyph("eraser");
  return icon_button_of(eraser.view(), "Clear retained\u2026", vantry::ButtonKind::danger, true);
}

}  // namespace mqtt::ui
