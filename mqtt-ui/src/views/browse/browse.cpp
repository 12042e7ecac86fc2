/*
 * Turns the topics recorded for one session into the flat list of rows a tree view draws, and
 * builds the menu of a single topic. browse_rows splits each topic name at its slashes into a
 * temporary tree of Node, and add_rows walks that tree depth first, sorting, filtering and adding
 * badges as it goes. Leaves get their preview from topic_preview, which reads Sparkplug device
 * values from the session's records and other values from the last payload. toggle_branch changes
 * the two key sets in BrowseState, which add_rows consults on the next build.
 */
#include "views/browse/browse.hpp"

#include <fmt/format.h>

#include <map>

#include "views/sparkplug/sparkplug_model.hpp"
#include "korv/text/fold_case.hpp"
#include "korv/text/durations.hpp"
#include "korv/text/unicode.hpp"
#include "mqtt/engine/sparkplug.hpp"
#include "mqtt/sparkplug/topic.hpp"
#include "views/common/glyph.hpp"
#include "model/text/value_cells.hpp"
#include "model/text/texts.hpp"
#include "views/sparkplug/json_tree.hpp"

namespace mqtt::ui {
namespace {

// One level of a topic name. `count` is the number of topics at or below it, not of messages.
// `topic` is set only where a topic name ends, which can also be a level that has children.
struct Node {
  std::map<std::string, Node> children;
  std::string path;
  std::uint64_t count = 0;
  const mqtt::engine::TopicEntry* topic = nullptr;
};

// "$" levels after the others; otherwise byte order.
bool level_before(const std::string& a, const std::string& b) {
  // In plain byte order "$" comes before letters, so $SYS would lead the list. When just one of
  // the two starts with "$", it goes last.
  const bool da = a.starts_with('$'), db = b.starts_with('$');
  if (da != db) return db;
  return a < b;
}

std::string last_level(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Keeps a node when its own level or one anywhere below it contains the needle, so the branches
// leading to a match stay visible. Only single levels are compared: a needle with a slash in it
// finds nothing.
bool subtree_matches(const Node& node, std::string_view needle) {
  if (needle.empty() || korv::fold_case(last_level(node.path)).find(needle) != std::string::npos) return true;
  for (const auto& [level, child] : node.children)
    if (subtree_matches(child, needle)) return true;
  return false;
}

std::string cut_preview(std::string text) {
  // Counts characters, not bytes. "temperature 21.55" has 17, so it becomes "temperature 21." and
  // the ellipsis, 16 in all; a text of 16 is left whole.
  if (korv::text::count_chars(text) >= 17) return std::string(korv::text::first_chars(text, 15)) + "\xE2\x80\xA6";
  return text;
}

void add_rows(std::vector<BrowseRow>& out, const mqtt::engine::MqttSessionRecord& session, const Node& node,
              std::uint32_t depth, std::string_view connection, std::string_view needle, const BrowseState& state,
              const std::optional<std::string>& selected) {
  // The map is already in byte order; sorting pointers puts the "$" levels last without copying
  // any subtree.
  std::vector<const std::pair<const std::string, Node>*> children;
  for (const auto& child : node.children) children.push_back(&child);
  std::stable_sort(children.begin(), children.end(), [](const auto* a, const auto* b) { return level_before(a->first, b->first); });
  for (const auto* entry : children) {
    const Node& child = entry->second;
    if (!needle.empty() && !subtree_matches(child, needle)) continue;
    BrowseRow row;
    // The connection is part of the key, so the same topic under two connections keeps separate
    // open states.
    row.key = fmt::format("{}:{}", connection, child.path);
    row.path = child.path;
    row.level = entry->first;
    row.depth = depth;
    row.topic = child.topic;
    row.branch = !child.children.empty();
    if (row.branch) {
      // The first rule that fits decides. A filter opens every branch so that its matches show,
      // then the user's own choice counts, and last the default: depths 0 to 2 open, except below
      // the two prefixes named here.
      if (!needle.empty()) row.open = true;
      else if (state.expanded.contains(row.key)) row.open = true;
      else if (state.collapsed.contains(row.key)) row.open = false;
      else row.open = depth <= 2 && !child.path.starts_with("$SYS") && !child.path.starts_with("bench/storm");
      row.glyph = row.open ? MQ_GLYPH("folder-open") : MQ_GLYPH("folder");
      row.badges.push_back({BrowseBadge::Kind::count_quiet, fmt::format("{}", child.count), false});
    } else {
      const auto t = mqtt::sparkplug::parse_sparkplug_topic(child.path);
      row.glyph = t && t->shape != mqtt::sparkplug::SparkplugTopic::Shape::State ? MQ_GLYPH("radio") : MQ_GLYPH("rss");
      row.selected = selected == child.path;
      if (child.topic) {
        const auto& topic = *child.topic;
        if (topic.retained_present) row.badges.push_back({BrowseBadge::Kind::pin, "", topic.retained_command});
        if (auto preview = topic_preview(session, topic); !preview.empty()) {
          // The skull needs a device the session knows, that is offline, and for which
          // birth_unseen is false. It takes precedence over the pin that marks a retained command.
          bool dead_device = false;
          if (t && t->device)
            if (const auto* n = mqtt::engine::find_sparkplug_node(session.sparkplug, t->group, t->edge_node)) {
              auto d = n->devices.find(*t->device);
              dead_device = d != n->devices.end() && !d->second.online && !birth_unseen(*n, d->second);
            }
          const auto kind = dead_device               ? BrowseBadge::Kind::skull_text
                            : topic.retained_command ? BrowseBadge::Kind::pin_text
                                                     : BrowseBadge::Kind::text;
          row.badges.push_back({kind, std::move(preview), false});
        }
        row.badges.push_back({BrowseBadge::Kind::text, korv::group_digits(topic.messages), false});
      }
    }
    // Read before the row is moved away. No reference into `out` may be kept across the recursion
    // either, since its push_back calls can reallocate the vector.
    const bool open = row.open;
    out.push_back(std::move(row));
    if (open) add_rows(out, session, child, depth + 1, connection, needle, state, selected);
  }
}

}  // namespace

std::string topic_preview(const mqtt::engine::MqttSessionRecord& session, const mqtt::engine::TopicEntry& topic) {
  using T = mqtt::sparkplug::SparkplugMessageType;
  const auto t = mqtt::sparkplug::parse_sparkplug_topic(topic.name);
  if (t && t->shape != mqtt::sparkplug::SparkplugTopic::Shape::State) {
    if (t->message_type == T::NDEATH) return "NDEATH";
    if (t->message_type == T::DDEATH) return "DDEATH";
    // Of the remaining Sparkplug messages only device data has a preview. Its value comes from the
    // device's record in the session, not from this topic's payload.
    if (!t->device || (t->message_type != T::NDATA && t->message_type != T::DDATA)) return {};
    const auto* node = mqtt::engine::find_sparkplug_node(session.sparkplug, t->group, t->edge_node);
    if (!node) return {};
    const auto d = node->devices.find(*t->device);
    if (d == node->devices.end() || d->second.metrics.empty()) return {};
    const auto& metrics = d->second.metrics;
    // The first metric stands for the device unless one is named temp_room. The empty check above
    // is what makes front() valid.
    const auto* m = &metrics.front();
    for (const auto& x : metrics)
      if (x.name == "temp_room") m = &x;
    if (!m->latest.value) return {};
    const auto& v = *m->latest.value;
    if (v.kind() == mqtt::sparkplug::SparkplugValue::Float) return cut_preview(fmt::format("{:.1f}", std::get<float>(v.v)));
    if (v.kind() == mqtt::sparkplug::SparkplugValue::Double) return cut_preview(fmt::format("{:.1f}", std::get<double>(v.v)));
    return cut_preview(metric_value_cell(v, m->datatype.value_or(255)).text);
  }
  if (!topic.last) return {};
  const auto& payload = topic.last->payload;
  const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
  if (!korv::text::is_valid_utf8(text)) return {};
  // Read as the inspector's JSON rows read it, so a member's value previews as those rows show
  // it: a number as written, a string without its quotes.
  if (const auto json = parse_json_node(text)) {
    if (json->kind == JsonNode::Kind::array) return {};
    if (json->kind == JsonNode::Kind::object) {
      // Takes the first member that is neither an object, an array nor "ts": {"ts":1,"temp":21.5}
      // previews as "temp 21.5". If no member is left, there is no preview.
      for (const auto& member : json->children)
        if (!member.value.container() && member.key != "ts")
          return cut_preview(fmt::format("{} {}", member.key, json_value_cell(member.value, true).text));
      return {};
    }
  }
  return cut_preview(std::string(korv::text::first_chars(text, 14)));
}

std::vector<BrowseRow> browse_rows(const mqtt::engine::MqttSessionRecord& session, std::string_view connection,
                                   std::string_view needle, const BrowseState& state,
                                   const std::optional<std::string>& selected) {
  Node root;
  for (const auto& [name, topic] : session.topics) {
    Node* at = &root;
    std::size_t start = 0;
    // Walks down one level per turn, creating nodes as needed: plant/line1/temp adds one to the
    // count of plant, plant/line1 and plant/line1/temp. An empty level is a level too, so a//b
    // passes through a node with the path a/.
    for (;;) {
      const auto slash = name.find('/', start);
      const std::string level = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      Node& child = at->children[level];
      if (child.path.empty()) child.path = name.substr(0, slash == std::string::npos ? name.size() : slash);
      ++child.count;
      at = &child;
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
    at->topic = &topic;
  }
  std::vector<BrowseRow> out;
  // The rows copy their strings and point to the session's topics, not to nodes, so the tree may
  // go when this returns.
  add_rows(out, session, root, 0, connection, needle, state, selected);
  return out;
}

// Each click moves the key from one set to the other, so it is never left in both. The closed
// state has to be stored as well, because a branch may be open by default.
void toggle_branch(BrowseState& state, const BrowseRow& row) {
  if (row.open) {
    state.expanded.erase(row.key);
    state.collapsed.insert(row.key);
  } else {
    state.collapsed.erase(row.key);
    state.expanded.insert(row.key);
  }
}

std::vector<TopicMenuEntry> topic_menu_entries(std::string_view topic, std::string_view connection, bool read_only,
                                               const mqtt::engine::TopicEntry& record) {
  const std::string t(topic), c(connection);
  std::vector<TopicMenuEntry> out;
  out.push_back({MQ_GLYPH("rss"), "Open topic", ui_request::OpenPage{PagePreset{PageKind::topics, t}, c, PageKind::topics}});
  out.push_back({MQ_GLYPH("arrow-left-right"), "Packets on this topic", ui_request::OpenPage{PagePreset{PageKind::packets, t}, c, PageKind::packets}});
  out.push_back({MQ_GLYPH("copy"), "Copy topic", std::nullopt, true});
  out.push_back({MQ_GLYPH("tag"), "Add tag\xE2\x80\xA6", ui_request::TagFromTopic{c, t}});
  // Sparkplug topics get no free publishing. The empty entry is the separator: topic_menu
  // recognises it by its missing label.
  if (!read_only && !mqtt::sparkplug::parse_sparkplug_topic(topic)) {
    out.push_back({});
    out.push_back({MQ_GLYPH("send"), "Publish to this topic\xE2\x80\xA6",
                   ui_request::OpenPublishDialog{OpenPublish{.connection = c, .topic = t, .payload = std::nullopt}}});
  }
  // Offered for Sparkplug topics too. In MQTT a retained message is removed by publishing an empty
  // one with the retain flag, which is why the dialog is opened with `retain` set and no payload.
  if (!read_only && record.retained_present)
    out.push_back({MQ_GLYPH("eraser"), "Clear retained\xE2\x80\xA6",
                   ui_request::OpenPublishDialog{OpenPublish{.connection = c, .topic = t, .payload = std::nullopt, .qos_given = true, .qos = 1,
                                                             .retain = true, .clear_retained = true}},
                   false, true});
  return out;
}

}  // namespace mqtt::ui
