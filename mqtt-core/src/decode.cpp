#include "mqtt/decode.hpp"

#include <fmt/format.h>

#include "mqtt/connect.hpp"
#include "mqtt/payload.hpp"
#include "mqtt/reader.hpp"
#include "mqtt/reason.hpp"

namespace mqtt {

namespace {

constexpr std::string_view plural(std::size_t n) { return n == 1 ? "" : "s"; }

template <class T>
std::unexpected<PacketDecodeError> fail(Decoded<T>& d) {
  return std::unexpected(std::move(d.error()));
}

Decoded<std::uint8_t> read_reason_code(PacketReader& r, std::string_view name, std::uint8_t type, MqttVersion v) {
  const std::size_t at = r.pos;
  auto code = r.read_byte(name);
  if (!code) return code;
  if (r.record_fields) r.push_field(name, "Byte", reason_code_text(*code, type, v), at, r.pos, FieldRole::ReasonCode, 1);
  return code;
}

Decoded<std::uint16_t> read_packet_identifier(PacketReader& r) {
  const std::size_t at = r.pos;
  auto pid = r.read_two_byte_integer("Packet Identifier");
  if (!pid) return pid;
  if (r.record_fields) r.push_field("Packet Identifier", "Two Byte Integer", fmt::format("{}", *pid), at, r.pos, FieldRole::PacketId, 1);
  if (*pid == 0) return std::unexpected(r.error_at(DecodeErrorKind::ProtocolError, "Packet Identifier 0 is not allowed", at));
  return pid;
}

Decoded<std::string> read_topic_filter(PacketReader& r) {
  const std::size_t at = r.pos;
  auto filter = r.read_utf8_string("Topic Filter");
  if (!filter) return filter;
  if (r.record_fields) r.push_field("Topic Filter", "UTF-8 String", quoted(*filter), at, r.pos, FieldRole::Topic, 1);
  return filter;
}

struct Ctx {
  PacketReader& r;
  const FixedHeader& h;
  MqttVersion v;
  const DecodeOptions& options;
};

Decoded<MqttPacket> decode_connack(Ctx c) {
  auto& r = c.r;
  const std::size_t vh = r.open_section("Variable header", FieldRole::Ordinary);
  const std::size_t at = r.pos;
  auto flags = r.read_byte("Acknowledge Flags");
  if (!flags) return fail(flags);
  if (r.record_fields)
    r.push_field("Acknowledge Flags", "Byte",
                 fmt::format("session present {}{}", *flags & 1, *flags >= 2 ? " · reserved bits set" : ""), at, r.pos,
                 FieldRole::Ordinary, 1);
  if (*flags >= 2)
    return std::unexpected(r.decode_error(DecodeErrorKind::Malformed, "reserved bits set in Acknowledge Flags (Malformed Packet)"));
  ConnAck a;
  a.session_present = *flags & 1;
  auto code = read_reason_code(r, c.v == MqttVersion::V5 ? "Reason Code" : "Return Code", 2, c.v);
  if (!code) return fail(code);
  a.code = *code;
  if (c.v == MqttVersion::V5) {
    auto props = decode_properties(r, "Properties", 2);
    if (!props) return fail(props);
    a.props = std::move(*props);
  }
  r.close_section(vh);
  return MqttPacket{std::move(a)};
}

Decoded<MqttPacket> decode_publish(Ctx c) {
  auto& r = c.r;
  Publish p;
  p.dup = c.h.flags & 0x8;
  p.qos = static_cast<QoS>((c.h.flags >> 1) & 3);
  p.retain = c.h.flags & 1;
  const std::size_t vh = r.open_section("Variable header", FieldRole::Ordinary);
  const std::size_t tp = r.pos;
  auto topic = r.read_utf8_string("Topic Name");
  if (!topic) return fail(topic);
  p.topic = std::move(*topic);
  if (r.record_fields)
    r.push_field("Topic Name", "UTF-8 String",
                 p.topic.empty() ? std::string("\"\" · the Topic Alias names it") : quoted(p.topic), tp, r.pos,
                 FieldRole::Topic, 1);
  if (p.topic.find_first_of("#+") != std::string::npos)
    return std::unexpected(r.error_at(DecodeErrorKind::ProtocolError,
                                      fmt::format("Topic Name \"{}\" contains a wildcard: allowed only in filters", p.topic), tp));
  if (c.v == MqttVersion::V311 && p.topic.empty())
    return std::unexpected(r.error_at(DecodeErrorKind::ProtocolError, "an empty Topic Name is not allowed in MQTT 3.1.1", tp));
  if (p.qos != QoS::AtMostOnce) {
    auto pid = read_packet_identifier(r);
    if (!pid) return fail(pid);
    p.pid = *pid;
  }
  if (c.v == MqttVersion::V5) {
    auto props = decode_properties(r, "Properties", 3);
    if (!props) return fail(props);
    p.props = std::move(*props);
  }
  const MqttProperty* alias = nullptr;
  for (const MqttProperty& prop : p.props)
    if (prop.kind == PropertyKind::TopicAlias) {
      alias = &prop;
      break;
    }
  if (p.topic.empty() && !alias)
    return std::unexpected(r.error_at(DecodeErrorKind::ProtocolError, "an empty Topic Name needs a Topic Alias (Protocol Error)", tp));
  if (alias && alias->number() == 0)
    return std::unexpected(r.decode_error(DecodeErrorKind::ProtocolError, "Topic Alias 0 is not allowed (Protocol Error)"));
  r.close_section(vh);
  const std::size_t payload_at = r.pos;
  p.payload.assign(r.bytes.begin() + static_cast<std::ptrdiff_t>(r.pos), r.bytes.begin() + static_cast<std::ptrdiff_t>(r.limit));
  r.pos = r.limit;
  if (r.record_fields && !r.truncated) {
    std::optional<std::string_view> t;
    if (!p.topic.empty())
      t = p.topic;
    else if (c.options.topic_hint)
      t = *c.options.topic_hint;
    Fields rows = payload_fields(p.payload, payload_at, t, p.retain);
    for (MqttPacketField& f : rows) r.fields.push_back(std::move(f));
  }
  return MqttPacket{std::move(p)};
}

template <class T>
Decoded<MqttPacket> decode_ack(Ctx c) {
  auto& r = c.r;
  T a;
  const std::size_t vh = r.open_section("Variable header", FieldRole::Ordinary);
  auto pid = read_packet_identifier(r);
  if (!pid) return fail(pid);
  a.pid = *pid;
  if (c.v == MqttVersion::V5 && r.remaining()) {
    auto code = read_reason_code(r, "Reason Code", c.h.type, c.v);
    if (!code) return fail(code);
    a.reason = *code;
    if (r.remaining()) {
      auto props = decode_properties(r, "Properties", c.h.type);
      if (!props) return fail(props);
      a.props = std::move(*props);
    }
  }
  r.close_section(vh);
  return MqttPacket{std::move(a)};
}

Decoded<void> variable_header_with_pid(Ctx c, std::uint16_t& pid, Properties& props) {
  auto& r = c.r;
  const std::size_t vh = r.open_section("Variable header", FieldRole::Ordinary);
  auto id = read_packet_identifier(r);
  if (!id) return fail(id);
  pid = *id;
  if (c.v == MqttVersion::V5) {
    auto p = decode_properties(r, "Properties", c.h.type);
    if (!p) return fail(p);
    props = std::move(*p);
  }
  r.close_section(vh);
  return {};
}

Decoded<MqttPacket> decode_subscribe(Ctx c) {
  auto& r = c.r;
  Subscribe s;
  if (auto ok = variable_header_with_pid(c, s.pid, s.props); !ok) return fail(ok);
  const std::size_t pl = r.open_section("Payload", FieldRole::Payload);
  if (!r.remaining())
    return std::unexpected(r.decode_error(r.truncated ? DecodeErrorKind::Incomplete : DecodeErrorKind::ProtocolError,
                                          "SUBSCRIBE without a topic filter (Protocol Error)"));
  while (r.remaining()) {
    auto filter = read_topic_filter(r);
    if (!filter) return fail(filter);
    const std::string_view row_name = c.v == MqttVersion::V5 ? "Subscription Options" : "Requested QoS";
    if (auto ok = r.need("Subscription Options", 1); !ok) return fail(ok);
    const std::size_t at = r.pos;
    const std::uint8_t b = r.bytes[r.pos++];
    if (r.record_fields) r.push_field(row_name, "Byte", subscription_options_text(b, c.v), at, r.pos, FieldRole::Ordinary, 1);
    if ((b & 3) == 3) return std::unexpected(r.decode_error(DecodeErrorKind::Malformed, "QoS 3 in Subscription Options (Malformed Packet)"));
    if (b > (c.v == MqttVersion::V5 ? 63 : 3))
      return std::unexpected(r.decode_error(DecodeErrorKind::Malformed, "reserved bits set in Subscription Options (Malformed Packet)"));
    if (((b >> 4) & 3) == 3)
      return std::unexpected(r.decode_error(DecodeErrorKind::ProtocolError, "Retain Handling 3 is not allowed (Protocol Error)"));
    SubscribeFilter sf;
    sf.filter = std::move(*filter);
    sf.opts.qos = static_cast<QoS>(b & 3);
    sf.opts.no_local = b & 4;
    sf.opts.retain_as_published = b & 8;
    sf.opts.retain_handling = (b >> 4) & 3;
    s.filters.push_back(std::move(sf));
  }
  r.close_section_counted(pl, s.filters.size(), "topic filter");
  return MqttPacket{std::move(s)};
}

Decoded<MqttPacket> decode_unsubscribe(Ctx c) {
  auto& r = c.r;
  Unsubscribe u;
  if (auto ok = variable_header_with_pid(c, u.pid, u.props); !ok) return fail(ok);
  const std::size_t pl = r.open_section("Payload", FieldRole::Payload);
  if (!r.remaining())
    return std::unexpected(r.decode_error(r.truncated ? DecodeErrorKind::Incomplete : DecodeErrorKind::ProtocolError,
                                          "UNSUBSCRIBE without a topic filter (Protocol Error)"));
  while (r.remaining()) {
    auto filter = read_topic_filter(r);
    if (!filter) return fail(filter);
    u.filters.push_back(std::move(*filter));
  }
  r.close_section(pl);
  return MqttPacket{std::move(u)};
}

template <class T>
Decoded<MqttPacket> decode_code_ack(Ctx c) {
  auto& r = c.r;
  T a;
  if (auto ok = variable_header_with_pid(c, a.pid, a.props); !ok) return fail(ok);
  if (c.h.type == 9 || c.v == MqttVersion::V5) {
    const std::size_t pl = r.open_section("Payload", FieldRole::Payload);
    const std::string_view name = c.v == MqttVersion::V5 ? "Reason Code" : "Return Code";
    while (r.remaining()) {
      auto code = read_reason_code(r, name, c.h.type, c.v);
      if (!code) return fail(code);
      a.codes.push_back(*code);
    }
    r.close_section_counted(pl, a.codes.size(), "reason code");
  }
  return MqttPacket{std::move(a)};
}

template <class T>
Decoded<MqttPacket> decode_disconnect(Ctx c) {
  auto& r = c.r;
  const std::string_view name = packet_type_name(c.h.type);
  T d;
  if (c.v == MqttVersion::V311) {
    if (c.h.remaining_length != 0)
      return std::unexpected(r.decode_error(DecodeErrorKind::Malformed, fmt::format("MQTT 3.1.1 {} has Remaining Length 0", name)));
    if (c.h.type == 15) return std::unexpected(r.decode_error(DecodeErrorKind::Malformed, "AUTH does not exist in MQTT 3.1.1"));
    return MqttPacket{std::move(d)};
  }
  if (c.h.remaining_length == 0) return MqttPacket{std::move(d)};
  const std::size_t vh = r.open_section("Variable header", FieldRole::Ordinary);
  auto code = read_reason_code(r, "Reason Code", c.h.type, c.v);
  if (!code) return fail(code);
  d.reason = *code;
  if (r.remaining()) {
    auto props = decode_properties(r, "Properties", c.h.type);
    if (!props) return fail(props);
    d.props = std::move(*props);
  }
  r.close_section(vh);
  return MqttPacket{std::move(d)};
}

}  // namespace

std::string subscription_options_text(std::uint8_t b, MqttVersion version) {
  if (version == MqttVersion::V311) return fmt::format("QoS {}", b & 3);
  return fmt::format("0x{:02X} · QoS {} · no local {} · retain as published {} · retain handling {}", b, b & 3, (b >> 2) & 1,
                     (b >> 3) & 1, (b >> 4) & 3);
}

std::expected<DecodedPacket, PacketDecodeError> decode_packet(ByteView bytes, const DecodeOptions& options) {
  if (bytes.size() < 2) {
    PacketDecodeError e;
    e.message = fmt::format("{} byte{}: an MQTT packet has at least 2 (type and Remaining Length)", bytes.size(),
                            plural(bytes.size()));
    e.offset = 0;
    e.kind = DecodeErrorKind::Incomplete;
    return std::unexpected(std::move(e));
  }
  PacketReader r(bytes, options.record_fields);
  auto header = read_fixed_header(r);
  if (!header) return fail(header);
  const FixedHeader& h = *header;
  MqttVersion version = options.version;
  Ctx c{r, h, version, options};
  Decoded<MqttPacket> packet = std::unexpected(PacketDecodeError{});
  switch (h.type) {
    case 1: {
      auto connect = decode_connect(r);
      if (!connect) return fail(connect);
      version = connect->second;
      packet = MqttPacket{std::move(connect->first)};
      break;
    }
    case 2: packet = decode_connack(c); break;
    case 3: packet = decode_publish(c); break;
    case 4: packet = decode_ack<PubAck>(c); break;
    case 5: packet = decode_ack<PubRec>(c); break;
    case 6: packet = decode_ack<PubRel>(c); break;
    case 7: packet = decode_ack<PubComp>(c); break;
    case 8: packet = decode_subscribe(c); break;
    case 9: packet = decode_code_ack<SubAck>(c); break;
    case 10: packet = decode_unsubscribe(c); break;
    case 11: packet = decode_code_ack<UnsubAck>(c); break;
    case 12:
    case 13:
      if (h.remaining_length != 0)
        return std::unexpected(r.decode_error(
            DecodeErrorKind::Malformed,
            fmt::format("{} has Remaining Length 0, not {}", packet_type_name(h.type), h.remaining_length)));
      if (h.type == 12)
        packet = MqttPacket{PingReq{}};
      else
        packet = MqttPacket{PingResp{}};
      break;
    case 14: packet = decode_disconnect<Disconnect>(c); break;
    default: packet = decode_disconnect<Auth>(c); break;
  }
  if (!packet) return fail(packet);
  if (r.truncated)
    return std::unexpected(r.decode_error(DecodeErrorKind::Incomplete,
                                          fmt::format("Remaining Length says {} bytes, {} follow the header",
                                                      h.remaining_length, bytes.size() - h.header_size)));
  const std::size_t size = h.header_size + h.remaining_length;
  if (r.pos < size) {
    const std::size_t n = size - r.pos;
    return std::unexpected(r.decode_error(DecodeErrorKind::Malformed,
                                          fmt::format("{} byte{} after the last field of {} (Remaining Length {})", n,
                                                      plural(n), packet_type_name(h.type), h.remaining_length)));
  }
  DecodedPacket d{std::move(r.fields), std::move(*packet), size, bytes.size() - size, version};
  return d;
}

std::expected<DecodedPacket, PacketDecodeError> decode_packet_any_level(ByteView bytes) {
  DecodeOptions v5;
  v5.version = MqttVersion::V5;
  v5.record_fields = true;
  if (!bytes.empty() && (bytes[0] >> 4) == 1) return decode_packet(bytes, v5);
  auto first = decode_packet(bytes, v5);
  if (first && first->trailing == 0) return first;
  DecodeOptions v311 = v5;
  v311.version = MqttVersion::V311;
  auto second = decode_packet(bytes, v311);
  if (second && second->trailing == 0) return second;
  return first;
}

}  // namespace mqtt
