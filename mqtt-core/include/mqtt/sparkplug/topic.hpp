/*
 * Describes a Sparkplug topic as a plain value and declares the functions that parse such a value
 * from text, format it back and build it for a node, a device or a host state. The shape member
 * tells which of the other members carry meaning.
 */
#pragma once
// Sparkplug B topics in the namespace spBv1.0.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mqtt::sparkplug {

// The order matters: is_device_message compares the numeric value, so the device types must stay
// at 4 and above. NCMD is 3 and gives false, DBIRTH is 4 and gives true.
enum class SparkplugMessageType : std::uint8_t { NBIRTH, NDEATH, NDATA, NCMD, DBIRTH, DDEATH, DDATA, DCMD };
std::string_view message_type_name(SparkplugMessageType t);
inline bool is_device_message(SparkplugMessageType t) { return static_cast<std::uint8_t>(t) >= 4; }

struct SparkplugTopic {
  enum class Shape : std::uint8_t { Node, Device, State };
  Shape shape = Shape::Node;
  std::string group;
  SparkplugMessageType message_type = SparkplugMessageType::NBIRTH;
  std::string edge_node;
  std::optional<std::string> device;  // present exactly for device messages
  std::string host_id;               // State
  bool operator==(const SparkplugTopic&) const = default;
};

std::optional<SparkplugTopic> parse_sparkplug_topic(std::string_view topic);
std::string format_sparkplug_topic(const SparkplugTopic& t);
bool is_sparkplug_topic(std::string_view topic);

std::optional<SparkplugMessageType> parse_message_type(std::string_view level);
bool is_valid_topic_level(std::string_view level);
SparkplugTopic sparkplug_node_topic(std::string_view group, SparkplugMessageType type, std::string_view edge_node);
SparkplugTopic sparkplug_device_topic(std::string_view group, SparkplugMessageType type, std::string_view edge_node,
                                      std::string_view device);
SparkplugTopic sparkplug_state_topic(std::string_view host_id);

}  // namespace mqtt::sparkplug
