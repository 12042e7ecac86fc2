/*
 * Turns a notation into its key and back through one array indexed by the enum's value, so the
 * keys must stay in the enum's order.
 */
#include "actions/node_notation.hpp"

#include <array>

namespace opc::ui {
namespace {

constexpr std::array<std::string_view, node_notation_count> keys{"ns", "nsu", "path"};

}  // namespace

std::string_view notation_key(NodeNotation notation) { return keys[static_cast<std::size_t>(notation)]; }

std::optional<NodeNotation> notation_of_key(std::string_view key) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == key) return static_cast<NodeNotation>(i);
  }
  return std::nullopt;
}

}  // namespace opc::ui
