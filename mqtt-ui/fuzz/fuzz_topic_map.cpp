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

// Paths and units are written between quotes unescaped, and the group line ends at its first
// comma and its closing braces.
bool carried_both_ways(const TopicMapContent& content) {
  auto unescaped = [](std::string_view text) {
    return text.find("\\\"") == std::string_view::npos && text.find("\\\\") == std::string_view::npos;
  };
  if (content.group && (content.group->find(',') != std::string::npos || content.group->ends_with('}'))) return false;
  for (const Entry& e : content.entries) {
    if ((e.path && !unescaped(*e.path)) || !unescaped(e.unit)) return false;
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
