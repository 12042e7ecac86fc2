#pragma once
// NodeKey, a node's id as a monitored item keeps it for the node index: 16 bytes, a numeric id in
// place and the bytes of a String, Guid or ByteString id in one exact-size allocation, where a
// NodeId takes 56 bytes and its strings' spare capacity. The items of one node share that
// allocation (`share`), counted, so a node watched by thousands of items holds its bytes once.
// Keys are made, shared and dropped on the server's thread only: the count is not atomic.
#include <cstddef>
#include <cstdint>

#include "ua/types/node_id.hpp"

namespace ua::server {

class NodeKey {
 public:
  // The identifier's type, null Strings and ByteStrings apart from empty ones.
  enum class Kind : std::uint8_t { none, numeric, string, null_string, guid, bytes, null_bytes };

  NodeKey() = default;  // empty: no node
  explicit NodeKey(const NodeId& id);
  NodeKey(NodeKey&& other) noexcept;
  NodeKey& operator=(NodeKey&& other) noexcept;
  NodeKey(const NodeKey&) = delete;
  NodeKey& operator=(const NodeKey&) = delete;
  ~NodeKey() { release(); }

  // A key of the same node holding the same bytes as this one.
  NodeKey share() const;

  bool empty() const { return kind_ == Kind::none; }
  // The id it was made from; a null NodeId when empty.
  NodeId node_id() const;
  // Whether it was made from `id` (an empty key matches none).
  bool matches(const NodeId& id) const;
  std::size_t hash() const;
  // The hash a key made from `id` has.
  static std::size_t hash_of(const NodeId& id);

 private:
  // The bytes of the identifier behind the count of the keys holding them.
  struct Block {
    std::uint32_t holders;
    std::uint8_t* bytes() { return reinterpret_cast<std::uint8_t*>(this + 1); }
  };
  const std::uint8_t* bytes() const { return block_ ? block_->bytes() : nullptr; }
  void release();

  std::uint16_t ns_ = 0;
  Kind kind_ = Kind::none;
  std::uint32_t value_ = 0;
  Block* block_ = nullptr;
};

static_assert(sizeof(NodeKey) <= 16, "every monitored item holds one");

}  // namespace ua::server
