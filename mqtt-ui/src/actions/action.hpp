#pragma once
// The MQTT action ids ("verb:argument") that menus, notes, problems, the palette and the shell
// carry, read once into one small struct per action.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "views/page_key.hpp"

namespace mqtt::ui {

namespace action {
// "map:{map}": the topic map's tab.
struct OpenTopicMap {
  std::string map;
  friend bool operator==(const OpenTopicMap&, const OpenTopicMap&) = default;
};
// "sim": the bench broker, started or connected.
struct StartSimulator {
  friend bool operator==(const StartSimulator&, const StartSimulator&) = default;
};
// "subs:{connection}:{identifier}": the subscriptions page, on the Subscription Identifier when
// the text is one.
struct OpenSubscriptions {
  std::string connection;
  std::optional<std::uint32_t> identifier;
  friend bool operator==(const OpenSubscriptions&, const OpenSubscriptions&) = default;
};
// "open:{connection}:{page name}" and "session:{connection}".
struct OpenPage {
  std::string connection;
  PageKind page = PageKind::session;
  friend bool operator==(const OpenPage&, const OpenPage&) = default;
};
// "topic:{connection}:{topic}": the topics page on the topic.
struct OpenTopic {
  std::string connection;
  std::string topic;
  friend bool operator==(const OpenTopic&, const OpenTopic&) = default;
};
// "sparkplug:{connection}:{item}": the Sparkplug page on an edge node or a device.
struct OpenSparkplug {
  std::string connection;
  std::string item;
  friend bool operator==(const OpenSparkplug&, const OpenSparkplug&) = default;
};
// "edit:{connection}".
struct EditConnection {
  std::string connection;
  friend bool operator==(const EditConnection&, const EditConnection&) = default;
};
// "delete:{connection}".
struct DeleteConnection {
  std::string connection;
  friend bool operator==(const DeleteConnection&, const DeleteConnection&) = default;
};
// "record:{connection}": the shell starts or stops its recording.
struct ToggleRecording {
  std::string connection;
  friend bool operator==(const ToggleRecording&, const ToggleRecording&) = default;
};
// "connect:{connection}".
struct Connect {
  std::string connection;
  friend bool operator==(const Connect&, const Connect&) = default;
};
// "disconnect:{connection}".
struct Disconnect {
  std::string connection;
  friend bool operator==(const Disconnect&, const Disconnect&) = default;
};
// "publish:{connection}": the publish dialog with nothing chosen.
struct Publish {
  std::string connection;
  friend bool operator==(const Publish&, const Publish&) = default;
};
// "rebirth:{connection}:{edge node}": the rebirth dialog.
struct Rebirth {
  std::string connection;
  std::string node;
  friend bool operator==(const Rebirth&, const Rebirth&) = default;
};
// "discover": the discover dialog.
struct Discover {
  friend bool operator==(const Discover&, const Discover&) = default;
};
// "certs" (any argument): the Certificates side view.
struct ShowCertificates {
  friend bool operator==(const ShowCertificates&, const ShowCertificates&) = default;
};
// "recording:{folder}": the tab of a saved recording.
struct OpenRecording {
  std::string folder;
  friend bool operator==(const OpenRecording&, const OpenRecording&) = default;
};
}  // namespace action

using MqttAction =
    std::variant<action::OpenTopicMap, action::StartSimulator, action::OpenSubscriptions, action::OpenPage,
                 action::OpenTopic, action::OpenSparkplug, action::EditConnection, action::DeleteConnection,
                 action::ToggleRecording, action::Connect, action::Disconnect, action::Publish, action::Rebirth,
                 action::Discover, action::ShowCertificates, action::OpenRecording>;

// The action an id names; none for an unknown verb, and for a verb whose argument lacks a part
// it needs ("subs", "topic", "sparkplug" and "rebirth" without a second part, "open" without a
// page name, "recording" without a colon).
std::optional<MqttAction> parse_action(std::string_view id);

}  // namespace mqtt::ui
