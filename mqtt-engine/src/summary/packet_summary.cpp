// One-line summaries of MQTT packets.
#include <fmt/format.h>

#include "mqtt/engine/summary.hpp"
#include "mqtt/payload.hpp"
#include "mqtt/property_lookup.hpp"
#include "mqtt/reason.hpp"

namespace mqtt::engine {
namespace {

// Turns a decoded MQTT packet into a short text by visiting the packet variant, one overload per
// packet type. The bare numbers handed to the helpers are MQTT control packet types (4 is PUBACK,
// 14 DISCONNECT): a reason code's name depends on the packet type and protocol version as well as
// on the byte. The helpers share the wording of acknowledgements, code lists and reason strings.
std::string joined_names(const std::vector<std::uint8_t>& codes, std::uint8_t type, MqttVersion v) {
  std::string out;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    if (i) out += ", ";
    out += reason_code_name(codes[i], type, v);
  }
  return out;
}

// Reason 0 leaves just the word and packet id, as in "ack 7"; with 0x87 the text becomes "ack 7 ·
// 0x87 " and the code's name.
std::string ack_summary(std::string_view word, const Ack& a, std::uint8_t type, MqttVersion v) {
  if (a.reason == 0) return fmt::format("{} {}", word, a.pid);
  return fmt::format("{} {} · 0x{:02X} {}", word, a.pid, a.reason, reason_code_name(a.reason, type, v));
}

std::string reason_summary(std::uint8_t code, const Properties& props, std::uint8_t type, MqttVersion v) {
  std::string out(reason_code_name(code, type, v));
  if (auto rs = reason_string_property(props)) out += fmt::format(" · \"{}\"", *rs);
  return out;
}

}  // namespace

std::string mqtt_packet_summary(const MqttPacket& packet, std::optional<std::string_view> topic, MqttVersion v,
                                std::uint16_t keep_alive_s) {
  // A local struct cannot use the enclosing function's parameters, so they are passed in as
  // members. The topic is only a view and has to last through the visit.
  struct Visitor {
    std::optional<std::string_view> topic;
    MqttVersion v;
    std::uint16_t keep_alive_s;
    std::string operator()(const Connect& c) const {
      return fmt::format("{} · keep-alive {} s", c.client_id.empty() ? std::string("empty client id") : c.client_id, c.keep_alive);
    }
    std::string operator()(const ConnAck& c) const {
      return fmt::format("{} · session present {}", reason_code_name(c.code, 2, v), c.session_present ? 1 : 0);
    }
    std::string operator()(const Publish& p) const {
      // In MQTT an empty payload with the retain flag deletes the topic's retained message;
      // without the flag it is an ordinary empty message.
      if (p.payload.empty()) return p.retain ? "empty · clears the retained message" : "empty";
      // The caller's topic wins over the packet's own, which is empty when an MQTT 5 publish names
      // its topic by alias alone.
      return payload_preview(p.payload, topic ? topic : std::optional<std::string_view>(p.topic), 70);
    }
    std::string operator()(const PubAck& a) const { return ack_summary("ack", a, 4, v); }
    std::string operator()(const PubRec& a) const { return ack_summary("received", a, 5, v); }
    std::string operator()(const PubRel& a) const { return ack_summary("release", a, 6, v); }
    std::string operator()(const PubComp& a) const { return ack_summary("complete", a, 7, v); }
    std::string operator()(const Subscribe& s) const {
      std::string out;
      for (std::size_t i = 0; i < s.filters.size(); ++i) {
        if (i) out += ", ";
        out += fmt::format("{} · QoS {}", s.filters[i].filter, static_cast<int>(s.filters[i].opts.qos));
      }
      return out;
    }
    std::string operator()(const SubAck& s) const { return joined_names(s.codes, 9, v); }
    std::string operator()(const Unsubscribe& u) const {
      std::string out;
      for (std::size_t i = 0; i < u.filters.size(); ++i) {
        if (i) out += ", ";
        out += u.filters[i];
      }
      return out;
    }
    std::string operator()(const UnsubAck& u) const { return joined_names(u.codes, 11, v); }
    // PINGREQ has no body, so the interval comes from the caller.
    std::string operator()(const PingReq&) const { return fmt::format("keep-alive {} s", keep_alive_s); }
    std::string operator()(const PingResp&) const { return {}; }
    std::string operator()(const Auth& a) const { return reason_summary(a.reason, a.props, 15, v); }
    std::string operator()(const Disconnect& d) const { return reason_summary(d.reason, d.props, 14, v); }
  };
  return std::visit(Visitor{topic, v, keep_alive_s}, packet);
}

}  // namespace mqtt::engine
