// The recent watch-list entries rebuilt from the recent list and the lists read.
#include "watch/recent_entries.hpp"

namespace opc::ui {

void refresh_recent_watch_entries(const RecentWatchLists& recent, bool live, std::vector<RecentWatch>& entries,
                                  std::uint64_t& change_counter, std::vector<std::string>& paths) {
  std::vector<RecentWatch> known = collect_known_entries(recent);
  if (live) {
    entries = std::move(known);
    ++change_counter;
  }
  paths = recent.order;
}

}  // namespace opc::ui
