// opc-core's dissector as an independent reader of the tapped chunks: every chunk alone, and
// the chunks of a multi-chunk message joined.
#include <map>
#include <span>
#include <string>

#include "opc/codec/dissector.hpp"
#include "opc/codec/reassembly.hpp"
#include "peer/peer_support.hpp"

namespace ua_test {

std::vector<std::string> dissect_problems(const std::vector<TappedChunk>& tapped) {
  std::vector<std::string> out;
  std::map<std::pair<int, std::uint32_t>, std::vector<std::vector<std::uint8_t>>> open;
  auto check = [&](std::span<const std::uint8_t> bytes, const std::string& what) {
    auto d = opc::dissect_chunk(bytes, opc::DecodeLimits{}, false);
    if (d.error) out.push_back(what + ": " + d.error->text());
  };
  for (std::size_t i = 0; i < tapped.size(); ++i) {
    const auto& t = tapped[i];
    const std::string what = std::to_string(i) + " " + t.message_type + t.chunk_type;
    if (!t.request_id) {
      check(t.bytes, what);
      continue;
    }
    auto key = std::make_pair(static_cast<int>(t.direction), *t.request_id);
    auto& parts = open[key];
    if (t.chunk_type == 'C') {
      check(t.bytes, what);
      parts.push_back(t.bytes);
      continue;
    }
    if (parts.empty() || t.chunk_type == 'A') {
      check(t.bytes, what);
    } else {
      parts.push_back(t.bytes);
      auto joined = opc::reassemble_chunks(parts);
      if (!joined) out.push_back(what + ": cannot join: " + joined.error().text());
      else check(*joined, what + " joined");
    }
    open.erase(key);
  }
  return out;
}

}  // namespace ua_test
