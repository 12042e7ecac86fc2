// Feeds the chunk dissector (with and without the field tree), the chunk joiner on the input
// cut in two, and the pasted-hex reader.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "opc/codec/dissector.hpp"
#include "opc/codec/hex_text.hpp"
#include "opc/codec/reassembly.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  opc::DecodeLimits limits;
  auto full = opc::dissect_chunk(bytes, limits, true);
  auto quiet = opc::dissect_chunk(bytes, limits, false);
  if (full.error.has_value() != quiet.error.has_value() || full.trailing_bytes != quiet.trailing_bytes ||
      full.service_name != quiet.service_name)
    __builtin_trap();
  if (!quiet.fields.empty()) __builtin_trap();
  for (const auto& f : full.fields)
    if (f.start > f.end || f.end > size) __builtin_trap();
  std::size_t cut = size / 2;
  std::vector<std::vector<std::uint8_t>> parts{{data, data + cut}, {data + cut, data + size}};
  if (auto joined = opc::reassemble_chunks(parts)) (void)opc::dissect_chunk(*joined, limits, true);
  (void)opc::parse_hex_pairs(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
