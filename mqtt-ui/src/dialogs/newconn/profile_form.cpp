// The connection form from a profile, its checks, and the profile from the form.
#include "dialogs/newconn/profile_form.hpp"

#include <limits>

#include <fmt/format.h>

#include "korv/records.hpp"
#include "korv/text/unicode.hpp"
#include "korv/text/whole_number.hpp"
#include "store/broker_url.hpp"
#include "model/text/formats.hpp"

namespace mqtt::ui {
namespace {

// Converts between the saved profile and the texts and switches of the form. form_from_profile
// fills a form that starts from the defaults, validate_connection_form checks it, and
// profile_from_form builds the profile on a copy of the edited one. Numbers travel as text, with
// blank standing for an absent optional. profile_from_form does not validate by itself and falls
// back quietly on text it cannot read, so the check belongs before it.
std::string trimmed(std::string_view text) { return std::string(korv::text::trim_white_space(text)); }

// A number field's text: its digits, or blank for none.
template <class T>
std::string optional_text(const std::optional<T>& value) {
  return value ? fmt::format("{}", *value) : std::string();
}

// Passes T's own maximum as the limit, so the cast back to T loses nothing. Text that is not
// accepted becomes none, just like a blank field.
template <class T>
std::optional<T> number_of(std::string_view text) {
  const auto n = korv::text::whole_number(text, std::numeric_limits<T>::max());
  return n ? std::optional<T>(static_cast<T>(*n)) : std::nullopt;
}

}  // namespace

MqttConnectionForm form_from_profile(const MqttProfile& p) {
  // Starting from the defaults matters for what the profile leaves out: without TLS settings or a
  // will, those fields keep their default values, ready for when the user turns them on.
  MqttConnectionForm form = new_profile_with_defaults(p.site);
  form.texts.name = p.name;
  form.texts.color = p.color;
  form.texts.url = p.url;
  form.version = p.version;
  form.texts.client_id = p.client_id;
  form.switches.clean = p.clean;
  form.texts.session_expiry = optional_text(p.session_expiry_s);
  form.texts.keep_alive = fmt::format("{}", p.keep_alive_s);
  if (const auto* u = std::get_if<Username>(&p.identity)) {
    form.identity = FormIdentity::username;
    form.texts.user = u->user;
  } else if (const auto* c = std::get_if<Certificate>(&p.identity)) {
    form.identity = FormIdentity::certificate;
    form.texts.cert = c->cert;
    form.texts.key = c->key;
  }
  if (p.tls) {
    form.switches.tls_verify = p.tls->verify;
    form.texts.ca = p.tls->ca;
    form.texts.server_name = p.tls->sni;
    form.texts.tls_min = p.tls->min;
  }
  if (p.will) {
    form.switches.will_on = true;
    form.texts.will_topic = p.will->topic;
    form.texts.will_payload = p.will->payload;
    form.will_qos = p.will->qos;
    form.switches.will_retain = p.will->retain;
  }
  form.switches.sparkplug_on = p.sparkplug.on;
  // One optional becomes a switch and a text here; profile_from_form joins them again.
  form.switches.primary_host_on = p.sparkplug.primary_host.has_value();
  form.texts.primary_host = p.sparkplug.primary_host.value_or("");
  form.safety = p.safety;
  form.texts.receive_maximum = optional_text(p.receive_maximum);
  form.texts.maximum_packet_size = optional_text(p.maximum_packet_size);
  form.texts.topic_alias_maximum = optional_text(p.topic_alias_maximum);
  form.switches.request_problem_info = p.request_problem_info;
  form.switches.send_topic_aliases = p.send_topic_aliases;
  form.subs = clone_subscription_list(p.subs);
  return form;
}

std::optional<std::string> validate_connection_form(const MqttConnectionForm& form) {
  if (korv::text::trim_white_space(form.texts.name).empty()) return "Give the connection a name";
  const auto endpoint = parse_broker_url(form.texts.url);
  // Hands on the parser's own error text. The URL has to pass before the certificate rule below,
  // which dereferences `endpoint`.
  if (!endpoint) return endpoint.error();
  // The limit is that of the 16-bit field that profile_from_form fills, so a form that passes here
  // does not reach the fallback of 60 there.
  if (!korv::text::whole_number(form.texts.keep_alive, 65'535)) return "Keep alive is a number of seconds";
  if (form.identity == FormIdentity::certificate && (!endpoint->tls || korv::text::trim_white_space(form.texts.cert).empty()))
    return "A client certificate needs mqtts:// and a certificate file";
  return std::nullopt;
}

MqttProfile profile_from_form(const MqttConnectionForm& form, std::string id, const MqttProfile* edited) {
  // Copying the edited profile first carries over the values the form has no field for; the
  // assignments below then replace the ones it does show.
  MqttProfile p = edited ? clone_connection_profile(*edited) : MqttProfile{};
  p.id = std::move(id);
  p.name = trimmed(form.texts.name);
  // Derived from the trimmed name, so it has to follow the line above.
  p.initials = korv::name_initials(p.name);
  p.color = form.texts.color;
  p.site = form.texts.site;
  p.url = trimmed(form.texts.url);
  p.version = form.version;
  p.client_id = trimmed(form.texts.client_id);
  p.clean = form.switches.clean;
  p.session_expiry_s = number_of<std::uint32_t>(form.texts.session_expiry);
  p.keep_alive_s = number_of<std::uint16_t>(form.texts.keep_alive).value_or(60);
  switch (form.identity) {
    case FormIdentity::anonymous: p.identity = Anonymous{}; break;
    case FormIdentity::username: p.identity = Username{trimmed(form.texts.user)}; break;
    case FormIdentity::certificate: p.identity = Certificate{trimmed(form.texts.cert), trimmed(form.texts.key)}; break;
  }
  const auto endpoint = parse_broker_url(form.texts.url);
  if (endpoint && endpoint->tls)
    p.tls = Tls{form.switches.tls_verify, trimmed(form.texts.ca), trimmed(form.texts.server_name), form.texts.tls_min};
  else
    p.tls.reset();
  if (form.switches.will_on) {
    // The delay and expiry the form does not show stay as the edited profile has them.
    Will will = p.will ? *p.will : Will{};
    will.topic = trimmed(form.texts.will_topic);
    // Kept as typed, unlike the topic, because blanks at the ends are part of a payload.
    will.payload = form.texts.will_payload;
    will.qos = form.will_qos;
    will.retain = form.switches.will_retain;
    p.will = std::move(will);
  } else {
    // Turning the will off also discards its hidden delay and expiry, so turning it on again after
    // a save starts from the defaults.
    p.will.reset();
  }
  p.sparkplug.on = form.switches.sparkplug_on;
  const std::string host_id = trimmed(form.texts.primary_host);
  // Needs both switches and a text that is not blank. With both on and "  " as the id, the profile
  // gets no primary host, and the form filled from it shows that switch off.
  if (form.switches.sparkplug_on && form.switches.primary_host_on && !host_id.empty()) p.sparkplug.primary_host = host_id;
  else p.sparkplug.primary_host.reset();
  p.safety = form.safety;
  p.receive_maximum = number_of<std::uint16_t>(form.texts.receive_maximum);
  p.maximum_packet_size = number_of<std::uint32_t>(form.texts.maximum_packet_size);
  p.topic_alias_maximum = number_of<std::uint16_t>(form.texts.topic_alias_maximum);
  p.request_problem_info = form.switches.request_problem_info;
  p.send_topic_aliases = form.switches.send_topic_aliases;
  p.subs = clone_subscription_list(form.subs);
  return p;
}

}  // namespace mqtt::ui
