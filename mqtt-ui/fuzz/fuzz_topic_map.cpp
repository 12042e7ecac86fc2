// Topic-map file text: reading never crashes, and a map that reads is written and read again
// to the same content whenever its values are ones the file format carries both ways.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "topicmap/map_reader.hpp"
#include "topicmap/map_writer.hpp"

namespace {

using namespace mqtt::ui;

// Paths and units are written between quotes unescaped, the group line ends at its first
// comma and its closing braces, and a line break inside a value is written as a blank (the
// reader splits lines at LF only, so a lone CR can reach a value).
bool carried_both_ways(const TopicMapContent& content) {
  auto unescaped = [](std::string_view text) {
    return text.find("\\\"") == std::string_view::npos && text.find("\\\\") == std::string_view::npos;
  };
  auto one_line = [](std::string_view text) { return text.find('\r') == std::string_view::npos; };
  if (content.group && (content.group->find(',') != std::string::npos || content.group->ends_with('}'))) return false;
  if (!one_line(content.broker) || (content.group && !one_line(*content.group))) return false;
  for (const Entry& e : content.entries) {
    if ((e.path && !unescaped(*e.path)) || !unescaped(e.unit)) return false;
    if (!one_line(e.topic) || !one_line(e.tag) || !one_line(e.unit)) return false;
    if ((e.metric && !one_line(*e.metric)) || (e.path && !one_line(*e.path))) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)unquote_map_scalar(text);
  auto map = parse_topic_map(text);
  if (!map) return 0;
  const std::string written = write_topic_map(*map, "fuzz.mqmap.yaml", "label");
  if (!carried_both_ways(*map)) return 0;
  auto again = parse_topic_map(written);
  if (!again || !(*again == *map)) std::abort();
  if (write_topic_map(*again, "fuzz.mqmap.yaml", "label") != written) std::abort();
  return 0;
}
