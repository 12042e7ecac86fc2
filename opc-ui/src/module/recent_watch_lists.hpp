#pragma once
// The watch-list files the user opened or saved lately, most recent first, at most eight,
// each kept with what its entry shows of the list read from it (not the list itself).
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/recent_watch.hpp"
#include "opc/watchlist/watch_list.hpp"
#include "watch/kept_list.hpp"

namespace opc::ui {

inline constexpr std::size_t recent_watch_limit = 8;

struct RememberedWatchList {
  std::filesystem::path path;
  std::string subscription;  // the list's subscription name
  std::size_t item_count = 0;
};
RememberedWatchList remembered_watch(std::filesystem::path path, const WatchList& list);
RememberedWatchList remembered_watch(std::filesystem::path path, const KeptWatchList& list);

struct RecentWatchLists {
  std::vector<std::string> order;  // path texts, most recent first, no two equal
  std::map<std::string, RememberedWatchList> lists;
};

// The path as text, characters that are not valid Unicode replaced by U+FFFD.
std::string path_key(const std::filesystem::path& path);

void remember_recent_watch(RecentWatchLists& recent, RememberedWatchList remembered);
// The entry of one path; none when the path has no remembered list.
std::optional<RecentWatch> recent_watch_entry(const RecentWatchLists& recent, std::string_view path);
std::vector<RecentWatch> collect_known_entries(const RecentWatchLists& recent);

// The start-up reload: the paths from the last to the first, each readable list remembered,
// so the first eight readable ones remain in the paths' order; unreadable ones are skipped.
RecentWatchLists reload_recent_watch(const std::vector<std::string>& paths);

}  // namespace opc::ui
