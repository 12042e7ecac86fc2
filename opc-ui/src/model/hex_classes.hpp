#pragma once
// The hex side of a dissected chunk: one colour class per byte, by the leaf field that covers it
// (1 to 3 by the field's section, 4 a DateTime, 5 a StatusCode, 0 anything else or nothing).
#include <cstdint>
#include <span>
#include <vector>

#include "opc/codec/decode_context.hpp"

namespace opc::ui {

struct DissectedChunkView {
  std::vector<DissectedField> fields;
  std::vector<std::uint8_t> classes;
  std::vector<std::uint8_t> bytes;
  std::size_t length = 0;
};

DissectedChunkView hex_byte_classes(std::vector<std::uint8_t> bytes, std::vector<DissectedField> fields);

}  // namespace opc::ui
