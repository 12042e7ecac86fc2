#pragma once
// The text of a ".mqmap.yaml" file, and the quoting of its values.
#include <string>
#include <string_view>

#include "topicmap/topic_map.hpp"

namespace mqtt::ui {

// The whole file: a header comment naming `file_name`, "version: 1", the broker with
// `broker_label` as its comment, the group line when a group is present, "entries:" and each
// entry's lines; every line ends with a line feed.
std::string write_topic_map(const TopicMapContent& content, std::string_view file_name, std::string_view broker_label);

// The text unchanged when it cannot be misread (not empty, no leading indicator character, no
// ": " or " #", no white space at either end); otherwise double-quoted with backslashes doubled
// and double quotes escaped.
std::string quote_map_scalar(std::string_view text);

}  // namespace mqtt::ui
