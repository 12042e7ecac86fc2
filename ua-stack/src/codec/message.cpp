/*
 * Reads a body's leading type NodeId; a failed read yields a default result.
 */
#include "ua/codec/message.hpp"

namespace ua {

MessageTypeId read_message_type(std::span<const std::uint8_t> body) {
  BinaryReader r(body);
  NodeId id;
  decode(r, id);
  if (!r.ok()) return {};
  return MessageTypeId{id.ns0_numeric(), r.position()};
}

}  // namespace ua
