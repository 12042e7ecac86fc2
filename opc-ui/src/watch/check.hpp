#pragma once
// How a watch list fits one server: how many items resolve there, which do not and why, and
// whether the list was written for another server.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "opc/watchlist/watch_list.hpp"

namespace opc::ui {

struct UnresolvedWatchItem {
  std::string text;  // the label, else the node as the file writes it
  std::size_t index = 0;
  std::string reason;
  std::string node;  // the node as the file writes it
  friend bool operator==(const UnresolvedWatchItem&, const UnresolvedWatchItem&) = default;
};

struct WatchListStatus {
  std::string opened_on;    // the connection id
  std::string server_name;  // the connection name
  std::vector<UnresolvedWatchItem> not_resolved;
  std::optional<std::string> other_server;  // the applicationUri the list expects, when not this one
  std::size_t total = 0;
  std::size_t resolved = 0;
  friend bool operator==(const WatchListStatus&, const WatchListStatus&) = default;
};

// The items that did not resolve, in list order.
std::vector<UnresolvedWatchItem> unresolved_watch_items(const WatchList& list,
                                                        std::span<const ItemResolution> results);
// The list against a server of this id, name and NamespaceArray. Never fails.
WatchListStatus watch_list_check(const WatchList& list, const std::string& connection, const std::string& name,
                                 std::span<const std::string> namespaces);

}  // namespace opc::ui
