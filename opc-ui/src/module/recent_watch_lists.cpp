/*
 * Keeps two structures in step: a vector of path texts that gives the order, and a map from the
 * same texts to what an entry shows. Remembering a list updates both in one call, and the start-up
 * reload builds its result through that same call. The entries are read back by walking the vector
 * and looking each text up in the map.
 */
#include "module/recent_watch_lists.hpp"

#include <algorithm>
#include <limits>

#include "korv/text/unicode.hpp"
#include "store/watch_jobs.hpp"

namespace opc::ui {

std::string path_key(const std::filesystem::path& path) { return korv::text::sanitize_utf8(path.native()); }

RememberedWatchList remembered_watch(std::filesystem::path path, const WatchList& list) {
  return {std::move(path), list.subscription.name, list.items.size()};
}

RememberedWatchList remembered_watch(std::filesystem::path path, const KeptWatchList& list) {
  return {std::move(path), list.subscription.name, list.size()};
}

void remember_recent_watch(RecentWatchLists& recent, RememberedWatchList remembered) {
  std::string key = path_key(remembered.path);
  // Erased before the insert, so a path remembered again moves to the front instead of appearing
  // twice.
  std::erase(recent.order, key);
  recent.order.insert(recent.order.begin(), key);
  // With eight kept, a ninth path cuts the oldest text here, and the erase_if below then drops its
  // map entry.
  if (recent.order.size() > recent_watch_limit) recent.order.resize(recent_watch_limit);
  recent.lists.insert_or_assign(key, std::move(remembered));
  std::erase_if(recent.lists, [&](const auto& entry) {
    return std::find(recent.order.begin(), recent.order.end(), entry.first) == recent.order.end();
  });
}

std::optional<RecentWatch> recent_watch_entry(const RecentWatchLists& recent, std::string_view path) {
  auto it = recent.lists.find(std::string(path));
  if (it == recent.lists.end()) return std::nullopt;
  const RememberedWatchList& r = it->second;
  RecentWatch entry;
  entry.path = it->first;
  entry.file_name = path_key(r.path.filename());
  entry.subscription = r.subscription;
  // A count too large for 32 bits stays at the maximum; a plain cast would turn 4294967296 into 0.
  entry.item_count =
      static_cast<std::uint32_t>(std::min<std::size_t>(r.item_count, std::numeric_limits<std::uint32_t>::max()));
  return entry;
}

std::vector<RecentWatch> collect_known_entries(const RecentWatchLists& recent) {
  std::vector<RecentWatch> out;
  for (const std::string& key : recent.order) {
    if (auto entry = recent_watch_entry(recent, key)) out.push_back(std::move(*entry));
  }
  return out;
}

RecentWatchLists reload_recent_watch(const std::vector<std::string>& paths) {
  RecentWatchLists recent;
  // Each call puts its path in front, so A, B, C are remembered as C, B, A and A ends up first.
  for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
    // Read as a page reads it: in steps, the memory of the reading given back after.
    const WatchLoadOutcome loaded = load_watch_list(*it, false);
    if (!loaded.list) continue;
    remember_recent_watch(recent, remembered_watch(std::filesystem::path(*it), *loaded.list));
  }
  return recent;
}

}  // namespace opc::ui
