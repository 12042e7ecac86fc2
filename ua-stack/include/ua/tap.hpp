#pragma once
// The message tap: the plaintext of every chunk a channel sends and receives, with its header
// fields, handed to a callback in wire order.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace ua {

enum class TapDirection : std::uint8_t { Sent, Received };

// One chunk as the message tap sees it: the plaintext chunk with its headers and body (no
// padding, no signature), the body's place in it, and the header fields.
struct TapChunk {
  TapDirection direction = TapDirection::Sent;
  std::span<const std::uint8_t> chunk;
  std::size_t body_start = 0;
  std::size_t body_end = 0;
  std::string_view message_type;  // "HEL", "ACK", "ERR", "OPN", "MSG", "CLO"
  char chunk_type = 'F';          // 'F', 'C' or 'A'
  std::uint32_t secure_channel_id = 0;
  std::optional<std::uint32_t> token_id;  // absent for OPN and the UA TCP messages
  std::optional<std::uint32_t> sequence_number;
  std::optional<std::uint32_t> request_id;
};

// Called on the io_context's thread, in wire order, for every chunk sent and received. The
// chunk's bytes are only valid during the call.
using TapCallback = std::function<void(const TapChunk&)>;

}  // namespace ua
