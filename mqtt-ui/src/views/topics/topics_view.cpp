/*
 * Draws the topics page for one frame and turns its clicks into page state or queued actions. The
 * strips edit the segment and the filter in the page state, the topic index is brought up to date
 * from them, and the header, inspector and grid then take their rows from that index. The index
 * follows the state once before the strips, which show its counts, and again after them, so that
 * the rows, the export and the selection fit what was just chosen. Topic pointers are used within
 * the frame only, while the selection is kept by name.
 */
#include "views/topics/topics_view.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <imgui.h>

#include "korv/downloads.hpp"
#include "korv/text/durations.hpp"
#include "vantry/buttons.hpp"
#include "vantry/choices.hpp"
#include "vantry/detail_panel.hpp"
#include "vantry/inputs.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/popups.hpp"
#include "vantry/rich_grid.hpp"
#include "views/common/disconnected.hpp"
#include "views/common/draw.hpp"
#include "views/common/fitted_columns.hpp"
#include "views/common/payload_cell.hpp"
#include "views/topics/details_panes.hpp"
#include "views/topics/payload_model.hpp"
#include "views/topics/topic_details.hpp"
#include "views/topics/topic_index.hpp"
#include "views/topics/topics_model.hpp"

namespace mqtt::ui {

using mqtt::engine::TopicEntry;

namespace {

using vantry::Role;

vantry::KitButton button(std::string_view glyph, std::string label, vantry::ButtonKind kind) {
  return icon_button_of(glyph, std::move(label), kind, false);
}

// The clicks are handed back rather than acted on in the strip, so that the export runs after the
// index has followed a segment or filter changed in the same frame.
struct StripClicks {
  bool export_csv = false;
  bool packets = false;
};

// The cursor that strip_row leaves is saved in `after` and put back at the end, because placing
// the controls freely moves it and the next strip starts from it. The other two strips do the
// same.
StripClicks segment_strip(TopicsPageState& state, const std::array<std::uint64_t, 5>& counts) {
  static constexpr auto download = vantry::icon_glyph("download");
  static constexpr auto arrows = vantry::icon_glyph("arrow-left-right");
  const ImVec2 at = strip_row(38);
  const ImVec2 after = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  const float mid = at.y + (38 - 1) / 2.0f;
  std::array<vantry::SegItem<std::uint8_t>, 5> items{};
  // Each item's value is its own index, so the labels, the counts and the segment constants must
  // share one order.
  for (std::uint8_t i = 0; i < items.size(); ++i) {
    items[i].label = std::string(segment_labels[i]);
    items[i].secondary = fmt::format("{}", counts[i]);
    items[i].value = i;
  }
  ImGui::SetCursorScreenPos({at.x + 10, mid - 14});
  segmented_choice(state.segment, items);
  StripClicks clicks;
  float right = at.x + width - 8;
  // Buttons are placed from the right edge inwards: each call moves `right` by the button's width,
  // then by a gap of 4. The first one placed is the rightmost, so Packets stands to the right of
  // Export CSV.
  const auto place = [&](const vantry::KitButton& b) {
    right -= vantry::kit_button_width(b);
    ImGui::SetCursorScreenPos({right, mid - 14});
    right -= 4;
    return vantry::kit_button(b).clicked;
  };
  clicks.packets = place(button(arrows.view(), "Packets", vantry::ButtonKind::quiet));
  clicks.export_csv = place(button(download.view(), "Export CSV", vantry::ButtonKind::quiet));
  ImGui::SetCursorScreenPos(after);
  return clicks;
}

// Gives whether "Publish…" was clicked.
bool filter_strip(TopicsPageState& state, bool read_only) {
  static constexpr auto send = vantry::icon_glyph("send");
  const ImVec2 at = strip_row(46);
  const ImVec2 after = ImGui::GetCursorScreenPos();
  const float available = ImGui::GetContentRegionAvail().x - 24;
  // Room of 112 is kept for the Publish button when it is shown. A strip 400 wide leaves 376 and
  // gives a field of 264, one 800 wide is capped at 520, and a very narrow one still gets 120.
  const float field = std::clamp(read_only ? available : available - 112, 120.0f, 520.0f);
  ImGui::SetCursorScreenPos({at.x + 12, at.y + 8});
  vantry::kit_form_row("filter", state.filter, field, false);
  bool clicked = false;
  if (!read_only) {
    ImGui::SameLine(0, 8);
    // SameLine supplies the x after the field; y is taken from the top of the strip, so the
    // button's height does not depend on the row the field left behind.
    ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x, at.y + 9});
    clicked = vantry::kit_button(button(send.view(), "Publish\u2026", vantry::ButtonKind::primary)).clicked;
  }
  ImGui::SetCursorScreenPos(after);
  return clicked;
}

// Call this after the second follow: the count is of the rows the segment and filter let through,
// and the wildcard hint depends on the filter the index last read.
void header_strip(const mqtt::engine::MqttSessionRecord& session, const TopicIndex& index, std::int64_t now) {
  static constexpr auto pin = vantry::icon_glyph("pin");
  const vantry::Palette pal = vantry::kit_theme();
  const ImVec2 at = strip_row(32);
  const ImVec2 after = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  const float mid = at.y + 31 / 2.0f;
  vantry::TextJob count;
  count.add(korv::group_digits(index.size()), vantry::kit_font(12), pal[Role::text]);
  count.add(" topics", vantry::proportional(12), pal[Role::text_muted], 1);
  const vantry::Galley heading = vantry::kit_layout(std::move(count));
  vantry::paint_galley(vantry::Painter::window(), {at.x + 12, mid - heading.size.y / 2}, heading);
  float x = at.x + 12 + heading.size.x + 12;
  // Each text starts at x and pushes x on by its own width plus 12, so the wildcard hint lands
  // behind the rate line however long that is.
  const auto muted = [&](std::string_view text) {
    const vantry::Galley g = vantry::kit_layout_plain(text, vantry::proportional(12), pal[Role::text_muted]);
    vantry::paint_galley(vantry::Painter::window(), {x, mid - g.size.y / 2}, g);
    x += g.size.x + 12;
  };
  muted(rate_line(index.rate(now), session.subscription_rows.size()));
  if (index.filter().wildcard) muted("MQTT wildcards: + one level, # the rest");
  const vantry::Galley legend = vantry::kit_layout_plain("retained on the broker", vantry::proportional(12), pal[Role::text_faint]);
  // The legend is measured first so that it can end 10 short of the right edge: in a strip 800
  // wide, a text of 120 starts at 670 and the pin is centred at 660.
  const float legend_x = at.x + width - 10 - legend.size.x;
  vantry::kit_paint_glyph(vantry::Painter::window(), {legend_x - 10, mid}, pin.view(), 12, pal[Role::text_faint]);
  vantry::paint_galley(vantry::Painter::window(), {legend_x, mid - legend.size.y / 2}, legend);
  ImGui::SetCursorScreenPos(after);
}

// What "last payload" keeps when the grid beside the inspector is narrower than the columns.
constexpr float least_payload_width = 120;

// A column is known by its position: topic_cell switches on the same index, so adding or moving an
// entry here means renumbering the cases there.
const std::array<vantry::GridColumn, 7>& topic_columns() {
  static const std::array<vantry::GridColumn, 7> columns{{
      {std::nullopt, "", 30, false, false},
      {std::nullopt, "topic", 250, false, false},
      {std::nullopt, "last payload", 170, false, true},
      {std::nullopt, "QoS", 46, true, false},
      {std::nullopt, "msg/s", 60, true, false},
      {std::nullopt, "messages", 80, true, false},
      {std::nullopt, "age", 64, false, false},
  }};
  return columns;
}

void topic_cell(const vantry::GridCellCtx& cell, const TopicEntry& t, const mqtt::engine::MqttSessionRecord& session,
                std::int64_t now, const vantry::Palette& pal) {
  static constexpr auto pin = vantry::icon_glyph("pin");
  const vantry::Color text = pal[Role::text], faint = pal[Role::text_faint];
  switch (cell.column) {
    case 0:
      // retained_command only changes the pin's colour; without retained_present no pin is drawn
      // at all.
      if (t.retained_present)
        vantry::kit_paint_glyph(cell.painter, cell.rect.GetCenter(), pin.view(), 12,
                                t.retained_command ? pal[Role::danger] : faint);
      break;
    case 1: vantry::grid_cell_text_job(cell, topic_path_job(vantry::TextJob{}, t.name, text, faint)); break;
    case 2:
      // Before the first message the payload and age cells stay blank, whereas the QoS cell reads
      // "0".
      if (t.last) {
        const auto kept = whole_characters({t.last->payload.data(), t.last->payload.size()}, t.last->cut);
        vantry::grid_cell_text_job(cell, payload_cell_text(session.sparkplug, t.name, kept, pal));
      }
      break;
    case 3: vantry::grid_cell_text(cell, qos_cell_text(t), vantry::monospace(12.5f), text); break;
    case 4: {
      const double rate = topic_rate(t, now);
      // The colour uses the same "above zero" test as rate_cell_text, so a plain "0" is drawn
      // faint.
      vantry::grid_cell_text(cell, rate_cell_text(rate), vantry::monospace(12.5f), rate > 0 ? text : faint);
      break;
    }
    case 5: vantry::grid_cell_text(cell, korv::group_digits(t.messages), vantry::monospace(12.5f), text); break;
    case 6:
      if (t.last)
        vantry::grid_cell_text(cell, korv::age_text(now - t.last->time_ms), vantry::monospace(12.5f),
                               age_warns(t, now) ? pal[Role::warning] : faint);
      break;
    default: break;
  }
}

}  // namespace

void mqtt_topics_view(MqttViewContext& ctx, TopicsPageState& state, const std::vector<MqttTopicMap>& maps) {
  // ImGui's style stack must balance, so each way out of this function, the two early returns
  // included, has to pop this value.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  const auto* session = ctx.session;
  // A session that is not connected but still holds topics gets the full page, so what it received
  // stays readable. The null test must come first, since the rest reads the session.
  if (!session || (session->phase.tag != mqtt::engine::PhaseTag::Connected && session->topics.empty())) {
    disconnected_notice(ctx.profile, session);
    ImGui::PopStyleVar();
    return;
  }
  const bool read_only = ctx.profile.safety == SafetyLevel::read_only;
  TopicIndex& index = topic_index_for(*session, state);
  index.follow(*session, state.segment, state.filter);
  const StripClicks clicks = segment_strip(state, index.counts());
  const bool publish = filter_strip(state, read_only);
  // The strip may have changed the segment or the filter.
  index.follow(*session, state.segment, state.filter);
  header_strip(*session, index, ctx.now_ms);
  if (clicks.packets) ctx.actions.emplace_back(packets_page_request(ctx.profile.id, std::nullopt));
  if (publish) ctx.actions.emplace_back(ui_request::OpenPublishDialog{OpenPublish{ctx.profile.id, std::nullopt, std::nullopt, false, 0, false, false}});
  // The file is written right here, during the frame; only the notice that tells the outcome is
  // queued.
  if (clicks.export_csv) ctx.actions.emplace_back(export_topics(korv::downloads_folder(), session->conn, ctx.now_ms, index.rows()));

  std::optional<std::size_t> selected_row = index.settle(state);
  TopicRef selected = selected_row ? index.row(*selected_row) : nullptr;
  if (selected_row && !selected) {
    // The table lost a listed topic since the index was built: build it again.
    index.follow(*session, state.segment, state.filter);
    selected_row = index.settle(state);
    selected = selected_row ? index.row(*selected_row) : nullptr;
  }
  // Reached with no rows, or when the topic is still missing after the one rebuild. Past this
  // point `selected` is not null, which the inspector code relies on.
  if (!selected) {
    static constexpr auto rss = vantry::icon_glyph("rss");
    vantry::kit_empty_state(rss.view(), "No topic matches", empty_rows_text(state.filter));
    ImGui::PopStyleVar();
    return;
  }
  const vantry::Palette pal = vantry::kit_theme();

  vantry::InspectorHeader header;
  header.title = inspector_title(selected->name);
  header.second = inspector_subtitle(*selected);
  header.second_mono = true;
  header.copy_text = selected->name;
  vantry::InspectorPanel::show("mq-topic-insp", header, [&] {
    topic_detail_row(inspector_content_line(*selected), pal, selected->retained_present);
    topic_inspector(ctx, state, *session, *selected, maps);
  });

  vantry::RichGrid grid;
  grid.id = ImGui::GetID("mq-topics");
  const std::vector<vantry::GridColumn> columns =
      fitted_columns(topic_columns(), grid_visible_width(index.size()), least_payload_width);
  grid.columns = columns;
  grid.row_count = index.size();
  grid.theme = pal;
  grid.selected_row = selected_row;
  // A row can lose its topic between listing and drawing; its cells are then left blank. The
  // lambda captures locals by reference, so it may run only while this function does, as it does
  // inside grid.show().
  grid.cell_painter = [&](const vantry::GridCellCtx& cell) {
    if (TopicRef t = index.row(cell.row)) topic_cell(cell, *t, *session, ctx.now_ms, pal);
  };
  const vantry::RichGridResponse r = grid.show();
  // The inspector was already drawn from the earlier selection, so a click shows up there in the
  // next frame, when settle reads the new name.
  if (r.clicked)
    if (TopicRef t = index.row(*r.clicked)) state.selected = t->name;
  // Passing the topic's name gives the packets page a preset for it; the Packets button in the
  // strip passes none.
  if (r.double_clicked)
    if (TopicRef t = index.row(r.double_clicked->first)) ctx.actions.emplace_back(packets_page_request(ctx.profile.id, t->name));
  ImGui::PopStyleVar();
}

}  // namespace mqtt::ui
