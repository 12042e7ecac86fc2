/*
 * Draws the packets page with ImGui: toolbar, status strip, inspector panel and packet grid,
 * rebuilt from the session's log on every call. PacketsViewState carries the filters and the
 * selection from one frame to the next, and the texts and rules come from the packets model. The
 * toolbar changes the filters first, then the visible list is built, the selection settled against
 * it and decoded, and only then are inspector and grid drawn. Clicks in the grid and jumps from
 * the inspector are stored at the end and show in the next frame.
 */
#include "views/packets/packets_view.hpp"
#include "views/common/wire_length.hpp"

#include <array>

#include <fmt/format.h>
#include <imgui.h>

#include "korv/downloads.hpp"
#include "korv/text/durations.hpp"
#include "mqtt/packet.hpp"
#include "vantry/buttons.hpp"
#include "vantry/choices.hpp"
#include "vantry/detail_panel.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/popups.hpp"
#include "vantry/rich_grid.hpp"
#include "views/common/draw.hpp"
#include "views/common/fitted_columns.hpp"
#include "views/common/page_frame.hpp"
#include "model/text/texts.hpp"
#include "views/packets/packet_pane.hpp"
#include "views/packets/packets_model.hpp"

namespace mqtt::ui {

using mqtt::engine::RecordedPacket;

namespace {

vantry::KitButton quiet(std::string_view glyph, std::string label, bool selected = false) {
  vantry::KitButton b;
  b.glyph = std::string(glyph);
  b.label = std::move(label);
  b.kind = vantry::ButtonKind::quiet;
  b.selected = selected;
  return b;
}

// Gives whether the export was asked for.
bool toolbar(const mqtt::engine::MqttSessionRecord& session, PacketsViewState& state, const PacketCounts& counts) {
  static constexpr auto warn = vantry::icon_glyph("alert-triangle");
  static constexpr auto x = vantry::icon_glyph("x");
  static constexpr auto download = vantry::icon_glyph("download");
  static constexpr auto pause = vantry::icon_glyph("pause");
  static constexpr auto play = vantry::icon_glyph("play");
  // The cursor position after the strip is kept and restored at the end, because the widgets
  // inside are placed by absolute position and would otherwise decide where the next part of the
  // page starts.
  const ImVec2 at = strip_row(38);
  const ImVec2 after = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  // The centre line of the strip: with its top at y 100, mid is 118.5 and the buttons start 14
  // above it, at 104.5.
  const float mid = at.y + (38 - 1) / 2.0f;

  ImGui::SetCursorScreenPos({at.x + 10, mid - 14});
  const std::array<vantry::SegItem<PacketGroup>, 4> segments{{
      {std::nullopt, std::nullopt, korv::group_digits(counts.all), std::nullopt, "All", PacketGroup::all, true},
      {std::nullopt, std::nullopt, korv::group_digits(counts.publish), std::nullopt, "PUBLISH", PacketGroup::publish, true},
      {std::nullopt, std::nullopt, korv::group_digits(counts.acks), std::nullopt, "Acknowledgements", PacketGroup::acks, true},
      {std::nullopt, std::nullopt, korv::group_digits(counts.session), std::nullopt, "Session", PacketGroup::session, true},
  }};
  // Writes the chosen group straight into the state, as the buttons below do with their filters,
  // so the list built after the toolbar already follows the click.
  vantry::SegControl<PacketGroup>::show(state.group, segments);
  ImGui::SameLine(0, 8);
  ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x, mid - 14});
  if (vantry::kit_button(quiet(warn.view(), "Problems only", state.problems_only)).clicked)
    state.problems_only = !state.problems_only;
  // The topic filter has no switch of its own here: its button appears while a topic is set, and a
  // click removes the filter.
  if (state.topic) {
    ImGui::SameLine(0, 4);
    ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x, mid - 14});
    if (vantry::kit_button(quiet(x.view(), short_topic_text(*state.topic), true)).clicked) state.topic.reset();
  }

  float right = at.x + width - 8;
  // Lays buttons out from the right edge inwards, so the first one placed is the outermost. With
  // `right` at 792 and a button 120 wide, it starts at 672, and the next one ends at 668.
  const auto place = [&](const vantry::KitButton& b) {
    const float w = vantry::kit_button_width(b);
    right -= w;
    ImGui::SetCursorScreenPos({right, mid - 14});
    right -= 4;
    return vantry::kit_button(b).clicked;
  };
  const bool export_clicked = place(quiet(download.view(), "Export .pcapng"));
  // A recording does not grow, so Pause and Follow are left out for it.
  if (!state.recorded) {
    if (!state.paused_at) {
      // Pausing stores the session's current packet counter as the filter's mark, not a copy of
      // the list; Follow drops the mark again.
      if (place(quiet(pause.view(), "Pause"))) state.paused_at = session.packet_counter;
    } else if (place(quiet(play.view(), "Follow"))) {
      state.paused_at.reset();
    }
  }
  ImGui::SetCursorScreenPos(after);
  return export_clicked;
}

// `shown` counts the packets that pass the filter, while the kept text counts the whole log, so
// the two differ as soon as a filter hides something.
void status_strip(const mqtt::engine::MqttSessionRecord& session, const PacketsViewState& state, std::size_t shown) {
  static constexpr auto lock = vantry::icon_glyph("lock");
  static constexpr auto lock_open = vantry::icon_glyph("lock-open");
  const vantry::Palette pal = vantry::kit_theme();
  const ImVec2 at = strip_row(32);
  const ImVec2 after = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  const float mid = at.y + 31 / 2.0f;
  ImGui::SetCursorScreenPos({at.x + 12, mid - 8});
  count_heading(korv::group_digits(shown), "packets");
  // Puts each text 12 to the right of the previous item; the y is set again so that all of them
  // share one line.
  const auto muted = [&](const std::string& text) {
    ImGui::SameLine(0, 12);
    ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x, mid - 8});
    painted_text(text, vantry::proportional(12), pal[vantry::Role::text_muted]);
  };
  if (state.topic) muted(fmt::format("on {}", *state.topic));
  muted(kept_text(session.packets.size(), state.recorded));
  if (state.paused_at) muted("paused");
  const TlsLabel tls = tls_label(session);
  // Measured beforehand to align the label to the right: 12 and 4 are added to the text's width
  // for the icon and its gap. A text 200 wide makes 216, so in a strip 800 wide the label starts
  // at 574.
  const float label_width =
      12 + 4 + vantry::kit_layout_plain(tls.text, vantry::proportional(12), pal[vantry::Role::text_faint]).size.x;
  ImGui::SetCursorScreenPos({at.x + width - 10 - label_width, mid - 8});
  icon_label(tls.locked ? lock.view() : lock_open.view(), tls.text, pal[vantry::Role::text_faint]);
  ImGui::SetCursorScreenPos(after);
}

// What "topic · summary" keeps when the grid beside the inspector is narrower than the columns.
constexpr float least_summary_width = 120;

// The order is bound to packet_cell, which picks what to draw by column index; moving, adding or
// removing a column means changing its cases as well. The array is built once and given out by
// reference.
const std::array<vantry::GridColumn, 8>& packet_columns() {
  static const std::array<vantry::GridColumn, 8> columns{{
      {std::nullopt, "time", 118, false, false},
      {std::nullopt, "", 24, false, false},
      {std::nullopt, "packet", 132, false, false},
      {std::nullopt, "pid", 48, true, false},
      {std::nullopt, "topic \u00b7 summary", 220, false, true},
      {std::nullopt, "QoS", 54, true, false},
      {std::nullopt, "reason", 124, false, false},
      {std::nullopt, "bytes", 60, true, false},
  }};
  return columns;
}

// Draws one cell of one row. Nothing is stored per row: texts and colours are worked out from the
// packet and the session each time, so a mark such as "not acked" goes away as soon as its
// condition ends.
void packet_cell(const vantry::GridCellCtx& cell, const RecordedPacket& p, const mqtt::engine::MqttSessionRecord& session,
                 vantry::Palette pal) {
  static constexpr auto warn = vantry::icon_glyph("alert-triangle");
  static constexpr auto hourglass = vantry::icon_glyph("hourglass");
  static constexpr auto circle_x = vantry::icon_glyph("circle-x");
  // PINGREQ (12) and PINGRESP (13) are drawn faint, so that keep-alive traffic stands back behind
  // the other packets.
  const bool ping = p.packet_type == 12 || p.packet_type == 13;
  const vantry::Color row = ping ? pal[vantry::Role::text_faint] : pal[vantry::Role::text];
  const vantry::Color faint = pal[vantry::Role::text_faint];
  switch (cell.column) {
    case 0:
      // A bar 2 wide at the row's left edge marks a problem or a PUBLISH still waiting for its
      // ack, before the time is drawn over the cell.
      if (p.problem || not_acked(session, p))
        cell.painter.fill_rect(cell.rect.Min, {cell.rect.Min.x + 2, cell.rect.Max.y}, 0, pal[vantry::Role::warning]);
      vantry::grid_cell_text(cell, time_of_day_ms(static_cast<std::int64_t>(p.time_ms)), vantry::monospace(12.5f), faint);
      break;
    case 1:
      if (p.direction == korv::PacketDirection::sent) vantry::grid_cell_text(cell, "\u2192", vantry::monospace(12.5f), pal[vantry::Role::link]);
      else vantry::grid_cell_text(cell, "\u2190", vantry::monospace(12.5f), pal[vantry::Role::text_muted]);
      break;
    case 2: {
      vantry::TextJob job;
      job.add(mqtt::packet_type_name(p.packet_type), vantry::monospace(12), row);
      if (p.sparkplug_type)
        job.add(fmt::format(" {}", mqtt::sparkplug::message_type_name(*p.sparkplug_type)), vantry::monospace(12),
                faint);
      vantry::grid_cell_text_job(cell, std::move(job));
      break;
    }
    case 3:
      if (p.packet_id) vantry::grid_cell_text(cell, fmt::format("{}", *p.packet_id), vantry::monospace(12.5f), faint);
      break;
    case 4:
      // Packets without a topic show their summary instead. With a topic, " alias" is added when
      // the packet's own topic was empty and the name shown had to come from elsewhere.
      if (!p.topic) {
        vantry::grid_cell_text(cell, p.summary, vantry::monospace(12.5f), faint);
      } else {
        const float size = p.topic_empty ? 12.5f : 12.0f;
        vantry::TextJob job;
        job.add(short_topic_text(*p.topic), vantry::monospace(size), row);
        if (p.topic_empty) job.add(" alias", vantry::proportional(size), faint);
        vantry::grid_cell_text_job(cell, std::move(job));
      }
      break;
    case 5: {
      const QosCell q = qos_cell(p);
      vantry::TextJob job;
      // qos_cell fills either the hex or the digit, so a non-empty hex tells that the type has no
      // QoS to show.
      if (!q.hex.empty()) {
        job.add(q.hex, vantry::monospace(12), faint);
      } else {
        job.add(q.digit, vantry::monospace(12), pal[vantry::Role::text]);
        if (!q.flags.empty()) job.add(q.flags, vantry::monospace(12), pal[vantry::Role::warning]);
      }
      vantry::grid_cell_text_job(cell, std::move(job));
      break;
    }
    case 6: {
      const ReasonCell r = reason_cell(session, p);
      // Gap, missing ack and failure get an icon and normal text; a plain code stays faint, so
      // that successes do not draw the eye.
      switch (r.kind) {
        case ReasonCell::Kind::seq_gap:
          vantry::grid_cell_status(cell, warn.view(), pal[vantry::Role::warning], r.text, pal[vantry::Role::text]);
          break;
        case ReasonCell::Kind::not_acked:
          vantry::grid_cell_status(cell, hourglass.view(), pal[vantry::Role::warning], r.text, pal[vantry::Role::text]);
          break;
        case ReasonCell::Kind::failure:
          vantry::grid_cell_status(cell, circle_x.view(), pal[vantry::Role::danger], r.text, pal[vantry::Role::text]);
          break;
        case ReasonCell::Kind::plain: vantry::grid_cell_text(cell, r.text, vantry::proportional(12), faint); break;
        case ReasonCell::Kind::empty: break;
      }
      break;
    }
    case 7: vantry::grid_cell_text(cell, korv::group_digits(wire_length(p)), vantry::monospace(12.5f), row); break;
    default: break;
  }
}

}  // namespace

void mqtt_packets_view(MqttViewContext& ctx, PacketsViewState& state) {
  const PageFrame page(ctx);
  if (!page.session()) return;
  const auto& session = *page.session();
  // Counted over the whole log before filtering, so the numbers on the segments stay the same
  // whichever one is chosen.
  const PacketCounts counts = packet_counts(session.packets);
  const bool export_clicked = toolbar(session, state, counts);
  const std::vector<PacketRef> visible = visible_packets(session.packets, state.filter());
  // Exports the list as filtered in this frame. It comes before the check for an empty list, so an
  // export with no matches still writes a file, holding just the header blocks.
  if (export_clicked)
    ctx.actions.emplace_back(export_packets(korv::downloads_folder(), session.conn, ctx.now_ms, visible));
  status_strip(session, state, visible.size());

  if (visible.empty()) {
    static constexpr auto arrows = vantry::icon_glyph("arrow-left-right");
    vantry::kit_empty_state(arrows.view(), "No packets match", "Clear the filter or turn off Problems only.");
    return;
  }
  // Not null here, since the empty list has returned above. Decoding and pairing both need the
  // settled packet, so this call comes first.
  PacketRef selected = settle_selection(state, visible);
  decode_selected(state, *selected);
  const RecordedPacket* paired = paired_entry(session, *selected);

  // The inspector's callbacks report through this: opening the decoder is handled right after the
  // panel, a jump only at the end of the function.
  InspectorResult result;
  vantry::InspectorHeader header;
  header.title = std::string(mqtt::packet_type_name(selected->packet_type));
  header.second = inspector_subtitle(*selected);
  // The profile's id is part of the panel and grid ids, so pages of different profiles do not
  // share widget state.
  const std::string panel_id = fmt::format("mq-pk-insp{}", ctx.profile.id);
  vantry::InspectorPanel::show(
      panel_id.c_str(), header,
      [&] { packet_inspector_body(*selected, session, paired, decoded_packet(state), state.decoded_colours,
                                  state.inspector_state, result); },
      [&] { packet_inspector_footer(selected->version == mqtt::MqttVersion::V5, result.open_in_decoder); });
  if (result.open_in_decoder)
    ctx.actions.emplace_back(ui_request::OpenInDecoder{selected->version == mqtt::MqttVersion::V5 ? "mqtt5" : "mqtt311", selected->bytes});
  // The grid wants a row index, not a packet. The selection was taken from `visible`, so comparing
  // pointers finds its row.
  std::optional<std::size_t> selected_row;
  for (std::size_t i = 0; i < visible.size(); ++i)
    if (visible[i] == selected) selected_row = i;

  const vantry::Palette pal = vantry::kit_theme();
  vantry::RichGrid grid;
  const std::string grid_id = fmt::format("mq-pk{}", ctx.profile.id);
  grid.id = ImGui::GetID(grid_id.c_str());
  const std::vector<vantry::GridColumn> columns =
      fitted_columns(packet_columns(), grid_visible_width(visible.size()), least_summary_width);
  grid.columns = columns;
  grid.row_count = visible.size();
  grid.theme = pal;
  grid.selected_row = selected_row;
  grid.cell_painter = [&](const vantry::GridCellCtx& cell) {
    if (cell.row < visible.size()) packet_cell(cell, *visible[cell.row], session, pal);
  };
  const vantry::RichGridResponse r = grid.show();
  // A click on the row already selected changes nothing, so the field chosen in the inspector
  // stays. For another row the field is reset, as its index belongs to the old packet; decoding
  // follows in the next frame.
  if (r.clicked && *r.clicked < visible.size() && visible[*r.clicked]->number != state.selected) {
    state.selected = visible[*r.clicked]->number;
    state.inspector_state.field.reset();
  }
  // Done last, because it clears the filters that `visible` was built with; it also wins over a
  // row click in the same frame.
  if (result.jump) state.jump_to(*result.jump);
}

}  // namespace mqtt::ui
