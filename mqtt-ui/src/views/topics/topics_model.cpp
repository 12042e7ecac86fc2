/*
 * Turns the table of received topics into what the topics page lists, labels and exports. A
 * topic's name and last payload decide its kind, the kind and the retained flag decide its
 * segments, and the filter text is parsed once and then tested against each name. Rows are
 * pointers into the caller's table, so they are good only while that table keeps the entries. The
 * selection is stored by name and looked up again in the current rows, and the export writes
 * whichever rows it is handed.
 */
#include "views/topics/topics_model.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "korv/text/fold_case.hpp"
#include "korv/text/csv.hpp"
#include "korv/text/unicode.hpp"
#include "korv/write_file.hpp"
#include "model/text/formats.hpp"
#include "mqtt/engine/queries.hpp"
#include "mqtt/payload.hpp"
#include "mqtt/properties.hpp"
#include "mqtt/sparkplug/topic.hpp"
#include "mqtt/sparkplug/value.hpp"
#include "mqtt/topic.hpp"
#include "views/common/glyph.hpp"

namespace mqtt::ui {

using mqtt::engine::TopicEntry;

namespace {

// A STATE topic parses as Sparkplug too but is left out here, so its kind comes from its payload
// and its content line from its properties, as for an ordinary topic.
bool node_or_device(const std::optional<mqtt::sparkplug::SparkplugTopic>& t) {
  return t && t->shape != mqtt::sparkplug::SparkplugTopic::Shape::State;
}

// The view borrows the bytes of the stored message, so it must not outlive the entry; a topic
// without a message gives an empty view.
mqtt::ByteView payload_of(const TopicEntry& topic) {
  if (!topic.last) return {};
  return mqtt::ByteView(topic.last->payload.data(), topic.last->payload.size());
}

}  // namespace

bool is_sys_topic(std::string_view name) { return name.starts_with("$SYS/"); }

// The tests run from name to payload: $SYS comes first, then a Sparkplug node or device name, and
// only what is left has its payload looked at.
std::uint8_t topic_kind(const TopicEntry& topic) {
  if (is_sys_topic(topic.name)) return kind_sys;
  if (node_or_device(mqtt::sparkplug::parse_sparkplug_topic(topic.name))) return kind_sparkplug;
  if (!topic.last) return kind_other;
  return mqtt::looks_like_json(payload_of(topic)) ? kind_json : kind_other;
}

// The Sparkplug and JSON cases leave $SYS topics out because topic_kind answers kind_sys before
// anything else. segment_counts applies the same rules in one pass, so a change here needs the
// same change there. An unknown segment lists nothing.
bool in_segment(const TopicEntry& topic, std::uint8_t segment) {
  switch (segment) {
    case segment_all: return !is_sys_topic(topic.name);
    case segment_sparkplug: return topic_kind(topic) == kind_sparkplug;
    case segment_json: return topic_kind(topic) == kind_json;
    case segment_retained: return topic.retained_present && !is_sys_topic(topic.name);
    case segment_sys: return is_sys_topic(topic.name);
    default: return false;
  }
}

std::array<std::uint64_t, 5> segment_counts(const TopicTable& table) {
  std::array<std::uint64_t, 5> counts{};
  for (const auto& [name, topic] : table) {
    if (is_sys_topic(name)) {
      ++counts[segment_sys];
      continue;
    }
    // One topic can raise several counters: a retained JSON topic adds to All, Retained and JSON,
    // so the counts do not add up to the table's size.
    ++counts[segment_all];
    if (topic.retained_present) ++counts[segment_retained];
    const std::uint8_t kind = topic_kind(topic);
    if (kind == kind_sparkplug) ++counts[segment_sparkplug];
    else if (kind == kind_json) ++counts[segment_json];
  }
  return counts;
}

// For "$share/g/plant/+" the stored filter is "plant/+", since the names tested later carry no
// share prefix. When validation fails, mqtt_filter stays empty while wildcard is set, and
// filter_passes then rejects each name instead of falling back to a text search.
TopicFilter topic_filter(std::string_view text) {
  TopicFilter f;
  f.trimmed = std::string(korv::text::trim_white_space(text));
  f.lower = korv::fold_case(f.trimmed);
  f.wildcard = f.trimmed.find_first_of("+#") != std::string::npos;
  if (f.wildcard)
    if (auto parts = mqtt::validate_topic_filter(f.trimmed)) f.mqtt_filter = std::string(parts->filter);
  return f;
}

// Plain text may match anywhere in the name, whatever its case: "ROOM" finds "plant/cold-room-1".
// A wildcard filter is matched against the name as it arrived, without folding.
bool filter_passes(const TopicFilter& filter, std::string_view name) {
  if (filter.trimmed.empty()) return true;
  if (filter.wildcard) return filter.mqtt_filter && mqtt::topic_matches_filter(*filter.mqtt_filter, name);
  return korv::fold_case(name).find(filter.lower) != std::string::npos;
}

// Holds iterators, not a copy, so the table must outlive the walk and the entry it stands on must
// not be erased between calls.
TopicRowFilter::TopicRowFilter(const TopicTable& table, std::uint8_t segment, TopicFilter filter)
    : at_(table.begin()), end_(table.end()), segment_(segment), filter_(std::move(filter)) {}

TopicRef TopicRowFilter::next() {
  while (at_ != end_) {
    const TopicEntry& topic = at_->second;
    ++at_;
    if (in_segment(topic, segment_) && filter_passes(filter_, topic.name)) return &topic;
  }
  return nullptr;
}

std::vector<TopicRef> topic_rows(const TopicTable& table, std::uint8_t segment, std::string_view filter) {
  std::vector<TopicRef> rows;
  TopicRowFilter walk(table, segment, topic_filter(filter));
  while (TopicRef t = walk.next()) rows.push_back(t);
  // '$' sorts before letters and digits, so name order alone would put $SYS topics ahead of such
  // names; comparing the flag first puts them last.
  const auto before = [](TopicRef a, TopicRef b) {
    const bool sa = is_sys_topic(a->name), sb = is_sys_topic(b->name);
    if (sa != sb) return !sa;
    return a->name < b->name;
  };
  // A segment holds $SYS topics only or none, so the walk's name order is usually the order.
  if (!std::is_sorted(rows.begin(), rows.end(), before)) std::stable_sort(rows.begin(), rows.end(), before);
  return rows;
}

// An empty list leaves state.selected untouched, so the old choice comes back once its topic is
// listed again. When there are rows but the stored topic is not among them, the new choice
// replaces the stored name.
TopicRef settle_topic_selection(TopicsPageState& state, const std::vector<TopicRef>& rows) {
  if (rows.empty()) return nullptr;
  TopicRef choice = nullptr;
  if (state.selected)
    for (TopicRef t : rows)
      if (t->name == *state.selected) {
        choice = t;
        break;
      }
  if (!choice)
    for (TopicRef t : rows)
      if (t->name.find("/DDATA/") != std::string::npos && t->name.ends_with("/cold-room-1")) {
        choice = t;
        break;
      }
  if (!choice) choice = rows.front();
  state.selected = choice->name;
  return choice;
}

double topic_rate(const TopicEntry& topic, std::int64_t now_ms) {
  return mqtt::engine::arrival_rate(topic.arrivals, now_ms, rate_window_ms);
}

// The test is written as !(rate > 0) so that a negative rate or NaN also reads "0". 0.25 gives
// "0.25" and 12.34 gives "12.3".
std::string rate_cell_text(double rate) {
  if (!(rate > 0)) return "0";
  return rate < 1 ? fmt::format("{:.2f}", rate) : fmt::format("{:.1f}", rate);
}

std::string qos_cell_text(const TopicEntry& topic) {
  return topic.last ? fmt::format("{}", static_cast<unsigned>(topic.last->qos)) : "0";
}

bool age_warns(const TopicEntry& topic, std::int64_t now_ms) {
  if (!topic.last) return false;
  const auto sp = mqtt::sparkplug::parse_sparkplug_topic(topic.name);
  if (!node_or_device(sp) || sp->message_type != mqtt::sparkplug::SparkplugMessageType::DDATA) return false;
  return now_ms - topic.last->time_ms >= 30'001;
}

std::string rate_line(const mqtt::engine::MqttSessionRecord& session, std::int64_t now_ms) {
  return rate_line(mqtt::engine::topic_rate_per_s(session, now_ms), session.subscription_rows.size());
}

std::string rate_line(double rate, std::size_t subscriptions) {
  return fmt::format("{:.1f} msg/s in \u00b7 {} subscriptions", rate, subscriptions);
}

std::string empty_rows_text(std::string_view filter) {
  const std::string_view trimmed = korv::text::trim_white_space(filter);
  if (trimmed.empty()) return "Nothing arrived on this view yet.";
  return fmt::format("Nothing received matches {}.", trimmed);
}

// A topic without a slash is its own title, and one that ends in a slash gives an empty title.
std::string inspector_title(std::string_view topic) {
  const auto slash = topic.rfind('/');
  return std::string(slash == std::string_view::npos ? topic : topic.substr(slash + 1));
}

std::string inspector_subtitle(const TopicEntry& topic) {
  if (const auto sp = mqtt::sparkplug::parse_sparkplug_topic(topic.name)) {
    if (sp->shape == mqtt::sparkplug::SparkplugTopic::Shape::State) return "STATE \u00b7 host";
    return fmt::format("{} \u00b7 {}", mqtt::sparkplug::message_type_name(sp->message_type),
                       sp->shape == mqtt::sparkplug::SparkplugTopic::Shape::Device ? "device" : "edge node");
  }
  return fmt::format("QoS {}", topic.last ? topic.last->qos : 0);
}

std::string inspector_content_line(const TopicEntry& topic) {
  if (node_or_device(mqtt::sparkplug::parse_sparkplug_topic(topic.name))) return "Sparkplug B \u00b7 spBv1.0";
  if (topic.last)
    for (const auto& p : topic.last->properties)
      if (p.kind == mqtt::PropertyKind::ContentType)
        if (const std::string* v = p.string_value()) return fmt::format("Content Type {}", *v);
  return "Payload format unspecified";
}

std::string topics_export_name(std::string_view connection_id, std::int64_t now_ms) {
  return fmt::format("{}-topics-{}.csv", sanitise_folder_part(connection_id), now_ms / 1000);
}

// Names and payloads can hold commas, quotes and line breaks, so these two fields are quoted. A
// topic with no message still fills six columns, with an empty time and a quoted empty payload.
std::string topics_export_text(const std::vector<TopicRef>& rows) {
  std::string out = "topic,qos,retained,messages,last_received,last_payload\n";
  for (TopicRef t : rows) {
    korv::text::append_csv_quoted(out, t->name);
    out += fmt::format(",{},{},{},", t->last ? t->last->qos : 0, t->retained_present ? "true" : "false", t->messages);
    if (t->last) {
      // A negative time would turn into a huge number in the unsigned cast, so it is raised to 0
      // first.
      out += mqtt::sparkplug::rfc3339_ms(static_cast<std::uint64_t>(std::max<std::int64_t>(t->last->time_ms, 0)));
      out += ',';
      korv::text::append_csv_quoted(out, mqtt::payload_preview(payload_of(*t), t->name, 200));
    } else {
      out += ",\"\"";
    }
    out += '\n';
  }
  return out;
}

ui_request::Notice export_topics(const std::filesystem::path& folder, std::string_view connection_id,
                                 std::int64_t now_ms, const std::vector<TopicRef>& rows) {
  const std::filesystem::path path = folder / topics_export_name(connection_id, now_ms);
  if (auto written = korv::write_text_file(path, topics_export_text(rows), {std::nullopt, false, nullptr}); !written)
    return {"Export failed", written.error().message(), MQ_GLYPH("circle-x")};
  return {fmt::format("{} topics exported", rows.size()), path.string(), MQ_GLYPH("download")};
}

ui_request::OpenPage packets_page_request(std::string connection, std::optional<std::string> topic) {
  ui_request::OpenPage page;
  if (topic) page.preset = PagePreset{PageKind::packets, std::move(*topic)};
  page.connection = std::move(connection);
  page.page = PageKind::packets;
  return page;
}

}  // namespace mqtt::ui
