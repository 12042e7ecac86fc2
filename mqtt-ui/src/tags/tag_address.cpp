/*
 * Converts between tag addresses and their "topic · key" text, and offers addresses from what a
 * session has received. For typed text, what follows the middle dot picks the kind of address:
 * nothing gives the whole topic, a leading "$" a JSON path, and other text a Sparkplug metric. The
 * offers walk the session's Sparkplug nodes first and its plain topics second, each turned into a
 * draft by one helper and named with slugs. No state is kept between calls.
 */
#include "tags/tag_address.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "korv/text/unicode.hpp"
#include "mqtt/sparkplug/topic.hpp"

namespace mqtt::ui {
namespace {

// The UTF-8 form takes two bytes, so the parser skips the separator by its size rather than by
// one.
constexpr std::string_view middle_dot = "\xC2\xB7";

// The label ends up in the draft's detail and the id in its name; both are strings, so swapped
// arguments would compile.
korv::TagDraft choice(std::string_view connection, korv::MqttAddress address, std::string label, std::string id) {
  korv::TagDraft d;
  d.connection = std::string(connection);
  d.address = korv::TagAddress{std::move(address)};
  d.name = std::move(id);
  d.detail = std::move(label);
  return d;
}

// "plant/line1/temp" gives "temp", a topic without a slash comes back whole, and one ending in a
// slash gives an empty string.
std::string last_level(std::string_view topic) {
  const auto slash = topic.rfind('/');
  return std::string(slash == std::string_view::npos ? topic : topic.substr(slash + 1));
}

}  // namespace

std::expected<korv::MqttAddress, std::string> parse_address_text(std::string_view text) {
  // The first dot splits the text, so a later one stays in the metric or path. Without a dot,
  // substr up to npos takes the whole text as topic.
  const auto dot = text.find(middle_dot);
  const std::string_view topic = korv::text::trim_white_space(text.substr(0, dot));
  // The npos check matters: npos plus the separator's size of 2 wraps round to 1, and the topic's
  // own tail would be read as the key.
  const std::string_view rest =
      dot == std::string_view::npos ? std::string_view() : korv::text::trim_white_space(text.substr(dot + middle_dot.size()));
  if (topic.empty()) return std::unexpected(std::string("Write the topic, then \xC2\xB7 and a metric or a $.path"));
  if (topic.find_first_of("#+") != std::string_view::npos)
    return std::unexpected(fmt::format("{} is a filter: a tag names one topic", topic));
  if (rest.empty()) return korv::MqttAddress(std::string(topic));
  if (rest.front() == '$') return korv::MqttAddress::json_path(std::string(topic), std::string(rest));
  // A metric can only be found through the group and node in a Sparkplug topic, so on a plain
  // topic the message suggests the JSON path spelling instead.
  if (!mqtt::sparkplug::parse_sparkplug_topic(topic))
    return std::unexpected(fmt::format("{0} is not a Sparkplug topic: {1} cannot be a metric (write a JSON path, $.{1})",
                                       topic, rest));
  return korv::MqttAddress::sparkplug_metric(std::string(topic), std::string(rest));
}

// "Temp °C" becomes temp_c: the space writes "_", the degree sign's lead byte adds no second one,
// and its other byte is skipped. Text without ASCII letters or digits gives an empty string.
std::string tag_id_slug(std::string_view text) {
  std::string out;
  // The bytes must be unsigned: as signed char, those from 0x80 up would be negative and miss the
  // range test below.
  for (unsigned char c : text) {
    if (c >= 'A' && c <= 'Z') {
      out.push_back(static_cast<char>(c - 'A' + 'a'));
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out.push_back(static_cast<char>(c));
    } else if (c >= 0x80 && c < 0xC0) {
      continue;  // the rest of a character whose lead byte already wrote its "_"
    } else if (!out.empty() && out.back() != '_') {
      out.push_back('_');
    }
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  return out;
}

std::vector<korv::TagDraft> session_address_choices(const mqtt::engine::MqttSessionRecord& session,
                                                    std::string_view connection) {
  std::vector<korv::TagDraft> out;
  for (const auto& [key, node] : session.sparkplug.nodes) {
    // The NDATA topic stands for the node whichever message brought the metric; reading the tag
    // later uses only the group, node and device names in it.
    const std::string node_topic = fmt::format("spBv1.0/{}/NDATA/{}", node.group, node.edge_node);
    for (const auto& m : node.metrics)
      out.push_back(choice(connection, korv::MqttAddress::sparkplug_metric(node_topic, m.name),
                           fmt::format("Sparkplug metric of {}", node.edge_node),
                           fmt::format("{}.{}", tag_id_slug(node.edge_node), tag_id_slug(m.name))));
    for (const auto& [name, device] : node.devices) {
      const std::string topic = fmt::format("spBv1.0/{}/DDATA/{}/{}", node.group, node.edge_node, device.device);
      for (const auto& m : device.metrics)
        out.push_back(choice(connection, korv::MqttAddress::sparkplug_metric(topic, m.name),
                             fmt::format("Sparkplug metric of {}/{}", node.edge_node, device.device),
                             fmt::format("{}.{}", tag_id_slug(device.device), tag_id_slug(m.name))));
    }
  }
  for (const auto& [topic, entry] : session.topics) {
    // Sparkplug topics are skipped because their metrics were offered above, and a topic without a
    // last message has no members to list.
    if (!entry.last || mqtt::sparkplug::is_sparkplug_topic(topic)) continue;
    const auto& payload = entry.last->payload;
    // With exceptions turned off, a payload that is not JSON gives a discarded value, which the
    // object test below filters out.
    const auto json = nlohmann::json::parse(payload.begin(), payload.end(), nullptr, false);
    if (!json.is_object()) continue;  // nlohmann keeps members in sorted order
    for (const auto& [member, value] : json.items()) {
      if (!value.is_boolean() && !value.is_number()) continue;
      // For topic "plant/line1/temp" and member "Value" the path is "$.Value" and the name
      // "temp.value"; the slug changes only the name, never the address.
      out.push_back(choice(connection, korv::MqttAddress::json_path(topic, fmt::format("$.{}", member)),
                           fmt::format("JSON \xC2\xB7 {}", topic),
                           fmt::format("{}.{}", tag_id_slug(last_level(topic)), tag_id_slug(member))));
    }
  }
  return out;
}

std::string tag_address_label(const korv::Tag& tag) {
  const auto* a = std::get_if<korv::MqttAddress>(&tag.address.value);
  if (!a) return {};
  // The metric is used if there is one, otherwise the path; with neither, the pointer is null and
  // the bare topic is returned.
  if (const auto* key = a->metric() ? a->metric() : a->path()) return fmt::format("{} \xC2\xB7 {}", a->topic, *key);
  return a->topic;
}

}  // namespace mqtt::ui
