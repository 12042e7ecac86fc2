#pragma once
// The request that opens the publish dialog prefilled, and the three ways it is built without a
// topic record at hand.
#include <cstdint>
#include <optional>
#include <string>

namespace mqtt::ui {

struct OpenPublish {
  std::string connection;
  std::optional<std::string> topic;
  std::optional<std::string> payload;
  bool qos_given = false;  // when clear, the dialog chooses the QoS
  std::uint8_t qos = 0;    // 0 to 2, read only when qos_given
  bool retain = false;
  bool clear_retained = false;  // the dialog opens to clear the topic's retained message
  friend bool operator==(const OpenPublish&, const OpenPublish&) = default;
};

// The "publish" action on a connection: that connection and nothing else chosen.
OpenPublish open_publish_for_connection(std::string connection);
// The retained DCMD of the developer scene "mq-retained".
OpenPublish sample_dcmd_target();
// The plain command topic of the developer scene "mq-publish".
OpenPublish sample_command_target();

}  // namespace mqtt::ui
