#pragma once
// A live subscription as a watch list to save: built from the engine's record of it (its
// intervals and counts, each item's node, sampling, queue and deadband), or the reason it
// cannot be saved.
#include <expected>
#include <span>
#include <string>
#include <unordered_map>

#include "watch/watch_open.hpp"
#include "opc/engine/subscriptions.hpp"
#include "opc/watchlist/watch_list.hpp"

namespace opc::ui {

// What the front end knows of the subscription beyond the engine's record: its name, the
// display names of its rows, and the labels and deadbands it was made with from a watch list.
struct WatchSaveSource {
  std::string name;
  std::unordered_map<NodeId, std::string, NodeIdHash> display_names;
  const WatchItemSettings* settings = nullptr;
};

// The document of the subscription against the server's NamespaceArray; the first item whose
// node cannot be written ends it with "{label} ({node}) cannot be saved: {why}".
std::expected<WatchList, std::string> watch_list_of_record(const SubscriptionRecord& record,
                                                           std::span<const std::string> namespaces,
                                                           const WatchSaveSource& source);

// The file name the save dialog offers: the name's slug, "watch-list" when it has none.
std::string watch_list_file_name(std::string_view subscription_name);

}  // namespace opc::ui
