#include "opc/codec/paste_decode.hpp"

#include <array>

#include "opc/codec/reassembly.hpp"

namespace opc {
namespace {

constexpr std::size_t chunk_header_size = 24;

bool starts_chunk(std::span<const std::uint8_t> bytes, std::size_t at) {
  if (bytes.size() - at < 3) return false;
  static constexpr std::array<std::string_view, 7> types = {"ACK", "CLO", "ERR", "HEL", "MSG", "OPN", "RHE"};
  const std::string_view head(reinterpret_cast<const char*>(bytes.data() + at), 3);
  for (std::string_view t : types) {
    if (head == t) return true;
  }
  return false;
}

std::uint32_t u32_at(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Cuts the bytes at each MessageSize that lands on the end or on another chunk's start.
std::vector<std::vector<std::uint8_t>> cut_pieces(std::span<const std::uint8_t> bytes) {
  std::vector<std::vector<std::uint8_t>> pieces;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t remaining = bytes.size() - at;
    std::size_t length = remaining;
    if (starts_chunk(bytes, at) && remaining >= 8) {
      const std::uint32_t size = u32_at(bytes, at + 4);
      if (size >= 8 && size <= remaining && (size == remaining || starts_chunk(bytes, at + size))) length = size;
    }
    pieces.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                        bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
  }
  return pieces;
}

bool same_type(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  return std::equal(a.begin(), a.begin() + 3, b.begin());
}

// Pieces of one message: same type and RequestId as the group's first, while the group's last
// piece is an intermediate MSG or CLO chunk.
std::vector<std::vector<std::vector<std::uint8_t>>> group_pieces(std::vector<std::vector<std::uint8_t>> pieces) {
  std::vector<std::vector<std::vector<std::uint8_t>>> groups;
  bool open = false;
  for (auto& piece : pieces) {
    bool joins = false;
    if (open && !groups.back().empty()) {
      const auto& first = groups.back().front();
      joins = piece.size() >= chunk_header_size && first.size() >= chunk_header_size && same_type(piece, first) &&
              u32_at(piece, 20) == u32_at(first, 20);
    }
    if (!joins) groups.emplace_back();
    const bool continues = piece.size() >= chunk_header_size && piece[3] == 'C' &&
                           (std::string_view(reinterpret_cast<const char*>(piece.data()), 3) == "MSG" ||
                            std::string_view(reinterpret_cast<const char*>(piece.data()), 3) == "CLO");
    groups.back().push_back(std::move(piece));
    open = continues;
  }
  return groups;
}

DecodedMessage decode_group(std::vector<std::vector<std::uint8_t>> group) {
  DecodedMessage m;
  const auto& last = group.back();
  m.incomplete = last.size() >= 4 && last[3] == 'C';
  auto joined = reassemble_chunks(group);
  if (joined) {
    m.bytes = std::move(*joined);
  } else {
    m.bytes = group.front();
    m.join_error = joined.error().text();
  }
  m.dissected = dissect_chunk(m.bytes, DecodeLimits{1000000, 16777216, 32}, true);
  if (m.dissected.error) m.decode_error = m.dissected.error->text();
  if (m.dissected.message_kind == MessageKind::Error) {
    for (const DissectedField& f : m.dissected.fields) {
      if (f.depth == 0 && f.name.view() == "Error" && f.end >= f.start + 4 && f.end <= m.bytes.size()) {
        m.error_status = u32_at(m.bytes, f.start);
        break;
      }
    }
  }
  m.chunks = group.size();
  for (std::size_t i = 0; i < group.size(); ++i) {
    const auto& piece = group[i];
    m.chunk_bytes += piece.size();
    if (piece.size() < 8) continue;
    const std::uint32_t declared = u32_at(piece, 4);
    if (i == 0) m.first_size = declared;
    if (!m.size_mismatch && declared != piece.size()) m.size_mismatch = SizeMismatch{i, declared, piece.size()};
  }
  return m;
}

}  // namespace

void paste_decode(DecoderState& state, std::string text, std::uint8_t sample) {
  PasteOutcome outcome;
  auto bytes = parse_hex_pairs(text);
  if (!bytes) {
    outcome = bytes.error();
  } else if (bytes->empty()) {
    outcome = EmptyPaste{};
  } else {
    std::vector<DecodedMessage> messages;
    for (auto& group : group_pieces(cut_pieces(*bytes))) messages.push_back(decode_group(std::move(group)));
    outcome = std::move(messages);
  }
  state.outcome = std::move(outcome);
  state.text = std::move(text);
  state.sample = sample;
  ++state.generation;
  state.view_a = state.view_b = 0;
  state.view_c = 0;
}

std::string_view builtin_decoder_sample() {
  return
      "4D 53 47 46 C1 00 00 00 07 00 00 00 01 00 00 00 "
      "43 2F 00 00 E7 17 00 00 01 00 3D 03 E0 C2 CB 76 "
      "1C 5B DD 01 22 65 00 00 00 00 00 00 00 00 00 00 "
      "00 00 00 00 01 00 00 00 01 00 00 00 88 10 00 00 "
      "00 88 10 00 00 80 D8 CA 76 1C 5B DD 01 01 00 00 "
      "00 01 00 2B 03 01 5F 00 00 00 03 00 00 00 01 00 "
      "00 00 0D 0B CD CC CC CC CC DC 96 40 80 57 AF 4A "
      "1C 5B DD 01 80 D8 CA 76 1C 5B DD 01 08 00 00 00 "
      "0F 0B 00 00 00 00 00 00 00 00 00 00 8C 80 80 D8 "
      "CA 76 1C 5B DD 01 80 D8 CA 76 1C 5B DD 01 03 00 "
      "00 00 0D 01 01 80 D8 CA 76 1C 5B DD 01 80 D8 CA "
      "76 1C 5B DD 01 00 00 00 00 00 00 00 00 00 00 00 "
      "00";
}

}  // namespace opc
