/*
 * Draws the transfer dialog afresh each frame and reports what was pressed instead of acting on
 * it. draw_transfer_dialog hands body and footer to the modal as callbacks; both write into one
 * TransferPresses, which goes back to the caller when the modal is done. The ticks and the
 * password choice are different: they change in the dialog's state while it is drawn. Preview rows
 * are placed by computed positions, so row_height has to serve both the frame around the rows and
 * the rows themselves. The line helpers take space in the layout, except the badge, which only
 * paints at a given point.
 */
#include "dialogs/transfer/transfer_view.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "dialogs/transfer/transfer.hpp"
#include "vantry/buttons.hpp"
#include "vantry/choices.hpp"
#include "vantry/dialog.hpp"
#include "vantry/paint.hpp"
#include "vantry/popups.hpp"
#include "vantry/record.hpp"
#include "vantry/text.hpp"

namespace mb::ui {
namespace {

// Shared by the icon line and the bullet lines, and used to centre the export result beside its
// button, so a change moves all three.
constexpr float line_height = 17.4f;

// Held at zero because the remaining width goes negative once the cursor is past the content's
// right edge.
float available_width() { return std::max(ImGui::GetContentRegionAvail().x, 0.0f); }

using vantry::Role;

// A summary adds 22 points to a plain row, and a warning or an error 17.95 each. Nine plain rows
// take 277.65 points and fit under the limit of 288; a tenth makes 308.5 and the list scrolls.
constexpr float base_row = 30.85f, summary_row = 52.85f, extra_line = 17.95f, rows_max = 288;

// The space is exact only while the vertical item spacing is zero, as draw_body sets it; otherwise
// the spacing is added on top.
void gap(float points) { ImGui::Dummy({0, points}); }

// The section headings' muted grey, a shade of its own in either theme.
vantry::Color heading_colour(const vantry::Palette& pal) {
  return pal.dark() ? vantry::rgb(0xB4B8BF) : vantry::rgb(0x4F5361);
}

// The text laid out on one line, cut with "…" at `width`.
vantry::Galley one_line(std::string_view text, vantry::FontId font, vantry::Color colour, float width) {
  vantry::TextJob job;
  job.add(text, font, colour);
  return vantry::kit_layout(vantry::kit_one_line(std::move(job), width));
}

// Has to agree with the lines draw_rows paints, or texts run into the next row. A row with a
// summary, a warning and an error is 52.85 + 17.95 + 17.95 = 88.75 points high.
float row_height(const TransferPreviewRow& row) {
  float h = row.summary.empty() ? base_row : summary_row;
  if (row.map_warning) h += extra_line;
  if (row.error) h += extra_line;
  return h;
}

// The rows stand at their exact heights (the layout would round each to whole points), then
// take their total height in the layout.
void draw_rows(TransferPreview& preview, float width, const vantry::Palette& pal) {
  const vantry::Painter p = vantry::Painter::window();
  const ImVec2 start = ImGui::GetCursorScreenPos();
  float row_top = start.y;
  for (std::size_t i = 0; i < preview.rows.size(); ++i) {
    const TransferPreviewRow& row = preview.rows[i];
    const bool importable = row.importable();
    const bool ticked = preview.ticked.contains(i);
    const float h = row_height(row);
    const ImRect rect({start.x, row_top}, {start.x + width, row_top + h});
    // Moved on before the visibility check below, so a row scrolled out of view still holds its
    // place and the rows after it don't shift.
    row_top += h;
    // Rows that can't be imported only sense hovering, so a click never puts their index among the
    // ticks.
    vantry::Response r = vantry::kit_interact(vantry::kit_id("transfer-row", static_cast<int>(i)), rect,
                                              importable ? vantry::Sense::click : vantry::Sense::hover);
    if (importable && r.clicked) {
      if (ticked) {
        preview.ticked.erase(i);
      } else {
        preview.ticked.insert(i);
      }
    }
    // The click has been handled by now; only the painting is spared for rows out of view.
    if (!r.visible) continue;
    const ImVec2 top = r.rect.Min;
    if (importable && r.hovered) p.fill_rect(r.rect.Min, r.rect.Max, 0, pal[Role::row_hover]);
    if (i + 1 < preview.rows.size()) p.hline(r.rect.Min.x, r.rect.Max.x, r.rect.Max.y - 0.5f, pal[Role::band]);
    // Looks the tick up again because `ticked` was read before the click: a toggled box shows its
    // new state in the same frame.
    vantry::kit_paint_checkbox_box(p.with_opacity(importable ? 1.0f : 0.5f), {top.x + 17, top.y + 16},
                                   preview.ticked.contains(i), pal);
    const float text_width = std::max(width - 34 - 12, 0.0f);
    // Keeps 200 points of the text width free for the badges, but gives the name at least 80. With
    // a row 600 wide the text width is 554 and the name is cut at 354.
    const vantry::Galley name =
        one_line(row.name.empty() ? std::string_view("(unnamed)") : std::string_view(row.name), vantry::proportional(13),
                 importable ? pal[Role::text] : pal[Role::text_muted], std::max(80.0f, text_width - 200));
    vantry::kit_record_widget(r.id);
    vantry::kit_record_role("row");
    vantry::paint_galley(p, {top.x + 34, top.y + 16 - name.size.y / 2}, name);
    // Runs along the row as the next badge's left edge: each badge's returned width plus 8 is
    // added, so a second badge stands beside the first.
    float bx = top.x + 34 + name.size.x + 8;
    if (row.already_saved) bx += status_badge({bx, top.y + 8}, "already saved", pal[Role::warning]) + 8;
    // "can't import" takes the place of "needs attention" when both would apply; the warning's own
    // line is still painted below.
    if (importable && row.map_warning) {
      status_badge({bx, top.y + 8}, "needs attention", pal[Role::warning]);
    } else if (!importable) {
      status_badge({bx, top.y + 8}, "can't import", pal[Role::danger]);
    }
    // From here y advances by the same amounts row_height adds for each optional line, so it ends
    // 2 points above the row's bottom whichever lines are present.
    float y = top.y + base_row - 2;
    if (!row.summary.empty()) {
      const vantry::Galley g = one_line(row.summary, vantry::monospace(12.5f), pal[Role::text_faint], text_width);
      vantry::paint_galley(p, {top.x + 34, y + (summary_row - base_row - g.size.y) / 2}, g);
      y += summary_row - base_row;
    }
    if (row.map_warning) {
      const vantry::Galley g = one_line(*row.map_warning, vantry::proportional(11), pal[Role::warning], text_width);
      vantry::paint_galley(p, {top.x + 34, y + (extra_line - g.size.y) / 2}, g);
      y += extra_line;
    }
    if (row.error) {
      const std::string text = fmt::format("Can't import: {}", *row.error);
      const vantry::Galley g = one_line(text, vantry::proportional(11), pal[Role::danger], text_width);
      vantry::paint_galley(p, {top.x + 34, y + (extra_line - g.size.y) / 2}, g);
      // The error gets a hover area of its own, only as wide as the painted text, because the line
      // may be cut and the tooltip has to give the error in full.
      vantry::Response line = vantry::kit_interact(vantry::kit_id("transfer-error", static_cast<int>(i)),
                                                   ImRect({top.x + 34, y}, {top.x + 34 + g.size.x, y + extra_line}),
                                                   vantry::Sense::hover);
      vantry::kit_hover_tooltip(line, *row.error);
    }
  }
  // The cursor returns to the start so that a single item claims the total height, from which the
  // child window works out how far it can scroll.
  ImGui::SetCursorScreenPos(start);
  ImGui::Dummy({width, row_top - start.y});
}

void draw_preview(TransferPreview& preview, const vantry::Palette& pal) {
  const float width = available_width();
  const vantry::Painter p = vantry::Painter::window();
  const ImVec2 top = ImGui::GetCursorScreenPos();
  float rows_h = 0;
  // `all` starts true and only importable rows can clear it, so a list with none leaves it true;
  // `any` keeps the header box unticked in that case.
  bool any = false, all = true;
  for (std::size_t i = 0; i < preview.rows.size(); ++i) {
    rows_h += row_height(preview.rows[i]);
    if (!preview.rows[i].importable()) continue;
    any = true;
    all = all && preview.ticked.contains(i);
  }
  const float shown_rows = std::min(rows_h, rows_max);
  const float height = 32 + shown_rows;
  p.hline(top.x, top.x + width, top.y + 32 - 0.5f, pal[Role::separator]);

  // The header strip: "Select all" and the count.
  ImGui::SetCursorScreenPos({top.x + 10, top.y + 9});
  // Only a copy for the checkbox to show. The set of ticks is the real state, and the click below
  // works on that.
  bool select = any && all;
  if (vantry::kit_checkbox(select, "Select all", vantry::proportional(12), true, 14, any).clicked && any) {
    // Decided by the state before the click: with every importable row ticked the click clears
    // them, and with some or none ticked it ticks the rest.
    if (all) {
      preview.ticked.clear();
    } else {
      for (std::size_t i = 0; i < preview.rows.size(); ++i)
        if (preview.rows[i].importable()) preview.ticked.insert(i);
    }
  }
  // Counted after the header's click, so "Select all" shows at once. The total includes rows that
  // can't be imported: five rows with two of those give "3 of 5 selected" at most from this box.
  const std::string count = fmt::format("{} of {} selected", preview.ticked.size(), preview.rows.size());
  const vantry::Galley counted = vantry::kit_layout_plain(count, vantry::proportional(12), pal[Role::text_muted]);
  vantry::paint_galley(p, {top.x + width - 10 - counted.size.x, top.y + 16 - counted.size.y / 2}, counted);

  // The rows, scrolling past their height limit.
  // A child of height 0 would take the rest of the window: a file without entries has none.
  if (!preview.rows.empty()) {
    ImGui::SetCursorScreenPos({top.x, top.y + 32});
    if (ImGui::BeginChild("##transfer-rows", {width, shown_rows}, false, ImGuiWindowFlags_NoBackground)) {
      // When the rows overflow, the scrollbar's width is taken off so that the rows end beside the
      // bar and not under it.
      draw_rows(preview, rows_h > rows_max ? width - ImGui::GetStyle().ScrollbarSize : width, pal);
    }
    // Dear ImGui wants EndChild after every BeginChild, even one that returned false, so it stands
    // outside the condition.
    ImGui::EndChild();
  }
  p.stroke_rect_inside(top, {top.x + width, top.y + height}, 6, 1, pal[Role::separator]);
  // Header and rows were placed at absolute positions, so the block is claimed here as one item;
  // whatever follows then starts below the frame.
  ImGui::SetCursorScreenPos(top);
  ImGui::Dummy({width, height});
}

// The report's lines 4 points apart: the count, then its warnings and failures.
void draw_report(const TransferImportReport& report, const vantry::Palette& pal) {
  // Only a count of exactly one drops the plural: 0 gives "Imported 0 connections." and 1 gives
  // "Imported 1 connection."
  std::string head = fmt::format("Imported {} connection{}.", report.imported, report.imported == 1 ? "" : "s");
  if (report.skipped > 0) head += fmt::format(" {} skipped.", report.skipped);
  icon_text_line(vantry::icon_glyph("check-circle-2").view(), head, pal[Role::success]);
  if (!report.warnings.empty()) {
    gap(4);
    bullet_lines(report.warnings, pal[Role::warning]);
  }
  if (!report.failures.empty()) {
    gap(4);
    bullet_lines(report.failures, pal[Role::danger]);
  }
}

void draw_body(TransferDialog& dialog, bool busy, TransferPresses& presses) {
  const vantry::Palette pal = vantry::kit_theme();
  // With no vertical spacing the gap calls alone set the distances in the body. Every path has to
  // reach the matching pop at the end, or the style leaks into what is drawn next.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
  vantry::kit_paragraph("Moves Modbus connections between machines as a JSON file Mb Vantry reads too, with every "
                        "option of each connection: transport, line settings, timing, safety and devices.",
                        vantry::proportional(12), pal[Role::text_muted]);
  gap(16 + 4);
  row_label("Export", vantry::proportional(12), heading_colour(pal));
  gap(6);
  vantry::kit_checkbox(dialog.include_passwords, "Include passwords (plaintext) in the exported file",
                       vantry::proportional(12), false, 20, !busy);
  gap(12);
  if (dialog.include_passwords) {
    icon_text_line(vantry::icon_glyph("alert-triangle").view(),
                   "The file will contain plaintext credentials - store it somewhere safe.", pal[Role::warning]);
    gap(12);
  }
  {
    vantry::KitButton button;
    button.label = "Export to file\xE2\x80\xA6";
    button.glyph = std::string(vantry::icon_glyph("download").view());
    button.enabled = !busy;
    // Taken before the button moves the cursor, so the result line can be centred on the button's
    // 28 points: (28 - 17.4) / 2 = 5.3 below this.
    const float row_top = ImGui::GetCursorScreenPos().y;
    if (vantry::kit_button(button).clicked) presses.export_file = true;
    if (dialog.export_report) {
      ImGui::SameLine(0, 12);
      ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x, row_top + (28 - line_height) / 2});
      const std::size_t n = dialog.export_report->count;
      const vantry::Response done = icon_text_line(vantry::icon_glyph("check-circle-2").view(),
                                                   fmt::format("Exported {} connection{}.", n, n == 1 ? "" : "s"),
                                                   pal[Role::success]);
      vantry::kit_hover_tooltip(done, dialog.export_report->path.string());
      // The row stays the button's height: the line set 5.3 pt lower would carry the next item that far down too.
      ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x, row_top + 28});
    }
  }
  gap(16);
  {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The painter doesn't move the layout cursor, so the one-point gap after it makes the room for
    // the line.
    vantry::Painter::window().hline(at.x, at.x + available_width(), at.y + 0.5f, pal[Role::band]);
    gap(1);
  }
  gap(17 + 4);
  row_label("Import", vantry::proportional(12), heading_colour(pal));
  gap(6);
  vantry::kit_paragraph("Import a Modbus connections export (Korvel's or Mb Vantry's). Register map files don't come "
                        "along: copy them into the maps folder too, or their devices show no registers.",
                        vantry::proportional(12), pal[Role::text_muted]);
  gap(12);
  {
    vantry::KitButton button;
    button.label = dialog.preview ? "Choose another file\xE2\x80\xA6" : "Choose file\xE2\x80\xA6";
    button.glyph = std::string(vantry::icon_glyph("upload").view());
    button.enabled = !busy;
    if (vantry::kit_button(button).clicked) presses.choose_file = true;
  }
  if (dialog.preview) {
    gap(12);
    draw_preview(*dialog.preview, pal);
  }
  if (dialog.import_report) {
    gap(12);
    draw_report(*dialog.import_report, pal);
  }
  ImGui::PopStyleVar();
}

void draw_footer(const TransferDialog& dialog, bool busy, std::size_t ticked, const std::string& import_label,
                 const std::optional<std::string>& message, TransferPresses& presses) {
  const vantry::Palette pal = vantry::kit_theme();
  // `ticked` was passed in by value, so a row ticked in the body during this frame can't enable
  // the button until the caller passes a new count.
  vantry::KitButton import;
  import.label = import_label;
  import.kind = vantry::ButtonKind::primary;
  import.enabled = !busy && ticked > 0;
  vantry::KitButton close;
  close.label = "Close";
  close.kind = dialog.preview ? vantry::ButtonKind::quiet : vantry::ButtonKind::secondary;
  if (message) {
    // The message gets what the buttons leave over. In a window 640 wide, with buttons of 60 and
    // 100, that is 640 - 32 - 68 - 108 = 432 points; a longer text is cut and shown whole in the
    // tooltip.
    float buttons = vantry::kit_button_width(close) + 8;
    if (dialog.preview) buttons += vantry::kit_button_width(import) + 8;
    const float width = std::max(ImGui::GetWindowWidth() - 18 - 14 - buttons, 0.0f);
    const vantry::Galley g = one_line(*message, vantry::proportional(12), pal[Role::danger], width);
    vantry::Response r = vantry::kit_allocate({width, 28}, ImGui::GetID("##transfer-message"), vantry::Sense::hover);
    vantry::paint_galley(vantry::Painter::window(), {r.rect.Min.x, r.rect.Min.y + 4 + (20 - g.size.y) / 2}, g);
    vantry::kit_hover_tooltip(r, *message);
    ImGui::SameLine();
  }
  // Unlike Import, Close doesn't depend on `busy`, so it can be reported while work is running.
  if (vantry::kit_button(close).clicked) presses.close = true;
  if (dialog.preview) {
    ImGui::SameLine();
    if (vantry::kit_button(import).clicked) presses.import_rows = true;
  }
}

}  // namespace

vantry::Response row_label(std::string_view text, vantry::FontId font, vantry::Color colour) {
  const vantry::Galley g = vantry::kit_layout_plain(text, font, colour);
  const float height = 1.45f * font.size;
  // The id comes from the text, so two labels with the same text need different ID scopes. At 12
  // points the line is 1.45 * 12 = 17.4 high, the same as line_height.
  const std::string key = std::string(text) + "##row-label";
  vantry::Response r = vantry::kit_allocate({g.size.x, height}, ImGui::GetID(key.c_str()), vantry::Sense::hover);
  vantry::kit_record_role("label");
  vantry::paint_galley(vantry::Painter::window(), {r.rect.Min.x, r.rect.Min.y + (height - g.size.y) / 2}, g);
  vantry::kit_record_role({});
  return r;
}

vantry::Response icon_text_line(std::string_view glyph, std::string_view text, vantry::Color colour) {
  const float avail = available_width();
  vantry::TextJob job;
  job.add(text, vantry::proportional(12), colour);
  const vantry::Galley g = vantry::kit_layout(vantry::kit_one_line(std::move(job), avail - 20));
  const std::string key = std::string(text) + "##icon-line";
  // Sized to the glyph, the gap of 6 and the laid-out text, not the full width, so a tooltip on
  // the response opens only over what is painted.
  vantry::Response r =
      vantry::kit_allocate({14 + 6 + g.size.x, line_height}, ImGui::GetID(key.c_str()), vantry::Sense::hover);
  const vantry::Painter p = vantry::Painter::window();
  const float cy = (r.rect.Min.y + r.rect.Max.y) / 2;
  vantry::kit_paint_glyph(p, {r.rect.Min.x + 7, cy}, glyph, 14, colour);
  vantry::paint_galley(p, {r.rect.Min.x + 20, cy - g.size.y / 2}, g);
  return r;
}

void bullet_lines(std::span<const std::string> texts, vantry::Color colour) {
  const vantry::Painter p = vantry::Painter::window();
  // Only the vertical spacing is removed; the horizontal one is read back from the current style
  // and kept.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
  int index = 0;
  for (const std::string& text : texts) {
    const float avail = available_width();
    vantry::TextJob job;
    job.add(text, vantry::proportional(12), colour);
    job.wrap_width = std::max(avail - 20, 1.0f);
    const auto c = vantry::kit_layout_in_line_height(std::move(job), line_height);
    // A wrapped text makes its item taller, and a short one still gets a full line. The dot is set
    // from line_height and not from this height, so it stays beside the first line.
    const float height = std::max(c.galley.size.y, line_height);
    vantry::Response r = vantry::kit_allocate({avail, height}, vantry::kit_id("bullet", index++), vantry::Sense::hover);
    p.circle({r.rect.Min.x + 20 - 9, r.rect.Min.y + line_height / 2}, 2.5f, colour);
    vantry::paint_galley(p, {r.rect.Min.x + 20, r.rect.Min.y + c.top_offset}, c.galley);
  }
  ImGui::PopStyleVar();
}

float status_badge(ImVec2 pos, std::string_view text, vantry::Color colour) {
  const vantry::Galley g = vantry::kit_layout_plain(text, vantry::proportional(10.5f), colour);
  const float width = g.size.x + 12;
  const vantry::Painter p = vantry::Painter::window();
  p.fill_rect(pos, {pos.x + width, pos.y + 16}, 4, vantry::kit_color_scale(colour, 0.12f));
  vantry::kit_record_role("badge");
  vantry::paint_galley(p, {pos.x + 6, pos.y + (16 - g.size.y) / 2}, g);
  vantry::kit_record_role({});
  // The badge takes no layout space, so the caller needs the width to go on: a text 50 wide
  // returns 62, and draw_rows puts the next badge 70 points along.
  return width;
}

TransferPresses draw_transfer_dialog(TransferDialog& dialog, bool busy, std::size_t ticked,
                                     const std::string& import_label, const std::optional<std::string>& message) {
  TransferPresses presses;
  vantry::DialogSettings settings;
  settings.id = "mb-conn-transfer";
  settings.title = "Import and export connections";
  settings.width = 640;
  settings.margins_inside_border = true;
  // The callbacks hold references to locals of this function, and the flags they set are complete
  // only after this call, which is why close_icon is tested below it.
  const vantry::ModalResponse response = vantry::kit_dialog(
      settings, presses.close_icon, [&] { draw_body(dialog, busy, presses); },
      [&] { draw_footer(dialog, busy, ticked, import_label, message, presses); });
  // The close icon closes without asking the closing rule, which would take an Escape.
  if (!presses.close_icon) presses.should_close = vantry::dialog_should_close(response);
  return presses;
}

}  // namespace mb::ui
