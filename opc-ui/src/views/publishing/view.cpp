// The texts of the publishing tab: tiles, notes, lane titles and timeline events.
#include "opc/ui/views/publishing/view.hpp"

#include <cmath>

#include <fmt/format.h>

#include "opc/ui/app/pages.hpp"
#include "opc/ui/views/publishing/legend.hpp"

namespace opc::ui::views {
namespace {

bool revised_differs(const PublishingModel& m) {
  return m.revised_publishing_ms && !(std::abs(*m.revised_publishing_ms - m.requested_publishing_ms) < 0.5);
}

std::string latency_part(const std::optional<std::chrono::nanoseconds>& latency) {
  if (!latency) return {};
  return fmt::format(" · {} ms", std::chrono::duration_cast<std::chrono::milliseconds>(*latency).count());
}

std::string kind_text(const PublishingEvent& e) {
  switch (e.kind) {
    case 0:
      return fmt::format("seq {} · {} {}{}{}", e.sequence, e.values, e.values == 1 ? "value" : "values",
                         e.overflow_values != 0 ? fmt::format(" · {} overflow", e.overflow_values) : std::string{},
                         latency_part(e.latency));
    case 1:
      return fmt::format("keep-alive · next seq {}{}", e.sequence, latency_part(e.latency));
    default:
      return fmt::format("status change · seq {}{}", e.sequence, latency_part(e.latency));
  }
}

}  // namespace

std::string publishing_interval_text(const PublishingModel& model) {
  return interval_ms_text(rounded_ms(effective_publishing_ms(model)));
}

std::array<PublishingTile, 6> publishing_tiles(const PublishingModel& m) {
  const double p = effective_publishing_ms(m);
  const std::string interval = publishing_interval_text(m);
  const std::string requested = interval_ms_text(rounded_ms(m.requested_publishing_ms));
  std::string publishing_note = !m.revised_publishing_ms ? "requested, not answered yet"
                                : !revised_differs(m)    ? "as requested"
                                                         : fmt::format("requested {} · revised", requested);
  const IntervalCount keep = interval_count_texts(p, interval, m.revised_keep_alive);
  const IntervalCount life = interval_count_texts(p, interval, m.revised_lifetime);
  std::string notifications =
      m.republished_last_minute == 0
          ? fmt::format("{} data · {} keep-alive · last 60 s", m.data_changes, m.keep_alives)
          : fmt::format("{} data · {} keep-alive · {} republished · last 60 s", m.data_changes, m.keep_alives,
                        m.republished_last_minute);
  return {{
      {.label = "Publishing", .glyph = "timer", .value = interval, .note = std::move(publishing_note),
       .warning = revised_differs(m)},
      {.label = "Keep-alive", .glyph = "activity", .value = keep.figure,
       .note = fmt::format("{} · MaxKeepAliveCount", keep.note), .warning = false},
      {.label = "Lifetime", .glyph = "clock-4", .value = life.figure,
       .note = fmt::format("{} · ≥ 3 × keep-alive", life.note), .warning = false},
      {.label = "Notifications", .glyph = "list", .value = fmt::format("{:.1f}/s", m.values_per_second),
       .note = std::move(notifications), .warning = false},
      {.label = "Sequence", .glyph = "hash",
       .value = m.last_sequence_used ? std::to_string(*m.last_sequence_used) : std::string("-"),
       .note = "last sequence number used", .warning = false},
      {.label = "Queue overflow", .glyph = "alert-triangle", .value = std::to_string(m.overflow_last_minute),
       .note = "overflow flags · last 60 s", .warning = m.overflow_last_minute != 0},
  }};
}

std::vector<PublishingNote> publishing_notes(const PublishingModel& m,
                                             const std::unordered_map<std::uint32_t, ItemName>& names) {
  std::vector<PublishingNote> out;
  if (m.state == 3)
    out.push_back({.kind = 0, .title = "The connection ended.", .text = "These are the last numbers the session had.",
                   .button = std::nullopt, .handle = 0, .queue_size = 0});
  if (revised_differs(m)) {
    const std::uint32_t asked = rounded_ms(m.requested_publishing_ms), got = rounded_ms(*m.revised_publishing_ms);
    const std::string got_text = interval_ms_text(got);
    out.push_back(
        {.kind = 0,
         .title = fmt::format("Publishing interval revised: {} → {}.", interval_ms_text(asked), got_text),
         .text = got > asked ? fmt::format("The server will not publish faster than {} here; sample faster and queue "
                                           "(each notification then carries several values per item).",
                                           got_text)
                             : fmt::format("The server will not publish slower than {} here; ask for the rate you "
                                           "need, or take the server's.",
                                           got_text),
         .button = std::nullopt, .handle = 0, .queue_size = 0});
  }
  for (const PublishingRow& row : m.rows) {
    if (!row.overflowing) continue;
    const double sampling = row.revised ? row.revised->sampling_ms : row.requested_sampling_ms;
    const std::uint32_t queue = row.revised ? row.revised->queue_size : row.requested_queue_size;
    const QueueOffer offer = queue_offer(effective_publishing_ms(m), sampling, queue);
    const auto it = names.find(row.handle);
    const std::string name = it != names.end() ? it->second.name : fmt::format("Item {}", row.handle);
    out.push_back({.kind = 1,
                   .title = fmt::format("{} overflows its queue.", name),
                   .text = fmt::format("Sampled every {}, published every {}: {} {} for a queue of {}. The oldest "
                                       "is discarded and the next value carries the Overflow bit (0x0080).",
                                       interval_ms_text(rounded_ms(offer.sampling_ms)), publishing_interval_text(m),
                                       offer.samples, offer.samples == 1 ? "sample" : "samples", offer.queue),
                   .button = fmt::format("Queue size {}", offer.suggested),
                   .handle = row.handle,
                   .queue_size = offer.suggested});
    break;
  }
  return out;
}

std::string lane_title(std::string_view name) {
  // Counted in characters, not bytes.
  std::size_t chars = 0, cut = name.size();
  for (std::size_t i = 0; i < name.size(); ++i) {
    if ((static_cast<unsigned char>(name[i]) & 0xC0) == 0x80) continue;
    if (chars == 13) cut = i;
    ++chars;
  }
  if (chars <= 14) return std::string(name);
  return std::string(name.substr(0, cut)) + "…";
}

std::string publishing_event_text(const PublishingEvent& event) {
  if (event.republished) return "republished · " + kind_text(event);
  return kind_text(event);
}

}  // namespace opc::ui::views

// ---- drawing ----
#include <imgui.h>

#include "opc/codec/status_codes.hpp"
#include "opc/ui/views/publishing/details.hpp"
#include "opc/ui/views/server/page_widgets.hpp"
#include "vantry/buttons.hpp"
#include "vantry/detail_panel.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/metrics_strip.hpp"
#include "vantry/popups.hpp"
#include "vantry/repaint.hpp"
#include "vantry/rich_grid.hpp"

namespace opc::ui::views {
namespace {

std::string_view tile_glyph(std::size_t i) {
  static constexpr auto timer = vantry::icon_glyph("timer"), activity = vantry::icon_glyph("activity"),
                        clock = vantry::icon_glyph("clock-4"), list = vantry::icon_glyph("list"),
                        hash = vantry::icon_glyph("hash"), alert = vantry::icon_glyph("alert-triangle");
  switch (i) {
    case 0: return timer.view();
    case 1: return activity.view();
    case 2: return clock.view();
    case 3: return list.view();
    case 4: return hash.view();
    default: return alert.view();
  }
}

vantry::Color role_colour(std::uint8_t role, const vantry::Palette& theme) {
  switch (role) {
    case 14: return theme[vantry::Role::text_faint];
    case 20: return theme[vantry::Role::warning];
    default: return theme[vantry::Role::text];
  }
}

std::string joined(const std::vector<ValueSection>& sections) {
  std::string out;
  for (const ValueSection& s : sections) out += s.text;
  return out;
}

void details_body(const PublishingModel& m, const std::string& connection_name) {
  vantry::GrantedTableResult result;
  vantry::GrantedTable table;
  table.mode = 0;
  table.id = ImGui::GetID("publishing-grants");
  table.rows = publishing_grants(m);
  table.headers = {{{"property", std::nullopt}, {"requested", std::nullopt}, {"granted", std::nullopt},
                    {"in effect", std::nullopt}, {"note", std::nullopt}}};
  vantry::granted_table(result, table);
  auto rows = [](const std::vector<PublishingField>& fields) {
    for (const PublishingField& f : fields) {
      const std::string line = f.label + "  " + joined(f.value);
      ImGui::TextUnformatted(line.c_str());
    }
  };
  rows(create_fields(m));
  ImGui::Separator();
  ImGui::TextUnformatted(("Session · " + connection_name).c_str());
  rows(session_fields(m));
  if (const auto span = lifetime_span_text(m)) {
    const std::string warning = "If " + *span + " pass without a PublishRequest the server deletes the subscription.";
    ImGui::TextWrapped("%s", warning.c_str());
  }
}

}  // namespace

OpcUiAction queue_size_action(const std::string& connection, std::uint32_t sub, const PublishingNote& note) {
  OpcUiAction a = OpcUiAction::on(UiKind::SetItemQueueSize, connection);
  a.subscription = sub;
  a.handles = {note.handle};
  a.queue_size = note.queue_size;
  return a;
}

void publishing_diagnostics_view(const std::optional<PublishingModel>& model, const LiveConnection& connection,
                                 const SubscriptionModel& subscription, std::optional<std::uint32_t>& selection,
                                 std::vector<OpcUiAction>& actions) {
  if (!model) {
    vantry::kit_empty_state(vantry::icon_glyph("activity").view(), "No publish loop",
                            "The fixture has no session to publish on. Run without OPC_UI_FIXTURE to see the bench "
                            "simulator's.");
    return;
  }
  const PublishingModel& m = *model;
  if (m.state == 2) {
    vantry::kit_empty_state(vantry::icon_glyph("circle-x").view(), "The server refused the subscription",
                            status_code_text(m.status));
    return;
  }
  const vantry::Palette theme = vantry::kit_theme();
  std::unordered_map<std::uint32_t, ItemName> names;
  for (const SubscriptionRow& row : subscription.rows) names[row.handle] = ItemName{.name = row.display_name, .label = row.caption.value_or("")};

  const std::array<PublishingTile, 6> tiles = publishing_tiles(m);
  std::array<vantry::MetricTile, 6> strip{};
  for (std::size_t i = 0; i < tiles.size(); ++i)
    strip[i] = vantry::MetricTile{.value_colour = tiles[i].warning ? std::optional(theme[vantry::Role::warning]) : std::nullopt,
                                  .label = tiles[i].label,
                                  .value = tiles[i].value,
                                  .sub = tiles[i].note,
                                  .icon = tile_glyph(i),
                                  .interactive = false};
  vantry::metrics_strip(ImGui::GetID("publishing-tiles"), strip);

  for (const PublishingNote& note : publishing_notes(m, names)) {
    ImGui::PushID(note.title.c_str());
    notice_banner(NoticeBanner{.kind = note.kind, .icon_colour = notice_banner_colour(note.kind, theme),
                               .title = note.title, .text = note.text});
    if (note.button) {
      vantry::KitButton button;
      button.label = *note.button;
      button.small = true;
      if (vantry::kit_button(button).clicked) actions.push_back(queue_size_action(connection.id, subscription.id, note));
    }
    ImGui::PopID();
  }

  const std::string panel_id = fmt::format("publishing-inspector{}{}", connection.id, subscription.id);
  vantry::InspectorPanel::show(
      panel_id.c_str(),
      vantry::InspectorHeader{.title = fmt::format("Subscription {}", subscription.id),
                              .second = subscription.name, .copy_text = std::nullopt},
      [&] { details_body(m, connection.name); },
      [&] {
        ImGui::PushStyleColor(ImGuiCol_Text, vantry::to_straight_vec4(theme[vantry::Role::text_faint]));
        ImGui::TextUnformatted("Requested and revised by CreateSubscription");
        ImGui::PopStyleColor();
      });

  std::vector<vantry::GridColumn> columns;
  for (const PublishingColumn& c : publishing_columns)
    columns.push_back({.suffix = *c.second ? std::optional<std::string>(c.second) : std::nullopt,
                       .title = c.title, .width = c.width, .right_align = c.right, .grow = c.grows});
  const std::optional<std::size_t> highlighted = highlighted_row(m, selection);
  const double p = effective_publishing_ms(m);
  vantry::RichGrid grid;
  grid.id = ImGui::GetID(fmt::format("publishing-grid{}{}", connection.id, subscription.id).c_str());
  grid.columns = columns;
  grid.row_count = m.rows.size();
  grid.theme = theme;
  if (highlighted) grid.selected_row = *highlighted;
  grid.cell_painter = [&](const vantry::GridCellCtx& cell) {
    const CellText t = publishing_cell_text(m.rows[cell.row], cell.column, names, p, highlighted == cell.row);
    vantry::grid_cell_text(cell, t.text + t.second, vantry::monospace(12.5f), role_colour(t.role, theme));
  };
  const vantry::RichGridResponse response = grid.show();
  if (response.clicked && *response.clicked < m.rows.size()) selection = m.rows[*response.clicked].handle;
  vantry::request_repaint_after_animation(1.0 / 30);
}

}  // namespace opc::ui::views
