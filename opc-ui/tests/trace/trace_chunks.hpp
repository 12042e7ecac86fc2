#pragma once
// Test chunks of the wire trace: the codec's committed service chunks, one edited and encoded
// again, and records and stores built from them.
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "opc/codec/dissector.hpp"
#include "opc/codec/encoder.hpp"
#include "opc/codec/hex_text.hpp"
#include "trace/trace_records.hpp"

namespace opc::ui::testing {

// The bytes of the first "chunk" line of a fixture file; none when it has none.
inline std::vector<std::uint8_t> chunk_line(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("chunk ", 0) == 0) {
      auto bytes = parse_hex_pairs(line.substr(6));
      if (bytes) return *bytes;
    }
  }
  return {};
}

// The "chunk" line of the codec's fixture of a service.
inline std::vector<std::uint8_t> fixture_chunk(const std::string& service) {
  return chunk_line(std::string(OPC_CORE_FIXTURES) + "/" + service + ".txt");
}

inline void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The chunk with its body changed by `edit` and encoded again under the same header and TypeId.
inline std::vector<std::uint8_t> edited_chunk(const std::vector<std::uint8_t>& chunk,
                                              const std::function<void(Structure&)>& edit) {
  DissectedChunk d = dissect_chunk(chunk, DecodeLimits{}, false);
  if (!d.body || !d.type_id) return {};
  Structure body = **d.body->get_if<WireValue::Structure>();
  edit(body);
  Writer w;
  if (!write_node_id(w, *d.type_id, 0)) return {};
  if (!encode_structure_body(w, body)) return {};
  std::vector<std::uint8_t> out(chunk.begin(), chunk.begin() + 24);
  out.insert(out.end(), w.out.begin(), w.out.end());
  put32(out, 4, static_cast<std::uint32_t>(out.size()));
  return out;
}

inline WireValue* field_of(Structure& s, std::string_view name) {
  for (auto& [n, v] : s.fields) {
    if (n == name) return &v;
  }
  return nullptr;
}

inline Structure& structure_of(WireValue& v) { return **v.get_if<WireValue::Structure>(); }
inline std::vector<WireValue>& array_of(WireValue& v) { return *(*v.get_if<WireValue::Array>())->values; }

// A tapped chunk of `bytes` with the request id and direction given, captured at `ms`.
inline TraceEntry tapped(std::vector<std::uint8_t> bytes, std::uint32_t request_id, bool outgoing, std::int64_t ms = 0) {
  if (bytes.size() >= 24) put32(bytes, 20, request_id);
  TraceEntry e;
  e.bytes = std::move(bytes);
  e.size = e.bytes.size();
  e.outgoing = outgoing;
  e.request_id = request_id;
  e.secure_channel_id = 1;
  e.token_id = 1;
  e.wire_size = e.size;
  e.captured_at = {116444736000000000 + ms * 10000,
                   std::chrono::steady_clock::time_point{} + std::chrono::milliseconds(ms)};
  return e;
}

}  // namespace opc::ui::testing
