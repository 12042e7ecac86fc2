/*
 * Decodes and encodes MQTT v5 property lists, driven by one table that gives a property its name,
 * wire type, identifier byte and the packets that may carry it. Decoding reads the Property
 * Length, confines the reader to that many bytes, then checks each identifier against the table
 * before its value is read. Encoding collects the list in a separate buffer, because its length
 * has to be written first. Both directions can also record display fields, a group entry followed
 * by its members, using the same value texts.
 */
#include "mqtt/properties.hpp"

#include <fmt/format.h>

#include "korv/hex.hpp"
#include "mqtt/encode.hpp"
#include "mqtt/reader.hpp"

namespace mqtt {

using PT = PropertyType;

// Row order is a contract: the row number is the PropertyKind value, and make_id_index lists the
// identifiers in the same order, so a new row has to go into the enum, this table and that list at
// the same place. The last column is a bit set in which bit n stands for packet type n: 0x0108 has
// bits 3 and 8, so Subscription Identifier may appear in PUBLISH and SUBSCRIBE. The Will
// Properties have no packet type and use will_properties_bit.
const std::array<PropertyDescriptor, property_kind_count> property_table = {{
    {"Payload Format Indicator", PT::Byte, 0x01, 0x10008},
    {"Message Expiry Interval", PT::FourByteInteger, 0x02, 0x10008},
    {"Content Type", PT::Utf8String, 0x03, 0x10008},
    {"Response Topic", PT::Utf8String, 0x08, 0x10008},
    {"Correlation Data", PT::BinaryData, 0x09, 0x10008},
    {"Subscription Identifier", PT::VariableByteInteger, 0x0B, 0x0108},
    {"Session Expiry Interval", PT::FourByteInteger, 0x11, 0x4006},
    {"Assigned Client Identifier", PT::Utf8String, 0x12, 0x0004},
    {"Server Keep Alive", PT::TwoByteInteger, 0x13, 0x0004},
    {"Authentication Method", PT::Utf8String, 0x15, 0x8006},
    {"Authentication Data", PT::BinaryData, 0x16, 0x8006},
    {"Request Problem Information", PT::Byte, 0x17, 0x0002},
    {"Will Delay Interval", PT::FourByteInteger, 0x18, 0x10000},
    {"Request Response Information", PT::Byte, 0x19, 0x0002},
    {"Response Information", PT::Utf8String, 0x1A, 0x0004},
    {"Server Reference", PT::Utf8String, 0x1C, 0x4004},
    {"Reason String", PT::Utf8String, 0x1F, 0xCAF4},
    {"Receive Maximum", PT::TwoByteInteger, 0x21, 0x0006},
    {"Topic Alias Maximum", PT::TwoByteInteger, 0x22, 0x0006},
    {"Topic Alias", PT::TwoByteInteger, 0x23, 0x0008},
    {"Maximum QoS", PT::Byte, 0x24, 0x0004},
    {"Retain Available", PT::Byte, 0x25, 0x0004},
    {"User Property", PT::Utf8StringPair, 0x26, 0x1CFFE},
    {"Maximum Packet Size", PT::FourByteInteger, 0x27, 0x0006},
    {"Wildcard Subscription Available", PT::Byte, 0x28, 0x0004},
    {"Subscription Identifier Available", PT::Byte, 0x29, 0x0004},
    {"Shared Subscription Available", PT::Byte, 0x2A, 0x0004},
}};

namespace {

// Builds the reverse map from identifier byte to table row at compile time. Bytes that are no
// identifier hold -1, since 0 is a valid row; for example 0x08 is fourth in the list and maps to
// row 3.
constexpr std::array<std::int8_t, 256> make_id_index() {
  std::array<std::int8_t, 256> index{};
  for (auto& i : index) i = -1;
  constexpr std::uint8_t ids[] = {0x01, 0x02, 0x03, 0x08, 0x09, 0x0B, 0x11, 0x12, 0x13, 0x15, 0x16, 0x17, 0x18, 0x19,
                                  0x1A, 0x1C, 0x1F, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A};
  for (std::size_t k = 0; k < sizeof ids; ++k) index[ids[k]] = static_cast<std::int8_t>(k);
  return index;
}
constexpr auto id_index = make_id_index();

// The table row of an identifier byte, or nullptr when it is not a property identifier.
inline const PropertyDescriptor* descriptor_of_id(std::uint8_t id) {
  const int k = id_index[id];
  return k < 0 ? nullptr : &property_table[static_cast<std::size_t>(k)];
}
// Finds the row number by pointer distance, so d must be a reference into property_table itself; a
// copy of a row would give a meaningless kind.
inline PropertyKind kind_of(const PropertyDescriptor& d) {
  return static_cast<PropertyKind>(&d - property_table.data());
}

std::string thousands(std::uint32_t n) {
  std::string digits = fmt::format("{}", n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits still to come are a multiple of three: 1234567 has 6 left
    // at index 1 and 3 left at index 4, giving 1,234,567. Index 0 is left out so that 123 gets no
    // leading comma.
    if (i != 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

constexpr bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

}  // namespace

// Integer properties of every width share the uint32 alternative. A value of another alternative
// reads as 0 here, while the three accessors below return nullptr for a mismatch, so callers need
// no check of the kind before asking.
std::uint32_t MqttProperty::number() const {
  const auto* v = std::get_if<std::uint32_t>(&value);
  return v ? *v : 0;
}
const std::string* MqttProperty::string_value() const { return std::get_if<std::string>(&value); }
const Bytes* MqttProperty::bytes_value() const { return std::get_if<Bytes>(&value); }
const UserPropertyValue* MqttProperty::pair() const { return std::get_if<UserPropertyValue>(&value); }

const PropertyDescriptor& property_descriptor(PropertyKind kind) {
  // The remainder keeps the index inside the table for a kind value out of range, so the returned
  // reference refers to a real row.
  return property_table[static_cast<std::size_t>(kind) % property_kind_count];
}

std::optional<PropertyKind> property_kind_of_id(std::uint8_t id) {
  const int k = id_index[id];
  if (k < 0) return std::nullopt;
  return static_cast<PropertyKind>(k);
}

std::string_view property_name(PropertyKind kind) { return property_descriptor(kind).name; }

std::string_view property_type_name(PropertyType type) {
  switch (type) {
    case PT::Byte: return "Byte";
    case PT::TwoByteInteger: return "Two Byte Integer";
    case PT::FourByteInteger: return "Four Byte Integer";
    case PT::VariableByteInteger: return "Variable Byte Integer";
    case PT::Utf8String: return "UTF-8 String";
    case PT::BinaryData: return "Binary Data";
    case PT::Utf8StringPair: return "UTF-8 String Pair";
  }
  return "";
}

std::string_view property_packet_name(std::uint8_t packet_type) {
  // Type 0 is reserved in MQTT, which leaves it free to mean the Will Properties inside a CONNECT;
  // decode_properties_into uses the same convention.
  if (packet_type == 0) return "the Will Properties";
  return packet_type_name(packet_type);
}

// Chooses the text by kind and not by wire type, because equal types read differently: a
// FourByteInteger may be seconds or a size in bytes. A value whose alternative doesn't fit the
// kind is shown as 0 or as empty text.
std::string property_value_text(const MqttProperty& p) {
  using K = PropertyKind;
  const std::uint32_t n = p.number();
  switch (p.kind) {
    case K::PayloadFormatIndicator: return n == 0 ? "0 unspecified bytes" : fmt::format("{} UTF-8 text", n);
    case K::MessageExpiryInterval:
    case K::WillDelayInterval:
    case K::ServerKeepAlive: return fmt::format("{} s", n);
    case K::SessionExpiryInterval: return n == 4294967295u ? "4294967295 (never expires)" : fmt::format("{} s", n);
    case K::ContentType:
    case K::ResponseTopic:
    case K::AssignedClientIdentifier:
    case K::AuthenticationMethod:
    case K::ResponseInformation:
    case K::ServerReference:
    case K::ReasonString: {
      const std::string* s = p.string_value();
      return quoted(s ? std::string_view(*s) : std::string_view());
    }
    case K::CorrelationData:
    case K::AuthenticationData: {
      const Bytes* b = p.bytes_value();
      return b ? korv::hex_pairs_text(*b) : std::string();
    }
    case K::SubscriptionIdentifier:
    case K::ReceiveMaximum:
    case K::TopicAliasMaximum:
    case K::TopicAlias:
    case K::MaximumQos: return fmt::format("{}", n);
    case K::RequestProblemInformation:
    case K::RequestResponseInformation:
    case K::RetainAvailable:
    case K::WildcardSubscriptionAvailable:
    case K::SubscriptionIdentifierAvailable:
    case K::SharedSubscriptionAvailable: return n == 0 ? "0 no" : fmt::format("{} yes", n);
    case K::UserProperty: {
      const UserPropertyValue* u = p.pair();
      return u ? fmt::format("\"{}\" = \"{}\"", u->name, u->value) : std::string("\"\" = \"\"");
    }
    case K::MaximumPacketSize: return thousands(n) + " bytes";
  }
  return {};
}

namespace {

std::string property_data_type(const PropertyDescriptor& d) {
  return fmt::format("0x{:02X} {}", d.id, property_type_name(d.type));
}

// Turns a shortage inside the list into "{name} runs past the Property Length".
PacketDecodeError runs_past(PacketDecodeError e, std::string_view name) {
  // Recognises a shortage by its wording, so it depends on the texts in PacketReader: shortage
  // says "needs" and the Variable Byte Integer reader says "runs past". Rewording either there
  // would let the raw message through. Other errors, such as invalid UTF-8, pass unchanged, and
  // kind and offset are kept in both cases.
  if (contains(e.message, "needs") || contains(e.message, "runs past"))
    e.message = fmt::format("{} runs past the Property Length", name);
  return e;
}

// Reads the value of a property whose identifier byte is behind the reader into `prop`, which
// holds the integer 0.
inline Decoded<void> read_property_value(PacketReader& r, const PropertyDescriptor& d, MqttProperty& prop) {
  // Narrow integers are widened to uint32 so that number() finds them. Strings, binary data and
  // pairs first switch the variant to their alternative and are then read straight into it, which
  // saves a temporary; after a failed read the property therefore already has its new type.
  switch (d.type) {
    case PT::Byte: {
      auto v = r.read_byte(d.name);
      if (!v) return std::unexpected(std::move(v.error()));
      prop.value = std::uint32_t{*v};
      return {};
    }
    case PT::TwoByteInteger: {
      auto v = r.read_two_byte_integer(d.name);
      if (!v) return std::unexpected(std::move(v.error()));
      prop.value = std::uint32_t{*v};
      return {};
    }
    case PT::FourByteInteger: {
      auto v = r.read_four_byte_integer(d.name);
      if (!v) return std::unexpected(std::move(v.error()));
      prop.value = *v;
      return {};
    }
    case PT::VariableByteInteger: {
      auto v = r.read_variable_byte_integer(d.name);
      if (!v) return std::unexpected(std::move(v.error()));
      prop.value = *v;
      return {};
    }
    case PT::Utf8String: return r.read_utf8_string_into(d.name, prop.value.emplace<std::string>());
    case PT::BinaryData: return r.read_binary_data_into(d.name, prop.value.emplace<Bytes>());
    case PT::Utf8StringPair: {
      UserPropertyValue& u = prop.value.emplace<UserPropertyValue>();
      if (auto ok = r.read_utf8_string_into("User Property name", u.name); !ok) return ok;
      return r.read_utf8_string_into("User Property value", u.value);
    }
  }
  return {};
}

}  // namespace

Decoded<void> decode_properties_into(PacketReader& r, std::string_view list_name, std::uint8_t packet_type,
                                     Properties& props) {
  // Results from an earlier call are dropped first, so one list can be reused. After an error
  // props holds what was decoded before it, possibly with a last entry that is incomplete or
  // rejected.
  props.clear();
  std::size_t group = 0;
  if (r.record_fields) {
    // The group entry has to stand before its members, but its end and value are known later. Its
    // index is remembered instead of a reference, because adding fields may move the storage.
    r.fields.push_back(MqttPacketField{std::string(list_name), {}, {}, r.pos, r.pos, true, FieldRole::Property, 1});
    group = r.fields.size() - 1;
  }
  const std::size_t length_start = r.pos;
  auto length = r.read_variable_byte_integer("Property Length");
  if (!length) return std::unexpected(std::move(length.error()));
  if (r.record_fields)
    r.push_field("Property Length", "Variable Byte Integer", fmt::format("{}", *length), length_start, r.pos,
                 FieldRole::Property, 2);
  // This check comes before the limit is changed: the list must fit in what the reader may read
  // now, otherwise end could lie beyond the available bytes.
  if (auto ok = r.need("Properties", *length); !ok) return ok;

  const std::size_t saved_limit = r.limit;
  const bool saved_truncated = r.truncated;
  const std::size_t end = r.pos + *length;
  // While the list is read, the limit is its end, so a value can't take bytes from whatever
  // follows. The list is known to be complete at this point, so truncated is cleared as well: a
  // value that overruns is then Malformed and not Incomplete, as more input wouldn't help. The
  // exits below call restore, since the caller continues with this reader's old bounds.
  r.limit = end;
  r.truncated = false;
  auto restore = [&] {
    r.limit = saved_limit;
    r.truncated = saved_truncated;
  };

  // One bit per identifier already met. The largest identifier in the table is 0x2A, or 42, and
  // unknown bytes are rejected before the shift, so 64 bits are enough.
  std::uint64_t seen = 0;
  const std::uint32_t packet_bit = packet_type == 0 ? will_properties_bit : (1u << packet_type);
  while (r.pos < end) {
    const std::size_t p = r.pos;
    // A direct read is enough here because the loop condition guarantees a byte before end. p
    // keeps the identifier's position, which the errors raised in this loop and the recorded field
    // use as their start.
    const std::uint8_t id = r.bytes[r.pos++];
    const PropertyDescriptor* found = descriptor_of_id(id);
    if (!found) {
      auto e = r.error_at(DecodeErrorKind::Malformed,
                          fmt::format("0x{:02X} at offset {} is not a v5 property identifier", id, p), p);
      restore();
      return std::unexpected(std::move(e));
    }
    const PropertyDescriptor& d = *found;
    const PropertyKind kind = kind_of(d);
    if ((d.allowed & packet_bit) == 0) {
      auto e = r.error_at(DecodeErrorKind::ProtocolError,
                          fmt::format("{} (0x{:02X}) is not allowed in {}", d.name, id, property_packet_name(packet_type)),
                          p);
      restore();
      return std::unexpected(std::move(e));
    }
    // User Property may repeat in whatever packet allows it. Subscription Identifier may repeat in
    // PUBLISH, type 3, where several matching subscriptions can each contribute one, but a second
    // one in SUBSCRIBE is a Protocol Error.
    const bool may_repeat = kind == PropertyKind::UserProperty ||
                            (kind == PropertyKind::SubscriptionIdentifier && packet_type == 3);
    if (!may_repeat && (seen & (1ull << id))) {
      auto e = r.error_at(DecodeErrorKind::ProtocolError, fmt::format("{} appears twice (Protocol Error)", d.name), p);
      restore();
      return std::unexpected(std::move(e));
    }
    seen |= 1ull << id;
    MqttProperty& prop = props.emplace_back();
    prop.kind = kind;
    if (auto value = read_property_value(r, d, prop); !value) {
      // The error is built under the narrowed bounds and the reader restored afterwards; restoring
      // first would not alter this error, but leaving it out would leave the caller with the
      // list's limit.
      auto e = runs_past(std::move(value.error()), d.name);
      restore();
      return std::unexpected(std::move(e));
    }
    // Zero can be encoded as a Variable Byte Integer, so the reader accepts it, and the rule that
    // this identifier starts at 1 has to be checked separately.
    if (kind == PropertyKind::SubscriptionIdentifier && prop.number() == 0) {
      auto e = r.error_at(DecodeErrorKind::ProtocolError, "Subscription Identifier 0 is not allowed", p);
      restore();
      return std::unexpected(std::move(e));
    }
    if (r.record_fields)
      r.push_field(d.name, property_data_type(d), property_value_text(prop), p, r.pos, FieldRole::Property, 2);
  }
  restore();
  if (r.record_fields) {
    // The placeholder is completed now that the list is known to be good. An empty list, with
    // Property Length 0, skips the loop and is shown as "none".
    r.fields[group].end = end;
    r.fields[group].value = props.empty() ? std::string("none") : fmt::format("{} · {} bytes", props.size(), *length);
  }
  return {};
}

Decoded<Properties> decode_properties(PacketReader& r, std::string_view list_name, std::uint8_t packet_type) {
  Properties props;
  // On failure the partly filled list is discarded and the caller gets just the error.
  if (auto ok = decode_properties_into(r, list_name, packet_type, props); !ok) return std::unexpected(std::move(ok.error()));
  return props;
}

namespace {

Encoded<void> put_string(PacketWriter& w, std::string_view what, ByteView s) {
  // The length prefix has 16 bits. Without this test the cast below would cut a size of 65536 down
  // to 0 and the bytes after it would be read as something else.
  if (s.size() > 65535) return std::unexpected(EncodeError{EncodeError::Kind::StringTooLong, what, s.size()});
  w.u16(static_cast<std::uint16_t>(s.size()));
  w.raw(s);
  return {};
}

}  // namespace

Encoded<void> encode_properties(const Properties& properties, PacketWriter& writer, std::string_view list_name) {
  // Property Length stands before the list and takes 1 to 4 bytes depending on its value, so the
  // list is built apart and measured. This also means that an error inside the loop returns before
  // the caller's writer has been touched. Field offsets recorded in body count from the start of
  // body, not of the packet.
  PacketWriter body;
  body.record_fields = writer.record_fields;
  for (const MqttProperty& p : properties) {
    const PropertyDescriptor& d = property_descriptor(p.kind);
    const std::size_t start = body.size();
    body.byte(d.id);
    switch (d.type) {
      case PT::Byte: body.byte(static_cast<std::uint8_t>(p.number())); break;
      case PT::TwoByteInteger: body.u16(static_cast<std::uint16_t>(p.number())); break;
      case PT::FourByteInteger: body.u32(p.number()); break;
      case PT::VariableByteInteger:
        // A uint32 can hold more than the 28 bits that four encoded bytes carry, so the value is
        // checked before vbi gets it.
        if (p.number() > max_variable_byte_integer)
          return std::unexpected(EncodeError{EncodeError::Kind::VbiTooLarge, "Subscription Identifier", 0});
        body.vbi(p.number());
        break;
      case PT::Utf8String: {
        // A missing string is written as a zero length followed by no bytes, so the property stays
        // well formed; binary data and pairs are treated alike.
        const std::string* s = p.string_value();
        if (auto r = put_string(body, "a property string", as_bytes(s ? std::string_view(*s) : std::string_view())); !r)
          return r;
        break;
      }
      case PT::BinaryData: {
        const Bytes* b = p.bytes_value();
        if (auto r = put_string(body, "a property's Binary Data", b ? ByteView(*b) : ByteView()); !r) return r;
        break;
      }
      case PT::Utf8StringPair: {
        const UserPropertyValue* u = p.pair();
        const std::string_view name = u ? std::string_view(u->name) : std::string_view();
        const std::string_view value = u ? std::string_view(u->value) : std::string_view();
        if (auto r = put_string(body, "a User Property name", as_bytes(name)); !r) return r;
        if (auto r = put_string(body, "a User Property value", as_bytes(value)); !r) return r;
        break;
      }
    }
    if (body.record_fields)
      body.push_field(d.name, property_data_type(d), property_value_text(p), start, body.size(), FieldRole::Property, 2);
  }
  std::size_t group = 0;
  if (writer.record_fields) {
    // Start and end are equal for now; the end is set once the length and the list have been
    // appended.
    writer.push_field(list_name, "",
                      properties.empty() ? std::string("none")
                                         : fmt::format("{} · {} bytes", properties.size(), body.size()),
                      writer.size(), writer.size(), FieldRole::Property, 1, true);
    group = writer.fields.size() - 1;
  }
  // After this test the size is at most 268,435,455, so the cast to uint32 below loses nothing.
  if (body.size() > max_variable_byte_integer)
    return std::unexpected(EncodeError{EncodeError::Kind::VbiTooLarge, "Property Length", 0});
  const std::size_t length_start = writer.size();
  writer.vbi(static_cast<std::uint32_t>(body.size()));
  if (writer.record_fields)
    writer.push_field("Property Length", "Variable Byte Integer", fmt::format("{}", body.size()), length_start,
                      writer.size(), FieldRole::Property, 2);
  writer_append(writer, body);
  if (writer.record_fields) writer.fields[group].end = writer.size();
  return {};
}

std::string EncodeError::text() const {
  // length is used by two of the three kinds, which is why the VbiTooLarge errors above are
  // created with 0.
  switch (kind) {
    case Kind::StringTooLong:
      return fmt::format("{} is {} bytes: a UTF-8 String or Binary Data holds at most 65,535", what, length);
    case Kind::PacketTooLarge:
      return fmt::format("the packet would be {} bytes after the fixed header: Remaining Length holds at most 268,435,455",
                         length);
    case Kind::VbiTooLarge: return fmt::format("{} is above 268,435,455, the largest Variable Byte Integer", what);
  }
  return {};
}

}  // namespace mqtt
