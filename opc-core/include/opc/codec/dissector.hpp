#pragma once
// The OPC UA chunk dissector: one chunk of the UA TCP transport into a flat field tree, its
// header values, the decoded body and, where the bytes run out or make no sense, an error.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "opc/codec/decode_context.hpp"
#include "opc/codec/decode_error.hpp"
#include "opc/codec/values.hpp"

namespace opc {

enum class MessageKind : std::uint8_t {
  Hello = 0, Acknowledge = 1, Error = 2, ReverseHello = 3, Message = 4, OpenSecureChannel = 5,
  CloseSecureChannel = 6, None = 0xFF,
};
std::optional<MessageKind> message_kind_of(std::span<const std::uint8_t> three_bytes);

enum class ChunkTypeTag : std::uint8_t { Final = 0, Intermediate = 1, Abort = 2, Other = 3, None = 0xFF };
struct ChunkType {
  ChunkTypeTag tag = ChunkTypeTag::None;
  std::uint8_t byte = 0;
  static ChunkType of(std::uint8_t byte);
  // "Final", "Intermediate", "Abort", "Other(88)".
  std::string debug_text() const;
  friend bool operator==(const ChunkType&, const ChunkType&) = default;
};

struct SymmetricHeader {
  std::uint32_t secure_channel_id = 0;
  std::uint32_t token_id = 0;
};
struct AsymmetricHeader {
  std::uint32_t secure_channel_id = 0;
  UaString policy_uri;
  UaByteString sender_certificate;
  UaByteString receiver_thumbprint;
};
using SecurityHeaderInfo = std::variant<std::monostate, SymmetricHeader, AsymmetricHeader>;

struct SequenceHeaderInfo {
  std::uint32_t sequence_number = 0;
  std::uint32_t request_id = 0;
};

struct DissectedChunk {
  std::vector<DissectedField> fields;
  MessageKind message_kind = MessageKind::None;
  ChunkTypeTag chunk_type = ChunkTypeTag::None;
  std::uint8_t chunk_type_byte = 0;
  std::optional<std::uint32_t> message_size;
  SecurityHeaderInfo security_header;
  std::optional<SequenceHeaderInfo> sequence_header;
  std::optional<NodeId> type_id;
  std::optional<std::string_view> service_name;
  std::optional<WireValue> body;
  std::optional<DecodeError> error;
  std::size_t chunk_length = 0;
  std::size_t trailing_bytes = 0;
};

DissectedChunk dissect_chunk(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, bool record_fields);
// The same for a chunk known to be in the clear whatever its OpenSecureChannel header names, such
// as the message tap's copies, which the stack hands over decrypted: an OpenSecureChannel body
// is decoded under every security policy.
DissectedChunk dissect_plaintext_chunk(std::span<const std::uint8_t> bytes, const DecodeLimits& limits,
                                       bool record_fields);

inline constexpr std::string_view security_policy_none_uri = "http://opcfoundation.org/UA/SecurityPolicy#None";

}  // namespace opc
