#pragma once
// The body of the publish dialog: the message prepared and checked each frame (topic rules,
// payload, properties, the encoded preview and its size check, the read-back note) and the
// form that edits the dialog's fields and shows what was prepared.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "dialogs/dialog_states.hpp"
#include "mqtt/engine/config.hpp"
#include "mqtt/engine/records.hpp"
#include "mqtt/types.hpp"
#include "store/profile.hpp"
#include "vantry/theme.hpp"

namespace mqtt::ui {

// What was prepared of the message: kept by the dialog while what it is made from stays the
// same (`kept_publish`), so a payload of megabytes is encoded and measured once.
struct PublishPrepared {
  std::optional<std::string> topic_problem;
  std::optional<std::string> metric_problem;
  mqtt::Bytes payload;
  bool payload_json = false;
  mqtt::Properties properties;
  mqtt::Bytes packet;  // the preview PUBLISH; empty when it does not encode
  mqtt::Fields fields;
  std::vector<std::uint8_t> colours;  // each preview byte's field colour
  std::string kind_line;              // payload_kind_line of the payload
  std::optional<std::uint32_t> over_limit;  // the broker's Maximum Packet Size, when the preview exceeds it
  std::uint8_t max_qos = 2;
  bool retain_available = true;  // the broker's CONNACK Retain Available, 1 when it sent none
  bool mqtt5 = true;
  std::string last_level;
  mqtt::engine::Outgoing outgoing;
};

// The first failing topic rule's text, or none.
std::optional<std::string> publish_topic_problem(std::string_view topic);
// The text after the last "/" (all of it without one).
std::string_view topic_last_level(std::string_view topic);
// What a live-plant user types to publish: the last level, or the whole topic when the last
// level is empty (an empty confirmation must not pass).
std::string_view confirm_target(std::string_view topic);
// The QoS that goes out: the state's when it is 0 to 2, else 0.
std::uint8_t effective_qos(std::uint8_t qos);
// "{n} bytes · JSON", "… · UTF-8 text" or "… · binary".
std::string payload_kind_line(std::span<const std::uint8_t> payload, bool json);
// "  {n} bytes · {pid}flags 0x{first}" of the preview.
std::string preview_line(const PublishPrepared& prepared, std::uint8_t qos);
// The broker's limits from the session's CONNACK: Maximum QoS (2 without one) and Maximum
// Packet Size (none without one).
std::uint8_t broker_max_qos(const mqtt::engine::MqttSessionRecord* session);
bool broker_retain_available(const mqtt::engine::MqttSessionRecord* session);
std::optional<std::uint32_t> broker_max_packet_size(const mqtt::engine::MqttSessionRecord* session);
// The note under the topic: the matching subscriptions or that none matches; none without a
// session.
// A subscription as the read-back texts name it: its identifier and filter, or the filter
// alone when it has no identifier.
std::string subscription_label(const mqtt::engine::SubscriptionRow& row);
std::optional<std::string> read_back_note(const mqtt::engine::MqttSessionRecord* session, std::string_view topic);

PublishPrepared prepare_publish(const PublishDialogState& state, const MqttProfile& profile,
                                const mqtt::engine::MqttSessionRecord* session, std::int64_t now_ms);
// prepare_publish kept in the kit's memory under `id` and made again only when the topic, the
// payload, the properties' texts, QoS, RETAIN, the mode, the protocol level or the broker's
// limits change; a metric command (its payload carries the time) is made every frame. The
// reference holds until the next call with the same id.
const PublishPrepared& kept_publish(ImGuiID id, const PublishDialogState& state, const MqttProfile& profile,
                                    const mqtt::engine::MqttSessionRecord* session, std::int64_t now_ms);

// Draws the form and edits the state's fields.
void publish_form(const vantry::Palette& palette, PublishDialogState& state, const PublishPrepared& prepared,
                  const MqttProfile& profile, const mqtt::engine::MqttSessionRecord* session);

}  // namespace mqtt::ui
