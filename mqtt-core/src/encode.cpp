/*
 * Turns a packet struct into MQTT wire bytes and, on request, a list of labelled rows with each
 * field's text and byte range. encode_packet has body_of write what follows the fixed header into
 * one PacketWriter, because the header holds the body's length and can't be written before it is
 * known. It then builds the header in a second writer and appends the body, shifting its rows.
 * BodyWriter carries the protocol version and the recording switch through the per-type branches,
 * so both modes share the byte-writing code. Strings and packets over their limits come back as
 * EncodeError values, and the partly written body is dropped.
 */
#include "mqtt/encode.hpp"

#include <fmt/format.h>

#include "mqtt/connect.hpp"
#include "mqtt/decode.hpp"
#include "mqtt/payload.hpp"
#include "mqtt/reader.hpp"
#include "mqtt/reason.hpp"

namespace mqtt {

// Most significant byte first, as MQTT orders its integers: 0x1234 goes out as 0x12, 0x34.
void PacketWriter::u16(std::uint16_t v) {
  bytes.push_back(static_cast<std::uint8_t>(v >> 8));
  bytes.push_back(static_cast<std::uint8_t>(v));
}

void PacketWriter::u32(std::uint32_t v) {
  // The counter is signed because the loop ends when it reaches -8; an unsigned one would never
  // drop below zero.
  for (int s = 24; s >= 0; s -= 8) bytes.push_back(static_cast<std::uint8_t>(v >> s));
}

// Seven bits a byte, lowest group first, with 0x80 set while more follow. 321 is 0x141: its low
// seven bits are 0x41 and 2 remains, so the bytes are 0xC1, 0x02. Testing at the end of the loop
// gives zero its one byte. Keeping the value within MQTT's four-byte range is up to the caller.
void PacketWriter::vbi(std::uint32_t v) {
  do {
    std::uint8_t b = v & 0x7F;
    v >>= 7;
    if (v) b |= 0x80;
    bytes.push_back(b);
  } while (v);
}

void PacketWriter::push_field(std::string_view name, std::string_view data_type, std::string value, std::size_t start,
                              std::size_t end, FieldRole role, std::uint8_t depth, bool section) {
  // The arguments are already built when this returns, so callers with costly text test the
  // recording switch themselves before formatting it.
  if (!record_fields) return;
  fields.push_back(MqttPacketField{std::string(name), std::string(data_type), std::move(value), start, end, section, role, depth});
}

// `from` must be another writer, since a vector can't insert a range of itself. Rows move with
// their bytes: after a two-byte fixed header, a body row at 0 to 6 becomes 2 to 8.
void writer_append(PacketWriter& to, const PacketWriter& from) {
  // Taken before the insert, while the size is still the position where the appended bytes will
  // begin.
  const std::size_t shift = to.bytes.size();
  to.bytes.insert(to.bytes.end(), from.bytes.begin(), from.bytes.end());
  if (to.record_fields)
    for (const MqttPacketField& f : from.fields) {
      to.fields.push_back(f);
      to.fields.back().start += shift;
      to.fields.back().end += shift;
    }
}

namespace {

constexpr std::string_view plural(std::size_t n) { return n == 1 ? "" : "s"; }

using Result = Encoded<void>;

Result too_long(std::string_view what, std::size_t n) {
  return std::unexpected(EncodeError{EncodeError::Kind::StringTooLong, what, n});
}

// Writes one packet's body. Row offsets count from the body's first byte until writer_append
// shifts them. A method that fails may leave sections open and bytes half written, so the writer
// is of no use after an error.
class BodyWriter {
 public:
  BodyWriter(MqttVersion v, bool record) : v_(v) { w.record_fields = record; }
  PacketWriter w;

  bool rec() const { return w.record_fields; }

  // Call this before writing any byte, as the row's start is fixed at 0. The row goes in ahead of
  // its fields with a placeholder end that close_variable_header fills in. With recording off no
  // row is added and vh_ wraps round to a meaningless index, which is why the close tests rec()
  // first.
  void open_variable_header() {
    w.push_field("Variable header", "", "", 0, 0, FieldRole::Ordinary, 0, true);
    vh_ = w.fields.size() - 1;
    has_vh_ = true;
  }
  void close_variable_header() {
    if (rec() && has_vh_) w.fields[vh_].end = w.size();
  }

  Result string_field(std::string_view what, std::string_view row_name, ByteView s, FieldRole role, std::string value_if_rec) {
    // Checked before anything is written, because the cast to the two-byte length would turn 65536
    // into 0.
    if (s.size() > 65535) return too_long(what, s.size());
    const std::size_t at = w.size();
    w.u16(static_cast<std::uint16_t>(s.size()));
    w.raw(s);
    // The row's range includes the length prefix, so a three-byte string is shown as five bytes.
    if (rec()) w.push_field(row_name, "UTF-8 String", std::move(value_if_rec), at, w.size(), role);
    return {};
  }

  void packet_identifier(std::uint16_t pid) {
    const std::size_t at = w.size();
    w.u16(pid);
    if (rec()) w.push_field("Packet Identifier", "Two Byte Integer", fmt::format("{}", pid), at, w.size(), FieldRole::PacketId);
  }

  // The variable header of SUBSCRIBE and UNSUBSCRIBE: the Packet Identifier and the properties.
  Result packet_identifier_header(std::uint16_t pid, const Properties& properties) {
    open_variable_header();
    packet_identifier(pid);
    if (auto r = props(properties); !r) return r;
    close_variable_header();
    return {};
  }

  // `return_code` changes only the row's label; the byte written is the same. `type` is needed
  // because the text for a code is looked up per packet type.
  void reason_code(std::uint8_t code, std::uint8_t type, bool return_code) {
    const std::size_t at = w.size();
    w.byte(code);
    if (rec())
      w.push_field(return_code ? "Return Code" : "Reason Code", "Byte", reason_code_text(code, type, v_), at, w.size(),
                   FieldRole::ReasonCode);
  }

  // Returns an index and not a reference, since later rows can make the vector reallocate. With
  // recording off the list is empty and the index wraps to the largest size_t, which close_payload
  // rejects. The end starts out equal to the start and is corrected on closing.
  std::size_t open_payload(std::string value) {
    w.push_field("Payload", "", std::move(value), w.size(), w.size(), FieldRole::Payload, 0, true);
    return w.fields.size() - 1;
  }
  void close_payload(std::size_t index) {
    if (rec() && index < w.fields.size()) w.fields[index].end = w.size();
  }

  Result props(const Properties& p, std::string_view name = "Properties") {
    // Protocol versions before 5 have no property block, not even a zero length, so callers can
    // use this whatever the version.
    if (v_ != MqttVersion::V5) return {};
    return encode_properties(p, w, name);
  }

 private:
  MqttVersion v_;
  std::size_t vh_ = 0;
  bool has_vh_ = false;
};

// The payload has no tags, so a reader knows which optional parts are present only from the
// Connect Flags. The tests that set the flags and those that write the parts must therefore agree,
// and the order must stay: client identifier, will, user name, password.
Result connect_body(BodyWriter& b, const Connect& c) {
  auto& w = b.w;
  const MqttVersion v = c.version;
  b.open_variable_header();
  std::size_t at = w.size();
  // The length prefix for the four bytes of the name, written directly because a fixed text needs
  // no size check.
  w.u16(4);
  w.raw(as_bytes("MQTT"));
  if (b.rec()) w.push_field("Protocol Name", "UTF-8 String", "\"MQTT\"", at, w.size(), FieldRole::Ordinary);
  const std::uint8_t level = protocol_level(v);
  at = w.size();
  w.byte(level);
  if (b.rec()) w.push_field("Protocol Level", "Byte", protocol_level_text(level), at, w.size(), FieldRole::Ordinary);
  // The will's QoS takes bits 3 and 4, and its bits stay zero when there is no will. A user name,
  // a clean start and an unretained will at QoS 1 give 0x80 | 0x02 | 0x08 | 0x04 = 0x8E.
  std::uint8_t flags = 0;
  if (c.username) flags |= 0x80;
  if (c.password) flags |= 0x40;
  if (c.will) {
    if (c.will->retain) flags |= 0x20;
    flags |= static_cast<std::uint8_t>((static_cast<std::uint8_t>(c.will->qos) & 3) << 3);
    flags |= 0x04;
  }
  if (c.clean_start) flags |= 0x02;
  at = w.size();
  w.byte(flags);
  if (b.rec()) w.push_field("Connect Flags", "Byte", connect_flags_text(flags, v), at, w.size(), FieldRole::Ordinary);
  at = w.size();
  w.u16(c.keep_alive);
  if (b.rec()) w.push_field("Keep Alive", "Two Byte Integer", fmt::format("{} s", c.keep_alive), at, w.size(), FieldRole::Ordinary);
  if (auto r = b.props(c.props); !r) return r;
  b.close_variable_header();
  const std::size_t pl = b.open_payload("");
  // Written even when empty, as two zero length bytes, because the field has no flag to mark it
  // absent.
  if (auto r = b.string_field("Client Identifier", "Client Identifier", as_bytes(c.client_id), FieldRole::Ordinary,
                              b.rec() ? (c.client_id.empty() ? std::string("\"\" (the server assigns one)") : quoted(c.client_id))
                                      : std::string());
      !r)
    return r;
  if (c.will) {
    if (auto r = b.props(c.will->props, "Will Properties"); !r) return r;
    if (auto r = b.string_field("Will Topic", "Will Topic", as_bytes(c.will->topic), FieldRole::Topic,
                                b.rec() ? quoted(c.will->topic) : std::string());
        !r)
      return r;
    const Bytes& payload = c.will->payload;
    // Binary data has the same two-byte length prefix and limit as a string, but its row needs
    // another type and a preview, so string_field isn't used.
    if (payload.size() > 65535) return too_long("Will Payload", payload.size());
    at = w.size();
    w.u16(static_cast<std::uint16_t>(payload.size()));
    w.raw(payload);
    if (b.rec())
      w.push_field("Will Payload", "Binary Data",
                   fmt::format("{} bytes · {}", payload.size(), payload_preview(payload, c.will->topic, 40)), at, w.size(),
                   FieldRole::Payload);
  }
  if (c.username) {
    if (auto r = b.string_field("User Name", "User Name", as_bytes(*c.username), FieldRole::Payload,
                                b.rec() ? quoted(*c.username) : std::string());
        !r)
      return r;
  }
  if (c.password) {
    const Bytes& pw = *c.password;
    if (pw.size() > 65535) return too_long("Password", pw.size());
    at = w.size();
    w.u16(static_cast<std::uint16_t>(pw.size()));
    w.raw(pw);
    // The row holds a fixed text in place of the password, while the real bytes have gone into the
    // packet above.
    if (b.rec()) w.push_field("Password", "Binary Data", std::string(hidden_password_text), at, w.size(), FieldRole::Payload);
  }
  b.close_payload(pl);
  return {};
}

Result filter_field(BodyWriter& b, const std::string& filter) {
  return b.string_field("Topic Filter", "Topic Filter", as_bytes(filter), FieldRole::Topic,
                        b.rec() ? quoted(filter) : std::string());
}

// `v` must be the version `b` was built with: the branches here test `v`, while props and
// reason_code go by the writer's own. The type number picks the alternative to read, and std::get
// throws if the two disagree.
Result body_of(BodyWriter& b, const MqttPacket& packet, MqttVersion v) {
  auto& w = b.w;
  const std::uint8_t type = packet_type(packet);
  const bool v5 = v == MqttVersion::V5;
  switch (type) {
    case 1: return connect_body(b, std::get<Connect>(packet));
    case 2: {
      const auto& a = std::get<ConnAck>(packet);
      b.open_variable_header();
      const std::size_t at = w.size();
      w.byte(a.session_present ? 1 : 0);
      if (b.rec()) w.push_field("Acknowledge Flags", "Byte", fmt::format("session present {}", a.session_present ? 1 : 0), at, w.size(), FieldRole::Ordinary);
      b.reason_code(a.code, 2, !v5);
      if (auto r = b.props(a.props); !r) return r;
      b.close_variable_header();
      return {};
    }
    case 3: {
      const auto& p = std::get<Publish>(packet);
      b.open_variable_header();
      if (auto r = b.string_field("Topic Name", "Topic Name", as_bytes(p.topic), FieldRole::Topic,
                                  b.rec() ? (p.topic.empty() ? std::string("\"\" · the Topic Alias names it") : quoted(p.topic))
                                          : std::string());
          !r)
        return r;
      // A QoS 0 PUBLISH has no Packet Identifier on the wire, so a pid set in the struct is
      // ignored.
      if (p.qos != QoS::AtMostOnce) b.packet_identifier(p.pid);
      if (auto r = b.props(p.props); !r) return r;
      b.close_variable_header();
      // The payload has no length of its own; it runs to the end of the packet. The variable
      // header is closed before it so that the section's range stops here.
      const std::size_t at = w.size();
      w.raw(p.payload);
      if (b.rec()) {
        // The rows come back already offset by `at`. An empty topic is passed as none, so a
        // message known only by its alias isn't read as Sparkplug.
        Fields rows = payload_fields(p.payload, at, p.topic.empty() ? std::nullopt : std::optional<std::string_view>(p.topic), p.retain);
        for (auto& f : rows) w.fields.push_back(std::move(f));
      }
      return {};
    }
    case 4:
    case 5:
    case 6:
    case 7: {
      // Reads the four acknowledgement types through their common base. The visitor is compiled
      // for every alternative of the variant, so the others need a branch too, and its object is
      // static because the returned reference must outlive the call.
      const Ack& a = std::visit([](const auto& x) -> const Ack& {
        if constexpr (std::is_base_of_v<Ack, std::decay_t<decltype(x)>>) return x;
        else { static const Ack none; return none; }
      }, packet);
      b.open_variable_header();
      b.packet_identifier(a.pid);
      // Version 5 allows the reason code to be left out when it is 0 and there are no properties,
      // and the properties to be left out when empty. So success takes two bytes, and a reason
      // such as 0x10 without properties takes three. Earlier versions send just the identifier.
      if (v5 && (a.reason != 0 || !a.props.empty())) {
        b.reason_code(a.reason, type, false);
        if (!a.props.empty())
          if (auto r = b.props(a.props); !r) return r;
      }
      b.close_variable_header();
      return {};
    }
    case 8: {
      const auto& s = std::get<Subscribe>(packet);
      if (auto r = b.packet_identifier_header(s.pid, s.props); !r) return r;
      const std::size_t pl = b.open_payload(b.rec() ? fmt::format("{} topic filter{}", s.filters.size(), plural(s.filters.size())) : std::string());
      for (const SubscribeFilter& f : s.filters) {
        if (auto r = filter_field(b, f.filter); !r) return r;
        // QoS 1 with no_local and a retain_handling of 2 gives 1 | 4 | 0x20 = 0x25. Before version
        // 5 only the QoS bits are sent and the other options are dropped.
        std::uint8_t o = static_cast<std::uint8_t>(f.opts.qos) & 3;
        if (v5)
          o = static_cast<std::uint8_t>(o | (f.opts.no_local ? 4 : 0) | (f.opts.retain_as_published ? 8 : 0) |
                                        ((f.opts.retain_handling & 3) << 4));
        const std::size_t at = w.size();
        w.byte(o);
        if (b.rec()) w.push_field(v5 ? "Subscription Options" : "Requested QoS", "Byte", subscription_options_text(o, v), at, w.size(), FieldRole::Ordinary);
      }
      b.close_payload(pl);
      return {};
    }
    case 9:
    case 11: {
      const std::uint16_t pid = type == 9 ? std::get<SubAck>(packet).pid : std::get<UnsubAck>(packet).pid;
      const Properties& props = type == 9 ? std::get<SubAck>(packet).props : std::get<UnsubAck>(packet).props;
      const auto& codes = type == 9 ? std::get<SubAck>(packet).codes : std::get<UnsubAck>(packet).codes;
      b.open_variable_header();
      b.packet_identifier(pid);
      // Before version 5 an UNSUBACK ends after its identifier, so any codes in the struct aren't
      // sent.
      if (type == 11 && !v5) {
        b.close_variable_header();
        return {};
      }
      if (auto r = b.props(props); !r) return r;
      b.close_variable_header();
      const std::size_t pl = b.open_payload(b.rec() ? fmt::format("{} reason code{}", codes.size(), plural(codes.size())) : std::string());
      for (std::uint8_t c : codes) b.reason_code(c, type, !v5 && type == 9);
      b.close_payload(pl);
      return {};
    }
    case 10: {
      const auto& u = std::get<Unsubscribe>(packet);
      if (auto r = b.packet_identifier_header(u.pid, u.props); !r) return r;
      const std::size_t pl = b.open_payload("");
      for (const std::string& f : u.filters)
        if (auto r = filter_field(b, f); !r) return r;
      b.close_payload(pl);
      return {};
    }
    case 12:
    // PINGREQ and PINGRESP have no body, which makes the whole packet two bytes, the second a
    // Remaining Length of 0.
    case 13: return {};
    default: {
      // Auth derives from Disconnect, so types 14 and 15 share this branch through a base
      // reference.
      const Disconnect& d = type == 14 ? std::get<Disconnect>(packet) : static_cast<const Disconnect&>(std::get<Auth>(packet));
      // An empty body stands for reason 0 without properties. Before version 5 a DISCONNECT has no
      // body, so its reason is dropped.
      if (!v5 || (d.reason == 0 && d.props.empty())) return {};
      b.open_variable_header();
      b.reason_code(d.reason, type, false);
      if (!d.props.empty())
        if (auto r = b.props(d.props); !r) return r;
      b.close_variable_header();
      return {};
    }
  }
}

}  // namespace

Encoded<EncodedPacket> encode_packet(const MqttPacket& packet, MqttVersion version, bool record_fields) {
  const std::uint8_t type = packet_type(packet);
  // A CONNECT states its own version, which overrides the argument.
  const MqttVersion v = type == 1 ? std::get<Connect>(packet).version : version;
  BodyWriter body(v, record_fields);
  if (auto r = body_of(body, packet, v); !r) return std::unexpected(r.error());
  const std::size_t n = body.w.size();
  // This must come before the length is narrowed to 32 bits and handed to vbi, which has no range
  // check.
  if (n > max_variable_byte_integer)
    return std::unexpected(EncodeError{EncodeError::Kind::PacketTooLarge, "", n});
  std::uint8_t flags = 0;
  if (type == 3) {
    const auto& p = std::get<Publish>(packet);
    // A repeated, retained PUBLISH at QoS 1 gives 8 | 2 | 1 = 0x0B, and so a first byte of 0x3B.
    flags = static_cast<std::uint8_t>((p.dup ? 8 : 0) | ((static_cast<std::uint8_t>(p.qos) & 3) << 1) | (p.retain ? 1 : 0));
  } else if (type == 6 || type == 8 || type == 10) {
    // MQTT fixes these bits at 0010 for PUBREL, SUBSCRIBE and UNSUBSCRIBE, and a receiver treats
    // other values as malformed.
    flags = 2;
  }
  const std::uint8_t b0 = static_cast<std::uint8_t>((type << 4) | flags);
  PacketWriter out;
  out.record_fields = record_fields;
  // One type byte and at most four length bytes precede the body, so appending it needn't
  // reallocate.
  out.bytes.reserve(5 + n);
  if (record_fields) {
    const std::string ft = flags_text(type, flags);
    // This has to be the first row pushed, because its end is set through fields[0] once the
    // length bytes are written.
    out.push_field("Fixed header", "", fmt::format("{} · {}", packet_type_name(type), ft), 0, 0, FieldRole::FixedHeader, 0, true);
    out.byte(b0);
    out.push_field("Packet type and flags", "Byte", fmt::format("0x{:02X} = {} ({}) · {}", b0, packet_type_name(type), type, ft), 0, 1,
                   FieldRole::FixedHeader);
  } else {
    out.byte(b0);
  }
  out.vbi(static_cast<std::uint32_t>(n));
  if (record_fields) {
    out.push_field("Remaining Length", "Variable Byte Integer", remaining_length_text(static_cast<std::uint32_t>(n)), 1, out.size(),
                   FieldRole::FixedHeader);
    out.fields[0].end = out.size();
  }
  writer_append(out, body.w);
  return EncodedPacket{std::move(out.bytes), std::move(out.fields)};
}

Encoded<Bytes> encode_packet_bytes(const MqttPacket& packet, MqttVersion version) {
  auto e = encode_packet(packet, version, false);
  if (!e) return std::unexpected(e.error());
  return std::move(e->bytes);
}

}  // namespace mqtt
