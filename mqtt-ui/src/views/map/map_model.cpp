/*
 * Judges the entries of a topic map against a live MQTT session, and edits, saves and reloads the
 * map. evaluate_topic_map gives one row per entry, and build_map_chips reads entries and rows side
 * by side by index, so both lists must keep the same order. The map holds the edited content, the
 * last saved content, a dirty flag and a stamp of the file as last read or written. Saving,
 * following and reloading share these: once changed_on_disk is set, following stops and a plain
 * save is refused until a reload or an overwrite clears it.
 */
#include "views/map/map_model.hpp"

#include <sys/stat.h>

#include <algorithm>

#include <fmt/format.h>

#include "views/sparkplug/sparkplug_model.hpp"
#include "korv/text/durations.hpp"
#include "korv/text/shortest_decimal.hpp"
#include "korv/file_stamp.hpp"
#include "korv/text/unicode.hpp"
#include "korv/write_file.hpp"
#include "problems/pair_results.hpp"
#include "mqtt/engine/map_entry.hpp"
#include "mqtt/sparkplug/topic.hpp"
#include "views/common/glyph.hpp"
#include "topicmap/map_reader.hpp"
#include "topicmap/map_writer.hpp"
#include "model/text/value_cells.hpp"
#include "views/sparkplug/details_model.hpp"
#include "views/sparkplug/json_tree.hpp"

namespace mqtt::ui {
namespace {

// 2^61 - 1 milliseconds, some 73 million years: as the limit given to resolve_map_entry it is
// longer than any real age, and a present-day timestamp can be added to it without overflowing 64
// bits.
constexpr std::int64_t never_stale_ms = 2305843009213693951;

// A problem row has no value, so it shows a dash and does not count as resolving.
EntryCheck problem(std::string text) { return EntryCheck{std::move(text), std::nullopt, ValueCellKind::number, MapStatus::problem}; }

// The top-level member names of a JSON array or object payload, or none when it is neither or
// was kept only in part.
std::optional<std::string> top_level_names(const mqtt::engine::TopicEntry& topic) {
  if (!topic.last || topic.last->cut > 0) return std::nullopt;
  const auto& bytes = topic.last->payload;
  // The view borrows the payload's bytes without copying them, which is enough as the topic entry
  // outlives the parse.
  const auto node = parse_json_node(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!node || !node->container()) return std::nullopt;
  std::string names;
  // An array has no names to give, so its result is an empty string that is still present;
  // json_row then prints empty brackets. An object with members a and b gives "a, b".
  if (node->kind == JsonNode::Kind::object)
    for (const auto& m : node->children) names += (names.empty() ? "" : ", ") + m.key;
  return names;
}

// The engine resolves the path. When it finds nothing, the row explains why: first with the names
// the payload does have, then with the engine's note, and last with the plain statement that
// nothing was received.
EntryCheck json_row(const Entry& e, const mqtt::engine::MqttSessionRecord& session, std::int64_t now_ms) {
  // An entry without a path stands for the whole payload, which JSONPath writes as "$".
  const std::string path = e.path ? *e.path : std::string("$");
  const auto r = mqtt::engine::resolve_map_entry(session.topics, e.topic, path, now_ms, never_stale_ms);
  const auto topic = session.topics.find(e.topic);
  if (!r.found) {
    if (topic != session.topics.end())
      if (const auto names = top_level_names(topic->second)) return problem(fmt::format("{} is not in the payload ({})", path, *names));
    return problem(r.note ? *r.note : fmt::format("Nothing received on {}", e.topic));
  }
  EntryCheck row;
  // The kind decides which alternative of the value is read; std::get throws if the two disagree,
  // so a new kind needs its own case here.
  switch (r.kind) {
    case mqtt::engine::MapValueKind::Boolean: row = {"boolean", r.flag ? "true" : "false", ValueCellKind::boolean, MapStatus::ok}; break;
    case mqtt::engine::MapValueKind::Integer: row = {"number", fmt::format("{}", std::get<std::int64_t>(r.value)), ValueCellKind::number, MapStatus::ok}; break;
    case mqtt::engine::MapValueKind::Number: row = {"number", korv::text::shortest_decimal(std::get<double>(r.value)), ValueCellKind::number, MapStatus::ok}; break;
    case mqtt::engine::MapValueKind::Text: row = {"string", fmt::format("\"{}\"", std::get<std::string>(r.value)), ValueCellKind::string, MapStatus::ok}; break;
    case mqtt::engine::MapValueKind::None: row = {"null", "null", ValueCellKind::null, MapStatus::ok}; break;
  }
  // Added after the switch because the switch replaces the whole row, check text included. A
  // retained integer reads "number · from the retained status".
  if (topic != session.topics.end() && topic->second.retained_present) row.check += " \u00b7 from the retained status";
  return row;
}

// Requires e.metric, which is dereferenced without a test; evaluate_topic_map sends entries
// without one to json_row. The topic picks the edge node and perhaps a device, and the metric is
// then looked up by name in the list of whichever the topic names.
EntryCheck metric_row(const Entry& e, const mqtt::engine::MqttSessionRecord& session, std::int64_t now_ms) {
  const auto t = mqtt::sparkplug::parse_sparkplug_topic(e.topic);
  if (!t || t->shape == mqtt::sparkplug::SparkplugTopic::Shape::State) return problem(fmt::format("{} is not a Sparkplug topic", e.topic));
  const auto* node = mqtt::engine::find_sparkplug_node(session.sparkplug, t->group, t->edge_node);
  if (!node) return problem(fmt::format("no NBIRTH of {} seen on this session", t->edge_node));
  const mqtt::engine::SparkplugDevice* device = nullptr;
  if (t->device)
    if (const auto it = node->devices.find(*t->device); it != node->devices.end()) device = &it->second;
  // Stays null when the topic names a device the node does not have, so that case falls through to
  // the "not found" branch and is never looked up among the node's own metrics.
  const std::vector<mqtt::engine::MetricState>* list = t->device ? (device ? &device->metrics : nullptr) : &node->metrics;
  const mqtt::engine::MetricState* found = nullptr;
  if (list)
    for (const auto& m : *list)
      if (m.name == *e.metric) {
        found = &m;
        break;
      }
  if (!found) {
    // Only a birth this session saw can lack the metric; until one comes it is unknown.
    const bool unseen = t->device ? !device || birth_unseen(*node, *device) : birth_unseen(*node);
    // A warning and not a problem: the entry may be right, and the next birth can settle it.
    if (unseen) return EntryCheck{std::string(birth_unseen_text), std::nullopt, ValueCellKind::number, MapStatus::warning};
    return problem(fmt::format("No metric \"{}\" in the {} of {}: the edge node does not publish it", *e.metric,
                               t->device ? "DBIRTH" : "NBIRTH", t->device ? *t->device : t->edge_node));
  }
  const ValueCell cell = metric_value_cell(found->latest.value, found->datatype.value_or(255));
  EntryCheck row{std::string(), cell.text, cell.kind, MapStatus::ok};
  // Tested before the offline state, so a device whose birth was not seen is reported as that even
  // when it is also offline. Both cases keep the value and lower the row to a warning.
  if (device && birth_unseen(*node, *device)) {
    row.state = MapStatus::warning;
    row.check = std::string(birth_unseen_text);
  } else if (device && !device->online) {
    row.state = MapStatus::warning;
    // A death without a recorded time is given the age 0. With now_ms at 100000 and died_ms at
    // 40000, the age is 60000 ms.
    row.check = fmt::format("{} {} ago: last value is stale", death_message(*device),
                            korv::age_text(device->died_ms ? now_ms - static_cast<std::int64_t>(*device->died_ms) : 0));
  } else {
    row.check = fmt::format("alias {} \u00b7 {}", found->alias ? fmt::format("{}", *found->alias) : std::string("none"),
                            datatype_label(found->datatype));
  }
  return row;
}

}  // namespace

// Works in two passes: the first gives each entry a row from the session, the second lets a
// finding overrule it.
std::vector<EntryCheck> evaluate_topic_map(const std::vector<Entry>& entries, std::string_view broker,
                                           const mqtt::engine::MqttSessionRecord* session, std::int64_t now_ms,
                                           const std::vector<PairResult>& findings) {
  std::vector<EntryCheck> rows;
  for (const Entry& e : entries) {
    if (!session) rows.push_back({"the broker is not connected", std::nullopt, ValueCellKind::number, MapStatus::warning});
    else if (!e.metric) rows.push_back(json_row(e, *session, now_ms));
    else rows.push_back(metric_row(e, *session, now_ms));
  }
  // Findings are applied even without a session. They replace state and check but leave the value,
  // so a problem row can still show one.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    for (const PairResult& f : findings) {
      if (f.connection != broker || f.topic != e.topic) continue;
      // A metric entry takes a finding only if it names the same metric; a path entry takes any
      // finding on its topic.
      if (e.metric && (!f.metric || *f.metric != *e.metric)) continue;
      rows[i].state = MapStatus::problem;
      rows[i].check = f.title + f.detail;
      // The first matching finding wins, so the order of the findings decides which text is shown.
      break;
    }
  }
  return rows;
}

std::vector<MapChip> build_map_chips(const std::vector<Entry>& entries, const std::vector<EntryCheck>& rows,
                                     std::string_view connection_name) {
  // An entry resolves when it has a value: a stale one (its device dead) counts, one without a
  // value (no broker, a problem) does not.
  std::size_t resolving = 0;
  // A problem row does not count even if it kept a value. One ok row, one warning with a value and
  // one warning without make "2 of 3".
  for (std::size_t i = 0; i < rows.size() && i < entries.size(); ++i)
    if (rows[i].state == MapStatus::ok || (rows[i].state == MapStatus::warning && rows[i].value)) ++resolving;
  std::vector<MapChip> chips;
  chips.push_back({MapStatus::ok, "YAML valid"});
  // An empty map is not a warning: 0 < 0 is false, so the chip reads "0 of 0" and stays ok.
  chips.push_back({resolving < entries.size() ? MapStatus::warning : MapStatus::ok,
                   fmt::format("{} of {} entries resolve on {}", resolving, entries.size(), connection_name)});
  for (std::size_t i = 0; i < rows.size() && i < entries.size(); ++i)
    if (rows[i].state != MapStatus::ok) chips.push_back({rows[i].state, fmt::format("{}: {}", entries[i].tag, rows[i].check)});
  chips.push_back({MapStatus::note, "aliases are resolved from the births, never stored"});
  return chips;
}

korv::request::Notice import_from_births(MqttTopicMap& map, const mqtt::engine::MqttSessionRecord& session) {
  const std::vector<Entry> before = map.current.entries;
  // New entries are gathered here and appended at the end, so a run that finds nothing leaves the
  // map and its dirty flag untouched.
  std::vector<Entry> added;
  for (const auto& [key, node] : session.sparkplug.nodes)
    for (const auto& [id, device] : node.devices)
      for (const auto& m : device.metrics) {
        std::string topic = fmt::format("spBv1.0/{}/DDATA/{}/{}", node.group, node.edge_node, device.device);
        // The map file holds one value a line: a name from the wire with a line break in it
        // cannot be kept, and written out it would start lines of its own.
        if (topic.find_first_of("\r\n") != std::string::npos || m.name.find_first_of("\r\n") != std::string::npos) continue;
        bool named = false;
        // Topic and metric must both match; an entry that reads a JSON path on the same topic does
        // not count as naming the metric.
        for (const Entry& e : before)
          if (e.topic == topic && e.metric && *e.metric == m.name) named = true;
        if (named) continue;
        // The tag is built from the device and metric names with separators replaced: device
        // "cold-room-2" with metric "Temp/Supply air" becomes "cold_room_2.Temp_Supply_air". A
        // hyphen in the metric's name is kept.
        std::string device_part = device.device;
        std::replace(device_part.begin(), device_part.end(), '-', '_');
        std::string metric_part = m.name;
        for (char& c : metric_part)
          if (c == '/' || c == ' ') c = '_';
        Entry e;
        e.topic = std::move(topic);
        e.metric = m.name;
        e.tag = fmt::format("{}.{}", device_part, metric_part);
        added.push_back(std::move(e));
      }
  korv::request::Notice toast;
  toast.detail = "every metric of the births the map did not name";
  toast.glyph = MQ_GLYPH("file-input");
  toast.kind = korv::ToastKind::by_glyph;
  if (added.empty()) {
    toast.title = "Nothing to import";
    return toast;
  }
  toast.title = fmt::format("{} entries imported", added.size());
  for (Entry& e : added) map.current.entries.push_back(std::move(e));
  map.dirty = true;
  return toast;
}

std::string entry_snippet(const Entry& e) {
  std::string source;
  // A metric takes precedence over a path, the same choice evaluate_topic_map makes.
  if (e.metric) source = fmt::format("metric: {}", *e.metric);
  else if (e.path) source = fmt::format("path: \"{}\"", *e.path);
  // The unit brings its own leading line break, so an entry without one ends at the tag with no
  // blank line after it.
  const std::string unit = e.unit.empty() ? std::string() : fmt::format("\n  unit: \"{}\"", e.unit);
  return fmt::format("- topic: {}\n  {}\n  tag: {}{}", e.topic, source, e.tag, unit);
}

void mark_topic_map_saved(MqttTopicMap& map) {
  map.saved = map.current;
  map.dirty = false;
}

// Leaves the stamp and changed_on_disk alone, so an outside change that waits for an answer still
// waits after a revert.
void revert_topic_map(MqttTopicMap& map) {
  map.current = map.saved;
  map.dirty = false;
}

namespace {

// The file's text read as a map: the content with the stamp of what was read, or why not.
std::expected<std::pair<TopicMapContent, korv::FileStamp>, std::string> read_map_file(const std::filesystem::path& path) {
  auto read = korv::read_stamped_file(path);
  if (!read) return std::unexpected(std::move(read.error()));
  // Checked before parsing, so text in another encoding is refused with a clear reason.
  if (!korv::text::is_valid_utf8(read->text)) return std::unexpected(std::string("not UTF-8 text"));
  auto content = parse_topic_map(read->text);
  if (!content) return std::unexpected(std::move(content.error()));
  return std::pair{std::move(*content), read->stamp};
}

// A map without a file or without a stamp has nothing to compare with and counts as unchanged.
bool changed_on_disk(const MqttTopicMap& map) {
  return map.path && map.disk && korv::disk_change(*map.path, *map.disk) == korv::DiskChange::changed;
}

}  // namespace

std::optional<korv::request::Notice> save_topic_map(MqttTopicMap& map, std::string_view connection_name, SaveOver over) {
  const std::string file = fmt::format("{}{}", map.name, topic_map_suffix);
  // The file is looked at again right here, because the look made by follow_topic_map_file can be
  // up to a second old.
  if (over == SaveOver::unchanged && (map.changed_on_disk || changed_on_disk(map))) {
    map.changed_on_disk = true;
    return std::nullopt;
  }
  korv::request::Notice toast;
  toast.glyph = MQ_GLYPH("save");
  toast.kind = korv::ToastKind::by_glyph;
  // A map without a file still becomes saved, which clears dirty, but nothing is written.
  if (!map.path) {
    mark_topic_map_saved(map);
    toast.title = fmt::format("{} kept", file);
    toast.detail = "The fixture's map lives in memory only";
    return toast;
  }
  const std::string text = write_topic_map(map.current, file, connection_name);
  korv::WriteOptions options;
  struct stat st {};
  // The mask drops the file type and keeps the permission bits: 0100640 becomes 0640. If stat
  // fails, as for a file that was deleted, the default mode of the options stays.
  if (::stat(map.path->c_str(), &st) == 0) options.mode = static_cast<mode_t>(st.st_mode & 07777);
  // A failed write returns before anything is marked saved, so the edits stay dirty and can be
  // saved again.
  if (const auto written = korv::write_text_file(*map.path, text, options); !written) {
    toast.title = "Not saved";
    toast.detail = written.error().message();
    toast.glyph = MQ_GLYPH("circle-x");
    return toast;
  }
  mark_topic_map_saved(map);
  // Without the new stamp, the next look at the file would take this write for another program's
  // change.
  map.disk = korv::file_stamp(*map.path, text);
  map.changed_on_disk = false;
  toast.title = fmt::format("{} saved", file);
  toast.detail = map.shown_path;
  return toast;
}

void follow_topic_map_file(MqttTopicMap& map, std::int64_t now_ms) {
  if (!map.path || !map.disk || map.changed_on_disk) return;
  // 0 means not looked at yet. After a look at 5000, a call at 5999 returns and one at 6000 looks
  // again; a clock that went backwards does not block the look.
  if (map.looked_at_ms != 0 && now_ms >= map.looked_at_ms && now_ms - map.looked_at_ms < 1000) return;
  map.looked_at_ms = now_ms;
  if (!changed_on_disk(map)) return;
  if (map.dirty) {
    map.changed_on_disk = true;
    return;
  }
  auto read = read_map_file(*map.path);
  if (!read) {
    // A changed file that cannot be read as a map is not taken: the map keeps its content and the
    // user is asked.
    map.changed_on_disk = true;
    return;
  }
  // Copied first, because the next line moves the content away.
  map.saved = read->first;
  map.current = std::move(read->first);
  map.disk = read->second;
  map.dirty = false;
}

korv::request::Notice reload_topic_map(MqttTopicMap& map) {
  const std::string file = fmt::format("{}{}", map.name, topic_map_suffix);
  korv::request::Notice toast;
  toast.kind = korv::ToastKind::by_glyph;
  if (!map.path) {
    // With no file there is no outside change to ask about, so the flag is cleared.
    map.changed_on_disk = false;
    toast.title = "Not reloaded";
    toast.detail = fmt::format("{}: the map has no file", file);
    toast.glyph = MQ_GLYPH("circle-x");
    return toast;
  }
  auto read = read_map_file(*map.path);
  // The map, its edits and changed_on_disk stay as they were, so the question to the user remains
  // open.
  if (!read) {
    toast.title = "Not reloaded";
    toast.detail = fmt::format("{}: {}", file, read.error());
    toast.glyph = MQ_GLYPH("circle-x");
    return toast;
  }
  map.saved = read->first;
  map.current = std::move(read->first);
  map.disk = read->second;
  map.dirty = false;
  map.changed_on_disk = false;
  toast.title = fmt::format("{} reloaded from disk", file);
  toast.detail = map.shown_path;
  toast.glyph = MQ_GLYPH("refresh-cw");
  return toast;
}

std::string map_connection_name(const std::vector<MqttProfile>& profiles, std::string_view broker) {
  for (const auto& p : profiles)
    if (p.id == broker) return p.name;
  return std::string(broker);
}

// Lowers the stored selection itself, not just the result: with 5 entries a selection of 7 becomes
// 4. With no entries the stored value is left alone.
std::optional<std::size_t> settle_map_selection(MapPageState& state, std::size_t entries) {
  if (entries == 0) return std::nullopt;
  if (state.selected >= entries) state.selected = entries - 1;
  return static_cast<std::size_t>(state.selected);
}

// Tries the widest form first. Segments of 70 and 70 measure 142 with their gap, and buttons of
// 150, 80 and 70 measure 308 with theirs. Labels then need 142 + 118 + 308 = 568, a row of 586;
// icon buttons need 142 + 92 = 234, a row of 252; anything narrower is compact.
MapToolbarFit map_toolbar_fit(const std::vector<float>& segments, const std::vector<float>& buttons, float row_width) {
  float seg = 0;
  for (std::size_t i = 0; i < segments.size(); ++i) seg += segments[i] + (i > 0 ? 2 : 0);
  float btn = 0;
  for (std::size_t i = 0; i < buttons.size(); ++i) btn += buttons[i] + (i > 0 ? 4 : 0);
  const float available = row_width - 18;
  if (seg + 118 + btn <= available) return MapToolbarFit::labelled;
  if (seg + 92 <= available) return MapToolbarFit::icon_buttons;
  return MapToolbarFit::compact;
}

}  // namespace mqtt::ui
