// The subscription page's draw: header, the Items tab's strips, grid and inspector, and the
// hand-over to the chart, the publishing diagnostics (over the engine's record, read once per
// frame) and the subscription's wire trace; every request leaves as a queued action.
#include "views/items/subscription_page.hpp"
#include "views/node/item_panels.hpp"

#include <algorithm>
#include <array>

#include <GLFW/glfw3.h>
#include <fmt/format.h>
#include <imgui_internal.h>

#include "actions/slots.hpp"
#include "trace/view/live_feed.hpp"
#include "views/chart/live_chart.hpp"
#include "views/common/detail_rows.hpp"
#include "views/common/empty_state.hpp"
#include "views/common/page_strips.hpp"
#include "views/publishing/model.hpp"
#include "views/publishing/view.hpp"
#include "views/common/read_over.hpp"
#include "vantry/banner_layout.hpp"
#include "vantry/buttons.hpp"
#include "vantry/events.hpp"
#include "vantry/choices.hpp"
#include "vantry/detail_panel.hpp"
#include "vantry/inputs.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/menu_panel.hpp"
#include "vantry/paint.hpp"
#include "vantry/placement.hpp"
#include "vantry/popups.hpp"
#include "vantry/repaint.hpp"
#include "vantry/rich_grid.hpp"
#include "vantry/rows.hpp"
#include "vantry/text.hpp"

namespace opc::ui::views {

using vantry::Role;

namespace {

// The size above which items_tab prunes the flash map, not a hard limit: the map can grow past it
// while a frame is drawn and is cut back after the grid.
constexpr std::size_t flash_entries_kept = 2048;

// The result points into conn.subscriptions, so it holds only as long as that vector is unchanged.
// Null means the connection has no subscription with this id, and both callers test for it.
const SubscriptionModel* find_subscription(const LiveConnection& conn, std::uint32_t id) {
  for (const SubscriptionModel& s : conn.subscriptions)
    if (s.id == id) return &s;
  return nullptr;
}

// One row of the table behind both ways to pick a tab: the bar in the header and, when the header
// is compact, the entries of its menu. The views do not own their text.
struct TabSpec {
  SubscriptionTab tab;
  std::string_view glyph;
  std::string_view label;
};
// tab_specs takes string views from these four constants; at namespace scope they live as long as
// the table does.
constexpr auto glyph_items = vantry::icon_glyph("panels-top-bottom");
constexpr auto glyph_chart = vantry::icon_glyph("chart-line");
constexpr auto glyph_publishing = vantry::icon_glyph("activity");
constexpr auto glyph_trace = vantry::icon_glyph("arrow-left-right");
const std::array<TabSpec, 4> tab_specs{{{SubscriptionTab::Items, glyph_items.view(), "Items"},
                                        {SubscriptionTab::Chart, glyph_chart.view(), "Chart"},
                                        {SubscriptionTab::Publishing, glyph_publishing.view(), "Publishing"},
                                        {SubscriptionTab::Trace, glyph_trace.view(), "Trace"}}};

std::vector<vantry::SegItem<SubscriptionTab>> tab_items() {
  std::vector<vantry::SegItem<SubscriptionTab>> items;
  // Keeps the order of tab_specs, so the bar and the compact menu list the tabs alike. The texts
  // are copied into strings that the returned items own.
  for (const TabSpec& spec : tab_specs) {
    vantry::SegItem<SubscriptionTab> it;
    it.glyph = std::string(spec.glyph);
    it.label = std::string(spec.label);
    it.value = spec.tab;
    items.push_back(std::move(it));
  }
  return items;
}

// The band follows the kit's banner rule with nothing on its right side: the title and the text
// share a row when the band is two-sided, and the text goes under the title otherwise.
void note_band_body(const vantry::BannerLayout& layout, vantry::Color colour, std::string_view title,
                    std::string_view text) {
  // The title moves the cursor, and the lines below depend on where it ends: SameLine keeps the
  // text on the title's row, and the width left is worked out from the new cursor position.
  text_label(title, vantry::kit_font_medium(12), colour);
  if (layout.two_sided) ImGui::SameLine(0, 8);
  // The cursor is counted from the window's edge while the band's text starts at 12, hence the 12
  // added back. With a note width of 600 and the cursor at 112 after the title, 500 is left. The
  // maximum below keeps the width positive when the title takes the whole row.
  const float left = layout.two_sided ? layout.note - ImGui::GetCursorPosX() + 12 : layout.note;
  text_label(text, vantry::proportional(12), colour, std::max(1.0f, left));
}

void note_band(const char* id, const NoteText& note, vantry::Color colour, std::optional<vantry::Color> fill) {
  const float width = ImGui::GetContentRegionAvail().x;
  const vantry::BannerLayout layout = vantry::banner_layout(width);
  // The height has to be known before the strip is opened, so title and text are measured first as
  // one wrapped run.
  const vantry::Galley measured =
      vantry::kit_layout_wrapped(note.title + "  " + note.text, vantry::proportional(12), colour, layout.note);
  // A stacked band gets 16 more for the title's own row, and 9 is added in both cases. A two-sided
  // band measuring 14 is raised to 28 and becomes 37 high; a stacked one measuring 30 becomes 46
  // and then 55.
  const float height = std::max(28.0f, measured.size.y + (layout.two_sided ? 0.0f : 16.0f)) + 8 + 1;
  if (strip_begin(id, height, fill)) {
    ImGui::SetCursorPos({12, 4});
    ImGui::PushTextWrapPos(width - 8);
    note_band_body(layout, colour, note.title, note.text);
    ImGui::PopTextWrapPos();
  }
  strip_end();
}

// The notation chip: the name 7 points in, the chevron centred 11 points inside the right end,
// framed in the separator colour (the border colour while hovered) over the window colour.
vantry::Response notation_chip(const vantry::Galley& text, float width, const vantry::Palette& theme) {
  // The allocation comes first because the response gives both the rectangle to paint in and the
  // hover state that picks the frame colour. The caller passes the response on as the anchor of
  // the choice popup.
  const vantry::Response r = vantry::kit_allocate({width, 22}, ImGui::GetID("notation-chip"), vantry::Sense::click);
  const vantry::Painter painter = vantry::Painter::window();
  const float mid = r.rect.GetCenter().y;
  painter.fill_rect(r.rect.Min, r.rect.Max, 4, theme[Role::window]);
  painter.stroke_rect_inside(r.rect.Min, r.rect.Max, 4, 1, theme[r.hovered ? Role::border : Role::separator]);
  vantry::paint_galley(painter, {r.rect.Min.x + 7, mid - text.size.y / 2}, text);
  vantry::kit_paint_glyph(painter, {r.rect.Max.x - 11, mid}, vantry::icon_glyph("chevron-down").view(), 12,
                          theme[Role::text_muted]);
  return r;
}

// The chip's and the menu's names of the notations, in their order.
const std::array<std::string, node_notation_count> notation_names{"Namespace index", "Namespace URI", "Browse path"};

// The enum's value is the index, so notation_names must follow the order of NodeNotation.
// information_strip relies on the same order when it turns a picked position back into a notation.
std::string_view notation_name(NodeNotation n) { return notation_names[static_cast<std::size_t>(n)]; }

// Draws the tab bar, the two buttons and the menu. A new tab is written straight to tab, so the
// caller shows it in the same frame; add and watch clicks come back as flags, and the other menu
// entries are queued in ctx.actions.
void header(const LiveConnection& conn, const SubscriptionModel& sub, SubscriptionTab& tab, SubscriptionPageCtx& ctx,
            bool& add_request, bool& watch_request) {
  const vantry::Palette theme = vantry::kit_theme();
  const auto items = tab_items();
  float tabs = 10;
  for (const auto& it : items)
    tabs +=
        vantry::SegControl<SubscriptionTab>::item_layout(it, false, theme[Role::text], theme[Role::text_faint]).width;
  const WatchButton wb = watch_button(sub.watch_list_path);
  // Both buttons are described before the strip opens because header_fit needs their full widths,
  // with label, to choose between full buttons, icons and the compact form.
  vantry::KitButton add;
  add.glyph = std::string(vantry::icon_glyph("plus").view());
  add.label = "Add items";
  add.kind = vantry::ButtonKind::quiet;
  vantry::KitButton watch;
  watch.glyph = std::string(wb.glyph);
  watch.label = wb.label;
  watch.kind = vantry::ButtonKind::quiet;
  // strip_end is called even when strip_begin returns false, here and in the other strips, so this
  // early return has to make the call itself.
  if (!strip_begin("sub-header", 38)) {
    strip_end();
    return;
  }
  const float width = ImGui::GetContentRegionAvail().x - 18;
  const HeaderFit fit = header_fit(tabs, vantry::kit_button_width(add), vantry::kit_button_width(watch), width);
  strip_place(10, 28, 38);
  vantry::SegControl<SubscriptionTab>::show(tab, items, fit == HeaderFit::Compact);
  // The right side is laid out from the edge inwards. In a window 800 wide the menu button stands
  // at 764, and a watch button 120 wide then starts at 640, after a gap of 4.
  float right = ImGui::GetWindowWidth() - 8;
  right -= 28;
  strip_place(right, 28, 38);
  const vantry::Response more =
      vantry::kit_icon_button(vantry::icon_glyph("ellipsis").view(), 28, "More subscription actions");
  // In the compact form these two buttons are not drawn; the menu below offers the same two
  // requests and the tabs instead.
  if (fit != HeaderFit::Compact) {
    // Set before the widths are asked for again, so the positions below use the width each button
    // is drawn with, not the one that was measured for the fit.
    add.icon_only = watch.icon_only = fit == HeaderFit::IconButtons;
    right -= 4 + vantry::kit_button_width(watch);
    strip_place(right, 28, 38);
    if (vantry::kit_button(watch).clicked) watch_request = true;
    right -= 4 + vantry::kit_button_width(add);
    strip_place(right, 28, 38);
    if (vantry::kit_button(add).clicked) add_request = true;
  }
  // One id serves opening, the open test and placing. The popup stays open over many frames, so
  // its contents are drawn whenever it is open and not just on the frame of the click.
  const ImGuiID menu = ImGui::GetID("sub-more-menu");
  if (more.clicked) ImGui::OpenPopupEx(menu, ImGuiPopupFlags_None);
  if (ImGui::IsPopupOpen(menu, ImGuiPopupFlags_None)) {
    vantry::kit_place_next_popup(menu, more.rect, 4);
    if (vantry::kit_menu_panel_begin(menu, 8, 4)) {
      // Gathers a click on any entry, so the popup is closed in one place after all entries have
      // been drawn.
      bool chosen = false;
      if (fit == HeaderFit::Compact) {
        for (const TabSpec& spec : tab_specs)
          if (vantry::kit_menu_item(spec.glyph, spec.label, std::nullopt, false, true, vantry::MenuItemKind::command)
                  .clicked) {
            tab = spec.tab;
            chosen = true;
          }
        vantry::kit_separator();
        if (vantry::kit_menu_item(vantry::icon_glyph("plus").view(), "Add items", std::nullopt, false, true, vantry::MenuItemKind::command).clicked) {
          add_request = chosen = true;
        }
        if (vantry::kit_menu_item(vantry::icon_glyph("file-braces").view(), wb.label, std::nullopt, false, true, vantry::MenuItemKind::command).clicked) {
          watch_request = chosen = true;
        }
        vantry::kit_separator();
      }
      // Taken once, so the entry's glyph and label agree. The click only queues the toggle;
      // publishing_enabled is not changed here.
      const bool on = ctx.publishing_enabled;
      if (vantry::kit_menu_item(on ? vantry::icon_glyph("pause").view() : vantry::icon_glyph("play").view(),
                                on ? "Pause publishing" : "Resume publishing", std::nullopt, false, true, vantry::MenuItemKind::command)
              .clicked) {
        ctx.actions.push_back(toggle_publishing_action());
        chosen = true;
      }
      // The entry is drawn by the right side of this condition, so a subscription without a watch
      // list path does not get it at all.
      if (sub.watch_list_path &&
          vantry::kit_menu_item(vantry::icon_glyph("save").view(), "Save as new watch list...", std::nullopt, false, true, vantry::MenuItemKind::command).clicked) {
        ctx.actions.push_back(save_watch_list_action(conn.id, sub.id));
        chosen = true;
      }
      if (vantry::kit_menu_item(vantry::icon_glyph("folder-open").view(), "Open watch list...", std::nullopt, false, true, vantry::MenuItemKind::command).clicked) {
        ctx.actions.push_back(open_watch_list_action());
        chosen = true;
      }
      if (vantry::kit_menu_item(vantry::icon_glyph("copy").view(), "Copy endpoint URL", std::nullopt, false, true, vantry::MenuItemKind::command).clicked) {
        ctx.actions.push_back(copy_endpoint_action(conn.endpoint_url));
        chosen = true;
      }
      // Closing has to happen before kit_menu_panel_end, while the popup is still the current one.
      if (chosen || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) ImGui::CloseCurrentPopup();
      vantry::kit_menu_panel_end();
    }
  }
  strip_end();
}

// Edits state.filter in place and queues everything else. items_tab calls it before it reads the
// filter, so typed text narrows the rows in the same frame.
void items_toolbar(const LiveConnection& conn, const SubscriptionModel& sub, SubscriptionPageState& state,
                   SubscriptionPageCtx& ctx) {
  const vantry::Palette theme = vantry::kit_theme();
  vantry::KitButton pause;
  pause.glyph = std::string(ctx.publishing_enabled ? vantry::icon_glyph("pause").view() : vantry::icon_glyph("play").view());
  pause.label = ctx.publishing_enabled ? "Pause" : "Resume";
  pause.kind = ctx.publishing_enabled ? vantry::ButtonKind::secondary : vantry::ButtonKind::primary;
  vantry::KitButton read;
  read.glyph = std::string(vantry::icon_glyph("refresh-cw").view());
  read.label = "Read now";
  read.shortcut = "\xE2\x8F\x8E";
  read.kind = vantry::ButtonKind::primary;
  if (strip_begin("items-toolbar", 46)) {
    const float width = ImGui::GetContentRegionAvail().x - 24;
    // The fit is worked out from the widths with labels; icon_only is set right after, so later
    // width calls return what is really drawn.
    const ToolbarFit fit = toolbar_fit(width, vantry::kit_button_width(pause), vantry::kit_button_width(read));
    pause.icon_only = read.icon_only = fit.icon_only;
    PublishMenu menu = publish_menu(sub.publishing_ms);
    strip_place(12, 30, 46);
    // The bound check guards the lookup in menu.ms, since the position comes from the list of
    // labels. Choosing the interval the engine already has is harmless: interval_plan then sends
    // nothing.
    if (vantry::kit_select("publish", menu.labels, menu.current, 138) && menu.current < menu.ms.size())
      ctx.actions.push_back(publishing_interval_action(conn.id, sub.id, menu.ms[menu.current]));
    strip_place(12 + 138 + 8, 30, 46);
    const vantry::Response field = vantry::kit_form_row("filter", state.filter, fit.filter, false);
    // The hint is painted over the empty field and never enters state.filter, so it cannot act as
    // a filter. Its start is found by measuring the field's own label "filter" and adding the
    // spaces on both sides of it.
    if (state.filter.empty()) {
      const vantry::Galley hint =
          vantry::kit_layout_plain(filter_hint_text, vantry::monospace(12.5f), theme[Role::text_faint]);
      const float x = field.rect.Min.x + 10 + vantry::kit_layout_plain("filter", vantry::kit_font_medium(11), {}).size.x + 8;
      vantry::paint_galley(vantry::Painter::window(), {x, (field.rect.Min.y + field.rect.Max.y - hint.size.y) / 2},
                           hint);
    }
    // The publish choice ends at 150 and the filter starts at 158. With a filter 200 wide, Pause
    // stands at 366, and if Pause is 90 wide, Read now stands at 464.
    float x = 12 + 138 + 8 + fit.filter + 8;
    strip_place(x, 28, 46);
    if (vantry::kit_button(pause).clicked) ctx.actions.push_back(toggle_publishing_action());
    x += vantry::kit_button_width(pause) + 8;
    strip_place(x, 28, 46);
    // The click and the Enter key share one flag, so a frame queues at most one Read now from this
    // toolbar. read_now_plan then gives nothing for a request made while another is pending.
    bool read_now = vantry::kit_button(read).clicked;
    // Enter is the page's Read now only while no widget holds the keyboard: on an item that
    // Tab gave the focus it is that item's activation alone.
    if (!text_input_active() && !vantry::kit_keyboard_focus_shown() && plain_key_pressed(ImGuiKey_Enter))
      read_now = true;
    if (read_now) ctx.actions.push_back(read_now_action(conn.id, sub.id));
  }
  strip_end();
}

// Takes the filtered row list as well as the subscription: the count and the export follow the
// filter, while the status line and the rate are taken from the whole subscription.
void information_strip(const LiveConnection& conn, const SubscriptionModel& sub, const std::vector<std::size_t>& shown,
                       SubscriptionPageCtx& ctx) {
  const vantry::Palette theme = vantry::kit_theme();
  if (strip_begin("items-info", 32)) {
    // The count in the text colour and "items" in the muted one, both plain 12 pt.
    ImGui::SetCursorPos({12, 8});
    text_label(std::to_string(shown.size()), vantry::proportional(12), theme[Role::text]);
    ImGui::SameLine(0, 4);
    ImGui::SetCursorPosY(8);
    text_label("items", vantry::proportional(12), theme[Role::text_muted]);
    ImGui::SameLine(0, 12);
    ImGui::SetCursorPosY(8);
    text_label(status_line(sub), vantry::proportional(12), theme[Role::text_muted]);
    ImGui::SameLine(0, 12);
    ImGui::SetCursorPosY(8);
    text_label(rate_text(sub.values_per_second), vantry::proportional(12), theme[Role::text_muted]);
    // Right-aligned: the export button, the notation chip and its hash mark.
    vantry::KitButton csv;
    csv.glyph = std::string(vantry::icon_glyph("download").view());
    csv.label = "Export CSV";
    csv.small = true;
    csv.kind = vantry::ButtonKind::quiet;
    const vantry::Galley chip_text =
        vantry::kit_layout_plain(notation_name(ctx.notation), vantry::proportional(11), theme[Role::text_muted]);
    // Of the 30 added, 7 lie before the text. The chevron, 12 wide and centred 11 from the right
    // end, covers 17 to 5 from that end, which leaves 6 between it and the text.
    const float chip_width = chip_text.size.x + 30;
    // Placed from the right edge inwards: in a window 900 wide the hash mark is at 878, a chip 100
    // wide at 774 and an export button 90 wide at 676.
    float right = ImGui::GetWindowWidth() - 10 - 12;
    strip_place(right, 12, 32);
    const vantry::Response hash = vantry::kit_allocate({12, 12}, ImGui::GetID("notation-hash"), vantry::Sense::hover);
    vantry::kit_paint_glyph(vantry::Painter::window(), hash.rect.GetCenter(), vantry::icon_glyph("hash").view(), 12,
                            theme[Role::text_faint]);
    right -= 4 + chip_width;
    strip_place(right, 22, 32);
    const vantry::Response chip_r = notation_chip(chip_text, chip_width, theme);
    right -= 8 + vantry::kit_button_width(csv);
    strip_place(right, 24, 32);
    // The rows go along as indices into sub.rows, so sub and shown must come from the same frame.
    if (vantry::kit_button(csv).clicked) ctx.actions.push_back(export_csv_action(conn.id, sub, shown));
    const auto current = static_cast<std::size_t>(ctx.notation);
    // Picking the notation already in use queues nothing, and the upper bound keeps the cast below
    // within the known notations.
    if (auto picked = vantry::kit_choice_popup(chip_r, "NodeId notation", notation_names, current);
        picked && *picked != current && *picked < node_notation_count)
      ctx.actions.push_back(notation_action(static_cast<NodeNotation>(*picked)));
  }
  strip_end();
}

// The change highlight of the rows the grid draws: only those in view are followed.
struct FlashInView {
  // Refers to the page state's map, which lasts across frames; the other members are made anew for
  // each drawing of the grid.
  std::unordered_map<std::uint32_t, FlashEntry>& entries;
  double now = 0;
  // The time of the next change in a highlight, on the same clock as now. It stays empty when no
  // drawn row needs another frame.
  std::optional<double> next_step;
  // Handles in drawing order, so they have to be sorted before a binary search.
  std::vector<std::uint32_t> drawn;
};

// Called by the grid for a cell it draws. Besides painting, it records the value cells' rectangles
// and the handles drawn, which items_tab needs after the grid for double clicks and for pruning
// the highlights.
void paint_item_cell(const vantry::GridCellCtx& cell, const SubscriptionModel& sub, const std::vector<std::size_t>& shown,
                     const LiveConnection& conn, NodeNotation notation, FlashInView& flash,
                     std::optional<std::size_t> selected, std::vector<std::pair<std::size_t, ImRect>>& value_rects) {
  if (cell.row >= shown.size()) return;
  // Two numberings meet here: cell.row is a position in the grid, index a position in sub.rows.
  // With shown holding 2, 5 and 9, grid row 1 is item 5. The selection is compared with index, not
  // with cell.row.
  const std::size_t index = shown[cell.row];
  const SubscriptionRow& row = sub.rows[index];
  const vantry::Palette theme = vantry::kit_theme();
  const vantry::FontId font = vantry::monospace(12.5f);
  // The case numbers are positions in the columns table of items_tab, with the default serving the
  // last column, so a column moved there must be moved here too.
  switch (cell.column) {
    case 0: {
      const CellPiece h = handle_cell(row, selected == index);
      if (auto stripe = handle_stripe(row))
        cell.painter.fill_rect(cell.rect.Min, {cell.rect.Min.x + 2, cell.rect.Max.y}, 0, theme[*stripe]);
      vantry::grid_cell_text(cell, h.text, font, theme[h.colour]);
      break;
    }
    case 1: {
      const StatusIcon icon = status_icon(row, values_stale(conn));
      vantry::kit_paint_glyph(cell.painter, cell.rect.GetCenter(), icon.glyph, 12, theme[icon.colour]);
      break;
    }
    case 2: {
      const float w = row.caption ? vantry::grid_cell_text_pair(cell, row.display_name, theme[Role::text],
                                                                " " + *row.caption, theme[Role::text_faint], font)
                                  : vantry::grid_cell_text(cell, row.display_name, font, theme[Role::text]);
      // The pencil follows the text, 10 for the cell's inset and 10 more to its centre. In a cell
      // from 70 to 340, a name 150 wide puts it at 240 and it is drawn; at 250 wide it would fall
      // on 340 and is left out.
      const float centre = cell.rect.Min.x + 10 + w + 10;
      if (writable_here(row, conn) && centre < cell.rect.Max.x - 12)
        vantry::kit_paint_glyph(cell.painter, {centre, cell.rect.GetCenter().y}, vantry::icon_glyph("pencil").view(), 12,
                                theme[Role::text_faint]);
      break;
    }
    case 3: {
      value_rects.emplace_back(cell.row, cell.rect);
      // The highlight is followed in this column alone, so a row is handled once per frame. The
      // call also updates the entries and the time of the next step.
      const float f = flash_row(row, flash.entries, flash.now, flash.next_step);
      flash.drawn.push_back(row.handle);
      // Painted before the text so the value stays on top. The strength scales with f: 1 gives 16
      // % of the accent colour, 0.5 gives 8 %.
      if (f > 0) cell.painter.fill_rect(cell.rect.Min, cell.rect.Max, 0, vantry::kit_color_scale(theme[Role::accent], 0.16f * f));
      const ValueCell v = value_cell(row);
      const vantry::FontId vf = v.italic ? vantry::monospace_italic(12.5f) : font;
      if (v.number) {
        vantry::grid_cell_text_pair(cell, v.text, theme[v.colour], v.number->text, theme[v.number->colour], vf);
      } else if (v.struck) {
        // The line is the danger colour at 60 %, so the value under it stays readable.
        const float w = vantry::grid_cell_text(cell, v.text, vf, theme[v.colour]);
        if (w > 0) {
          // The line has to start where the text does, which depends on the alignment. For a
          // right-aligned text 40 wide in a cell from 340 to 406 it runs from 356 to 396.
          const float left = cell.right_align ? cell.rect.Max.x - 10 - w : cell.rect.Min.x + 10;
          cell.painter.hline(left, left + w, cell.rect.GetCenter().y, vantry::kit_color_scale(theme[Role::danger], 0.6f));
        }
      } else {
        vantry::grid_cell_text(cell, v.text, vf, theme[v.colour]);
      }
      // A value cut at the cell's edge shows whole in its tooltip.
      cut_cell_tooltip(cell, v.number ? v.text + v.number->text : v.text, vf);
      break;
    }
    case 4: vantry::grid_cell_text(cell, row.unit, font, theme[Role::text_faint]); break;
    case 5: {
      const CellPiece s = status_cell(row);
      vantry::grid_cell_text(cell, s.text, font, theme[s.colour]);
      break;
    }
    case 6: {
      const CellPiece t = source_time_cell(row);
      vantry::grid_cell_text(cell, t.text, font, theme[t.colour]);
      break;
    }
    case 7: {
      const CellPiece s = sampling_cell(row);
      vantry::grid_cell_text(cell, s.text, font, theme[s.colour]);
      break;
    }
    case 8:
      vantry::grid_cell_text(cell, value_type_name(row.value), vantry::proportional(12), theme[Role::text_faint]);
      break;
    default:
      vantry::grid_cell_text(cell, node_notation_text(conn, row, notation), font, theme[Role::text_faint]);
      break;
  }
}

void items_tab(const LiveConnection& conn, const SubscriptionModel& sub, SubscriptionPageState& state,
               SubscriptionPageCtx& ctx) {
  const vantry::Palette theme = vantry::kit_theme();
  if (auto note = not_good_note(sub))
    note_band("note-not-good", *note, theme[Role::warning],
              vantry::kit_color_mix(theme[Role::warning], 0.09f, theme[Role::window]));
  if (values_stale(conn))
    note_band("note-outage", outage_note(conn), theme[Role::warning],
              vantry::kit_color_mix(theme[Role::warning], 0.09f, theme[Role::window]));
  if (restarted_note_shown(sub)) note_band("note-restarted", restarted_note(sub), theme[Role::link], std::nullopt);
  if (!ctx.publishing_enabled) note_band("note-paused", paused_note(), theme[Role::link], std::nullopt);
  items_toolbar(conn, sub, state, ctx);

  // Read after the toolbar has drawn the field, so this is the filter as it stands after this
  // frame's typing.
  const std::string needle = filter_needle(state.filter);
  if (needle.empty()) {
    // A list left over from a filter is dropped first, since list_every_row is handed the existing
    // list. every_row still tells of the previous frame here, which is why it is set only after
    // both branches.
    if (!state.every_row) state.shown.clear();
    list_every_row(state.shown, sub.rows.size(), sub.rows.capacity());
  } else {
    // The page's cached search texts are passed with the model's revision, as each cached text
    // carries the revisions it was built with.
    state.shown = items_filter_match(sub.rows, needle, state.text_cache, conn.model_revision);
  }
  state.every_row = needle.empty();
  const std::vector<std::size_t>& shown = state.shown;
  information_strip(conn, sub, shown, ctx);

  bool moved = false;
  if (!text_input_active()) {
    // The arrows are the table's: taken from the frame's input, so nothing drawn later moves too.
    vantry::EventList& events = vantry::kit_events();
    const bool up = events.consume_key_press(GLFW_KEY_UP, 0);
    const bool down = events.consume_key_press(GLFW_KEY_DOWN, 0);
    // Remembered so that only a real change of selection scrolls the grid: an arrow press that
    // leaves the selection where it was does not count as a move.
    const std::size_t before = state.selected;
    if (up) state.selected = arrow_move(shown, state.selected, -1);
    if (down) state.selected = arrow_move(shown, state.selected, 1);
    moved = state.selected != before;
  }

  // The selection is an index into sub.rows, so the inspector keeps its item even when the filter
  // hides that row. Arrow moves are already in, but a click on the grid below reaches the
  // inspector on the next frame.
  if (state.selected < sub.rows.size()) {
    const SubscriptionRow& row = sub.rows[state.selected];
    const ItemInspectorTexts texts = item_inspector_texts(row, conn);
    vantry::InspectorHeader head;
    head.title = texts.title;
    head.second = texts.second;
    head.copy_text = texts.copy_text;
    bool open_node = false;
    const std::string id = "item-inspector" + conn.id;
    const bool copied = vantry::InspectorPanel::show(
        id.c_str(), head,
        [&] {
          ImGui::Dummy({0, 4});
          if (!row.description.empty()) vantry::kit_paragraph(row.description, vantry::proportional(13), theme[Role::text]);
          vantry::KitButton open;
          open.glyph = std::string(vantry::icon_glyph("arrow-up-right").view());
          open.label = "Open node";
          open.small = true;
          open.kind = vantry::ButtonKind::quiet;
          ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 12);
          // Only noted inside the panel; the action is queued once show has returned.
          open_node = vantry::kit_button(open).clicked;
          item_detail_panels(conn, row, ctx.notation, ctx.write, theme);
          ImGui::Dummy({0, 16});
        },
        [&] { inspector_footer_pair(texts.hint, texts.type_text, vantry::proportional(11), theme); });
    if (copied) ctx.actions.push_back(copy_node_action(row, conn));
    if (open_node) ctx.actions.push_back(open_node_action(row, conn.id));
  }

  // The position in this table is the column number paint_item_cell switches on.
  static const std::array<vantry::GridColumn, 10> columns{{
      {std::nullopt, "h", 44, true, false},
      {std::nullopt, "", 26, false, false},
      {std::nullopt, "display name", 270, false, false},
      {std::nullopt, "value", 66, true, false},
      {std::nullopt, "unit", 58, false, false},
      {std::nullopt, "status", 210, false, false},
      {std::nullopt, "source time", 150, false, false},
      {std::nullopt, "sampling", 80, true, false},
      {std::nullopt, "type", 80, false, false},
      {std::nullopt, "node", 260, false, true},
  }};
  // The grid counts in shown rows, so the selected item's index is turned into its position there;
  // the result can be empty.
  const std::optional<std::size_t> selected_pos = shown_position(shown, state.selected);
  std::vector<std::pair<std::size_t, ImRect>> value_rects;  // the value cells in view, by grid row
  vantry::RichGrid grid;
  const std::string grid_id = "items-grid" + conn.id;
  grid.id = ImGui::GetID(grid_id.c_str());
  grid.columns = columns;
  grid.row_count = shown.size();
  grid.theme = theme;
  grid.selected_row = selected_pos;
  // Set only after an arrow move. Set on every frame, it would pull the view back to the selected
  // row while the user scrolls elsewhere.
  if (moved) grid.scroll_to_row = selected_pos;
  // The same selection as an index into sub.rows, which the cell painter compares with, as opposed
  // to the grid position in selected_pos.
  const std::optional<std::size_t> selected_index =
      state.selected < sub.rows.size() ? std::optional<std::size_t>(state.selected) : std::nullopt;
  FlashInView flash{state.flash, ctx.now, std::nullopt, {}};
  grid.cell_painter = [&](const vantry::GridCellCtx& cell) {
    paint_item_cell(cell, sub, shown, conn, ctx.notation, flash, selected_index, value_rects);
  };
  // Runs the cell painter, so value_rects and flash are filled only after this call; everything
  // below depends on them.
  const vantry::RichGridResponse r = grid.show();
  // Highlights fade without any input, so the next frame has to be asked for. A step already due
  // gives a negative difference, which is raised to 0.
  if (flash.next_step) vantry::request_repaint_after_animation(std::max(0.0, *flash.next_step - ctx.now));
  // Rows scrolled past leave their entries behind; past a few screens' worth, only the rows in
  // view keep theirs.
  if (state.flash.size() > flash_entries_kept) {
    // binary_search needs sorted handles. With 2049 entries and 40 rows drawn, at most 40 entries
    // are left.
    std::sort(flash.drawn.begin(), flash.drawn.end());
    std::erase_if(state.flash,
                  [&](const auto& e) { return !std::binary_search(flash.drawn.begin(), flash.drawn.end(), e.first); });
  }
  // The click gives a grid row, which is turned back into an index into sub.rows before it is
  // stored.
  if (r.clicked && *r.clicked < shown.size()) state.selected = shown[*r.clicked];
  if (r.double_clicked && r.double_clicked->first < shown.size()) {
    const std::size_t row = r.double_clicked->first;
    // The mouse is tested against the rectangles recorded in this frame, and the row must match
    // too, so only the value cell of the double-clicked row counts.
    const bool in_value = std::any_of(value_rects.begin(), value_rects.end(), [&](const auto& v) {
      return v.first == row && v.second.Contains(ImGui::GetIO().MousePos);
    });
    // Gives double_click_row a target to refer to when the page has no write focus; whatever is
    // put there is dropped at the end of the block.
    std::optional<NodeTarget> none;
    double_click_row(shown[row], in_value, sub.rows, conn, state.selected, ctx.write_focus ? *ctx.write_focus : none);
  }
}

// The publish loop of the page's subscription as the engine holds it now: the session of the
// connection, then one read of its record; none without an engine or session.
std::optional<PublishingModel> publishing_model_of(const SubscriptionPageCtx& ctx, const std::string& connection,
                                                   std::uint32_t sub) {
  if (ctx.engine == nullptr || ctx.sessions == nullptr) return std::nullopt;
  const LiveSession* session = find_live_session(*ctx.sessions, connection);
  if (session == nullptr) return std::nullopt;
  // Reads the engine directly rather than the LiveModel the rest of the page is drawn from.
  return read_publishing_model(*ctx.engine, session->conn, SubId{sub});
}

}  // namespace

// Tells whether the page can be shown at all: the connection and the subscription must exist, and
// the subscription must not be one for events.
bool subscription_page_shown(const LiveModel& model, const SubscriptionPage& page) {
  const LiveConnection* conn = find_connection(model, page.conn);
  if (!conn) return false;
  const SubscriptionModel* sub = find_subscription(*conn, page.sub);
  if (!sub || sub->events) return false;
  // A subscription that is not live still counts when it is number 1 of the connection "wtp".
  return sub->live || (page.conn == "wtp" && page.sub == 1);
}

// Takes the point in screen coordinates and lays the buttons out as one centred row below it. Two
// passes are needed, because the first button's place depends on the width of all of them.
void empty_state_actions(ImVec2 state_bottom_centre, const std::vector<EmptyStateButton>& buttons,
                         std::vector<OpcUiAction>& actions) {
  float total = 0;
  std::vector<vantry::KitButton> kit;
  for (const EmptyStateButton& b : buttons) {
    vantry::KitButton k;
    k.glyph = b.glyph;
    k.label = b.label;
    k.kind = b.primary ? vantry::ButtonKind::primary : vantry::ButtonKind::secondary;
    total += vantry::kit_button_width(k);
    kit.push_back(std::move(k));
  }
  // One gap fewer than buttons; the empty case is tested because size() - 1 would wrap around.
  // Buttons of 100 and 140 make 248, so around a centre of 500 they start at 376 and 484.
  total += 8.0f * static_cast<float>(buttons.empty() ? 0 : buttons.size() - 1);
  float x = state_bottom_centre.x - total / 2;
  const ImVec2 window = ImGui::GetWindowPos();
  for (std::size_t i = 0; i < kit.size(); ++i) {
    // SetCursorPos counts from the window's corner, so the window's position is taken off the
    // screen coordinates.
    ImGui::SetCursorPos({x - window.x, state_bottom_centre.y + 14 - window.y + 1});
    // kit was filled in the order of buttons, so the same index finds the action.
    if (vantry::kit_button(kit[i]).clicked) actions.push_back(buttons[i].action);
    x += vantry::kit_button_width(kit[i]) + 8;
  }
}

// Settles the state in a fixed order: read results laid over the rows, selection clamped, tab
// chosen by the header, and then the one tab that is shown. Without its connection or subscription
// it draws nothing.
void subscription_page(const SubscriptionPage& page, SubscriptionPageCtx& ctx) {
  const LiveConnection* conn = find_connection(ctx.model, page.conn);
  if (!conn) return;
  const SubscriptionModel* live_sub = find_subscription(*conn, page.sub);
  if (!live_sub) return;
  // Returns before state_for, so a page without items makes no entry in the store.
  if (shows_no_items(*live_sub)) {
    const ImVec2 bottom = empty_state(vantry::icon_glyph("list").view(), no_items_title(live_sub->name), no_items_text);
    empty_state_actions(bottom,
                        {{"Add items\xE2\x80\xA6", std::string(vantry::icon_glyph("plus").view()), true,
                          add_items_action(conn->id, live_sub->id)},
                         {"Open watch list\xE2\x80\xA6", std::string(vantry::icon_glyph("folder-open").view()), false,
                          open_watch_list_action()}},
                        ctx.actions);
    return;
  }
  SubscriptionPageState& state = ctx.store.state_for(page);
  // Declared outside the branch because sub below may refer to the copy of the subscription inside
  // it, and that copy must last until the tab is drawn.
  std::optional<ReadOverFrame> over;
  if (!state.read_over.empty()) {
    over = apply_read_over(*live_sub, state.read_over, ctx.now);
    // Lets a laid-over result change on screen later even when no input arrives.
    if (over->repaint) vantry::request_repaint_after_animation(read_over_repaint_seconds);
  }
  const SubscriptionModel& sub = over ? over->sub : *live_sub;
  // Rows can disappear between frames: a selection of 9 becomes 3 when 4 rows are left. This comes
  // before the tabs use the selection.
  state.selected = clamp_selected(state.selected, sub.rows.size());
  SubscriptionTab tab = shown_tab(state.tab, ctx.store.preferred_tab);
  bool add_request = false, watch_request = false;
  header(*conn, sub, tab, ctx, add_request, watch_request);
  // The header's two flags become actions here, ahead of those the tab's own content queues.
  for (OpcUiAction& a : header_actions(conn->id, sub, add_request, watch_request)) ctx.actions.push_back(std::move(a));
  // Stored on every drawn frame, clicked or not. After its first frame a page thus has its own
  // tab, and a later change of preferred_tab does not move it.
  state.tab = tab;
  switch (tab) {
    case SubscriptionTab::Items: items_tab(*conn, sub, state, ctx); break;
    case SubscriptionTab::Chart: {
      // The id holds both connection and subscription, so each subscription's chart has its own:
      // connection "a" with subscription 7 gives "charta/7".
      const std::string id = fmt::format("chart{}/{}", conn->id, sub.id);
      live_items_chart(id, sub.rows, state.chart, 120, 1000,
                       {"last 120 s \xC2\xB7 by ServerTimestamp", "Up to four series, each one value per second", "now"});
      break;
    }
    case SubscriptionTab::Publishing: {
      // The engine's record is read only while this tab is shown. The model may be empty, and the
      // view is called all the same.
      const std::optional<PublishingModel> model = publishing_model_of(ctx, conn->id, sub.id);
      publishing_diagnostics_view(model, *conn, sub, state.publishing.selection, ctx.actions);
      break;
    }
    case SubscriptionTab::Trace:
      // Without a trace an empty state with the reason takes the tab's place.
      if (ctx.trace != nullptr) {
        subscription_trace_tab(*ctx.trace, conn->id, sub.id);
      } else {
        empty_state(vantry::icon_glyph("arrow-left-right").view(), "No wire traffic",
                    "This is the fixture: no session sends or receives messages. Run without "
                    "OPC_UI_FIXTURE to see the bench simulator's trace.");
      }
      break;
  }
}

}  // namespace opc::ui::views
