/*
 * Turns a recorded session into plain values that the Sparkplug inspector can draw. Captured
 * packets are filtered by message type and parsed topic, then decoded again when their seq is
 * wanted; metric state, data sets and templates are turned into text cells. Functions that look
 * for recent things walk the packet log or gap list from its end, so the newest comes first.
 * Nothing is stored between calls, and the returned packet and gap pointers refer into the session
 * or node passed in, so they last only as long as those records stay unchanged.
 */
#include "views/sparkplug/details_model.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "korv/text/durations.hpp"
#include "mqtt/decode.hpp"
#include "mqtt/sparkplug/payload.hpp"
#include "mqtt/sparkplug/topic.hpp"
#include "mqtt/sparkplug/value.hpp"
#include "model/text/texts.hpp"

namespace mqtt::ui {

using mqtt::engine::RecordedPacket;
using mqtt::sparkplug::SparkplugMessageType;

namespace {

std::string_view plural(std::uint64_t n) { return n == 1 ? "" : "s"; }

// The message types an edge node numbers.
bool numbered(std::optional<SparkplugMessageType> type) {
  using enum SparkplugMessageType;
  return type == NBIRTH || type == NDATA || type == DBIRTH || type == DDEATH || type == DDATA;
}

// Gives the parsed topic when it belongs to an edge node or one of its devices. A packet without a
// topic, a topic that does not parse and a STATE topic all give none, so callers can compare group
// and edge node straight away.
std::optional<mqtt::sparkplug::SparkplugTopic> node_topic_of(const RecordedPacket& p) {
  if (!p.topic) return std::nullopt;
  auto parsed = mqtt::sparkplug::parse_sparkplug_topic(*p.topic);
  if (!parsed || parsed->shape == mqtt::sparkplug::SparkplugTopic::Shape::State) return std::nullopt;
  return parsed;
}

// A metric without a datatype is passed on as 255, the code datatype_label shows as "?".
ValueCell cell_of(const std::optional<mqtt::sparkplug::SparkplugValue>& value, std::optional<std::uint32_t> datatype) {
  return metric_value_cell(value, datatype.value_or(255));
}

ValueCell faint_text(std::string text) { return {std::move(text), ValueCellKind::null}; }

}  // namespace

// Decodes the captured bytes in two stages, first the MQTT packet and then the PUBLISH payload as
// Sparkplug. Each stage that fails ends with none, so callers have one case to handle.
std::optional<std::uint64_t> capture_seq(const RecordedPacket& packet) {
  mqtt::DecodeOptions options;
  if (packet.topic) options.topic_hint = *packet.topic;
  // The layout of a PUBLISH depends on the protocol version, as MQTT 5 puts properties before the
  // payload; the bytes must be read with the version they were captured under.
  options.version = packet.version;
  const auto decoded = mqtt::decode_packet(mqtt::ByteView(packet.bytes.data(), packet.bytes.size()), options);
  if (!decoded) return std::nullopt;
  const auto* publish = std::get_if<mqtt::Publish>(&decoded->packet);
  if (!publish) return std::nullopt;
  const auto payload = mqtt::sparkplug::read_sparkplug_payload(mqtt::ByteView(publish->payload.data(), publish->payload.size()));
  if (!payload) return std::nullopt;
  return payload->seq;
}

const RecordedPacket* find_birth_packet(const mqtt::engine::MqttSessionRecord& session,
                                        const mqtt::engine::SparkplugEdgeNode& node, const mqtt::engine::SparkplugDevice* device) {
  const auto sought = device ? SparkplugMessageType::DBIRTH : SparkplugMessageType::NBIRTH;
  // Walking backwards makes the first match the newest birth, so the search can stop there.
  for (auto it = session.packets.rbegin(); it != session.packets.rend(); ++it) {
    // The recorded type is compared first, which spares parsing the topic of every packet of
    // another kind.
    if (it->sparkplug_type != sought) continue;
    const auto t = node_topic_of(*it);
    if (!t || t->group != node.group || t->edge_node != node.edge_node) continue;
    // Sibling devices share the group and edge node, so a DBIRTH must also match the device id.
    if (device && (!t->device || *t->device != device->device)) continue;
    return &*it;
  }
  return nullptr;
}

// Collects rows from the newest packet back until history_rows_kept are found, then marks the
// wraps in a second pass. The second pass is needed because a row's predecessor is the older
// packet, which is read after it.
std::vector<HistoryRow> sparkplug_history(const mqtt::engine::MqttSessionRecord& session,
                                          const mqtt::engine::SparkplugEdgeNode& node) {
  std::vector<HistoryRow> rows;
  // Runs parallel to rows: both gain one entry for each accepted packet, so seqs[i] is the number
  // behind rows[i].seq. A packet whose seq cannot be read holds none here and a dash in the row.
  std::vector<std::optional<std::uint64_t>> seqs;
  for (auto it = session.packets.rbegin(); it != session.packets.rend() && rows.size() < history_rows_kept; ++it) {
    if (!numbered(it->sparkplug_type)) continue;
    const auto t = node_topic_of(*it);
    if (!t || t->group != node.group || t->edge_node != node.edge_node) continue;
    HistoryRow row;
    row.packet = &*it;
    const auto seq = capture_seq(*it);
    seqs.push_back(seq);
    row.seq = seq ? fmt::format("{}", *seq) : std::string("\u2014");
    row.message = std::string(mqtt::sparkplug::message_type_name(*it->sparkplug_type));
    row.target = t->device ? *t->device : t->edge_node;
    row.time = time_of_day_ms(static_cast<std::int64_t>(it->time_ms));
    if (it->seq_gap) {
      row.gap = true;
      row.mark = fmt::format("gap {}", it->seq_gap->missed);
    }
    rows.push_back(std::move(row));
  }
  // Row i + 1 is the older neighbour, so seqs of 0, 255, 254 put the wrap mark on the first row. A
  // gap mark is kept in preference, and a missing seq equals neither number. The oldest row kept
  // has no neighbour to compare with and gets no wrap mark. The test adds to i because size() - 1
  // would wrap round for an empty list.
  for (std::size_t i = 0; i + 1 < rows.size(); ++i)
    if (!rows[i].gap && seqs[i] == 0u && seqs[i + 1] == 255u) rows[i].mark = "255 \u2192 0";
  return rows;
}

std::vector<const mqtt::engine::SeqGap*> recent_gaps(const mqtt::engine::SparkplugEdgeNode& node) {
  std::vector<const mqtt::engine::SeqGap*> out;
  for (auto it = node.gaps.items.rbegin(); it != node.gaps.items.rend() && out.size() < 4; ++it) out.push_back(&*it);
  return out;
}

// Besides unknown codes, a missing code also gives "?", so the result can be shown as it is.
std::string datatype_label(std::optional<std::uint32_t> code) {
  if (!code || !mqtt::sparkplug::is_known_datatype(*code)) return "?";
  return mqtt::sparkplug::datatype_name(*code);
}

// Reads the last payload kept for the topic, not the packet log. Just the first metric is looked
// at, so the lag of a message with several metrics is that of its first one.
std::optional<std::int64_t> data_lag_ms(const mqtt::engine::MqttSessionRecord& session, std::string_view data_topic) {
  const auto it = session.topics.find(std::string(data_topic));
  if (it == session.topics.end() || !it->second.last) return std::nullopt;
  const auto& bytes = it->second.last->payload;
  const auto payload = mqtt::sparkplug::read_sparkplug_payload(mqtt::ByteView(bytes.data(), bytes.size()));
  if (!payload || !payload->timestamp || payload->metrics.empty() || !payload->metrics.front().timestamp) return std::nullopt;
  // Both are any u64 on the wire: the difference is taken without overflow, a lag past the
  // signed range capped and a metric stamped after its payload negative.
  const std::uint64_t sent = *payload->timestamp, read = *payload->metrics.front().timestamp;
  constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (sent >= read) return static_cast<std::int64_t>(std::min(sent - read, most));
  // The smaller stamp is taken from the larger before the sign is put on: sent 1000 and read 1200
  // give -200. The cap also keeps the negation in range.
  return -static_cast<std::int64_t>(std::min(read - sent, most));
}

// Keeps one row per metric in the given order.
std::vector<MetricTableRow> metric_table_rows(const std::vector<mqtt::engine::MetricState>& metrics) {
  std::vector<MetricTableRow> out;
  for (const auto& m : metrics) {
    MetricTableRow row;
    row.name = m.name;
    row.alias = m.alias ? fmt::format("{}", *m.alias) : std::string("\u2014");
    row.datatype = datatype_label(m.datatype);
    row.birth = cell_of(m.birth.value, m.datatype);
    row.latest = cell_of(m.latest.value, m.datatype);
    out.push_back(std::move(row));
  }
  return out;
}

DataSetView dataset_view(const mqtt::sparkplug::DataSet& set) {
  DataSetView v;
  std::size_t columns = set.columns.size();
  if (set.num_of_columns && *set.num_of_columns > columns) columns = static_cast<std::size_t>(*set.num_of_columns);
  v.note = fmt::format("DataSet {} column{} \u00d7 {} row{}", columns, plural(columns), set.rows.size(), plural(set.rows.size()));
  for (std::size_t i = 0; i < columns; ++i) {
    // The column count is the larger of the names present and the declared number. With two names
    // and a declared 3, the third title is "column 2", counted from 0.
    std::string title = i < set.columns.size() ? set.columns[i] : fmt::format("column {}", i);
    if (i < set.types.size() && mqtt::sparkplug::is_known_datatype(set.types[i]))
      title += fmt::format(" \u00b7 {}", mqtt::sparkplug::datatype_name(set.types[i]));
    v.titles.push_back(std::move(title));
  }
  for (std::size_t r = 0; r < set.rows.size() && r < dataset_rows_shown; ++r) {
    std::vector<ValueCell> cells;
    for (std::size_t i = 0; i < columns; ++i) {
      const auto& row = set.rows[r].cells;
      // A row with fewer cells than there are columns is filled with empty values, so each row has
      // as many cells as there are titles.
      const std::optional<mqtt::sparkplug::SparkplugValue> value = i < row.size() ? row[i] : std::nullopt;
      cells.push_back(metric_value_cell(value, i < set.types.size() ? set.types[i] : 255));
    }
    v.rows.push_back(std::move(cells));
  }
  // The note counts all rows while the table stops at dataset_rows_shown: a set of 60 shows 50 and
  // says "10 more rows".
  if (set.rows.size() > dataset_rows_shown)
    v.more = fmt::format("{} more rows", korv::group_digits(set.rows.size() - dataset_rows_shown));
  return v;
}

// Each line is built as name, type, value. value_line in the inspector relies on that order, as it
// styles the second cell as the type.
TemplateView template_view(const mqtt::sparkplug::Template& t) {
  TemplateView v;
  v.note = mqtt::sparkplug::template_summary(t);
  v.version = t.version;
  v.definition = t.template_ref;
  for (const auto& p : t.parameters) {
    const std::uint32_t type = p.type && mqtt::sparkplug::is_known_datatype(*p.type) ? *p.type : 255;
    v.parameters.push_back({ValueCell{p.name.value_or("no name"), ValueCellKind::other}, faint_text(datatype_label(p.type)),
                            metric_value_cell(p.value, type)});
  }
  for (const auto& m : t.metrics) {
    const std::uint32_t type = m.datatype && mqtt::sparkplug::is_known_datatype(*m.datatype) ? *m.datatype : 0;
    std::optional<mqtt::sparkplug::SparkplugValue> value;
    // A member marked null keeps an empty value even if one was sent. Otherwise the raw value has
    // to be interpreted by its datatype first, a step that parameters do not take.
    if (!m.is_null && m.value) value = mqtt::sparkplug::interpret_metric_value(*m.value, type);
    v.members.push_back({ValueCell{m.name.value_or("no name"), ValueCellKind::other}, faint_text(datatype_label(m.datatype)),
                         metric_value_cell(value, type)});
  }
  return v;
}

std::optional<std::size_t> alias_example(const std::vector<mqtt::engine::MetricState>& metrics) {
  if (metrics.empty()) return std::nullopt;
  for (std::size_t i = 0; i < metrics.size(); ++i) {
    const auto& m = metrics[i];
    if (m.alias && m.datatype && *m.datatype >= 1 && *m.datatype <= 10 && m.name != "alarm_code" &&
        !m.name.starts_with("bdSeq"))
      return i;
  }
  // The fallback row need not have an alias, so a caller must check for one before naming it.
  return 0;
}

}  // namespace mqtt::ui
