/*
 * Converts watch list nodes between their text, their stored form and the NodeIds of a server. A
 * stored node is in the standard namespace, names an alias of the list, or carries a namespace
 * URI; a server's namespace index is never kept, because it can differ between servers and
 * sessions. Parsing and printing work on the text alone, while the last two functions use a
 * NamespaceTable to go from a NodeId to a stored node and from stored items to NodeIds.
 */
#include "opc/watchlist/watch_node.hpp"

#include <fmt/format.h>

#include "opc/watchlist/watch_list.hpp"

namespace opc {
namespace {

// Compares ASCII ranges directly, so the result does not depend on the locale and bytes of UTF-8
// sequences are never letters.
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alias_char(char c) { return is_ascii_letter(c) || is_ascii_digit(c) || c == '_' || c == '-'; }

constexpr std::string_view index_not_stored =
    "a namespace index is not stored: write `alias:<identifier>` or `nsu=<uri>;<identifier>`";

// The pointer leads into the vector and becomes invalid when an alias is added.
const NamespaceAlias* find_alias(const std::vector<NamespaceAlias>& aliases, std::string_view alias) {
  for (const auto& a : aliases) {
    if (a.alias == alias) return &a;
  }
  return nullptr;
}

// The alias a new namespace gets: the URI's last run of alias characters, "ns" in front when it
// does not start like a name, and a number after it when the watch list already has it.
std::string new_alias_for(const std::vector<NamespaceAlias>& aliases, std::string_view uri) {
  // Overwritten by each run, so the last one stays: "urn:plant:press-4" gives "press-4", and
  // "urn:plant:4711" gives "4711", which becomes "ns4711" below.
  std::string_view base;
  for (std::size_t i = 0; i < uri.size();) {
    if (!is_alias_char(uri[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < uri.size() && is_alias_char(uri[end])) ++end;
    base = uri.substr(i, end - i);
    i = end;
  }
  std::string name = base.empty() ? std::string("ns") : std::string(base);
  if (!is_ascii_letter(name[0]) && name[0] != '_') name.insert(0, "ns");
  if (find_alias(aliases, name) == nullptr) return name;
  // Numbering starts at 2, so a second "press" becomes "press2". The loop ends because the list
  // holds finitely many aliases.
  for (std::size_t n = 2;; ++n) {
    std::string candidate = fmt::format("{}{}", name, n);
    if (find_alias(aliases, candidate) == nullptr) return candidate;
  }
}

}  // namespace

// Decides which names both the reader and the writer accept. The names built by new_alias_for
// satisfy it too.
bool is_alias_name(std::string_view text) {
  if (text.empty()) return false;
  if (!is_ascii_letter(text[0]) && text[0] != '_') return false;
  for (char c : text) {
    if (!is_alias_char(c)) return false;
  }
  return true;
}

std::string watch_node_text(const WatchNode& node) {
  struct Text {
    std::string operator()(const WatchNode::Standard& n) const { return identifier_text(n.identifier); }
    std::string operator()(const WatchNode::Alias& n) const {
      return n.alias + ":" + identifier_text(n.identifier);
    }
    std::string operator()(const WatchNode::Uri& n) const {
      return expanded_node_id_text(ExpandedNodeId{n.uri, NodeId{0, n.identifier}, 0});
    }
  };
  // The visitor needs an overload for each alternative, so adding a new kind of node fails to
  // compile until its text is defined.
  return std::visit(Text{}, node.value);
}

// Reads an identifier without a namespace. Index prefixes are refused first, with a message that
// shows the accepted forms, before the general NodeId parsers see the text.
std::expected<Identifier, std::string> parse_watch_identifier(std::string_view text) {
  if (text.starts_with("ns=") || (text.size() > 3 && text.starts_with("svr="))) {
    return std::unexpected(std::string(index_not_stored));
  }
  auto prefix = parse_ns_prefix(text, 0);
  if (!prefix) return std::unexpected(prefix.error().text());
  auto id = parse_node_id(prefix->rest, prefix->rest_offset);
  if (!id) return std::unexpected(id.error().text());
  return std::move(*id);
}

// The URI form must be tested first, since a URI usually contains colons and could be mistaken for
// the alias form.
std::expected<WatchNode, std::string> parse_watch_node(std::string_view text) {
  if (text.size() > 3 && text.starts_with("nsu=")) {
    auto node = parse_expanded_node_id(text);
    if (!node) return std::unexpected(node.error().text());
    if (!node->namespace_uri || node->namespace_uri->empty()) {
      return std::unexpected(std::string("`nsu=` without a namespace URI"));
    }
    return WatchNode{WatchNode::Uri{std::move(*node->namespace_uri), std::move(node->node.identifier)}};
  }
  const std::size_t colon = text.find(':');
  // A colon separates an alias only if no `=` stands before it. "press:s=Speed" has the alias
  // "press", while "s=Pump:Speed" is a standard identifier with a colon in its name.
  if (colon != std::string_view::npos && text.substr(0, colon).find('=') == std::string_view::npos) {
    const std::string_view alias = text.substr(0, colon);
    if (!is_alias_name(alias)) return std::unexpected(fmt::format("`{}` is not a valid namespace alias", alias));
    auto id = parse_watch_identifier(text.substr(colon + 1));
    if (!id) return std::unexpected(std::move(id.error()));
    return WatchNode{WatchNode::Alias{std::string(alias), std::move(*id)}};
  }
  auto id = parse_watch_identifier(text);
  if (!id) return std::unexpected(std::move(id.error()));
  return WatchNode{WatchNode::Standard{std::move(*id)}};
}

// May change `list`: a namespace without an alias gets a new one appended, so that the returned
// node can be resolved. An existing alias for the same URI is reused, and on an error the list
// stays as it was.
std::expected<WatchNode, NodeIdError> watch_node_from_node_id(WatchList& list, NamespaceTable table,
                                                              const NodeId& node) {
  if (node.namespace_index == 0) return WatchNode{WatchNode::Standard{node.identifier}};
  auto expanded = to_nsu_form(table, node);
  if (!expanded) return std::unexpected(std::move(expanded.error()));
  const std::string& uri = *expanded->namespace_uri;
  for (const auto& a : list.namespaces) {
    if (a.uri == uri) return WatchNode{WatchNode::Alias{a.alias, node.identifier}};
  }
  std::string alias = new_alias_for(list.namespaces, uri);
  // The alias is copied here because the next line moves it into the result.
  list.namespaces.push_back(NamespaceAlias{alias, uri});
  return WatchNode{WatchNode::Alias{std::move(alias), node.identifier}};
}

// Gives one result per item in the order of the list, so both can be matched by position. An item
// that fails does not stop the others.
std::vector<ItemResolution> resolve_watch_items(const WatchList& list, NamespaceTable table) {
  std::vector<ItemResolution> out;
  out.reserve(list.items.size());
  const auto by_uri = [&](const std::string& uri, const Identifier& id) {
    auto node = resolve_nsu(table, ExpandedNodeId{uri, NodeId{0, id}, 0});
    // Any failure to resolve the URI is reported as the namespace being absent from the server.
    if (!node) return ItemResolution{ItemResolution::NamespaceNotOnServer{uri}};
    return ItemResolution{ItemResolution::Resolved{std::move(*node)}};
  };
  for (const auto& item : list.items) {
    const WatchNode& n = item.node;
    if (const auto* s = std::get_if<WatchNode::Standard>(&n.value)) {
      // Standard items always have index 0, so the table is not needed.
      out.push_back(ItemResolution{ItemResolution::Resolved{NodeId{0, s->identifier}}});
    } else if (const auto* a = std::get_if<WatchNode::Alias>(&n.value)) {
      const NamespaceAlias* declared = find_alias(list.namespaces, a->alias);
      if (declared == nullptr) {
        out.push_back(ItemResolution{ItemResolution::UnknownAlias{a->alias}});
      } else {
        out.push_back(by_uri(declared->uri, a->identifier));
      }
    } else {
      const auto& u = std::get<WatchNode::Uri>(n.value);
      out.push_back(by_uri(u.uri, u.identifier));
    }
  }
  return out;
}

}  // namespace opc
