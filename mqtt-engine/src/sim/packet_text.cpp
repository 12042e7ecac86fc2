// The debug rendering of a packet record: the variant, the record's type and its fields in
// declaration order, as the simulated clients put it after "refused: ".
#include <fmt/format.h>

#include "sim/client.hpp"

namespace mqtt::engine::sim {

namespace {

// Escapes only the double quote and the backslash, so a"b becomes "a\"b" inside its quotes. Other
// bytes, line breaks included, pass through unchanged.
std::string text(std::string_view s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}
// Pass only real bools or string objects to these overloads: a bare string literal would convert
// to bool before string_view and come out as true.
std::string text(bool b) { return b ? "true" : "false"; }

// Writes each byte as a decimal number, so the bytes 1 and 255 give [1, 255] and an empty view
// gives [].
std::string bytes_text(ByteView b) {
  std::string out = "[";
  for (std::size_t i = 0; i < b.size(); ++i) out += (i ? ", " : "") + std::to_string(b[i]);
  return out + "]";
}

// Any value other than the first two is shown as ExactlyOnce.
std::string qos_text(QoS q) {
  switch (q) {
    case QoS::AtMostOnce: return "AtMostOnce";
    case QoS::AtLeastOnce: return "AtLeastOnce";
    default: return "ExactlyOnce";
  }
}

// Tries the string, bytes and pair forms in turn, each yielding null when the property holds
// something else. The number is read last because it is the fallback with no test of its own.
// Doubled braces in the format strings produce single ones in the output.
std::string property_text(const MqttProperty& p) {
  std::string value;
  if (const auto* s = p.string_value())
    value = text(*s);
  else if (const auto* b = p.bytes_value())
    value = bytes_text(*b);
  else if (const auto* u = p.pair())
    value = fmt::format("UserPropertyValue {{ name: {}, value: {} }}", text(u->name), text(u->value));
  else
    value = std::to_string(p.number());
  return fmt::format("MqttProperty {{ kind: {}, value: {} }}", property_name(p.kind), value);
}

std::string props_text(const Properties& props) {
  std::string out = "[";
  bool first = true;
  for (const auto& p : props) {
    out += (first ? "" : ", ") + property_text(p);
    first = false;
  }
  return out + "]";
}

// The renderer runs only when a value is present. A present but empty string therefore gives
// Some("") and stays distinct from None.
template <class T>
std::string optional_text(const std::optional<T>& v, auto&& render) {
  return v ? "Some(" + render(*v) + ")" : "None";
}

// Works for any container with size and indexing, and leaves the form of an item to the renderer.
// Two filters named a and b give ["a", "b"] when rendered through text.
std::string list_text(const auto& items, auto&& render) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + render(items[i]);
  return out + "]";
}

// The record overloads are chosen by packet type when packet_debug_text visits the variant, so
// each alternative needs one or the visit does not compile. Field names and their order are
// spelled out by hand here, so a change to a packet struct must be repeated in its format string.
std::string record(const Connect& c) {
  auto will = [](const Will& w) {
    return fmt::format("Will {{ props: {}, topic: {}, payload: {}, qos: {}, retain: {} }}", props_text(w.props),
                       text(w.topic), bytes_text(w.payload), qos_text(w.qos), text(w.retain));
  };
  return fmt::format(
      "Connect {{ version: {}, clean_start: {}, keep_alive: {}, props: {}, client_id: {}, will: {}, username: {}, "
      "password: {} }}",
      c.version == MqttVersion::V5 ? "V5" : "V311", text(c.clean_start), c.keep_alive, props_text(c.props),
      text(c.client_id), optional_text(c.will, will),
      optional_text(c.username, [](const std::string& s) { return text(s); }),
      optional_text(c.password, [](const Bytes& b) { return bytes_text(b); }));
}
std::string record(const ConnAck& c) {
  return fmt::format("ConnAck {{ session_present: {}, code: {}, props: {} }}", text(c.session_present), c.code,
                     props_text(c.props));
}
std::string record(const Publish& p) {
  return fmt::format("Publish {{ dup: {}, qos: {}, retain: {}, topic: {}, pid: {}, props: {}, payload: {} }}",
                     text(p.dup), qos_text(p.qos), text(p.retain), text(p.topic), p.pid, props_text(p.props),
                     bytes_text(p.payload));
}
// The four acknowledgement types all bind to the same Ack parameter, which no longer tells them
// apart, so each overload passes its own name.
std::string ack(std::string_view name, const Ack& a) {
  return fmt::format("{} {{ pid: {}, reason: {}, props: {} }}", name, a.pid, a.reason, props_text(a.props));
}
std::string record(const PubAck& a) { return ack("PubAck", a); }
std::string record(const PubRec& a) { return ack("PubRec", a); }
std::string record(const PubRel& a) { return ack("PubRel", a); }
std::string record(const PubComp& a) { return ack("PubComp", a); }
// Each filter nests its options as a record of their own, so one subscription reads as filter,
// then opts with qos, no_local, retain_as_published and retain_handling.
std::string record(const Subscribe& s) {
  auto filter = [](const SubscribeFilter& f) {
    return fmt::format(
        "SubscribeFilter {{ filter: {}, opts: SubOptions {{ qos: {}, no_local: {}, retain_as_published: {}, "
        "retain_handling: {} }} }}",
        text(f.filter), qos_text(f.opts.qos), text(f.opts.no_local), text(f.opts.retain_as_published),
        f.opts.retain_handling);
  };
  return fmt::format("Subscribe {{ pid: {}, props: {}, filters: {} }}", s.pid, props_text(s.props),
                     list_text(s.filters, filter));
}
// Shared by the two acknowledgements that carry a list of codes. They are printed as plain
// numbers, such as codes: [0, 1].
std::string codes(std::string_view name, std::uint16_t pid, const Properties& props, const std::vector<std::uint8_t>& c) {
  return fmt::format("{} {{ pid: {}, props: {}, codes: {} }}", name, pid, props_text(props), bytes_text(c));
}
std::string record(const SubAck& s) { return codes("SubAck", s.pid, s.props, s.codes); }
std::string record(const UnsubAck& s) { return codes("UnsubAck", s.pid, s.props, s.codes); }
std::string record(const Unsubscribe& u) {
  return fmt::format("Unsubscribe {{ pid: {}, props: {}, filters: {} }}", u.pid, props_text(u.props),
                     list_text(u.filters, [](const std::string& f) { return text(f); }));
}
// With no fields to show, the record is the bare type name, and the full text becomes
// PingReq(PingReq).
std::string record(const PingReq&) { return "PingReq"; }
std::string record(const PingResp&) { return "PingResp"; }
std::string record(const Disconnect& d) {
  return fmt::format("Disconnect {{ reason: {}, props: {} }}", d.reason, props_text(d.props));
}
std::string record(const Auth& a) { return fmt::format("Auth {{ reason: {}, props: {} }}", a.reason, props_text(a.props)); }

// Indexed by the variant's position, so the entries must keep the order of the alternatives in
// MqttPacket. A new alternative needs its name at the same place; a swapped pair would still
// compile and mislabel packets.
constexpr std::string_view variant_names[] = {"Connect", "ConnAck", "Publish", "PubAck", "PubRec",
                                              "PubRel", "PubComp", "Subscribe", "SubAck", "Unsubscribe",
                                              "UnsubAck", "PingReq", "PingResp", "Disconnect", "Auth"};

}  // namespace

// Joins the variant's name to the record of the value it holds: a Disconnect with reason 0 and no
// properties gives Disconnect(Disconnect { reason: 0, props: [] }). The visit runs first and
// throws on a valueless variant, so the name table is not indexed with an invalid position.
std::string packet_debug_text(const MqttPacket& packet) {
  const std::string body = std::visit([](const auto& r) { return record(r); }, packet);
  return fmt::format("{}({})", variant_names[packet.index()], body);
}

}  // namespace mqtt::engine::sim
