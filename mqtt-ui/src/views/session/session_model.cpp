/*
 * Turns the session record into the texts and palette roles of the session page. session_derived
 * runs first: the tiles and the notes take its keep-alive and Receive Maximum values as an
 * argument and do not work them out again. The last disconnect is worded by shared helpers, short
 * for the State tile and longer for the note, which also draws on refusal.cpp for the broker's
 * reason and its meaning. Nothing is kept between calls, and the current time comes in as now_ms.
 */
#include "views/session/session_model.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "korv/text/durations.hpp"
#include "model/client_certs.hpp"
#include "model/text/formats.hpp"
#include "mqtt/engine/queries.hpp"
#include "mqtt/reason.hpp"
#include "views/common/glyph.hpp"
#include "model/text/value_cells.hpp"
#include "views/session/panes_model.hpp"
#include "views/session/property_values.hpp"
#include "views/session/refusal.hpp"

namespace mqtt::ui {

using mqtt::engine::MqttSessionRecord;
using mqtt::engine::PhaseTag;

SessionDerived session_derived(const MqttSessionRecord& session, const MqttProfile& profile) {
  SessionDerived d;
  d.requested_keep_alive = session.connect_request ? session.connect_request->keep_alive : profile.keep_alive_s;
  // Until something is negotiated this equals the requested value, so keep_alive_revised stays
  // false and no revision is announced early. A request of 60 with 30 negotiated sets it.
  d.granted_keep_alive = session.negotiated ? session.negotiated->keep_alive : d.requested_keep_alive;
  d.keep_alive_revised = d.granted_keep_alive != d.requested_keep_alive;
  // A CONNECT without the property leaves the 65535 default, which is also what MQTT 5.0 assumes.
  // The cap comes before the narrowing cast: 70000 would otherwise wrap to 4464.
  if (session.connect_request)
    if (auto rm = sent_number(session.connect_request->properties, mqtt::PropertyKind::ReceiveMaximum))
      d.receive_maximum = static_cast<std::uint16_t>(std::min<std::uint32_t>(*rm, 65535));
  return d;
}

std::string_view session_phase_text(PhaseTag tag) {
  switch (tag) {
    case PhaseTag::Connecting: return "Connecting";
    case PhaseTag::Connected: return "Connected";
    case PhaseTag::Reconnecting: return "Reconnecting";
    case PhaseTag::Disconnected: return "Disconnected";
    case PhaseTag::Failed: return "Failed";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so a compiler can
  // warn when a new phase is not handled.
  return "Failed";
}

std::string uptime_text(std::optional<std::uint64_t> connected_since_ms, std::int64_t now_ms) {
  if (!connected_since_ms) return "\u2014";
  // A connect time past the signed range is in the future of any clock.
  const std::int64_t since = *connected_since_ms > static_cast<std::uint64_t>(INT64_MAX)
                                 ? INT64_MAX
                                 : static_cast<std::int64_t>(*connected_since_ms);
  // Subtracts only when now is later, so a clock set back gives 0 and not a negative uptime.
  // 5,400,000 ms gives "1 h 30 min"; 59,999 ms gives "0 min", as minutes are cut, not rounded.
  const std::int64_t e = now_ms > since ? now_ms - since : 0;
  if (e >= 3'600'000) return fmt::format("{} h {} min", e / 3'600'000, (e / 60'000) % 60);
  return fmt::format("{} min", e / 60'000);
}

std::string as_sentence(std::string_view text) {
  std::string out(text);
  // Compares plain ASCII letters, so the result does not depend on the locale and a first
  // character of several UTF-8 bytes is left as it is. Empty text comes out as a single full stop.
  if (!out.empty() && out.front() >= 'a' && out.front() <= 'z') out.front() = static_cast<char>(out.front() - 'a' + 'A');
  if (!out.ends_with('.')) out += '.';
  return out;
}

std::string disconnect_cause(const mqtt::engine::SessionError& error, bool v5) {
  using mqtt::engine::SessionErrorKind;
  // reason_code_text needs the version and the packet type, 14 for DISCONNECT and 2 for CONNACK,
  // because a code's name depends on both: 0 is a normal disconnection in one and success in the
  // other.
  const mqtt::MqttVersion version = v5 ? mqtt::MqttVersion::V5 : mqtt::MqttVersion::V311;
  switch (error.kind) {
    case SessionErrorKind::BrokerDisconnect:
      return fmt::format("the broker's DISCONNECT {}", mqtt::reason_code_text(error.code, 14, version));
    case SessionErrorKind::Protocol:
      // With code 0 there is no DISCONNECT code to quote, so the fault is named in general words;
      // disconnect_tile_text makes the same split.
      if (error.code != 0) return fmt::format("our DISCONNECT {}", mqtt::reason_code_text(error.code, 14, version));
      return "a protocol fault";
    case SessionErrorKind::Refused: return fmt::format("CONNACK {}", mqtt::reason_code_text(error.code, 2, version));
    case SessionErrorKind::Timeout: return "a timeout";
    case SessionErrorKind::Tls: return "TLS";
    case SessionErrorKind::Local: return "this client";
    case SessionErrorKind::Network: break;
  }
  return "the network";
}

std::string disconnect_tile_text(const mqtt::engine::SessionError& error, bool v5) {
  using mqtt::engine::SessionErrorKind;
  switch (error.kind) {
    case SessionErrorKind::BrokerDisconnect: return fmt::format("DISCONNECT 0x{:02X} received", error.code);
    case SessionErrorKind::Protocol:
      if (error.code != 0) return fmt::format("DISCONNECT 0x{:02X} sent", error.code);
      return "protocol fault";
    // Shares the longer wording, so tile and note name a refusal alike. This is the only case here
    // that uses v5.
    case SessionErrorKind::Refused: return disconnect_cause(error, v5);
    case SessionErrorKind::Timeout: return "timed out";
    case SessionErrorKind::Tls: return "TLS failed";
    case SessionErrorKind::Local: return "closed here";
    case SessionErrorKind::Network: break;
  }
  return "connection lost";
}

std::array<SessionTile, 6> session_tiles(const MqttSessionRecord& session, const SessionDerived& derived,
                                         std::int64_t now_ms) {
  std::array<SessionTile, 6> tiles;
  const bool connected = session.phase.tag == PhaseTag::Connected;
  const std::uint8_t code = session.connack ? session.connack->code : 0;
  const std::string reason = session.connack ? session.connack->reason_name : std::string();
  // A session that is not up names why its last connection ended, not the CONNACK that began it.
  std::string second = fmt::format("CONNACK 0x{:02X} {}", code, reason);
  // last_disconnect can still be set after a reconnect, so the phase has to be tested too; without
  // that a connected session would show its old failure here.
  if (!connected && session.last_disconnect) second = disconnect_tile_text(*session.last_disconnect, session.is_v5);
  tiles[0] = {"State", std::string(session_phase_text(session.phase.tag)), std::move(second), MQ_GLYPH("plug"),
              connected ? vantry::Role::success : vantry::Role::warning};

  // Only a session that is up has an uptime; the connect time of one that failed or is
  // reconnecting belongs to a session that is gone.
  std::string since;
  if (connected && session.connected_since_ms)
    since = "since " + date_time_minutes_ms(static_cast<std::int64_t>(
                           std::min<std::uint64_t>(*session.connected_since_ms, static_cast<std::uint64_t>(INT64_MAX))));
  // Passing nullopt while not connected makes uptime_text give its dash, even if the record still
  // holds a connect time.
  tiles[1] = {"Up", uptime_text(connected ? session.connected_since_ms : std::nullopt, now_ms), std::move(since),
              MQ_GLYPH("clock-4"), std::nullopt};

  // Any code but 0 is a refusal, so no keep-alive is in force and the derived value would only
  // echo a request. Without a CONNACK the other branch runs and shows the requested value.
  if (session.connack && session.connack->code != 0) {
    tiles[2] = {"Keep-alive", "\u2014", "no session: the broker refused it", MQ_GLYPH("heart-pulse"), std::nullopt};
  } else {
    tiles[2] = {"Keep-alive", fmt::format("{} s", derived.granted_keep_alive),
              derived.keep_alive_revised ? fmt::format("requested {} s \u00b7 revised", derived.requested_keep_alive)
                                         : std::string("as requested"),
              MQ_GLYPH("heart-pulse"),
              derived.keep_alive_revised ? std::optional(vantry::Role::warning) : std::nullopt};
  }

  if (session.round_trips.empty()) {
    tiles[3] = {"Round trip", "\u2014", "no ping needed yet", MQ_GLYPH("timer"), std::nullopt};
  } else {
    // Samples are in time order with the newest last; keep_alive_pane_model counts back from the
    // same end.
    const auto& newest = session.round_trips.back();
    tiles[3] = {"Round trip", fmt::format("{} ms", newest.ms),
                fmt::format("PINGRESP {} ago", korv::age_text(now_ms - static_cast<std::int64_t>(newest.at_ms))),
                MQ_GLYPH("timer"), std::nullopt};
  }

  // MQTT 3.1.1 has no Receive Maximum: the count stands alone.
  const bool full = session.is_v5 && session.inbound_in_flight >= derived.receive_maximum;
  tiles[4] = {"In flight",
              session.is_v5 ? fmt::format("{} / {}", session.inbound_in_flight, derived.receive_maximum)
                            : fmt::format("{}", session.inbound_in_flight),
              "QoS 1 and 2 to this client", MQ_GLYPH("inbox"), full ? std::optional(vantry::Role::warning) : std::nullopt};

  tiles[5] = {"Inbound", fmt::format("{:.1f}/s", mqtt::engine::topic_rate_per_s(session, now_ms)), "PUBLISH \u00b7 last 30 s",
              MQ_GLYPH("arrow-down"), std::nullopt};
  return tiles;
}

namespace {

// The subscriptions the broker granted below what they asked, and the highest QoS asked.
struct Downgraded {
  // Views of the record's own filter texts, not copies: use them only while the session's rows
  // stay unchanged.
  std::vector<std::string_view> filters;
  std::uint8_t highest_asked = 0;
};

Downgraded downgraded_subscriptions(const MqttSessionRecord& session) {
  Downgraded out;
  for (const auto& row : session.subscription_rows) {
    const auto asked = static_cast<std::uint8_t>(row.options.qos);
    // Keeps a row only if it is granted, has a code, and that code is below the QoS asked: asked 2
    // and granted 1 is kept, asked 1 and granted 1 is not. The code is tested for presence before
    // it is read.
    if (row.state != mqtt::engine::SubscriptionState::Granted || !row.code || *row.code >= asked) continue;
    out.filters.push_back(row.filter);
    out.highest_asked = std::max(out.highest_asked, asked);
  }
  return out;
}

}  // namespace

// Notes are added in a fixed order: disconnect, keep-alive, certificates, QoS. The QoS part comes
// last and may return early, so a new note placed after it would be missed in sessions without a
// downgrade.
std::vector<SessionNote> session_notes(const MqttSessionRecord& session, const SessionDerived& derived,
                                       std::span<const mqtt::engine::CertificateInfo> client_certs, std::int64_t now_ms) {
  std::vector<SessionNote> notes;
  if (const auto& last = session.last_disconnect) {
    const bool up = session.phase.tag == PhaseTag::Connected;
    // The time is capped to the signed range for the subtraction, and the age below is held at 0
    // or more, so a disconnect stamped later than now reads as just happened.
    const std::int64_t at = static_cast<std::int64_t>(std::min<std::uint64_t>(last->time_ms, INT64_MAX));
    // A refusal's or a DISCONNECT's code is the cause the title already names; the body gives
    // the broker's own words, and what a refusal means.
    std::vector<std::string> parts;
    // For these two kinds the engine's own text is left out. A broker DISCONNECT without a Reason
    // String therefore adds no part, and the body can stay empty until the phase is considered.
    const bool from_broker = last->kind == mqtt::engine::SessionErrorKind::Refused ||
                             last->kind == mqtt::engine::SessionErrorKind::BrokerDisconnect;
    if (auto reason = broker_reason_string(session, *last)) parts.push_back(fmt::format("The broker said \"{}\".", *reason));
    if (last->kind == mqtt::engine::SessionErrorKind::Refused)
      parts.push_back(std::string(refusal_meaning(last->code, session.is_v5)) + ".");
    else if (!from_broker)
      parts.push_back(as_sentence(last->text));
    std::string body;
    // The space goes in only once the body has text, so there is none at the front however many
    // parts were collected. The two phase sentences below follow the same rule.
    for (const auto& p : parts) body += (body.empty() ? "" : " ") + p;
    // Only these two phases add a closing sentence; a session that is disconnected or failed ends
    // with the parts above.
    if (session.phase.tag == PhaseTag::Reconnecting)
      body += fmt::format("{}Reconnecting, attempt {}.", body.empty() ? "" : " ", session.phase.attempt);
    else if (up)
      body += fmt::format("{}The session has connected again since.", body.empty() ? "" : " ");
    notes.push_back({fmt::format("Last disconnect {} ago: {}.", korv::age_text(std::max<std::int64_t>(now_ms - at, 0)),
                                 disconnect_cause(*last, session.is_v5)),
                     std::move(body), up ? korv::Severity::info : korv::Severity::warning,
                     up ? vantry::Role::text_muted : vantry::Role::warning, !up, false});
  }
  if (derived.keep_alive_revised) {
    // MQTT lets a broker drop a client after one and a half times the keep-alive without a packet:
    // 30 s gives 45 s. Whole-number division drops the half second, so 45 s gives 67 s.
    const unsigned granted = derived.granted_keep_alive;
    notes.push_back({fmt::format("Keep-alive revised: {} \u2192 {} s.", derived.requested_keep_alive, granted),
                     fmt::format("The broker sent Server Keep Alive in CONNACK; the client now sends PINGREQ whenever it "
                                 "has sent nothing for {} s, and the broker drops the session after {} s of silence.",
                                 granted, granted * 3 / 2),
                     korv::Severity::info, vantry::Role::link, false, false});
  }
  for (const auto& cert : client_certs) {
    const std::int64_t days = cert_days_left(cert.not_after_ms, now_ms);
    // Skips this certificate only; later ones are still checked, and each one under the limit gets
    // its own note. 30 days is skipped, 29 is noted.
    if (days >= 30) continue;
    notes.push_back({fmt::format("The client certificate expires in {} days", days),
                     fmt::format("({}). After that the TLS handshake fails before CONNECT is sent; the broker never sees "
                                 "this client. Renew {} with the plant CA.",
                                 date_ms(cert.not_after_ms), certificate_name(cert.subject)),
                     korv::Severity::warning, vantry::Role::warning, true, true});
  }
  const Downgraded downgraded = downgraded_subscriptions(session);
  // Both are needed: a CONNACK to read the broker's limit from, and at least one subscription that
  // was cut. A limit that affected no subscription gives no note.
  if (!session.connack || downgraded.filters.empty()) return notes;
  const mqtt::Properties& granted = session.connack->properties;
  for (const auto& p : granted) {
    // The note rests on this property: if the CONNACK carries none, the loop ends without a note
    // even though filters were downgraded.
    if (p.kind != mqtt::PropertyKind::MaximumQos) continue;
    const std::uint32_t max = p.number();
    // What a lower QoS costs depends on what is granted: 1 may repeat, 0 may lose.
    const std::string_view cost =
        max == 0 ? "messages may be lost, and none is repeated." : "messages may arrive twice, never lost.";
    // The granted figure is the CONNACK's limit and the asked one is the highest among the listed
    // filters. With a limit of 1 and filters asked at 2, it reads "granted QoS 1 where QoS 2 was
    // asked".
    notes.push_back({fmt::format("Maximum QoS {}.", max),
                     fmt::format("The SUBACK for {} granted QoS {} where QoS {} was asked: {}",
                                 fmt::join(downgraded.filters, ", "), max, downgraded.highest_asked, cost),
                     korv::Severity::info, vantry::Role::link, false, false});
    // One note covers the listed filters together, so the search stops at the first Maximum QoS
    // property.
    break;
  }
  return notes;
}

}  // namespace mqtt::ui
