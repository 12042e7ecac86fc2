// The publish dialog's frame, enabling rule, sending and outcome lines.
#include "dialogs/publish/publish.hpp"
#include "dialogs/publish/publish_form.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "mqtt/engine/queries.hpp"
#include "mqtt/reason.hpp"
#include "vantry/buttons.hpp"
#include "vantry/dialog.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/text.hpp"
#include "views/common/draw.hpp"
#include "model/text/texts.hpp"

namespace mqtt::ui {
namespace {

using mqtt::engine::OutcomeKind;
using mqtt::engine::PublishRow;

// Runs the publish dialog: decides whether the button works, hands out the publish command, and
// reports what became of the message. Each frame publish_dialog fetches the prepared message,
// refreshes the outcome of one already sent, and then draws. A press goes to publish_send, which
// notes the ticket and time in state.sent; later frames use that ticket to find the message's row
// in the session. The command is returned to the caller, not carried out here.
std::string glyph(vantry::IconText icon) { return std::string(icon.view()); }

// The first outcome line and what it means for the lines after it. final says that no further
// answer is awaited, good or bad, so a refused message is final but not delivered.
struct FirstLine {
  CheckItem item;
  bool final = false;
  bool delivered = false;  // written at QoS 0 or acknowledged
};

FirstLine first_line(const PublishRow& row, const mqtt::engine::MqttSessionRecord& session) {
  static constexpr auto clock = vantry::icon_glyph("clock-4");
  static constexpr auto info = vantry::icon_glyph("info");
  static constexpr auto refresh = vantry::icon_glyph("refresh-cw");
  static constexpr auto check = vantry::icon_glyph("check-circle-2");
  static constexpr auto cross = vantry::icon_glyph("circle-x");
  const std::uint8_t code = row.outcome.code;
  // The packet id and the round trip become complete fragments with their own separator, or
  // nothing, so the lines below need no variants for a missing value.
  const std::string pid = row.packet_id ? fmt::format(" \u00b7 packet id {}", *row.packet_id) : std::string();
  const std::string rtt = row.round_trip_ms ? fmt::format(" \u00b7 {} ms", *row.round_trip_ms) : std::string();
  // A lambda, so the name is looked up only for the outcomes that print it.
  const auto name = [&] {
    return std::string(mqtt::reason_code_name(code, 4, session.is_v5 ? mqtt::MqttVersion::V5 : mqtt::MqttVersion::V311));
  };
  switch (row.outcome.kind) {
    case OutcomeKind::Waiting:
      return {{"Queued: the broker's Receive Maximum is full", glyph(clock), CheckKind::neutral}, false, false};
    case OutcomeKind::Sent:
      // At QoS 0 nothing comes back, so being written is already the end. QoS 1 and 2 fall through
      // to the waiting line that PubrecReceived uses.
      if (row.qos == 0)
        return {{"QoS 0: the broker sends no acknowledgement; only a read-back proves it arrived", glyph(info),
                 CheckKind::neutral},
                true,
                true};
      [[fallthrough]];
    case OutcomeKind::PubrecReceived:
      return {{fmt::format("PUBLISH sent{}, waiting for the acknowledgement\u2026", pid), glyph(refresh), CheckKind::neutral},
              false,
              false};
    case OutcomeKind::Acknowledged:
      // For QoS 2 the code is shown as the PUBREC's, so this case must come before the PUBACK
      // lines.
      if (row.qos == 2)
        return {{fmt::format("PUBREC 0x{:02X} \u2192 PUBREL \u2192 PUBCOMP 0x00 Success{}{}", code, pid, rtt), glyph(check),
                 CheckKind::good},
                true,
                true};
      // 0x10 is a success code in MQTT 5.0, No matching subscribers, so the line is good and
      // delivered but says that nobody was listening.
      if (code == 0x10)
        return {{fmt::format("PUBACK 0x10 {}{}{}: accepted, but nobody subscribes to it", name(), pid, rtt), glyph(check),
                 CheckKind::good},
                true,
                true};
      return {{fmt::format("PUBACK 0x{:02X} {}{}{}", code, name(), pid, rtt), glyph(check), CheckKind::good}, true, true};
    case OutcomeKind::RefusedByBroker:
      return {{fmt::format("The broker refused it: 0x{:02X} {}", code, name()), glyph(cross), CheckKind::alert}, true, false};
    case OutcomeKind::Failed:
      return {{"Not sent: " + row.outcome.text, glyph(cross), CheckKind::alert}, true, false};
  }
  // Reached only by a kind outside the cases above; the empty line counts as neither final nor
  // delivered.
  return {};
}

// The fewest bytes of the copy a broker sends back: no packet identifier and no property
// (their length byte under 5.0), no topic when this client takes topic aliases.
std::uint64_t smallest_copy_bytes(const PublishRow& row, const mqtt::engine::MqttSessionRecord& session) {
  // A topic alias lets the broker leave the topic name out, but only if this client allowed a
  // maximum above 0 when it connected. Without a connect request, aliases count as not allowed,
  // and the topic is included in the size.
  bool aliases = false;
  if (session.connect_request)
    for (const auto& p : session.connect_request->properties)
      aliases = aliases || (p.kind == mqtt::PropertyKind::TopicAliasMaximum && p.number() > 0);
  const std::uint64_t remaining = 2 + (aliases ? 0 : row.topic.size()) + (session.is_v5 ? 1 : 0) + row.payload_len;
  std::uint64_t length_bytes = 1;
  // MQTT writes the remaining length with 7 bits to a byte. Topic "a/b" with 200 payload bytes
  // under 5.0 gives 2 + 3 + 1 + 200 = 206, which takes 2 length bytes, so the packet has 1 + 2 +
  // 206 = 209 bytes.
  for (std::uint64_t n = remaining; n >= 128; n /= 128) ++length_bytes;
  return 1 + length_bytes + remaining;
}

}  // namespace

bool publish_enabled(const PublishDialogState& state, const PublishPrepared& prepared, const MqttProfile& profile,
                     const mqtt::engine::MqttSessionRecord* session) {
  // A problem in the message itself blocks sending whatever the profile says. What depends on the
  // profile, the session, an earlier send and the confirmation text is left to may_send.
  if (prepared.topic_problem || prepared.metric_problem || prepared.over_limit) return false;
  return may_send(profile, session, state.sent.has_value(), state.confirm_text, confirm_target(state.topic));
}

OutcomeLines publish_outcome(const PublishDialogState& state, const mqtt::engine::MqttSessionRecord& session,
                             std::int64_t now_ms) {
  static constexpr auto refresh = vantry::icon_glyph("refresh-cw");
  static constexpr auto check = vantry::icon_glyph("check-circle-2");
  static constexpr auto info = vantry::icon_glyph("info");
  static constexpr auto pin = vantry::icon_glyph("pin");
  OutcomeLines out;
  if (!state.sent) return out;
  const PublishRow* row = mqtt::engine::session_find_by_key(session, state.sent->ticket);
  // The session may have no row for the ticket yet, as the command is only handed out by the
  // dialog. Until there is one, a neutral line stands in and the outcome is not settled.
  if (!row) {
    out.lines.push_back({fmt::format("PUBLISH {}\u2026", state.topic), glyph(refresh), CheckKind::neutral});
    return out;
  }
  const FirstLine first = first_line(*row, session);
  out.lines.push_back(first.item);
  // Counted from the press, not from the acknowledgement, so a slow answer uses up part of the
  // waiting time below.
  const std::int64_t waited = now_ms - state.sent->at_ms;
  const auto matching = mqtt::engine::matching_subscriptions(session.subscription_rows, state.topic);
  bool too_large = false;
  if (row->read_back) {
    const auto& back = *row->read_back;
    const mqtt::engine::SubscriptionRow* shown = nullptr;
    // A copy can carry several subscription identifiers, so the first matching subscription whose
    // identifier is among them is named. With rows 2 and 3 matching and a copy that carries 3, row
    // 3 is shown.
    for (const auto* m : matching)
      if (m->identifier && std::find(back.subscription_ids.begin(), back.subscription_ids.end(), *m->identifier) !=
                               back.subscription_ids.end()) {
        shown = m;
        break;
      }
    // Without a usable identifier the first matching subscription is named instead; if none
    // matches any more, the label stays empty.
    if (!shown && !matching.empty()) shown = matching.front();
    const std::string label = shown ? subscription_label(*shown) : std::string();
    // Zero length is tested first, so an empty payload is described as such and not as "0 bytes,
    // identical".
    const std::string payload = row->payload_len == 0 ? std::string("zero length")
                                : back.identical     ? fmt::format("{} bytes, identical", row->payload_len)
                                                     : std::string("the payload differs");
    out.lines.push_back({fmt::format("Seen again on subscription {} at {} \u00b7 {} ms \u00b7 {}{}", label,
                                     time_of_day_ms(back.time_ms), back.time_ms - state.sent->at_ms, payload,
                                     back.retain ? " \u00b7 RETAIN 1 (retain as published)" : ""),
                         glyph(check), CheckKind::good});
  } else if (first.delivered && !matching.empty() && session.connect_request &&
             smallest_copy_bytes(*row, session) > session.connect_request->maximum_packet_size) {
    // The broker may not send this client a packet above its Maximum Packet Size.
    too_large = true;
    // Even the smallest possible copy is over the limit, for example 209 bytes against 200, so
    // waiting for a read-back is pointless and too_large settles the outcome at once. The text
    // says "at least" because a real copy may carry more.
    out.lines.push_back({fmt::format("Not sent back: the copy would take at least {} bytes, past this client's Maximum Packet "
                                     "Size of {} bytes",
                                     smallest_copy_bytes(*row, session), session.connect_request->maximum_packet_size),
                         glyph(info), CheckKind::neutral});
  } else if (first.final && waited >= 1501) {
    // Reached once the message is final, no copy has come back and at least 1501 ms have passed
    // since the press. The text then gives the likeliest reason that the session's own
    // subscriptions can show.
    std::string text;
    if (matching.empty()) {
      text = "No subscription of this session matches: subscribe to the topic to read it back";
    } else if (std::any_of(matching.begin(), matching.end(), [](const auto* m) { return !m->options.no_local; })) {
      text = "Not seen again yet on a matching subscription";
    } else {
      // Every matching subscription has No Local here, since one without it would have taken the
      // branch above; the first of them is named.
      text = fmt::format("Subscription {} has No Local: the broker does not send this client its own message back",
                         optional_number_text(matching.front()->identifier));
    }
    out.lines.push_back({std::move(text), glyph(info), CheckKind::neutral});
  }
  // An empty retained payload clears the stored message instead of replacing it, so the warning
  // needs a payload. It also needs delivery, as a refused message is not kept.
  if (state.retain && row->payload_len > 0 && first.delivered)
    out.lines.push_back(
        {"The broker now keeps this message: every new subscriber gets it until you clear it", glyph(pin), CheckKind::alert});
  // A final answer alone does not settle it, since the copy may still be on its way. A QoS 1
  // message acknowledged after 40 ms settles when its copy arrives, or at 1501 ms without one; a
  // refused message also waits out that time.
  out.settled = first.final && (row->read_back.has_value() || waited >= 1501 || too_large);
  return out;
}

PublishDialogOutput publish_send(PublishDialogState& state, const PublishPrepared& prepared, const MqttProfile& profile,
                                 std::int64_t now_ms, std::uint64_t ticket) {
  PublishDialogOutput out;
  // From here on the state counts as sent: publish_enabled passes that on to may_send, and
  // publish_outcome starts to report.
  state.sent = SentMessage{ticket, now_ms};
  // The command carries the ticket just stored in state.sent. The two must be the same, or the
  // later lookup of the row would fail.
  out.command = mqtt::engine::cmd::Publish{state.connection, prepared.outgoing, ticket};
  DialogToast toast;
  // Made at the press, before any answer from the broker; the outcome lines report how it went.
  toast.title = state.clear_retained ? std::string("Retained message cleared") : "Published to " + prepared.last_level;
  toast.detail = fmt::format("{} \u00b7 QoS {}{}", profile.name, prepared.outgoing.qos,
                             prepared.outgoing.retain ? " \u00b7 retained" : "");
  out.toast = std::move(toast);
  return out;
}

PublishDialogOutput publish_dialog(PublishDialogState& state, const MqttProfile& profile,
                                   const mqtt::engine::MqttSessionRecord* session, std::int64_t now_ms, std::uint64_t ticket) {
  static constexpr auto send_icon = vantry::icon_glyph("send");
  static constexpr auto eraser = vantry::icon_glyph("eraser");
  const vantry::Palette pal = vantry::kit_theme();
  // The connection is part of the key, so dialogs for different connections do not share one
  // prepared message.
  const PublishPrepared& prepared =
      kept_publish(ImGui::GetID(("mq-publish-prepared-" + state.connection).c_str()), state, profile, session, now_ms);
  // Without a session the last outcome lines stay as they were, so a lost session does not wipe
  // the result.
  if (state.sent && session) {
    OutcomeLines outcome = publish_outcome(state, *session, now_ms);
    state.outcome_lines = std::move(outcome.lines);
    // Only ever set to true here: once settled, a later frame with a different outcome does not
    // take it back.
    if (outcome.settled) state.settled = true;
  }
  const bool live = profile.safety == SafetyLevel::live;
  // Worked out before the form is drawn, so an edit made in this frame affects the button from the
  // next one.
  const bool enabled = publish_enabled(state, prepared, profile, session);

  vantry::DialogSettings settings;
  settings.id = "mq-publish-" + state.connection;
  settings.width = dialog_width(680);
  settings.title = (state.clear_retained ? "Clear the retained message on " : "Publish to ") + prepared.last_level;
  // The same wording as settings.title, built a second time so that the topic's last level can
  // have a monospace font.
  vantry::TextJob title;
  title.add(state.clear_retained ? "Clear the retained message on " : "Publish to ", vantry::kit_font(15), pal[vantry::Role::text]);
  title.add(prepared.last_level, vantry::monospace(14), pal[vantry::Role::text]);
  settings.title_job = std::move(title);
  settings.glyph = vantry::DialogGlyph{std::string((state.clear_retained ? eraser : send_icon).view()),
                                       live ? pal[vantry::Role::danger] : pal[vantry::Role::link]};

  bool close_clicked = false, pressed = false, closing = false;
  const vantry::ModalResponse response = vantry::kit_dialog(
      settings, close_clicked,
      [&] {
        // The body may take the display height less 220 but never less than 240: a display 1080
        // high allows 860, while one 400 high gives 240, not 180.
        const float cap = std::max(ImGui::GetIO().DisplaySize.y - 220, 240.0f);
        const ImGuiID measure = ImGui::GetID("publish-body-height");
        // The height of the content is known only after drawing, so the child uses the one
        // measured last time; on the first frame there is none and the cap stands in.
        const float last = ImGui::GetStateStorage()->GetFloat(measure, cap);
        // The height is kept at 1 or more because ImGui reads 0 as "fill the space that is left".
        ImGui::BeginChild("##publish-body", {0, std::min(std::max(last, 1.0f), cap)}, false);
        const float top = ImGui::GetCursorPosY();
        publish_form(pal, state, prepared, profile, session);
        // Both cursor readings have to be taken inside the child, so the difference is the full
        // height of the form even when the child is smaller and scrolls.
        const float content = ImGui::GetCursorPosY() - top;
        ImGui::EndChild();
        // Written after EndChild because ImGui's storage belongs to the current window: inside the
        // child it would go to another storage than the one read above. Differences up to half a
        // pixel are ignored, so rounding does not keep changing the height.
        if (std::abs(content - last) > 0.5f) ImGui::GetStateStorage()->SetFloat(measure, content);
      },
      [&] {
        painted_text(prepared.mqtt5 ? "MQTT 5.0" : "MQTT 3.1.1", vantry::proportional(12), pal[vantry::Role::text_faint]);
        ImGui::SameLine();
        vantry::KitButton main;
        main.label = state.clear_retained ? "Clear retained" : "Publish";
        main.glyph = std::string((state.clear_retained ? eraser : send_icon).view());
        main.kind = live ? vantry::ButtonKind::danger : vantry::ButtonKind::primary;
        main.enabled = enabled;
        // The clicks are only noted here and acted on after the dialog has been drawn, so
        // state.sent does not change halfway through a frame.
        const FooterClicks clicks = send_footer(state.settled, main);
        pressed = clicks.pressed;
        closing = clicks.closing;
      });
  PublishDialogOutput out;
  if (pressed) out = publish_send(state, prepared, profile, now_ms, ticket);
  // Set after the send, because publish_send's result replaces the whole of out and would wipe a
  // close flag set earlier.
  out.close = closing || close_clicked || vantry::dialog_should_close(response);
  return out;
}

}  // namespace mqtt::ui
