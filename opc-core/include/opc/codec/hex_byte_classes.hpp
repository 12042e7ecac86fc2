#pragma once
// One colour class per byte of a dissected message, for the hex view: each leaf field fills its
// byte range with the class of its type; bytes no field covers stay unclassed, bytes from where
// the dissection stopped are marked.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "opc/codec/dissector.hpp"

namespace opc {

enum class ByteClass : std::uint8_t {
  None = 0,     // no field covers the byte
  Header = 1,   // transport and security headers
  Number = 2,   // integers, floats, status codes, dates
  Text = 3,     // strings, byte strings, names
  Node = 4,     // NodeIds and their kin
  Other = 5,    // any other leaf
  Error = 6,    // from where the dissection stopped
};

std::vector<ByteClass> hex_byte_classes(std::size_t byte_count, std::span<const DissectedField> fields,
                                        const std::optional<DecodeError>& error);

}  // namespace opc
