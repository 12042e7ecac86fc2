// The Variant line of the write confirmation: the value encoded again and laid out by section.
#include "views/common/variant_block.hpp"

#include <span>

#include <fmt/format.h>

#include "opc/codec/encoder.hpp"
#include "views/node/call_preview.hpp"
#include "vantry/kit_fonts.hpp"

namespace opc::ui {

// An array's type text is the element type name with the element count in brackets, so three
// elements end in "[3]" and an array whose values are unset ends in "[0]".
VariantBlock variant_block_of(const VariantValue& value) {
  VariantBlock out;
  const std::string_view name = builtin_type_name(value_type_label(value));
  if (const VariantArray* a = value.as_array())
    out.type_text = fmt::format("{}[{}]", name, a->values ? a->values->size() : 0);
  else
    out.type_text = std::string(name);
  // When encoding yields nothing, bytes stays empty and the block still carries its type text.
  if (auto bytes = encode_value_bytes(value)) out.bytes = std::move(*bytes);
  return out;
}

vantry::TextJob variant_text_block(const std::vector<std::uint8_t>& bytes, std::string_view type_text,
                                   vantry::Palette theme, std::size_t max_bytes) {
  using vantry::Role;
  vantry::TextJob job;
  job.add("Variant ", vantry::proportional(12), theme[Role::text_muted]);
  if (!bytes.empty()) job.add(fmt::format("{:02X}", bytes[0]), vantry::kit_font_mono_medium(12), theme[Role::value4]);
  // max_bytes limits just these remaining bytes, since the first is drawn apart in medium weight.
  // The size check keeps subspan(1) within the data and avoids a stray space after a lone byte.
  if (bytes.size() > 1)
    job.add(" " + hex_preview_text(std::span(bytes).subspan(1), max_bytes), vantry::monospace(12), theme[Role::value4]);
  job.add(" " + std::string(type_text), vantry::proportional(11), theme[Role::text_faint]);
  return job;
}

}  // namespace opc::ui
