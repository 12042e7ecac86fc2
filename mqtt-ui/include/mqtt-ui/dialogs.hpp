#pragma once
// The states of the MQTT front end's dialogs, as their openers prepare them: publish, rebirth,
// subscribe, the connection form and discovery. At most one is open at a time.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "mqtt/engine/discover.hpp"
#include "store/profile.hpp"

namespace mqtt::ui {

// A Sparkplug metric the publish dialog proposes for a command topic.
struct PublishMetric {
  std::string name;
  std::uint32_t datatype = 0;  // the Sparkplug B datatype code: 9 Float, 11 Boolean
  std::string value;
  friend bool operator==(const PublishMetric&, const PublishMetric&) = default;
};

struct PublishDialogState {
  std::string connection;
  std::string topic;
  std::string payload;
  std::string message;  // the dialog's own status line, empty at first
  std::string user_properties;
  std::optional<PublishMetric> metric;
  std::uint8_t qos = 1;
  bool retain = false;
  bool clear_retained = false;
  friend bool operator==(const PublishDialogState&, const PublishDialogState&) = default;
};

struct RebirthDialogState {
  std::string connection;
  std::string group;
  std::string node;
  std::string message;
  std::optional<std::uint64_t> request;  // the sent Rebirth's key, once sent
  friend bool operator==(const RebirthDialogState&, const RebirthDialogState&) = default;
};

struct SubscribeDialogState {
  std::string connection;
  std::string filter;
  std::string message;
  std::uint8_t qos = 0;
  std::uint8_t no_local = 0;
  std::uint8_t retain_as_published = 1;
  std::uint8_t retain_handling = 0;
  friend bool operator==(const SubscribeDialogState&, const SubscribeDialogState&) = default;
};

enum class FormIdentity : std::uint8_t { anonymous = 0, username = 1, certificate = 2 };

// The New or Edit connection form; numbers as decimal text, an unset optional number empty.
struct MqttConnectionForm {
  struct Texts {
    std::string name, site, color, url, client_id, session_expiry, keep_alive, user, password, cert, key, ca, server_name,
        tls_min, will_topic, will_payload, primary_host, receive_maximum, maximum_packet_size, topic_alias_maximum;
    friend bool operator==(const Texts&, const Texts&) = default;
  };
  struct Switches {
    bool clean = true, tls_verify = true, will_on = false, will_retain = true, sparkplug_on = true,
         primary_host_on = false, request_problem_info = true, send_topic_aliases = true;
    friend bool operator==(const Switches&, const Switches&) = default;
  };
  Texts texts;
  Switches switches;
  FormIdentity identity = FormIdentity::anonymous;
  SafetyLevel safety = SafetyLevel::bench;
  std::uint8_t version = 5;
  std::uint8_t will_qos = 1;
  std::vector<Sub> subs;
  std::optional<std::string> editing;  // the saved connection the form edits
  std::optional<std::string> error;    // the form's last refusal
  friend bool operator==(const MqttConnectionForm&, const MqttConnectionForm&) = default;
};

struct DiscoverDialogState {
  mqtt::engine::MqttDiscovery discovery;
  std::optional<std::string> simulator_address;
};

// 0 publish, 1 rebirth, 2 subscribe, 3 connection form, 4 discover.
using MqttDialog =
    std::variant<PublishDialogState, RebirthDialogState, SubscribeDialogState, MqttConnectionForm, DiscoverDialogState>;

}  // namespace mqtt::ui
