/*
 * Recognises, builds and formats Sparkplug topics of three shapes: node, device and host state.
 * Parsing splits the topic into levels, checks their number and contents, and then fills the
 * result through the same builder functions other code can call. Message types are converted to
 * and from text through one table of names.
 */
#include "mqtt/sparkplug/topic.hpp"

#include <array>
#include <vector>

namespace mqtt::sparkplug {

namespace {
// The order must match the values of SparkplugMessageType, because both conversions below use the
// index as the enum value.
constexpr std::array<std::string_view, 8> type_names = {"NBIRTH", "NDEATH", "NDATA", "NCMD", "DBIRTH", "DDEATH", "DDATA", "DCMD"};
}

// The mask keeps the index inside the eight names, so an enum value of 8 would give the first one.
std::string_view message_type_name(SparkplugMessageType t) { return type_names[static_cast<std::size_t>(t) & 7]; }

std::optional<SparkplugMessageType> parse_message_type(std::string_view level) {
  for (std::size_t i = 0; i < type_names.size(); ++i)
    if (level == type_names[i]) return static_cast<SparkplugMessageType>(i);
  return std::nullopt;
}

// MQTT uses + and # as wildcards and / as the level separator, so none of them can be part of a
// level's text.
bool is_valid_topic_level(std::string_view level) {
  return !level.empty() && level.find_first_of("+#/") == std::string_view::npos;
}

SparkplugTopic sparkplug_node_topic(std::string_view group, SparkplugMessageType type, std::string_view edge_node) {
  SparkplugTopic t;
  t.shape = SparkplugTopic::Shape::Node;
  t.group = group;
  t.message_type = type;
  t.edge_node = edge_node;
  return t;
}

SparkplugTopic sparkplug_device_topic(std::string_view group, SparkplugMessageType type, std::string_view edge_node,
                                      std::string_view device) {
  // The node builder sets the shape to Node, so the shape has to be set again after it.
  SparkplugTopic t = sparkplug_node_topic(group, type, edge_node);
  t.shape = SparkplugTopic::Shape::Device;
  t.device = std::string(device);
  return t;
}

SparkplugTopic sparkplug_state_topic(std::string_view host_id) {
  SparkplugTopic t;
  t.shape = SparkplugTopic::Shape::State;
  t.host_id = host_id;
  return t;
}

std::optional<SparkplugTopic> parse_sparkplug_topic(std::string_view topic) {
  // Every Sparkplug topic has its namespace and at least two more levels: most topics a
  // session receives are told apart here, before their levels are split.
  if (!topic.starts_with("spBv1.0/")) return std::nullopt;
  std::vector<std::string_view> levels;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = topic.find('/', start);
    if (slash == std::string_view::npos) {
      levels.push_back(topic.substr(start));
      break;
    }
    levels.push_back(topic.substr(start, slash - start));
    start = slash + 1;
    // Ends the split at the seventh level, so a topic with many slashes does not grow the vector
    // further. The longest valid topic has five.
    if (levels.size() > 6) return std::nullopt;
  }
  if (levels.size() < 3 || levels[0] != "spBv1.0") return std::nullopt;
  // Tested before the message type, because a state topic has its host id where other topics have
  // the type. It also means STATE is not accepted as a group name.
  if (levels[1] == "STATE") {
    if (levels.size() == 3 && is_valid_topic_level(levels[2])) return sparkplug_state_topic(levels[2]);
    return std::nullopt;
  }
  const auto type = parse_message_type(levels[2]);
  if (!type || levels.size() < 4 || levels.size() > 5) return std::nullopt;
  if (!is_valid_topic_level(levels[1]) || !is_valid_topic_level(levels[3])) return std::nullopt;
  // Node messages need exactly four levels and device messages five: spBv1.0/G/NDATA/E is a node
  // topic, while DDATA in its place is refused without a device level.
  if (!is_device_message(*type)) {
    if (levels.size() != 4) return std::nullopt;
    return sparkplug_node_topic(levels[1], *type, levels[3]);
  }
  if (levels.size() != 5 || !is_valid_topic_level(levels[4])) return std::nullopt;
  return sparkplug_device_topic(levels[1], *type, levels[3], levels[4]);
}

// Joins the levels as they stand, without running `is_valid_topic_level` on them. A device is
// added only when the shape is Device and the member is set.
std::string format_sparkplug_topic(const SparkplugTopic& t) {
  if (t.shape == SparkplugTopic::Shape::State) return "spBv1.0/STATE/" + t.host_id;
  std::string out = "spBv1.0/" + t.group + "/" + std::string(message_type_name(t.message_type)) + "/" + t.edge_node;
  if (t.shape == SparkplugTopic::Shape::Device && t.device) out += "/" + *t.device;
  return out;
}

bool is_sparkplug_topic(std::string_view topic) { return parse_sparkplug_topic(topic).has_value(); }

}  // namespace mqtt::sparkplug
