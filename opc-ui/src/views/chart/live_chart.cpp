// The live chart's draw: empty states, section bar, plot, notice, legend and series picker.
#include "views/chart/live_chart.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "views/chart/chart_model.hpp"
#include "views/common/empty_state.hpp"
#include "views/items/items_model.hpp"
#include "views/server/page_widgets.hpp"
#include "vantry/chart.hpp"
#include "vantry/choices.hpp"
#include "vantry/detail_panel.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/popups.hpp"
#include "vantry/response.hpp"
#include "vantry/rows.hpp"
#include "vantry/text.hpp"

namespace opc::ui::views {

using vantry::Role;

namespace {

// Draws one header row, then one row per entry of chosen. The entries index rows, so each must be
// below rows.size(). The position k in chosen, not the row index, picks the dot's colour, which is
// how it matches the plot line of the same series.
void legend(std::span<const SubscriptionRow> rows, std::span<const std::size_t> chosen, std::int64_t end,
            std::uint64_t points, std::uint64_t step_ms, std::string_view now_title, std::uint8_t decimals) {
  const vantry::Palette theme = vantry::kit_theme();
  const vantry::Painter painter = vantry::Painter::window();
  const float width = ImGui::GetContentRegionAvail().x;
  // The series name takes what four 86 pt figure columns and the 70 pt unit leave: 800 wide gives
  // 386. Below 534 it stays at 120 and the columns run past the available width.
  const float series_w = std::max(120.0f, width - 4 * 86 - 70);
  const std::array<std::string_view, 6> titles{"series", now_title, "min", "avg", "max", "unit"};
  const std::array<float, 6> widths{series_w, 86, 86, 86, 86, 70};
  // The table's rows touch: its own lines part them.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  const vantry::Response head = vantry::kit_allocate({width, 28}, ImGui::GetID("legend-head"), vantry::Sense::hover);
  painter.fill_rect(head.rect.Min, head.rect.Max, 0, theme[Role::surface]);
  painter.hline(head.rect.Min.x, head.rect.Max.x, head.rect.Max.y - 0.5f, theme[Role::separator]);
  auto cell_text = [&](float left, float w, float top, float h, std::string_view text, vantry::FontId font,
                       vantry::Color colour, bool right) {
    const vantry::Galley g = vantry::kit_layout_plain(text, font, colour);
    const float x = right ? left + w - 12 - g.size.x : left + 12;
    vantry::paint_galley(painter, {x, top + (h - g.size.y) / 2}, g);
  };
  float x = head.rect.Min.x;
  for (std::size_t c = 0; c < titles.size(); ++c) {
    cell_text(x, widths[c], head.rect.Min.y, 28, titles[c], vantry::proportional(11), theme[Role::text_muted],
              c >= 1 && c <= 4);
    x += widths[c];
  }
  for (std::size_t k = 0; k < chosen.size(); ++k) {
    const SubscriptionRow& row = rows[chosen[k]];
    // The rows share the string "legend-row", so k in the ID stack is what tells them apart. It
    // can be popped at once because the ID has been computed by then.
    ImGui::PushID(static_cast<int>(k));
    const vantry::Response r = vantry::kit_allocate({width, 26}, ImGui::GetID("legend-row"), vantry::Sense::hover);
    ImGui::PopID();
    painter.hline(r.rect.Min.x, r.rect.Max.x, r.rect.Max.y - 0.5f, theme[Role::band]);
    const float mid = r.rect.GetCenter().y;
    painter.circle({r.rect.Min.x + 18, mid}, 4, theme[series_colour(k)]);
    // 40 is the 30 pt left of the label plus 10 pt of air before the first figure column.
    const vantry::Galley label = vantry::kit_layout_text(row.display_name, vantry::proportional(13), theme[Role::text],
                                                         std::max(10.0f, series_w - 40));
    vantry::paint_galley(painter, {r.rect.Min.x + 30, mid - label.size.y / 2}, label);
    // Takes the same end, point count and step as the plotted samples, so the figures and the plot
    // describe one time window.
    const LegendFigures f = legend_figures(row, end, points, step_ms);
    // The order must follow the header titles: latest value, min, avg, max.
    const std::array<std::optional<double>, 4> figures{f.now, f.min, f.avg, f.max};
    x = r.rect.Min.x + series_w;
    for (std::size_t c = 0; c < 4; ++c) {
      cell_text(x, 86, r.rect.Min.y, 26, figure_text(figures[c], decimals), vantry::monospace(12.5f),
                c == 0 ? theme[Role::value2] : theme[Role::text], true);
      x += 86;
    }
    cell_text(x, 70, r.rect.Min.y, 26, row.unit, vantry::proportional(12), theme[Role::text_faint], false);
  }
  ImGui::PopStyleVar();
}

// Returns the handle of the row whose checkbox changed in this frame, or nothing. The selection is
// only read here; the caller applies the click once the frame is drawn.
std::optional<std::uint32_t> series_picker(std::span<const SubscriptionRow> rows, const ChartSelection& selection,
                                           std::string_view hint) {
  const vantry::Palette theme = vantry::kit_theme();
  std::optional<std::uint32_t> clicked;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  ImGui::Dummy({0, 4});
  for (const PickerRow& p : picker_rows(rows, selection)) {
    // The row index keeps the IDs of two items with equal labels apart.
    ImGui::PushID(static_cast<int>(p.row));
    // Taken before the 12 pt indent, so the dot and the unit are placed against the full row
    // width.
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 12);
    // A local copy, since the picker row is const; the click is read from box.changed.
    bool ticked = p.ticked;
    const vantry::Response box =
        vantry::kit_checkbox(ticked, p.label, vantry::proportional(13), false, 26, p.enabled);
    if (box.changed) clicked = rows[p.row].handle;
    if (p.tooltip) vantry::kit_hover_tooltip(box, *p.tooltip);
    const vantry::Painter painter = vantry::Painter::window();
    if (p.dot) painter.circle({start.x + width - 12, start.y + 13}, 4, theme[*p.dot]);
    if (p.unit) {
      const vantry::Galley u = vantry::kit_layout_plain(*p.unit, vantry::proportional(12), theme[Role::text_faint]);
      vantry::paint_galley(painter, {start.x + width - 12 - u.size.x, start.y + 13 - u.size.y / 2}, u);
    }
    ImGui::PopID();
  }
  // Counted before anything is drawn, because the heading appears only when there is at least one
  // such item, and the closing paragraph needs the number.
  std::size_t non_numbers = 0;
  for (const SubscriptionRow& r : rows) non_numbers += !is_numeric_item(r);
  if (non_numbers > 0) {
    ImGui::Dummy({0, 8});
    vantry::kit_section_bar("Not charted", "not numbers", false);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (is_numeric_item(rows[i])) continue;
      ImGui::PushID(static_cast<int>(i));
      const vantry::Response r =
          vantry::kit_allocate({ImGui::GetContentRegionAvail().x, 24}, ImGui::GetID("not-charted"), vantry::Sense::hover);
      ImGui::PopID();
      const vantry::Painter painter = vantry::Painter::window();
      // Leaves 100 pt of the row for the margins and the type name, which is right-aligned in the
      // same row.
      const vantry::Galley name = vantry::kit_layout_text(picker_label(rows[i]), vantry::proportional(13),
                                                          theme[Role::text_muted], std::max(1.0f, r.rect.GetWidth() - 100));
      vantry::paint_galley(painter, {r.rect.Min.x + 12, r.rect.GetCenter().y - name.size.y / 2}, name);
      const vantry::Galley type =
          vantry::kit_layout_plain(value_type_name(rows[i].value), vantry::proportional(12), theme[Role::text_faint]);
      vantry::paint_galley(painter, {r.rect.Max.x - 12 - type.size.x, r.rect.GetCenter().y - type.size.y / 2}, type);
    }
    ImGui::Dummy({0, 4});
    vantry::kit_paragraph(not_charted_text(non_numbers), vantry::proportional(12), theme[Role::text_faint]);
  }
  ImGui::Dummy({0, 16});
  ImGui::PopStyleVar();
  (void)hint;
  return clicked;
}

}  // namespace

// Draws the picker first, then the section bar and either an empty state or the plot with its
// notice and legend. The selection is seeded before drawing and changed by a click only at the
// very end, so the whole frame shows one state.
void live_items_chart(std::string_view id, std::span<const SubscriptionRow> rows, ChartSelection& selection,
                      std::uint64_t points, std::uint64_t step_ms, const ChartCaptions& captions) {
  const vantry::Palette theme = vantry::kit_theme();
  // Returns before the selection is seeded and before PushID, so the first choice waits until a
  // numeric item exists and the ID stack stays balanced.
  if (numeric_items(rows).empty()) {
    empty_state(vantry::icon_glyph("chart-line").view(), "Nothing to chart", "None of the items carries a number.");
    return;
  }
  // Must run before chosen_rows, since the selection holds no handles until the chart first runs.
  seed_chosen(rows, selection);
  const std::vector<std::size_t> chosen = chosen_rows(rows, selection);
  // Filled by the picker's callback through a reference capture; it stays empty when no checkbox
  // changed.
  std::optional<std::uint32_t> clicked;
  ImGui::PushID(id.data(), id.data() + id.size());
  vantry::InspectorHeader head;
  head.title = "Series";
  head.second = picker_note(rows, selection);
  vantry::InspectorPanel::show(
      "chart-series", head, [&] { clicked = series_picker(rows, selection, captions[1]); },
      [&] { vantry::kit_paragraph(captions[1], vantry::proportional(11), theme[Role::text_faint]); });

  vantry::kit_section_bar(chart_title(rows, chosen), captions[0], true);
  // Without a value there is no end for the window; the branches below dereference end only after
  // testing it. An empty choice is tested first, so it gets its own message.
  const std::optional<std::int64_t> end = window_end(rows, chosen);
  if (chosen.empty()) {
    empty_state(vantry::icon_glyph("chart-line").view(), "No series", "Pick items on the right.");
  } else if (!end) {
    empty_state(vantry::icon_glyph("chart-line").view(), "Waiting for values",
                "The chart starts with the first notification of the chosen items.");
  } else {
    // Holds the samples in the order of chosen. It is filled completely before the series are
    // built from it and lives until the plot and legend are drawn.
    std::vector<std::vector<float>> values;
    for (std::size_t i : chosen) values.push_back(series_points(rows[i], *end, points, step_ms));
    std::vector<vantry::ChartSeries> series;
    for (std::size_t k = 0; k < chosen.size(); ++k)
      series.push_back({std::nullopt, rows[chosen[k]].display_name, values[k], rows[chosen[k]].unit,
                        theme[series_colour(k)]});
    // The plot's ID spells out the chosen handles in order: handles 7 and 12 give "plot/7/12".
    // Another choice or order therefore gets another ID and does not share ID-keyed state with the
    // previous plot.
    std::string key = "plot";
    for (std::size_t i : chosen) key += fmt::format("/{}", rows[i].handle);
    vantry::ChartSpec spec;
    // The axis and the figures read at the data's scale: a ±0.004 signal gets ticks and
    // figures of three decimals, where its items' own two would show -0.01, 0.00 and 0.01.
    const std::uint8_t decimals = axis_decimals(chart_decimals(rows, chosen), series);
    spec.decimals = decimals;
    spec.id = ImGui::GetID(key.c_str());
    spec.series = series;
    // A step of 500 ms becomes 0.5 s per sample.
    spec.seconds_per_sample = static_cast<float>(step_ms) / 1000.0f;
    spec.height = 230;
    vantry::chart_show(spec);
    if (auto mixed = mixed_units_text(rows, chosen)) {
      // An information notice in the link colour, ruled off under its frame.
      const NoticeBanner notice{.severity = korv::Severity::info, .icon_colour = theme[Role::link],
                                .title = "Mixed units", .text = *mixed};
      framed_notice(notice, std::nullopt);
    }
    legend(rows, chosen, *end, points, step_ms, captions[2], decimals);
  }
  ImGui::PopID();
  // Applied after all drawing, so the title, the plot and the legend of this frame still use the
  // old choice and the next frame shows the new one.
  if (clicked) apply_series_click(selection, *clicked);
}

}  // namespace opc::ui::views
