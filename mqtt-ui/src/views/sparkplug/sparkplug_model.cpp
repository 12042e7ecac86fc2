/*
 * Turns a Sparkplug session record into the values a page shows: ordered rows, header text,
 * notices, a settled selection, and the badge and cell contents for each row. The row list comes
 * first, since the selection, badges and cells all work on its entries; a row holds pointers into
 * the record, so the record must outlive it and stay unmodified. Current time is passed in as
 * milliseconds, which makes ages and rates depend on the arguments alone. Both the notices and the
 * badges use the same birth and death tests, so they agree on whether something is dead or merely
 * unknown. The only state written is the selected name.
 */
#include "views/sparkplug/sparkplug_model.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "korv/text/durations.hpp"
#include "mqtt/engine/queries.hpp"
#include "mqtt/sparkplug/topic.hpp"
#include "vantry/kit_fonts.hpp"
#include "model/text/value_cells.hpp"

namespace mqtt::ui {

using mqtt::engine::SparkplugDevice;
using mqtt::engine::SparkplugEdgeNode;
using vantry::Role;

namespace {

// Zero takes the plural too: "0 devices", "1 device", "2 devices".
std::string_view plural(std::uint64_t n) { return n == 1 ? "" : "s"; }

// Record times are unsigned; ages are subtracted in signed arithmetic, so a stamp slightly ahead
// of now gives a small negative number instead of wrapping to a huge one.
std::int64_t signed_ms(std::uint64_t ms) { return static_cast<std::int64_t>(ms); }

// A missing time counts as an age of 0, so the caller's sentence still reads whole when no death
// time was recorded.
std::string age_since(std::int64_t now_ms, std::optional<std::uint64_t> at) {
  return korv::age_text(at ? now_ms - signed_ms(*at) : 0);
}

// A node's own last message can be older than its devices' data, so the latest of them wins. An
// empty node time is replaced by the first device time found; with no times at all the result
// stays empty.
std::optional<std::uint64_t> newest_message(const SparkplugEdgeNode& node) {
  std::optional<std::uint64_t> newest = node.last_message_ms;
  for (const auto& [id, d] : node.devices)
    if (d.last_data_ms && (!newest || *d.last_data_ms > *newest)) newest = d.last_data_ms;
  return newest;
}

// An unset time gives an empty cell, not a dash.
std::string time_cell(std::optional<std::uint64_t> ms) { return ms ? time_of_day_s(signed_ms(*ms)) : std::string(); }

}  // namespace

// A recorded birth or death is enough to make an offline node known, so this test and the "is
// dead" notice, which needs a birth time, can't both hold.
bool birth_unseen(const SparkplugEdgeNode& node) { return !node.online && !node.born_ms && !node.died_ms; }

// Unlike the node test this ignores the birth time: an offline device counts as dead only once a
// death time is recorded.
bool birth_unseen(const SparkplugEdgeNode&, const SparkplugDevice& device) { return !device.online && !device.died_ms; }

std::string_view death_message(const SparkplugDevice& device) { return device.died_with_node ? "NDEATH" : "DDEATH"; }

// Requires the pointer that belongs to the row's kind to be set. The reference points into the
// session record, not into the row.
const std::string& SparkplugRow::name() const {
  switch (kind) {
    case Kind::host: return *host_id;
    case Kind::node: return node->edge_node;
    case Kind::device: break;
  }
  return device->device;
}

std::vector<SparkplugRow> sparkplug_rows(const mqtt::engine::SparkplugHostView& view) {
  std::vector<SparkplugRow> rows;
  // Binding by reference matters: the row keeps the addresses of the map's own key and value,
  // which a copy would leave dangling.
  for (const auto& [id, host] : view.hosts) rows.push_back({SparkplugRow::Kind::host, &id, &host, nullptr, nullptr});
  for (const auto& [key, node] : view.nodes) {
    rows.push_back({SparkplugRow::Kind::node, nullptr, nullptr, &node, nullptr});
    std::vector<const SparkplugDevice*> devices;
    for (const auto& [id, d] : node.devices) devices.push_back(&d);
    // Example: offline A, online C and online B come out as B, C, A.
    std::stable_sort(devices.begin(), devices.end(), [](const SparkplugDevice* a, const SparkplugDevice* b) {
      if (a->online != b->online) return a->online;
      return a->device < b->device;
    });
    // A device row carries its node as well, because its badge, data topic and the header's
    // rebirth target need it.
    for (const SparkplugDevice* d : devices) rows.push_back({SparkplugRow::Kind::device, nullptr, nullptr, &node, d});
  }
  return rows;
}

SparkplugHeader sparkplug_header(const mqtt::engine::SparkplugHostView& view, const SparkplugEdgeNode* selected) {
  SparkplugHeader h;
  std::size_t devices = 0, groups = 0;
  const std::string* last_group = nullptr;
  for (const auto& [key, node] : view.nodes) {
    devices += node.devices.size();
    // Comparing with the previous group alone is enough because the keys sort by group first,
    // which puts equal groups side by side. Keys (g1, a), (g1, b), (g2, c) give "g1, g2" and a
    // count of 2.
    if (last_group && *last_group == key.first) continue;
    h.group += (groups++ == 0 ? "" : ", ") + key.first;
    last_group = &key.first;
  }
  if (groups == 0) h.group = "\u2014";
  if (groups > 1) h.title = "Groups ";
  // Null when there is neither a selection nor a node, so callers must check it before use.
  h.rebirth = selected ? selected : view.nodes.empty() ? nullptr : &view.nodes.begin()->second;
  // Only the first host in key order is named, even when there are several.
  const std::string host =
      view.hosts.empty() ? std::string(" \u00b7 no primary host") : fmt::format(" \u00b7 primary host {}", view.hosts.begin()->first);
  h.counts = fmt::format("   {} edge node{} \u00b7 {} device{}{}", view.nodes.size(), plural(view.nodes.size()), devices,
                         plural(devices), host);
  return h;
}

// Notices come out node by node in key order, and within a node in the order of the checks below;
// retained commands follow after all nodes. One node can raise several, such as a set-aside NDEATH
// together with a gap.
std::vector<SparkplugNotice> sparkplug_notices(const mqtt::engine::MqttSessionRecord& session, std::int64_t now_ms) {
  std::vector<SparkplugNotice> out;
  for (const auto& [key, node] : session.sparkplug.nodes) {
    if (birth_unseen(node)) {
      SparkplugNotice n;
      n.severity = korv::Severity::info;
      n.tinted = false;
      n.title = fmt::format("{}: no birth seen yet.", node.edge_node);
      n.body = "Its messages arrive, but this session has not seen its NBIRTH, so its metric names and types are not known. "
               "A rebirth asks it to publish its births again.";
      n.button = SparkplugNotice::Button::rebirth;
      n.target = node.edge_node;
      out.push_back(std::move(n));
    }
    // An unknown bdSeq is shown as "?".
    if (!node.online && node.born_ms) {
      SparkplugNotice n;
      n.title = fmt::format("{} is dead.", node.edge_node);
      n.body = fmt::format(
          "The broker published its will, NDEATH bdSeq {}, {} ago. Every device metric below is stale until the next NBIRTH.",
          node.bd_seq ? fmt::format("{}", *node.bd_seq) : std::string("?"), age_since(now_ms, node.died_ms));
      out.push_back(std::move(n));
    }
    if (node.online && !node.notes.empty()) {
      // An NDEATH of an older birth changes nothing, and says so here.
      SparkplugNotice n;
      n.severity = korv::Severity::info;
      n.tinted = false;
      n.title = node.notes.size() == 1 ? fmt::format("{}: an NDEATH was set aside.", node.edge_node)
                                       : fmt::format("{}: {} NDEATHs were set aside.", node.edge_node, node.notes.size());
      // The title counts the notes, but only the last one is quoted.
      n.body = fmt::format("{}. A death counts only for the birth whose bdSeq it carries, so {} stays online.",
                           node.notes.back(), node.edge_node);
      out.push_back(std::move(n));
    }
    // Devices get their own notice only while their node is online; a dead node's notice already
    // says that its device metrics are stale.
    if (node.online)
      for (const auto& [id, d] : node.devices) {
        if (d.online || birth_unseen(node, d)) continue;
        SparkplugNotice n;
        n.title = fmt::format("{}: {} {} ago.", d.device, death_message(d), age_since(now_ms, d.died_ms));
        n.body = "The edge node stopped reaching the device; its metrics keep their last published values and are marked stale.";
        n.button = SparkplugNotice::Button::show;
        n.target = d.device;
        out.push_back(std::move(n));
      }
    if (!node.gaps.empty()) {
      // Only the last recorded gap is reported, whether or not the node is online.
      const auto& gap = node.gaps.back();
      const std::int64_t age = now_ms - signed_ms(gap.at_ms);
      SparkplugNotice n;
      // The limit is exclusive: an age of 599,999 ms is still a warning, 600,000 ms is information
      // and loses its tint.
      n.severity = age < gap_warning_ms ? korv::Severity::warning : korv::Severity::info;
      n.tinted = n.severity == korv::Severity::warning;
      n.title = fmt::format("Sequence gap on {}: {} message{} lost", node.edge_node, gap.missed, plural(gap.missed));
      n.body = fmt::format(
          "{} ago (seq {} expected, {} arrived). Sparkplug data is QoS 0: a gap is data loss, and a strict host asks for a "
          "Rebirth.",
          korv::age_text(age), gap.expected, gap.got);
      out.push_back(std::move(n));
    }
  }
  for (const auto& [name, topic] : session.topics) {
    if (!topic.retained_command) continue;
    const auto parsed = mqtt::sparkplug::parse_sparkplug_topic(name);
    SparkplugNotice n;
    n.severity = korv::Severity::error;
    n.button = SparkplugNotice::Button::show_topic;
    n.target = name;
    // The parsed type and edge node are used only for a topic that parses and isn't a STATE topic;
    // anything else falls back to the full topic name.
    if (parsed && parsed->shape != mqtt::sparkplug::SparkplugTopic::Shape::State) {
      const std::string place = parsed->device ? fmt::format("{}/{}", parsed->edge_node, *parsed->device) : parsed->edge_node;
      n.title = fmt::format("Retained {} on {}.", mqtt::sparkplug::message_type_name(parsed->message_type), place);
      n.body = fmt::format("Sparkplug forbids retained commands: every time {} reconnects, the broker replays it.",
                           parsed->edge_node);
    } else {
      n.title = fmt::format("Retained command on {}.", name);
      n.body = "Sparkplug forbids retained commands: every time its edge node reconnects, the broker replays it.";
    }
    out.push_back(std::move(n));
  }
  return out;
}

// The index is valid only for this list of rows. Because the name is written back, a selection
// whose row vanished moves for good: it does not jump back if the old row returns.
std::optional<std::size_t> settle_sparkplug_selection(SparkplugPageState& state, const std::vector<SparkplugRow>& rows) {
  if (rows.empty()) return std::nullopt;
  std::optional<std::size_t> chosen;
  if (state.selected)
    for (std::size_t i = 0; i < rows.size() && !chosen; ++i)
      if (rows[i].name() == *state.selected) chosen = i;
  if (!chosen)
    for (std::size_t i = 0; i < rows.size() && !chosen; ++i)
      if (rows[i].kind == SparkplugRow::Kind::node) chosen = i;
  if (!chosen) chosen = 0;
  state.selected = rows[*chosen].name();
  return chosen;
}

std::uint64_t topic_minute_rate(const std::map<std::string, mqtt::engine::TopicEntry>& topics, std::string_view topic,
                                std::int64_t now_ms) {
  // The map's default ordering can't look up a string_view, hence the temporary string. A topic
  // with no entry has a rate of 0.
  const auto it = topics.find(std::string(topic));
  if (it == topics.end()) return 0;
  const double per_s = mqtt::engine::arrival_rate(it->second.arrivals, now_ms, 60'000);
  // Rounding recovers the whole count: 7 messages in a minute are about 0.1167 per second, and
  // times 60 that may land just under 7, which plain truncation would show as 6.
  return static_cast<std::uint64_t>(std::llround(per_s * 60));
}

// The result is used as an exact key into the session's topics, so it must match the published
// topic character for character.
std::string node_data_topic(const SparkplugEdgeNode& node) {
  return fmt::format("spBv1.0/{}/NDATA/{}", node.group, node.edge_node);
}
std::string device_data_topic(const SparkplugEdgeNode& node, const SparkplugDevice& device) {
  return fmt::format("spBv1.0/{}/DDATA/{}/{}", node.group, node.edge_node, device.device);
}

SparkplugBadge sparkplug_badge(const SparkplugRow& row) {
  // Static storage keeps the glyphs alive after the return, as the badge holds only string views.
  static constexpr auto check = vantry::icon_glyph("check-circle-2");
  static constexpr auto skull = vantry::icon_glyph("skull");
  static constexpr auto circle = vantry::icon_glyph("circle");
  static constexpr auto unknown = vantry::icon_glyph("circle-help");
  const SparkplugBadge unseen{unknown.view(), Role::text_faint, "Unknown", Role::text_muted};
  bool online = false;
  switch (row.kind) {
    case SparkplugRow::Kind::host:
      // An offline host leaves here as "Offline", so the "Dead" result at the end is reached only
      // by nodes and devices.
      if (!row.host->online) return {circle.view(), Role::text_faint, "Offline", Role::text_muted};
      online = true;
      break;
    case SparkplugRow::Kind::node:
      // The unknown test has to come before the online flag is read, or a node whose birth was not
      // seen would be shown as dead.
      if (birth_unseen(*row.node)) return unseen;
      online = row.node->online;
      break;
    case SparkplugRow::Kind::device:
      if (birth_unseen(*row.node, *row.device)) return unseen;
      online = row.device->online;
      break;
  }
  if (online) return {check.view(), Role::success, "Online", Role::text};
  return {skull.view(), Role::warning, "Dead", Role::text};
}

// Column 0 and columns past 8 give an empty cell, the former because its content comes from the
// badge.
SparkplugCell sparkplug_cell(const SparkplugRow& row, std::size_t column, const mqtt::engine::MqttSessionRecord& session,
                             std::int64_t now_ms) {
  constexpr CellFont value = CellFont::value, id = CellFont::id, label = CellFont::label;
  const std::string dash = "\u2014";
  const SparkplugCell faint_dash{dash, value, Role::text_faint, false};
  switch (row.kind) {
    case SparkplugRow::Kind::host:
      switch (column) {
        case 1: return {*row.host_id, id, Role::text, false};
        case 2: return {"Primary host", label, Role::text_faint, false};
        case 5: return {"STATE retained", label, Role::text_faint, false};
        case 6: return {time_of_day_s(signed_ms(row.host->received_ms)), value, Role::text_faint, false};
        case 8: return {"0", value, Role::text_faint, false};
        case 3:
        case 4:
        case 7: return faint_dash;
        default: return {};
      }
    case SparkplugRow::Kind::node: {
      const SparkplugEdgeNode& n = *row.node;
      switch (column) {
        case 1: return {n.edge_node, id, Role::text, false};
        case 2: return {"Edge node", label, Role::text_faint, false};
        case 3: return {n.bd_seq ? fmt::format("{}", *n.bd_seq) : dash, value, Role::text, false};
        // The gap mark stays for as long as the node has any recorded gap, however old, while the
        // gap notice fades to information with age.
        case 4: return {n.last_seq ? fmt::format("{}", *n.last_seq) : dash, value, Role::text, !n.gaps.empty()};
        case 5: return {time_cell(n.born_ms), value, Role::text, false};
        case 6: return {time_cell(newest_message(n)), value, Role::text_faint, false};
        case 7: return {fmt::format("{}", n.metrics.size()), value, Role::text, false};
        // Counts the node's own NDATA topic only; device data is counted in the device rows.
        case 8: return {fmt::format("{}", topic_minute_rate(session.topics, node_data_topic(n), now_ms)), value, Role::text, false};
        default: return {};
      }
    }
    case SparkplugRow::Kind::device: break;
  }
  const SparkplugDevice& d = *row.device;
  switch (column) {
    // The leading spaces indent a device under its edge node.
    case 1: return {fmt::format("   {}", d.device), value, Role::text, false};
    case 2: return {"Device", label, Role::text_faint, false};
    case 3:
    case 4: return faint_dash;
    case 5: return {time_cell(d.born_ms), value, Role::text_faint, false};
    case 6:
      // For a dead device the death message and its age replace the time of its last data; an
      // unknown device keeps the time, or a dash if there is none.
      if (!d.online && !birth_unseen(*row.node, d))
        return {fmt::format("{} {} ago", death_message(d), age_since(now_ms, d.died_ms)), value, Role::warning, false};
      return {d.last_data_ms ? time_of_day_s(signed_ms(*d.last_data_ms)) : dash, value, Role::text, false};
    case 7: return {fmt::format("{}", d.metrics.size()), value, Role::text, false};
    case 8:
      return {fmt::format("{}", topic_minute_rate(session.topics, device_data_topic(*row.node, d), now_ms)), value, Role::text,
              false};
    default: return {};
  }
}

}  // namespace mqtt::ui
