// Loading the maps folder and listing its maps.
#include "topicmap/maps_folder.hpp"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "korv/log.hpp"
#include "korv/file_stamp.hpp"
#include "korv/read_file.hpp"
#include "korv/text/unicode.hpp"
#include "topicmap/map_reader.hpp"

namespace mqtt::ui {
namespace {

std::string title_of(std::string_view name) {
  std::string title(name);
  std::ranges::replace(title, '-', ' ');
  return title;
}

}  // namespace

std::optional<std::filesystem::path> topic_maps_dir(const std::optional<korv::ConfigDir>& dir) {
  if (!dir) return std::nullopt;
  return dir->config / "mqtt" / "maps";
}

std::vector<MqttTopicMap> load_topic_maps(const std::filesystem::path& folder, std::vector<RefusedTopicMap>* refused) {
  std::vector<MqttTopicMap> maps;
  std::vector<RefusedTopicMap> left_out;
  std::error_code ec;
  // The error_code form does not throw. A folder that is missing or cannot be opened ends the load
  // here, with no log line and `refused` not written to.
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return maps;
  // A failing increment sets the iterator to the end, so the maps read up to then are kept and
  // still sorted below.
  for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const std::string file_name = it->path().filename().native();
    // Other files are passed over without a word; only files with the map suffix can end up in the
    // refused list.
    if (!korv::text::is_valid_utf8(file_name) || !file_name.ends_with(topic_map_suffix)) continue;
    auto read = korv::read_stamped_file(it->path());
    if (!read) {
      left_out.push_back({file_name, std::move(read.error())});
      continue;
    }
    if (!korv::text::is_valid_utf8(read->text)) {
      left_out.push_back({file_name, "not UTF-8 text"});
      continue;
    }
    auto content = parse_topic_map(read->text);
    if (!content) {
      left_out.push_back({file_name, std::move(content.error())});
      continue;
    }
    MqttTopicMap map;
    map.name = file_name.substr(0, file_name.size() - topic_map_suffix.size());
    map.title = title_of(map.name);
    map.shown_path = home_path_text(it->path());
    // Copy first, move second: both sides start out equal, and the moved-from content is not read
    // again.
    map.saved = *content;
    map.current = std::move(*content);
    map.path = it->path();
    map.disk = read->stamp;
    maps.push_back(std::move(map));
  }
  // A directory is listed in no set order, so both lists are sorted to come out the same on each
  // load.
  std::ranges::stable_sort(maps, {}, &MqttTopicMap::name);
  std::ranges::stable_sort(left_out, {}, &RefusedTopicMap::file_name);
  // Logs before the list is moved out below, so refusals reach the log even when the caller passes
  // no `refused`.
  for (const RefusedTopicMap& r : left_out)
    korv::log_warn("mqtt", "topic map not read", {{"file", r.file_name}, {"reason", r.reason}});
  if (refused) *refused = std::move(left_out);
  return maps;
}

korv::Problem refused_map_problem(const RefusedTopicMap& refused) {
  korv::Problem p;
  p.title = "Topic map not read";
  p.detail = refused.file_name;
  p.more.push_back(refused.reason);
  p.severity = korv::Severity::error;
  return p;
}

std::string home_path_text(const std::filesystem::path& path) {
  const char* home = std::getenv("HOME");
  if (home && *home) {
    // Works on the path text alone and does not touch the disk. With HOME=/home/u, /home/u/maps/a
    // gives ~/maps/a, while /srv/a gives ../../srv/a and is shown whole, as is HOME itself. The
    // empty check comes first because *begin() needs an element.
    const std::filesystem::path relative = path.lexically_relative(home);
    if (!relative.empty() && relative != "." && *relative.begin() != "..") return "~/" + relative.string();
  }
  return path.string();
}

std::vector<korv::ProjectItem> project_items(const std::vector<MqttTopicMap>& maps) {
  std::vector<korv::ProjectItem> items;
  items.reserve(maps.size());
  for (const MqttTopicMap& map : maps) {
    korv::ProjectItem item;
    item.kind_label = "Topic map";
    item.file_name = map.name + std::string(topic_map_suffix);
    item.title = map.title;
    // Taken from the edited content, like the count below, so unsaved changes show in the list.
    item.used_by = map.current.broker;
    item.count = map.current.entries.size();
    item.kind = korv::kind_mqtt;
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace mqtt::ui
