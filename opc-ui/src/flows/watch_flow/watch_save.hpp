#pragma once
// A subscription as a watch list to save: its name and publishing interval, and one item per
// row, each node named by its namespace URI ("nsu=") so that the file fits any server.
#include <optional>
#include <span>
#include <string>

#include "live/model.hpp"
#include "opc/watchlist/watch_list.hpp"

namespace opc::ui {

// None when the subscription is not in the connection; rows whose namespace the server's
// NamespaceArray (as the engine last read it) lacks are left out.
std::optional<WatchList> watch_list_of_subscription(const LiveConnection& connection, std::uint32_t subscription,
                                                    std::span<const std::string> namespaces);

}  // namespace opc::ui
