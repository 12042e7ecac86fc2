// Profiles as JSON objects.
#include "store/profile_json.hpp"

namespace mqtt::ui {
namespace {

using ojson = nlohmann::ordered_json;

template <class T>
ojson optional_value(const std::optional<T>& value) {
  return value ? ojson(*value) : ojson(nullptr);
}

ojson identity_json(const Identity& identity) {
  ojson out = {{"kind", identity_kind_text(identity)}};
  if (const auto* user = std::get_if<Username>(&identity)) {
    out["user"] = user->user;
  } else if (const auto* cert = std::get_if<Certificate>(&identity)) {
    out["cert"] = cert->cert;
    out["key"] = cert->key;
  }
  return out;
}

ojson tls_json(const Tls& tls) { return {{"verify", tls.verify}, {"ca", tls.ca}, {"sni", tls.sni}, {"min", tls.min}}; }

ojson will_json(const Will& will) {
  return {{"topic", will.topic},
          {"payload", will.payload},
          {"qos", will.qos},
          {"retain", will.retain},
          {"delay_s", optional_value(will.delay_s)},
          {"expiry_s", optional_value(will.expiry_s)}};
}

ojson sub_json(const Sub& sub) {
  return {{"id", sub.id}, {"filter", sub.filter}, {"qos", sub.qos}, {"nl", sub.nl},
          {"rap", sub.rap}, {"rh", sub.rh},       {"note", sub.note}};
}

}  // namespace

ojson profile_json(const MqttProfile& p) {
  ojson subs = ojson::array();
  for (const Sub& sub : p.subs) subs.push_back(sub_json(sub));
  ojson out = ojson::object();
  out["id"] = p.id;
  out["name"] = p.name;
  out["initials"] = p.initials;
  out["color"] = p.color;
  out["site"] = p.site;
  out["safety"] = safety_text(p.safety);
  out["url"] = p.url;
  out["version"] = mqtt::protocol_level(p.version);
  out["client_id"] = p.client_id;
  out["clean"] = p.clean;
  out["session_expiry_s"] = optional_value(p.session_expiry_s);
  out["keep_alive_s"] = p.keep_alive_s;
  out["receive_maximum"] = optional_value(p.receive_maximum);
  out["maximum_packet_size"] = optional_value(p.maximum_packet_size);
  out["topic_alias_maximum"] = optional_value(p.topic_alias_maximum);
  out["request_problem_info"] = p.request_problem_info;
  out["send_topic_aliases"] = p.send_topic_aliases;
  out["identity"] = identity_json(p.identity);
  out["tls"] = p.tls ? tls_json(*p.tls) : ojson(nullptr);
  out["will"] = p.will ? will_json(*p.will) : ojson(nullptr);
  out["sparkplug"] = {{"on", p.sparkplug.on}, {"primary_host", optional_value(p.sparkplug.primary_host)}};
  out["subs"] = std::move(subs);
  out["sim"] = p.sim;
  return out;
}

}  // namespace mqtt::ui
