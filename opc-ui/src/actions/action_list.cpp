/*
 * Turns a live model into the entries of the actions list and palette, and translates between
 * pages and the action ids that open them. palette_actions emits nine fixed actions and three
 * notation choices, then walks the connections twice: first for subscriptions and watched nodes,
 * then for methods through method_entries. An entry holds no callback, only an id text for whoever
 * runs it. For pages that id comes from open_page_action, and page_of_open_argument reads back
 * what follows its prefix, so the two must change together. Nothing is kept between calls.
 */
#include "actions/action_list.hpp"

#include <algorithm>
#include <set>
#include <unordered_set>

#include <fmt/format.h>

#include "korv/action.hpp"
#include "opc/nodeid/node_id.hpp"
#include "actions/pages.hpp"
#include "views/node/node_page.hpp"
#include "vantry/kit_fonts.hpp"

namespace opc::ui {
namespace {

constexpr std::string_view open_prefix = "open-page:";
// Parts view, connection and item. The reader splits at the first two marks, so an item may
// contain this character, but a view or connection containing it would shift the fields after it.
constexpr char field_mark = '\x1F';

// Falls back to the NodeId's text when the index lacks the node or holds it with an empty label,
// so an entry's title is never left without a name.
std::string name_in_index(const NodeIndex& index, const NodeId& node) {
  auto it = index.nodes.find(node);
  if (it == index.nodes.end() || it->second.label.empty()) return node_id_text(node);
  return it->second.label;
}

// Appends one entry for each Method node that has an owner in the tree. A connection that is not
// connected, is read-only or has no node index yet adds nothing.
void method_entries(const LiveConnection& c, std::vector<korv::Action>& out) {
  if (c.state != StateCode::Connected || c.write_guard == WriteGuard::ReadOnly || !c.node_index) return;
  const NodeIndex& index = *c.node_index;
  struct Pair {
    std::string parent_text, method_text;
    NodeId parent, method;
  };
  // The id texts are made once per method here, because the sort compares them repeatedly and the
  // entries use the method's text again.
  std::vector<Pair> pairs;
  for (const auto& [id, node] : index.nodes) {
    if (node.node_class != NodeClass::Method) continue;
    auto parent = method_owner_in_tree(index, id);
    // A method without an owner is left out, since the title names the owner before the method.
    if (!parent) continue;
    pairs.push_back({node_id_text(*parent), node_id_text(id), *parent, id});
  }
  // Sorting by owner and then method makes the order independent of how the index iterates. The
  // texts compare as strings, not numbers, so a text ending in i=10 comes before the same text
  // ending in i=9.
  std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
    if (a.parent_text != b.parent_text) return a.parent_text < b.parent_text;
    return a.method_text < b.method_text;
  });
  for (const Pair& p : pairs) {
    out.push_back(korv::action("Methods", "Call method\xE2\x80\xA6 " + name_in_index(index, p.parent) + " \xC2\xB7 " +
                                              name_in_index(index, p.method))
                      .detail(p.method_text + " \xC2\xB7 " + c.name)
                      .connection(c.id)
                      .runs(open_page_action(NodePage{c.id, p.method_text}))
                      .glyph(vantry::icon_glyph("function-square").view()));
  }
}

}  // namespace

// A missing connection or item is written as an empty field, so both marks are present in every id
// and the reader can rely on them.
std::string open_page_action(const Page& page) {
  const korv::TabRef tab = page_panel(page);
  return std::string(open_prefix) + tab.view + field_mark + tab.connection.value_or("") + field_mark +
         tab.item.value_or("");
}

// For "abcd", mark, "c1", mark, "i=5" the marks are at 4 and 7: the view is the first four
// characters, the connection the two from 5, the item everything from 8. Fewer than two marks give
// no page; otherwise panel_page decides.
std::optional<Page> page_of_open_argument(std::string_view id) {
  const auto first = id.find(field_mark);
  if (first == std::string_view::npos) return std::nullopt;
  const auto second = id.find(field_mark, first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  korv::TabRef tab = korv::TabRef::make(std::string(id.substr(0, first)));
  tab.kind = korv::kind_opcua;
  const std::string_view conn = id.substr(first + 1, second - first - 1);
  const std::string_view item = id.substr(second + 1);
  // Empty fields stay unset rather than becoming empty strings, which reverses the value_or("") in
  // open_page_action.
  if (!conn.empty()) tab.connection = std::string(conn);
  if (!item.empty()) tab.item = std::string(item);
  return panel_page(tab);
}

std::vector<korv::Action> palette_actions(const LiveModel& model, bool publishing) {
  std::vector<korv::Action> out;
  out.push_back(korv::action("Actions", "Go to an OPC UA NodeId\xE2\x80\xA6")
                    .detail("Read or write any node")
                    .runs("go-to")
                    .glyph(vantry::icon_glyph("arrow-up-right").view()));
  out.push_back(korv::action("Actions", "Import / export OPC UA connections\xE2\x80\xA6")
                    .runs("import-export")
                    .glyph(vantry::icon_glyph("arrow-left-right").view()));
  out.push_back(korv::action("Actions", "Discover OPC UA servers (GetEndpoints)")
                    .runs("discover")
                    .glyph(vantry::icon_glyph("radar").view()));
  out.push_back(
      korv::action("Actions", "OPC UA certificates").runs("certs").glyph(vantry::icon_glyph("shield-check").view()));
  out.push_back(korv::action("Actions", "Export our OPC UA certificate (DER and PEM)\xE2\x80\xA6")
                    .runs("export-cert")
                    .glyph(vantry::icon_glyph("upload").view()));
  out.push_back(
      korv::action("Actions", "OPC UA simulator: faults").runs("sim").glyph(vantry::icon_glyph("flask-conical").view()));
  out.push_back(korv::action("Actions", "Open watch list\xE2\x80\xA6")
                    .detail(".uawatch.yaml")
                    .runs("open-watch")
                    .glyph(vantry::icon_glyph("folder-open").view()));
  out.push_back(korv::action("Actions", "New OPC UA subscription\xE2\x80\xA6")
                    .detail("CreateSubscription")
                    .runs("new-sub")
                    .glyph(vantry::icon_glyph("plus").view()));
  // `publishing` is the present state, so the entry offers the opposite. The id is the same both
  // ways and carries no direction; its handler has to know the state itself.
  out.push_back(korv::action("Actions", publishing ? "Pause OPC UA publishing" : "Resume OPC UA publishing")
                    .detail("SetPublishingMode on every subscription")
                    .runs("publishing")
                    .glyph(publishing ? vantry::icon_glyph("pause").view() : vantry::icon_glyph("play").view()));
  // Only the options are used here, so the notation passed in has no effect. The loop binds to a
  // data member of the returned temporary, which keeps the whole object alive until the loop ends;
  // an accessor returning a reference would not ensure that.
  for (const auto& [id, label] : notation_entries(NodeNotation::Index).options) {
    out.push_back(
        korv::action("Actions", "Show NodeIds as " + label).runs("notation:" + id).glyph(vantry::icon_glyph("hash").view()));
  }

  for (const LiveConnection& c : model.connections) {
    for (const SubscriptionModel& s : c.subscriptions) {
      // An event subscription opens its connection's alarms page, which takes no subscription id,
      // so two of them on one connection lead to the same page.
      const Page page = s.events ? Page{AlarmsPage{c.id}} : Page{SubscriptionPage{c.id, s.id}};
      out.push_back(korv::action("Subscriptions", s.name)
                        .detail(fmt::format("{} items \xC2\xB7 {} \xC2\xB7 {}", s.rows.size(),
                                            interval_ms_text(s.publishing_ms), c.name))
                        .connection(c.id)
                        .runs(open_page_action(page))
                        .glyph(s.events ? vantry::icon_glyph("bell").view() : vantry::icon_glyph("list").view()));
    }
    // Subscriptions are listed in every state, watched nodes only while connected.
    if (c.state != StateCode::Connected) continue;
    // The set is per connection: a node watched by two subscriptions gets one entry, under the
    // first one's display name, while the same NodeId on another connection gets its own.
    std::unordered_set<NodeId, NodeIdHash> listed;
    for (const SubscriptionModel& s : c.subscriptions) {
      if (s.events) continue;
      for (const SubscriptionRow& r : s.rows) {
        if (!listed.insert(r.node).second) continue;
        const std::string text = node_id_text(r.node);
        out.push_back(korv::action("Nodes", r.display_name)
                          .detail(text + " \xC2\xB7 " + c.name)
                          .connection(c.id)
                          .runs(open_page_action(NodePage{c.id, text}))
                          .glyph(vantry::icon_glyph("tag").view()));
      }
    }
  }
  // A second pass, so that methods follow the subscriptions and nodes of all connections.
  for (const LiveConnection& c : model.connections) method_entries(c, out);
  return out;
}

korv::Action discover_entry() {
  return korv::action("Actions", "Discover OPC UA servers")
      .detail("GetEndpoints")
      .runs("discover")
      .glyph(vantry::icon_glyph("radar").view());
}

korv::Action simulator_entry() {
  return korv::action("Actions", "OPC UA simulator")
      .detail("opc.tcp://localhost:4841")
      .connection("uasim")
      .runs("sim")
      .glyph(vantry::icon_glyph("flask-conical").view());
}

// The option ids and `current` both come from notation_key, so the current choice can be found
// among the options by comparing ids.
korv::NotationChoice notation_entries(NodeNotation notation) {
  korv::NotationChoice choice;
  choice.title = "NodeId notation";
  choice.options = {{std::string(notation_key(NodeNotation::Index)), "Namespace index"},
                    {std::string(notation_key(NodeNotation::NamespaceUri)), "Namespace URI"},
                    {std::string(notation_key(NodeNotation::BrowsePath)), "Browse path"}};
  choice.current = std::string(notation_key(notation));
  return choice;
}

}  // namespace opc::ui
