// The Browse panel's model: pre-order flattening with "loading", the searches by name, NodeId
// text and nsu= form, the 300-row count line, the sort, the memo, row fields, the search line
// per state and the hints.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "views/browse/browse_panel.hpp"

namespace opc::ui {
namespace {

// The label is copied before it is moved into browse_name, so the order of these two lines
// matters. browsed = false stands for a node whose children have not been fetched, which is not
// the same as a node with none.
IndexedNode node(std::string label, NodeClass cls, std::vector<NodeId> children = {}, bool browsed = true) {
  IndexedNode n;
  n.label = label;
  n.browse_name = std::move(label);
  n.node_class = cls;
  n.children = std::move(children);
  n.browsed = browsed;
  return n;
}

const NodeId objects = NodeId::numeric(0, 85);
const NodeId server = NodeId::numeric(0, 2253);
const NodeId line = NodeId::string(2, "Line1");
const NodeId intake = NodeId::string(2, "Intake.P101");

// Objects holds Server and Line1, and Line1 holds Intake. Server is the one node left unbrowsed.
// Only Line1 and Intake have a path, which the search order relies on, and build is part of the
// key of the search memo.
NodeIndex plant() {
  NodeIndex index;
  index.nodes[objects] = node("Objects", NodeClass::Object, {server, line});
  index.nodes[server] = node("Server", NodeClass::Object, {}, false);
  index.nodes[line] = node("Line1", NodeClass::Object, {intake});
  index.nodes[intake] = node("Intake", NodeClass::Variable);
  index.nodes[intake].path = BrowsePath{{"Line1", 2}, {"Intake", 2}};
  index.nodes[line].path = BrowsePath{{"Line1", 2}};
  index.build = 4;
  return index;
}

TEST(BrowsePanel, FlattensInPreOrderAndShowsLoading) {
  std::set<std::string> open{browse_node_text(objects)};
  auto expanded = [&](const NodeId& n) { return open.contains(browse_node_text(n)); };
  // Without an index there is still one row, the root, so the panel has something to show while
  // the first browse runs.
  const auto empty = address_rows(nullptr, expanded);
  ASSERT_EQ(empty.size(), 1u);
  // Objects is the node whose label and glyph are known without an index entry. The third argument
  // says the row is expanded, and an expanded row with nothing fetched yet carries the "loading"
  // chip.
  const AddressRowFields root = address_row_fields(objects, nullptr, true, false);
  EXPECT_EQ(root.label, "Objects");
  EXPECT_EQ(root.glyph, "box");
  EXPECT_EQ(root.chip_note, "loading");

  const NodeIndex index = plant();
  open.insert(browse_node_text(line));
  const auto rows = address_rows(&index, expanded);
  ASSERT_EQ(rows.size(), 4u);
  const std::pair<NodeId, std::uint32_t> want[] = {{objects, 0}, {server, 1}, {line, 1}, {intake, 2}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].node, want[i].first) << i;
    EXPECT_EQ(rows[i].depth, want[i].second) << i;
  }
  open.insert(browse_node_text(server));  // expanded but not browsed yet
  // Server is in the index but has browsed = false, so expanding it shows "loading" instead of
  // looking like an empty folder.
  EXPECT_EQ(address_row_fields(server, &index.nodes.at(server), true, false).chip_note, "loading");
}

TEST(BrowsePanel, RowFieldsByNodeClass) {
  IndexedNode folder = node("Pumps", NodeClass::Object, {intake});
  folder.type_name = "FolderType";
  IndexedNode method = node("Start", NodeClass::Method, {}, false);
  IndexedNode variable = node("Speed", NodeClass::Variable, {}, false);
  variable.type_name = "AnalogItemType";
  IndexedNode leaf = node("Speed", NodeClass::Variable, {}, true);
  struct Case {
    const IndexedNode* n;
    bool show_properties;
    std::string glyph;
    bool expandable;
    std::optional<std::string> chip;
  };
  // An unbrowsed Variable can be expanded only while properties are shown, since it may turn out
  // to have some. Once browsed with no children, as leaf is, it loses the arrow. A Method gets
  // none even when unbrowsed, and the FolderType type name turns an Object's box into a folder.
  const Case cases[] = {
      {&folder, false, "folder", true, "FolderType"},
      {&method, true, "function-square", false, std::nullopt},
      {&variable, false, "tag", false, std::nullopt},  // a Variable's type is not a chip
      {&variable, true, "tag", true, std::nullopt},
      {&leaf, true, "tag", false, std::nullopt},
  };
  for (const Case& c : cases) {
    const AddressRowFields f = address_row_fields(intake, c.n, false, c.show_properties);
    EXPECT_EQ(f.glyph, c.glyph) << c.n->label;
    EXPECT_EQ(f.expandable, c.expandable) << c.n->label << c.show_properties;
    EXPECT_EQ(f.chip_note, c.chip) << c.n->label;
  }
  IndexedNode named = node("Pump P-101", NodeClass::Object);
  named.browse_name = "P101";
  EXPECT_EQ(address_row_fields(intake, &named, false, false).chip_name, "P101");
  // A node with no index entry gets "..." as its label, in contrast to Objects, which is named
  // even then.
  EXPECT_EQ(address_row_fields(intake, nullptr, false, false).label, "...");
}

TEST(BrowsePanel, SearchesByNameNodeIdAndPortableForm) {
  const NodeIndex index = plant();
  // The position in this table is the namespace index, so urn:korvel:plant is 2 and matches the
  // ns=2 ids of the plant.
  const std::vector<std::string> namespaces{"http://opcfoundation.org/UA/", "urn:x", "urn:korvel:plant"};
  struct Case {
    std::string text;
    std::vector<NodeId> found;
  };
  // Two ways of matching meet here. The typed text is trimmed, case-folded and looked for inside
  // names and id texts, so "s=line1" finds Line1 though string ids are case-sensitive. A text that
  // parses as a NodeId also finds that node, which "ns=0;i=85" needs because the node's own text
  // is "i=85".
  const Case cases[] = {
      {"NS=2;S=INTAKE", {intake}},
      {"  i=85 ", {objects}},
      {"ns=0;i=85", {objects}},  // an exact NodeId in any spelling finds its node
      {"nsu=http://opcfoundation.org/UA/;i=85", {objects}},
      {"ns=2;s=Line1", {line}},
      {"nsu=urn:korvel:plant;s=line1", {line}},
      {"line", {line}},  // sorted by path: Line1's path is a prefix of Intake's, Intake matches by name only
      {"in", {line, intake}},  // Line1 before Intake: its path is a prefix of Intake's
  };
  for (const Case& c : cases) {
    const auto query = browse_query(c.text);
    ASSERT_TRUE(query) << c.text;
    EXPECT_EQ(browse_matches(index, c.text, namespaces), c.found) << c.text;
  }
  // A no-break space counts as blank too, so this text is no query at all.
  EXPECT_FALSE(browse_query(" \u00a0 "));
  // Line1 and Intake have no URI in a table of one entry and so no nsu= text to match. Objects and
  // Server do not match either, although entry 0 exists.
  const auto beyond = browse_matches(index, "nsu=", {"only0"});  // index 2 lies outside the table
  EXPECT_TRUE(beyond.empty());
}

// A NodeId typed whole is offered even where no browse has reached it (a folder never
// expanded); one the index holds is found as a match instead, and a text that is no NodeId finds
// nothing by itself.
TEST(BrowsePanel, TypedNodeIdNoBrowseReached) {
  const NodeIndex index = plant();
  const std::vector<std::string> namespaces{"http://opcfoundation.org/UA/", "urn:x", "urn:korvel:plant"};
  const NodeId deep = NodeId::string(2, "Line1.P101.Speed");
  struct Case {
    const NodeIndex* index;
    std::string text;
    std::optional<NodeId> offered;
  };
  // An nsu= id is resolved through the namespace table first, so an unknown URI offers nothing. A
  // null index counts as nothing browsed, and the typed id is offered just the same.
  const Case cases[] = {
      {&index, "ns=2;s=Line1.P101.Speed", deep},
      {&index, " nsu=urn:korvel:plant;s=Line1.P101.Speed ", deep},
      {nullptr, "ns=2;s=Line1.P101.Speed", deep},
      {&index, "ns=2;s=Line1", std::nullopt},  // browsed: a match of its own
      {&index, "Speed", std::nullopt},
      {&index, "nsu=urn:unknown;s=Speed", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(unbrowsed_typed_node(c.index, c.text, namespaces), c.offered) << c.text;
}

// The search folds case as the explorer's does.
TEST(BrowsePanel, SearchFoldsCaseLikeTheExplorer) {
  NodeIndex index;
  const NodeId pump = NodeId::string(2, "Pump");
  const NodeId street = NodeId::string(2, "Street");
  index.nodes[pump] = node("\xC3\x96l-Pumpe", NodeClass::Variable);
  // The literal is split after \x9F because a hex escape takes in every hex digit that follows,
  // and the "e" would become part of it.
  index.nodes[street] = node("Stra\xC3\x9F" "e 3", NodeClass::Variable);
  // The first three spell the O with umlaut in upper and lower case. The last two need the sharp s
  // folded to "ss", which changes the length of the text, so lowering letter by letter would not
  // find Street.
  const std::pair<const char*, std::vector<NodeId>> cases[] = {
      {"\xC3\x96l", {pump}}, {"\xC3\xB6l", {pump}}, {"\xC3\x96L", {pump}}, {"strasse", {street}}, {"STRASSE", {street}},
  };
  for (const auto& [text, found] : cases) EXPECT_EQ(browse_matches(index, text, {}), found) << text;
}

TEST(BrowsePanel, CountLineAndMemo) {
  EXPECT_EQ(browse_count_text(0), "No browsed node matches");
  EXPECT_EQ(browse_count_text(1), "1 match");
  EXPECT_EQ(browse_count_text(2), "2 matches");
  // The limit is inclusive: 300 matches are all shown, and the note about the first 300 starts at
  // 301.
  EXPECT_EQ(browse_count_text(300), "300 matches");
  EXPECT_EQ(browse_count_text(301), "301 matches, the first 300 shown");

  auto index = std::make_shared<NodeIndex>();
  // The names are padded to three digits so that order by name equals order by number, and the
  // first result is known to be node 0.
  for (int i = 0; i < 301; ++i) index->nodes[NodeId::numeric(2, i)] = node(fmt::format("Valve {:03}", i), NodeClass::Object);
  LiveConnection c;
  c.id = "plc";
  c.node_index = index;
  BrowseSearchMemo memo;
  EXPECT_EQ(browse_search_results(memo, c, "valve").size(), 301u);
  EXPECT_EQ(browse_search_results(memo, c, "valve")[0], NodeId::numeric(2, 0));  // by display name
  EXPECT_EQ(memo.computed, 1u);
  // The index is changed in place without touching build, which is how the test tells a cached
  // list from a fresh one: the memo still answers 301 although 300 nodes are left. Code that
  // changes an index has to change build for the search to notice.
  index->nodes.erase(NodeId::numeric(2, 0));
  EXPECT_EQ(browse_search_results(memo, c, "valve").size(), 301u);  // same key, same list
  index->build = 1;
  EXPECT_EQ(browse_search_results(memo, c, "valve").size(), 300u);
  EXPECT_EQ(memo.computed, 2u);
  // "Valve" finds the same nodes as "valve", yet it is computed again, because the key compares
  // the text as typed and not in its folded form.
  EXPECT_EQ(browse_search_results(memo, c, "Valve").size(), 300u);  // the typed text is the key
  EXPECT_EQ(memo.computed, 3u);
}

// The memo may hold nodes that a newer index has lost. shown_results drops those first and then
// applies the limit of 300, so lost nodes do not use up places in the list.
TEST(BrowsePanel, ResultsThatLeftTheIndexAreSkipped) {
  NodeIndex index;
  std::vector<NodeId> results;
  for (int i = 0; i < 303; ++i) {
    index.nodes[NodeId::numeric(2, i)] = node(fmt::format("Valve {:03}", i), NodeClass::Object);
    results.push_back(NodeId::numeric(2, i));
  }
  struct Case {
    std::vector<int> gone;
    std::size_t matches, first, last;
  };
  // The columns are the ids removed, the matches left, and the first and last row shown. With 0
  // gone, 302 are left and rows 1 to 300 show. With 5, 6 and 7 gone, exactly 300 are left and the
  // list reaches 302. With six gone, 297 are left and the last is 299.
  const Case cases[] = {
      {{}, 303, 0, 299},
      {{0}, 302, 1, 300},
      {{5, 6, 7}, 300, 0, 302},  // the gap is closed, the rows stay in order
      {{1, 2, 3, 300, 301, 302}, 297, 0, 299},
  };
  for (const Case& c : cases) {
    // Each case erases from its own copy, so the removals do not add up from one case to the next.
    NodeIndex now = index;
    for (int g : c.gone) now.nodes.erase(NodeId::numeric(2, g));
    const ShownResults shown = shown_results(&now, results);
    SCOPED_TRACE(shown.matches);
    EXPECT_EQ(shown.matches, c.matches);
    ASSERT_EQ(shown.rows.size(), std::min<std::size_t>(c.matches, browse_results_shown));
    EXPECT_EQ(shown.rows.front(), c.first);
    EXPECT_EQ(shown.rows.back(), c.last);
    EXPECT_TRUE(std::is_sorted(shown.rows.begin(), shown.rows.end()));
    // The rows are positions in results, not NodeIds, so they have to be read together with the
    // same list they were made from.
    for (std::size_t r : shown.rows) EXPECT_TRUE(now.nodes.contains(results[r]));
  }
  EXPECT_EQ(shown_results(nullptr, results).matches, 0u);
}

TEST(BrowsePanel, ServerSearchLineAndHints) {
  struct Case {
    std::optional<SearchState> state;
    std::string text, button;
  };
  const Case cases[] = {
      {std::nullopt, "Searches the 4,509 nodes browsed so far", "Search the server"},
      {SearchState::Running, "Searched 1,200 nodes · depth 3", "Stop"},
      {SearchState::Complete, "Searches the 4,509 nodes browsed", "Search again"},
      {SearchState::Truncated, "Searches the 4,509 nodes browsed (the server search stopped at its limit)", "Search again"},
      {SearchState::Cancelled, "Searches the 4,509 nodes browsed (the server search was stopped)", "Search again"},
      {SearchState::Disconnected, "Searches the 4,509 nodes browsed (the session ended the server search)", "Search again"},
  };
  for (const Case& c : cases) {
    // The numbers are the nodes browsed, the nodes the server search has visited and its depth.
    // The last two appear only while it runs; every other state tells the browsed count, and the
    // ended ones add why it stopped short.
    const ServerSearchLine l = server_search_line(c.state, 4509, 1200, 3);
    EXPECT_EQ(l.text, c.text);
    EXPECT_EQ(l.button, c.button);
    EXPECT_EQ(l.stops, c.state == SearchState::Running);
  }
  EXPECT_EQ(browse_hint_text(nullptr), "Pick a server in the explorer to browse its address space.");
  LiveConnection c;
  c.state = StateCode::Connecting;
  EXPECT_EQ(browse_hint_text(&c), "Browsing needs an active session. The tree appears when the connection is up.");
  c.state = StateCode::Connected;
  // A connected session whose only subscription is not live is taken for the fixture and gets a
  // hint instead of a tree. One live subscription is enough to remove it, even with the other
  // still there.
  c.subscriptions.emplace_back().live = false;
  EXPECT_EQ(browse_hint_text(&c)->rfind("This server is the fixture's", 0), 0u);
  c.subscriptions.emplace_back().live = true;
  EXPECT_FALSE(browse_hint_text(&c));
}

}  // namespace
}  // namespace opc::ui

// The node menu by node class, safety, session and subscriptions, and its three copies.
#include "views/browse/node_menu.hpp"

namespace opc::ui {
namespace {

std::vector<std::string> labels(const std::vector<MenuEntry>& entries) {
  std::vector<std::string> out;
  for (const MenuEntry& e : entries) out.push_back(e.kind == MenuEntry::Separator ? "-" : e.label);
  return out;
}

TEST(NodeMenu, EntriesByClassSafetyAndSession) {
  LiveConnection c;
  c.id = "plc";
  c.state = StateCode::Connected;
  // The returned reference is used at once, before the next call adds an element and may move the
  // earlier ones.
  auto subscribe = [&](std::string name, std::uint32_t id) -> SubscriptionModel& {
    SubscriptionModel& s = c.subscriptions.emplace_back();
    s.name = std::move(name);
    s.id = id;
    return s;
  };
  // Of the three only "Fast trend" is offered as a target below: "Events" is an event subscription
  // and "Fixture" is not live.
  subscribe("Fast trend", 3).live = true;
  subscribe("Events", 4).events = true;
  subscribe("Fixture", 5).live = false;
  IndexedNode method = node("Start", NodeClass::Method);
  IndexedNode variable = node("Speed", NodeClass::Variable);
  const std::vector<std::string> copies{"-", "Copy NodeId", "Copy as nsu=", "Copy browse path"};
  auto with = [&](std::vector<std::string> head) {
    head.insert(head.end(), copies.begin(), copies.end());
    return head;
  };
  EXPECT_EQ(labels(node_menu_entries(c, objects, nullptr)), with({"i=85", "Open"}));
  EXPECT_EQ(labels(node_menu_entries(c, intake, &method)), with({"Start", "Open", "Call…"}));
  EXPECT_EQ(labels(node_menu_entries(c, intake, &variable)),
            with({"Speed", "Open", "Add to Fast trend", "New subscription…", "Add tag…", "History"}));
  // Both are set at once here. Call and History disappear, while the subscription and tag entries
  // stay.
  c.write_guard = WriteGuard::ReadOnly;
  c.state = StateCode::Connecting;
  EXPECT_EQ(labels(node_menu_entries(c, intake, &method)), with({"Start", "Open"}));
  EXPECT_EQ(labels(node_menu_entries(c, intake, &variable)),
            with({"Speed", "Open", "Add to Fast trend", "New subscription…", "Add tag…"}));
  // The guard is still ReadOnly, so the History entry found at index 5 shows that it depends on
  // the session and not on the guard. The indices count the title at 0 and Open at 1.
  c.state = StateCode::Connected;
  const auto entries = node_menu_entries(c, intake, &variable);
  const OpcUiAction& add = *entries[2].action;
  const auto* as_add_to_subscription = action_if<action::AddToSubscription>(add);
  ASSERT_NE(as_add_to_subscription, nullptr);
  EXPECT_EQ(as_add_to_subscription->subscription, 3u);
  EXPECT_EQ(as_add_to_subscription->node_text, "ns=2;s=Intake.P101");
  const auto* tag = action_if<action::AddTag>(*entries[4].action);
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag->label, "Speed");
  EXPECT_TRUE(holds_action<action::OpenHistory>(*entries[5].action));
}

TEST(NodeMenu, Copies) {
  LiveConnection c;
  c.id = "plc";
  c.namespaces = std::make_shared<const std::vector<std::string>>(
      std::vector<std::string>{"http://opcfoundation.org/UA/", "urn:x", "urn:korvel:plant"});
  IndexedNode variable = node("Intake", NodeClass::Variable);
  // Entries such as separators may have no action, so that is tested before looking for a
  // CopyText. The result keeps the menu's order, which the indices below depend on.
  auto copied = [&](const NodeId& id, const IndexedNode* n) {
    std::vector<std::string> out;
    for (const MenuEntry& e : node_menu_entries(c, id, n))
      if (const auto* copy = e.action ? action_if<action::CopyText>(*e.action) : nullptr)
        out.push_back(copy->label + "=" + copy->text);
    return out;
  };
  // No path is known yet, so the browse path copy falls back to the NodeId text instead of being
  // empty.
  EXPECT_EQ(copied(intake, &variable),
            (std::vector<std::string>{"NodeId=ns=2;s=Intake.P101", "NodeId (Namespace URI)=nsu=urn:korvel:plant;s=Intake.P101",
                                      "Browse path=ns=2;s=Intake.P101"}));
  variable.path = BrowsePath{{"Line1", 2}, {"Intake", 2}};
  EXPECT_EQ(copied(intake, &variable)[2], "Browse path=/Objects/2:Line1/2:Intake");  // as the node page writes it
  // Namespace 7 lies outside the table of three, so there is no URI to write and the copy keeps
  // the ns= form under the same label.
  EXPECT_EQ(copied(NodeId::string(7, "X"), nullptr)[1], "NodeId (Namespace URI)=ns=7;s=X");
  EXPECT_EQ(copied(objects, nullptr)[0], "NodeId=i=85");
}

}  // namespace
}  // namespace opc::ui

// Headless frames of the panel: the hint, the tree's rows, a click on a folder and on a leaf.
#include "vantry/headless.hpp"
#include "vantry/record.hpp"

namespace opc::ui {
namespace {

TEST(BrowsePanelFrame, HintTreeAndClicks) {
  vantry::HeadlessUi ui{{1400, 700}};
  std::vector<OpcUiAction> actions;
  BrowseSearchMemo memo;
  const std::optional<korv::TabRef> active;
  std::string search;
  std::set<std::string> open{"i=85"};
  const std::function<bool(const NodeId&)> expanded = [&](const NodeId& n) { return open.contains(browse_node_text(n)); };

  LiveConnection c;
  c.id = "plc";
  c.state = StateCode::Connecting;
  BrowsePanelInput in{.connection = &c, .search = search, .expanded = expanded, .show_properties = false,
                      .active = active, .memo = memo};
  // The same input is drawn in every frame. The test changes c, open and search in between and
  // expects the next frame to show it, so the input has to see these variables and not an early
  // copy of them.
  auto body = [&] { browse_panel_draw(in, actions); };
  ui.frame(body);
  EXPECT_TRUE(vantry::kit_find_text("Browsing needs an active session. The tree appears when the connection is up."));

  c.state = StateCode::Connected;
  // Without a live subscription the connected state would still draw the fixture hint in place of
  // the tree.
  c.subscriptions.emplace_back().live = true;
  c.node_index = std::make_shared<NodeIndex>(plant());
  ui.frame(body);
  ui.frame(body);
  const vantry::DrawRecord* folder = vantry::kit_find_text("Line1");
  const vantry::DrawRecord* server_row = vantry::kit_find_text("Server");
  ASSERT_NE(folder, nullptr);
  ASSERT_NE(server_row, nullptr);
  EXPECT_LT(server_row->min.y, folder->min.y);  // the server's order
  EXPECT_EQ(vantry::kit_find_text("Intake"), nullptr);  // Line1 is closed
  // The click lands just inside the label's left edge at mid height. The record's position has to
  // be used before more frames are drawn, because each frame records anew.
  ui.click({folder->min.x + 2, (folder->min.y + folder->max.y) / 2}, body);
  ASSERT_FALSE(actions.empty());
  const auto* as_toggle_node = action_if<action::ToggleNode>(actions.back());
  ASSERT_NE(as_toggle_node, nullptr);
  EXPECT_EQ(as_toggle_node->node_text, "ns=2;s=Line1");

  // The panel only asks for the toggle through an action and does not open the node itself. The
  // test plays the owner's part here, and the next frame shows the child.
  open.insert("ns=2;s=Line1");
  actions.clear();
  ui.frame(body);
  const vantry::DrawRecord* leaf = vantry::kit_find_text("Intake");
  ASSERT_NE(leaf, nullptr);
  ui.click({leaf->min.x + 2, (leaf->min.y + leaf->max.y) / 2}, body);
  ASSERT_FALSE(actions.empty());
  const auto* as_open_page = action_if<action::OpenPage>(actions.back());
  ASSERT_NE(as_open_page, nullptr);
  // Intake has no children, so a click on its label opens its page, where the click on Line1 asked
  // for a toggle.
  EXPECT_EQ(as_open_page->page, Page(NodePage{"plc", "ns=2;s=Intake.P101"}));

  search = "NS=2;S=INTAKE";
  ui.frame(body);
  ui.frame(body);
  EXPECT_TRUE(vantry::kit_find_text("1 match"));
  EXPECT_TRUE(vantry::kit_find_text("Search the server"));

  // Intake leaves the index while the cached list (same key) still holds it: no row for it,
  // no "..." in its place, and the count says so.
  search = "in";
  ui.frame(body);
  EXPECT_TRUE(vantry::kit_find_text("2 matches"));
  // The copy keeps build 4, so swapping it in leaves the memo's key unchanged and the cached list
  // still names both nodes. The "1 match" below therefore comes from filtering that list against
  // the current index, not from a new search.
  auto without = std::make_shared<NodeIndex>(*c.node_index);
  without->nodes.erase(intake);
  c.node_index = without;
  ui.frame(body);
  ui.frame(body);
  EXPECT_TRUE(vantry::kit_find_text("1 match"));
  EXPECT_TRUE(vantry::kit_find_text("Line1"));
  EXPECT_EQ(vantry::kit_find_text("..."), nullptr);
  EXPECT_EQ(vantry::kit_find_text("Intake"), nullptr);
}

}  // namespace
}  // namespace opc::ui
