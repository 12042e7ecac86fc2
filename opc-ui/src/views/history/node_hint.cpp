/*
 * Tries the text as an index-form NodeId, then as an expanded one whose namespace URI is looked up
 * in the server's list. Each failure becomes a sentence for the user, quoting the trimmed text
 * unless it is empty.
 */
#include "views/history/node_hint.hpp"

#include <fmt/format.h>

#include "opc/nodeid/namespace_table.hpp"

namespace opc::ui::views {
namespace {

// The view points into the caller's text; nothing but white space gives an empty view.
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\v\f");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\v\f");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::expected<NodeId, std::string> node_id_hint(std::string_view text, const std::vector<std::string>& namespaces) {
  const std::string_view t = trimmed(text);
  if (t.empty()) return std::unexpected(std::string("Type the NodeId of the variable to read, for example ns=2;s=Storage.T301.Level."));
  if (auto prefix = parse_ns_prefix(t, 0)) {
    // When the rest does not parse, control falls through, so the expanded parser and its message
    // cover this text too.
    if (auto id = parse_node_id(prefix->rest, prefix->rest_offset)) return NodeId{prefix->namespace_index, std::move(*id)};
  }
  auto expanded = parse_expanded_node_id(t);
  if (!expanded)
    return std::unexpected(
        fmt::format("\"{}\" is not a NodeId. Write it as ns=2;s=Tag, i=2258 or nsu=urn:example:plant;s=Tag.", t));
  auto node = resolve_nsu(NamespaceTable(namespaces), *expanded);
  if (!node) return std::unexpected(fmt::format("{} does not resolve on this server: {}.", t, node.error().text()));
  return std::move(*node);
}

}  // namespace opc::ui::views
