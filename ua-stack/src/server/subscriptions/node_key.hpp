#pragma once
// NodeKey, a node's id as a monitored item keeps it for the node index: 16 bytes, a numeric id in
// place and the bytes of a String, Guid or ByteString id in one exact-size allocation, where a
// NodeId takes 56 bytes and its strings' spare capacity.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "ua/types/node_id.hpp"

namespace ua::server {

class NodeKey {
 public:
  // The identifier's type, null Strings and ByteStrings apart from empty ones.
  enum class Kind : std::uint8_t { none, numeric, string, null_string, guid, bytes, null_bytes };

  NodeKey() = default;  // empty: no node
  explicit NodeKey(const NodeId& id);
  NodeKey(NodeKey&&) = default;
  NodeKey& operator=(NodeKey&&) = default;

  bool empty() const { return kind_ == Kind::none; }
  // The id it was made from; a null NodeId when empty.
  NodeId node_id() const;
  // Whether it was made from `id` (an empty key matches none).
  bool matches(const NodeId& id) const;
  std::size_t hash() const;
  // The hash a key made from `id` has.
  static std::size_t hash_of(const NodeId& id);

 private:
  std::uint16_t ns_ = 0;
  Kind kind_ = Kind::none;
  std::uint32_t value_ = 0;
  std::unique_ptr<std::uint8_t[]> bytes_;
};

static_assert(sizeof(NodeKey) <= 16, "every monitored item holds one");

}  // namespace ua::server
