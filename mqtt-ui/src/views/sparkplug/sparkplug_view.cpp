/*
 * Draws one frame of the Sparkplug page. The session record is turned into rows, the stored
 * selection is resolved to one of them, and the header strip, the banners, the inspector and the
 * grid follow in that order. Clicks never touch the session: they append requests to ctx.actions
 * or change state.selected. The selection is settled twice, because a banner can change it between
 * the header and the inspector. The now_ms and the rows are the same for all parts, so they agree
 * within a frame.
 */
#include "views/sparkplug/sparkplug_view.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "problems/pair_results.hpp"
#include "vantry/detail_panel.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/popups.hpp"
#include "vantry/rich_grid.hpp"
#include "vantry/severity.hpp"
#include "vantry/text.hpp"
#include "views/common/disconnected.hpp"
#include "views/common/draw.hpp"
#include "views/common/fitted_columns.hpp"
#include "views/common/topic_request.hpp"
#include "views/sparkplug/node_details.hpp"

namespace mqtt::ui {

using vantry::Role;

namespace {

// The header buttons clicked in this frame. A button that is not drawn leaves its flag false.
struct HeaderClicks {
  bool rebirth = false;
  bool packets = false;
};

// Buttons are placed from the right edge leftwards, so code order is the reverse of screen order:
// Rebirth stands outermost, and Packets takes its place when Rebirth is not drawn.
HeaderClicks header_strip(const SparkplugHeader& header, SafetyLevel safety, const vantry::Palette& pal) {
  static constexpr auto tower = vantry::icon_glyph("radio-tower");
  static constexpr auto repeat = vantry::icon_glyph("repeat");
  static constexpr auto arrows = vantry::icon_glyph("arrow-left-right");
  const ImVec2 at = strip_row(38);
  // The cursor as strip_row left it. Each button moves it, so it is put back before returning;
  // otherwise the page would go on from beside the last button.
  const ImVec2 after = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  const float mid = at.y + 37 / 2.0f;
  vantry::kit_paint_glyph(vantry::Painter::window(), {at.x + 10 + 7, mid}, tower.view(), 14, pal[Role::text_muted]);
  vantry::TextJob job;
  job.add(header.title, vantry::proportional(12), pal[Role::text]);
  job.add(header.group, vantry::kit_font_mono_medium(12), pal[Role::text]);
  job.add(header.counts, vantry::proportional(12), pal[Role::text_faint]);
  // The title gets what is left after the 10 inset, the 14 glyph, the 4 gap and 280 held back for
  // the buttons: a width of 700 gives 392. A width of 300 would give -8, so the floor of 40
  // applies.
  job.wrap_width = std::max(width - 10 - 14 - 4 - 280, 40.0f);
  job.max_rows = 1;
  const vantry::Galley label = vantry::kit_layout(std::move(job));
  vantry::paint_galley(vantry::Painter::window(), {at.x + 10 + 14 + 4, mid - label.size.y / 2}, label);
  HeaderClicks clicks;
  // The right edge of the next button. With at.x 0 and a width of 700 it starts at 692; a button
  // 100 wide then begins at 592 and the next one ends at 588.
  float right = at.x + width - 8;
  const auto place = [&](const vantry::KitButton& b) {
    right -= vantry::kit_button_width(b);
    ImGui::SetCursorScreenPos({right, mid - 14});
    right -= 4;
    return vantry::kit_button(b).clicked;
  };
  // A read-only connection gets no Rebirth button even when the header offers one, and a live one
  // gets it in the danger style.
  if (header.rebirth && safety != SafetyLevel::read_only) {
    vantry::KitButton b;
    b.glyph = std::string(repeat.view());
    b.label = fmt::format("Rebirth {}\u2026", header.rebirth->edge_node);
    b.kind = safety == SafetyLevel::live ? vantry::ButtonKind::danger : vantry::ButtonKind::primary;
    clicks.rebirth = place(b);
  }
  vantry::KitButton packets;
  packets.glyph = std::string(arrows.view());
  packets.label = "Packets";
  packets.kind = vantry::ButtonKind::quiet;
  clicks.packets = place(packets);
  ImGui::SetCursorScreenPos(after);
  return clicks;
}

// What "name" keeps when the grid beside the inspector is narrower than the columns.
constexpr float least_name_width = 120;

// The order is a contract with sparkplug_row_cells: the column index is passed on to
// sparkplug_cell, and index 0 is painted as the badge. Moving a column here means moving its case
// there.
const std::array<vantry::GridColumn, 9>& sparkplug_columns() {
  static const std::array<vantry::GridColumn, 9> columns{{
      {std::nullopt, "", 86, false, false},
      {std::nullopt, "name", 150, false, true},
      {std::nullopt, "role", 96, false, false},
      {std::nullopt, "bdSeq", 58, true, false},
      {std::nullopt, "seq", 58, true, false},
      {std::nullopt, "birth", 92, false, false},
      {std::nullopt, "last message", 124, false, false},
      {std::nullopt, "metrics", 66, true, false},
      {std::nullopt, "msg/min", 70, true, false},
  }};
  return columns;
}

// The value font leaves the switch for the final return, so each path returns a font.
vantry::FontId cell_font(CellFont font) {
  switch (font) {
    case CellFont::id: return vantry::kit_font_mono_medium(12.5f);
    case CellFont::label: return vantry::proportional(12);
    case CellFont::value: break;
  }
  return vantry::monospace(12.5f);
}

}  // namespace

// Called by the grid's painter for one cell at a time. Column 0 is a glyph with a word, each with
// its own colour role; the other columns are a single text.
void sparkplug_row_cells(const vantry::GridCellCtx& cell, const SparkplugRow& row,
                         const mqtt::engine::MqttSessionRecord& session, std::int64_t now_ms, const vantry::Palette& pal) {
  static constexpr auto alert = vantry::icon_glyph("alert-triangle");
  if (cell.column == 0) {
    const SparkplugBadge b = sparkplug_badge(row);
    vantry::grid_cell_status(cell, b.glyph, pal[b.glyph_role], b.word, pal[b.word_role]);
    return;
  }
  const SparkplugCell c = sparkplug_cell(row, cell.column, session, now_ms);
  const float width = vantry::grid_cell_text(cell, c.text, cell_font(c.font), pal[c.role]);
  // The mark is placed from the painted text's width: with a right edge of 200 and a text 30 wide
  // its centre is at 150, left of a text that ends 10 short of the edge.
  if (c.gap_mark)
    vantry::kit_paint_glyph(cell.painter, {cell.rect.Max.x - 10 - width - 10, cell.rect.GetCenter().y}, alert.view(), 12,
                            pal[Role::warning]);
}

vantry::Color notice_colour(korv::Severity severity, const vantry::Palette& palette) {
  return palette[vantry::severity_role(severity)];
}

void notice_line(korv::Severity severity, vantry::Color colour, std::string_view title, std::string_view body,
                 const vantry::Palette&) {
  notice_row(severity, colour, title, body);
}

// Describes the button without drawing it, since status_banner takes it as data; notice_button
// draws the same button at once.
vantry::KitButton notice_button_of(std::string_view label) {
  vantry::KitButton b;
  b.label = std::string(label);
  b.small = true;
  return b;
}

bool notice_button(std::string_view label) { return vantry::kit_button(notice_button_of(label)).clicked; }

void sparkplug_view(MqttViewContext& ctx, SparkplugPageState& state, const std::vector<PairResult>& findings) {
  // Returns before the style variable is pushed, so there is nothing to pop here. The later
  // returns must pop it.
  if (!ctx.session) {
    disconnected_notice(ctx.profile, nullptr);
    return;
  }
  const auto& session = *ctx.session;
  const vantry::Palette pal = vantry::kit_theme();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  const std::vector<SparkplugRow> rows = sparkplug_rows(session.sparkplug);
  // The Rebirth button acts on the selected row's edge node, of whichever group.
  const std::optional<std::size_t> chosen = settle_sparkplug_selection(state, rows);
  // Without a chosen row the header is built for no node.
  const SparkplugHeader header = sparkplug_header(session.sparkplug, chosen ? rows[*chosen].node : nullptr);
  const HeaderClicks clicks = header_strip(header, ctx.profile.safety, pal);
  // Names the group along with the edge node; the banner's request below leaves the group unset.
  if (clicks.rebirth && header.rebirth)
    ctx.actions.emplace_back(ui_request::OpenRebirthDialog{ctx.profile.id, header.rebirth->edge_node, header.rebirth->group});
  if (clicks.packets)
    ctx.actions.emplace_back(ui_request::OpenPage{PagePreset{PageKind::packets, "spBv1.0/"}, ctx.profile.id, PageKind::packets});
  // Tested after the header strip, so the Packets button stays within reach while there are no
  // rows.
  if (rows.empty()) {
    static constexpr auto tower = vantry::icon_glyph("radio-tower");
    vantry::kit_empty_state(tower.view(), "No Sparkplug traffic",
                            "No edge node was born on this session's subscriptions (spBv1.0/#).");
    ImGui::PopStyleVar();
    return;
  }
  int notice_index = 0;
  for (const SparkplugNotice& n : sparkplug_notices(session, ctx.now_ms)) {
    // A banner's button has the header's label ("Rebirth N1…"): each banner gets its own id scope.
    ImGui::PushID("mq-sp-notice");
    // The index tells the banners apart: two "Show" buttons would otherwise share one ImGui id.
    ImGui::PushID(notice_index++);
    std::optional<vantry::KitButton> button;
    if (n.button == SparkplugNotice::Button::show) button = notice_button_of("Show");
    if (n.button == SparkplugNotice::Button::show_topic) button = notice_button_of("Show topic");
    // On a read-only connection the banner keeps its text but offers no Rebirth button.
    if (n.button == SparkplugNotice::Button::rebirth && ctx.profile.safety != SafetyLevel::read_only)
      button = notice_button_of(fmt::format("Rebirth {}\u2026", n.target));
    const bool clicked = status_banner(n.severity, notice_colour(n.severity, pal), n.title, n.body, n.tinted, button);
    ImGui::PopID();
    ImGui::PopID();
    // Both ids are popped before this, so skipping the rest leaves the id stack balanced.
    if (!clicked) continue;
    // The meaning of target follows the button: a row's name for Show, a topic for Show topic, an
    // edge node for Rebirth.
    if (n.button == SparkplugNotice::Button::show) state.selected = n.target;
    if (n.button == SparkplugNotice::Button::show_topic) ctx.actions.emplace_back(topics_page_request(ctx.profile.id, n.target));
    if (n.button == SparkplugNotice::Button::rebirth)
      ctx.actions.emplace_back(ui_request::OpenRebirthDialog{ctx.profile.id, n.target, std::nullopt});
  }
  // Settled again because a Show click may just have changed state.selected; the inspector and the
  // grid then follow it in this same frame. The result is dereferenced untested: rows is not empty
  // here, and this relies on an index being returned for such rows.
  const std::size_t selected = *settle_sparkplug_selection(state, rows);
  const SparkplugRow& row = rows[selected];
  if (row.kind == SparkplugRow::Kind::host) {
    const std::string topic = fmt::format("spBv1.0/STATE/{}", *row.host_id);
    vantry::InspectorHeader header;
    header.title = *row.host_id;
    header.second = "primary host application";
    header.copy_text = topic;
    // The profile's id is part of the panel's id, so the panels of two connections stay distinct.
    const std::string panel = fmt::format("mq-sp-insp/{}", ctx.profile.id);
    vantry::InspectorPanel::show(
        panel.c_str(), header, [&] { primary_host_state_pane(topic, *row.host, pal, session); },
        [&] { host_inspector_footer(pal); });
  } else {
    sparkplug_inspector_panel(ctx, session, *row.node, row.device, pal, findings);
  }

  vantry::RichGrid grid;
  const std::string grid_id = fmt::format("mq-sp/{}", ctx.profile.id);
  grid.id = ImGui::GetID(grid_id.c_str());
  // Fitted only after the inspector has been shown, as the grid gets the width left beside it.
  const std::vector<vantry::GridColumn> columns =
      fitted_columns(sparkplug_columns(), grid_visible_width(rows.size()), least_name_width);
  grid.columns = columns;
  grid.row_count = rows.size();
  grid.theme = pal;
  grid.selected_row = selected;
  grid.cell_painter = [&](const vantry::GridCellCtx& cell) {
    if (cell.row < rows.size()) sparkplug_row_cells(cell, rows[cell.row], session, ctx.now_ms, pal);
  };
  const vantry::RichGridResponse r = grid.show();
  // The selection is kept as a name, not an index, because the rows are rebuilt each frame and an
  // index could come to mean another row. The inspector is already drawn, so the click shows there
  // in the next frame.
  if (r.clicked && *r.clicked < rows.size()) state.selected = rows[*r.clicked].name();
  ImGui::PopStyleVar();
}

}  // namespace mqtt::ui
