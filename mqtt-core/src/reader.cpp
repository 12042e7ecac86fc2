/*
 * Reads MQTT wire values from a byte view through a cursor, pos, that stays within limit.
 * read_fixed_header comes first: it checks the first byte, reads Remaining Length and sets limit
 * and truncated for the rest of the packet. When input runs out, truncated decides whether the
 * error is Incomplete or Malformed. If recording is on, the reader also collects display fields,
 * and an error takes those gathered so far with it.
 */
#include "mqtt/reader.hpp"

#include <fmt/format.h>

#include "korv/text/unicode.hpp"
#include "mqtt/packet.hpp"

namespace mqtt {

namespace {
constexpr std::string_view plural(std::size_t n) { return n == 1 ? "" : "s"; }
}  // namespace

PacketReader::PacketReader(ByteView b, bool record) : bytes(b), limit(b.size()), record_fields(record) {}

PacketDecodeError PacketReader::decode_error(DecodeErrorKind kind, std::string text) {
  return error_at(kind, std::move(text), pos);
}

PacketDecodeError PacketReader::error_at(DecodeErrorKind kind, std::string text, std::size_t offset) {
  PacketDecodeError e;
  e.message = std::move(text);
  // The fields move into the error, so a caller can still show what was decoded. The clear puts
  // the moved-from vector into a known empty state; section indexes handed out earlier are no
  // longer valid after this.
  e.fields = std::move(fields);
  fields.clear();
  e.offset = offset;
  e.kind = kind;
  return e;
}

PacketDecodeError PacketReader::shortage(std::string_view name, std::size_t n, std::string_view suffix) {
  // Incomplete tells the caller that more input may finish the packet, Malformed that it can't.
  // The word "needs" in the text is matched by runs_past in the property decoder.
  return decode_error(truncated ? DecodeErrorKind::Incomplete : DecodeErrorKind::Malformed,
                      fmt::format("{}{}: needs {} byte{} at offset {}, the packet ends at {}", name, suffix, n,
                                  plural(n), pos, limit));
}

Decoded<std::uint32_t> PacketReader::read_long_variable_byte_integer(std::string_view name) {
  const std::size_t start = pos;
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    if (pos >= limit)
      return std::unexpected(error_at(truncated ? DecodeErrorKind::Incomplete : DecodeErrorKind::Malformed,
                                      fmt::format("{}: the Variable Byte Integer runs past the end", name), start));
    const std::uint8_t b = bytes[pos++];
    // Seven bits per byte, lowest group first, with the top bit meaning that another byte follows:
    // 0xC1 0x02 gives 65 + 2 * 128 = 321. A fourth byte that still has the top bit set leaves the
    // loop and is an error. Both errors point at the first byte of the integer.
    value |= static_cast<std::uint32_t>(b & 0x7F) << (7 * i);
    if ((b & 0x80) == 0) return value;
  }
  return std::unexpected(error_at(DecodeErrorKind::Malformed,
                                  fmt::format("{}: a Variable Byte Integer has at most 4 bytes", name), start));
}

// Every check of a UTF-8 String in turn, with its error texts.
Decoded<void> PacketReader::read_checked_utf8_string(std::string_view name, std::string& out) {
  if (auto ok = need(name, 2, " length"); !ok) return ok;
  const std::size_t length = static_cast<std::size_t>((bytes[pos] << 8) | bytes[pos + 1]);
  pos += 2;
  if (auto ok = need(name, length); !ok) return ok;
  // pos moves past the text before it is checked, so the start is saved for the two errors. out is
  // assigned after both checks and keeps its old content when one fails.
  const std::size_t at = pos;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()) + pos, length);
  pos += length;
  if (!korv::text::is_valid_utf8(text))
    return std::unexpected(error_at(DecodeErrorKind::Malformed, fmt::format("{} is not valid UTF-8", name), at));
  if (korv::text::contains_nul(text))
    return std::unexpected(error_at(DecodeErrorKind::Malformed, fmt::format("{} contains U+0000", name), at));
  out.assign(text);
  return {};
}

Decoded<std::string> PacketReader::read_utf8_string(std::string_view name) {
  std::string out;
  if (auto r = read_utf8_string_into(name, out); !r) return std::unexpected(std::move(r.error()));
  return out;
}

Decoded<void> PacketReader::read_binary_data_into(std::string_view name, Bytes& out) {
  if (auto r = need(name, 2, " length"); !r) return r;
  // The length is big-endian, so 0x01 0x02 means 258 bytes. It needs its own check before these
  // two bytes are touched, and the data a second one once the length is known.
  const std::size_t length = static_cast<std::size_t>((bytes[pos] << 8) | bytes[pos + 1]);
  pos += 2;
  if (auto r = need(name, length); !r) return r;
  out.assign(bytes.data() + pos, bytes.data() + pos + length);
  pos += length;
  return {};
}

Decoded<Bytes> PacketReader::read_binary_data(std::string_view name) {
  Bytes out;
  if (auto r = read_binary_data_into(name, out); !r) return std::unexpected(std::move(r.error()));
  return out;
}

void PacketReader::push_field(std::string_view name, std::string_view data_type, std::string value, std::size_t start,
                              std::size_t end, FieldRole role, std::uint8_t depth) {
  if (!record_fields) return;
  fields.push_back(MqttPacketField{std::string(name), std::string(data_type), std::move(value), start, end, false, role, depth});
}

std::size_t PacketReader::open_section(std::string_view name, FieldRole role) {
  // Without recording the returned index has no use, as both close functions return at once in
  // that case.
  if (!record_fields) return fields.empty() ? 0 : fields.size() - 1;
  fields.push_back(MqttPacketField{std::string(name), {}, {}, pos, pos, true, role, 0});
  return fields.size() - 1;
}

void PacketReader::close_section(std::size_t index) {
  // The index test covers a section opened before an error emptied the fields.
  if (!record_fields || index >= fields.size()) return;
  fields[index].end = pos;
  fields[index].value.clear();
}

void PacketReader::close_section_counted(std::size_t index, std::size_t n, std::string_view noun) {
  if (!record_fields || index >= fields.size()) return;
  fields[index].end = pos;
  fields[index].value = fmt::format("{} {}{}", n, noun, plural(n));
}

std::string flags_text(std::uint8_t type, std::uint8_t flags) {
  // For PUBLISH the four bits are DUP, two bits of QoS and RETAIN: 1011 reads as DUP 1, QoS 1,
  // RETAIN 1. For the other types they are shown as plain bits.
  if (type == 3) return fmt::format("DUP {} · QoS {} · RETAIN {}", (flags >> 3) & 1, (flags >> 1) & 3, flags & 1);
  return fmt::format("flags {:04b}", flags & 0x0F);
}

std::string remaining_length_text(std::uint32_t n) {
  if (n < 128) return fmt::format("{} bytes", n);
  // A byte carries 7 bits, so the steps are 2^7, 2^14 and 2^21: 128 is the first value that needs
  // two bytes. The one-byte case is shown without a note.
  const int k = n < 16384 ? 2 : n < 2097152 ? 3 : 4;
  return fmt::format("{} bytes · {}-byte encoding", n, k);
}

std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  out.append(text);
  out.push_back('"');
  return out;
}

Decoded<FixedHeader> read_fixed_header(PacketReader& r) {
  if (r.record_fields) r.fields.push_back(MqttPacketField{"Fixed header", {}, {}, 0, 0, true, FieldRole::FixedHeader, 0});
  FixedHeader h;
  // The caller must supply at least one byte. The reader should also be fresh, because the
  // header's group is later completed as fields[0]. A first byte of 0x32 splits into type 3 and
  // flags 2.
  const std::uint8_t b0 = r.bytes[0];
  h.type = b0 >> 4;
  h.flags = b0 & 0x0F;
  if (h.type == 0)
    return std::unexpected(r.error_at(
        DecodeErrorKind::Malformed,
        fmt::format("type 0 in byte 0 (0x{:02X}) is reserved: not an MQTT control packet", b0), 0));
  const std::string_view name = packet_type_name(h.type);
  r.pos = 1;
  if (r.record_fields)
    r.push_field("Packet type and flags", "Byte",
                 fmt::format("0x{:02X} = {} ({}) · {}", b0, name, h.type, flags_text(h.type, h.flags)), 0, 1,
                 FieldRole::FixedHeader, 1);
  if (h.type != 3) {
    // MQTT fixes these flags: PUBREL (6), SUBSCRIBE (8) and UNSUBSCRIBE (10) carry 0010, the other
    // types apart from PUBLISH 0000.
    const std::uint8_t expected = (h.type == 6 || h.type == 8 || h.type == 10) ? 0x2 : 0x0;
    if (h.flags != expected)
      return std::unexpected(r.error_at(
          DecodeErrorKind::Malformed,
          fmt::format("{} must carry flags {:04b}, not {:04b} (Malformed Packet)", name, expected, h.flags), 0));
  } else {
    const int qos = (h.flags >> 1) & 3;
    if (qos == 3)
      return std::unexpected(
          r.error_at(DecodeErrorKind::Malformed, "QoS bits are 11: QoS 3 does not exist (Malformed Packet)", 0));
    if (qos == 0 && (h.flags & 0x8))
      return std::unexpected(r.error_at(DecodeErrorKind::Malformed, "DUP is 1 on a QoS 0 PUBLISH (Malformed Packet)", 0));
  }
  r.limit = r.bytes.size();
  // The packet's size isn't known yet, so running out of bytes inside Remaining Length means that
  // more have to arrive, and has to be reported as Incomplete.
  r.truncated = true;
  auto rl = r.read_variable_byte_integer("Remaining Length");
  r.truncated = false;
  if (!rl) return std::unexpected(std::move(rl.error()));
  h.remaining_length = *rl;
  if (r.record_fields) {
    r.push_field("Remaining Length", "Variable Byte Integer", remaining_length_text(h.remaining_length), 1, r.pos,
                 FieldRole::FixedHeader, 1);
    r.fields[0].end = r.pos;
    r.fields[0].value = fmt::format("{} · {}", name, flags_text(h.type, h.flags));
  }
  h.header_size = r.pos;
  const std::size_t packet_size = h.header_size + h.remaining_length;
  // With 10 bytes at hand and a 2-byte header, a Remaining Length of 20 makes a packet of 22:
  // truncated is set and limit is 10. A Remaining Length of 5 puts limit at 7, so the 3 bytes
  // behind it are not read as part of this packet.
  r.truncated = r.bytes.size() < packet_size;
  r.limit = std::min(r.bytes.size(), packet_size);
  // Bytes behind the packet are usually the next packet of the stream: ask for its first two
  // cache lines (header, topic and properties) now, so that they arrive while this one is
  // decoded. A hint only; nothing is read.
  if (packet_size < r.bytes.size()) {
    __builtin_prefetch(r.bytes.data() + packet_size);
    // The second address is formed when more than 64 bytes follow, which keeps it inside the
    // buffer.
    if (r.bytes.size() - packet_size > 64) __builtin_prefetch(r.bytes.data() + packet_size + 64);
  }
  return h;
}

std::string PacketReadError::text() const {
  if (kind == Kind::RemainingLengthTooLong) return "Remaining Length has more than 4 bytes (Malformed Packet)";
  return fmt::format("the packet is {} bytes, above the Maximum Packet Size of {}", size, max);
}

}  // namespace mqtt
