#pragma once
// The topics page's model apart from drawing: topic kinds and segments, the filter and the row
// order, the selection rule, the grid's cell texts, the inspector header's texts and the CSV
// export of the listed rows.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mqtt/engine/records.hpp"
#include "views/page_state.hpp"
#include "actions/ui_request.hpp"

namespace mqtt::ui {

using TopicRef = const mqtt::engine::TopicEntry*;
using TopicTable = std::map<std::string, mqtt::engine::TopicEntry>;

// What `topic_kind` answers: 0 other, 1 Sparkplug, 2 JSON, 4 $SYS ("Retained" is a flag).
inline constexpr std::uint8_t kind_other = 0;
inline constexpr std::uint8_t kind_sparkplug = 1;
inline constexpr std::uint8_t kind_json = 2;
inline constexpr std::uint8_t kind_sys = 4;

// The segments after "All" and before "$SYS".
inline constexpr std::uint8_t segment_sparkplug = 1;
inline constexpr std::uint8_t segment_json = 2;
inline constexpr std::uint8_t segment_retained = 3;
inline constexpr std::array<std::string_view, 5> segment_labels{"All", "Sparkplug", "JSON", "Retained", "$SYS"};

// The name begins with the five bytes "$SYS/".
bool is_sys_topic(std::string_view name);
std::uint8_t topic_kind(const mqtt::engine::TopicEntry& topic);
bool in_segment(const mqtt::engine::TopicEntry& topic, std::uint8_t segment);
// Per segment, over the whole table.
std::array<std::uint64_t, 5> segment_counts(const TopicTable& table);

// The filter text as the rows test it: trimmed, lower-cased, and whether it holds "+" or "#";
// a wildcard filter that does not validate lets nothing through.
struct TopicFilter {
  std::string trimmed;
  std::string lower;
  bool wildcard = false;
  std::optional<std::string> mqtt_filter;  // the validated filter part (after "$share/{group}/")
};
TopicFilter topic_filter(std::string_view text);
bool filter_passes(const TopicFilter& filter, std::string_view name);

// Walks the table in name order, yielding each record that passes the segment and filter.
class TopicRowFilter {
 public:
  TopicRowFilter(const TopicTable& table, std::uint8_t segment, TopicFilter filter);
  TopicRef next();

 private:
  TopicTable::const_iterator at_, end_;
  std::uint8_t segment_;
  TopicFilter filter_;
};

// The rows of the page: references into the table, others before $SYS topics, then by name.
std::vector<TopicRef> topic_rows(const TopicTable& table, std::uint8_t segment, std::string_view filter);

// Keeps the stored topic while it is listed; else the first DDATA topic ending "/cold-room-1",
// else the first row; writes the choice back. None for no rows.
TopicRef settle_topic_selection(TopicsPageState& state, const std::vector<TopicRef>& rows);

// Arrivals per second over the last 30 s.
// The messages per second over the last 30 s: the topics' rates and the page's total.
inline constexpr std::int64_t rate_window_ms = 30'000;
double topic_rate(const mqtt::engine::TopicEntry& topic, std::int64_t now_ms);
// "0" for none, two decimals below 1, one from 1 up.
std::string rate_cell_text(double rate);
// The QoS of the last message as one digit, "0" before any.
std::string qos_cell_text(const mqtt::engine::TopicEntry& topic);
// A Sparkplug DDATA topic silent for 30,001 ms or more.
bool age_warns(const mqtt::engine::TopicEntry& topic, std::int64_t now_ms);
// "{rate} msg/s in · {n} subscriptions".
std::string rate_line(const mqtt::engine::MqttSessionRecord& session, std::int64_t now_ms);
std::string rate_line(double rate, std::size_t subscriptions);
// "Nothing received matches {filter}." or "Nothing arrived on this view yet.".
std::string empty_rows_text(std::string_view filter);

// The panel's title: the last level of the topic.
std::string inspector_title(std::string_view topic);
// "DDATA · device", "NDATA · edge node", "STATE · host" or "QoS {q}".
std::string inspector_subtitle(const mqtt::engine::TopicEntry& topic);
// "Sparkplug B · spBv1.0", "Content Type {v}" or "Payload format unspecified".
std::string inspector_content_line(const mqtt::engine::TopicEntry& topic);

// "{sanitised id}-topics-{unix seconds}.csv"; the id cannot leave the folder.
std::string topics_export_name(std::string_view connection_id, std::int64_t now_ms);
// The header line and one line per row.
std::string topics_export_text(const std::vector<TopicRef>& rows);
// Writes the export into `folder` and gives the toast that reports it.
ui_request::Notice export_topics(const std::filesystem::path& folder, std::string_view connection_id,
                                 std::int64_t now_ms, const std::vector<TopicRef>& rows);

// The packets page of the connection, filtered on `topic` when one is given.
ui_request::OpenPage packets_page_request(std::string connection, std::optional<std::string> topic);

}  // namespace mqtt::ui
