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

std::string flag_text(std::uint32_t value) { return value != 0 ? "1 yes" : "0 no"; }

std::string quoted_text(std::string_view text) { return fmt::format("\"{}\"", text); }

// " · " and the Reason String in quotes, or nothing without one.
std::string reason_suffix(const std::optional<std::string>& reason) {
  return reason ? " \u00b7 " + quoted_text(*reason) : std::string();
}

std::string unquoted(std::string text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
  return text;
}

// A setting read the same way from both property lists.
struct Setting {
  std::string_view name;
  PropertyKind kind;
  enum class Form : std::uint8_t { number, seconds, bytes, flag } form;
  std::string_view fallback;
  bool broker_alone;
};

constexpr Setting compared_settings[] = {
    {"Session Expiry Interval", PropertyKind::SessionExpiryInterval, Setting::Form::seconds, "0 s", false},
    {"Receive Maximum", PropertyKind::ReceiveMaximum, Setting::Form::number, "65535", true},
    {"Maximum Packet Size", PropertyKind::MaximumPacketSize, Setting::Form::bytes, "no limit", true},
    {"Topic Alias Maximum", PropertyKind::TopicAliasMaximum, Setting::Form::number, "0", true},
    {"Maximum QoS", PropertyKind::MaximumQos, Setting::Form::number, "2", true},
    {"Retain Available", PropertyKind::RetainAvailable, Setting::Form::flag, "1 yes", true},
    {"Wildcard Subscription Available", PropertyKind::WildcardSubscriptionAvailable, Setting::Form::flag, "1 yes", true},
    {"Subscription Identifier Available", PropertyKind::SubscriptionIdentifierAvailable, Setting::Form::flag, "1 yes", true},
    {"Shared Subscription Available", PropertyKind::SharedSubscriptionAvailable, Setting::Form::flag, "1 yes", true},
};

std::optional<std::string> setting_text(const mqtt::Properties* props, const Setting& s) {
  if (!props) return std::nullopt;
  const auto value = sent_number(*props, s.kind);
  if (!value) return std::nullopt;
  switch (s.form) {
    case Setting::Form::number: return fmt::format("{}", *value);
    case Setting::Form::seconds: return fmt::format("{} s", *value);
    case Setting::Form::bytes: return fmt::format("{} bytes", *value);
    case Setting::Form::flag: return flag_text(*value);
  }
  return std::nullopt;
}

const MqttNegotiationRow* find_row(const std::vector<MqttNegotiationRow>& rows, std::string_view name) {
  for (const auto& r : rows)
    if (r.name == name) return &r;
  return nullptr;
}

std::string_view protocol_default(std::string_view name) {
  for (const Setting& s : compared_settings)
    if (s.name == name) return s.fallback;
  return {};
}

// "{out} out · {in} in": the broker's value, else the protocol's default (what the client
// asked for binds only the broker), and the client's (else —).
std::string directions_text(const MqttNegotiationRow& r, bool as_bytes) {
  const auto shown = [&](const std::string& t) { return as_bytes ? bytes_text(t) : t; };
  const std::string out = shown(r.granted ? *r.granted : std::string(protocol_default(r.name)));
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
  const auto& connect = *session.connect_request;
  const bool compare = connect.mqtt5;
  const mqtt::Properties* asked = &connect.properties;
  const mqtt::Properties* answered = session.connack ? &session.connack->properties : nullptr;

  std::optional<std::string> server_keep_alive;
  if (answered)
    if (auto v = sent_number(*answered, PropertyKind::ServerKeepAlive)) server_keep_alive = fmt::format("{} s", *v);
  auto keep_alive = mqtt::engine::negotiation_row(compare, "Keep Alive", fmt::format("{} s", connect.keep_alive),
                                                  server_keep_alive, "", false);
  keep_alive.verdict = keep_alive.granted && *keep_alive.granted != *keep_alive.requested ? NegotiationVerdict::changed
                                                                                          : NegotiationVerdict::as_requested;
  rows.push_back(std::move(keep_alive));

  std::optional<std::string> present;
  if (session.connack) present = fmt::format("session present {}", session.connack->session_present ? 1 : 0);
  auto clean = mqtt::engine::negotiation_row(compare, "Clean Start", connect.clean_start ? "1" : "0", present, "", false);
  clean.verdict = NegotiationVerdict::as_requested;
  rows.push_back(std::move(clean));

  std::optional<std::string> assigned;
  if (answered)
    if (auto id = sent_text(*answered, PropertyKind::AssignedClientIdentifier)) assigned = quoted_text(*id);
  auto client_id = mqtt::engine::negotiation_row(compare, "Client Identifier", quoted_text(connect.client_id), assigned, "", false);
  client_id.verdict = compare && client_id.granted && *client_id.granted != *client_id.requested ? NegotiationVerdict::changed
                                                                                                : NegotiationVerdict::as_requested;
  rows.push_back(std::move(client_id));

  for (const Setting& s : compared_settings)
    rows.push_back(mqtt::engine::negotiation_row(compare, s.name, setting_text(asked, s),
                                                 setting_text(answered, s), s.fallback, s.broker_alone));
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

void row_from_negotiation(const std::vector<MqttNegotiationRow>& rows, std::string_view name, std::string_view label,
                          std::vector<vantry::GrantRow>& out) {
  const MqttNegotiationRow* r = find_row(rows, name);
  if (!r) return;
  push_display_row(out, std::string(label), r->requested, r->granted, r->in_effect,
                   r->verdict == NegotiationVerdict::changed ? "revised by the broker" : "", grant_verdict(r->verdict));
}

namespace {
void setting_rows(const MqttSessionRecord& session, const MqttProfile& profile,
                  const std::vector<MqttNegotiationRow>& rows, std::vector<vantry::GrantRow>& out);
}  // namespace

std::vector<vantry::GrantRow> negotiation_display_rows(const MqttSessionRecord& session, const MqttProfile& profile) {
  std::vector<vantry::GrantRow> out;
  const std::vector<MqttNegotiationRow> rows = negotiation_rows(session);
  const std::string protocol = session.is_v5 ? "MQTT 5.0 \u00b7 level 5" : "MQTT 3.1.1 \u00b7 level 4";
  if (session.connack && session.connack->code != 0) {
    // A refused CONNECT sets nothing up: the CONNACK cells say what the broker sent, and
    // nothing is in effect.
    const mqtt::MqttVersion version = session.is_v5 ? mqtt::MqttVersion::V5 : mqtt::MqttVersion::V311;
    push_display_row(out, "Protocol", protocol,
                     fmt::format("refused: {}{}", mqtt::reason_code_text(session.connack->code, 2, version),
                                 reason_suffix(mqtt::reason_string_property(session.connack->properties))),
                     "no session",
                     "the broker refused the connection", GrantVerdict::unsupported);
    const std::size_t first = out.size();
    setting_rows(session, profile, rows, out);
    for (std::size_t i = first; i < out.size(); ++i) {
      out[i].in_effect = "\u2014";
      out[i].note.clear();
      out[i].verdict = GrantVerdict::none;
    }
    return out;
  }
  push_display_row(out, "Protocol", protocol, "accepted", session.is_v5 ? "5.0" : "3.1.1", "", GrantVerdict::as_requested);
  setting_rows(session, profile, rows, out);
  return out;
}

namespace {

// The rows after "Protocol", from the client identifier to the shared subscriptions.
void setting_rows(const MqttSessionRecord& session, const MqttProfile& profile,
                  const std::vector<MqttNegotiationRow>& rows, std::vector<vantry::GrantRow>& out) {
  // A row the broker left as asked: as requested, or absent where a 3.1.1 CONNACK cannot say.
  const GrantVerdict plain = session.is_v5 ? GrantVerdict::as_requested : GrantVerdict::absent;
  if (const auto* r = find_row(rows, "Client Identifier")) {
    const bool picked = r->verdict == NegotiationVerdict::changed || r->granted;
    // A 3.1.1 CONNACK carries no Assigned Client Identifier and no Server Keep Alive: absent.
    push_display_row(out, "Client Identifier", r->requested,
                     r->granted ? std::optional("Assigned Client Identifier " + *r->granted) : std::nullopt,
                     unquoted(r->in_effect), picked ? "the broker picked one" : "", picked ? GrantVerdict::revised : plain);
  }
  if (const auto* r = find_row(rows, "Clean Start")) {
    const bool resumed = session.connack && session.connack->session_present;
    push_display_row(out, "Clean Start", r->requested == "1" ? "true" : "false",
                     r->granted ? std::optional(fmt::format("Session Present {}", resumed ? 1 : 0)) : std::nullopt,
                     resumed ? "resumed" : "new session", resumed ? "subscriptions and queued QoS 1 kept" : "",
                     resumed ? GrantVerdict::revised : GrantVerdict::as_requested);
  }
  row_from_negotiation(rows, "Session Expiry Interval", "Session Expiry Interval", out);
  if (const auto* r = find_row(rows, "Keep Alive")) {
    push_display_row(out, "Keep Alive", r->requested,
                     r->granted ? std::optional("Server Keep Alive " + *r->granted) : std::nullopt, r->in_effect,
                     r->verdict == NegotiationVerdict::changed ? "the client must use the server's value" : "",
                     r->verdict == NegotiationVerdict::changed ? GrantVerdict::revised : plain);
  }
  if (const auto* r = find_row(rows, "Receive Maximum"))
    push_display_row(out, "Receive Maximum", r->requested, r->granted,
                     session.is_v5 ? directions_text(*r, false) : std::string("none in MQTT 3.1.1"),
                     "unacknowledged QoS 1 and 2 per direction", limit_kind(*r));
  row_from_negotiation(rows, "Maximum QoS", "Maximum QoS", out);
  row_from_negotiation(rows, "Retain Available", "Retain Available", out);
  if (const auto* r = find_row(rows, "Maximum Packet Size")) {
    // This client applies its own limit under both versions, told to the broker or not.
    MqttNegotiationRow applied = *r;
    if (session.connect_request && !applied.requested)
      applied.requested = fmt::format("{}", session.connect_request->maximum_packet_size);
    push_display_row(out, "Maximum Packet Size", r->requested, r->granted, directions_text(applied, true),
                     "larger packets are dropped, not split", limit_kind(*r));
  }
  if (const auto* r = find_row(rows, "Topic Alias Maximum")) {
    std::string note = "aliases each side may use toward the other";
    if (session.is_v5) {
      const std::uint16_t broker = session.negotiated ? session.negotiated->topic_alias_maximum : 0;
      if (!profile.send_topic_aliases) note += " \u00b7 this client's off";
      else if (broker == 0) note += " \u00b7 the broker takes none";
      else note += fmt::format(" \u00b7 {} of {} in use by this client", session.topic_aliases_out, broker);
    }
    push_display_row(out, "Topic Alias Maximum", r->requested, r->granted, directions_text(*r, false), std::move(note),
                     limit_kind(*r));
  }
  for (const auto& [name, label] : {std::pair<std::string_view, std::string_view>{"Wildcard Subscription Available",
                                                                                 "Wildcard Subscription"},
                                    {"Subscription Identifier Available", "Subscription Identifier"}}) {
    const std::size_t before = out.size();
    row_from_negotiation(rows, name, label, out);
    if (out.size() > before) out.back().in_effect = availability_text(*out.back().in_effect);
  }
  if (const auto* r = find_row(rows, "Shared Subscription Available")) {
    if (r->granted && r->granted->starts_with('0'))
      push_display_row(out, "Shared Subscription", std::nullopt, r->granted, "not available",
                       "$share/ filters are refused (0x9E)", GrantVerdict::unsupported);
    else
      push_display_row(out, "Shared Subscription", std::nullopt, r->granted, "available", "",
                       r->granted ? GrantVerdict::accepted : GrantVerdict::absent);
  }
}

}  // namespace

}  // namespace mqtt::ui
