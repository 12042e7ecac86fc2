/*
 * Decides what the publish box offers for a topic and builds the publish requests, without drawing
 * or sending anything. The safety level and the topic's shape pick the kind of section, the last
 * message fills the form, and the form or a command topic becomes an OpenPublish for the caller to
 * pass on.
 */
#include "views/topics/publish_model.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "korv/text/unicode.hpp"
#include "mqtt/payload.hpp"

namespace mqtt::ui {

using mqtt::sparkplug::SparkplugTopic;

PublishSectionForm publish_section_form(SafetyLevel safety, std::string_view topic) {
  // Checked before the topic is parsed, so read-only wins on Sparkplug topics too.
  if (safety == SafetyLevel::read_only) return PublishSectionForm::read_only;
  const auto sp = mqtt::sparkplug::parse_sparkplug_topic(topic);
  if (!sp) return PublishSectionForm::publish;
  return sp->shape == SparkplugTopic::Shape::State ? PublishSectionForm::state : PublishSectionForm::command;
}

PublishForm initial_publish_form(const mqtt::engine::TopicEntry& topic) {
  PublishForm form;
  if (!topic.last) return form;
  const std::string_view text(reinterpret_cast<const char*>(topic.last->payload.data()), topic.last->payload.size());
  // A payload kept only in part is not offered again: it would go out as its start alone.
  if (topic.last->cut == 0 && korv::text::is_valid_utf8(text)) form.payload = std::string(text);
  // QoS 2 is lowered to 1, so a form starts with 0 or 1. RETAIN is not taken over from the message
  // and stays 0.
  form.qos = topic.last->qos >= 1 ? 1 : 0;
  return form;
}

// Text that looks like JSON but does not parse sets the flag and a warning; it is not refused. For
// {"a":1} the line starts with 7 bytes.
PayloadLine payload_line(std::string_view payload) {
  const mqtt::ByteView bytes(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size());
  if (mqtt::looks_like_json(bytes)) {
    if (!nlohmann::json::accept(payload)) return {"Not valid JSON; it would go out as plain text", true};
    return {fmt::format("{} bytes \u00b7 JSON, Content Type application/json", payload.size()), false};
  }
  return {fmt::format("{} bytes \u00b7 UTF-8 text", payload.size()), false};
}

std::string_view command_type(const SparkplugTopic& topic) {
  return topic.shape == SparkplugTopic::Shape::Device ? "DCMD" : "NCMD";
}

// Device D under edge node E in group G gives spBv1.0/G/DCMD/E/D; any other shape gives
// spBv1.0/G/NCMD/E.
std::string command_topic(const SparkplugTopic& topic) {
  const std::string device = topic.shape == SparkplugTopic::Shape::Device && topic.device ? fmt::format("/{}", *topic.device) : "";
  return fmt::format("spBv1.0/{}/{}/{}{}", topic.group, command_type(topic), topic.edge_node, device);
}

OpenPublish publish_from_form(std::string connection, std::string topic, const PublishForm& form) {
  return OpenPublish{std::move(connection), std::move(topic), form.payload, true, form.qos, form.retain != 0, false};
}

OpenPublish command_publish(std::string connection, std::string command_topic) {
  return OpenPublish{std::move(connection), std::move(command_topic), std::nullopt, false, 0, false, false};
}

// No payload with RETAIN set, since in MQTT a retained message of zero length removes the one the
// broker keeps.
OpenPublish clear_retained_publish(std::string connection, std::string topic) {
  return OpenPublish{std::move(connection), std::move(topic), std::nullopt, true, 1, true, true};
}

}  // namespace mqtt::ui
