/*
 * Writes and reads the non-recursive built-in types in the binary encoding, and gives the current
 * time in its 100 ns ticks. Strings, byte strings and XML share one length-prefixed form in which
 * null stays distinct from empty. Both node id types go through one pair of helpers for the
 * encoding byte, whose high bits tell which optional fields follow. Decoders report through the
 * reader's error, not a return value, so a caller must check the reader before using the result.
 */
#include <chrono>
#include <optional>
#include <span>

#include "ua/codec/builtins_codec.hpp"

namespace ua {

DateTime now_as_date_time() {
  using namespace std::chrono;
  // 1601-01-01 to 1970-01-01 in 100 ns ticks.
  constexpr std::int64_t epoch_offset = 116444736000000000LL;
  // Division by 100 turns nanoseconds into ticks: one second after 1970 is 10,000,000 ticks past
  // the offset.
  const auto since_1970 = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
  return epoch_offset + since_1970 / 100;
}

namespace {
template <class Bytes>
void write_bytes(BinaryWriter& w, bool null, const Bytes& b) {
  // Null is length -1 with no bytes after it, while an empty value is length 0; read_bytes relies
  // on the difference.
  if (null) {
    w.fixed<std::int32_t>(-1);
    return;
  }
  w.fixed(static_cast<std::int32_t>(b.size()));
  w.bytes(b.data(), b.size());
}

// The bytes write_bytes wrote; none for a null value (and after a failed read).
std::optional<std::span<const std::uint8_t>> read_bytes(BinaryReader& r) {
  const auto n = r.string_length();
  // Covers -1 for null and -2 for a failure; only the reader's error state tells the two apart.
  if (n < 0) return std::nullopt;
  return r.bytes(static_cast<std::size_t>(n));
}

std::string text_of(std::span<const std::uint8_t> b) {
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}
}  // namespace

void encode(BinaryWriter& w, const String& v) { write_bytes(w, v.is_null(), v.str()); }
void decode(BinaryReader& r, String& v) {
  auto b = read_bytes(r);
  v = b ? String(text_of(*b)) : String();
}

void encode(BinaryWriter& w, const ByteString& v) { write_bytes(w, v.is_null(), v.bytes()); }
void decode(BinaryReader& r, ByteString& v) {
  auto b = read_bytes(r);
  v = b ? ByteString(std::vector<std::uint8_t>(b->begin(), b->end())) : ByteString();
}

void encode(BinaryWriter& w, const XmlElement& v) { write_bytes(w, v.is_null(), v.str()); }
void decode(BinaryReader& r, XmlElement& v) {
  auto b = read_bytes(r);
  v = b ? XmlElement(text_of(*b)) : XmlElement();
}

// Text order: Data1 (4 bytes), Data2 (2), Data3 (2), Data4 (8); the wire writes the first three
// little-endian.
void encode(BinaryWriter& w, const Guid& v) {
  const std::uint8_t* b = v.bytes;
  // Reverses each of the first three groups and leaves the rest: text bytes 00 01 02 03 go out as
  // 03 02 01 00.
  const std::uint8_t wire[16] = {b[3], b[2], b[1], b[0], b[5], b[4], b[7], b[6],
                                 b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]};
  w.bytes(wire, 16);
}
void decode(BinaryReader& r, Guid& v) {
  auto s = r.bytes(16);
  if (s.size() != 16) {
    v = Guid{};
    return;
  }
  const std::uint8_t order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  for (int i = 0; i < 16; ++i) v.bytes[i] = s[order[i]];
}

namespace {
// The NodeId body after its encoding byte's low nibble; flags are the ExpandedNodeId bits.
void encode_node_id(BinaryWriter& w, const NodeId& v, std::uint8_t flags) {
  const std::uint16_t ns = v.namespace_index;
  if (auto* n = std::get_if<std::uint32_t>(&v.identifier)) {
    // Picks the shortest form that holds both numbers: namespace 0 with id 85 takes 2 bytes,
    // namespace 2 with id 1000 takes 4, and namespace 2 with id 70,000 takes 7. The two-byte form
    // has no namespace field, so it fits namespace 0 alone.
    if (ns == 0 && *n <= 0xFF) {
      w.u8(0x00 | flags);
      w.u8(static_cast<std::uint8_t>(*n));
    } else if (ns <= 0xFF && *n <= 0xFFFF) {
      w.u8(0x01 | flags);
      w.u8(static_cast<std::uint8_t>(ns));
      w.fixed(static_cast<std::uint16_t>(*n));
    } else {
      w.u8(0x02 | flags);
      w.fixed(ns);
      w.fixed(*n);
    }
  } else if (auto* s = std::get_if<String>(&v.identifier)) {
    w.u8(0x03 | flags);
    w.fixed(ns);
    encode(w, *s);
  } else if (auto* g = std::get_if<Guid>(&v.identifier)) {
    w.u8(0x04 | flags);
    w.fixed(ns);
    encode(w, *g);
  } else {
    // ByteString is what remains here; std::get throws if the identifier holds any other type
    // without a branch above.
    w.u8(0x05 | flags);
    w.fixed(ns);
    encode(w, std::get<ByteString>(v.identifier));
  }
}

// Returns the high nibble unjudged, so each caller decides which flags it allows.
std::uint8_t decode_node_id(BinaryReader& r, NodeId& v) {
  const std::uint8_t b = r.u8();
  // Resets first, so the two-byte form, which carries no namespace, keeps the default index.
  v = NodeId();
  switch (b & 0x0F) {
    case 0x00: v.identifier = static_cast<std::uint32_t>(r.u8()); break;
    case 0x01:
      v.namespace_index = r.u8();
      v.identifier = static_cast<std::uint32_t>(r.fixed<std::uint16_t>());
      break;
    case 0x02:
      v.namespace_index = r.fixed<std::uint16_t>();
      v.identifier = r.fixed<std::uint32_t>();
      break;
    case 0x03: {
      v.namespace_index = r.fixed<std::uint16_t>();
      String s;
      decode(r, s);
      v.identifier = std::move(s);
      break;
    }
    case 0x04: {
      v.namespace_index = r.fixed<std::uint16_t>();
      Guid g;
      decode(r, g);
      v.identifier = g;
      break;
    }
    case 0x05: {
      v.namespace_index = r.fixed<std::uint16_t>();
      ByteString s;
      decode(r, s);
      v.identifier = std::move(s);
      break;
    }
    default:
      if (r.ok()) r.fail("the NodeId encoding " + std::to_string(b & 0x0F) + " is unknown");
  }
  return b & 0xF0;
}
}  // namespace

void encode(BinaryWriter& w, const NodeId& v) { encode_node_id(w, v, 0); }
void decode(BinaryReader& r, NodeId& v) {
  // A plain NodeId has no optional fields, so accepting a flag would leave unread bytes that shift
  // whatever follows.
  if (decode_node_id(r, v) != 0 && r.ok()) r.fail("a NodeId carries ExpandedNodeId flags");
}

void encode(BinaryWriter& w, const ExpandedNodeId& v) {
  std::uint8_t flags = 0;
  if (!v.namespace_uri.is_null()) flags |= 0x80;
  if (v.server_index != 0) flags |= 0x40;
  // The flags must be known before the body, since they share its first byte; the URI and then the
  // server index follow it.
  encode_node_id(w, v.node_id, flags);
  if (flags & 0x80) encode(w, v.namespace_uri);
  if (flags & 0x40) w.fixed(v.server_index);
}
void decode(BinaryReader& r, ExpandedNodeId& v) {
  const std::uint8_t flags = decode_node_id(r, v.node_id);
  v.namespace_uri = String();
  v.server_index = 0;
  if (flags & 0x30) {
    r.fail("the ExpandedNodeId flags 0x" + std::to_string(flags) + " hold reserved bits");
    return;
  }
  if (flags & 0x80) decode(r, v.namespace_uri);
  if (flags & 0x40) v.server_index = r.fixed<std::uint32_t>();
}

void encode(BinaryWriter& w, const QualifiedName& v) {
  w.fixed(v.namespace_index);
  encode(w, v.name);
}
void decode(BinaryReader& r, QualifiedName& v) {
  v.namespace_index = r.fixed<std::uint16_t>();
  decode(r, v.name);
}

void encode(BinaryWriter& w, const LocalizedText& v) {
  // Presence follows null, not emptiness: an empty locale still sets its bit and is written with
  // length 0.
  std::uint8_t mask = 0;
  if (!v.locale.is_null()) mask |= 0x01;
  if (!v.text.is_null()) mask |= 0x02;
  w.u8(mask);
  if (mask & 0x01) encode(w, v.locale);
  if (mask & 0x02) encode(w, v.text);
}
void decode(BinaryReader& r, LocalizedText& v) {
  const std::uint8_t mask = r.u8();
  v = LocalizedText();
  if (mask & 0x01) decode(r, v.locale);
  if (mask & 0x02) decode(r, v.text);
}

}  // namespace ua
