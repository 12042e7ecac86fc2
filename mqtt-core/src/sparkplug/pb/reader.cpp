/*
 * Reads the basic pieces of the protobuf wire format from a PbReader, whose position moves forward
 * as bytes are used. `read_key` splits a key into field number and wire type, and the caller
 * passes that wire type to `read_wire_value` to take exactly one value. Errors carry the offset at
 * which reading stopped making sense. The text functions at the end supply labels and short values
 * for display rows.
 */
#include "mqtt/sparkplug/pb_reader.hpp"

#include <fmt/format.h>

namespace mqtt::sparkplug {

// Each byte adds seven bits, lowest first, until one has its top bit clear. For AC 02 that is 44 +
// (2 << 7) = 300.
SpResult<std::uint64_t> read_varint(PbReader& r) {
  const std::size_t first = r.offset();
  std::uint64_t value = 0;
  for (int i = 0; i < 10; ++i) {
    if (r.at_end())
      return std::unexpected(SpError{r.offset(), fmt::format("varint runs past the end at byte {}", r.offset())});
    const std::uint8_t b = r.bytes[r.pos++];
    if (i < 9)
      value |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
    else
      value |= static_cast<std::uint64_t>(b & 1) << 63;
    if ((b & 0x80) == 0) return value;
  }
  return std::unexpected(SpError{first + 10, "varint longer than 10 bytes"});
}

// The byte 12 (hex) is 18, which gives field 18 >> 3 = 2 and wire type 18 & 7 = 2. The offset is
// taken before reading, so `at` points to the first byte of the key.
SpResult<PbKey> read_key(PbReader& r) {
  PbKey k{r.offset(), 0, 0};
  auto key = read_varint(r);
  if (!key) return std::unexpected(std::move(key.error()));
  k.field = *key >> 3;
  k.wire = static_cast<std::uint32_t>(*key & 7);
  return k;
}

namespace {
SpError announced(std::uint64_t n, std::size_t p, std::size_t left) {
  return SpError{p, fmt::format("{} bytes announced at byte {}, only {} left", n, p, left)};
}
}  // namespace

// For length-delimited values the result is a view into the reader's buffer, not a copy, and is
// valid as long as that buffer is.
SpResult<WireValue> read_wire_value(PbReader& r, std::uint32_t wire_type) {
  WireValue v;
  switch (wire_type) {
    case 0: {
      auto n = read_varint(r);
      if (!n) return std::unexpected(std::move(n.error()));
      v.kind = WireValue::Kind::Varint;
      v.number = *n;
      return v;
    }
    case 1:
    case 5: {
      const std::size_t n = wire_type == 1 ? 8 : 4;
      if (r.left() < n) return std::unexpected(announced(n, r.offset(), r.left()));
      std::uint64_t x = 0;
      // Assembles little-endian bytes by shifts, independent of the host: 00 00 80 3F becomes
      // 0x3F800000.
      for (std::size_t i = 0; i < n; ++i) x |= static_cast<std::uint64_t>(r.bytes[r.pos + i]) << (8 * i);
      r.pos += n;
      v.kind = wire_type == 1 ? WireValue::Kind::Fixed64 : WireValue::Kind::Fixed32;
      v.number = x;
      return v;
    }
    case 2: {
      auto n = read_varint(r);
      if (!n) return std::unexpected(std::move(n.error()));
      // Compare with what is left; never add the announced length to the position first.
      if (*n > r.left()) return std::unexpected(announced(*n, r.offset(), r.left()));
      v.kind = WireValue::Kind::Bytes;
      v.bytes = r.bytes.subspan(r.pos, static_cast<std::size_t>(*n));
      // Must be taken before the position moves: it marks the start of the contents, which nested
      // readers use as their base.
      v.bytes_offset = r.offset();
      r.pos += static_cast<std::size_t>(*n);
      return v;
    }
    // Group wire types are an error even on unknown fields, since there is no length here by which
    // to skip them.
    case 3:
    case 4: return std::unexpected(SpError{r.offset(), fmt::format("wire type {} (groups are not used by Sparkplug)", wire_type)});
    default: return std::unexpected(SpError{r.offset(), fmt::format("wire type {} does not exist", wire_type)});
  }
}

std::string wire_value_text(const WireValue& v) {
  switch (v.kind) {
    case WireValue::Kind::Varint: return fmt::format("{}", v.number);
    case WireValue::Kind::Fixed32: return "4 bytes";
    case WireValue::Kind::Fixed64: return "8 bytes";
    case WireValue::Kind::Bytes: return fmt::format("{} bytes", v.bytes.size());
  }
  return {};
}

std::string wire_type_name(std::uint32_t w) {
  switch (w) {
    case 0: return "varint";
    case 1: return "64-bit";
    case 2: return "length-delimited";
    case 5: return "32-bit";
    default: return fmt::format("wire type {}", w);
  }
}

std::string default_label(std::uint64_t field, std::uint32_t wire_type) {
  return fmt::format("{} · {}", field, wire_type_name(wire_type));
}

}  // namespace mqtt::sparkplug
