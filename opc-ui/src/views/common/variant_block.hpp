#pragma once
// The Variant line of what is written: the encoding byte, the value's bytes and its type.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "opc/codec/values.hpp"
#include "vantry/text.hpp"
#include "vantry/theme.hpp"

namespace opc::ui {

// A Variant's encoding and type text ("Double", "Double[3]"); no bytes when the encoder refuses
// the value.
struct VariantBlock {
  std::vector<std::uint8_t> bytes;
  std::string type_text;
};
VariantBlock variant_block_of(const VariantValue& value);

// "Variant 0B 00 00 00 00 00 00 F0 3F Double": the encoding byte in "mono-medium", at most
// `max_bytes` of the bytes after it ("… (n bytes)" when there are more) and the type text.
vantry::TextJob variant_text_block(const std::vector<std::uint8_t>& bytes, std::string_view type_text,
                                   vantry::Palette theme, std::size_t max_bytes);

}  // namespace opc::ui
