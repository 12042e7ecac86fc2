// The Call request preview's bytes and hex text.
#include "views/node/call_preview.hpp"

#include <fmt/format.h>

#include "opc/codec/encoder.hpp"

namespace opc::ui {
namespace {

// Builds the bytes of a Call request for display and turns bytes into spaced hex. The buffer
// starts as a count of one, then takes both node ids, the input count and the inputs in order; the
// first failed step drops it for the bare count, so a half-written request is never returned.
constexpr std::uint8_t count_of_one[] = {0x01, 0x00, 0x00, 0x00};

void put_int32(std::vector<std::uint8_t>& out, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  // Least significant byte first, whatever the host's own order: 3 becomes 03 00 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

}  // namespace

std::vector<std::uint8_t> call_request_preview(const NodeId& object, const NodeId& method,
                                               const std::vector<VariantValue>& inputs) {
  Writer w;
  w.limits = DecodeLimits{1'000'000, 0x1000000, 32};
  w.out.assign(std::begin(count_of_one), std::end(count_of_one));
  bool ok = write_node_id(w, object, 0).has_value() && write_node_id(w, method, 0).has_value();
  if (ok) put_int32(w.out, static_cast<std::int32_t>(inputs.size()));
  for (const VariantValue& v : inputs) {
    if (!ok) break;
    ok = encode_value(w, v).has_value();
  }
  if (!ok) return {std::begin(count_of_one), std::end(count_of_one)};
  return std::move(w.out);
}

std::string hex_preview_text(std::span<const std::uint8_t> bytes, std::size_t limit) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
    if (!out.empty()) out += ' ';
    out += fmt::format("{:02X}", bytes[i]);
  }
  // With a limit of 0 no byte precedes the ellipsis, so the separating space is left out.
  if (bytes.size() > limit) out += fmt::format("{}\u2026 ({} bytes)", out.empty() ? "" : " ", bytes.size());
  return out;
}

}  // namespace opc::ui
