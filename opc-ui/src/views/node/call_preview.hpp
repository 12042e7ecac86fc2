#pragma once
// The Call request preview: the exact bytes of the one CallMethodRequest a Call carries (as a
// MethodsToCall array of one), and the hex text the call view and the write panel show.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "opc/codec/values.hpp"

namespace opc::ui {

// 01 00 00 00, then ObjectId, MethodId and the InputArguments Variants; the four count bytes
// alone when the encoder refuses a value.
std::vector<std::uint8_t> call_request_preview(const NodeId& object, const NodeId& method,
                                               const std::vector<VariantValue>& inputs);
// "01 00 00": the first `limit` bytes in upper-case hex, then "… (200 bytes)" when cut.
std::string hex_preview_text(std::span<const std::uint8_t> bytes, std::size_t limit);
// How many bytes after the encoding byte a Variant line shows before "… (n bytes)".
inline constexpr std::size_t variant_line_bytes = 24;

}  // namespace opc::ui
