/*
 * Converts between node ids and their texts. Parsing can fail and hands back the parser's or
 * resolver's error text, while display always yields a text.
 */
#include "opc/ui/app/node_texts.hpp"

#include "opc/nodeid/namespace_table.hpp"
#include "opc/ui/app/tag_addresses.hpp"

namespace opc::ui {

std::expected<NodeId, std::string> resolve_node_id_text(std::string_view text, const std::vector<std::string>& namespaces) {
  // The nsu= form names a namespace by URI, so its index has to be looked up in this server's
  // table.
  if (text.starts_with("nsu=")) {
    auto expanded = parse_expanded_node_id(text);
    if (!expanded) return std::unexpected(expanded.error().text());
    auto node = resolve_nsu(NamespaceTable(namespaces), *expanded);
    if (!node) return std::unexpected(node.error().text());
    return *node;
  }
  auto node = node_id_from_text(text);
  if (!node) return std::unexpected(node.error().text());
  return *node;
}

// Notation 1 asks for the URI form and 2 for the browse path; if that form is not available, the
// plain id is shown.
std::string node_id_notation_text(const NodeId& node, std::uint8_t notation, const std::vector<std::string>& namespaces,
                                  const std::optional<std::string>& browse_path) {
  if (notation == 1 && node.namespace_index != 0) {
    if (auto portable = node_id_nsu_text(namespaces, node)) return *portable;
  }
  if (notation == 2 && browse_path) return *browse_path;
  return node_id_text(node);
}

}  // namespace opc::ui
