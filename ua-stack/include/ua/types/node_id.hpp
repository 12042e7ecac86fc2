#pragma once
// The NodeId and ExpandedNodeId built-in types.
#include <cstdint>
#include <variant>

#include "ua/types/strings.hpp"

namespace ua {

// A NodeId: namespace index and a numeric, String, Guid or opaque identifier. The binary codec
// picks the two-byte, four-byte or full numeric form by the value.
struct NodeId {
  std::uint16_t namespace_index = 0;
  std::variant<std::uint32_t, String, Guid, ByteString> identifier = std::uint32_t{0};

  NodeId() = default;
  NodeId(std::uint16_t ns, std::uint32_t id) : namespace_index(ns), identifier(id) {}
  NodeId(std::uint16_t ns, String id) : namespace_index(ns), identifier(std::move(id)) {}
  NodeId(std::uint16_t ns, Guid id) : namespace_index(ns), identifier(id) {}
  NodeId(std::uint16_t ns, ByteString id) : namespace_index(ns), identifier(std::move(id)) {}
  static NodeId numeric(std::uint32_t id) { return NodeId(0, id); }

  bool is_null() const {
    return namespace_index == 0 && std::holds_alternative<std::uint32_t>(identifier) &&
           std::get<std::uint32_t>(identifier) == 0;
  }
  // The numeric identifier in namespace 0, or 0.
  std::uint32_t ns0_numeric() const {
    if (namespace_index != 0) return 0;
    auto* n = std::get_if<std::uint32_t>(&identifier);
    return n ? *n : 0;
  }
  bool operator==(const NodeId&) const = default;
};

// A NodeId with an optional namespace URI (replacing the index when not null) and server index.
struct ExpandedNodeId {
  NodeId node_id;
  String namespace_uri;  // null: absent
  std::uint32_t server_index = 0;
  bool operator==(const ExpandedNodeId&) const = default;
};

}  // namespace ua
