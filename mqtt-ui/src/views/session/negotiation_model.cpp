#include "views/session/negotiation_model.hpp"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "mqtt/property_lookup.hpp"
#include "mqtt/reason.hpp"
#include "views/session/property_values.hpp"

namespace mqtt::ui {

using mqtt::PropertyKind;
using mqtt::engine::MqttNegotiationRow;
using mqtt::engine::MqttSessionRecord;
using mqtt::engine::NegotiationVerdict;
using vantry::GrantVerdict;

std::string byte_size_text(std::uint64_t n) {
  constexpr std::uint64_t mib = 1'048'576;
  if (n < 1024) return fmt::format("{} B", n);
  if (n < mib) return fmt::format("{} KB", n / 1024);
  const double mb = static_cast<double>(n) / static_cast<double>(mib);
  if (n % mib == 0) return fmt::format("{:.0f} MB", mb);
  return fmt::format("{:.1f} MB", mb);
}

std::string bytes_text(std::string_view text) {
  std::string_view number = text;
  if (number.ends_with(" bytes")) number.remove_suffix(6);
  std::string digits;
  for (char c : number)
    if (c != ',') digits.push_back(c);
  std::string_view d = digits;
  if (d.starts_with('+')) d.remove_prefix(1);
  if (d.empty() || d.find_first_not_of("0123456789") != std::string_view::npos) return std::string(text);
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(d.data(), d.data() + d.size(), n);
  if (ec != std::errc() || end != d.data() + d.size()) return std::string(text);
  return byte_size_text(n);
}

namespace {

// Where a setting's requested value comes from: a field of the CONNECT, or the same property
// in both packets' lists.
enum class Source : std::uint8_t { keep_alive, clean_start, client_identifier, property };
// How a property's value is written.
enum class Form : std::uint8_t { number, seconds, bytes, flag, quoted };
// How a setting's verdict is found.
enum class Rule : std::uint8_t {
  compared,           // `negotiation_row`: compared when the CONNECT was MQTT 5
  changed_when_sent,  // changed when the broker sent another value, else as requested
  as_requested,       // always as requested: the CONNACK answers with another field
};
// How a setting's row is shown.
enum class Show : std::uint8_t { compared, availability, limit, client_identifier, clean_start, keep_alive, shared_subscription };

// One row of the table: what it reads, how its verdict is found and how it is shown.
struct SessionSetting {
  std::string_view name;   // the setting as MQTT names it
  std::string_view label;  // its row's label
  Source source;
  std::optional<PropertyKind> property;  // the CONNACK's property (the CONNECT's too for a `property` source)
  Form form;
  std::string_view fallback;  // in effect when neither side sent it
  bool broker_alone;          // the broker may set it without the client asking
  Rule rule;
  Show show;
  std::string_view note;  // a limit row's note
  bool v5_only = false;   // MQTT 3.1.1 has no such thing: "none in MQTT 3.1.1" there
};

// The table's rows in their order; a setting is added by its line here (and, for a row shown
// in a way of its own, its case in `setting_display_row`).
constexpr SessionSetting session_settings[] = {
    {"Client Identifier", "Client Identifier", Source::client_identifier, PropertyKind::AssignedClientIdentifier, Form::quoted,
     "", false, Rule::changed_when_sent, Show::client_identifier, "", false},
    {"Clean Start", "Clean Start", Source::clean_start, std::nullopt, Form::number, "", false,
     Rule::as_requested, Show::clean_start, "", false},
    {"Session Expiry Interval", "Session Expiry Interval", Source::property, PropertyKind::SessionExpiryInterval, Form::seconds,
     "0 s", false, Rule::compared, Show::compared, "", false},
    {"Keep Alive", "Keep Alive", Source::keep_alive, PropertyKind::ServerKeepAlive, Form::seconds, "", false,
     Rule::changed_when_sent, Show::keep_alive, "", false},
    {"Receive Maximum", "Receive Maximum", Source::property, PropertyKind::ReceiveMaximum, Form::number, "65535", true,
     Rule::compared, Show::limit, "unacknowledged QoS 1 and 2 per direction", true},
    {"Maximum QoS", "Maximum QoS", Source::property, PropertyKind::MaximumQos, Form::number, "2", true, Rule::compared,
     Show::compared, "", false},
    {"Retain Available", "Retain Available", Source::property, PropertyKind::RetainAvailable, Form::flag, "1 yes", true,
     Rule::compared, Show::compared, "", false},
    {"Maximum Packet Size", "Maximum Packet Size", Source::property, PropertyKind::MaximumPacketSize, Form::bytes, "no limit",
     true, Rule::compared, Show::limit, "larger packets are dropped, not split", false},
    {"Topic Alias Maximum", "Topic Alias Maximum", Source::property, PropertyKind::TopicAliasMaximum, Form::number, "0", true,
     Rule::compared, Show::limit, "aliases each side may use toward the other", true},
    {"Wildcard Subscription Available", "Wildcard Subscription", Source::property, PropertyKind::WildcardSubscriptionAvailable,
     Form::flag, "1 yes", true, Rule::compared, Show::availability, "", false},
    {"Subscription Identifier Available", "Subscription Identifier", Source::property,
     PropertyKind::SubscriptionIdentifierAvailable, Form::flag, "1 yes", true, Rule::compared, Show::availability, "", true},
    {"Shared Subscription Available", "Shared Subscription", Source::property, PropertyKind::SharedSubscriptionAvailable,
     Form::flag, "1 yes", true, Rule::compared, Show::shared_subscription, "", true},
};

std::string quoted_text(std::string_view text) { return fmt::format("\"{}\"", text); }

// " · " and the Reason String in quotes, or nothing without one.
std::string reason_suffix(const std::optional<std::string>& reason) {
  return reason ? " \u00b7 " + quoted_text(*reason) : std::string();
}

std::string unquoted(std::string text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
  return text;
}

// The setting's property in `props` as text; none when not sent.
std::optional<std::string> property_text(const mqtt::Properties* props, const SessionSetting& s) {
  if (!props || !s.property) return std::nullopt;
  if (s.form == Form::quoted) {
    const auto text = sent_text(*props, *s.property);
    return text ? std::optional(quoted_text(*text)) : std::nullopt;
  }
  const auto value = sent_number(*props, *s.property);
  if (!value) return std::nullopt;
  switch (s.form) {
    case Form::number: return fmt::format("{}", *value);
    case Form::seconds: return fmt::format("{} s", *value);
    case Form::bytes: return fmt::format("{} bytes", *value);
    case Form::flag: return *value != 0 ? "1 yes" : "0 no";
    case Form::quoted: break;
  }
  return std::nullopt;
}

// The setting's negotiation row: its two values as the packets carry them and its verdict,
// the one place the verdict of a row is decided.
MqttNegotiationRow setting_row(const SessionSetting& s, const MqttSessionRecord& session) {
  const auto& connect = *session.connect_request;
  const mqtt::Properties* answered = session.connack ? &session.connack->properties : nullptr;
  std::optional<std::string> requested, granted;
  switch (s.source) {
    case Source::keep_alive:
      requested = fmt::format("{} s", connect.keep_alive);
      granted = property_text(answered, s);
      break;
    case Source::clean_start:
      requested = connect.clean_start ? "1" : "0";
      if (session.connack) granted = fmt::format("session present {}", session.connack->session_present ? 1 : 0);
      break;
    case Source::client_identifier:
      requested = quoted_text(connect.client_id);
      granted = property_text(answered, s);
      break;
    case Source::property:
      requested = property_text(&connect.properties, s);
      granted = property_text(answered, s);
      break;
  }
  const bool compare = connect.mqtt5 && s.rule == Rule::compared;
  MqttNegotiationRow row = mqtt::engine::negotiation_row(compare, s.name, std::move(requested), std::move(granted), s.fallback,
                                                         s.broker_alone);
  switch (s.rule) {
    case Rule::compared: break;
    case Rule::changed_when_sent:
      row.verdict = row.granted && row.granted != row.requested ? NegotiationVerdict::changed : NegotiationVerdict::as_requested;
      break;
    case Rule::as_requested: row.verdict = NegotiationVerdict::as_requested; break;
  }
  return row;
}

// "{out} out · {in} in": the broker's value, else the protocol's default (what the client
// asked for binds only the broker), and the client's (else —).
std::string directions_text(const SessionSetting& s, const MqttNegotiationRow& r, bool as_bytes) {
  const auto shown = [&](const std::string& t) { return as_bytes ? bytes_text(t) : t; };
  const std::string out = shown(r.granted ? *r.granted : std::string(s.fallback));
  const std::string in = r.requested ? shown(*r.requested) : std::string("\u2014");
  return fmt::format("{} out \u00b7 {} in", out, in);
}

// A limit the broker did not send reads "absent", whatever the client asked (the client's
// value binds only the broker); one it sent reads by the verdict, as every other row.
GrantVerdict limit_kind(const MqttNegotiationRow& r) { return r.granted ? grant_verdict(r.verdict) : GrantVerdict::absent; }

std::string availability_text(const std::string& in_effect) {
  if (in_effect.starts_with('0')) return "not available";
  if (in_effect.starts_with('1')) return "available";
  return in_effect;
}

// The in-effect text and note of a limit row.
void limit_row(const SessionSetting& s, const MqttNegotiationRow& r, const MqttSessionRecord& session,
               const MqttProfile& profile, std::vector<vantry::GrantRow>& out) {
  std::string in_effect;
  std::string note(s.note);
  if (s.property == PropertyKind::MaximumPacketSize) {
    // This client applies its own limit under both versions, told to the broker or not.
    MqttNegotiationRow applied = r;
    if (!applied.requested) applied.requested = fmt::format("{}", session.connect_request->maximum_packet_size);
    in_effect = directions_text(s, applied, true);
  } else if (s.property == PropertyKind::TopicAliasMaximum) {
    in_effect = directions_text(s, r, false);
    const std::uint16_t broker = session.negotiated ? session.negotiated->topic_alias_maximum : 0;
    if (!profile.send_topic_aliases) note += " \u00b7 this client's off";
    else if (broker == 0) note += " \u00b7 the broker takes none";
    else note += fmt::format(" \u00b7 {} of {} in use by this client", session.topic_aliases_out, broker);
  } else {
    in_effect = directions_text(s, r, false);
  }
  push_display_row(out, std::string(s.label), r.requested, r.granted, std::move(in_effect), std::move(note), limit_kind(r));
}

// Appends the display row of one setting.
void setting_display_row(const SessionSetting& s, const MqttNegotiationRow& r, const MqttSessionRecord& session,
                         const MqttProfile& profile, std::vector<vantry::GrantRow>& out) {
  // A row the broker left as asked: as requested, or absent where a 3.1.1 CONNACK cannot say.
  const GrantVerdict plain = session.is_v5 ? GrantVerdict::as_requested : GrantVerdict::absent;
  const bool changed = r.verdict == NegotiationVerdict::changed;
  if (s.v5_only && !session.is_v5) {
    // Nothing of it applies: no default of 5.0's stands in, and a 3.1.1 CONNACK cannot carry it.
    push_display_row(out, std::string(s.label), r.requested, r.granted, "none in MQTT 3.1.1", std::string(s.note),
                     GrantVerdict::absent);
    return;
  }
  switch (s.show) {
    case Show::compared: row_from_negotiation(r, s.label, out); break;
    case Show::availability:
      row_from_negotiation(r, s.label, out);
      out.back().in_effect = availability_text(*out.back().in_effect);
      break;
    case Show::limit: limit_row(s, r, session, profile, out); break;
    case Show::client_identifier: {
      // A 3.1.1 CONNACK carries no Assigned Client Identifier: absent.
      const bool picked = changed || r.granted;
      push_display_row(out, std::string(s.label), r.requested,
                       r.granted ? std::optional("Assigned Client Identifier " + *r.granted) : std::nullopt,
                       unquoted(r.in_effect), picked ? "the broker picked one" : "", picked ? GrantVerdict::revised : plain);
      break;
    }
    case Show::clean_start: {
      const bool resumed = session.connack && session.connack->session_present;
      push_display_row(out, std::string(s.label), r.requested == "1" ? "true" : "false",
                       r.granted ? std::optional(fmt::format("Session Present {}", resumed ? 1 : 0)) : std::nullopt,
                       resumed ? "resumed" : "new session", resumed ? "subscriptions and queued QoS 1 kept" : "",
                       resumed ? GrantVerdict::revised : GrantVerdict::as_requested);
      break;
    }
    case Show::keep_alive:
      // A 3.1.1 CONNACK carries no Server Keep Alive: absent.
      push_display_row(out, std::string(s.label), r.requested,
                       r.granted ? std::optional("Server Keep Alive " + *r.granted) : std::nullopt, r.in_effect,
                       changed ? "the client must use the server's value" : "", changed ? GrantVerdict::revised : plain);
      break;
    case Show::shared_subscription:
      if (r.granted && r.granted->starts_with('0'))
        push_display_row(out, std::string(s.label), std::nullopt, r.granted, "not available",
                         "$share/ filters are refused (0x9E)", GrantVerdict::unsupported);
      else
        push_display_row(out, std::string(s.label), std::nullopt, r.granted, "available", "",
                         r.granted ? GrantVerdict::accepted : GrantVerdict::absent);
      break;
  }
}

}  // namespace

GrantVerdict grant_verdict(NegotiationVerdict verdict) {
  switch (verdict) {
    case NegotiationVerdict::as_requested: return GrantVerdict::as_requested;
    case NegotiationVerdict::changed: return GrantVerdict::revised;
    case NegotiationVerdict::neither_sent: return GrantVerdict::absent;
    case NegotiationVerdict::broker_alone: return GrantVerdict::accepted;
    // A 3.1.1 CONNACK cannot carry the setting, so it is absent, not unsupported.
    case NegotiationVerdict::not_compared: return GrantVerdict::absent;
  }
  return GrantVerdict::none;
}

std::vector<MqttNegotiationRow> negotiation_rows(const MqttSessionRecord& session) {
  std::vector<MqttNegotiationRow> rows;
  if (!session.connect_request) return rows;
  for (const SessionSetting& s : session_settings) rows.push_back(setting_row(s, session));
  return rows;
}

void push_display_row(std::vector<vantry::GrantRow>& out, std::string label, std::optional<std::string> requested,
                      std::optional<std::string> granted, std::optional<std::string> in_effect, std::string note,
                      GrantVerdict kind) {
  vantry::GrantRow row;
  row.requested = std::move(requested);
  row.granted = std::move(granted);
  row.in_effect = std::move(in_effect);
  row.name = std::move(label);
  row.note = std::move(note);
  row.verdict = kind;
  out.push_back(std::move(row));
}

void row_from_negotiation(const MqttNegotiationRow& row, std::string_view label, std::vector<vantry::GrantRow>& out) {
  push_display_row(out, std::string(label), row.requested, row.granted, row.in_effect,
                   row.verdict == NegotiationVerdict::changed ? "revised by the broker" : "", grant_verdict(row.verdict));
}

std::vector<vantry::GrantRow> negotiation_display_rows(const MqttSessionRecord& session, const MqttProfile& profile) {
  std::vector<vantry::GrantRow> out;
  const std::vector<MqttNegotiationRow> rows = negotiation_rows(session);
  const std::string protocol = session.is_v5 ? "MQTT 5.0 \u00b7 level 5" : "MQTT 3.1.1 \u00b7 level 4";
  const bool refused = session.connack && session.connack->code != 0;
  if (refused) {
    // A refused CONNECT sets nothing up: the CONNACK cells say what the broker sent, and
    // nothing is in effect.
    const mqtt::MqttVersion version = session.is_v5 ? mqtt::MqttVersion::V5 : mqtt::MqttVersion::V311;
    push_display_row(out, "Protocol", protocol,
                     fmt::format("refused: {}{}", mqtt::reason_code_text(session.connack->code, 2, version),
                                 reason_suffix(mqtt::reason_string_property(session.connack->properties))),
                     "no session", "the broker refused the connection", GrantVerdict::unsupported);
  } else {
    push_display_row(out, "Protocol", protocol, "accepted", session.is_v5 ? "5.0" : "3.1.1", "", GrantVerdict::as_requested);
  }
  const std::size_t first = out.size();
  for (std::size_t i = 0; i < rows.size(); ++i) setting_display_row(session_settings[i], rows[i], session, profile, out);
  if (refused)
    for (std::size_t i = first; i < out.size(); ++i) {
      out[i].in_effect = "\u2014";
      out[i].note.clear();
      out[i].verdict = GrantVerdict::none;
    }
  return out;
}

}  // namespace mqtt::ui
