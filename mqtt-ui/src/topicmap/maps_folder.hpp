#pragma once
// The folder of topic-map files: where it is, loading every map in it, the shown path of a
// file, and the project items that list the maps.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "korv/config_dir.hpp"
#include "korv/records.hpp"
#include "topicmap/topic_map.hpp"

namespace mqtt::ui {

// "<config>/mqtt/maps"; none without a configuration directory. Not created here.
std::optional<std::filesystem::path> topic_maps_dir(const std::optional<korv::ConfigDir>& dir = korv::config_dir());

// A ".mqmap.yaml" file of the folder that was left out: its name and why ("line 3: unknown
// key colour", "not UTF-8 text", or the read error).
struct RefusedTopicMap {
  std::string file_name;
  std::string reason;
  friend bool operator==(const RefusedTopicMap&, const RefusedTopicMap&) = default;
};

// Every readable map of the folder's ".mqmap.yaml" files, sorted by name byte for byte; files
// that cannot be read or are refused are left out of the list and, when `refused` is given,
// named there in name order; an unreadable folder gives an empty list.
std::vector<MqttTopicMap> load_topic_maps(const std::filesystem::path& folder, std::vector<RefusedTopicMap>* refused = nullptr);

// The problem that tells of a refused map file (severity error; the file's name as detail,
// the reason with its line below).
korv::Problem refused_map_problem(const RefusedTopicMap& refused);

// "~/" and the rest when the path lies below HOME, else the whole path.
std::string home_path_text(const std::filesystem::path& path);

// One "Topic map" item per map, in list order, counting the current entries.
std::vector<korv::ProjectItem> project_items(const std::vector<MqttTopicMap>& maps);

}  // namespace mqtt::ui
