#pragma once
// The publish section's model apart from drawing: which form it takes, a topic's first form,
// the line under the payload editor, the command topic of a Sparkplug topic, and the requests
// its buttons queue.
#include <cstdint>
#include <string>
#include <string_view>

#include "mqtt/engine/records.hpp"
#include "mqtt/sparkplug/topic.hpp"
#include "actions/open_publish.hpp"
#include "store/profile.hpp"
#include "views/topics/publish_form.hpp"

namespace mqtt::ui {

// 0 the read-only note, 1 the publish box, 2 the Command box, 3 the Command box of a STATE topic.
enum class PublishSectionForm : std::uint8_t { read_only = 0, publish = 1, command = 2, state = 3 };
PublishSectionForm publish_section_form(SafetyLevel safety, std::string_view topic);

// The last payload when it is UTF-8; QoS 1 after a QoS 1 or 2 message, else 0; RETAIN off.
PublishForm initial_publish_form(const mqtt::engine::TopicEntry& topic);

// The line under the editor: "{n} bytes · JSON, Content Type application/json", "{n} bytes ·
// UTF-8 text", or the warning that the text would go out as plain text.
struct PayloadLine {
  std::string text;
  bool invalid_json = false;
  friend bool operator==(const PayloadLine&, const PayloadLine&) = default;
};
PayloadLine payload_line(std::string_view payload);

// "DCMD" for a device topic, "NCMD" otherwise; the command topic on the same node or device.
std::string_view command_type(const mqtt::sparkplug::SparkplugTopic& topic);
std::string command_topic(const mqtt::sparkplug::SparkplugTopic& topic);

OpenPublish publish_from_form(std::string connection, std::string topic, const PublishForm& form);
OpenPublish command_publish(std::string connection, std::string command_topic);
OpenPublish clear_retained_publish(std::string connection, std::string topic);

}  // namespace mqtt::ui
