#pragma once
// The chunk layer shared by both roles: UA TCP headers, the secure channel headers, splitting a
// message into chunks and putting received chunks back together.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "channel/security_policy.hpp"
#include "channel/sequence_numbers.hpp"
#include "ua/types/error.hpp"

namespace ua {

enum class MessageType : std::uint8_t { Hello, Acknowledge, Error, ReverseHello, Message, Open, Close };

std::string_view message_type_text(MessageType t);

struct ChunkHeader {
  MessageType type = MessageType::Message;
  char chunk_type = 'F';
  std::uint32_t size = 0;
};

// Checks the 8-byte header of a received chunk against our receive buffer.
std::expected<ChunkHeader, Error> parse_chunk_header(std::span<const std::uint8_t> header,
                                                     std::uint32_t receive_buffer);

// The header fields of a received secure channel chunk (OPN, MSG, CLO).
struct SecureChunk {
  MessageType type = MessageType::Message;
  char chunk_type = 'F';
  std::uint32_t channel_id = 0;
  std::optional<std::uint32_t> token_id;  // MSG and CLO
  String policy_uri;                      // OPN
  ByteString sender_certificate;          // OPN
  ByteString receiver_thumbprint;         // OPN
  std::uint32_t sequence_number = 0;
  std::uint32_t request_id = 0;
  std::size_t security_header_end = 0;
  std::size_t body_start = 0;
  std::size_t body_end = 0;
};

std::expected<SecureChunk, Error> parse_secure_chunk(std::span<const std::uint8_t> chunk);

// A message split into chunks, each a complete chunk ready for the wire, with its tap fields.
struct OutgoingChunk {
  std::vector<std::uint8_t> bytes;
  std::size_t body_start = 0;
  std::size_t plain_end = 0;  // the end of the plaintext part (the whole chunk under None)
  std::uint32_t sequence_number = 0;
  char chunk_type = 'F';
};

struct ChunkLimits {
  std::uint32_t chunk_size = 8192;      // the peer's receive buffer (revised)
  std::uint32_t max_message_size = 0;   // the peer's limit, 0: none
  std::uint32_t max_chunk_count = 0;    // the peer's limit, 0: none
};

struct ChunkAddress {
  MessageType type = MessageType::Message;
  std::uint32_t channel_id = 0;
  std::uint32_t token_id = 0;  // MSG and CLO
  std::uint32_t request_id = 0;
};

// Splits `body` (the encoded type id and message) into final or intermediate chunks, each
// protected by the policy. `plain` sees each chunk before protection, its MessageSize its
// plaintext length.
using PlainChunkView = std::function<void(const OutgoingChunk& chunk)>;
std::expected<std::vector<OutgoingChunk>, Error> write_chunks(const ChunkAddress& address,
                                                             std::span<const std::uint8_t> body,
                                                             const ChunkLimits& limits, SecurityPolicy& policy,
                                                             SequenceCounter& sequence,
                                                             const PlainChunkView& plain = {});

// An Abort chunk for a request: its Error status and Reason as the body.
std::vector<std::uint8_t> abort_chunk(const ChunkAddress& address, std::uint32_t sequence_number,
                                      StatusCode status, std::string_view reason);

// A UA TCP message (HEL, ACK, ERR): the 8-byte header and the body.
std::vector<std::uint8_t> tcp_message(MessageType type, std::span<const std::uint8_t> body);

// Collects the chunks of messages by request id, checking the limits before storing anything.
class ChunkAssembler {
 public:
  struct Limits {
    std::uint32_t max_message_size = 0;  // 0: none
    std::uint32_t max_chunk_count = 0;   // 0: none
  };
  explicit ChunkAssembler(Limits limits) : limits_(limits) {}

  enum class Outcome { Partial, Complete, Aborted, Refused, Ignored };
  struct Result {
    Outcome outcome = Outcome::Partial;
    std::vector<std::uint8_t> message;  // Complete
    Error error;                        // Aborted, Refused
  };
  Result add(std::uint32_t request_id, char chunk_type, std::span<const std::uint8_t> body);
  std::size_t held_bytes() const { return held_; }
  // Lets go of what is held for a request id (its awaiter is gone).
  void forget(std::uint32_t request_id);

 private:
  struct Partial {
    std::vector<std::uint8_t> bytes;
    std::uint32_t chunks = 0;
    bool refused = false;
  };
  Limits limits_;
  std::unordered_map<std::uint32_t, Partial> partial_;
  std::size_t held_ = 0;
};

}  // namespace ua
