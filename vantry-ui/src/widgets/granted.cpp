/*
 * Shows what was requested, what was granted and what holds in the end, as a five-column grid or
 * as a compact list of lines. Each row is first turned into styled text runs, by
 * granted_table_runs for the grid's three middle cells and by granted_list_runs for a list line;
 * text_runs_job then gives the runs their colours from the palette. granted_table picks the form
 * and reports through its out parameter. Both forms report the hovered row, but only the grid
 * reports clicks.
 */
#include "vantry/granted.hpp"

#include <algorithm>

#include "vantry/record.hpp"
#include "vantry/response.hpp"

namespace vantry {

namespace {
constexpr const char* kDash = "\xE2\x80\x94";   // —
constexpr const char* kArrow = " \xE2\x86\x92 "; // " → "

std::string with_unit(const std::string& text, const std::string& unit) { return unit.empty() ? text : text + unit; }
// Bytes above 3 count as 3 before the cast, so 7 gives the same style as 3.
RunStyle requested_style(std::uint8_t b) { return static_cast<RunStyle>(std::min<std::uint8_t>(b, 3)); }
}  // namespace

// The cells are requested, granted and in effect. A revised row with "100" requested, "60"
// granted, unit "s" and no in_effect reads "100s", "60s", and "60s" again in emphasis.
std::array<TextRun, 3> granted_table_runs(const GrantRow& r) {
  std::array<TextRun, 3> out;
  if (!r.requested) out[0] = text_run(kDash, RunStyle::faint);
  else if (r.requested_faint == 1) out[0] = text_run(*r.requested, RunStyle::faint);
  else out[0] = text_run(with_unit(*r.requested, r.unit), RunStyle::plain);

  switch (r.verdict) {
    // A value the peer sent is always shown; the dash means it sent none.
    case GrantVerdict::none:
      out[1] = r.granted ? text_run(with_unit(*r.granted, r.unit), RunStyle::plain) : text_run(kDash, RunStyle::faint);
      break;
    case GrantVerdict::as_requested:
      out[1] = r.granted ? text_run(with_unit(*r.granted, r.unit), RunStyle::plain)
                         : text_run("not sent: as requested", RunStyle::faint);
      break;
    case GrantVerdict::revised:
    case GrantVerdict::accepted:
      out[1] = r.granted ? text_run(with_unit(*r.granted, r.unit), RunStyle::plain) : text_run(kDash, RunStyle::faint);
      break;
    case GrantVerdict::absent:
      out[1] = r.granted ? text_run("absent: " + with_unit(*r.granted, r.unit), RunStyle::faint)
                         : text_run("absent", RunStyle::faint);
      break;
    case GrantVerdict::unsupported:
      out[1] = r.granted ? text_run(with_unit(*r.granted, r.unit), RunStyle::plain) : text_run("0", RunStyle::plain);
      break;
  }

  // The verdict alone sets the third cell's style; the text is chosen separately below.
  RunStyle s = RunStyle::faint;
  switch (r.verdict) {
    case GrantVerdict::none: case GrantVerdict::as_requested: case GrantVerdict::absent: s = RunStyle::faint; break;
    case GrantVerdict::revised: case GrantVerdict::unsupported: s = RunStyle::emphasis; break;
    case GrantVerdict::accepted: s = RunStyle::plain; break;
  }
  // The first source that applies wins. A ready in_effect text is shown without the unit. The
  // unsupported test stands before the granted one, so a row with both says "unsupported" here
  // while its second cell still shows the value.
  if (r.in_effect) out[2] = text_run(*r.in_effect, s);
  else if (r.verdict == GrantVerdict::none && !r.granted) out[2] = text_run(kDash, RunStyle::faint);
  else if (r.verdict == GrantVerdict::unsupported) out[2] = text_run("unsupported", s);
  else if (r.granted) out[2] = text_run(with_unit(*r.granted, r.unit), s);
  else if (r.requested) out[2] = text_run(with_unit(*r.requested, r.unit), s);
  else out[2] = text_run(kDash, RunStyle::faint);
  return out;
}

// One line: the requested value, an arrow, then the outcome. The unit follows the outcome, not the
// requested value, so "100" revised to "60" with unit "s" gives the runs "100", the arrow, "60"
// and "s".
std::vector<TextRun> granted_list_runs(const GrantRow& r) {
  std::vector<TextRun> out;
  if (r.requested) out.push_back(text_run(*r.requested, requested_style(r.requested_faint)));
  else out.push_back(text_run("-", RunStyle::faint));
  out.push_back(text_run(kArrow, RunStyle::faint));
  // Both arms are members of the row, so this binds to one of them without a copy.
  const std::optional<std::string>& value = r.granted ? r.granted : r.requested;
  auto unit = [&] {
    if (!r.unit.empty()) out.push_back(text_run(r.unit, RunStyle::plain));
  };
  auto as_requested = [&] {
    if (value) {
      out.push_back(text_run(*value, RunStyle::plain));
      unit();
    } else {
      out.push_back(text_run("-", RunStyle::faint));
    }
  };
  switch (r.verdict) {
    case GrantVerdict::none:
      out.push_back(r.granted ? text_run(*r.granted, RunStyle::plain) : text_run("-", RunStyle::faint));
      unit();
      break;
    case GrantVerdict::as_requested:
    case GrantVerdict::accepted: as_requested(); break;
    case GrantVerdict::revised:
      if (r.granted) {
        out.push_back(text_run(*r.granted, RunStyle::emphasis));
        unit();
      } else {
        // With no granted value the outcome is the requested one, in plain style since there is no
        // changed number to stress.
        as_requested();
      }
      break;
    case GrantVerdict::absent:
      if (r.granted) {
        out.push_back(text_run(*r.granted, RunStyle::plain));
        unit();
        out.push_back(text_run(" server default", RunStyle::faint));
      } else {
        as_requested();
      }
      break;
    case GrantVerdict::unsupported:
      out.push_back(text_run(r.granted ? *r.granted : std::string("unsupported"), RunStyle::emphasis));
      break;
  }
  return out;
}

// The order is fixed: the table's cell painter treats column 0 as the name, 4 as the note, and 1
// to 3 as the runs.
std::vector<GridColumn> granted_columns(const std::array<GrantHeader, 5>& h) {
  static constexpr float widths[5] = {180, 170, 190, 160, 200};
  static constexpr bool grows[5] = {false, false, true, false, true};
  std::vector<GridColumn> cols;
  for (int i = 0; i < 5; ++i) cols.push_back({h[i].suffix, h[i].title, widths[i], false, grows[i]});
  return cols;
}

void granted_table(GrantedTableResult& out, const GrantedTable& t) {
  Palette pal = kit_theme();
  float avail = std::max(ImGui::GetContentRegionAvail().x, 0.0f);
  if (t.form == GrantedForm::table) {
    auto cols = granted_columns(t.headers);
    // The child is as tall as all its rows and the header, so it has nothing to scroll and leaves
    // the wheel to the window around it.
    float h = static_cast<float>(t.rows.size()) * kGridRowHeight + kGridHeaderHeight;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    bool open = ImGui::BeginChild(ImHashStr("granted-area", 0, t.id), {std::max(avail, 1.0f), h}, false,
                                  ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    // BeginChild has read the padding by now; popping here keeps it from reaching windows opened
    // inside.
    ImGui::PopStyleVar();
    if (open) {
      RichGrid grid;
      grid.id = t.id;
      grid.columns = cols;
      grid.row_count = t.rows.size();
      grid.theme = pal;
      grid.selected_row = t.selected;
      grid.cell_painter = [&](const GridCellCtx& c) {
        const GrantRow& r = t.rows[c.row];
        if (c.column == 0) grid_cell_text(c, r.name, proportional(12), pal[Role::text]);
        else if (c.column == 4) grid_cell_text(c, r.note, proportional(12), pal[Role::text_faint]);
        else {
          // Column 1 is run 0, so the index is the column less one.
          auto runs = granted_table_runs(r);
          grid_cell_text_job(c, text_runs_job(std::span<const TextRun>(&runs[c.column - 1], 1), pal));
        }
      };
      RichGridResponse g = grid.show();
      out.hovered = g.hovered;
      out.clicked = g.clicked;
    }
    ImGui::EndChild();
    return;
  }
  // List lines sense hover only, so a click left in the result must not linger.
  out.clicked.reset();
  Painter p = Painter::window();
  for (std::size_t i = 0; i < t.rows.size(); ++i) {
    const GrantRow& r = t.rows[i];
    auto runs = granted_list_runs(r);
    TextJob job = text_runs_job(runs, pal);
    // Room for the value beside the label: 300 wide with a label of 100 leaves 188. The floor of
    // 40 holds in a narrow window.
    job.wrap_width = std::max(avail - t.label_width - 12, 40.0f);
    Galley g = kit_layout(std::move(job));
    std::uint64_t idx = i;
    // Seeded with the table's id, so lines of two tables in one window do not collide.
    ImGuiID lid = ImHashData(&idx, sizeof idx, ImHashStr("line", 0, t.id));
    Response line = kit_allocate({avail, std::max(g.size.y + 8, 23.0f)}, lid, Sense::hover);
    if (line.hovered) out.hovered = i;
    // Skipped only after the allocation, so lines out of view still take up their height.
    if (!line.visible) continue;
    float top = line.rect.Min.y;
    p.hline(line.rect.Min.x, line.rect.Max.x, top + 0.5f, pal[Role::band]);
    Galley name = kit_layout_plain(r.name, proportional(11), pal[Role::text_muted]);
    // The name is centred in the first 23 of the line, the value in the whole line; beside a
    // wrapped value the name stays at the top.
    paint_galley(p, {line.rect.Min.x + 10, top + 11.5f - name.size.y / 2}, name);
    paint_galley(p, {line.rect.Min.x + t.label_width, (line.rect.Min.y + line.rect.Max.y) / 2 - g.size.y / 2}, g);
  }
}

}  // namespace vantry
