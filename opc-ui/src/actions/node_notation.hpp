#pragma once
// How the front end writes a NodeId: the index form, the portable namespace-URI form or the
// browse path, and the keys the shell's notation choice and action ids name them by.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace opc::ui {

enum class NodeNotation : std::uint8_t { Index = 0, NamespaceUri = 1, BrowsePath = 2 };
inline constexpr std::size_t node_notation_count = 3;

// "ns", "nsu", "path".
std::string_view notation_key(NodeNotation notation);
// The notation of a key; none for any other text.
std::optional<NodeNotation> notation_of_key(std::string_view key);

}  // namespace opc::ui
