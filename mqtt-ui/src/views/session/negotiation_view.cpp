/*
 * Draws a session's negotiation as a CONNECT → CONNACK table with four detail panes beneath it.
 * The table's rows and the panes' contents come from model functions given the same `PaneInputs`,
 * so the code here handles only layout and drawing. Above 700 units of width the panes form a
 * two-by-two grid placed by `column`; otherwise they stack in the same order. Nothing is kept here
 * between frames.
 */
#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "vantry/granted.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/rows.hpp"
#include "views/common/draw.hpp"
#include "views/session/negotiation_model.hpp"
#include "views/session/session_parts.hpp"

namespace mqtt::ui {

namespace {

// Item spacing is zero until the matching pop, so the bar, the notice and the rows add no gaps of
// their own.
void draw_pane(const Pane& pane) {
  const vantry::Palette pal = vantry::kit_theme();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  vantry::kit_section_bar(pane.title, pane.note ? std::optional<std::string_view>(*pane.note) : std::nullopt, false);
  if (pane.notice_glyph) {
    vantry::TextJob job;
    job.add(pane.notice_text, vantry::proportional(12), pal[vantry::Role::text_muted]);
    mqtt_icon_note(*pane.notice_glyph, std::move(job), false);
  }
  for (const PaneRow& row : pane.rows) {
    vantry::TextJob job;
    for (const PaneText& t : row.value)
      job.add(t.text, t.regular ? vantry::proportional(12) : vantry::monospace(12), pal[t.colour]);
    field_row(row.label, std::move(job), pane.label_width);
  }
  ImGui::PopStyleVar();
}

// Draws `body` in a column from `x` of `width`; gives the column's bottom.
template <class F>
float column(float x, float top, float width, F body) {
  // ImGui starts each new line at the window's indent and measures free width to the content
  // region's right edge. Both are moved for `body` and put back afterwards, so `body` must leave
  // the window current.
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  const float old_right = w->ContentRegionRect.Max.x;
  const float old_indent = w->DC.Indent.x;
  // The indent counts from the window's left edge plus any column offset: with `x` 500, a window
  // at 100 and no offset it is 400.
  w->DC.Indent.x = x - w->Pos.x - w->DC.ColumnsOffset.x;
  w->ContentRegionRect.Max.x = x + width;
  ImGui::SetCursorScreenPos({x, top});
  body();
  ImGui::Dummy({width, 10});
  const float bottom = std::max(ImGui::GetCursorScreenPos().y, top + 10);
  w->ContentRegionRect.Max.x = old_right;
  w->DC.Indent.x = old_indent;
  return bottom;
}

}  // namespace

void identity_pane(const PaneInputs& in) { draw_pane(identity_pane_model(in)); }
void tls_pane(const PaneInputs& in) { draw_pane(tls_pane_model(in)); }
void will_pane(const PaneInputs& in) { draw_pane(will_pane_model(in)); }
void keep_alive_pane(const PaneInputs& in) { draw_pane(keep_alive_pane_model(in)); }

void negotiation_section(const PaneInputs& in) {
  vantry::kit_section_bar("CONNECT \u2192 CONNACK", "what this client asked, what the broker granted, what is in effect",
                          false);
  vantry::GrantedTable table;
  table.form = vantry::GrantedForm::table;
  // The profile's id is part of the table's ID, which keeps tables of different profiles apart
  // within one window.
  table.id = ImGui::GetID(fmt::format("mq-neg{}", in.profile.id).c_str());
  table.rows = negotiation_display_rows(in.session, in.profile);
  table.headers = {{{"property", std::nullopt},
                    {"CONNECT", "this client"},
                    {"CONNACK", "broker"},
                    {"in effect", std::nullopt},
                    {"note", std::nullopt}}};
  vantry::GrantedTableResult result;
  vantry::granted_table(result, table);

  ImGui::Dummy({0, 12});
  const float width = ImGui::GetContentRegionAvail().x;
  void (*const panes[4])(const PaneInputs&) = {identity_pane, tls_pane, will_pane, keep_alive_pane};
  if (width > 700) {
    // A width of 824 gives two panes of 400 with the gap of 24 between them.
    const float pane_width = std::max((width - 24) / 2, 280.0f);
    const float x = ImGui::GetCursorScreenPos().x;
    float top = ImGui::GetCursorScreenPos().y;
    for (int row = 0; row < 2; ++row) {
      ImGui::PushID(row);
      const float left = column(x, top, pane_width, [&] {
        ImGui::PushID(0);
        panes[row * 2](in);
        ImGui::PopID();
      });
      const float right = column(x + pane_width + 24, top, pane_width, [&] {
        ImGui::PushID(1);
        panes[row * 2 + 1](in);
        ImGui::PopID();
      });
      ImGui::PopID();
      // The taller pane decides where the next row starts, so neither column can overlap it.
      top = std::max(left, right) + (row == 0 ? 12 : 0);
    }
    // The cursor still sits at the right column's indent, under a pane that may be the shorter
    // one. The empty item makes the window's content reach down to the new position.
    ImGui::SetCursorScreenPos({x, top});
    ImGui::Dummy({width, 0});
  } else {
    for (int i = 0; i < 4; ++i) {
      ImGui::PushID(i);
      panes[i](in);
      ImGui::PopID();
      ImGui::Dummy({0, 12});
    }
  }
}

}  // namespace mqtt::ui
