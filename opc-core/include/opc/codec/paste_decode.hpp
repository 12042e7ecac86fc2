#pragma once
// Pasted hex of UA TCP traffic decoded into messages: the hex read, cut into chunks, the
// chunks of one message joined, each message dissected, and what went wrong kept as text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "opc/codec/dissector.hpp"
#include "opc/codec/hex_text.hpp"

namespace opc {

struct SizeMismatch {
  std::uint64_t index = 0;  // the chunk's index in the message
  std::uint32_t declared = 0;
  std::uint64_t actual = 0;
  friend bool operator==(const SizeMismatch&, const SizeMismatch&) = default;
};

struct DecodedMessage {
  std::vector<std::uint8_t> bytes;  // the joined message, or the first chunk when joining failed
  DissectedChunk dissected;         // its fields, kind, service and summary
  std::optional<std::string> decode_error;
  std::optional<std::string> join_error;
  std::uint64_t chunks = 0;
  std::uint64_t chunk_bytes = 0;
  std::optional<std::uint32_t> first_size;
  std::optional<SizeMismatch> size_mismatch;
  std::optional<std::uint32_t> error_status;  // an Error message's StatusCode
  bool incomplete = false;                    // the last chunk is intermediate
};

struct EmptyPaste {};
using PasteOutcome = std::variant<HexError, EmptyPaste, std::vector<DecodedMessage>>;

// The sample tag of text the user pasted.
inline constexpr std::uint8_t pasted_sample = 255;

struct DecoderState {
  PasteOutcome outcome = EmptyPaste{};
  std::string text;
  std::uint64_t generation = 0;
  std::uint64_t view_a = 0, view_b = 0;  // the decoder views' own
  std::uint8_t view_c = 0;
  std::uint8_t sample = 0;
};

// Decodes the text into the state; nothing fails outward.
void paste_decode(DecoderState& state, std::string text, std::uint8_t sample);

// The 193-byte PublishResponse the decoder page starts with, as pasted text.
std::string_view builtin_decoder_sample();

}  // namespace opc
