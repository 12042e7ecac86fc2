/*
 * Joins the chunks of one message into a single final chunk. The chunks may arrive out of order:
 * they are sorted by sequence number, the 24 header bytes of the first are kept, and the bodies
 * follow in order. A failure comes back as a JoinError, whose fields carry the numbers its text is
 * made from.
 */
#include "opc/codec/reassembly.hpp"

#include <algorithm>
#include <numeric>

#include <fmt/format.h>

namespace opc {

std::string JoinError::text() const {
  switch (kind) {
    case Kind::NoChunk: return "no chunk to join";
    case Kind::ChunkTooShort:
      return fmt::format("chunk {} is {} bytes, shorter than its {} bytes of headers", index, length, header_length);
    case Kind::NotJoinable: return "only MSG and CLO messages are joined; an OpenSecureChannel is one chunk";
    case Kind::NotFinal: return fmt::format("the message ends with {}, not a final chunk", last.debug_text());
  }
  return {};
}

std::expected<std::vector<std::uint8_t>, JoinError> reassemble_chunks(std::span<const std::vector<std::uint8_t>> chunks) {
  JoinError e;
  if (chunks.empty()) return std::unexpected(e);
  // A lone chunk is returned as it is, before the length and type checks, so a one-chunk
  // OpenSecureChannel passes here.
  if (chunks.size() == 1) return chunks[0];
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    if (chunks[i].size() < 24) {
      e.kind = JoinError::Kind::ChunkTooShort;
      e.index = i;
      e.length = chunks[i].size();
      return std::unexpected(e);
    }
  }
  auto sequence = [](const std::vector<std::uint8_t>& c) {
    return std::uint32_t{c[16]} | (std::uint32_t{c[17]} << 8) | (std::uint32_t{c[18]} << 16) | (std::uint32_t{c[19]} << 24);
  };
  std::uint32_t first = sequence(chunks[0]);
  std::vector<std::size_t> order(chunks.size());
  std::iota(order.begin(), order.end(), 0);
  // Comparing signed distances from the first chunk keeps the order when the counter wraps: after
  // 0xFFFFFFFF, sequence 0 has distance 1 and sorts later.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return static_cast<std::int32_t>(sequence(chunks[a]) - first) < static_cast<std::int32_t>(sequence(chunks[b]) - first);
  });
  const auto& head = chunks[order.front()];
  std::string_view type(reinterpret_cast<const char*>(head.data()), 3);
  if (type != "MSG" && type != "CLO") {
    e.kind = JoinError::Kind::NotJoinable;
    return std::unexpected(e);
  }
  const auto& last = chunks[order.back()];
  // An abort chunk replaces the whole message; the bodies before it are dropped.
  if (last[3] == 'A') return last;
  if (last[3] != 'F') {
    e.kind = JoinError::Kind::NotFinal;
    e.last = ChunkType::of(last[3]);
    return std::unexpected(e);
  }
  std::size_t total = 24;
  // Chunks of 100 and 60 bytes give 24 + 76 + 36 = 136.
  for (auto i : order) total += chunks[i].size() - 24;
  std::vector<std::uint8_t> out;
  out.reserve(total);
  out.insert(out.end(), head.begin(), head.begin() + 24);
  for (auto i : order) out.insert(out.end(), chunks[i].begin() + 24, chunks[i].end());
  // The header was copied from the first chunk, so its chunk type and size must be rewritten for
  // the joined message.
  out[3] = 'F';
  std::uint32_t size = total > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(total);
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<std::uint8_t>(size >> (8 * i));
  return out;
}

}  // namespace opc
