#pragma once
// The OPC UA node identifier of the whole OPC UA side, its three text notations (namespace
// index, namespace URI, expanded with a server index) and their parsers.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace opc {

using ByteString = std::vector<std::uint8_t>;

struct Guid {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  // The fourth group of the text form (2 bytes) then the fifth (6 bytes), most significant first.
  std::array<std::uint8_t, 8> data4{};
  friend bool operator==(const Guid&, const Guid&) = default;
};

// "72962B91-FA75-4AE6-8D28-B404DC7DAF63": upper case, zero-filled, 8-4-4-4-12.
std::string guid_text(const Guid& guid);

enum class IdentifierKind : std::uint8_t { Numeric = 0, String = 1, Guid = 2, Opaque = 3 };

// The four identifier kinds in tag order: Numeric, String, Guid, Opaque.
using Identifier = std::variant<std::uint32_t, std::string, Guid, ByteString>;

struct NodeId {
  std::uint16_t namespace_index = 0;
  Identifier identifier = std::uint32_t{0};

  static NodeId numeric(std::uint16_t ns, std::uint32_t id) { return {ns, Identifier{std::in_place_index<0>, id}}; }
  static NodeId string(std::uint16_t ns, std::string text) {
    return {ns, Identifier{std::in_place_index<1>, std::move(text)}};
  }
  static NodeId guid(std::uint16_t ns, Guid g) { return {ns, Identifier{std::in_place_index<2>, g}}; }
  static NodeId opaque(std::uint16_t ns, ByteString bytes) {
    return {ns, Identifier{std::in_place_index<3>, std::move(bytes)}};
  }

  IdentifierKind kind() const { return static_cast<IdentifierKind>(identifier.index()); }
  // The numeric identifier, or nullopt for the other kinds.
  std::optional<std::uint32_t> numeric_id() const {
    if (auto* n = std::get_if<0>(&identifier)) return *n;
    return std::nullopt;
  }
  friend bool operator==(const NodeId&, const NodeId&) = default;
};

struct ExpandedNodeId {
  std::optional<std::string> namespace_uri;  // when present, node.namespace_index is ignored
  NodeId node;
  std::uint32_t server_index = 0;  // 0 is the local server
  friend bool operator==(const ExpandedNodeId&, const ExpandedNodeId&) = default;
};

// The one error of the NodeId parsers and namespace-table conversions.
struct NodeIdError {
  enum class Kind : std::uint8_t {
    ExpectedFound,             // "byte {p}: expected {what}, found {c}"
    ExpectedEnd,               // "byte {p}: input ends, expected {what}"
    Invalid,                   // "byte {p}: invalid {what}"
    NamespaceUriNotInTable,    // "namespace URI {uri} is not in the namespace table"
    NamespaceIndexNotInTable,  // "namespace index {n} is not in the namespace table"
    ServerIndexNotLocal,       // "server index {n} is not the local server"
  };
  Kind kind = Kind::Invalid;
  std::string_view what;  // one of the fixed texts
  std::size_t position = 0;
  char32_t found = 0;
  std::string uri;
  std::uint32_t index = 0;

  std::string text() const;
  friend bool operator==(const NodeIdError&, const NodeIdError&) = default;
};

// Text output.
std::string identifier_text(const Identifier& identifier);
std::string node_id_text(const NodeId& node);
std::string expanded_node_id_text(const ExpandedNodeId& node);
// The developer form: NodeId { namespace: 2, identifier: Numeric(5) }.
std::string node_id_debug_text(const NodeId& node);

// Text input. Offsets are byte offsets into the whole text the caller typed.
std::expected<NodeId, NodeIdError> node_id_from_text(std::string_view text);

struct NsPrefix {
  std::string_view rest;
  std::size_t rest_offset = 0;
  std::uint16_t namespace_index = 0;
};
std::expected<NsPrefix, NodeIdError> parse_ns_prefix(std::string_view text, std::size_t offset);
std::expected<Identifier, NodeIdError> parse_node_id(std::string_view text, std::size_t offset);
std::expected<ExpandedNodeId, NodeIdError> parse_expanded_node_id(std::string_view text);

struct SemicolonSplit {
  std::string_view head;
  std::string_view rest;
  std::size_t rest_offset = 0;
};
std::expected<SemicolonSplit, NodeIdError> split_at_semicolon(std::string_view text, std::size_t offset);

}  // namespace opc

template <>
struct std::hash<opc::NodeId> {
  std::size_t operator()(const opc::NodeId& node) const noexcept;
};
