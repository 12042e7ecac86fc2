#pragma once
// A service message as it goes into a chunk body: the type's encoding NodeId, then the message.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "ua/codec/builtins_codec.hpp"
#include "ua/types/error.hpp"

namespace ua {

template <class T>
std::vector<std::uint8_t> encode_message(const T& message) {
  BinaryWriter w;
  encode(w, NodeId::numeric(T::binary_encoding_id));
  encode(w, message);
  return std::move(w).take();
}

// The numeric type id at the start of a message body (0 when it is not a namespace-0 number),
// and the position after it.
struct MessageTypeId {
  std::uint32_t id = 0;
  std::size_t body_start = 0;
};
MessageTypeId read_message_type(std::span<const std::uint8_t> body);

// Decodes a message of type T from a body whose type id was checked already. The failure text
// is where the decoder stopped.
template <class T>
std::expected<T, std::string> decode_message_body(std::span<const std::uint8_t> body, std::size_t start,
                                                  const ExtensionRegistry* registry = nullptr) {
  BinaryReader r(body.subspan(start), registry);
  T value;
  decode(r, value);
  if (!r.ok()) return std::unexpected(r.error());
  if (r.remaining() != 0) return std::unexpected("at byte " + std::to_string(r.position()) + ": " +
                                                 std::to_string(r.remaining()) + " bytes follow the message");
  return value;
}

}  // namespace ua
