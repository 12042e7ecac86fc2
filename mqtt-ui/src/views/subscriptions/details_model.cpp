/*
 * Turns a subscription row and the session record into plain values that can be painted without
 * knowing the protocol: the options byte, coloured text runs, notes and packet bytes. The
 * SUBSCRIBE bytes come from the packet log if it still holds them, else from encoding the row
 * again, and both are decoded once more to get the field spans. The functions keep no state
 * between calls. In the other direction, append_inspector_actions turns a frame's clicks into
 * requests.
 */
#include "views/subscriptions/details_model.hpp"

#include <fmt/format.h>

#include "mqtt/decode.hpp"
#include "mqtt/encode.hpp"
#include "mqtt/reason.hpp"
#include "views/common/topic_request.hpp"
#include "model/text/value_cells.hpp"
#include "views/packets/field_spans.hpp"

namespace mqtt::ui {
namespace {

using mqtt::engine::SubscriptionState;

// The MQTT control packet type of SUBACK. The name of a reason code depends on the packet it came
// in: 0x00 is "Granted QoS 0" in a SUBACK but "Success" elsewhere.
constexpr std::uint8_t suback_type = 9;

// Finds a packet by its number without a search as long as the numbers are consecutive: with 40
// packets and the newest numbered 100, the oldest is 61, so number 70 is at index 9. The pointer
// leads into session.packets and holds only until that changes.
const mqtt::engine::RecordedPacket* logged_packet(const mqtt::engine::MqttSessionRecord& session, std::uint64_t seq) {
  if (session.packets.empty()) return nullptr;
  const std::uint64_t newest = session.packets.back().number;
  const std::uint64_t count = session.packets.size();
  // With a newest number of 3 and 10 packets, the unsigned subtraction below would wrap to a huge
  // value.
  if (newest + 1 < count) return nullptr;
  const std::uint64_t oldest = newest + 1 - count;
  if (seq < oldest || seq > newest) return nullptr;
  const auto& at = session.packets[seq - oldest];
  // A gap in the numbering puts another packet at the computed index; the scan then finds the
  // right one if it is there.
  if (at.number == seq) return &at;
  for (const auto& p : session.packets)
    if (p.number == seq) return &p;
  return nullptr;
}

}  // namespace

// QoS 1 with both flags and retain handling 2 gives 0x01 | 0x04 | 0x08 | 0x20 = 0x2D. The mask
// 0x30 keeps an out-of-range retain handling from spilling into the reserved bits.
std::uint8_t options_byte(const mqtt::SubOptions& o) {
  return static_cast<std::uint8_t>(static_cast<std::uint8_t>(o.qos) | (o.no_local ? 0x04 : 0) |
                                   (o.retain_as_published ? 0x08 : 0) | ((o.retain_handling << 4) & 0x30));
}

std::array<std::array<std::string, 3>, 5> option_rows(const mqtt::SubOptions& o) {
  return {{
      {"0\u20131", "QoS", fmt::format("{}", static_cast<int>(o.qos))},
      {"2", "No Local", o.no_local ? "1" : "0"},
      {"3", "Retain As Published", o.retain_as_published ? "1" : "0"},
      {"4\u20135", "Retain Handling", fmt::format("{}", o.retain_handling)},
      {"6\u20137", "reserved", "0"},
  }};
}

std::optional<std::string> subscription_subtitle(const mqtt::engine::SubscriptionRow& row) {
  if (!row.identifier) return std::nullopt;
  return fmt::format("id {}", *row.identifier);
}

std::string saved_note(const MqttProfile& profile, std::string_view filter) {
  for (const auto& s : profile.subs)
    if (s.filter == filter) return s.note;
  return {};
}

std::vector<InspectorRun> qos_row_runs(const mqtt::engine::SubscriptionRow& row, bool is_v5) {
  using vantry::Role;
  const auto asked = static_cast<std::uint8_t>(row.options.qos);
  const std::string q = fmt::format("{}", asked);
  // A refusal without a recorded code counts as 0x80, the general failure code; in the other
  // states a missing code reads as 0.
  const std::uint8_t code = row.code.value_or(row.state == SubscriptionState::Refused ? 0x80 : 0);
  switch (row.state) {
    case SubscriptionState::Granted:
      // Any difference takes the arrow form below: asked 2 and granted 1 reads "2 → 1 SUBACK 0x01
      // Granted QoS 1", with the granted 1 in the warning colour.
      if (code == asked)
        return {{q, Role::text, RunFont::mono},
                {fmt::format(" \u00b7 SUBACK 0x{:02X} Granted QoS {}", code, code), Role::text_faint, RunFont::mono}};
      return {{q + " \u2192 ", Role::text, RunFont::mono},
              {fmt::format("{}", code), Role::warning, RunFont::mono_medium},
              {fmt::format(" SUBACK 0x{:02X} Granted QoS {}", code, code), Role::text_faint, RunFont::mono}};
    case SubscriptionState::Refused: {
      // The level decides the name: MQTT 3.1.1 knows 0x80 as its one SUBACK failure, while MQTT 5
      // has a list of them.
      const auto version = is_v5 ? mqtt::MqttVersion::V5 : mqtt::MqttVersion::V311;
      std::vector<InspectorRun> runs{
          {q, Role::text, RunFont::mono},
          {fmt::format(" \u00b7 SUBACK 0x{:02X} {}", code, mqtt::reason_code_name(code, suback_type, version)),
           Role::danger, RunFont::mono}};
      if (row.reason_string) runs.push_back({fmt::format(" \u00b7 \"{}\"", *row.reason_string), Role::text, RunFont::mono});
      return runs;
    }
    // Neither state has an answer to show, so both share the return after the switch.
    case SubscriptionState::NotActive:
    case SubscriptionState::Requested: break;
  }
  return {{q, Role::text, RunFont::mono}, {" \u00b7 no SUBACK yet", Role::text_faint, RunFont::mono}};
}

std::string retain_note(const mqtt::SubOptions& o) {
  // The table has three entries, so a larger value is clamped to 2 before it is used as an index;
  // the number in the text is the clamped one too.
  const std::uint8_t rh = o.retain_handling > 2 ? 2 : o.retain_handling;
  static constexpr std::string_view handling[] = {"send retained messages at subscribe",
                                                  "send retained only if the subscription is new",
                                                  "never send retained messages"};
  std::string out = fmt::format("Retain handling {}: {}. ", rh, handling[rh]);
  out += o.retain_as_published ? "Retain As Published: messages keep the RETAIN flag the publisher set."
                               : "Without Retain As Published, live messages arrive with RETAIN 0 even when the broker keeps them.";
  if (o.no_local) out += " No Local: this client's own publishes are not sent back to it.";
  return out;
}

bool shows_sys_note(std::string_view filter) { return filter.size() > 3 && filter.starts_with("$SYS"); }

// With 20 topics this gives 14 names and "+6 more"; with exactly 14 the second part stays unset.
MatchingLines matching_lines(const std::vector<const mqtt::engine::TopicEntry*>& topics) {
  MatchingLines out;
  for (std::size_t i = 0; i < topics.size() && i < matching_topics_shown; ++i) out.topics.push_back(topics[i]->name);
  if (topics.size() > matching_topics_shown) out.more = fmt::format("+{} more", topics.size() - matching_topics_shown);
  return out;
}

std::vector<std::uint8_t> rebuilt_subscribe(const mqtt::engine::SubscriptionRow& row, bool is_v5) {
  mqtt::Subscribe sub;
  // MQTT does not allow a packet identifier of 0 in a SUBSCRIBE, so 1 is the smallest that encodes
  // validly.
  sub.pid = 1;
  if (row.identifier) sub.props.push_back(mqtt::MqttProperty::integer(mqtt::PropertyKind::SubscriptionIdentifier, *row.identifier));
  sub.filters.push_back(mqtt::SubscribeFilter{row.filter, row.options});
  auto encoded = mqtt::encode_packet_bytes(mqtt::MqttPacket{std::move(sub)}, is_v5 ? mqtt::MqttVersion::V5 : mqtt::MqttVersion::V311);
  // An empty result stands for failure without ambiguity, as an encoded packet has at least its
  // fixed header.
  if (!encoded) return {};
  return std::move(*encoded);
}

// sent_ms is set only for a logged packet, and subscribe_section_note chooses its wording by that
// alone.
SubscribeBytes subscribe_bytes(const mqtt::engine::MqttSessionRecord& session, const mqtt::engine::SubscriptionRow& row) {
  SubscribeBytes out;
  const mqtt::engine::RecordedPacket* logged = row.subscribe_number ? logged_packet(session, *row.subscribe_number) : nullptr;
  if (logged) {
    out.bytes = logged->bytes;
    out.sent_ms = static_cast<std::int64_t>(logged->time_ms);
  } else {
    out.bytes = rebuilt_subscribe(row, session.is_v5);
  }
  if (!out.bytes.empty()) {
    mqtt::DecodeOptions options;
    // The version must be the session's own: an MQTT 5 SUBSCRIBE has a property length after the
    // packet identifier, and decoding at the other level would misplace each field after it. If
    // decoding fails, the bytes are still returned, without spans.
    options.version = session.is_v5 ? mqtt::MqttVersion::V5 : mqtt::MqttVersion::V311;
    options.record_fields = true;
    if (auto decoded = mqtt::decode_packet(out.bytes, options)) out.spans = field_spans(decoded->fields);
  }
  return out;
}

std::string subscribe_section_note(const SubscribeBytes& b) {
  if (b.sent_ms) return fmt::format("{} bytes \u00b7 sent {}", b.bytes.size(), time_of_day_s(*b.sent_ms));
  return fmt::format("{} bytes \u00b7 as it would be sent", b.bytes.size());
}

// The requests own copies of both strings, so they do not depend on the views passed in. A click
// on a topic and one on Unsubscribe are handled independently, the topic first.
void append_inspector_actions(std::vector<MqttUiRequest>& actions, std::string_view connection, std::string_view filter,
                              const InspectorOutcome& outcome) {
  if (outcome.open_topic)
    actions.emplace_back(topics_page_request(connection, *outcome.open_topic));
  if (outcome.unsubscribe) {
    actions.emplace_back(ui_request::Engine{mqtt::engine::cmd::Unsubscribe{std::string(connection), std::string(filter)}});
    actions.emplace_back(ui_request::ForgetSubscription{std::string(connection), std::string(filter)});
  }
}

}  // namespace mqtt::ui
