// The rebirth dialog's NCMD, enabling rule, sending and outcome lines.
#include "dialogs/rebirth/rebirth.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>

#include "mqtt/encode.hpp"
#include "mqtt/engine/queries.hpp"
#include "mqtt/engine/sparkplug.hpp"
#include "mqtt/sparkplug/encode.hpp"
#include "mqtt/sparkplug/topic.hpp"
#include "vantry/buttons.hpp"
#include "vantry/dialog.hpp"
#include "vantry/inputs.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/response.hpp"
#include "vantry/text.hpp"
#include "views/common/draw.hpp"
#include "views/sparkplug/sparkplug_model.hpp"

namespace mqtt::ui {
namespace {

using mqtt::engine::OutcomeKind;

// Each frame, rebirth_dialog reads the session's record into outcome lines, builds a preview
// packet, works out whether sending is allowed, draws body and footer, and acts on the click last.
// What carries over between frames sits in RebirthDialogState: rebirth_send stores the ticket and
// send time there, and later frames use the ticket to find the publish row and the time to tell
// births that answer the command from older ones. Sending only returns a command for the caller to
// run. Once settled is set, nothing here clears it, and the footer then offers only "Done".
std::string glyph(vantry::IconText icon) { return std::string(icon.view()); }

// Null means either no session or a node the session has not recorded; callers treat both alike.
// The lookup is repeated each frame, so no pointer is kept in the dialog state.
const mqtt::engine::SparkplugEdgeNode* node_of(const RebirthDialogState& state, const mqtt::engine::MqttSessionRecord* session) {
  return session ? mqtt::engine::find_sparkplug_node(session->sparkplug, state.group, state.node) : nullptr;
}

// A missing node and a node without a bdSeq both give "?", so a known bdSeq of 0 still reads as
// "0".
std::string bdseq_text(const mqtt::engine::SparkplugEdgeNode* node) {
  return node && node->bd_seq ? fmt::format("{}", *node->bd_seq) : std::string("?");
}

// The separator goes in before every id but the first: "a" and "b" give "a, b", a single id stays
// bare, and an empty list gives an empty string.
std::string joined(const std::vector<std::string>& ids) {
  std::string out;
  for (const auto& id : ids) {
    if (!out.empty()) out += ", ";
    out += id;
  }
  return out;
}

}  // namespace

std::string rebirth_topic(const RebirthDialogState& state) {
  return mqtt::sparkplug::format_sparkplug_topic(
      mqtt::sparkplug::sparkplug_node_topic(state.group, mqtt::sparkplug::SparkplugMessageType::NCMD, state.node));
}

// Builds the packet from the inside out: one Boolean metric, the Sparkplug payload around it, then
// the PUBLISH encoded for the profile's MQTT version. The dialog calls it anew each frame, so the
// timestamps in the preview move with the clock.
RebirthPacket rebirth_packet(const RebirthDialogState& state, const MqttProfile& profile, std::int64_t now_ms) {
  // A negative time is clamped before the cast; otherwise -1 would wrap to the largest 64-bit
  // value. The same stamp goes on the metric and on the payload.
  const auto stamp = static_cast<std::uint64_t>(std::max<std::int64_t>(now_ms, 0));
  mqtt::sparkplug::Metric metric;
  metric.name = "Node Control/Rebirth";
  metric.timestamp = stamp;
  metric.datatype = static_cast<std::uint32_t>(mqtt::sparkplug::SparkplugDataType::Boolean);
  metric.value = mqtt::sparkplug::MetricValue::of_bool(true);
  mqtt::sparkplug::Payload payload;
  payload.timestamp = stamp;
  payload.metrics.push_back(std::move(metric));
  mqtt::Publish publish;
  publish.topic = rebirth_topic(state);
  publish.payload = mqtt::sparkplug::encode_sparkplug_payload(payload);
  RebirthPacket out;
  // When encoding fails, bytes and fields both stay empty, and the dialog shows "0 bytes" with an
  // empty panel instead of an error.
  if (auto encoded = mqtt::encode_packet(mqtt::MqttPacket{std::move(publish)}, profile.version, true)) {
    out.bytes = std::move(encoded->bytes);
    out.fields = std::move(encoded->fields);
  }
  return out;
}

std::string rebirth_then_text(const RebirthDialogState& state, const mqtt::engine::MqttSessionRecord* session) {
  return fmt::format("{} publishes NBIRTH with seq 0 and the same bdSeq {}, then a DBIRTH per device it can reach", state.node,
                     bdseq_text(node_of(state, session)));
}

// On a live plant the text to type is the node's id. The dialog hands the same id to the
// confirmation box, and the two must stay equal or the button could never be enabled.
bool rebirth_enabled(const RebirthDialogState& state, const MqttProfile& profile,
                     const mqtt::engine::MqttSessionRecord* session) {
  return may_send(profile, session, state.sent.has_value(), state.confirm_text, state.node);
}

// Recomputes all lines from the record at each call and keeps nothing itself. The stages are: not
// sent, no publish row yet, failed, sent, and then births or a timeout; each return before the end
// leaves out the later stages.
OutcomeLines rebirth_outcome(const RebirthDialogState& state, const mqtt::engine::MqttSessionRecord& session,
                             std::int64_t now_ms) {
  static constexpr auto refresh = vantry::icon_glyph("refresh-cw");
  static constexpr auto check = vantry::icon_glyph("check-circle-2");
  static constexpr auto cross = vantry::icon_glyph("circle-x");
  static constexpr auto skull = vantry::icon_glyph("skull");
  OutcomeLines out;
  if (!state.sent) return out;
  // Every wait and every "is this birth an answer" test below counts from this moment.
  const std::int64_t t0 = state.sent->at_ms;
  const mqtt::engine::PublishRow* row = mqtt::engine::session_find_by_key(session, state.sent->ticket);
  // The session has no row under this ticket yet, so the line stays neutral and unsettled until
  // one appears.
  if (!row) {
    out.lines.push_back({"NCMD Node Control/Rebirth\u2026", glyph(refresh), CheckKind::neutral});
    return out;
  }
  // A failed publish can bring no births, so this settles at once, without waiting.
  if (row->outcome.kind == OutcomeKind::Failed) {
    out.lines.push_back({"Not sent: " + row->outcome.text, glyph(cross), CheckKind::alert});
    out.settled = true;
    return out;
  }
  // Filled only when the row has a read-back; the delay counts from the click, so sent at 10000
  // and read back at 10040 gives "40 ms later".
  const std::string seen =
      row->read_back ? fmt::format("; seen again {} ms later", row->read_back->time_ms - t0) : std::string();
  out.lines.push_back({"NCMD sent \u00b7 QoS 0, so MQTT acknowledges nothing" + seen, glyph(check), CheckKind::good});
  const mqtt::engine::SparkplugEdgeNode* node = node_of(state, &session);
  // With no record of the node there is no birth to compare, so the "sent" line stands alone and
  // the result settles after about three seconds. If the node turns up in the record later, the
  // branches below take over.
  if (!node) {
    out.settled = now_ms - t0 >= 3001;
    return out;
  }
  // Only a birth at or after the send time counts as an answer; an older one leaves the code
  // waiting, since the node may have been online long before the command.
  if (node->born_ms && static_cast<std::int64_t>(*node->born_ms) >= t0) {
    const auto tb = static_cast<std::int64_t>(*node->born_ms);
    out.lines.push_back({fmt::format("NBIRTH seq 0 \u00b7 bdSeq {} \u00b7 {} metrics, {} ms after the command", bdseq_text(node),
                                     node->metrics.size(), tb - t0),
                         glyph(check), CheckKind::good});
    // Devices are sorted by the same rule as the node: a DBIRTH from before the command, or none
    // at all, puts the device among the missing.
    std::vector<std::string> reborn, missing;
    for (const auto& [id, device] : node->devices) {
      if (device.born_ms && static_cast<std::int64_t>(*device.born_ms) >= t0) reborn.push_back(id);
      else missing.push_back(id);
    }
    if (!reborn.empty())
      out.lines.push_back({fmt::format("DBIRTH \u00d7 {} ({}) \u00b7 names and aliases again", reborn.size(), joined(reborn)),
                           glyph(check), CheckKind::good});
    // DBIRTHs follow the NBIRTH, so devices get 801 ms from it before any is called missing. Sent
    // at 10000 and born at 10250, the result settles at 11051; until then only the devices already
    // reborn are listed.
    const bool waited = now_ms - tb >= 801;
    if (!missing.empty() && waited)
      out.lines.push_back({fmt::format("{} sent no DBIRTH: the edge node still cannot reach {}", joined(missing),
                                       missing.size() == 1 ? "it" : "them"),
                           glyph(skull), CheckKind::alert});
    out.settled = waited;
    return out;
  }
  // The node is known but has no fresh birth. Below 4001 ms only the "sent" line shows; a birth
  // that arrives after this point still replaces the alert, because the lines are rebuilt on the
  // next call.
  if (now_ms - t0 >= 4001) {
    out.lines.push_back({"No NBIRTH: the edge node did not answer", glyph(cross), CheckKind::alert});
    out.settled = true;
  }
  return out;
}

// Called once for a click on the enabled button. Setting `sent` makes rebirth_enabled false from
// the next frame on, which stops a second NCMD, and the ticket in it must match the one in the
// command or rebirth_outcome would never find the row.
RebirthDialogOutput rebirth_send(RebirthDialogState& state, const MqttProfile& profile, std::int64_t now_ms,
                                 std::uint64_t ticket) {
  RebirthDialogOutput out;
  state.sent = SentMessage{ticket, now_ms};
  out.command = mqtt::engine::cmd::Rebirth{state.connection, state.group, state.node, ticket};
  out.toast = DialogToast{"Rebirth asked of " + state.node, profile.name + " \u00b7 NCMD Node Control/Rebirth"};
  return out;
}

RebirthDialogOutput rebirth_dialog(RebirthDialogState& state, const MqttProfile& profile,
                                   const mqtt::engine::MqttSessionRecord* session, std::int64_t now_ms, std::uint64_t ticket) {
  static constexpr auto repeat = vantry::icon_glyph("repeat");
  const vantry::Palette pal = vantry::kit_theme();
  // Without a session the lines of the last frame stay on screen. `settled` is only ever raised,
  // so a late change in the record can alter the lines but not bring the send button back.
  if (state.sent && session) {
    OutcomeLines outcome = rebirth_outcome(state, *session, now_ms);
    state.outcome_lines = std::move(outcome.lines);
    if (outcome.settled) state.settled = true;
  }
  const mqtt::engine::SparkplugEdgeNode* node = node_of(state, session);
  const RebirthPacket packet = rebirth_packet(state, profile, now_ms);
  const bool live = profile.safety == SafetyLevel::live;
  // Worked out before the body is drawn, so text typed in this frame's confirmation box affects
  // the button from the next frame.
  const bool enabled = rebirth_enabled(state, profile, session);

  vantry::DialogSettings settings;
  settings.id = "mq-rebirth-" + state.connection + "-" + state.node;
  settings.width = dialog_width(620);
  settings.title = "Ask " + state.node + " for a rebirth?";
  // The same words as the plain title, in pieces, so that the node's id can stand in monospace.
  vantry::TextJob title;
  title.add("Ask ", vantry::kit_font(15), pal[vantry::Role::text]);
  title.add(state.node, vantry::monospace(14), pal[vantry::Role::text]);
  title.add(" for a rebirth?", vantry::kit_font(15), pal[vantry::Role::text]);
  settings.title_job = std::move(title);
  settings.glyph = vantry::DialogGlyph{glyph(repeat), live ? pal[vantry::Role::danger] : pal[vantry::Role::link]};

  const auto mono_row = [&](std::string_view caption, std::string text) {
    vantry::TextJob job;
    job.add(text, vantry::monospace(12), pal[vantry::Role::text]);
    caption_row(caption, std::move(job), pal);
  };
  bool close_clicked = false, pressed = false, closing = false;
  const vantry::ModalResponse response = vantry::kit_dialog(
      settings, close_clicked,
      [&] {
        broker_line(profile, pal);
        mono_row("Topic", rebirth_topic(state));
        mono_row("Metric", "Node Control/Rebirth \u00b7 Boolean (11) \u00b7 true");
        vantry::TextJob delivery;
        delivery.add("QoS 0 \u00b7 RETAIN 0 \u00b7 no seq ", vantry::monospace(12), pal[vantry::Role::text]);
        delivery.add("(commands carry none)", vantry::monospace(12), pal[vantry::Role::text_faint]);
        caption_row("Delivery", std::move(delivery), pal);
        vantry::TextJob then;
        then.add(rebirth_then_text(state, session), vantry::proportional(12), pal[vantry::Role::text]);
        caption_row("Then", std::move(then), pal);
        ImGui::BeginGroup();
        painted_text("PUBLISH", vantry::kit_font_medium(12), pal[vantry::Role::text]);
        ImGui::SameLine(0, 0);
        painted_text(fmt::format("  {} bytes", packet.bytes.size()), vantry::proportional(12), pal[vantry::Role::text_faint]);
        ImGui::EndGroup();
        packet_bytes_panel("mq-rebirth-hex", packet.bytes, packet.fields, pal[vantry::Role::band]);
        // An offline node falls in one of two cases: no birth seen yet, where the command may well
        // bring one, or seen before and now dead, where a warning is due. An online or unknown
        // node gets neither line.
        if (node && !node->online && birth_unseen(*node)) {
          status_line(StatusLine{korv::Severity::info, pal[vantry::Role::text_muted], state.node + ": no birth seen yet;",
                                 "the NCMD asks it to publish one."},
                      pal);
        } else if (node && !node->online) {
          const vantry::Color warning = pal[vantry::Role::warning];
          const ImVec2 at = ImGui::GetCursorScreenPos();
          const float width = ImGui::GetContentRegionAvail().x;
          ImDrawList* list = ImGui::GetWindowDrawList();
          // The tinted box must lie behind the text, but its height is known only after the text
          // has wrapped. So the text is drawn first on channel 1, the fill then goes on channel 0,
          // and the merge puts channel 0 underneath.
          list->ChannelsSplit(2);
          list->ChannelsSetCurrent(1);
          ImGui::Dummy({0, 2});
          ImGui::Indent(8);
          status_line(StatusLine{korv::Severity::warning, warning, state.node + " is dead:", "nobody will answer the NCMD."}, pal);
          ImGui::Unindent(8);
          ImGui::Dummy({0, 2});
          // The bottom edge comes from the last item, the 2-pt spacer, so nothing may be added
          // between that Dummy and this line without moving the edge.
          const float bottom = ImGui::GetItemRectMax().y;
          list->ChannelsSetCurrent(0);
          vantry::Painter::window().fill_rect(at, {at.x + width, bottom}, 4,
                                              vantry::kit_color_mix(warning, 0.09f, pal[vantry::Role::window]));
          list->ChannelsMerge();
        }
        check_list(state.outcome_lines, pal);
        // The box goes away once the command is sent, as the typed text then no longer matters.
        if (live && !state.sent) live_plant_confirmation(profile, state.node, state.confirm_text);
      },
      [&] {
        vantry::KitButton send;
        send.label = "Send NCMD";
        send.glyph = glyph(repeat);
        send.kind = live ? vantry::ButtonKind::danger : vantry::ButtonKind::primary;
        send.enabled = enabled;
        const FooterClicks clicks = send_footer(state.settled, send);
        // The clicks are only noted here and acted on after the dialog is drawn, so the state does
        // not change halfway through a frame.
        pressed = clicks.pressed;
        closing = clicks.closing;
      });
  RebirthDialogOutput out;
  // This replaces the whole output, so `close` has to be set after it. Sending does not close the
  // dialog; it stays open to show the outcome.
  if (pressed) out = rebirth_send(state, profile, now_ms, ticket);
  out.close = closing || close_clicked || vantry::dialog_should_close(response);
  return out;
}

}  // namespace mqtt::ui
