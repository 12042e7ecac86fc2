#pragma once
// The node of a watch-list item. A watch list never stores a namespace index, so that it can be
// opened against any server: a node is in namespace 0, or named through an alias the watch list
// declares for a namespace URI ("plc:s=Tank.Level"), or by its namespace URI written out
// ("nsu=urn:x;i=5").
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "opc/nodeid/namespace_table.hpp"
#include "opc/nodeid/node_id.hpp"

namespace opc {

struct WatchList;

// One alias declaration of a watch list.
struct NamespaceAlias {
  std::string alias;
  std::string uri;
  friend bool operator==(const NamespaceAlias&, const NamespaceAlias&) = default;
};

struct WatchNode {
  struct Standard {  // namespace 0
    Identifier identifier;
    friend bool operator==(const Standard&, const Standard&) = default;
  };
  struct Alias {  // the namespace the watch list declares for `alias`
    std::string alias;
    Identifier identifier;
    friend bool operator==(const Alias&, const Alias&) = default;
  };
  struct Uri {
    std::string uri;
    Identifier identifier;
    friend bool operator==(const Uri&, const Uri&) = default;
  };

  std::variant<Standard, Alias, Uri> value;
  friend bool operator==(const WatchNode&, const WatchNode&) = default;
};

// What one item means on one server.
struct ItemResolution {
  struct Resolved {
    NodeId node;
    friend bool operator==(const Resolved&, const Resolved&) = default;
  };
  struct UnknownAlias {  // the watch list does not declare the alias
    std::string alias;
    friend bool operator==(const UnknownAlias&, const UnknownAlias&) = default;
  };
  struct NamespaceNotOnServer {  // the server's namespace table does not list the URI
    std::string uri;
    friend bool operator==(const NamespaceNotOnServer&, const NamespaceNotOnServer&) = default;
  };

  std::variant<Resolved, UnknownAlias, NamespaceNotOnServer> value;
  friend bool operator==(const ItemResolution&, const ItemResolution&) = default;
};

// Not empty; an ASCII letter or "_" first, then ASCII letters, digits, "_" and "-".
bool is_alias_name(std::string_view text);

// The node as the file stores it: "i=2258", "line-4:s=Tank.Level", "nsu=urn:x%3By;i=5".
std::string watch_node_text(const WatchNode& node);

// The node of a file's text, or the message to show for the key "node".
std::expected<WatchNode, std::string> parse_watch_node(std::string_view text);

// An identifier of namespace 0 from a text that must not name a namespace index.
std::expected<Identifier, std::string> parse_watch_identifier(std::string_view text);

// The watch-list form of a node picked on a session: namespace 0 stays standard; any other
// namespace is named by the alias declared for its URI, declaring a new alias (made from the
// URI) when there is none. Fails only for a namespace outside the table, leaving the list as it
// was.
std::expected<WatchNode, NodeIdError> watch_node_from_node_id(WatchList& list, NamespaceTable table,
                                                              const NodeId& node);

// Each item's node on a session with this namespace table, in item order.
std::vector<ItemResolution> resolve_watch_items(const WatchList& list, NamespaceTable table);

}  // namespace opc
