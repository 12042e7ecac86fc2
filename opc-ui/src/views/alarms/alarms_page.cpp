// The alarms and events page's draw; its state lives in the kit's memory per connection.
#include "views/alarms/alarms_page.hpp"

#include <algorithm>
#include <array>

#include <GLFW/glfw3.h>
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "actions/slots.hpp"
#include "views/alarms/alarms_model.hpp"
#include "views/common/detail_rows.hpp"
#include "views/common/empty_state.hpp"
#include "views/common/page_strips.hpp"
#include "vantry/buttons.hpp"
#include "vantry/choices.hpp"
#include "vantry/detail_panel.hpp"
#include "vantry/events.hpp"
#include "vantry/inputs.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/memory.hpp"
#include "vantry/paint.hpp"
#include "vantry/popups.hpp"
#include "vantry/rich_grid.hpp"
#include "vantry/rows.hpp"

namespace opc::ui::views {

using vantry::Role;

namespace {

constexpr auto glyph_bell = vantry::icon_glyph("bell");
constexpr auto glyph_list = vantry::icon_glyph("list");
constexpr auto glyph_refresh = vantry::icon_glyph("refresh-cw");
constexpr auto glyph_filter = vantry::icon_glyph("filter");
constexpr auto glyph_eye = vantry::icon_glyph("eye");
constexpr auto glyph_info = vantry::icon_glyph("info");
constexpr auto glyph_check = vantry::icon_glyph("check");
constexpr auto glyph_check_check = vantry::icon_glyph("check-check");

// Paints the number in a tinted box 18 high, centred in the row and ending 10 short of the cell's
// right edge. In a cell ending at x = 200, a text 20 wide gets a box 34 wide from 156 to 190, and
// the text starts at 163.
void severity_badge(const vantry::GridCellCtx& cell, std::uint16_t severity, vantry::Palette theme) {
  const vantry::Color c = theme[severity_colour(severity)];
  const vantry::Galley text = vantry::kit_layout_plain(fmt::format("{}", severity), vantry::kit_font_mono_medium(11), c);
  const float w = severity_badge_width(text.size.x);
  const float mid = cell.rect.GetCenter().y;
  const ImVec2 max{cell.rect.Max.x - 10, mid + 9};
  const ImVec2 min{max.x - w, mid - 9};
  cell.painter.fill_rect(min, max, 3, vantry::kit_color_scale(c, 0.15f));
  vantry::paint_galley(cell.painter, {min.x + (w - text.size.x) / 2, mid - text.size.y / 2}, text);
}

// Draws the tabs on the left and the two buttons on the right. It changes the tab and the filter
// flag in the page state before the page reads them, so the body below already follows a click in
// the same frame.
void toolbar(const LiveConnection& conn, const AlarmSnapshot& alarms, AlarmsPageState& state,
             std::vector<OpcUiAction>& actions) {
  const vantry::Palette theme = vantry::kit_theme();
  std::array<vantry::SegItem<std::uint8_t>, 2> tabs;
  tabs[0].glyph = std::string(glyph_bell.view());
  tabs[0].label = "Conditions";
  tabs[0].secondary = fmt::format("{}", alarms.conditions.size());
  tabs[0].value = 0;
  tabs[1].glyph = std::string(glyph_list.view());
  tabs[1].label = "Event log";
  tabs[1].secondary = fmt::format("{}", alarms.events.size());
  tabs[1].value = 1;
  // The tabs are measured up front with their full labels, because the layout must be known before
  // anything is placed.
  float tabs_width = 6;
  for (const auto& t : tabs)
    tabs_width += vantry::SegControl<std::uint8_t>::item_layout(t, false, theme[Role::text], theme[Role::text_faint]).width;
  vantry::KitButton refresh;
  refresh.glyph = std::string(glyph_refresh.view());
  refresh.label = "ConditionRefresh";
  refresh.kind = vantry::ButtonKind::quiet;
  refresh.enabled = condition_refresh_enabled(conn, alarms);
  vantry::KitButton filter;
  filter.glyph = std::string(glyph_filter.view());
  filter.label = "Event filter";
  filter.kind = vantry::ButtonKind::quiet;
  filter.selected = state.filter_open;
  if (strip_begin("alarms-toolbar", 38)) {
    const float width = ImGui::GetContentRegionAvail().x;
    // The button widths are taken here while both still carry their labels. Setting icon_only
    // first would shrink them, and the layout would then be chosen from the wrong sizes.
    const AlarmsLayout layout =
        alarms_layout(tabs_width, vantry::kit_button_width(refresh), vantry::kit_button_width(filter), width - 18);
    refresh.icon_only = filter.icon_only = layout != AlarmsLayout::Full;
    strip_place(10, 28, 38);
    // The control works on a plain number, so the tab is converted, and written back when the
    // control reports a change.
    std::uint8_t tab = static_cast<std::uint8_t>(state.tab);
    if (vantry::SegControl<std::uint8_t>::show(tab, tabs, layout == AlarmsLayout::Narrow))
      state.tab = static_cast<AlarmsTab>(tab);
    // The buttons are placed from the right edge inwards, now with the widths they are really
    // drawn at. In a strip 600 wide, a filter button of 110 starts at 600 - 8 - 110 = 482, and a
    // refresh button of 140 starts at 482 - 4 - 140 = 338.
    float right = width - 8 - vantry::kit_button_width(filter);
    strip_place(right, 28, 38);
    if (vantry::kit_button(filter).clicked) state.filter_open = !state.filter_open;
    right -= 4 + vantry::kit_button_width(refresh);
    strip_place(right, 28, 38);
    const vantry::Response r = vantry::kit_button(refresh);
    vantry::kit_hover_tooltip(r, condition_refresh_tooltip(alarms.subscription_id));
    // The enabled flag is tested again here, so a disabled button cannot queue a refresh whatever
    // its response says.
    if (r.clicked && refresh.enabled) actions.push_back(condition_refresh_action(conn.id));
  }
  // The strip is closed outside the if, so begin and end stay paired when strip_begin returns
  // false. The other strips of this page do the same.
  strip_end();
}

// Lays out one chip for each select clause, wrapping by hand because ImGui does not wrap items
// placed on the same line.
void filter_panel(const AlarmSnapshot& alarms) {
  const vantry::Palette theme = vantry::kit_theme();
  // The chips' row: 12 pt in at both sides, right under the bar, 8 pt above the closing line,
  // its chips 4 pt apart both ways.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {4, 0});
  vantry::kit_section_bar("EventFilter", event_filter_note(alarms.event_types), false);
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 12);
  ImGui::BeginGroup();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {4, 4});
  // Taken after the cursor has moved in by 12, so the remaining width reaches the region's right
  // edge and the subtraction leaves the same margin there. A cursor at 112 with 488 left gives a
  // right limit of 588.
  const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x - 12;
  for (std::size_t i = 0; i < alarms.select_clauses.size(); ++i) {
    const ClauseChip chip = clause_chip(i, alarms.select_clauses[i]);
    const vantry::Galley text = vantry::kit_layout_plain(chip.text, vantry::monospace(11), theme[chip.colour]);
    const ImVec2 size{text.size.x + 12, text.size.y + 6};
    if (i > 0) {
      // The chip is first put on the current line, and a new line starts if its right end would
      // pass the limit. With a limit of 588, a chip 90 wide stays at x = 498 and wraps at 499. The
      // first chip skips the test, so a very wide one does not leave an empty row above it.
      ImGui::SameLine(0, 4);
      if (ImGui::GetCursorScreenPos().x + size.x > right) ImGui::NewLine();
    }
    // The index makes the id of each chip unique, as they all use the name "clause".
    ImGui::PushID(static_cast<int>(i));
    const vantry::Response r = vantry::kit_allocate(size, ImGui::GetID("clause"), vantry::Sense::hover);
    ImGui::PopID();
    const vantry::Painter painter = vantry::Painter::window();
    painter.fill_rect(r.rect.Min, r.rect.Max, 4, vantry::kit_color_scale(theme[Role::text], 0.05f));
    painter.stroke_rect_inside(r.rect.Min, r.rect.Max, 4, 1, theme[Role::separator]);
    vantry::paint_galley(painter, {r.rect.Min.x + 6, r.rect.Min.y + 3}, text);
    vantry::kit_hover_tooltip(r, chip.tooltip);
  }
  // The two spacing pushes are undone in reverse order: the inner one for the chips here, the
  // outer one after the gap below the group.
  ImGui::PopStyleVar();
  ImGui::EndGroup();
  ImGui::Dummy({0, 8});
  ImGui::PopStyleVar();
  // The strip has no content; at a height of 1 it just ends the panel.
  if (strip_begin("filter-end", 1)) {
  }
  strip_end();
}

// Fills the inspector for one condition: message, key rows, an optional limit section, then the
// method section that method_case selects. It edits state.comment and queues an action on a press;
// the row itself is read and not changed.
void condition_inspector_body(const ConditionRow& row, const LiveConnection& conn, AlarmsPageState& state,
                              std::vector<OpcUiAction>& actions) {
  const vantry::Palette theme = vantry::kit_theme();
  const vantry::FontId value_font = vantry::monospace(12.5f);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  ImGui::Dummy({0, 4});
  ImGui::Dummy({0, 10});
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 12);
  // ImGui takes the wrap position in window coordinates, so the cursor's x is added to the
  // remaining width before the right margin comes off.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x - 12);
  vantry::kit_paragraph(row.message, vantry::proportional(13), theme[Role::text]);
  ImGui::PopTextWrapPos();
  ImGui::Dummy({0, 8});
  // Builds one line of text from pieces that each have their own font and colour role, so a value
  // and its faint suffix can share a row.
  auto job = [&](std::initializer_list<std::pair<std::string, std::pair<vantry::FontId, Role>>> pieces) {
    vantry::TextJob j;
    for (const auto& [text, style] : pieces) j.add(text, style.first, theme[style.second]);
    return j;
  };
  auto two_state = [&](TriState s, std::string_view t, std::string_view f) {
    vantry::TextJob j;
    for (const TwoStatePiece& p : two_state_text(s, t, f)) j.add(p.text, value_font, theme[p.colour]);
    return j;
  };
  inspector_key("ConditionId", job({{condition_id_text(row.condition_id), {value_font, Role::text}}}), theme);
  inspector_key("EventId", job({{event_id_hex(row.event_id), {value_font, Role::text}}, {" ByteString", {value_font, Role::text_faint}}}),
                theme);
  // The dash and "1000" are separate literals on purpose: a hex escape takes every hex digit that
  // follows, so in one literal the digits 1000 would become part of the last escape.
  inspector_key("Severity",
                job({{fmt::format("{}", row.severity), {vantry::kit_font_mono_medium(12.5f), severity_colour(row.severity)}},
                     {" 1\xE2\x80\x93" "1000", {value_font, Role::text_faint}}}),
                theme);
  inspector_key("ActiveState", two_state(row.active, "Active", "Inactive"), theme);
  inspector_key("AckedState", two_state(row.acknowledged, "Acknowledged", "Unacknowledged"), theme);
  inspector_key("ConfirmedState", two_state(row.confirmed, "Confirmed", "Unconfirmed"), theme);
  // The value is a constant and not read from the row, since this table is the list of retained
  // conditions.
  inspector_key("Retain", job({{"true", {value_font, Role::text}}}), theme);
  inspector_key("Time", job({{condition_time_text(row.time), {value_font, Role::text}}}), theme);
  // The row appears when there is a comment or a user. With a user alone, "none" stands in for the
  // comment so that the name does not follow an empty quote.
  if (!row.comment.empty() || !row.client_user_id.empty()) {
    vantry::TextJob c;
    if (!row.comment.empty()) {
      c.add("\"" + row.comment + "\"", vantry::proportional(12), theme[Role::text]);
    } else {
      c.add("none", vantry::proportional(11), theme[Role::text_faint]);
    }
    if (!row.client_user_id.empty()) c.add(" \xC2\xB7 " + row.client_user_id, vantry::proportional(11), theme[Role::text_faint]);
    inspector_key("Comment", std::move(c), theme);
  }
  // The whole section depends on the high limit; an input node without one is not shown.
  if (row.high_limit) {
    vantry::kit_section_bar("Limit", std::nullopt, false);
    if (row.input_node) inspector_key("InputNode", job({{*row.input_node, {value_font, Role::text}}}), theme);
    inspector_key("HighLimit", job({{high_limit_text(*row.high_limit), {value_font, Role::value2}}}), theme);
  }
  vantry::kit_section_bar(method_section_title(row), std::nullopt, false);
  const MethodCase mc = method_case(row, conn);
  switch (mc) {
    case MethodCase::ReadOnly: icon_note(glyph_eye.view(), {{"Read-only connection.", false}}, false, theme); break;
    case MethodCase::NotConnected:
      icon_note(glyph_info.view(), {{"Not connected: nothing can be sent.", false}}, false, theme);
      break;
    case MethodCase::Done: icon_note(glyph_check_check.view(), {{acknowledged_note(row), false}}, false, theme); break;
    // Acknowledge and Confirm share one form. They differ in the note above the field, the glyph,
    // the label, the caption and the flag put into the request.
    case MethodCase::AcknowledgeForm:
    case MethodCase::ConfirmForm: {
      const bool confirm = mc == MethodCase::ConfirmForm;
      // A frame of 12 pt at the sides, 8 above and 6 below, its items 8 pt apart.
      ImGui::Dummy({0, 8});
      ImGui::Indent(12);
      // Indent moves the left edge alone. To get the same margin on the right, the window's
      // content and work limits are pulled in by 12 and their old values kept for the end of the
      // form.
      ImGuiWindow* window = ImGui::GetCurrentWindow();
      const float content_right = window->ContentRegionRect.Max.x, work_right = window->WorkRect.Max.x;
      window->ContentRegionRect.Max.x = content_right - 12;
      window->WorkRect.Max.x = work_right - 12;
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8, 8});
      if (confirm) icon_note(glyph_check.view(), {{confirm_form_note(row), false}}, false, theme);
      // Read after the limits were narrowed, so the field and the caption both respect the right
      // margin.
      const float width = ImGui::GetContentRegionAvail().x;
      vantry::kit_text_field(state.comment, "Comment (optional)", false, width);
      ImGui::PopStyleVar();
      vantry::KitButton button;
      button.glyph = std::string(confirm ? glyph_check_check.view() : glyph_check.view());
      button.label = confirm ? "Confirm" : "Acknowledge";
      button.kind = vantry::ButtonKind::primary;
      const float bw = vantry::kit_button_width(button);
      // The caption takes what the button and the gap of 8 leave over. With 300 in all and a
      // button of 110 that is 182; with 140 in all the remainder of 22 is raised to 40.
      const float caption_w = std::max(40.0f, width - bw - 8);
      const vantry::Galley caption = vantry::kit_layout_text(method_caption(confirm, row.event_id), vantry::monospace(11),
                                                             theme[Role::text_faint], caption_w);
      // The caption is laid out first and painted into a reserved box 28 high, so it can be
      // centred on its own text height.
      const vantry::Response cap = vantry::kit_allocate({caption_w, 28}, ImGui::GetID("method-caption"), vantry::Sense::hover);
      vantry::paint_galley(vantry::Painter::window(), {cap.rect.Min.x, cap.rect.GetCenter().y - caption.size.y / 2}, caption);
      ImGui::SameLine(0, 8);
      if (vantry::kit_button(button).clicked) {
        actions.push_back(
            action::ConditionMethod{conn.id, condition_request(row, conn.id, state.comment, confirm), false});
        // Cleared after the request is built, because condition_request reads the comment through
        // a view of this very string.
        state.comment.clear();
      }
      // The saved limits must go back before the case ends, or everything drawn later in this
      // window would stay 12 narrower.
      window->ContentRegionRect.Max.x = content_right;
      window->WorkRect.Max.x = work_right;
      ImGui::Unindent(12);
      ImGui::Dummy({0, 6});
      break;
    }
  }
  // Stands outside the switch, so the note is shown in each case, also where no form is drawn.
  icon_note(glyph_info.view(),
            {{"Acknowledge sends the condition's latest EventId. If the alarm changed state since, the server answers ",
              false},
             {"Bad_EventIdUnknown", true},
             {" and the row refreshes before you try again.", false}},
            false, theme);
  ImGui::Dummy({0, 16});
  ImGui::PopStyleVar();
}

// Resolves the selected row, applies the arrow keys, draws the inspector for it and then the
// table. The selection is kept between frames as a ConditionId and turned into an index anew each
// time.
void conditions_tab(const LiveConnection& conn, const AlarmSnapshot& alarms, AlarmsPageState& state,
                    std::vector<OpcUiAction>& actions) {
  const vantry::Palette theme = vantry::kit_theme();
  if (strip_begin("conditions-head", 32)) {
    strip_place(12, 16, 32);
    count_text_line(std::to_string(alarms.conditions.size()), "retained conditions", theme);
    if (auto text = refresh_text(alarms.refresh_state)) {
      ImGui::SameLine(0, 12);
      ImGui::SetCursorPosY(8);
      text_label(*text, vantry::proportional(12), theme[Role::text_faint]);
    }
    const std::string counts = condition_counts_text(alarms.conditions);
    const vantry::Galley g = vantry::kit_layout_plain(counts, vantry::proportional(12), theme[Role::text_muted]);
    ImGui::SameLine();
    // Right-aligned by the measured width: in a window 800 wide, a text of 150 starts at 800 - 10
    // - 150 = 640.
    strip_place(ImGui::GetWindowWidth() - 10 - g.size.x, g.size.y, 32);
    text_label(counts, vantry::proportional(12), theme[Role::text_muted]);
  }
  strip_end();
  // Leaving here keeps the code below from indexing an empty list. The stored selection is not
  // touched, so it applies again if that condition comes back.
  if (alarms.conditions.empty()) {
    empty_state(glyph_bell.view(), "No retained conditions",
                            "The server has no alarm that is active or waits for an acknowledge.");
    return;
  }
  std::size_t index = selected_condition(alarms.conditions, state.selected);
  // While a text field has the keyboard, the arrows are left to it, so editing a comment does not
  // switch the condition.
  if (!text_input_active()) {
    // The arrows are the table's: taken from the frame's input, so nothing drawn later moves too.
    vantry::EventList& events = vantry::kit_events();
    if (events.consume_key_press(GLFW_KEY_UP, 0)) index = move_condition(index, alarms.conditions.size(), -1);
    if (events.consume_key_press(GLFW_KEY_DOWN, 0)) index = move_condition(index, alarms.conditions.size(), 1);
  }
  // The index is in range: the list is not empty, selected_condition returns an existing row or 0,
  // and move_condition stops at both ends.
  const ConditionRow& row = alarms.conditions[index];
  // Placed ahead of the inspector, whose comment field edits the text this call may clear.
  own_comment(state, row.condition_id);
  vantry::InspectorHeader head;
  head.title = row.source_name;
  head.second = row.type_name;
  head.copy_text = condition_id_text(row.condition_id);
  // The connection id is part of the name, so each connection has its own inspector id.
  const std::string id = "cond-inspector" + conn.id;
  vantry::InspectorPanel::show(
      id.c_str(), head, [&] { condition_inspector_body(row, conn, state, actions); },
      [&] { inspector_footer_pair(inspector_foot_text(alarms.subscription_id), row.source_node, vantry::monospace(11), theme); });
  // The position of a column is the number the cell painter switches on, so a column that is added
  // or moved needs its case changed too.
  static const std::array<vantry::GridColumn, 7> columns{{
      {std::nullopt, "severity", 70, true, false},
      {std::nullopt, "source", 130, false, false},
      {std::nullopt, "message", 330, false, true},
      {std::nullopt, "active", 72, false, false},
      {std::nullopt, "acked", 80, false, false},
      {std::nullopt, "confirmed", 100, false, false},
      {std::nullopt, "time", 90, false, false},
  }};
  vantry::RichGrid grid;
  const std::string grid_id = "alarms-grid" + conn.id;
  grid.id = ImGui::GetID(grid_id.c_str());
  grid.columns = columns;
  grid.row_count = alarms.conditions.size();
  grid.theme = theme;
  grid.selected_row = index;
  // The painter captures local variables by reference, which holds because the grid is shown
  // before this function returns.
  grid.cell_painter = [&](const vantry::GridCellCtx& cell) {
    if (cell.row >= alarms.conditions.size()) return;
    const ConditionRow& c = alarms.conditions[cell.row];
    const vantry::FontId font = vantry::proportional(12);
    switch (cell.column) {
      case 0:
        // An unacknowledged row is marked three times over: a bar 2 wide at its left edge, a
        // heavier message font and the full text colour.
        if (c.acknowledged == TriState::False)
          cell.painter.fill_rect(cell.rect.Min, {cell.rect.Min.x + 2, cell.rect.Max.y}, 0, theme[Role::warning]);
        severity_badge(cell, c.severity, theme);
        break;
      case 1: vantry::grid_cell_text(cell, c.source_name, font, theme[Role::text]); break;
      case 2:
        vantry::grid_cell_text(cell, c.message, c.acknowledged == TriState::False ? vantry::kit_font_medium(12) : font,
                               theme[c.acknowledged == TriState::False ? Role::text : Role::text_muted]);
        break;
      case 3: {
        const StateCell s = active_cell(c.active);
        if (!s.text.empty()) vantry::grid_cell_text(cell, s.text, font, theme[s.colour]);
        break;
      }
      case 4: {
        const StateCell s = acked_cell(c.acknowledged);
        if (!s.text.empty()) vantry::grid_cell_text(cell, s.text, font, theme[s.colour]);
        break;
      }
      // No role is taken from the cell here, as confirmed_cell gives the same faint one for every
      // state.
      case 5: vantry::grid_cell_text(cell, confirmed_cell(c.confirmed).text, font, theme[Role::text_faint]); break;
      default: vantry::grid_cell_text(cell, utc_clock_text(c.time), vantry::monospace(12.5f), theme[Role::text_faint]); break;
    }
  };
  const vantry::RichGridResponse r = grid.show();
  // The click arrives after the inspector was drawn and the highlight was set, so both move to the
  // new row in the next frame. The bound is checked before the value is used as an index.
  if (r.clicked && *r.clicked < alarms.conditions.size()) index = static_cast<std::size_t>(*r.clicked);
  // Stored every frame, also without a click or key. A first visit thus pins row 0 by its id, and
  // a condition that later arrives above it does not take over the selection.
  state.selected = alarms.conditions[index].condition_id;
}

// Shows the received events in the order the snapshot holds them. It takes no page state: the rows
// cannot be selected, and the grid's response is not used.
void event_log_tab(const AlarmSnapshot& alarms) {
  const vantry::Palette theme = vantry::kit_theme();
  if (strip_begin("events-head", 32)) {
    strip_place(12, 16, 32);
    count_text_line(std::to_string(alarms.events.size()), "events", theme);
    ImGui::SameLine(0, 12);
    ImGui::SetCursorPosY(8);
    text_label(event_log_line(alarms), vantry::proportional(12), theme[Role::text_muted]);
  }
  strip_end();
  if (alarms.events.empty()) {
    empty_state(glyph_list.view(), "No events yet",
                            "Events the filter lets through appear here as the server sends them.");
    return;
  }
  // As in the conditions table, the order here must match the case numbers of the cell painter
  // below.
  static const std::array<vantry::GridColumn, 6> columns{{
      {std::nullopt, "time", 90, false, false},
      {std::nullopt, "severity", 70, true, false},
      {std::nullopt, "source", 130, false, false},
      {std::nullopt, "event type", 210, false, false},
      {std::nullopt, "message", 330, false, true},
      {std::nullopt, "state", 220, false, false},
  }};
  vantry::RichGrid grid;
  // The grid is named by the subscription, so a new subscription id gives a new grid id.
  const std::string grid_id = fmt::format("event-log{}", alarms.subscription_id);
  grid.id = ImGui::GetID(grid_id.c_str());
  grid.columns = columns;
  grid.row_count = alarms.events.size();
  grid.theme = theme;
  grid.cell_painter = [&](const vantry::GridCellCtx& cell) {
    // The rows are held through pointers; an empty one leaves its cells blank instead of being
    // read.
    if (cell.row >= alarms.events.size() || !alarms.events[cell.row]) return;
    const EventRow& e = *alarms.events[cell.row];
    const vantry::FontId mono = vantry::monospace(12.5f);
    const vantry::FontId font = vantry::proportional(12);
    switch (cell.column) {
      case 0: vantry::grid_cell_text(cell, utc_clock_text(e.time), mono, theme[Role::text_faint]); break;
      case 1: severity_badge(cell, e.severity, theme); break;
      case 2: vantry::grid_cell_text(cell, e.source, font, theme[Role::text]); break;
      case 3: vantry::grid_cell_text(cell, e.type, mono, theme[Role::text_faint]); break;
      case 4:
        vantry::grid_cell_text(cell, e.message, font,
                               theme[e.kind == EventKind::RefreshStart || e.kind == EventKind::RefreshEnd
                                         ? Role::text_faint
                                         : Role::text]);
        break;
      default: vantry::grid_cell_text(cell, e.state, font, theme[Role::text_faint]); break;
    }
  };
  grid.show();
}

}  // namespace

// Tests the same three things as alarms_events_page does before drawing, so a caller that asks
// here first does not open a blank page. The two must be changed together.
bool alarms_page_shown(const LiveModel& model, std::string_view conn) {
  const LiveConnection* c = find_connection(model, conn);
  return c != nullptr && c->alarms != nullptr && c->alarms->notifier_name.has_value();
}

// Takes the connection's page state out of the kit's memory, lets the parts draw and edit it, and
// puts it back at the end. The toolbar comes first because the filter panel and the tab are chosen
// from the state it may have just changed.
void alarms_events_page(const LiveModel& model, std::string_view conn_id, std::vector<OpcUiAction>& actions) {
  const LiveConnection* conn = find_connection(model, conn_id);
  if (!conn || !conn->alarms || !conn->alarms->notifier_name) return;  // no event subscription
  const AlarmSnapshot& alarms = *conn->alarms;
  const std::string key = "alarms-tab" + conn->id;
  const ImGuiID id = vantry::kit_global_id(key);
  // This is a working copy, with defaults on the first visit. A return added between here and the
  // store at the end would drop the frame's changes, such as typed text or a new selection.
  AlarmsPageState state = vantry::kit_memory_get<AlarmsPageState>(id).value_or(AlarmsPageState{});
  toolbar(*conn, alarms, state, actions);
  if (auto banner = alarms_banner(alarms)) {
    const vantry::Palette theme = vantry::kit_theme();
    status_banner("alarms-banner", banner->severity, theme[banner->colour], banner->title, banner->message);
  }
  if (state.filter_open) filter_panel(alarms);
  if (state.tab == AlarmsTab::Conditions) {
    conditions_tab(*conn, alarms, state, actions);
  } else {
    event_log_tab(alarms);
  }
  // The state is moved away, so nothing after this line may read it.
  vantry::kit_memory_set(id, std::move(state));
}

}  // namespace opc::ui::views
