/*
 * Reduces a NodeId and a stored key to the same plain parts (namespace, kind, number or length,
 * bytes) and compares and hashes only those. Since both sides go through one comparison and one
 * hash, a key can be looked up by NodeId without building a second key. Identifier bytes sit in a
 * counted block: sharing raises the count, moving hands the block over, and releasing lowers the
 * count and frees the block at zero.
 */
#include "server/subscriptions/node_key.hpp"

#include <cstring>
#include <functional>
#include <string_view>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace ua::server {

namespace {

using Kind = NodeKey::Kind;

// What a key is made of: the parts a NodeId and a NodeKey are compared and hashed by.
struct Parts {
  std::uint16_t ns = 0;
  Kind kind = Kind::none;
  std::uint32_t value = 0;  // the numeric id, or the count of bytes
  const std::uint8_t* data = nullptr;

  std::string_view bytes() const {
    return data ? std::string_view(reinterpret_cast<const char*>(data), value) : std::string_view();
  }
  bool operator==(const Parts& o) const {
    // For a numeric id `value` is the whole identity; for the other kinds it is the length, so
    // unequal lengths are told apart before any bytes are read.
    return ns == o.ns && kind == o.kind && value == o.value && (kind == Kind::numeric || bytes() == o.bytes());
  }
};

Parts parts_of(const NodeId& id) {
  Parts p;
  p.ns = id.namespace_index;
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::uint32_t>) {
          p.kind = Kind::numeric;
          p.value = v;
        } else if constexpr (std::is_same_v<T, String>) {
          // A null String and an empty one both have length 0, so only the kind keeps them
          // unequal.
          p.kind = v.is_null() ? Kind::null_string : Kind::string;
          p.value = static_cast<std::uint32_t>(v.str().size());
          p.data = reinterpret_cast<const std::uint8_t*>(v.str().data());
        } else if constexpr (std::is_same_v<T, Guid>) {
          p.kind = Kind::guid;
          p.value = sizeof v.bytes;
          p.data = v.bytes;
        } else {
          p.kind = v.is_null() ? Kind::null_bytes : Kind::bytes;
          p.value = static_cast<std::uint32_t>(v.size());
          p.data = v.bytes().data();
        }
      },
      id.identifier);
  // Zero-length data may still come with a non-null pointer; clearing it keeps the constructor
  // from allocating a block for no bytes.
  if (p.kind != Kind::numeric && p.value == 0) p.data = nullptr;
  return p;
}

std::size_t hash_parts(const Parts& p) {
  // The fields do not overlap: the number takes bits 0 to 31, the kind 32 to 39, the namespace 40
  // to 55. Numeric id 5 in namespace 2 gives (2 << 40) ^ (1 << 32) ^ 5.
  const std::uint64_t head = (std::uint64_t{p.ns} << 40) ^ (std::uint64_t{static_cast<std::uint8_t>(p.kind)} << 32);
  if (p.kind == Kind::numeric) return std::hash<std::uint64_t>()(head ^ p.value);
  return std::hash<std::uint64_t>()(head) ^ std::hash<std::string_view>()(p.bytes());
}

}  // namespace

NodeKey::NodeKey(const NodeId& id) {
  const Parts p = parts_of(id);
  ns_ = p.ns;
  kind_ = p.kind;
  value_ = p.value;
  if (p.data) {
    // The count and the bytes share one allocation: a Guid takes 4 + 16 = 20 bytes.
    block_ = static_cast<Block*>(::operator new(sizeof(Block) + p.value));
    block_->holders = 1;
    std::memcpy(block_->bytes(), p.data, p.value);
  }
}

// The source becomes empty, and the holder count stays as it was because the block only changes
// owner.
NodeKey::NodeKey(NodeKey&& other) noexcept
    : ns_(other.ns_), kind_(std::exchange(other.kind_, Kind::none)), value_(other.value_),
      block_(std::exchange(other.block_, nullptr)) {}

NodeKey& NodeKey::operator=(NodeKey&& other) noexcept {
  if (this == &other) return *this;
  // This key's old hold must go before `block_` is overwritten, or its count would never reach
  // zero.
  release();
  ns_ = other.ns_;
  kind_ = std::exchange(other.kind_, Kind::none);
  value_ = other.value_;
  block_ = std::exchange(other.block_, nullptr);
  return *this;
}

NodeKey NodeKey::share() const {
  NodeKey out;
  out.ns_ = ns_;
  out.kind_ = kind_;
  out.value_ = value_;
  out.block_ = block_;
  if (block_) ++block_->holders;
  return out;
}

void NodeKey::release() {
  if (block_ && --block_->holders == 0) ::operator delete(block_);
  block_ = nullptr;
}

NodeId NodeKey::node_id() const {
  const std::uint8_t* data = bytes();
  const std::string_view text = data ? std::string_view(reinterpret_cast<const char*>(data), value_) : std::string_view();
  switch (kind_) {
    case Kind::none: return NodeId();
    case Kind::numeric: return NodeId(ns_, value_);
    case Kind::string: return NodeId(ns_, String(text));
    case Kind::null_string: return NodeId(ns_, String::null());
    case Kind::guid: {
      Guid g;
      if (data) std::memcpy(g.bytes, data, sizeof g.bytes);
      return NodeId(ns_, g);
    }
    // An empty ByteString has no block, so `data` is null and the range is empty.
    case Kind::bytes: return NodeId(ns_, ByteString(std::vector<std::uint8_t>(data, data + (data ? value_ : 0))));
    case Kind::null_bytes: return NodeId(ns_, ByteString::null());
  }
  return NodeId();
}

bool NodeKey::matches(const NodeId& id) const {
  if (kind_ == Kind::none) return false;
  return parts_of(id) == Parts{ns_, kind_, value_, bytes()};
}

std::size_t NodeKey::hash() const { return hash_parts(Parts{ns_, kind_, value_, bytes()}); }

std::size_t NodeKey::hash_of(const NodeId& id) { return hash_parts(parts_of(id)); }

}  // namespace ua::server
