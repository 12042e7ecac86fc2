#pragma once
// The states of the MQTT front end's dialogs, as their openers prepare them: publish, rebirth,
// subscribe, the connection form and discovery. At most one is open at a time.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "mqtt/engine/discover.hpp"
#include "store/profile.hpp"

namespace mqtt::ui {

// One outcome line of a dialog: its text, its icon glyph and its kind.
enum class CheckKind : std::uint8_t { alert = 0, good = 1, neutral = 2 };
struct CheckItem {
  std::string text;
  std::string glyph;
  CheckKind kind = CheckKind::neutral;
  friend bool operator==(const CheckItem&, const CheckItem&) = default;
};

// A message a dialog handed to the engine: its ticket and the frame time it left at.
struct SentMessage {
  std::uint64_t ticket = 0;
  std::int64_t at_ms = 0;
  friend bool operator==(const SentMessage&, const SentMessage&) = default;
};

// A Sparkplug metric the publish dialog writes instead of a typed payload.
struct PublishMetric {
  std::string name;            // used as typed
  std::uint32_t datatype = 0;  // the Sparkplug B datatype code: 9 Float, 11 Boolean
  std::string value;           // as typed
  // The metric's datatype in its birth, offered beside the form's own four when it is none of them.
  std::optional<std::uint32_t> birth_datatype = std::nullopt;
  friend bool operator==(const PublishMetric&, const PublishMetric&) = default;
};

struct PublishDialogState {
  std::string connection;
  std::string topic;    // sent as typed, not trimmed
  std::string payload;  // the typed payload (publish mode without a metric)
  std::string expiry_text;
  std::string content_type_text;
  std::string response_topic_text;
  std::string user_properties;  // "key=value, key=value"
  std::string confirm_text;     // typed into the live-plant confirmation
  std::optional<PublishMetric> metric;
  std::optional<SentMessage> sent;
  std::vector<CheckItem> outcome_lines;  // rebuilt each frame once sent
  std::uint8_t qos = 1;                  // any value above 2 counts as 0
  bool retain = false;
  bool clear_retained = false;  // the mode: a zero-length retained PUBLISH
  bool props_open = false;      // the properties section starts open
  bool settled = false;         // final: the footer offers only "Done"; never cleared
  friend bool operator==(const PublishDialogState&, const PublishDialogState&) = default;
};

struct RebirthDialogState {
  std::string connection;
  std::string group;
  std::string node;
  std::string confirm_text;
  std::optional<SentMessage> sent;
  std::vector<CheckItem> outcome_lines;
  bool settled = false;
  friend bool operator==(const RebirthDialogState&, const RebirthDialogState&) = default;
};

struct SubscribeDialogState {
  std::string connection;
  std::string filter;  // as typed
  std::string note;    // as typed
  std::uint8_t qos = 1;
  std::uint8_t retain_handling = 0;
  bool no_local = false;
  bool retain_as_published = false;
  friend bool operator==(const SubscribeDialogState&, const SubscribeDialogState&) = default;
};

// The states their openers start from.
inline RebirthDialogState rebirth_dialog_state(std::string connection, std::string group, std::string node) {
  RebirthDialogState s;
  s.connection = std::move(connection);
  s.group = std::move(group);
  s.node = std::move(node);
  return s;
}
inline SubscribeDialogState subscribe_dialog_state(std::string connection) {
  SubscribeDialogState s;
  s.connection = std::move(connection);
  return s;
}

enum class FormIdentity : std::uint8_t { anonymous = 0, username = 1, certificate = 2 };

// The sections of the connection form, in the order its section list shows them.
enum class ConnectionSection : std::uint8_t { general, broker, identity, tls, last_will, sparkplug, safety, advanced };

// The connection form's last test: waiting for the broker, its CONNACK, or why it failed.
struct TestRunning {
  std::string session;  // the throw-away session "test:{n}"
  std::int64_t started_ms = 0;
  friend bool operator==(const TestRunning&, const TestRunning&) = default;
};
struct TestSucceeded {
  std::string summary;  // "CONNACK 0x00 Success in {n} ms"
  std::string details;  // "session present 0 · keep alive 60 s · Receive Maximum 20"
  std::vector<std::uint8_t> connack_bytes;
  std::vector<std::pair<std::string, std::string>> rows;  // the CONNACK's properties
  friend bool operator==(const TestSucceeded&, const TestSucceeded&) = default;
};
struct TestFailed {
  std::string message;
  std::string detail;
  friend bool operator==(const TestFailed&, const TestFailed&) = default;
};
using ConnectionTestState = std::variant<TestRunning, TestSucceeded, TestFailed>;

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
  mqtt::MqttVersion version = mqtt::MqttVersion::V5;
  std::uint8_t will_qos = 1;
  std::vector<Sub> subs;
  std::optional<std::string> editing;  // the saved connection the form edits
  std::optional<std::string> error;    // the form's last refusal
  std::optional<ConnectionTestState> test;
  ConnectionSection section = ConnectionSection::general;  // the section shown
  friend bool operator==(const MqttConnectionForm&, const MqttConnectionForm&) = default;
};

struct DiscoverDialogState {
  mqtt::engine::MqttDiscovery discovery;  // its brokers kept merged and sorted by the dialog
  std::optional<std::string> simulator_address;
  std::optional<std::string> mdns_error;
  bool mdns_done = false;
  bool probe_done = false;
};

// The one dialog the MQTT front end has open.
using MqttDialog =
    std::variant<PublishDialogState, RebirthDialogState, SubscribeDialogState, MqttConnectionForm, DiscoverDialogState>;

}  // namespace mqtt::ui
