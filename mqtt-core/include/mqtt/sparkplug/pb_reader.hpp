#pragma once
// The protobuf read cursor and wire-value readers of the Sparkplug B reader.
#include <cstdint>
#include <expected>
#include <string>

#include "mqtt/sparkplug/model.hpp"

namespace mqtt::sparkplug {

template <class T>
using SpResult = std::expected<T, SpError>;

// Offsets it reports are pos + base: `base` is where `bytes` start within the payload.
struct PbReader {
  ByteView bytes;
  std::size_t pos = 0;
  std::size_t base = 0;
  std::size_t offset() const { return pos + base; }
  bool at_end() const { return pos >= bytes.size(); }
  std::size_t left() const { return bytes.size() - pos; }
};

struct WireValue {
  enum class Kind : std::uint8_t { Varint, Fixed32, Fixed64, Bytes };
  Kind kind = Kind::Varint;
  std::uint64_t number = 0;  // Varint; Fixed32 and Fixed64 as little-endian integers
  ByteView bytes;            // Bytes: a slice of the input
  std::size_t bytes_offset = 0;  // Bytes: payload offset of the slice's first byte
};

// A field's key: where it starts, its field number and wire type.
struct PbKey {
  std::size_t at = 0;
  std::uint64_t field = 0;
  std::uint32_t wire = 0;
};

SpResult<std::uint64_t> read_varint(PbReader& reader);
SpResult<PbKey> read_key(PbReader& reader);
SpResult<WireValue> read_wire_value(PbReader& reader, std::uint32_t wire_type);
std::string wire_value_text(const WireValue& value);
// "varint", "64-bit", "length-delimited", "32-bit" (other types: "wire type {w}").
std::string wire_type_name(std::uint32_t wire_type);
// "{field} · {wire type name}"
std::string default_label(std::uint64_t field, std::uint32_t wire_type);

}  // namespace mqtt::sparkplug
