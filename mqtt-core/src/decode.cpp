/*
 * Decodes one MQTT packet from a byte buffer into a typed packet plus optional display rows. The
 * fixed header gives the type, a switch places the matching alternative in the result, and a
 * decoder for that type fills it in place while moving a shared PacketReader forward. Checks
 * common to the types, for cut-off input and for leftover bytes, run after the type's decoder
 * returns. A second entry point tries both protocol versions when the caller does not know which
 * one applies.
 */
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

// `type` and `v` only choose the wording of the row. The byte itself is returned as read, without
// a check against the codes that the packet type allows.
Decoded<std::uint8_t> read_reason_code(PacketReader& r, std::string_view name, std::uint8_t type, MqttVersion v) {
  const std::size_t at = r.pos;
  auto code = r.read_byte(name);
  if (!code) return code;
  if (r.record_fields) r.push_field(name, "Byte", reason_code_text(*code, type, v), at, r.pos, FieldRole::ReasonCode, 1);
  return code;
}

// Zero is refused after the row is recorded, and the error points at the start of the field
// instead of the position behind it.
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

// What the decoders share. It is passed by value but refers to the reader, header and options held
// by decode_into and its caller, so it must not outlive that call.
struct Ctx {
  PacketReader& r;
  const FixedHeader& h;
  MqttVersion v;
  const DecodeOptions& options;
};

Decoded<void> decode_connack(Ctx c, ConnAck& a) {
  auto& r = c.r;
  const std::size_t vh = r.open_section("Variable header", FieldRole::Ordinary);
  const std::size_t at = r.pos;
  auto flags = r.read_byte("Acknowledge Flags");
  if (!flags) return fail(flags);
  if (r.record_fields)
    r.push_field("Acknowledge Flags", "Byte",
                 fmt::format("session present {}{}", *flags & 1, *flags >= 2 ? " · reserved bits set" : ""), at, r.pos,
                 FieldRole::Ordinary, 1);
  // A value of 2 or more means some bit above bit 0 is set. 0x03 is first recorded as "session
  // present 1 · reserved bits set" and then refused as Malformed.
  if (*flags >= 2)
    return std::unexpected(r.decode_error(DecodeErrorKind::Malformed, "reserved bits set in Acknowledge Flags (Malformed Packet)"));
  a.session_present = *flags & 1;
  auto code = read_reason_code(r, c.v == MqttVersion::V5 ? "Reason Code" : "Return Code", 2, c.v);
  if (!code) return fail(code);
  a.code = *code;
  if (c.v == MqttVersion::V5)
    if (auto ok = decode_properties_into(r, "Properties", 2, a.props); !ok) return ok;
  r.close_section(vh);
  return {};
}

bool has_wildcard(std::string_view topic) {
  for (const char ch : topic)
    if (ch == '#' || ch == '+') return true;
  return false;
}

Decoded<void> decode_publish(Ctx c, Publish& p) {
  auto& r = c.r;
  // The low four header bits are DUP, two bits of QoS and RETAIN. Flags of 0xB (1011) give dup
  // true, QoS 1 and retain true.
  p.dup = c.h.flags & 0x8;
  p.qos = static_cast<QoS>((c.h.flags >> 1) & 3);
  p.retain = c.h.flags & 1;
  const std::size_t vh = r.open_section("Variable header", FieldRole::Ordinary);
  const std::size_t tp = r.pos;
  if (auto ok = r.read_utf8_string_into("Topic Name", p.topic); !ok) return ok;
  if (r.record_fields)
    r.push_field("Topic Name", "UTF-8 String",
                 p.topic.empty() ? std::string("\"\" · the Topic Alias names it") : quoted(p.topic), tp, r.pos,
                 FieldRole::Topic, 1);
  if (has_wildcard(p.topic))
    return std::unexpected(r.error_at(DecodeErrorKind::ProtocolError,
                                      fmt::format("Topic Name \"{}\" contains a wildcard: allowed only in filters", p.topic), tp));
  if (c.v == MqttVersion::V311 && p.topic.empty())
    return std::unexpected(r.error_at(DecodeErrorKind::ProtocolError, "an empty Topic Name is not allowed in MQTT 3.1.1", tp));
  // QoS 0 packets have no identifier on the wire, so p.pid keeps the 0 it was built with. Reading
  // one anyway would swallow the first bytes of the properties or payload.
  if (p.qos != QoS::AtMostOnce) {
    auto pid = read_packet_identifier(r);
    if (!pid) return fail(pid);
    p.pid = *pid;
  }
  if (c.v == MqttVersion::V5)
    if (auto ok = decode_properties_into(r, "Properties", 3, p.props); !ok) return ok;
  // Points at the first Topic Alias inside p.props, so the properties must not be changed while
  // `alias` is in use.
  const MqttProperty* alias = nullptr;
  for (const MqttProperty& prop : p.props)
    if (prop.kind == PropertyKind::TopicAlias) {
      alias = &prop;
      break;
    }
  // An empty topic with no alias leaves the receiver nothing to route by. MQTT 3.1.1 never gets
  // this far with an empty topic, as the check before the identifier has refused it.
  if (p.topic.empty() && !alias)
    return std::unexpected(r.error_at(DecodeErrorKind::ProtocolError, "an empty Topic Name needs a Topic Alias (Protocol Error)", tp));
  if (alias && alias->number() == 0)
    return std::unexpected(r.decode_error(DecodeErrorKind::ProtocolError, "Topic Alias 0 is not allowed (Protocol Error)"));
  r.close_section(vh);
  const std::size_t payload_at = r.pos;
  // The payload is copied once into the packet, which then owns every byte it holds.
  p.payload.assign(r.bytes.begin() + static_cast<std::ptrdiff_t>(r.pos), r.bytes.begin() + static_cast<std::ptrdiff_t>(r.limit));
  // The payload has no length of its own: it is whatever lies between the properties and r.limit,
  // possibly nothing. Moving `pos` to the limit marks those bytes as read; otherwise decode_into
  // would report them as left over.
  r.pos = r.limit;
  // A cut-off payload gets no rows, since decode_into is about to return Incomplete. The packet's
  // own topic takes precedence, and the caller's hint helps when the topic is empty and only an
  // alias was sent. `payload_at` makes the row offsets count from the start of the packet.
  if (r.record_fields && !r.truncated) {
    std::optional<std::string_view> t;
    if (!p.topic.empty())
      t = p.topic;
    else if (c.options.topic_hint)
      t = *c.options.topic_hint;
    Fields rows = payload_fields(p.payload, payload_at, t, p.retain);
    for (MqttPacketField& f : rows) r.fields.push_back(std::move(f));
  }
  return {};
}

// Serves PUBACK, PUBREC, PUBREL and PUBCOMP. MQTT 5.0 lets the tail be left out: with a Remaining
// Length of 2 there is just the identifier and a.reason keeps its default, with 3 the reason code
// follows, and from 4 on the properties too. In 3.1.1 anything behind the identifier stays unread,
// and decode_into refuses it.
Decoded<void> decode_ack(Ctx c, Ack& a) {
  auto& r = c.r;
  const std::size_t vh = r.open_section("Variable header", FieldRole::Ordinary);
  auto pid = read_packet_identifier(r);
  if (!pid) return fail(pid);
  a.pid = *pid;
  if (c.v == MqttVersion::V5 && r.remaining()) {
    auto code = read_reason_code(r, "Reason Code", c.h.type, c.v);
    if (!code) return fail(code);
    a.reason = *code;
    if (r.remaining())
      if (auto ok = decode_properties_into(r, "Properties", c.h.type, a.props); !ok) return ok;
  }
  r.close_section(vh);
  return {};
}

// The common start of SUBSCRIBE, SUBACK, UNSUBSCRIBE and UNSUBACK. It writes straight into the
// packet's members; `props` stays untouched in 3.1.1, which has no properties.
Decoded<void> variable_header_with_pid(Ctx c, std::uint16_t& pid, Properties& props) {
  auto& r = c.r;
  const std::size_t vh = r.open_section("Variable header", FieldRole::Ordinary);
  auto id = read_packet_identifier(r);
  if (!id) return fail(id);
  pid = *id;
  if (c.v == MqttVersion::V5)
    if (auto ok = decode_properties_into(r, "Properties", c.h.type, props); !ok) return ok;
  r.close_section(vh);
  return {};
}

Decoded<void> decode_subscribe(Ctx c, Subscribe& s) {
  auto& r = c.r;
  if (auto ok = variable_header_with_pid(c, s.pid, s.props); !ok) return fail(ok);
  const std::size_t pl = r.open_section("Payload", FieldRole::Payload);
  // An empty payload breaks the protocol only if the packet is complete. In cut-off input the
  // filters may simply not have arrived, so the kind becomes Incomplete.
  if (!r.remaining())
    return std::unexpected(r.decode_error(r.truncated ? DecodeErrorKind::Incomplete : DecodeErrorKind::ProtocolError,
                                          "SUBSCRIBE without a topic filter (Protocol Error)"));
  while (r.remaining()) {
    auto filter = read_topic_filter(r);
    if (!filter) return fail(filter);
    const std::string_view row_name = c.v == MqttVersion::V5 ? "Subscription Options" : "Requested QoS";
    // The options byte is taken directly from r.bytes below, so this check is what keeps the index
    // within the packet when a filter is its last field.
    if (auto ok = r.need("Subscription Options", 1); !ok) return fail(ok);
    const std::size_t at = r.pos;
    const std::uint8_t b = r.bytes[r.pos++];
    if (r.record_fields) r.push_field(row_name, "Byte", subscription_options_text(b, c.v), at, r.pos, FieldRole::Ordinary, 1);
    if ((b & 3) == 3) return std::unexpected(r.decode_error(DecodeErrorKind::Malformed, "QoS 3 in Subscription Options (Malformed Packet)"));
    // MQTT 5.0 uses the low six bits, hence 63; 3.1.1 uses only the two QoS bits, hence 3. So 0x04
    // means no local in 5.0 and is an error in 3.1.1, and the Retain Handling test below can only
    // fail in 5.0, for example on 0x30.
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
  return {};
}

Decoded<void> decode_unsubscribe(Ctx c, Unsubscribe& u) {
  auto& r = c.r;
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
  return {};
}

template <class T>
Decoded<void> decode_code_ack(Ctx c, T& a) {
  auto& r = c.r;
  if (auto ok = variable_header_with_pid(c, a.pid, a.props); !ok) return fail(ok);
  // An UNSUBACK (type 11) of MQTT 3.1.1 ends after the identifier, whereas a SUBACK (type 9) has
  // codes in both versions. Bytes behind a 3.1.1 UNSUBACK are left for decode_into to refuse.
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
  return {};
}

Decoded<void> decode_disconnect(Ctx c, Disconnect& d) {
  auto& r = c.r;
  const std::string_view name = packet_type_name(c.h.type);
  if (c.v == MqttVersion::V311) {
    if (c.h.remaining_length != 0)
      return std::unexpected(r.decode_error(DecodeErrorKind::Malformed, fmt::format("MQTT 3.1.1 {} has Remaining Length 0", name)));
    // Reached only with a Remaining Length of 0; a longer 3.1.1 AUTH has already failed on its
    // length.
    if (c.h.type == 15) return std::unexpected(r.decode_error(DecodeErrorKind::Malformed, "AUTH does not exist in MQTT 3.1.1"));
    return {};
  }
  // MQTT 5.0 may omit the reason code and properties together, in which case d.reason and d.props
  // keep their defaults.
  if (c.h.remaining_length == 0) return {};
  const std::size_t vh = r.open_section("Variable header", FieldRole::Ordinary);
  auto code = read_reason_code(r, "Reason Code", c.h.type, c.v);
  if (!code) return fail(code);
  d.reason = *code;
  if (r.remaining())
    if (auto ok = decode_properties_into(r, "Properties", c.h.type, d.props); !ok) return ok;
  r.close_section(vh);
  return {};
}

}  // namespace

// 0x2E in MQTT 5.0 reads as QoS 2, no local 1, retain as published 1 and retain handling 2; in
// 3.1.1 the text names the QoS bits alone.
std::string subscription_options_text(std::uint8_t b, MqttVersion version) {
  if (version == MqttVersion::V311) return fmt::format("QoS {}", b & 3);
  return fmt::format("0x{:02X} · QoS {} · no local {} · retain as published {} · retain handling {}", b, b & 3, (b >> 2) & 1,
                     (b >> 3) & 1, (b >> 4) & 3);
}

namespace {

// Decodes into `d`, whose packet is the default one; the packet is built in place.
Decoded<void> decode_into(ByteView bytes, const DecodeOptions& options, DecodedPacket& d) {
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
  Decoded<void> ok;
  switch (h.type) {
    case 1: {
      auto connect = decode_connect(r);
      if (!connect) return fail(connect);
      // A CONNECT names its own version, which replaces the one from the options. `c` was filled
      // before this and still holds the old value, so code added here must use `version` instead
      // of c.v.
      version = connect->second;
      d.packet = std::move(connect->first);
      break;
    }
    // Each emplace replaces the placeholder alternative and hands the decoder a reference to the
    // new one, so nothing needs to be moved afterwards.
    case 2: ok = decode_connack(c, d.packet.emplace<ConnAck>()); break;
    case 3:  // every member given, so the packet is not cleared byte by byte first
      ok = decode_publish(c, d.packet.emplace<Publish>(false, QoS::AtMostOnce, false, std::string(), std::uint16_t{0}, Properties(),
                                                      Bytes()));
      break;
    case 4: ok = decode_ack(c, d.packet.emplace<PubAck>()); break;
    case 5: ok = decode_ack(c, d.packet.emplace<PubRec>()); break;
    case 6: ok = decode_ack(c, d.packet.emplace<PubRel>()); break;
    case 7: ok = decode_ack(c, d.packet.emplace<PubComp>()); break;
    case 8: ok = decode_subscribe(c, d.packet.emplace<Subscribe>()); break;
    case 9: ok = decode_code_ack(c, d.packet.emplace<SubAck>()); break;
    case 10: ok = decode_unsubscribe(c, d.packet.emplace<Unsubscribe>()); break;
    case 11: ok = decode_code_ack(c, d.packet.emplace<UnsubAck>()); break;
    case 12:
    case 13:
      if (h.remaining_length != 0)
        return std::unexpected(r.decode_error(
            DecodeErrorKind::Malformed,
            fmt::format("{} has Remaining Length 0, not {}", packet_type_name(h.type), h.remaining_length)));
      if (h.type == 12)
        d.packet.emplace<PingReq>();
      else
        d.packet.emplace<PingResp>();
      break;
    case 14: ok = decode_disconnect(c, d.packet.emplace<Disconnect>()); break;
    default: ok = decode_disconnect(c, d.packet.emplace<Auth>()); break;
  }
  // The decoder's own error comes first, as it names the field that failed. The truncation check
  // below catches cut-off packets whose decoder still succeeded, such as a PUBLISH with part of
  // its payload: of 10 announced bytes, perhaps 6 follow the header.
  if (!ok) return ok;
  if (r.truncated)
    return std::unexpected(r.decode_error(DecodeErrorKind::Incomplete,
                                          fmt::format("Remaining Length says {} bytes, {} follow the header",
                                                      h.remaining_length, bytes.size() - h.header_size)));
  const std::size_t size = h.header_size + h.remaining_length;
  // The decoder stopped before the announced end. A 3.1.1 PUBACK with a Remaining Length of 4 and
  // a 2-byte header has size 6, but reading ends at 4, so 2 bytes are reported.
  if (r.pos < size) {
    const std::size_t n = size - r.pos;
    return std::unexpected(r.decode_error(DecodeErrorKind::Malformed,
                                          fmt::format("{} byte{} after the last field of {} (Remaining Length {})", n,
                                                      plural(n), packet_type_name(h.type), h.remaining_length)));
  }
  d.fields = std::move(r.fields);
  d.size = size;
  // Bytes behind the packet are counted, not refused, so a caller can go on with the next packet
  // at `size`. A 12-byte buffer holding an 8-byte packet gives 4.
  d.trailing = bytes.size() - size;
  d.version = version;
  return {};
}

}  // namespace

std::expected<DecodedPacket, PacketDecodeError> decode_packet(ByteView bytes, const DecodeOptions& options) {
  // One result, returned by name, so the packet is never moved after it is built. It starts as
  // the smallest alternative, not as a CONNECT (the largest), which would be built and
  // destroyed for nothing.
  std::expected<DecodedPacket, PacketDecodeError> result{
      std::in_place, DecodedPacket{Fields{}, MqttPacket(std::in_place_type<PingReq>), 0, 0, MqttVersion::V5}};
  // On failure the error replaces the whole result, including a partly filled packet.
  if (auto ok = decode_into(bytes, options, *result); !ok) result = std::unexpected(std::move(ok.error()));
  return result;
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
