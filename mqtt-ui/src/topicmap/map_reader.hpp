#pragma once
// The line reader of ".mqmap.yaml" files, with its refusals.
#include <expected>
#include <string>
#include <string_view>

#include "topicmap/topic_map.hpp"

namespace mqtt::ui {

// Reads a map file's text line by line: "version", "broker", "sparkplug" (only its group) and
// "entries" at the top level, entries of "- topic:", "metric:", "path:", "tag:" and "unit:"
// lines at any indentation. Gives the first refusal, its line number included where it has one.
std::expected<TopicMapContent, std::string> parse_topic_map(std::string_view text);

// The value of the text after a key's colon: trimmed, a " #" comment cut (unless the text opens
// with a double quote), single quotes taken off as they are, double quotes taken off with \" and
// \\ unescaped, and a double-quoted value followed by a comment read without the comment.
std::string unquote_map_scalar(std::string_view text);

}  // namespace mqtt::ui
