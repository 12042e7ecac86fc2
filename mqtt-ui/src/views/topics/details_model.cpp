/*
 * Turns the engine's records of one topic into the texts, notices and chart samples of the topic
 * inspector. Nothing is kept between calls, and the current time is passed in as now_ms.
 * sparkplug_identity comes first, since the notices and the gateway lag take its result. For the
 * chart, ordered_points brings either kind of history into one sample list, which
 * sample_two_minutes spreads over fixed one-second slots. Missing data gives an empty optional, an
 * empty text or NaN, not an error.
 */
#include "views/topics/details_model.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "views/sparkplug/sparkplug_model.hpp"
#include "korv/text/durations.hpp"
#include "korv/text/unicode.hpp"
#include "mqtt/engine/queries.hpp"
#include "mqtt/sparkplug/payload.hpp"
#include "mqtt/sparkplug/value.hpp"
#include "model/text/texts.hpp"
#include "model/text/value_cells.hpp"
#include "views/sparkplug/json_tree.hpp"
#include "views/topics/topics_model.hpp"

namespace mqtt::ui {

using mqtt::engine::TopicEntry;
using mqtt::sparkplug::SparkplugMessageType;

namespace {

constexpr std::int64_t two_minutes_ms = 120'000;

// The view does not own the bytes, so it may be used only while the message stays alive and
// unchanged.
mqtt::ByteView bytes_of(const mqtt::engine::LastMessage& last) {
  return mqtt::ByteView(last.payload.data(), last.payload.size());
}

}  // namespace

// Resolves in steps and stops at the first that fails: a topic that is not Sparkplug, or is a
// STATE topic, leaves both pointers null, and an unknown node leaves the device null. The pointers
// lead into the session's own records, so the result must not outlive them or be kept across a
// change to them.
SparkplugIdentity sparkplug_identity(const mqtt::engine::MqttSessionRecord& session, std::string_view topic) {
  SparkplugIdentity id;
  id.topic = mqtt::sparkplug::parse_sparkplug_topic(topic);
  if (!id.node_or_device()) return id;
  id.node = mqtt::engine::find_sparkplug_node(session.sparkplug, id.topic->group, id.topic->edge_node);
  if (id.node && id.device_topic() && id.topic->device)
    if (auto it = id.node->devices.find(*id.topic->device); it != id.node->devices.end()) id.device = &it->second;
  return id;
}

std::optional<NoticeText> retained_command_notice(const TopicEntry& topic, const SparkplugIdentity& id) {
  if (!topic.retained_command) return std::nullopt;
  const bool sparkplug = id.node_or_device();
  const std::string kind = sparkplug ? std::string(mqtt::sparkplug::message_type_name(id.topic->message_type)) : "command";
  const std::string recipient = sparkplug ? id.topic->edge_node : "the edge node";
  std::string metrics;
  // The metrics are an extra: without a last message, or with a payload that does not decode, the
  // notice still appears, just without the list.
  if (topic.last)
    if (auto payload = mqtt::sparkplug::read_sparkplug_payload(bytes_of(*topic.last))) {
      for (const auto& m : payload->metrics) {
        if (!metrics.empty()) metrics += ", ";
        // A missing or unknown datatype is passed on as 0, so the value cell is never asked to
        // format by a type number it may not know.
        const std::uint32_t type = m.datatype && mqtt::sparkplug::is_known_datatype(*m.datatype) ? *m.datatype : 0;
        const ValueCell cell = metric_value_cell(mqtt::sparkplug::metric_typed_value(m, std::nullopt), type);
        metrics += fmt::format("{} = {}", m.name ? *m.name : "?", cell.text);
      }
    }
  std::string suffix;
  if (!metrics.empty()) {
    const std::string target = !sparkplug ? std::string() : id.topic->device ? *id.topic->device : id.topic->edge_node;
    suffix = fmt::format(": {} for {}", metrics, target);
  }
  return NoticeText{"Retained command.",
                    fmt::format("The broker keeps this {} and hands it to {} on every reconnect{}. Sparkplug commands "
                                "must never be retained.",
                                kind, recipient, suffix)};
}

// Needs a device record that is offline and has a recorded death time. With now_ms = 600000, a
// death at 540000 and last data at 480000, the text gives the death as one minute ago and the
// values as two minutes old; without last data the second age is left out.
std::optional<NoticeText> dead_device_notice(const SparkplugIdentity& id, std::int64_t now_ms) {
  if (!id.device_topic() || !id.device || id.device->online) return std::nullopt;
  if (id.node && birth_unseen(*id.node, *id.device)) return std::nullopt;  // unknown, not dead
  if (!id.device->died_ms) return std::nullopt;  // unknown, not dead
  const std::int64_t t = static_cast<std::int64_t>(*id.device->died_ms);
  std::string old;
  if (id.device->last_data_ms)
    old = fmt::format(", {} old", korv::age_text(now_ms - static_cast<std::int64_t>(*id.device->last_data_ms)));
  return NoticeText{fmt::format("{} is dead.", id.device->device),
                    fmt::format("{} at {} ({} ago): {}. The values below are the last ones published{}.",
                                death_message(*id.device), time_of_day_s(t), korv::age_text(now_ms - t),
                                id.device->died_with_node ? "the edge node went down with it" : "the gateway lost the controller",
                                old)};
}

std::pair<std::string, std::string> received_texts(const mqtt::engine::LastMessage& last, std::int64_t now_ms) {
  return {time_of_day_ms(last.time_ms), fmt::format(" \u00b7 {} ago", korv::age_text(now_ms - last.time_ms))};
}

std::pair<std::string, std::string> qos_retain_texts(const TopicEntry& topic) {
  if (!topic.last) return {};
  std::string note;
  // Two separate facts meet here: retained_present says the broker holds a copy, and the RETAIN
  // flag says whether the last message was that copy or a live one. With no copy held the note
  // stays empty.
  if (topic.retained_present)
    note = topic.last->retain ? " \u00b7 the broker's retained copy" : " \u00b7 retained on the broker, forwarded live with RETAIN 0";
  return {fmt::format("{} \u00b7 RETAIN {}", topic.last->qos, topic.last->retain ? 1 : 0), std::move(note)};
}

std::vector<SubscriptionLine> subscription_lines(const mqtt::engine::MqttSessionRecord& session,
                                                const mqtt::engine::TopicEntry& topic) {
  std::vector<SubscriptionLine> out;
  for (const auto& row : session.subscription_rows) {
    if (!mqtt::engine::delivered_through(row, topic)) continue;
    // Without an identifier the text starts with a space, which the trim below removes: identifier
    // 7 with "a/#" gives "7 a/#", and no identifier gives "a/#".
    const std::string text = row.identifier ? fmt::format("{} {}", *row.identifier, row.filter) : fmt::format(" {}", row.filter);
    out.push_back({std::string(korv::text::trim_white_space(text)), row.identifier});
  }
  return out;
}

std::pair<std::string, std::string> messages_texts(const TopicEntry& topic, std::int64_t now_ms) {
  return {korv::group_digits(topic.messages), fmt::format(" \u00b7 {:.2f}/s \u00b7 last 30 s", topic_rate(topic, now_ms))};
}

std::optional<std::uint64_t> gateway_lag_ms(const SparkplugIdentity& id, const mqtt::engine::LastMessage& last) {
  if (!id.node_or_device() || id.topic->message_type != SparkplugMessageType::DDATA) return std::nullopt;
  auto payload = mqtt::sparkplug::read_sparkplug_payload(bytes_of(last));
  if (!payload || payload->metrics.empty() || !payload->timestamp || !payload->metrics.front().timestamp) return std::nullopt;
  const std::uint64_t sent = *payload->timestamp, read = *payload->metrics.front().timestamp;
  // The stamps are unsigned, so subtracting a later reading would wrap to a huge lag; such a
  // payload gives none. Sent at 5000 and read at 4200 gives 800, and equal stamps give 0.
  if (sent < read) return std::nullopt;
  return sent - read;
}

// Keeps the order of the packet and gives a repeated property, such as a User Property, one line
// for each occurrence. An id of 3 is written " 0x03".
std::vector<PropertyLine> property_lines(const mqtt::Properties& properties) {
  std::vector<PropertyLine> out;
  for (const auto& p : properties) {
    if (p.kind == mqtt::PropertyKind::PayloadFormatIndicator) continue;
    out.push_back({std::string(mqtt::property_name(p.kind)), mqtt::property_value_text(p),
                   fmt::format(" 0x{:02X}", mqtt::property_descriptor(p.kind).id)});
  }
  return out;
}

// The returned pointers lead into device.metrics and hold only until that list changes. Sparkplug
// numbers its integer and floating types 1 to 10, so Boolean and String drop out, as does a metric
// whose datatype is missing.
std::vector<const mqtt::engine::MetricState*> chartable_metrics(const mqtt::engine::SparkplugDevice& device) {
  std::vector<const mqtt::engine::MetricState*> out;
  for (const auto& m : device.metrics)
    if (m.datatype && *m.datatype >= 1 && *m.datatype <= 10 && m.name != "alarm_code" && !m.name.starts_with("bdSeq"))
      out.push_back(&m);
  return out;
}

std::string value_series_name(std::span<const std::uint8_t> payload) {
  const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
  const auto value = parse_json_node(text);
  if (!value || value->kind != JsonNode::Kind::object) return "value";
  for (const auto& member : value->children) {
    if (member.value.kind != JsonNode::Kind::number || member.key == "ts") continue;
    const std::string& number = member.value.text;
    double v = 0;
    const auto r = std::from_chars(number.data(), number.data() + number.size(), v);
    // The whole text must convert, and a number too large for a double is passed over for the next
    // member. For {"ts":1,"name":"a","temp":21.5} the result is "$.temp".
    if (r.ec == std::errc() && r.ptr == number.data() + number.size()) return fmt::format("$.{}", member.key);
  }
  return "value";
}

std::string topic_map_unit(const std::vector<MqttTopicMap>& maps, std::string_view topic, std::string_view name) {
  for (const auto& map : maps)
    for (const auto& e : map.current.entries)
      if (e.topic == topic && (e.metric == name || e.path == name)) {
        if (!e.unit.empty()) return e.unit;
        // Leaves only the inner loop: the first matching entry speaks for its map, and if its unit
        // is empty the search goes on with the next map.
        break;
      }
  return {};
}

// Copies in the container's order without sorting, so the container must already run from oldest
// to newest, as sample_two_minutes requires.
std::vector<TimeSample> ordered_points(const std::deque<mqtt::engine::TopicSample>& samples) {
  std::vector<TimeSample> out;
  out.reserve(samples.size());
  for (const auto& s : samples) out.push_back({s.time_ms, s.value});
  return out;
}

std::vector<TimeSample> ordered_points(const mqtt::engine::BoundedRing<mqtt::engine::HistoryPoint>& history) {
  std::vector<TimeSample> out;
  out.reserve(history.size());
  for (const auto& p : history) out.push_back({static_cast<std::int64_t>(p.time_ms), p.value});
  return out;
}

std::array<float, 120> sample_two_minutes(std::span<const TimeSample> samples, std::int64_t now_ms) {
  std::array<float, 120> out;
  out.fill(std::numeric_limits<float>::quiet_NaN());
  // Carried across the slots, so the samples are walked only once; this works because both the
  // samples and the slot times ascend.
  std::size_t next = 0;
  std::optional<double> held, first;
  for (std::size_t j = 0; j < out.size(); ++j) {
    // Slot 0 stands at now − 119 s and slot 119 at now. Samples from before the window are
    // consumed at slot 0, where the latest of them becomes the held value.
    const std::int64_t t = now_ms - 119'000 + 1'000 * static_cast<std::int64_t>(j);
    while (next < samples.size() && samples[next].time_ms <= t) held = samples[next++].value;
    if (held) {
      out[j] = static_cast<float>(*held);
      if (!first) first = held;
    }
  }
  // Fills the slots before the first sample. With now_ms = 200000 and a single sample of 5 at
  // 150000, slot 69 is the first to hold it, and slots 0 to 68 get 5 here.
  if (first)
    for (auto& v : out) {
      if (!std::isnan(v)) break;
      v = static_cast<float>(*first);
    }
  return out;
}

// Tells fresh data from an old value that sample_two_minutes merely carries through the window.
// The bound is strict, so a sample exactly 120000 ms old does not count.
bool has_recent_sample(std::span<const TimeSample> samples, std::int64_t now_ms) {
  for (const auto& s : samples)
    if (s.time_ms > now_ms - two_minutes_ms) return true;
  return false;
}

// A NaN slot also gives 1, since it fails the finite test: {2, 3} gives 0, {2, 2.5} gives 1, and
// an empty span gives 0.
unsigned chart_decimals(std::span<const float> values) {
  for (float v : values)
    if (!std::isfinite(v) || v != std::trunc(v)) return 1;
  return 0;
}

}  // namespace mqtt::ui
