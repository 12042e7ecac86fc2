/*
 * Draws the import pane's list and applies clicks to the choice. The shared state is
 * `plan.selection`, a set of indices into `plan.rows`; the two click functions insert only rows
 * that pass `importable`. The drawing functions read that set on each call, hand a click to the
 * matching click function and keep no state of their own.
 */
#include "frame/transfer/import_list.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "frame/transfer/import_row_cell.hpp"
#include "vantry/choices.hpp"
#include "vantry/paint.hpp"
#include "vantry/text.hpp"

namespace korvel {

std::string import_selected_text(const ImportPlan& plan) {
  return fmt::format("{} of {} selected", plan.selection.size(), plan.rows.size());
}

bool import_all_selected(const ImportPlan& plan) {
  // Compares counts, not members, which holds only while the selection contains nothing but
  // importable rows. With 5 rows of which 1 has an error, 4 ticks count as all, while the text
  // reads "4 of 5 selected".
  const auto selectable = static_cast<std::size_t>(std::count_if(plan.rows.begin(), plan.rows.end(), importable));
  return selectable > 0 && plan.selection.size() == selectable;
}

void import_select_all_click(ImportPlan& plan) {
  // Read before the clear, since the answer depends on the selection's size.
  const bool all = import_all_selected(plan);
  plan.selection.clear();
  if (all) return;
  for (std::size_t i = 0; i < plan.rows.size(); ++i)
    if (importable(plan.rows[i])) plan.selection.insert(i);
}

void import_row_click(ImportPlan& plan, std::size_t index) {
  if (index >= plan.rows.size() || !importable(plan.rows[index])) return;
  // `erase` returns how many indices it removed, so 0 means the row was not ticked and goes in.
  if (!plan.selection.erase(index)) plan.selection.insert(index);
}

const std::string& import_row_note(const ImportRow& row) {
  if (row.error) return *row.error;
  if (row.note) return *row.note;
  return row.summary;
}

void import_select_all_row(ImportPlan& plan) {
  const vantry::Palette pal = vantry::kit_theme();
  const bool any = std::any_of(plan.rows.begin(), plan.rows.end(), importable);
  bool ticked = import_all_selected(plan);
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  if (vantry::kit_checkbox(ticked, "Select all", vantry::proportional(12), true, 14, any).clicked && any)
    import_select_all_click(plan);
  // Laid out after the click is handled, so the count is already the new one.
  const vantry::Galley count =
      vantry::kit_layout_plain(import_selected_text(plan), vantry::proportional(12), pal[vantry::Role::text_muted]);
  const float cy = (start.y + ImGui::GetItemRectMax().y) / 2;
  vantry::paint_galley(vantry::Painter::window(), {start.x + width - count.size.x, std::round(cy - count.size.y / 2)},
                       count);
}

void import_list(ImportPlan& plan) {
  const vantry::Palette pal = vantry::kit_theme();
  // Applied after the loop, so one pass draws all rows from the same selection.
  std::optional<std::size_t> clicked;
  for (std::size_t i = 0; i < plan.rows.size(); ++i) {
    const ImportRow& row = plan.rows[i];
    ImGui::PushID(static_cast<int>(i));
    if (import_row_cell_draw(i, row, plan.selection.contains(i))) clicked = i;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    // Reserves the 16 high note line; the text is then painted over it from the saved position, 24
    // in from the left.
    ImGui::Dummy({width, 16});
    vantry::TextJob job;
    job.add(import_row_note(row), vantry::monospace(11), pal[vantry::Role::text_faint]);
    const vantry::Galley g = vantry::kit_layout(vantry::kit_one_line(std::move(job), width - 24));
    vantry::paint_galley(vantry::Painter::window(), {at.x + 24, std::round(at.y + (16 - g.size.y) / 2)}, g);
    ImGui::PopID();
  }
  if (clicked) import_row_click(plan, *clicked);
}

}  // namespace korvel
