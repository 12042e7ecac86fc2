/*
 * Resolves a watch list against one server's NamespaceArray and sums up the outcome for the page
 * and the notices. Items and results pair up by position, so both stay in list order.
 */
#include "watch/check.hpp"

namespace opc::ui {

std::vector<UnresolvedWatchItem> unresolved_watch_items(const WatchList& list,
                                                        std::span<const ItemResolution> results) {
  std::vector<UnresolvedWatchItem> out;
  for (std::size_t i = 0; i < results.size() && i < list.items.size(); ++i) {
    const auto& value = results[i].value;
    if (std::holds_alternative<ItemResolution::Resolved>(value)) continue;
    const WatchItem& item = list.items[i];
    UnresolvedWatchItem entry;
    entry.node = watch_node_text(item.node);
    entry.text = item.label ? *item.label : entry.node;
    entry.index = i;
    if (const auto* missing = std::get_if<ItemResolution::NamespaceNotOnServer>(&value)) {
      entry.reason = "namespace " + missing->uri + " is not in this server's NamespaceArray";
    } else {
      // Only the unknown alias is left at this point; std::get would throw for an alternative
      // added to the variant without a branch here.
      entry.reason = "the alias `" + std::get<ItemResolution::UnknownAlias>(value).alias + "` is not declared";
    }
    out.push_back(std::move(entry));
  }
  return out;
}

WatchListStatus watch_list_check(const WatchList& list, const std::string& connection, const std::string& name,
                                 std::span<const std::string> namespaces) {
  const std::vector<ItemResolution> results = resolve_watch_items(list, namespaces);
  WatchListStatus status;
  status.opened_on = connection;
  status.server_name = name;
  status.not_resolved = unresolved_watch_items(list, results);
  status.total = list.items.size();
  for (const ItemResolution& r : results) {
    if (std::holds_alternative<ItemResolution::Resolved>(r.value)) ++status.resolved;
  }
  // Index 1 of an OPC UA NamespaceArray is the server's own application URI. With fewer than two
  // entries there is nothing to compare with, and a list that names no server is not flagged.
  if (namespaces.size() >= 2 && !list.application_uri.empty() && list.application_uri != namespaces[1])
    status.other_server = list.application_uri;
  return status;
}

}  // namespace opc::ui
