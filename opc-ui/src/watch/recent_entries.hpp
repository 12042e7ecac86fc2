#pragma once
// The recent watch-list entries of the live run rebuilt after the recent list changed.
#include <cstdint>
#include <string>
#include <vector>

#include "model/recent_watch.hpp"
#include "module/recent_watch_lists.hpp"

namespace opc::ui {

// Each recent path the table of read lists holds becomes an entry, in the recent list's order;
// a live run takes them as its entries and raises its change counter, a fixture run keeps its
// own. `paths` (what the settings keep) becomes the recent list in every run, paths never read
// included.
void refresh_recent_watch_entries(const RecentWatchLists& recent, bool live, std::vector<RecentWatch>& entries,
                                  std::uint64_t& change_counter, std::vector<std::string>& paths);

}  // namespace opc::ui
