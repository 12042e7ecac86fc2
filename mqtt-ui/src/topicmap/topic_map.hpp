#pragma once
// A topic map: entries binding a topic's Sparkplug metric or JSON path to a project tag, the
// content its ".mqmap.yaml" file stores, and the loaded map the front end lists.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korv/file_stamp.hpp"

namespace mqtt::ui {

inline constexpr std::string_view topic_map_suffix = ".mqmap.yaml";

struct Entry {
  std::string topic;
  std::optional<std::string> metric;  // a Sparkplug B metric name
  std::optional<std::string> path;    // a key path into the JSON payload
  std::string tag;                    // the project tag that receives the value
  std::string unit;
  friend bool operator==(const Entry&, const Entry&) = default;
};

// The entry's debug form, as one refusal message shows it:
// Entry { topic: "a", metric: Some("m"), path: None, tag: "t", unit: "" }.
std::string entry_debug_form(const Entry& entry);

struct TopicMapContent {
  std::string broker;  // connection id of the profile the map reads from; empty: none named
  std::vector<Entry> entries;
  std::optional<std::string> group;  // the Sparkplug group; none for plain JSON topics
  friend bool operator==(const TopicMapContent&, const TopicMapContent&) = default;
};

struct MqttTopicMap {
  std::string name;        // the file name less ".mqmap.yaml"; the map's identity
  std::string title;       // the name with every "-" made a blank
  std::string shown_path;  // "~/…" under the home folder, else the whole path
  TopicMapContent saved;   // as last read or written
  TopicMapContent current; // as edited
  bool dirty = false;
  std::optional<std::filesystem::path> path;  // none for a map that exists only in memory
  // The file as last read or written, to notice an outside edit; none for a map in memory.
  std::optional<korv::FileStamp> disk;
  // The file changed on disk and the change was not taken (it came under unsaved edits, or does
  // not read as a map): nothing is written until the user overwrites or reloads.
  bool changed_on_disk = false;
  std::int64_t looked_at_ms = 0;  // when the open page last looked at the file
};

// The map name of a topic-map tab's item, "<name>.mqmap.yaml"; none for any other text.
std::optional<std::string> topic_map_name_of_item(std::string_view item);

}  // namespace mqtt::ui
