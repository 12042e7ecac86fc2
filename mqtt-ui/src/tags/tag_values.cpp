// Live values of project tags on MQTT topics, from what the engine has received: a JSON value
// of a topic's latest payload, or a Sparkplug B metric with the liveness of its node or device.
#include "tags/tag_values.hpp"

#include <fmt/format.h>

#include <limits>

#include "mqtt/engine/certificate_texts.hpp"
#include "mqtt/engine/map_entry.hpp"
#include "mqtt/engine/queries.hpp"
#include "mqtt/engine/sparkplug.hpp"
#include "mqtt/sparkplug/topic.hpp"
#include "mqtt/sparkplug/value.hpp"
#include "model/text/value_cells.hpp"
#include "views/sparkplug/sparkplug_model.hpp"
#include "model/text/texts.hpp"

namespace mqtt::ui {
namespace {

// There is no message to take a time from, so the reading is stamped with the time of asking.
korv::TagValue missing(std::string note, std::int64_t now_ms) {
  korv::TagValue v;
  v.message = std::move(note);
  v.time_ms = now_ms;
  v.status = korv::ValueStatus::no_value;
  return v;
}

korv::TagValue json_value(const mqtt::engine::MqttSessionRecord& s, const korv::MqttAddress& a, std::int64_t now_ms) {
  // An address without a path reads the whole payload, as the root "$".
  const std::string_view path = a.path() ? std::string_view(*a.path()) : std::string_view("$");
  const auto r = mqtt::engine::resolve_map_entry(s.topics, a.topic, path, now_ms, 15'000);
  korv::TagValue v;
  v.message = r.note;
  v.stale = r.stale;
  v.time_ms = r.found ? r.received_ms : now_ms;
  if (r.has_source_time) v.source_time_ms = r.source_time_ms;
  using mqtt::engine::MapValueKind;
  // The kind must match what the variant holds, since std::get throws otherwise. A boolean comes
  // from its own flag, and None leaves the value unset.
  switch (r.kind) {
    case MapValueKind::Boolean: v.value = r.flag; break;
    case MapValueKind::Integer: v.value = std::get<std::int64_t>(r.value); break;
    case MapValueKind::Number: v.value = std::get<double>(r.value); break;
    case MapValueKind::Text: v.value = std::get<std::string>(r.value); break;
    case MapValueKind::None: break;
  }
  const bool has_value = r.kind != MapValueKind::None;
  // Having no value outranks being stale: a stale entry without a value is no_value, not
  // uncertain.
  v.status = !has_value ? korv::ValueStatus::no_value : r.stale ? korv::ValueStatus::uncertain : korv::ValueStatus::good;
  return v;
}

// Division drops the remainder: 59,999 ms gives "59 s", 60,000 ms "1 min" and 7,199,999 ms "1 h".
// A time ahead of now counts as 0 s.
std::string death_age_text(std::int64_t age_ms) {
  if (age_ms < 0) age_ms = 0;
  if (age_ms < 60'000) return fmt::format("{} s", age_ms / 1000);
  if (age_ms < 3'600'000) return fmt::format("{} min", age_ms / 60'000);
  return fmt::format("{} h", age_ms / 3'600'000);
}

// Looks up the node, then the metric, returning a reading with its own message at the first step
// that fails. Liveness is settled before the value, because it decides the message and the status.
// The address must hold a metric, which tag_reading checks before calling.
korv::TagValue metric_value(const mqtt::engine::MqttSessionRecord& s, const korv::MqttAddress& a, std::int64_t now_ms) {
  using mqtt::sparkplug::SparkplugTopic;
  const std::string& name = *a.metric();
  // Apart from refusing STATE, the message type in the topic plays no part: NBIRTH and NDATA
  // topics of one node read the same metric.
  const auto topic = mqtt::sparkplug::parse_sparkplug_topic(a.topic);
  if (!topic || topic->shape == SparkplugTopic::Shape::State)
    return missing(fmt::format("{} is not a Sparkplug topic", a.topic), now_ms);
  const auto* node = mqtt::engine::find_sparkplug_node(s.sparkplug, topic->group, topic->edge_node);
  if (!node) return missing(fmt::format("no NBIRTH of {} seen on this connection", topic->edge_node), now_ms);
  // The view points into the parsed topic, which must stay alive while it is used.
  const std::optional<std::string_view> device =
      topic->device ? std::optional<std::string_view>(*topic->device) : std::nullopt;
  const auto* metric = mqtt::engine::find_sparkplug_metric(*node, device, name);
  if (!metric)
    return missing(fmt::format("{} is not in the {} of {}", name, device ? "DBIRTH" : "NBIRTH",
                               device ? *topic->device : topic->edge_node),
                   now_ms);
  const auto& latest = metric->latest;
  // All three must be absent. A metric received as null has a receive time, so it passes on and is
  // reported as null further down.
  if (latest.received_ms == 0 && !latest.raw && !latest.value)
    return missing(fmt::format("{} has no value yet", name), now_ms);

  bool alive = node->online;
  bool unseen = birth_unseen(*node);
  // When the source last spoke, as a plain pair: GCC 12 misreads an optional here.
  bool has_last = node->last_message_ms.has_value();
  std::uint64_t last_ms = node->last_message_ms.value_or(0);
  if (device) {
    const auto it = node->devices.find(*topic->device);
    if (it == node->devices.end()) {
      // A device without an entry counts as dead and drops the node's time, which leads to the
      // "waiting for its birth" message.
      alive = false;
      has_last = false;
    } else {
      // A device is alive only while its node is too, so a node's death makes the values of all
      // its devices stale.
      alive = alive && it->second.online;
      unseen = birth_unseen(*node, it->second);
      // The device's own data time replaces the node's; without one, the node's last message time
      // stays in use.
      if (it->second.last_data_ms) {
        has_last = true;
        last_ms = *it->second.last_data_ms;
      }
    }
  }
  korv::TagValue v;
  // A dead source does not end the lookup: the last value is still filled in below, but marked
  // stale and so uncertain.
  if (!alive) {
    v.stale = true;
    const std::string& source = device ? *topic->device : topic->edge_node;
    // An online node means the device itself died, hence DDEATH; an offline node gives NDEATH for
    // its devices too. With now at 200,000 ms and the last time at 75,000 ms, the age of 125,000
    // ms reads "2 min".
    if (has_last && !unseen)
      v.message = fmt::format("{} {} ago: {} is dead, its last value is stale", node->online ? "DDEATH" : "NDEATH",
                              death_age_text(now_ms - static_cast<std::int64_t>(last_ms)), source);
    else
      v.message = fmt::format("{} is offline: waiting for its birth", source);
  }
  bool has_value = true;
  if (!latest.value) {
    has_value = false;
    // A message about a dead source is kept, as it tells more than the null does.
    if (!v.message) v.message = "null (is_null)";
  } else {
    using V = mqtt::sparkplug::SparkplugValue;
    const auto& value = *latest.value;
    switch (value.kind()) {
      case V::Int: v.value = std::get<std::int64_t>(value.v); break;
      case V::UInt: {
        const auto u = std::get<std::uint64_t>(value.v);
        // The tag value gets a signed integer where it fits. Above 9,223,372,036,854,775,807 it
        // becomes a double, which keeps the size but may lose the last digits.
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) v.value = static_cast<double>(u);
        else v.value = static_cast<std::int64_t>(u);
        break;
      }
      case V::Float:
        v.value = static_cast<double>(std::get<float>(value.v));
        // Widening shows digits the source never sent: a float 0.1 becomes about
        // 0.100000001490116. The note is therefore made from the float itself.
        v.note = float_text(std::get<float>(value.v), true);
        break;
      case V::Double: {
        const double d = std::get<double>(value.v);
        v.value = d;
        // The flag is true when the number survives a trip through float unchanged: 0.5 does, 0.1
        // does not.
        v.note = float_text(d, static_cast<double>(static_cast<float>(d)) == d);
        break;
      }
      case V::Boolean: v.value = std::get<bool>(value.v); break;
      case V::String: v.value = std::get<std::string>(value.v); break;
      case V::Bytes: v.value = std::get<mqtt::Bytes>(value.v); break;
      // Kinds without a case of their own are shown as text.
      default: v.value = mqtt::sparkplug::dataset_value_text(value); break;
    }
  }
  v.source_time_ms = latest.timestamp_ms;
  // A receive time of 0 means none was recorded, so the time of asking stands in.
  v.time_ms = latest.received_ms != 0 ? static_cast<std::int64_t>(latest.received_ms) : now_ms;
  if (latest.raw) v.raw = mqtt::engine::metric_wire_value_text(*latest.raw);
  v.status = !has_value ? korv::ValueStatus::no_value : v.stale ? korv::ValueStatus::uncertain : korv::ValueStatus::good;
  return v;
}

}  // namespace

// An empty result means the tag is not an MQTT one or its connection has no session. Other
// failures come back as a reading with no_value and a message.
std::optional<korv::TagValue> tag_reading(const mqtt::engine::MqttSharedModel& model, const korv::Tag& tag,
                                          std::int64_t now_ms) {
  const auto* address = std::get_if<korv::MqttAddress>(&tag.address.value);
  if (!address) return std::nullopt;
  const auto* s = mqtt::engine::find_session_by_id(model.sessions, tag.connection);
  if (!s) return std::nullopt;
  // An address with neither metric nor path also takes the JSON branch, where it reads the whole
  // payload.
  return address->metric() ? metric_value(*s, *address, now_ms) : json_value(*s, *address, now_ms);
}

}  // namespace mqtt::ui
