/*
 * Takes pasted bytes apart into name/value rows for Modbus, MQTT, Sparkplug B and OPC UA.
 * decode_pasted_frame picks a decoder by its id; the decoder puts the verdict row first and then
 * adds what the bytes still allow. A length read from the bytes is compared with what is left
 * before a position relies on it. The readers varint_at and u32_le_at return nullopt past the end,
 * while be16 leaves that check to its caller. No state is kept between calls.
 */
#include "demo/frame_decoder.hpp"

#include <array>

#include <fmt/format.h>

#include "fmt/value_text.hpp"
#include "korv/crc16.hpp"
#include "korv/text/unicode.hpp"

namespace korvel {
namespace {

using Bytes = std::span<const std::uint8_t>;

// Has no bounds check, so the caller first proves that at + 1 is inside. The bytes 01 02 give
// 0x0102, which is 258.
std::uint16_t be16(Bytes b, std::size_t at) { return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]); }

// Pasted bytes need not be valid UTF-8, so text fields go through sanitize_utf8 before they land
// in a row.
std::string utf8_text(Bytes b) {
  return korv::text::sanitize_utf8(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

// Expects the code without the exception bit: modbus_pdu_rows masks 0x83 down to 3 first.
const char* function_name(unsigned code) {
  switch (code) {
    case 1: return "Read Coils";
    case 2: return "Read Discrete Inputs";
    case 3: return "Read Holding Registers";
    case 4: return "Read Input Registers";
    case 5: return "Write Single Coil";
    case 6: return "Write Single Register";
    case 15: return "Write Multiple Coils";
    case 16: return "Write Multiple Registers";
    default: return "unknown function";
  }
}

const char* exception_name(unsigned code) {
  switch (code) {
    case 1: return "Illegal Function";
    case 2: return "Illegal Data Address";
    case 3: return "Illegal Data Value";
    case 4: return "Server Device Failure";
    case 5: return "Acknowledge";
    case 6: return "Server Device Busy";
    case 8: return "Memory Parity Error";
    case 10: return "Gateway Path Unavailable";
    case 11: return "Gateway Target Device Failed to Respond";
    default: return "unknown exception";
  }
}

// The index is the packet type, a nibble, so 16 entries cover its whole range and their order must
// not change.
constexpr std::array<const char*, 16> packet_names = {
    "Reserved", "CONNECT",     "CONNACK",  "PUBLISH", "PUBACK",  "PUBREC",   "PUBREL",     "PUBCOMP",
    "SUBSCRIBE", "SUBACK", "UNSUBSCRIBE", "UNSUBACK", "PINGREQ", "PINGRESP", "DISCONNECT", "AUTH"};

// Register words: two bytes each as hex without a blank (a lone last byte gives two digits),
// separated by single blanks.
std::string words_text(Bytes data, std::size_t* count = nullptr) {
  std::string out;
  std::size_t words = 0;
  // The bytes 01 02 03 give "0102 03" and a count of 2, since a lone last byte counts as a word
  // too.
  for (std::size_t i = 0; i < data.size(); i += 2) {
    if (i != 0) out.push_back(' ');
    std::string hex = hex_bytes_text(data.subspan(i, std::min<std::size_t>(2, data.size() - i)));
    std::erase(hex, ' ');
    out += hex;
    ++words;
  }
  if (count != nullptr) *count = words;
  return out;
}

// The "result" row, and whether it reports a failure.
void push_verdict(std::vector<DecodeRow>& rows, std::string text, bool failure) {
  // is_failure_verdict looks at the front row alone, so this must run before other rows are added.
  // sparkplug knows its verdict last and therefore gathers its fields in a vector of their own.
  rows.push_back(DecodeRow{"result", std::move(text), failure});
}

std::vector<DecodeRow> modbus_tcp(Bytes b) {
  std::vector<DecodeRow> rows;
  // Six bytes reach to the end of the length field, so the be16 reads at 0, 2 and 4 stay inside.
  if (b.size() < 6) {
    push_verdict(rows, "too short for an MBAP header", true);
    return rows;
  }
  const std::size_t length = be16(b, 4);
  // The length field counts the bytes after itself, unit and PDU: a 12-byte read request carries
  // 6, and 6 + 6 = 12. On a mismatch the rows still follow, under a failure verdict.
  const bool whole = length + 6 == b.size();
  push_verdict(rows, whole ? "Modbus TCP ADU" : "MBAP length does not match the bytes", !whole);
  push_decode_row(rows, "transaction", fmt::format("{}", be16(b, 0)));
  push_decode_row(rows, "protocol", fmt::format("{}", be16(b, 2)));
  push_decode_row(rows, "length", fmt::format("{}", length));
  if (b.size() > 6) push_decode_row(rows, "unit", fmt::format("{}", b[6]));
  if (b.size() > 7) modbus_pdu_rows(rows, b.subspan(7));
  return rows;
}

std::vector<DecodeRow> modbus_rtu(Bytes b) {
  std::vector<DecodeRow> rows;
  // Unit, function code and two CRC bytes are the least; with fewer, n - 3 below would wrap or
  // leave no function code.
  if (b.size() < 4) {
    push_verdict(rows, "too short for an RTU frame", true);
    return rows;
  }
  const std::size_t n = b.size();
  const std::uint16_t computed = korv::crc16_modbus(b.first(n - 2));
  // RTU sends the CRC low byte first, the reverse of the other 16-bit fields, so be16 would swap
  // it.
  const std::uint16_t framed = static_cast<std::uint16_t>(b[n - 2] | (b[n - 1] << 8));
  const bool ok = computed == framed;
  push_verdict(rows, ok ? "RTU frame \xC2\xB7 CRC ok" : "RTU frame \xC2\xB7 CRC wrong", !ok);
  push_decode_row(rows, "unit", fmt::format("{}", b[0]));
  modbus_pdu_rows(rows, b.subspan(1, n - 3));
  push_decode_row(rows, "CRC", hex_bytes_text(b.last(2)) + (ok ? "" : "  (expected other)"));
  return rows;
}

std::vector<DecodeRow> mqtt_packet(Bytes b, bool v5) {
  std::vector<DecodeRow> rows;
  const auto header = mqtt_fixed_header(b);
  if (!header) {
    push_verdict(rows, "not a whole MQTT packet: fixed header or Remaining Length do not match", true);
    return rows;
  }
  // A header came back, so the byte count matches the Remaining Length and n below is the end of
  // this very packet.
  const char* name = packet_names[header->packet_type];
  push_verdict(rows, fmt::format("{} packet", name), false);
  push_decode_row(rows, "type", fmt::format("{} {}", header->packet_type, name));
  const unsigned flags = header->flags;
  // PUBLISH packs three settings into its flags: 1011 reads as DUP 1, QoS 1, retain 1. The other
  // types have fixed bits, shown as they are.
  if (header->packet_type == 3) {
    push_decode_row(rows, "flags", fmt::format("DUP {} \xC2\xB7 QoS {} \xC2\xB7 retain {}", (flags >> 3) & 1,
                                               (flags >> 1) & 3, flags & 1));
  } else {
    push_decode_row(rows, "flags", fmt::format("{:04b}", flags));
  }
  push_decode_row(rows, "Remaining Length", fmt::format("{}", header->remaining_length));

  const std::size_t h = header->header_len;
  const std::size_t n = b.size();
  switch (header->packet_type) {
    case 2:
      if (h + 1 < n) {
        push_decode_row(rows, "session present", fmt::format("{}", b[h] & 1));
        push_decode_row(rows, v5 ? "reason code" : "return code", fmt::format("0x{:02X}", b[h + 1]));
      }
      break;
    case 8:
    case 10:
      if (h + 1 < n) push_decode_row(rows, "packet id", fmt::format("{}", be16(b, h)));
      break;
    case 3: {
      // The two length bytes of the topic must be inside before be16 reads them. With h = 2 and a
      // topic of 5 bytes, p becomes 9, the first position after the topic.
      if (h + 1 >= n) break;
      // Positions are kept in 64 bits and compared with the byte count before use.
      std::uint64_t p = h + 2 + static_cast<std::uint64_t>(be16(b, h));
      if (p <= n) push_decode_row(rows, "topic", utf8_text(b.subspan(h + 2, p - (h + 2))));
      const unsigned qos = (flags >> 1) & 3;
      // A packet id follows the topic at QoS 1 and 2; at QoS 0 the next bytes already belong to
      // the properties or the payload.
      if (p < n && qos != 0 && p + 1 < n) {
        push_decode_row(rows, "packet id", fmt::format("{}", be16(b, p)));
        p += 2;
      }
      if (v5 && p <= n) {
        if (auto props = varint_at(b, p)) {
          p += props->second;
          const std::uint64_t left = n - p;
          // The verdict was pushed as a success before the body was read, so it is replaced in
          // place. The break then leaves the switch, and no payload row follows.
          if (props->first > left) {
            // A property length past the packet is no MQTT 5 reading: say by how much.
            rows.front() = DecodeRow{"result", "not an MQTT 5 PUBLISH: the properties run past the packet", true};
            push_decode_row(rows, "properties",
                            fmt::format("{} bytes, only {} bytes follow", props->first, left));
            break;
          }
          push_decode_row(rows, "properties", fmt::format("{} bytes", props->first));
          p += props->first;
        }
      }
      // p can stand past n when the topic length is too large; the test keeps the unsigned n - p
      // from wrapping.
      push_decode_row(rows, "payload", fmt::format("{} bytes", p > n ? 0 : n - p));
      break;
    }
    default: break;
  }
  return rows;
}

std::vector<DecodeRow> sparkplug(Bytes b) {
  std::vector<DecodeRow> fields;
  const std::size_t n = b.size();
  std::size_t pos = 0;
  std::uint64_t metrics = 0;
  bool good = true;
  // Walks the top-level fields without opening the metrics. pos stays at or below n, which keeps n
  // - pos from wrapping. Empty bytes skip the loop and pass as a whole message with 0 metrics.
  while (pos < n) {
    const auto tag = varint_at(b, pos);
    if (!tag) {
      good = false;
      break;
    }
    pos += tag->second;
    // The low three bits of a tag are the wire type and the rest is the field number: 0x12 is 18,
    // so field 2 with wire type 2.
    const unsigned wire = tag->first & 7;
    const std::uint64_t field = tag->first >> 3;
    if (wire == 0) {
      const auto value = varint_at(b, pos);
      if (!value) {
        good = false;
        break;
      }
      pos += value->second;
      if (field == 1) push_decode_row(fields, "timestamp", utc_datetime_text(static_cast<std::int64_t>(value->first)));
      if (field == 3) push_decode_row(fields, "seq", fmt::format("{}", value->first));
    } else if (wire == 1 || wire == 5) {
      const std::size_t skip = wire == 1 ? 8 : 4;
      if (skip > n - pos) {
        good = false;
        break;
      }
      pos += skip;
    } else if (wire == 2) {
      const auto length = varint_at(b, pos);
      if (!length) {
        good = false;
        break;
      }
      pos += length->second;
      // A metric counts once its length is read, also when the bytes end inside it.
      if (field == 2) ++metrics;
      // The length comes from the bytes: compare it with what is left before moving.
      if (length->first > n - pos) {
        good = false;
        break;
      }
      pos += static_cast<std::size_t>(length->first);
    } else {
      // The wire types left over give no length to step by, so the walk cannot find the next field
      // and ends.
      good = false;
      break;
    }
  }
  std::vector<DecodeRow> rows;
  const bool whole = good && pos == n;
  push_verdict(rows, whole ? "Sparkplug B payload" : "not a whole protobuf message", !whole);
  for (auto& r : fields) rows.push_back(std::move(r));
  push_decode_row(rows, "metrics", fmt::format("{}", metrics));
  return rows;
}

std::vector<DecodeRow> ua_chunk(Bytes b) {
  std::vector<DecodeRow> rows;
  // Eight bytes hold the message type, the chunk type and the size, so the dereferenced u32_le_at
  // below has a value.
  if (b.size() < 8) {
    push_verdict(rows, "too short for a UA TCP header", true);
    return rows;
  }
  const std::uint64_t n = b.size();
  const std::string type = utf8_text(b.first(3));
  const std::uint32_t size = *u32_le_at(b, 4);
  push_verdict(rows, n < size ? fmt::format("truncated: {} of {} bytes", n, size) : "UA TCP chunk", n < size);
  push_decode_row(rows, "MessageType", type);
  push_decode_row(rows, "ChunkType", b[3] == 'C' ? "C (intermediate)" : b[3] == 'F' ? "F (final)" : "A (abort)");
  push_decode_row(rows, "MessageSize", fmt::format("{}", size));
  const auto numbers = [&](std::initializer_list<std::pair<const char*, std::size_t>> fields) {
    for (const auto& [name, offset] : fields) {
      if (auto v = u32_le_at(b, offset)) push_decode_row(rows, name, fmt::format("{}", *v));
    }
  };
  if (type == "HEL" || type == "ACK") {
    numbers({{"ProtocolVersion", 8},
             {"ReceiveBufferSize", 12},
             {"SendBufferSize", 16},
             {"MaxMessageSize", 20},
             {"MaxChunkCount", 24}});
    if (auto length = u32_le_at(b, 28)) {
      // Added in 64 bits: a null string's length 0xFFFFFFFF plus 32 would wrap to 31 in 32 bits
      // and pass the test.
      const std::uint64_t end = 32 + static_cast<std::uint64_t>(*length);
      if (end <= n) push_decode_row(rows, "EndpointUrl", utf8_text(b.subspan(32, *length)));
    }
  } else if (type == "ERR") {
    if (auto code = u32_le_at(b, 8)) push_decode_row(rows, "Error", fmt::format("0x{:08X}", *code));
    if (auto length = u32_le_at(b, 12)) {
      // Unlike the URL, a Reason that runs past the end is cut at n and still shown. The read at
      // 12 succeeded, so n is at least 16 and end - 16 cannot wrap.
      const std::uint64_t end = std::min<std::uint64_t>(16 + static_cast<std::uint64_t>(*length), n);
      push_decode_row(rows, "Reason", utf8_text(b.subspan(16, static_cast<std::size_t>(end - 16))));
    }
  } else {
    numbers({{"SecureChannelId", 8}, {"TokenId", 12}, {"SequenceNumber", 16}, {"RequestId", 20}});
  }
  return rows;
}

}  // namespace

bool is_failure_verdict(const std::vector<DecodeRow>& rows) { return !rows.empty() && rows.front().failure; }

void push_decode_row(std::vector<DecodeRow>& rows, std::string name, std::string value) {
  rows.push_back(DecodeRow{std::move(name), std::move(value)});
}

void modbus_pdu_rows(std::vector<DecodeRow>& rows, Bytes pdu) {
  if (pdu.empty()) return;
  const std::size_t n = pdu.size();
  const unsigned code = pdu[0] & 0x7F;
  push_decode_row(rows, "function", fmt::format("{:02} {}", code, function_name(code)));
  if (pdu[0] & 0x80) {
    if (n >= 2) push_decode_row(rows, "exception", fmt::format("{:02X} {}", pdu[1], exception_name(pdu[1])));
    return;
  }
  if (code >= 1 && code <= 4) {
    if (n < 2) return;
    // The PDU does not say whether it is a request or a response, so its size decides. 03 04 00 01
    // 00 02 has 4 = 6 - 2 and reads as a response with 2 registers; 03 00 00 00 0A has 0 instead
    // of 3 and falls through to address 0, quantity 10.
    if (pdu[1] == n - 2) {
      push_decode_row(rows, "byte count", fmt::format("{}", pdu[1]));
      if (code == 3 || code == 4) {
        std::size_t count = 0;
        const std::string words = words_text(pdu.subspan(2), &count);
        push_decode_row(rows, "registers", fmt::format("{} \xC2\xB7 {}", count, words));
      }
      return;
    }
  } else if (code == 16) {
    if (n < 5) return;
    push_decode_row(rows, "start", fmt::format("{}", be16(pdu, 1)));
    push_decode_row(rows, "quantity", fmt::format("{}", be16(pdu, 3)));
    // Index 5 is the byte count of the request, so the values start at 6.
    if (n >= 7) push_decode_row(rows, "values", words_text(pdu.subspan(6)));
    return;
  }
  if (n < 5) return;
  push_decode_row(rows, "address", fmt::format("{}", be16(pdu, 1)));
  push_decode_row(rows, "value / quantity", fmt::format("{}", be16(pdu, 3)));
}

std::optional<MqttFixedHeader> mqtt_fixed_header(Bytes b) {
  if (b.size() < 2) return std::nullopt;
  MqttFixedHeader h;
  h.packet_type = b[0] >> 4;
  h.flags = b[0] & 0x0F;
  if (h.packet_type == 0) return std::nullopt;
  switch (h.packet_type) {
    case 6:
    case 8:
    case 10:
      if (h.flags != 2) return std::nullopt;
      break;
    case 3:
      if (((h.flags >> 1) & 3) == 3) return std::nullopt;
      break;
    default:
      if (h.flags != 0) return std::nullopt;
  }
  std::uint64_t length = 0;
  std::size_t i = 1;
  for (;; ++i) {
    // Stops after four length bytes. C1 02 gives 65 + 2 * 128 = 321 and a header of 3 bytes.
    if (i >= b.size() || i > 4) return std::nullopt;
    length |= static_cast<std::uint64_t>(b[i] & 0x7F) << (7 * (i - 1));
    if ((b[i] & 0x80) == 0) break;
  }
  h.header_len = i + 1;
  h.remaining_length = length;
  // Needs an exact fit, so a packet that is cut off and one with bytes after it are both refused.
  if (length != b.size() - h.header_len) return std::nullopt;
  return h;
}

std::optional<std::pair<std::uint64_t, std::size_t>> varint_at(Bytes b, std::size_t offset) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 10; ++i) {
    // The offset is tested first, since b.size() - offset would wrap for a larger one. AC 02 gives
    // 44 + 2 * 128 = 300 and a size of 2.
    if (offset >= b.size() || i >= b.size() - offset) return std::nullopt;
    const std::uint8_t byte = b[offset + i];
    value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * i);
    if ((byte & 0x80) == 0) return std::make_pair(value, i + 1);
  }
  return std::nullopt;
}

std::optional<std::uint32_t> u32_le_at(Bytes b, std::size_t offset) {
  // Comparing what is left, instead of offset + 4 with the size, cannot overflow for a huge
  // offset.
  if (offset > b.size() || b.size() - offset < 4) return std::nullopt;
  return static_cast<std::uint32_t>(b[offset]) | (static_cast<std::uint32_t>(b[offset + 1]) << 8) |
         (static_cast<std::uint32_t>(b[offset + 2]) << 16) | (static_cast<std::uint32_t>(b[offset + 3]) << 24);
}

std::vector<DecodeRow> decode_pasted_frame(std::string_view kind, Bytes bytes) {
  if (kind == "mb-tcp") return modbus_tcp(bytes);
  if (kind == "mb-rtu") return modbus_rtu(bytes);
  // Both MQTT ids share one decoder; the flag decides whether PUBLISH properties are read and how
  // the CONNACK code is named.
  if (kind == "mqtt5") return mqtt_packet(bytes, true);
  if (kind == "mqtt311") return mqtt_packet(bytes, false);
  if (kind == "spb") return sparkplug(bytes);
  if (kind == "ua") return ua_chunk(bytes);
  return {DecodeRow{"result", fmt::format("unknown mode {}", kind)}};
}

}  // namespace korvel
