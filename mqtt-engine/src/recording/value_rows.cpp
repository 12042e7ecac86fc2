// The value rows and event rows of recorded messages and their CSV lines.
#include <cmath>
#include <fmt/format.h>
#include <map>

#include "korv/text/csv.hpp"
#include "korv/text/shortest_decimal.hpp"
#include "korv/text/unicode.hpp"
#include "mqtt/decode.hpp"
#include "mqtt/engine/payload_number.hpp"
#include "mqtt/engine/recording/direction.hpp"
#include "mqtt/engine/recording/rows.hpp"
#include "mqtt/payload.hpp"
#include "mqtt/sparkplug/payload.hpp"
#include "mqtt/sparkplug/topic.hpp"
#include "mqtt/sparkplug/value.hpp"
#include "recording/exact_json.hpp"
#include "recording/json_rows.hpp"

namespace mqtt::engine {
namespace {

using sparkplug::SparkplugMessageType;
using sparkplug::SparkplugTopic;

// The value column: a String as itself (the views' quotes are no part of it).
std::string value_text(const sparkplug::SparkplugValue& value) { return cut_value_text(sparkplug::value_own_text(value)); }

// The number column: integers with all their digits, a Float as a float, a Boolean as 1 or 0,
// a DateTime as its milliseconds; none for other kinds or a value that is not finite.
std::optional<std::string> number_cell(const sparkplug::SparkplugValue& value) {
  using V = sparkplug::SparkplugValue;
  // std::get throws if the alternative held does not match the kind, so each case must name the
  // type stored for that kind.
  switch (value.kind()) {
    case V::Int: return fmt::format("{}", std::get<std::int64_t>(value.v));
    case V::UInt: return fmt::format("{}", std::get<std::uint64_t>(value.v));
    case V::Float: {
      const float f = std::get<float>(value.v);
      // NaN and the infinities have no decimal form, so the cell stays empty while the value
      // column still carries their text.
      if (!std::isfinite(f)) return std::nullopt;
      // The float is not widened first: 0.1f taken as a double is 0.10000000149011612, digits that
      // a Float never held.
      return korv::text::shortest_decimal(f);
    }
    case V::Double: return finite_number_text(std::get<double>(value.v));
    case V::Boolean: return std::get<bool>(value.v) ? "1" : "0";
    case V::DateTime: return fmt::format("{}", std::get<sparkplug::DateTime>(value.v).ms);
    default: return std::nullopt;
  }
}

// Only a "ts" member at the top level counts. A string goes through the timestamp parser, an
// integer is taken as milliseconds as it stands, and a fraction, a Boolean, null or an integer
// above INT64_MAX gives no source time.
std::optional<std::int64_t> json_source_time(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  auto ts = value.find("ts");
  if (ts == value.end()) return std::nullopt;
  if (ts->is_string()) return parse_timestamp_ms(ts->get_ref<const std::string&>());
  // is_number_integer is also true for unsigned values, so those are left to the range check
  // below. Without that, 9223372036854775808 would come out as a negative time.
  if (ts->is_number_integer() && !ts->is_number_unsigned()) return ts->get<std::int64_t>();
  if (ts->is_number_unsigned() && ts->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
    return static_cast<std::int64_t>(ts->get<std::uint64_t>());
  return std::nullopt;
}

// Fills what the rows of one message share. The metric, value, number, type and source time stay
// at their defaults until the caller sets them, and the topic is copied, so the caller's text may
// be a temporary.
ValueRow base_row(std::string_view topic, std::string_view dir, std::uint64_t time) {
  ValueRow r;
  r.topic = std::string(topic);
  r.dir = dir;
  r.time = time;
  return r;
}

// Tries the readings from the strictest to the loosest: JSON, UTF-8 text, then bytes in hex. Each
// message leaves at least one row, whatever its payload holds.
void plain_rows(std::vector<ValueRow>& rows, std::string_view topic, ByteView payload, std::uint64_t time, std::string_view dir) {
  ValueRow r = base_row(topic, dir, time);
  // An empty payload still gets a row, with no value, so that the message itself shows in the
  // recording.
  if (payload.empty()) {
    r.type = "text";
    rows.push_back(std::move(r));
    return;
  }
  const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
  if (looks_like_json(payload)) {
    auto value = parse_json_exact(text);
    // Looking like JSON is not enough: a payload such as {on} that does not parse falls through to
    // the text row below.
    if (!value.is_discarded()) {
      // Read once from the whole document and put on the row of each leaf, since the leaves no
      // longer know the object they came from.
      const auto source_time = json_source_time(value);
      std::vector<JsonValueRow> leaves;
      json_value_rows(value, "$", 0, leaves);
      for (auto& leaf : leaves) {
        ValueRow row = base_row(topic, dir, time);
        row.metric = std::move(leaf.path);
        row.value = cut_value_text(leaf.text);
        row.number = std::move(leaf.number);
        row.type = "json";
        row.source_time = source_time;
        rows.push_back(std::move(row));
      }
      // A document that yields no leaves does not return here; it goes on and is kept whole as one
      // text row.
      if (!leaves.empty()) return;
    }
  }
  if (korv::text::is_valid_utf8(text)) {
    r.type = "text";
    r.value = cut_value_text(text);
    // Text that is wholly a value stays in the value column too; the number column is filled in
    // addition, and only when text_number finds a number that is finite.
    if (const auto n = text_number(text)) r.number = finite_number_text(*n);
  } else {
    r.type = "bytes";
    r.value = cut_value_text(payload_hex_text(payload));
  }
  rows.push_back(std::move(r));
}

void sparkplug_rows(std::vector<ValueRow>& rows, SparkplugHostView& view, const SparkplugTopic& t, std::string_view topic,
                    ByteView payload, std::uint64_t time, std::string_view dir, bool apply) {
  // Runs before everything else for two reasons: the alias and datatype lookups below read the
  // view, and the early return for deaths, STATE and empty payloads must not keep such a message
  // from reaching it.
  if (apply) (void)sparkplug_apply_message(view, t, payload, time);
  if (t.shape == SparkplugTopic::Shape::State || t.message_type == SparkplugMessageType::NDEATH ||
      t.message_type == SparkplugMessageType::DDEATH || payload.empty())
    return;
  auto decoded = sparkplug::read_sparkplug_payload(payload);
  // A payload that is not readable Sparkplug is kept as one row of hex, with no metric and no
  // source time.
  if (!decoded) {
    ValueRow r = base_row(topic, dir, time);
    r.type = "bytes";
    r.value = cut_value_text(payload_hex_text(payload));
    rows.push_back(std::move(r));
    return;
  }
  // Null when the view does not know the node. The aliases then stay empty, and a datatype can
  // come only from the metric itself.
  const SparkplugEdgeNode* node = find_sparkplug_node(view, t.group, t.edge_node);
  // One map serves the node and its devices, as Sparkplug aliases are unique within an edge node.
  // Devices are added last, so a device's name would replace a node's under the same number.
  std::map<std::uint64_t, std::string> aliases;
  if (node) {
    for (const auto& m : node->metrics)
      if (m.alias) aliases[*m.alias] = m.name;
    for (const auto& [id, device] : node->devices)
      for (const auto& m : device.metrics)
        if (m.alias) aliases[*m.alias] = m.name;
  }
  for (const sparkplug::Metric& metric : decoded->metrics) {
    ValueRow r = base_row(topic, dir, time);
    // The metric's own name wins, then the name known for its alias. A metric with only alias 7 is
    // written as "alias 7" when the view has no name for it.
    if (metric.name) {
      r.metric = *metric.name;
    } else if (metric.alias) {
      auto a = aliases.find(*metric.alias);
      r.metric = a != aliases.end() ? a->second : fmt::format("alias {}", *metric.alias);
    } else {
      r.metric = "no name";
    }
    std::optional<std::uint32_t> datatype;
    // A known datatype in the metric itself is preferred; otherwise the one in the view is used.
    // That lookup goes by r.metric, so the name must be settled before this step.
    if (metric.datatype && sparkplug::is_known_datatype(*metric.datatype)) {
      datatype = *metric.datatype;
    } else if (node) {
      const std::optional<std::string_view> device = t.device ? std::optional<std::string_view>(*t.device) : std::nullopt;
      if (const MetricState* state = find_sparkplug_metric(*node, device, r.metric); state && state->datatype)
        datatype = *state->datatype;
    }
    if (datatype) r.type = sparkplug::datatype_name(*datatype);
    // A metric without its own timestamp takes the payload's. A stamp above INT64_MAX does not fit
    // the signed column and is left out.
    const auto stamp = metric.timestamp ? metric.timestamp : decoded->timestamp;
    if (stamp && *stamp <= static_cast<std::uint64_t>(INT64_MAX)) r.source_time = static_cast<std::int64_t>(*stamp);
    // An explicit null is written as the word, while a value that cannot be read with the datatype
    // leaves both the value and the number empty.
    if (metric.is_null) {
      r.value = "null";
    } else if (auto value = sparkplug::metric_typed_value(metric, datatype)) {
      r.value = value_text(*value);
      r.number = number_cell(*value);
    }
    rows.push_back(std::move(r));
  }
}

void time_field(std::string& out, std::uint64_t ms) { out += sparkplug::rfc3339_ms(ms); }

}  // namespace

// The topic alone decides the reading: one that parses as Sparkplug is never tried as plain JSON
// or text. The view is changed only for such topics, and only when apply is set.
std::vector<ValueRow> message_value_rows(SparkplugHostView& view, std::string_view topic, ByteView payload, std::uint64_t time,
                                         std::string_view dir, bool apply) {
  std::vector<ValueRow> rows;
  if (auto t = sparkplug::parse_sparkplug_topic(topic))
    sparkplug_rows(rows, view, *t, topic, payload, time, dir, apply);
  else
    plain_rows(rows, topic, payload, time, dir);
  return rows;
}

// Turns a metric's stored state into a row like those of live messages. The topic is rebuilt as
// DDATA or NDATA whichever message brought the value, and the direction "initial" tells these rows
// from received and sent ones.
ValueRow metric_state_row(const SparkplugEdgeNode& node, const std::optional<std::string>& device, const MetricState& state) {
  const auto t = device ? sparkplug::sparkplug_device_topic(node.group, SparkplugMessageType::DDATA, node.edge_node, *device)
                        : sparkplug::sparkplug_node_topic(node.group, SparkplugMessageType::NDATA, node.edge_node);
  ValueRow r = base_row(sparkplug::format_sparkplug_topic(t), "initial", state.latest.received_ms);
  r.metric = state.name;
  if (state.datatype) r.type = sparkplug::datatype_name(*state.datatype);
  if (!state.latest.value) {
    r.value = "null";
  } else {
    r.value = value_text(*state.latest.value);
    r.number = number_cell(*state.latest.value);
  }
  r.source_time = state.latest.timestamp_ms;
  return r;
}

// Only PUBLISH (3), CONNACK (2) and DISCONNECT (14) give rows; other packet types return both
// lists empty.
PacketRows packet_rows(SparkplugHostView& view, const RecordedPacket& p, MqttVersion level) {
  PacketRows out;
  const auto event = [&](std::string kind, std::string topic, std::string detail) {
    out.events.push_back(EventRow{p.number, std::move(kind), std::move(topic), std::move(detail), p.time_ms});
  };
  if (p.packet_type == 3) {
    // The topic comes from the record and not from the decoded packet, because an MQTT 5 PUBLISH
    // may carry a topic alias in place of its topic.
    const std::string topic = p.topic.value_or(std::string());
    auto decoded = decode_packet(p.bytes, DecodeOptions{.topic_hint = std::nullopt, .version = level, .record_fields = false});
    // A QoS 2 message the broker sent again carries nothing new; a payload may read like
    // anything, so it is the packet's mark that tells, not its summary.
    if (decoded && std::holds_alternative<Publish>(decoded->packet) && !p.delivered_again) {
      // Only received messages change the Sparkplug view; a message this client sent is read
      // against it and leaves it as it was.
      const bool in = p.direction == korv::PacketDirection::received;
      out.values = message_value_rows(view, topic, std::get<Publish>(decoded->packet).payload, p.time_ms,
                                      value_row_direction(p.direction), in);
    }
    using enum sparkplug::SparkplugMessageType;
    // Births and deaths get an event row besides any value rows, and do so even when the packet's
    // bytes did not decode.
    if (const auto type = p.sparkplug_type; type == NBIRTH || type == NDEATH || type == DBIRTH || type == DDEATH)
      event(std::string(sparkplug::message_type_name(*type)), topic, p.summary);
    if (auto t = sparkplug::parse_sparkplug_topic(topic); t && t->shape == SparkplugTopic::Shape::State)
      event("STATE", topic, p.summary);
    if (p.seq_gap)
      event("seq gap", topic,
            fmt::format("expected {}, got {}, lost {}", p.seq_gap->expected, p.seq_gap->got, p.seq_gap->missed));
  } else if (p.packet_type == 2) {
    // In MQTT 5 reason codes from 0x80 up are failures, while in 3.1.1 any return code but 0
    // refuses: code 5 is a refusal there. A CONNACK without a code counts as connected.
    const bool refused = p.code && (level == MqttVersion::V5 ? *p.code >= 0x80 : *p.code != 0);
    event(refused ? "refused" : "connected", "", p.summary);
  } else if (p.packet_type == 14) {
    event("disconnect", "", fmt::format("sent by the {} \u00b7 {}", p.direction == korv::PacketDirection::received ? "broker" : "client", p.summary));
  }
  return out;
}

// Quotes only where a comma, a quote or a line break would upset the columns: 21.5 goes out bare,
// while a,b goes out quoted.
void csv_field(std::string& out, std::string_view text) {
  if (text.find_first_of(",\"\r\n") != std::string_view::npos)
    korv::text::append_csv_quoted(out, text);
  else
    out += text;
}

// Writes eight columns: time, direction, topic, metric, value, number, type and source time. The
// commas are written even around empty cells, so the columns keep their places. The direction and
// the number are not quoted and must stay free of commas and quotes.
void write_value_row(const ValueRow& row, std::string& out) {
  time_field(out, row.time);
  out += ',';
  out += row.dir;
  out += ',';
  csv_field(out, row.topic);
  out += ',';
  csv_field(out, row.metric);
  out += ',';
  csv_field(out, row.value);
  out += ',';
  if (row.number) out += *row.number;
  out += ',';
  csv_field(out, row.type);
  out += ',';
  // The date-time form reads the milliseconds as signed: a time before 1970 is a date-time too.
  if (row.source_time) time_field(out, static_cast<std::uint64_t>(*row.source_time));
  out += '\n';
}

// Writes five columns: time, event, topic, detail and packet number, the last left empty when the
// event has no packet.
void write_event_row(const EventRow& row, std::string& out) {
  time_field(out, row.time);
  out += ',';
  csv_field(out, row.event);
  out += ',';
  csv_field(out, row.topic);
  out += ',';
  csv_field(out, row.detail);
  out += ',';
  if (row.packet) fmt::format_to(std::back_inserter(out), "{}", *row.packet);
  out += '\n';
}

}  // namespace mqtt::engine
