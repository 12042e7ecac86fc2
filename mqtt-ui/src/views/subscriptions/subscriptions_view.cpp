/*
 * Draws one frame of the subscriptions page: a header strip, then either an empty state or an
 * inspector panel and a grid. The selection is first settled against the session's current rows,
 * and one walk of the topics then yields both the counts for the grid and the matched topics for
 * the inspector. Requests leave through ctx.actions, while a click on a row changes only the
 * SubscriptionsViewState. Since the inspector is drawn before the grid, a clicked row reaches it
 * on the next frame.
 */
#include "views/subscriptions/subscriptions_view.hpp"

#include <array>

#include <fmt/format.h>
#include <imgui.h>

#include "vantry/buttons.hpp"
#include "vantry/detail_panel.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/popups.hpp"
#include "vantry/rich_grid.hpp"
#include "views/common/draw.hpp"
#include "views/common/page_frame.hpp"
#include "views/subscriptions/subscription_details.hpp"
#include "views/subscriptions/subscriptions_model.hpp"

namespace mqtt::ui {
namespace {

// Gives whether "Subscribe…" was clicked.
bool header_strip(std::size_t count, bool read_only) {
  static constexpr auto plus = vantry::icon_glyph("plus");
  const vantry::Palette pal = vantry::kit_theme();
  const ImVec2 at = strip_row(32);
  // The absolute placements below move the cursor, so the point where the page continues is saved
  // here and restored before returning.
  const ImVec2 after = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  // Dividing by 2.0f keeps the half pixel: with at.y = 100 the middle is 115.5, so the texts start
  // at 107.5 and the button at 104.5.
  const float mid = at.y + 31 / 2.0f;
  ImGui::SetCursorScreenPos({at.x + 12, mid - 8});
  count_heading(fmt::format("{}", count), "subscriptions");
  ImGui::SameLine(0, 12);
  // SameLine supplies the x after the heading; only y is set again, so both texts start at the
  // same height.
  ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x, mid - 8});
  painted_text("one SUBSCRIBE per Subscription Identifier \u00b7 the broker tags each PUBLISH with the ids it matched",
               vantry::proportional(12), pal[vantry::Role::text_muted]);
  bool clicked = false;
  if (!read_only) {
    vantry::KitButton b;
    b.glyph = std::string(plus.view());
    b.label = "Subscribe\u2026";
    b.kind = vantry::ButtonKind::quiet;
    b.small = true;
    // Measured from the finished button, so its glyph, label and size must be set before this.
    // With a strip 800 wide and a button 100 wide it starts at 690, which leaves 10 at the right
    // edge.
    const float w = vantry::kit_button_width(b);
    ImGui::SetCursorScreenPos({at.x + width - 10 - w, mid - 11});
    clicked = vantry::kit_button(b).clicked;
  }
  ImGui::SetCursorScreenPos(after);
  return clicked;
}

// The order must match the cells of subscription_cells, because the painter uses a column's index
// here to pick its cell there. A column added or moved in one place has to change in the other.
const std::array<vantry::GridColumn, subscription_column_count>& subscription_columns() {
  static const std::array<vantry::GridColumn, subscription_column_count> columns{{
      {std::nullopt, "id", 44, false, false},
      {std::nullopt, "filter", 240, false, true},
      {std::string("asked"), "QoS", 78, true, false},
      {std::nullopt, "granted", 70, true, false},
      {std::nullopt, "NL", 40, false, false},
      {std::nullopt, "RAP", 44, false, false},
      {std::nullopt, "RH", 40, false, false},
      {std::nullopt, "shared", 80, false, false},
      {std::nullopt, "topics", 64, true, false},
      {std::nullopt, "msg/min", 70, true, false},
  }};
  return columns;
}

}  // namespace

void subscriptions_view(MqttViewContext& ctx, SubscriptionsViewState& state) {
  const PageFrame page(ctx);
  if (!page.session()) return;
  const auto& session = *page.session();
  const auto& rows = session.subscription_rows;
  const bool read_only = ctx.profile.safety == SafetyLevel::read_only;
  // Drawn before the check for an empty list, so a connection without subscriptions still offers
  // the button for its first one.
  if (header_strip(rows.size(), read_only)) ctx.actions.emplace_back(ui_request::OpenSubscribeDialog{ctx.profile.id});
  if (rows.empty()) {
    static constexpr auto filter = vantry::icon_glyph("list-filter");
    vantry::kit_empty_state(filter.view(), "No subscriptions", "Subscribe to a filter to see what it brings in.");
    return;
  }
  // Dereferenced without a check because resolve_selection gives none only for an empty list,
  // which has returned above. It also updates the state to name the row it found.
  const std::size_t selected = *resolve_selection(state, rows);
  SubscriptionsFrame frame = subscriptions_frame(session, rows, selected, ctx.now_ms);
  const std::vector<SubscriptionCounts>& counts = frame.counts;

  const auto& chosen = rows[selected];
  // Only selected_topics is moved out of the frame; counts still refers to the vector left in it,
  // which the grid reads below.
  SubscriptionInspectorInputs inputs{chosen,
                                     saved_note(ctx.profile, chosen.filter),
                                     std::move(frame.selected_topics),
                                     subscribe_bytes(session, chosen),
                                     session.is_v5,
                                     read_only};
  InspectorOutcome outcome;
  vantry::InspectorHeader header;
  header.title = chosen.filter;
  header.second = subscription_subtitle(chosen);
  header.copy_text = chosen.filter;
  const vantry::Palette pal = vantry::kit_theme();
  // The profile id in the name keeps the panels of two connections apart; the grid's id below does
  // the same.
  const std::string panel_id = fmt::format("mq-sub-insp{}", ctx.profile.id);
  vantry::InspectorPanel::show(
      panel_id.c_str(), header, [&] { subscription_inspector(inputs, outcome); }, [&] { unsubscribe_footer(pal); });
  // Must follow show, since outcome is filled by the inspector callback passed to it.
  append_inspector_actions(ctx.actions, ctx.profile.id, chosen.filter, outcome);

  vantry::RichGrid grid;
  const std::string grid_id = fmt::format("mq-subs{}", ctx.profile.id);
  grid.id = ImGui::GetID(grid_id.c_str());
  grid.columns = subscription_columns();
  grid.row_count = rows.size();
  grid.theme = pal;
  grid.selected_row = selected;
  grid.cell_painter = [&](const vantry::GridCellCtx& cell) {
    // Checked before indexing because rows and counts are both read at cell.row; counts has one
    // element for each row.
    if (cell.row >= rows.size() || cell.column >= subscription_column_count) return;
    const SubCell c = subscription_cells(rows[cell.row], counts[cell.row])[cell.column];
    vantry::grid_cell_text(cell, c.text, vantry::monospace(12.5f), pal[c.role]);
  };
  const vantry::RichGridResponse r = grid.show();
  // Stores the subscription's identifier or filter, not the row number, so the selection follows
  // it when the rows are reordered.
  if (r.clicked && *r.clicked < rows.size()) select_row(state, rows[*r.clicked]);
}

}  // namespace mqtt::ui
