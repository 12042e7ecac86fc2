// The Registers section's toolbar and status row: measured every frame, fitted by the ladders,
// drawn left to right, with the interval pick, the notation popup and the readings export.
#include "views/device/registers/toolbar.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "views/device/registers/readings.hpp"
#include "views/device/registers/toolbar_model.hpp"
#include "views/device/device_view.hpp"
#include "views/common/shared.hpp"
#include "views/traffic/export.hpp"
#include "views/views.hpp"
#include "views/common/workspace.hpp"
#include "views/device/text/galley_memo.hpp"
#include "vantry/buttons.hpp"
#include "vantry/choices.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/popups.hpp"
#include "vantry/text.hpp"

namespace mb::ui {

using vantry::Role;

// The glyph is copied into an owned string, so a button description can keep it after the
// looked-up value is gone. The leading :: lets the macro work from inside any namespace.
#define MB_ICON(name) std::string(::vantry::icon_glyph(name).view())

namespace {

// Builds the tabs in display order; each carries its own kind, so the strip's order need not
// follow the enum's numbers. A table with no registers still gets a tab, but a disabled one.
std::vector<vantry::SegItem<RegisterKind>> make_table_tabs(const DevicePage::MapFacts& facts) {
  const auto tab = [&](RegisterKind kind, std::optional<std::string> compact, std::string tooltip, std::string label) {
    // The mask keeps the index inside the four counts whatever number the kind holds.
    const std::size_t n = facts.counts[static_cast<std::size_t>(kind) & 3];
    return vantry::SegItem<RegisterKind>{std::nullopt, std::move(compact), fmt::format("{}", n), std::move(tooltip),
                                         std::move(label), kind, n != 0};
  };
  return {tab(RegisterKind::Holding, "HR", "Holding registers \u00B7 FC03", "Holding"),
          tab(RegisterKind::Input, "IR", "Input registers \u00B7 FC04", "Input"),
          tab(RegisterKind::Coil, std::nullopt, "Coils \u00B7 FC01", "Coils"),
          tab(RegisterKind::Discrete, "DI", "Discrete inputs \u00B7 FC02", "Discrete")};
}

// The four tabs and the enabled ones among them, made again only when the map's counts change.
struct KeptTabs {
  std::array<std::size_t, 4> counts{};
  // Tells an empty cache from one built for a map without registers: there all four counts are 0,
  // equal to the defaults above, and a comparison of counts alone would hand back empty tab lists.
  bool made = false;
  std::vector<vantry::SegItem<RegisterKind>> all, enabled;
};

// One cache entry per thread, returned by reference. The next call with other counts rewrites it
// in place, so a reference or span into it should not be held past the drawing of one toolbar.
const KeptTabs& table_tabs(const DevicePage::MapFacts& facts) {
  thread_local KeptTabs kept;
  if (kept.made && kept.counts == facts.counts) return kept;
  kept.all = make_table_tabs(facts);
  // The vector lives on between builds and the loop appends, so tabs of the previous map have to
  // go first. `all` is replaced whole by the assignment.
  kept.enabled.clear();
  for (const auto& t : kept.all) {
    if (t.enabled) kept.enabled.push_back(t);
  }
  kept.counts = facts.counts;
  kept.made = true;
  return kept;
}

// The label names what a click will do, not the present state. Measuring and drawing both go
// through this function, which keeps the measured widths true to what is drawn.
vantry::KitButton poll_button(bool polling, bool icon_only) {
  vantry::KitButton b;
  b.glyph = polling ? MB_ICON("pause") : MB_ICON("play");
  b.label = polling ? "Pause" : "Poll";
  b.kind = polling ? vantry::ButtonKind::secondary : vantry::ButtonKind::primary;
  b.icon_only = icon_only;
  return b;
}

vantry::KitButton read_button(bool icon_only) {
  vantry::KitButton b;
  b.glyph = MB_ICON("refresh-cw");
  b.label = "Read now";
  b.shortcut = "\u23CE";
  b.kind = vantry::ButtonKind::primary;
  b.icon_only = icon_only;
  return b;
}

// A framed box with a caption and a value, 30 pt high.
void field_box(vantry::Palette pal, std::string_view caption, std::string_view value, float width, bool right_align) {
  // The painter draws at absolute positions and does not move ImGui's cursor; the Dummy at the end
  // claims the box's area, so that a following SameLine continues to its right.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 end{at.x + width, at.y + 30};
  const vantry::Painter painter = vantry::Painter::window();
  painter.fill_rect(at, end, 6, pal[Role::input]);
  painter.stroke_rect_inside(at, end, 6, 1, pal[Role::border]);
  const auto& cap = memo_layout_plain(caption, vantry::kit_font_medium(11), pal[Role::text_faint]);
  vantry::paint_galley(painter, {at.x + 10, at.y + 15 - cap.size.y / 2}, cap);
  // What is left for the value: 10 before the caption, 8 between caption and value, 8 at the right
  // edge. With a width of 92 and a caption 22 wide that is 92 - 10 - 22 - 16 = 44. A box too
  // narrow gives 0, not a negative width.
  const float room = std::max(0.0f, width - 10 - cap.size.x - 16);
  const auto& val = memo_layout_line(value, vantry::monospace(12.5f), pal[Role::text_muted], room);
  const float x = right_align ? end.x - 8 - val.size.x : at.x + 10 + cap.size.x + 8;
  vantry::paint_galley(painter, {x, at.y + 15 - val.size.y / 2}, val);
  ImGui::Dummy({width, 30});
}

// The interval select; a pick is kept in the page for the tab to save.
void interval_select(ModbusViewContext& ctx, DevicePage& page, const engine::ConnectionState& connection,
                     const engine::DeviceEntry& device) {
  // The choices depend on the current interval alone, so they are built again when that changes
  // and reused across frames, pages and connections otherwise.
  thread_local std::optional<std::pair<std::uint32_t, IntervalChoices>> kept;
  const std::uint32_t current = current_interval(ctx.store, connection, device);
  if (!kept || kept->first != current) kept.emplace(current, poll_interval_choices(current));
  const IntervalChoices& choices = kept->second;
  // A copy, because the select writes the picked position into it; the kept choices go on marking
  // the interval in force.
  std::size_t index = choices.current;
  // A pick counts when the select reports one, it differs from the current choice, and it has an
  // entry in `ms`. Picking the current interval again therefore saves nothing.
  if (vantry::kit_select("every", choices.labels, index, toolbar_select_width) && index != choices.current &&
      index < choices.ms.size()) {
    page.interval_pick = DevicePage::IntervalPick{choices.ms[index], connection.profile};
  }
}

// The colour is left at its default, since the width is all that is read.
float text_width(std::string_view text, vantry::FontId font) { return memo_layout_plain(text, font, {}).size.x; }

}  // namespace

// Works in three steps: take the widths (kept from earlier frames where possible), let
// `toolbar_fit` choose a mode for the space there is, then draw that mode. Clicks are returned for
// the caller to act on, while a tab pick is written straight to `kind` and the page.
ToolbarClicks draw_table_toolbar(ModbusViewContext& ctx, DevicePage& page, const engine::ConnectionState& connection,
                                 const engine::DeviceEntry& device, RegisterKind& kind) {
  const vantry::Palette pal = ctx.palette;
  const DevicePage::MapFacts& facts = page_map_facts(page, device.map);
  const KeptTabs& kept_tabs = table_tabs(facts);
  const auto& tabs = kept_tabs.all;
  // A simulator connection gets no interval select and no Poll or Read button; the fit is told so,
  // and no room is set aside for them.
  const bool controls = connection.profile.transport.kind != engine::TransportProfile::Kind::Simulator;
  const float scale = vantry::kit_fonts_content_scale();
  const std::uint64_t fonts = vantry::kit_fonts_generation();
  const void* context = ImGui::GetCurrentContext();
  auto& measure = page.toolbar_measure;
  // The key holds whatever can change a width: the counts shown in the tabs, Pause against Poll,
  // the scale, the font generation and the ImGui context. Something new that alters a width has to
  // join both this test and the stored measure. Colours are left out because widths alone are
  // kept.
  if (!measure || measure->counts != facts.counts || measure->polling != ctx.polling || measure->scale != scale ||
      measure->fonts != fonts || measure->context != context) {
    ToolbarWidths w;
    for (const auto& t : tabs) {
      w.tabs.push_back({vantry::SegControl<RegisterKind>::item_layout(t, false, pal[Role::text], pal[Role::text_faint]).width,
                        vantry::SegControl<RegisterKind>::item_layout(t, true, pal[Role::text], pal[Role::text_faint]).width,
                        t.enabled});
    }
    w.poll_labelled = vantry::kit_button_width(poll_button(ctx.polling, false));
    w.read_labelled = vantry::kit_button_width(read_button(false));
    w.poll_icon = vantry::kit_button_width(poll_button(ctx.polling, true));
    w.read_icon = vantry::kit_button_width(read_button(true));
    measure = DevicePage::ToolbarMeasure{std::move(w), facts.counts, ctx.polling, scale, fonts, context};
  }
  const ToolbarWidths& widths = measure->widths;
  const float section = ImGui::GetContentRegionAvail().x;
  const ToolbarFit fit = toolbar_fit(section, widths, controls);
  page.toolbar_mode = fit.mode;
  // Both branches name vectors in the kept tabs, so the span points at them and not at a
  // temporary. It stays good while `table_tabs` is not called with other counts.
  const std::span<const vantry::SegItem<RegisterKind>> handed = fit.all_tabs ? kept_tabs.all : kept_tabs.enabled;
  const bool icons = fit.mode != ToolbarMode::everything;
  // The 16 is the two gaps of 8 between the three controls.
  const float buttons_icon = widths.poll_icon + toolbar_select_width + widths.read_icon + 16;

  ToolbarClicks clicks;
  // Called from inside `strip` at whatever cursor position that has set; the click results land in
  // `clicks` by reference.
  const auto draw_controls = [&] {
    if (!controls) return;
    interval_select(ctx, page, connection, device);
    ImGui::SameLine(0, 8);
    clicks.poll = vantry::kit_button(poll_button(ctx.polling, icons)).clicked;
    ImGui::SameLine(0, 8);
    clicks.read = vantry::kit_button(read_button(icons)).clicked;
  };

  // Draws one row and leaves the cursor at the left edge just below it, so strips stack. Returns
  // its top left corner, from which the separator is drawn.
  const auto strip = [&](float height, bool tabs_here, bool controls_here) {
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // Centres the 30 pt controls in the height less the 1 pt separator: a 46 pt strip starts them
    // at (46 - 1 - 30) / 2 = 7.5, a 40 pt strip at 4.5.
    ImGui::SetCursorScreenPos({origin.x + 12, origin.y + (height - 1 - 30) / 2});
    ImGui::BeginGroup();
    if (tabs_here) {
      ImGui::PushID("tables");
      if (vantry::SegControl<RegisterKind>::show(kind, handed, fit.mode >= ToolbarMode::short_tabs)) {
        page.table_kind = kind;
        // The cursor is a row index into the table just left, so it starts again from the top.
        page.cursor_row = 0;
      }
      ImGui::PopID();
      // These comparisons rely on the modes being declared from the roomiest to the tightest; a
      // new mode has to be put in at its proper place.
      if (fit.mode <= ToolbarMode::short_tabs) {
        ImGui::SameLine(0, 8);
        char unit[4];
        // `format_to_n` writes at most the four characters and adds no terminator, so the end of
        // the view comes from the returned iterator.
        const auto end = fmt::format_to_n(unit, sizeof unit, "{}", device.unit).out;
        field_box(pal, "unit", std::string_view(unit, end), fit.mode == ToolbarMode::short_tabs ? 72 : 92, true);
        // Width to keep free for the controls: the form that will be drawn, its two inner gaps,
        // and 8 more before the first control. Zero when there are none.
        const float need = controls ? (icons ? buttons_icon : widths.poll_labelled + toolbar_select_width + widths.read_labelled + 16) + 8 : 0;
        ImGui::SameLine(0, 8);
        // The range box takes what remains. With a section of 1000, the cursor 500 from its left
        // edge and a need of 300, the room is 1000 - 12 - 500 - 300 = 188. Below the minimum of 96
        // or 140 the minimum wins.
        const float room = origin.x + section - 12 - ImGui::GetCursorScreenPos().x - need;
        field_box(pal, "range", page.rows.ranges_text, std::max(room, fit.mode == ToolbarMode::short_tabs ? 96.0f : 140.0f), false);
      }
    }
    if (controls_here && controls) {
      if (tabs_here) ImGui::SameLine(0, 8);
      if (fit.mode >= ToolbarMode::no_boxes) {
        // A flexible space pushes the controls to the right end.
        const float x = origin.x + section - 12 - buttons_icon;
        // The maximum stops the controls from sliding back over the tabs when space is short. The
        // position is rounded to 1/32: 100.02 becomes 3201 / 32 = 100.03125.
        const float at = std::max(ImGui::GetCursorScreenPos().x, std::round(x * 32) / 32);
        ImGui::SetCursorScreenPos({at, ImGui::GetCursorScreenPos().y});
      }
      draw_controls();
    }
    ImGui::EndGroup();
    ImGui::SetCursorScreenPos({origin.x, origin.y + height});
    return origin;
  };

  // With zero spacing the strips stack without a gap and their heights add up exactly; the gaps of
  // 8 are passed to SameLine explicitly. The pop before the return has to stay paired with this
  // push.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  ImVec2 last;
  if (fit.mode == ToolbarMode::two_strips) {
    strip(40, true, false);
    last = strip(40, false, true);
  } else {
    last = strip(46, true, true);
  }
  const float bottom = ImGui::GetCursorScreenPos().y;
  vantry::Painter::window().hline(last.x, last.x + section, bottom - 0.5f, pal[Role::separator]);
  // The strip ended by setting the cursor, which alone does not extend ImGui's content area;
  // submitting an item does.
  ImGui::Dummy({section, 0});
  ImGui::PopStyleVar();
  return clicks;
}

// Fills the row from both ends: texts run rightwards from the left edge, the export button and
// notation chip leftwards from the right edge. `status_fit` decides beforehand how much of each is
// shown, so the two sides are not checked against each other while drawing.
void draw_table_status_row(ModbusViewContext& ctx, DeviceViewState& state, DevicePage& page,
                           const engine::DeviceEntry& device, const DeviceMap& map, RegisterKind kind) {
  const vantry::Palette pal = ctx.palette;
  const RegisterRows& rows = page.rows;
  const std::string count = fmt::format("{}", rows.rows.size());
  const std::string_view word = table_kind_word(kind);
  // The plan's text changes with the rows' build only.
  thread_local struct {
    std::string plan_text;
    std::uint16_t limit = 0;
    std::string text;
  } kept_plan;
  // An empty text means nothing was built yet, since a built one holds at least the limit part.
  if (kept_plan.text.empty() || kept_plan.plan_text != rows.plan_text || kept_plan.limit != map.max_per_read) {
    kept_plan.plan_text = rows.plan_text;
    kept_plan.limit = map.max_per_read;
    kept_plan.text = fmt::format("{} \u00B7 limit {}", rows.plan_text, map.max_per_read);
  }
  const std::string& plan = kept_plan.text;
  const std::string reply = reply_time_text(device);
  const std::string last = last_reading_text(rows.newest_reading_us, ctx.now_us, local_now_secs());
  const std::string_view notation = notation_label(ctx.notation);
  vantry::KitButton export_button;
  export_button.glyph = MB_ICON("download");
  export_button.label = "Export CSV";
  export_button.kind = vantry::ButtonKind::quiet;
  export_button.small = true;

  // Measured with the same fonts the drawing below uses; a font changed in one place has to change
  // in the other, or the fit works with wrong widths.
  StatusWidths w;
  w.count = text_width(count, vantry::kit_font(12));
  w.kind_word = text_width(word, vantry::proportional(12));
  w.plan = text_width(plan, vantry::proportional(12));
  w.reply = text_width(reply, vantry::proportional(12));
  w.time = last.empty() ? 0 : text_width(last, vantry::monospace(12));
  w.notation = text_width(notation, vantry::proportional(11));
  // Has to come before `icon_only` is set further down, because this is the width with the label.
  w.export_labelled = vantry::kit_button_width(export_button);
  const float width = ImGui::GetContentRegionAvail().x;
  const StatusFit fit = status_fit(width, w);
  page.status_fit = fit;
  export_button.icon_only = !fit.export_label;

  const ImVec2 origin = ImGui::GetCursorScreenPos();
  constexpr float height = 32;
  const float mid = origin.y + (height - 1) / 2;
  const vantry::Painter painter = vantry::Painter::window();
  float x = origin.x + 12;
  // Draws one text centred on the row's middle line and moves `x` past it, so the order of the
  // calls is the order on screen.
  const auto put = [&](std::string_view text, vantry::FontId font, Role role, float gap_after) {
    const auto& g = memo_layout_plain(text, font, pal[role]);
    vantry::paint_galley(painter, {x, mid - g.size.y / 2}, g);
    x += g.size.x + gap_after;
  };
  put(count, vantry::kit_font(12), Role::text, 4);
  put(word, vantry::proportional(12), Role::text_muted, 12);
  // The texts drop out from the right as `items` falls: 4 shows all, 3 loses the time, 2 also the
  // reply, and below 2 the count and its word remain.
  if (fit.items >= 2) put(plan, vantry::proportional(12), Role::text_muted, 12);
  if (fit.items >= 3) put(reply, vantry::proportional(12), Role::text_muted, 12);
  if (fit.items >= 4 && !last.empty()) put(last, vantry::monospace(12), Role::text_faint, 12);

  // From the right edge leftwards: Export CSV, the notation chip, the hash mark.
  float right = origin.x + width - 10;
  // Without its label the button is measured again, as `icon_only` has changed since the first
  // measurement.
  right -= fit.export_label ? w.export_labelled : vantry::kit_button_width(export_button);
  ImGui::SetCursorScreenPos({right, mid - vantry::kit_button_layout(export_button).height / 2});
  const bool export_clicked = vantry::kit_button(export_button).clicked;
  if (fit.chip) {
    const auto& label = memo_layout_plain(notation, vantry::proportional(11), pal[Role::text_muted]);
    const float chip_w = label.size.x + 30;
    right -= 8 + chip_w;
    const ImVec2 chip_min{right, mid - 11}, chip_max{right + chip_w, mid + 11};
    ImGui::SetCursorScreenPos(chip_min);
    // Gives the painted chip its hit area. The hover and click queries refer to the last item
    // submitted, so they must follow directly, and the border drawn afterwards can then show the
    // hover.
    ImGui::InvisibleButton("notation-chip", {chip_w, 22});
    const bool hovered = ImGui::IsItemHovered();
    const bool clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
    painter.fill_rect(chip_min, chip_max, 4, pal[Role::input]);
    painter.stroke_rect_inside(chip_min, chip_max, 4, 1, pal[hovered ? Role::border : Role::separator]);
    vantry::paint_galley(painter, {chip_min.x + 7, mid - label.size.y / 2}, label);
    const auto& chevron = memo_layout_plain(vantry::icon_glyph("chevron-down").view(), vantry::kit_font_icons(12), pal[Role::text_muted]);
    vantry::paint_galley(painter, {chip_max.x - 11 - chevron.size.x / 2, mid - chevron.size.y / 2}, chevron);
    const ImGuiID popup = ImGui::GetID("notation-options");
    if (clicked && !ImGui::IsPopupOpen(popup, 0)) ImGui::OpenPopupEx(popup);
    const auto current = static_cast<std::uint8_t>(ctx.notation);
    // Moves the popup up by 28 for each option ahead of the current one, from mid - 19 for number
    // 0 to mid - 75 for number 2. This expects the enum's numbers to follow the order of the
    // options listed below.
    ImGui::SetNextWindowPos({chip_min.x - 1, mid - 19 - 28.0f * current});
    // A height of 0 leaves that axis to fit its content; the padding is added on both sides so the
    // options keep the chip's width less 9.
    ImGui::SetNextWindowSize({chip_w - 9 + 2 * ImGui::GetStyle().WindowPadding.x, 0});
    if (ImGui::BeginPopupEx(popup, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                       ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings)) {
      AddressNotation chosen = ctx.notation;
      for (const AddressNotation n : {AddressNotation::Protocol, AddressNotation::OneBased, AddressNotation::Modicon}) {
        if (vantry::kit_select_option(notation_label(n), n == chosen).clicked) {
          chosen = n;
          ImGui::CloseCurrentPopup();
        }
      }
      ImGui::EndPopup();
      // The choice is left in the page instead of being applied here, so the rest of this frame
      // still draws in the old notation. Choosing the current one just closes the popup.
      if (chosen != ctx.notation) page.notation_pick = chosen;
    }
    right -= 8 + 12;
    const auto& hash = memo_layout_plain(vantry::icon_glyph("hash").view(), vantry::kit_font_icons(12), pal[Role::text_faint]);
    vantry::paint_galley(painter, {right + 6 - hash.size.x / 2, mid - hash.size.y / 2}, hash);
  }
  painter.hline(origin.x, origin.x + width, origin.y + height - 0.5f, pal[Role::separator]);
  // The button and the chip moved the cursor about; going back to the origin lets the Dummy claim
  // the full row for the layout below.
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy({width, height});

  // The export: started once per click while none runs, polled every frame.
  if (export_clicked && !page.pending_export) {
    const std::string path = (ctx.recordings_folder / readings_file_name(state.connection, state.unit, local_now_secs())).string();
    // Kept for the notice, because the table may have another number of rows by the time the
    // dialog is answered.
    page.export_row_count = rows.rows.size();
    // The readings are handed over at the click, not when a file has been chosen.
    page.pending_export = start_export_dialog(ctx.repaint, ctx.dialogs, "Export readings", path, FileFilter{"CSV", {"csv"}},
                                              readings_csv(rows, map, kind));
  }
  // Not an else branch: an export started just above is polled in the same frame. Outcomes other
  // than Waiting clear the pending export, which is what allows the next click to start one.
  if (page.pending_export) {
    const ExportPoll r = poll_export_dialog(*page.pending_export);
    switch (r.kind) {
      case ExportPoll::Kind::Waiting: break;
      case ExportPoll::Kind::Cancelled: page.pending_export.reset(); break;
      case ExportPoll::Kind::Failed:
        post_notice(ctx, "Export failed", r.text, MB_ICON("circle-x"));
        page.pending_export.reset();
        break;
      case ExportPoll::Kind::Written:
        post_notice(ctx, fmt::format("Exported {} readings", page.export_row_count), r.text, MB_ICON("download"));
        page.pending_export.reset();
        break;
    }
  }
}

}  // namespace mb::ui
