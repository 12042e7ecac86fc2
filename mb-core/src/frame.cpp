/*
 * Builds, checks and takes apart Modbus frames in both wrappings: RTU, with a unit byte in front
 * and a CRC behind, and MBAP, with a seven-byte header. The decoders are strict and return the
 * first failure as an error value. The dissectors accept damaged frames and describe them as
 * labelled rows with byte ranges. They add the wrapper's own rows and hand the bytes between to
 * one shared PDU walker, which needs the matching request to number the data in a read reply.
 */
#include "mb/frame.hpp"
#include "mb/frame_reply.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace mb {
namespace {

// Big-endian, as Modbus sends its words. There is no bounds check: at + 1 must lie within the
// span.
std::uint16_t word_at(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}

// The highest bit is printed on the left, so the rightmost digit belongs to address `first`: 0x05
// from address 10 gives "10..17: 00000101 (LSB first)".
std::string bits_text(std::uint64_t first, std::uint8_t byte) {
  return fmt::format("{}..{}: {:08b} (LSB first)", first, first + 7, byte);
}

// Shows the word in hex, unsigned and signed: 0xFFFE in register 7 gives "7: 0xFFFE = 65534 / -2".
std::string register_text(std::uint64_t reg, std::uint16_t raw) {
  return fmt::format("{}: 0x{:04X} = {} / {}", reg, raw, raw, static_cast<std::int16_t>(raw));
}

}  // namespace

// Relies on TooShort being the kind of a default-constructed FrameError.
FrameError FrameError::too_short() { return FrameError{}; }
FrameError FrameError::crc_mismatch(std::uint16_t computed, std::uint16_t received) {
  return {.kind = Kind::CrcMismatch, .computed = computed, .received = received};
}
FrameError FrameError::protocol(std::uint16_t id) { return {.kind = Kind::ProtocolId, .protocol_id = id}; }
FrameError FrameError::length_mismatch(std::uint16_t length, std::size_t follow) {
  return {.kind = Kind::Length, .length = length, .follow = follow};
}

std::string FrameError::text() const {
  switch (kind) {
    case Kind::TooShort: return "frame too short";
    case Kind::CrcMismatch: return fmt::format("CRC mismatch: computed 0x{:04X}, received 0x{:04X}", computed, received);
    case Kind::ProtocolId: return fmt::format("MBAP protocol id {}, expected 0", protocol_id);
    case Kind::Length: return fmt::format("MBAP length {}, but {} bytes follow", length, follow);
  }
  return {};
}

// Needs at least two bytes; the length is not checked here.
std::uint16_t be_word(std::span<const std::uint8_t> bytes) { return word_at(bytes, 0); }

std::vector<std::uint8_t> rtu_frame_with_crc(std::uint8_t unit, std::span<const std::uint8_t> pdu) {
  std::vector<std::uint8_t> out;
  out.reserve(pdu.size() + 3);
  out.push_back(unit);
  out.insert(out.end(), pdu.begin(), pdu.end());
  // The CRC covers the unit byte and the PDU, so it is taken before its own bytes are appended.
  const std::uint16_t crc = crc16_modbus(out);
  // RTU sends the CRC low byte first, unlike the words inside the PDU; rtu_crc_of reads it back in
  // this order.
  out.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  out.push_back(static_cast<std::uint8_t>(crc >> 8));
  return out;
}

std::vector<std::uint8_t> encode_rtu_frame(std::uint8_t unit, const ModbusRequest& request) {
  return rtu_frame_with_crc(unit, request_pdu(request));
}

std::optional<RtuCrc> rtu_crc_of(std::span<const std::uint8_t> frame) {
  const std::size_t n = frame.size();
  // The shortest frame is a unit byte, a function code and two CRC bytes. The test also keeps n -
  // 2 from wrapping.
  if (n < 4) return std::nullopt;
  return RtuCrc{crc16_modbus(frame.first(n - 2)), static_cast<std::uint16_t>(frame[n - 2] | (frame[n - 1] << 8))};
}

// A frame too short to hold a CRC gives false as well; decode_rtu_frame tells the two cases apart.
bool rtu_crc_matches(std::span<const std::uint8_t> frame) {
  const auto crc = rtu_crc_of(frame);
  return crc && crc->ok();
}

std::expected<RtuFrame, FrameError> decode_rtu_frame(std::span<const std::uint8_t> frame) {
  const auto crc = rtu_crc_of(frame);
  if (!crc) return std::unexpected(FrameError::too_short());
  if (!crc->ok()) return std::unexpected(FrameError::crc_mismatch(crc->computed, crc->received));
  RtuFrame out;
  out.unit = frame[0];
  out.pdu.assign(frame.begin() + 1, frame.end() - 2);
  return out;
}

namespace {

// The MBAP header, its length field left 0 for close_mbap.
void open_mbap(std::vector<std::uint8_t>& out, std::uint16_t transaction, std::uint8_t unit) {
  // Bytes 2 and 3 are the protocol id, 0 for Modbus. `out` must be empty on entry, because
  // close_mbap writes the length at fixed positions.
  const std::uint8_t header[7] = {static_cast<std::uint8_t>(transaction >> 8),
                                  static_cast<std::uint8_t>(transaction & 0xFF), 0, 0, 0, 0, unit};
  out.insert(out.end(), header, header + 7);
}

// The length field: the bytes after it, unit id and PDU.
void close_mbap(std::vector<std::uint8_t>& out) {
  // Has to run once the whole PDU is in. A read request has a 5-byte PDU, so the frame is 12 bytes
  // and the length 12 - 6 = 6.
  const std::size_t length = out.size() - 6;
  out[4] = static_cast<std::uint8_t>((length >> 8) & 0xFF);
  out[5] = static_cast<std::uint8_t>(length & 0xFF);
}

}  // namespace

std::vector<std::uint8_t> mbap_frame_with_pdu(std::uint16_t transaction, std::uint8_t unit,
                                              std::span<const std::uint8_t> pdu) {
  std::vector<std::uint8_t> out;
  out.reserve(pdu.size() + 7);
  open_mbap(out, transaction, unit);
  out.insert(out.end(), pdu.begin(), pdu.end());
  close_mbap(out);
  return out;
}

std::vector<std::uint8_t> encode_mbap_frame(std::uint16_t transaction, std::uint8_t unit,
                                            const ModbusRequest& request) {
  std::vector<std::uint8_t> out;
  encode_mbap_frame_into(transaction, unit, request, out);
  return out;
}

void encode_mbap_frame_into(std::uint16_t transaction, std::uint8_t unit, const ModbusRequest& request,
                            std::vector<std::uint8_t>& out) {
  // Clearing keeps the vector's capacity, so a reused buffer need not be allocated again, and it
  // puts the header at index 0, where close_mbap expects it.
  out.clear();
  out.reserve(16);
  open_mbap(out, transaction, unit);
  encode_request_pdu(request, out);
  close_mbap(out);
}

std::expected<MbapFrame, FrameError> decode_mbap_frame(std::span<const std::uint8_t> frame) {
  // Seven header bytes and at least a function code. The fixed positions read below and size() - 6
  // depend on this test.
  if (frame.size() < 8) return std::unexpected(FrameError::too_short());
  const std::uint16_t protocol = word_at(frame, 2);
  if (protocol != 0) return std::unexpected(FrameError::protocol(protocol));
  const std::uint16_t length = word_at(frame, 4);
  // Demands exactly one frame: missing bytes and left-over bytes both fail. For a 12-byte frame
  // the field must say 6.
  if (length != frame.size() - 6) return std::unexpected(FrameError::length_mismatch(length, frame.size() - 6));
  MbapFrame out;
  out.transaction = word_at(frame, 0);
  out.unit = frame[6];
  out.pdu.assign(frame.begin() + 7, frame.end());
  return out;
}

std::string_view function_name(std::uint8_t code) {
  switch (code) {
    case 1: return "Read coils";
    case 2: return "Read discrete inputs";
    case 3: return "Read holding registers";
    case 4: return "Read input registers";
    case 5: return "Write single coil";
    case 6: return "Write single register";
    case 15: return "Write multiple coils";
    case 16: return "Write multiple registers";
    case 23: return "Read/write multiple registers";
    default: return "Unknown function";
  }
}

// The row covers the bytes that could not be read as the expected field; with none left it is an
// empty range at `from`.
void truncated_field(FrameDissection& d, std::size_t from, std::size_t to) {
  if (from < to) {
    d.add("Truncated", fmt::format("{} unexpected bytes", to - from), from, to);
  } else {
    d.add("Truncated", "frame ends early", from, from);
  }
}

namespace {

// The PDU's rows: as a reply to `request`, as a reply to an unknown request (`reply` without
// `request`), else as a request.
void dissect_pdu(FrameDissection& d, std::size_t p, std::size_t e, const ModbusRequest* request, bool reply) {
  // After this clamp an index below e lies inside the frame, whatever end the caller passed.
  e = std::min(e, d.frame.size());
  if (p >= e) {
    truncated_field(d, p, e);
    return;
  }
  const auto& frame = d.frame;
  const std::uint8_t b = frame[p];

  // A big-endian u16 row at a, or the truncation row in its place.
  auto u16_row = [&](std::string_view name, std::size_t a) -> std::optional<std::uint16_t> {
    if (a + 2 <= e) {
      const std::uint16_t v = word_at(frame, a);
      d.add(name, fmt::format("{} (0x{:04X})", v, v), a, a + 2);
      return v;
    }
    truncated_field(d, a, e);
    return std::nullopt;
  };
  // The Byte count row at a and where the data it announces ends (at most e), or nullopt after
  // the truncation row.
  auto byte_count_row = [&](std::size_t a) -> std::optional<std::size_t> {
    if (a >= e) {
      truncated_field(d, a, e);
      return std::nullopt;
    }
    const std::size_t c = frame[a];
    d.add("Byte count", std::to_string(c), a, a + 1);
    // The announced count itself, not limited to e. Callers clamp the data range themselves, and
    // the read replies also use the full count to notice missing data.
    return c;
  };
  // One row per data byte of 8 bits from `first` on, for the bytes from a to data_end.
  auto bit_rows = [&](std::string_view name, std::uint64_t first, std::size_t a, std::size_t data_end) {
    // Reading from address 20, the second byte is labelled 28..35. The request's quantity is not
    // consulted, so padding bits in the last byte are shown too.
    for (std::size_t k = 0; a + k < data_end; ++k) d.add(name, bits_text(first + 8 * k, frame[a + k]), a + k, a + k + 1);
  };
  // One row per whole register from `first` on, for the bytes from a to data_end; returns where
  // the last whole register ends.
  auto register_rows = [&](std::string_view name, std::uint64_t first, std::size_t a, std::size_t data_end) {
    std::size_t k = 0;
    for (; a + 2 * k + 2 <= data_end; ++k) d.add(name, register_text(first + k, word_at(frame, a + 2 * k)), a + 2 * k, a + 2 * k + 2);
    // An odd last byte lies beyond the returned end.
    return a + 2 * k;
  };

  // A set high bit marks an exception reply: 0x83 is named after function 0x83 - 0x80 = 3.
  if (b >= 0x80) {
    d.add("Function", fmt::format("0x{:02X} exception to {}", b, function_name(static_cast<std::uint8_t>(b - 0x80))), p,
          p + 1);
    if (p + 1 < e) {
      const std::uint8_t code = frame[p + 1];
      d.add("Exception code", fmt::format("0x{:02X} {}", code, exception_name(code)), p + 1, p + 2);
      if (p + 2 < e) truncated_field(d, p + 2, e);
    } else {
      truncated_field(d, p + 1, e);
    }
    return;
  }
  d.add("Function", fmt::format("0x{:02X} {}", b, function_name(b)), p, p + 1);

  // Where this function's fields should end. The comparison after the switch turns a longer PDU
  // into an Extra row and a shorter one into a truncation row.
  std::size_t parsed_end = 0;
  switch (b) {
    case 1:
    case 2:
    case 3:
    case 4: {
      // Requests and replies carry the same function code, so the caller's arguments decide which
      // layout applies.
      if (!request && !reply) {
        u16_row("Start address", p + 1);
        u16_row("Quantity", p + 3);
        parsed_end = p + 5;
        break;
      }
      const auto c = byte_count_row(p + 1);
      if (!c) return;
      if (!request) {
        // The addresses the data answers for are the unknown request's.
        const std::size_t data_end = std::min(p + 2 + *c, e);
        if (data_end > p + 2) d.add("Data", fmt::format("{} bytes", data_end - p - 2), p + 2, data_end);
        // The announced end rather than the clamped one: a count of 4 with 2 bytes present puts it
        // 2 past e, which yields the truncation row.
        parsed_end = p + 2 + *c;
        break;
      }
      const std::size_t data_end = std::min(p + 2 + *c, e);
      // Functions 1 and 2 read bit tables, 3 and 4 registers. A reply does not carry its start
      // address, so the numbering comes from the request.
      if (b <= 2) bit_rows("Bits", request->address, p + 2, data_end);
      else register_rows("Register", request->address, p + 2, data_end);
      parsed_end = p + 2 + *c;
      break;
    }
    case 5: {
      u16_row("Address", p + 1);
      // A missing value adds no row here; parsed_end then lies past e and the closing check
      // reports it.
      if (p + 5 <= e) {
        const std::uint16_t v = word_at(frame, p + 3);
        std::string text = v == 0xFF00 ? "FF00 (ON)" : v == 0 ? "0000 (OFF)" : fmt::format("{:04X} (invalid)", v);
        d.add("Value", std::move(text), p + 3, p + 5);
      }
      parsed_end = p + 5;
      break;
    }
    case 6:
      u16_row("Address", p + 1);
      u16_row("Value", p + 3);
      parsed_end = p + 5;
      break;
    case 15:
    case 16: {
      // The reply to a multiple write repeats start and quantity without any data.
      if (request || reply) {
        u16_row("Start address", p + 1);
        u16_row("Quantity", p + 3);
        parsed_end = p + 5;
        break;
      }
      // The 0 for a truncated address is not shown on any data row: byte_count_row then finds no
      // byte either and the walk ends.
      const std::uint64_t s = u16_row("Start address", p + 1).value_or(0);
      u16_row("Quantity", p + 3);
      const auto c = byte_count_row(p + 5);
      if (!c) return;
      const std::size_t data_end = std::min(p + 6 + *c, e);
      if (b == 15) {
        bit_rows("Coils", s, p + 6, data_end);
        parsed_end = data_end;
      } else {
        // With a byte count of 3, one register is shown, parsed_end becomes p + 8 and the third
        // byte turns into an Extra row.
        parsed_end = register_rows("Value", s, p + 6, data_end);
      }
      break;
    }
    default:
      // Codes without a layout here, 23 among them, show their data as one block. No expected end
      // is known, so the length check is skipped.
      if (e > p + 1) d.add("Data", fmt::format("{} bytes", e - p - 1), p + 1, e);
      return;
  }
  if (e > parsed_end) {
    d.add("Extra", fmt::format("{} unexpected bytes", e - parsed_end), parsed_end, e);
  } else if (e < parsed_end) {
    truncated_field(d, e, e);
  }
}

std::string unit_text(std::uint8_t unit) {
  return unit == 0 ? std::string("0 (broadcast)") : fmt::format("{} (0x{:02X})", unit, unit);
}

// Unlike decode_mbap_frame, a foreign protocol id or a wrong length is noted in its row and the
// walk goes on.
std::vector<FrameField> mbap_rows(std::span<const std::uint8_t> frame, const ModbusRequest* request, bool reply) {
  FrameDissection d(frame);
  const std::size_t n = frame.size();
  if (n < 7) {
    truncated_field(d, 0, n);
    // `fields` is a member of a local object, which a plain return would copy.
    return std::move(d.fields);
  }
  d.add("Transaction", std::to_string(word_at(frame, 0)), 0, 2);
  const std::uint16_t protocol = word_at(frame, 2);
  d.add("Protocol", protocol == 0 ? std::string("0 (Modbus)") : fmt::format("{} (not Modbus)", protocol), 2, 4);
  const std::uint16_t length = word_at(frame, 4);
  d.add("Length", length == n - 6 ? std::to_string(length) : fmt::format("{} (but {} bytes follow)", length, n - 6), 4,
        6);
  d.add("Unit id", unit_text(frame[6]), 6, 7);
  dissect_pdu(d, 7, n, request, reply);
  return std::move(d.fields);
}

std::vector<FrameField> rtu_rows(std::span<const std::uint8_t> frame, const ModbusRequest* request, bool reply) {
  FrameDissection d(frame);
  const std::size_t n = frame.size();
  if (n == 0) {
    truncated_field(d, 0, 0);
    return std::move(d.fields);
  }
  d.add("Slave address", unit_text(frame[0]), 0, 1);
  // The PDU stops before the two CRC bytes: with 8 bytes it runs from 1 to 6. For 1 to 3 bytes the
  // end comes to 1, where the PDU starts, so dissect_pdu adds a truncation row.
  dissect_pdu(d, 1, std::max<std::size_t>(n >= 2 ? n - 2 : 0, 1), request, reply);
  if (n > 3) {
    const std::uint16_t computed = crc16_modbus(frame.first(n - 2));
    // Low byte first, so a frame ending in the bytes 84 0A shows 0A84.
    const std::uint16_t received = static_cast<std::uint16_t>(frame[n - 2] | (frame[n - 1] << 8));
    d.add("CRC",
          computed == received ? fmt::format("{:04X} ok", received)
                               : fmt::format("received {:04X}, computed {:04X}: mismatch", received, computed),
          n - 2, n);
  }
  return std::move(d.fields);
}

}  // namespace

// p and e bound the PDU within d.frame. Passing a request means the bytes are its reply; null
// means they are a request themselves.
void dissect_frame(FrameDissection& d, std::size_t p, std::size_t e, const ModbusRequest* request) {
  dissect_pdu(d, p, e, request, request != nullptr);
}

std::vector<FrameField> dissect_mbap_frame(std::span<const std::uint8_t> frame, const ModbusRequest* request) {
  return mbap_rows(frame, request, request != nullptr);
}

std::vector<FrameField> dissect_rtu_frame(std::span<const std::uint8_t> frame, const ModbusRequest* request) {
  return rtu_rows(frame, request, request != nullptr);
}

// `reply` is set explicitly, since a null request alone would have the bytes read as a request.
std::vector<FrameField> dissect_unmatched_reply(std::span<const std::uint8_t> frame, bool mbap) {
  return mbap ? mbap_rows(frame, nullptr, true) : rtu_rows(frame, nullptr, true);
}

}  // namespace mb
