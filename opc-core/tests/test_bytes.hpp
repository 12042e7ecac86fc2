#pragma once
// A small byte builder for hand-made OPC UA Binary inputs.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace opc_test {

struct Bytes {
  std::vector<std::uint8_t> b;
  Bytes& u8(std::uint8_t v) {
    b.push_back(v);
    return *this;
  }
  Bytes& u16(std::uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
  Bytes& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  Bytes& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
  Bytes& u64(std::uint64_t v) { return u32(static_cast<std::uint32_t>(v)).u32(static_cast<std::uint32_t>(v >> 32)); }
  Bytes& raw(std::string_view s) {
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  Bytes& str(std::string_view s) { return i32(static_cast<std::int32_t>(s.size())).raw(s); }
  Bytes& bytes(const std::vector<std::uint8_t>& v) {
    b.insert(b.end(), v.begin(), v.end());
    return *this;
  }
  Bytes& fill(std::size_t n, std::uint8_t v = 0) {
    b.insert(b.end(), n, v);
    return *this;
  }
  std::size_t size() const { return b.size(); }
  operator const std::vector<std::uint8_t>&() const { return b; }
  operator std::span<const std::uint8_t>() const { return b; }
};

// A symmetric chunk: message type and chunk type, then the size (patched to the real length),
// channel 7, token 9, the sequence number and request id 1, then the body.
inline std::vector<std::uint8_t> chunk(std::string_view type, char chunk_type, const std::vector<std::uint8_t>& body,
                                       std::uint32_t sequence = 1) {
  Bytes c;
  c.raw(type).u8(static_cast<std::uint8_t>(chunk_type)).u32(0).u32(7).u32(9).u32(sequence).u32(1).bytes(body);
  auto n = static_cast<std::uint32_t>(c.size());
  for (int i = 0; i < 4; ++i) c.b[4 + i] = static_cast<std::uint8_t>(n >> (8 * i));
  return c.b;
}

// A RequestHeader: null token, timestamp, handle 1, no diagnostics, null audit id, timeout, no header.
inline Bytes& request_header(Bytes& b) {
  return b.u8(0).u8(0).u64(133590384000000000ull).u32(1).u32(0).i32(-1).u32(10000).u8(0).u8(0).u8(0);
}

}  // namespace opc_test
