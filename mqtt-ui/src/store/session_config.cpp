// Building the engine's session configuration from a profile.
#include "store/session_config.hpp"

#include "korv/text/unicode.hpp"
#include "mqtt/payload.hpp"
#include "store/broker_url.hpp"

namespace mqtt::ui {
namespace {

namespace engine = mqtt::engine;

mqtt::Bytes bytes_of(std::string_view text) { return mqtt::Bytes(text.begin(), text.end()); }

// A level above 2 becomes 1 here, while sub_request turns it into 0: a stored 3 gives a QoS 1 will
// but a QoS 0 subscription.
mqtt::QoS will_qos(std::uint8_t qos) { return static_cast<mqtt::QoS>(qos <= 2 ? qos : 1); }

engine::WillSettings will_settings(const Will& will) {
  engine::WillSettings out;
  out.topic = will.topic;
  out.payload = bytes_of(will.payload);
  // The test reads the bytes copied just above, so the payload must be set first. Other payloads
  // leave the content type unset.
  if (mqtt::looks_like_json(out.payload)) out.content_type = "application/json";
  out.delay_s = will.delay_s;
  out.expiry_s = will.expiry_s;
  out.retain = will.retain;
  out.payload_is_utf8 = true;
  out.qos = static_cast<std::uint8_t>(will_qos(will.qos));
  return out;
}

engine::SubRequest sub_request(const Sub& sub, bool mqtt5) {
  engine::SubRequest out;
  out.filter = sub.filter;
  // MQTT 3.1.1 has no subscription identifiers, so the id is left out there.
  if (mqtt5) out.id = sub.id;
  out.opts.qos = static_cast<mqtt::QoS>(sub.qos <= 2 ? sub.qos : 0);
  out.opts.no_local = sub.nl;
  out.opts.retain_as_published = sub.rap;
  // Only 0, 1 and 2 are valid in the protocol; a larger number such as 7 is sent as 2, which asks
  // for no retained messages at subscribe.
  out.opts.retain_handling = sub.rh <= 1 ? sub.rh : 2;
  return out;
}

engine::PemSource pem_file(std::string_view text) { return engine::PemFile{expand_home_path(text)}; }
engine::PemSource pem_inline(std::string_view pem) { return engine::PemInline{bytes_of(pem)}; }

engine::TlsOptions tls_options(const MqttProfile& profile, const BrokerEndpoint& url) {
  const Tls tls = profile.tls.value_or(Tls{});
  engine::TlsOptions out;
  out.alpn = {bytes_of("mqtt")};
  // A profile without TLS settings verifies the broker whatever default Tls itself carries.
  out.verify = profile.tls ? tls.verify : true;
  // A blank name falls back to the host of the URL, not to the overriding address. A connection
  // dialled by IP therefore still presents the broker's name.
  const std::string_view sni = korv::text::trim_white_space(tls.sni);
  out.server_name = sni.empty() ? url.host : std::string(sni);
  // The profile's lowest version is enforced: "1.3" asks for TLS 1.3, anything else 1.2.
  out.min_version = tls.min == "1.3" ? "1.3" : "1.2";
  // Override material replaces the files as a whole: the early return keeps the profile's CA path
  // and certificate files from mixing with it.
  if (const auto& material = profile.tls_material_override) {
    out.ca = pem_inline(material->ca_pem);
    if (material->cert_pem) out.client_cert = pem_inline(*material->cert_pem);
    if (material->key_pem) out.client_key = pem_inline(*material->key_pem);
    return out;
  }
  if (!korv::text::trim_white_space(tls.ca).empty()) out.ca = pem_file(tls.ca);
  // Certificate and key travel together, and only for this kind of identity; a user name profile
  // sends no client certificate.
  if (const auto* cert = std::get_if<Certificate>(&profile.identity)) {
    out.client_cert = pem_file(cert->cert);
    out.client_key = pem_file(cert->key);
  }
  return out;
}

}  // namespace

std::expected<engine::MqttSessionConfig, std::string> session_config_from_profile(
    const MqttProfile& profile, std::optional<engine::SecretBytes> password) {
  // The URL is parsed before anything else because it is the one step that can fail, and its host,
  // port and TLS flag are all used below.
  auto url = parse_broker_url(profile.url);
  if (!url) return std::unexpected(std::move(url.error()));

  engine::MqttSessionConfig out;
  out.name = profile.name;
  out.host = url->host;
  out.port = url->port;
  // Only the address to dial changes; whether TLS is used, and under which fallback name, still
  // comes from the URL.
  if (const auto& address = profile.broker_address_override) {
    out.host = address->ip_text();
    out.port = address->port;
  }
  out.mqtt5 = profile.version == mqtt::MqttVersion::V5;
  out.client_id = profile.client_id;
  out.clean = profile.clean;
  out.keep_alive_s = profile.keep_alive_s;
  // The client's own limit holds under both versions; only 5.0 tells the broker.
  out.maximum_packet_size = profile.maximum_packet_size;
  if (out.mqtt5) {
    out.session_expiry_s = profile.session_expiry_s;
    out.receive_maximum = profile.receive_maximum;
    out.topic_alias_maximum = profile.topic_alias_maximum;
    out.send_topic_aliases = profile.send_topic_aliases;
    if (profile.request_problem_info) out.request_problem_info = 1;
  } else {
    out.send_topic_aliases = true;
  }
  // The password is moved in only beside a user name. For any other identity the one passed in is
  // dropped.
  if (const auto* user = std::get_if<Username>(&profile.identity)) {
    out.username = user->user;
    out.password = std::move(password);
  }
  if (profile.will) out.will = will_settings(*profile.will);
  // The version flag in out decides whether ids are sent, so it must be set before this loop.
  for (const Sub& sub : profile.subs) out.subscriptions.push_back(sub_request(sub, out.mqtt5));
  // TLS settings in the profile have no effect when the URL asks for a plain connection.
  if (url->tls) out.tls = tls_options(profile, *url);
  // An empty host name counts as none, and a name stored while Sparkplug is off is ignored.
  if (profile.sparkplug.on && profile.sparkplug.primary_host && !profile.sparkplug.primary_host->empty()) {
    out.sparkplug_host_id = profile.sparkplug.primary_host;
  }
  out.reconnect_initial_ms = 1000;
  out.reconnect_max_ms = 30000;
  out.reconnect = true;
  out.connect_timeout_ms = 10000;
  return out;
}

}  // namespace mqtt::ui
