/*
 * Turns one PaneInputs snapshot into the texts and colour roles of four panes. Each builder reads
 * only its argument and keeps nothing between calls, so they can run in any order. The TLS, will
 * and keep-alive builders return early with a notice and no rows when their part of the input is
 * absent; the identity builder has no such exit. Names from certificates pass through
 * certificate_name, so the panes shorten them alike.
 */
#include "views/session/panes_model.hpp"

#include <algorithm>
#include <variant>

#include <fmt/format.h>

#include "korv/text/durations.hpp"
#include "model/client_certs.hpp"
#include "model/text/formats.hpp"
#include "views/common/glyph.hpp"
#include "store/broker_url.hpp"
#include "model/text/value_cells.hpp"

namespace mqtt::ui {

using vantry::Role;

namespace {

PaneText text(std::string t, Role role = Role::text) { return {std::move(t), role, false}; }
PaneText faint(std::string t) { return {std::move(t), Role::text_faint, false}; }
PaneText regular(std::string t, Role role) { return {std::move(t), role, true}; }

// Strips the prefix once at most. The result is a view into the same characters, so the string
// behind s must outlive it.
std::string_view without_prefix(std::string_view s, std::string_view prefix) {
  if (s.starts_with(prefix)) s.remove_prefix(prefix.size());
  return s;
}

std::string days_text(std::int64_t days) { return fmt::format("{} days", days); }

}  // namespace

// dn_common_name finds the element and this cuts its three-character tag: "CN=bench-7" becomes
// "bench-7". A name returned without that tag passes unchanged.
std::string certificate_name(std::string_view dn) {
  std::string name = dn_common_name(dn);
  if (name.starts_with("CN=")) name.erase(0, 3);  // the element found, not the whole name
  return name;
}

std::string pane_row_text(const PaneRow& row) {
  std::string out;
  for (const auto& t : row.value) out += t.text;
  return out;
}

// An unset kind counts as Memory, so the keychain or the file is named only when the caller says
// so. The views point at string literals and stay valid after the call.
std::string_view password_kept_text(std::optional<korv::SecretBackendKind> kind) {
  switch (kind.value_or(korv::SecretBackendKind::Memory)) {
    case korv::SecretBackendKind::Keychain: return " \u00b7 kept in the system keychain, never in the project";
    case korv::SecretBackendKind::EncryptedFile: return " \u00b7 kept in an encrypted file in the config folder, never in the project";
    case korv::SecretBackendKind::Memory: break;
  }
  return " \u00b7 kept in this session's memory, never in the project";
}

Pane identity_pane_model(const PaneInputs& in) {
  Pane pane;
  pane.title = "Identity";
  pane.label_width = 96;
  const auto* cert = std::get_if<Certificate>(&in.profile.identity);
  // front() on an empty span is undefined, so a null pointer stands for "no client certificate"
  // and is tested before each use below.
  const mqtt::engine::CertificateInfo* first = in.client_certs.empty() ? nullptr : &in.client_certs.front();
  std::string method = "Anonymous";
  if (const auto* user = std::get_if<Username>(&in.profile.identity)) method = "User " + user->user;
  else if (cert) method = "Client certificate " + (first ? certificate_name(first->subject) : std::string());
  pane.rows.push_back({"Method", {text(std::move(method))}});
  // The test is on the recorded CONNECT, not the profile: a profile with a user name shows no
  // password row until a CONNECT that carried a password is recorded.
  if (in.session.connect_request && in.session.connect_request->password)
    pane.rows.push_back({"Password",
                         {text("set"), faint(std::string(password_kept_text(in.secrets_kind)))}});
  if (cert && first)
    pane.rows.push_back({"Certificate", {text(certificate_name(first->subject)), faint(" \u00b7 " + cert->cert)}});
  // The negotiated id wins over the profile's, because an MQTT 5.0 broker may assign one itself
  // when the CONNECT left it empty.
  pane.rows.push_back(
      {"Client id", {text(in.session.negotiated ? in.session.negotiated->client_id : in.profile.client_id)}});
  PaneRow endpoint{"Endpoint", {text(in.profile.url)}};
  if (in.profile.broker_address_override)
    endpoint.value.push_back(faint(fmt::format(" \u00b7 simulated on {}",
                                               without_prefix(without_prefix(in.session.url, "mqtts://"), "mqtt://"))));
  pane.rows.push_back(std::move(endpoint));
  return pane;
}

Pane tls_pane_model(const PaneInputs& in) {
  Pane pane;
  pane.title = "TLS";
  pane.label_width = 120;
  const auto& tls = in.session.tls_summary;
  // What decides here is the session's TLS summary, not the profile's scheme. The port in the
  // notice does come from the profile's URL, and reads 0 if that does not parse.
  if (!tls) {
    const auto endpoint = parse_broker_url(in.profile.url);
    pane.notice_glyph = MQ_GLYPH("lock-open");
    pane.notice_text = fmt::format(
        "Plain TCP on port {}: anyone on this network reads the packets. Fine for the bench, never for a plant.",
        endpoint ? endpoint->port : 0);
    return pane;
  }
  PaneRow version{"Version", {text(tls->version)}};
  if (tls->alpn) version.value.push_back(faint(" \u00b7 ALPN " + *tls->alpn));
  pane.rows.push_back(std::move(version));
  pane.rows.push_back({"Cipher", {text(tls->cipher_suite.value_or("\u2014"))}});
  if (!tls->peer_certificates.empty()) {
    const auto& leaf = tls->peer_certificates.front();
    // A TLS peer sends its own certificate first and its issuer's next. With one certificate only
    // the leaf's issuer field can name the issuer; with two or more the second one's subject is
    // used.
    const std::string& issuer = tls->peer_certificates.size() == 1 ? leaf.issuer : tls->peer_certificates[1].subject;
    pane.rows.push_back({"Server certificate", {text(certificate_name(leaf.subject)), faint(" \u00b7 " + certificate_name(issuer))}});
    // 29 days left is coloured as a warning, 30 is not. The client certificate row below and
    // session_notes draw the line at the same place, so change them together.
    const std::int64_t days = cert_days_left(leaf.not_after_ms, in.now_ms);
    pane.rows.push_back({"Valid to", {text(date_ms(leaf.not_after_ms), days < 30 ? Role::warning : Role::text),
                                      faint(" \u00b7 " + days_text(days))}});
    pane.rows.push_back({"Check", {tls->verification_off ? regular("not verified: verification is off", Role::danger)
                                                         : regular("\u2713 verified, matches the host", Role::success)}});
  }
  // Outside the block above on purpose of the row: it is added for a TLS session even when no peer
  // certificate was recorded.
  if (in.client_certs.empty()) {
    pane.rows.push_back({"Client certificate", {regular("none: the broker checks user name and password", Role::text_faint)}});
  } else {
    const auto& c = in.client_certs.front();
    const std::int64_t days = cert_days_left(c.not_after_ms, in.now_ms);
    pane.rows.push_back({"Client certificate",
                         {text(fmt::format("{} \u00b7 to {} \u00b7 {}", certificate_name(c.subject), date_ms(c.not_after_ms),
                                           days_text(days)),
                               days < 30 ? Role::warning : Role::text)}});
  }
  return pane;
}

Pane will_pane_model(const PaneInputs& in) {
  Pane pane;
  pane.title = "Last will";
  pane.note = "published by the broker if the session ends without DISCONNECT";
  pane.label_width = 132;
  const auto& will = in.profile.will;
  if (!will) {
    pane.notice_glyph = MQ_GLYPH("info");
    pane.notice_text = in.profile.sim
                           ? "No will registered. The simulated edge node registered its own: NDEATH with its bdSeq."
                           : "No will registered.";
    return pane;
  }
  pane.rows.push_back({"Topic", {text(will->topic)}});
  pane.rows.push_back({"Payload", {text(will->payload, Role::value1)}});
  pane.rows.push_back({"QoS \u00b7 retain", {text(fmt::format("{} \u00b7 RETAIN {}", will->qos, will->retain ? 1 : 0))}});
  // Both intervals are tested for presence, not for value: a delay set to 0 still gives a row
  // reading "0 s", an unset one gives none.
  if (will->delay_s)
    pane.rows.push_back({"Will Delay Interval", {text(fmt::format("{} s", *will->delay_s)), faint(" \u00b7 a quick reconnect cancels it")}});
  if (will->expiry_s) pane.rows.push_back({"Message Expiry", {text(fmt::format("{} s", *will->expiry_s))}});
  return pane;
}

Pane keep_alive_pane_model(const PaneInputs& in) {
  Pane pane;
  pane.title = "Keep-alive";
  pane.note = "PINGREQ \u2192 PINGRESP";
  pane.label_width = 96;
  const auto& samples = in.session.round_trips;
  if (samples.empty()) {
    pane.notice_glyph = MQ_GLYPH("info");
    pane.notice_text = "No PINGREQ yet: the client sent something often enough to keep the session alive.";
    return pane;
  }
  const std::size_t shown = std::min<std::size_t>(samples.size(), 6);
  for (std::size_t i = 0; i < shown; ++i) {
    // Counts back from the end, so the newest ping comes first: of 8 samples, i = 0 reads index 7
    // and i = 5 reads index 2. The early return above and the cap at size() keep the index in
    // range.
    const auto& s = samples[samples.size() - 1 - i];
    // Capped before the cast, since a larger unsigned time would turn negative and give a wrong
    // age.
    const auto at = static_cast<std::int64_t>(std::min<std::uint64_t>(s.at_ms, INT64_MAX));
    pane.rows.push_back({time_of_day_s(at), {text(fmt::format("{} ms", s.ms)),
                                             faint(fmt::format(" \u00b7 {} ago", korv::age_text(in.now_ms - at)))}});
  }
  return pane;
}

}  // namespace mqtt::ui
