// The watch-list page's draw.
#include "views/watch/watch_page.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "actions/slots.hpp"
#include "views/items/items_model.hpp"
#include "views/common/page_strips.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/response.hpp"
#include "vantry/rows.hpp"
#include "vantry/text.hpp"

namespace opc::ui::views {

using vantry::Role;

namespace {

constexpr auto glyph_warning = vantry::icon_glyph("alert-triangle");

// One 26-pt row across the width with the band line under it.
vantry::Response list_row(int index) {
  const vantry::Palette theme = vantry::kit_theme();
  ImGui::PushID(index);
  const vantry::Response r =
      vantry::kit_allocate({ImGui::GetContentRegionAvail().x, 26}, ImGui::GetID("watch-row"), vantry::Sense::hover);
  ImGui::PopID();
  vantry::Painter::window().hline(r.rect.Min.x, r.rect.Max.x, r.rect.Max.y - 0.5f, theme[Role::band]);
  return r;
}

// x is an offset from the row's left edge, while right_edge is returned in screen coordinates;
// callers subtract row.Min.x before passing it on as an offset. A width of zero or less is raised
// to 1.
void paint_left(const ImRect& row, float x, std::string_view text, vantry::FontId font, vantry::Color colour, float max_w,
                float* right_edge = nullptr) {
  const vantry::Galley g = vantry::kit_layout_text(text, font, colour, std::max(1.0f, max_w));
  vantry::paint_galley(vantry::Painter::window(), {row.Min.x + x, row.GetCenter().y - g.size.y / 2}, g);
  if (right_edge) *right_edge = row.Min.x + x + g.size.x;
}

// Lays the chips out from left to right and wraps them by hand. The group makes a wrapped line
// start at the same 12-point indent as the first one.
void chips(const WatchPageInput& page, std::size_t count) {
  const vantry::Palette theme = vantry::kit_theme();
  ImGui::Dummy({0, 8});
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 12);
  ImGui::BeginGroup();
  const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x - 12;
  int i = 0;
  for (const WatchChip& chip : watch_status_chips(page, count)) {
    const vantry::Galley text = vantry::kit_layout_plain(chip.text, vantry::proportional(12), theme[Role::text_muted]);
    // The glyph takes 12 and the gap 6, which is why the text is painted at 18 below.
    const ImVec2 size{12 + 6 + text.size.x, std::max(12.0f, text.size.y)};
    if (i > 0) {
      ImGui::SameLine(0, 14);
      // SameLine has already moved the cursor to where the chip would go, so its right end can be
      // tested. With the limit at 400, a chip of 120 starting at 300 would reach 420 and goes to
      // the next line. The first chip is never wrapped.
      if (ImGui::GetCursorScreenPos().x + size.x > right) ImGui::NewLine();
    }
    ImGui::PushID(i++);
    const vantry::Response r = vantry::kit_allocate(size, ImGui::GetID("chip"), vantry::Sense::hover);
    ImGui::PopID();
    vantry::kit_paint_glyph(vantry::Painter::window(), {r.rect.Min.x + 6, r.rect.GetCenter().y}, chip.glyph, 12,
                            theme[chip.colour]);
    vantry::paint_galley(vantry::Painter::window(), {r.rect.Min.x + 18, r.rect.GetCenter().y - text.size.y / 2}, text);
  }
  ImGui::EndGroup();
  ImGui::Dummy({0, 8});
}

}  // namespace

void watch_error_banner(std::string_view error) {
  const vantry::Palette theme = vantry::kit_theme();
  status_banner("watch-error", korv::Severity::error, theme[Role::danger], watch_error_title, error);
}

// Uses only the raw file text, so it also serves a file whose list failed to parse. The full size
// is allocated at once to give the scroll range, and then just the lines inside the clip rectangle
// are painted.
void watch_file_view(std::string_view path, const WatchPageInput& page) {
  const vantry::Palette theme = vantry::kit_theme();
  vantry::kit_section_bar(path_title(path), "the file on disk", false);
  // The area holds every line; only the lines in view are coloured and laid out.
  const vantry::Galley probe = vantry::kit_layout_plain("M", vantry::monospace(12), theme[Role::text]);
  // The line height is a divisor below, so it must not be zero.
  const float line_h = std::max(probe.size.y, 1.0f);
  const std::size_t count = page.file_text.line_count();
  // The width is the widest line times the width of one monospace character. The extras are
  // margins: 12 on each side, 8 above and below. With 1000 lines of 15 the height is 15016.
  const ImVec2 size{static_cast<float>(page.file_text.widest()) * probe.size.x + 24,
                    static_cast<float>(count) * line_h + 16};
  const vantry::Response area = vantry::kit_allocate(size, ImGui::GetID("watch-file"), vantry::Sense::hover);
  const ImRect clip = ImGui::GetCurrentWindow()->ClipRect;
  const float top = area.rect.Min.y + 8;
  // Leaves when no line is in view. This also guarantees that clip.Max.y lies below top, so the
  // quotient turned into an unsigned count for last is positive.
  if (count == 0 || clip.Max.y <= top || clip.Min.y >= top + static_cast<float>(count) * line_h) return;
  // With lines of 15 and a clip running from 400 to 1000 below top, first is 26 and last is 67 + 1
  // = 68. When the clip starts above the text the quotient is negative, and it is raised to 0
  // before the conversion to unsigned.
  const auto first = static_cast<std::size_t>(std::max(0.0f, std::floor((clip.Min.y - top) / line_h)));
  const std::size_t last = std::min(count, static_cast<std::size_t>(std::ceil((clip.Max.y - top) / line_h)) + 1);
  page.file_text.for_each_line(first, last, [&](std::size_t i, std::string_view line) {
    vantry::TextJob job;
    for (const FileRun& r : watch_file_runs(line)) job.add(r.text, vantry::monospace(12), theme[r.colour]);
    // A blank line has nothing to lay out. Skipping it shifts no other line, as each is placed by
    // its own number i.
    if (job.sections.empty()) return;
    const vantry::Galley g = vantry::kit_layout(std::move(job));
    vantry::paint_galley(vantry::Painter::window(), {area.rect.Min.x + 12, top + static_cast<float>(i) * line_h}, g);
  });
}

void watch_reading_line(std::string_view text) {
  const vantry::Palette theme = vantry::kit_theme();
  ImGui::Dummy({0, 12});
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 12);
  vantry::kit_paragraph(text, vantry::proportional(13), theme[Role::text_muted]);
}

// Draws the sections from top to bottom with zero item spacing, so that rows and bars touch. Both
// ways out must pop the style variable.
void watch_list_page(const WatchPageInput& page, const LiveModel& model, std::string_view path) {
  const vantry::Palette theme = vantry::kit_theme();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  // This test has to come before the list is dereferenced. On a reading error the page holds the
  // banner and the file text only.
  if (!page.list) {
    watch_error_banner(page.list.error());
    watch_file_view(path, page);
    ImGui::PopStyleVar();
    return;
  }
  const KeptWatchList& list = *page.list;
  chips(page, list.size());
  const WatchItems items = watch_items(list, page, model, path);
  vantry::kit_section_bar(fmt::format("Items \xC2\xB7 {}", list.size()), items.note, false);
  int index = 0;
  for (const WatchItemRow& row : items.rows) {
    const vantry::Response r = list_row(index++);
    const float width = r.rect.GetWidth();
    float label_end = 0;
    paint_left(r.rect, 12, row.label, vantry::proportional(13), theme[Role::text], width * 0.3f, &label_end);
    // The right text is measured before the node is placed, because the node gets what is left
    // between label and value. In a row 600 wide from 0, a label ending at 150 and a value of 80
    // leave 494 - 164 = 330.
    float right_left = r.rect.Max.x - 12;
    if (row.right) {
      const vantry::Galley g = vantry::kit_layout_plain(*row.right, vantry::monospace(12.5f), theme[row.right_colour]);
      right_left = r.rect.Max.x - 12 - g.size.x;
      vantry::paint_galley(vantry::Painter::window(), {right_left, r.rect.GetCenter().y - g.size.y / 2}, g);
      right_left -= 14;
    }
    const float space = right_left - (label_end + 14);
    // A node with 40 points or less is left out instead of being squeezed in.
    if (row.node && space > 40)
      paint_left(r.rect, label_end + 14 - r.rect.Min.x, *row.node, vantry::monospace(12), theme[Role::text_faint], space);
  }
  if (items.more) vantry::kit_paragraph(*items.more, vantry::proportional(12), theme[Role::text_faint]);
  if (page.opened_on) {
    // May come back null when the connection is no longer in the model; alias_rows accepts that.
    const LiveConnection* opened = find_connection(model, *page.opened_on);
    vantry::kit_section_bar("Resolve", "on " + page.server_name, false);
    for (const AliasRow& a : alias_rows(list, opened)) {
      const vantry::Response r = list_row(index++);
      float uri_end = 0;
      paint_left(r.rect, 12, a.alias, vantry::monospace(12), theme[Role::purple], 110);
      paint_left(r.rect, 130, a.uri, vantry::monospace(12), theme[Role::text], r.rect.GetWidth() / 2, &uri_end);
      const vantry::Galley g = vantry::kit_layout_plain(a.right, vantry::proportional(12), theme[a.right_colour]);
      // Right-aligned unless the URI reaches too far, in which case the text starts 16 after it.
      // In a row 600 wide from 0, a URI ending at 430 and a text of 200 give max(446, 388) = 446.
      const float x = std::max(uri_end + 16, r.rect.Max.x - 12 - g.size.x);
      vantry::paint_galley(vantry::Painter::window(), {x, r.rect.GetCenter().y - g.size.y / 2}, g);
    }
    if (!page.not_resolved.empty()) {
      vantry::kit_section_bar("Not resolved", "these items were not subscribed", false);
      for (const auto& [node, reason] : page.not_resolved) {
        const vantry::Response r = list_row(index++);
        vantry::kit_paint_glyph(vantry::Painter::window(), {r.rect.Min.x + 20, r.rect.GetCenter().y}, glyph_warning.view(),
                                12, theme[Role::warning]);
        float node_end = 0;
        paint_left(r.rect, 34, node, vantry::proportional(13), theme[Role::text], r.rect.GetWidth() * 0.4f, &node_end);
        const float node_w = node_end - (r.rect.Min.x + 34);
        // The reason starts 14 after the node, and the 28 covers that gap plus a right margin of
        // 14. At a row width of 600 and a node of 200 it gets 338. In a narrow row it still gets
        // 60, even if that runs past the margin.
        paint_left(r.rect, node_end + 14 - r.rect.Min.x, reason, vantry::proportional(12), theme[Role::text_muted],
                   std::max(60.0f, r.rect.GetWidth() - 34 - node_w - 28));
      }
    }
  }
  watch_file_view(path, page);
  ImGui::PopStyleVar();
}

}  // namespace opc::ui::views
