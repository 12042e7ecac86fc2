// Checking the connection form and building its profile.
#include "dialogs/newconn/profile_from_form.hpp"

#include <limits>

#include "korv/records.hpp"
#include "korv/text/unicode.hpp"
#include "korv/text/whole_number.hpp"
#include "store/broker_url.hpp"

namespace mqtt::ui {
namespace {

// Checks the connection form's texts and builds a profile from them. validate_connection_form
// gives the text of the first problem it meets, or nullopt; profile_from_form reports nothing and
// falls back or leaves a field unset where a text does not read, so errors show only if the check
// runs first. Both read the URL through parse_broker_url, so the certificate rule and the
// profile's TLS block agree on what counts as TLS.
std::string trimmed(std::string_view text) { return std::string(korv::text::trim_white_space(text)); }

template <class T>
std::optional<T> number_of(std::string_view text) {
  // The limit is T's own largest value, 65535 for std::uint16_t, so the cast on the next line has
  // nothing to cut off.
  const auto n = korv::text::whole_number(text, std::numeric_limits<T>::max());
  return n ? std::optional<T>(static_cast<T>(*n)) : std::nullopt;
}

}  // namespace

std::optional<std::string> validate_connection_form(const MqttConnectionForm& form) {
  if (korv::text::trim_white_space(form.texts.name).empty()) return "Give the connection a name";
  const auto endpoint = parse_broker_url(form.texts.url);
  if (!endpoint) return endpoint.error();
  // The same bound as the std::uint16_t read in profile_from_form, so a keep alive that passes
  // here does not end up as the 60 used there.
  if (!korv::text::whole_number(form.texts.keep_alive, 65'535)) return "Keep alive is a number of seconds";
  // endpoint holds a value here, since a failed parse has already returned.
  if (form.identity == FormIdentity::certificate && (!endpoint->tls || korv::text::trim_white_space(form.texts.cert).empty()))
    return "A client certificate needs mqtts:// and a certificate file";
  return std::nullopt;
}

MqttProfile profile_from_form(const MqttConnectionForm& form, std::string id, const MqttProfile* edited) {
  // Editing starts from a clone, so what the form does not set survives. It also means old
  // optional parts survive unless cleared, which is why tls, will and primary_host each have a
  // reset branch below.
  MqttProfile p = edited ? clone_connection_profile(*edited) : MqttProfile{};
  p.id = std::move(id);
  p.name = trimmed(form.texts.name);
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
    // Only the user name goes into the profile; the form's password is not copied.
    case FormIdentity::username: p.identity = Username{trimmed(form.texts.user)}; break;
    case FormIdentity::certificate: p.identity = Certificate{trimmed(form.texts.cert), trimmed(form.texts.key)}; break;
  }
  const auto endpoint = parse_broker_url(form.texts.url);
  if (endpoint && endpoint->tls)
    p.tls = Tls{form.switches.tls_verify, trimmed(form.texts.ca), trimmed(form.texts.server_name), form.texts.tls_min};
  else
    p.tls.reset();
  if (form.switches.will_on) {
    Will will;
    will.topic = trimmed(form.texts.will_topic);
    // Taken as typed, unlike the topic: white space is part of the message.
    will.payload = form.texts.will_payload;
    will.qos = form.will_qos;
    will.retain = form.switches.will_retain;
    p.will = std::move(will);
  } else {
    p.will.reset();
  }
  p.sparkplug.on = form.switches.sparkplug_on;
  const std::string host_id = trimmed(form.texts.primary_host);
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
