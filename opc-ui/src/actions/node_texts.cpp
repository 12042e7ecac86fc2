/*
 * Parses NodeId texts and writes nodes back in a chosen notation. address_label_text joins both
 * directions: it parses a tag's stored text against its connection's namespace array and rewrites
 * the node, and returns the stored text when the connection is not found or the parse fails. The
 * writer in turn falls back to the index form when the chosen one cannot be made.
 */
#include "actions/node_texts.hpp"

#include "opc/nodeid/namespace_table.hpp"
#include "korv/text/unicode.hpp"
#include "model/texts.hpp"
#include "actions/slots.hpp"
#include "tags/tag_addresses.hpp"

namespace opc::ui {

namespace {


// The browse path a subscription item or the address-space tree recorded for the node.
std::optional<std::string> known_browse_path(const LiveConnection& c, const NodeId& node) {
  // Subscription rows are asked before the address-space index.
  for (const SubscriptionModel& sub : c.subscriptions) {
    for (const SubscriptionRow& row : sub.rows) {
      if (row.node == node) {
        if (row.browse_path.empty()) return std::nullopt;
        return browse_path_text(row.browse_path);
      }
    }
  }
  if (c.node_index) {
    auto it = c.node_index->nodes.find(node);
    if (it != c.node_index->nodes.end() && it->second.path) return browse_path_text(*it->second.path);
  }
  return std::nullopt;
}

}  // namespace

std::string address_label_text(const LiveModel& model, const korv::Tag& tag, NodeNotation notation) {
  const auto* ua = std::get_if<korv::OpcUaAddress>(&tag.address.value);
  if (ua == nullptr) return {};
  const LiveConnection* c = find_connection(model, tag.connection);
  if (c == nullptr) return ua->node;
  static const std::vector<std::string> none;
  const std::vector<std::string>& namespaces = c->namespaces ? *c->namespaces : none;
  auto node = resolve_node_id_text(ua->node, namespaces);
  if (!node) return ua->node;
  // The browse path is looked up only for the notation that shows it, since the search may walk
  // all rows of the connection's subscriptions.
  return node_id_notation_text(*node, notation, namespaces, notation == NodeNotation::BrowsePath ? known_browse_path(*c, *node) : std::nullopt);
}

std::expected<NodeId, std::string> resolve_node_id_text(std::string_view text, const std::vector<std::string>& namespaces) {
  text = korv::text::trim_white_space(text);
  // Only this form needs the array: with `urn:plant` at index 2, `nsu=urn:plant;s=Speed` becomes
  // the node `ns=2;s=Speed`. An index-form text is taken as it stands, without a check against the
  // array.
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

std::string node_id_notation_text(const NodeId& node, NodeNotation notation, const std::vector<std::string>& namespaces,
                                  const std::optional<std::string>& browse_path) {
  // Namespace 0 is the OPC UA namespace on every server, so its index form is portable already and
  // `i=85` stays as it is.
  if (notation == NodeNotation::NamespaceUri && node.namespace_index != 0) {
    if (auto portable = node_id_nsu_text(namespaces, node)) return *portable;
  }
  if (notation == NodeNotation::BrowsePath && browse_path) return *browse_path;
  return node_id_text(node);
}

}  // namespace opc::ui
