// OPC UA pages as workbench tabs: the panel of every page and back, the tabs that are not
// OPC UA pages, the titles with the node rule, the tab a connection opens with, what a page
// asks for before it opens, the recent watch-list entries, the attributes read per node class
// and the interval texts.
#include <gtest/gtest.h>

#include "action_bench.hpp"
#include "korv_test/temp_dir.hpp"
#include "actions/node_reads.hpp"
#include "actions/pages.hpp"
#include "watch/recent_entries.hpp"

namespace opc::ui {
namespace {

// Checks how pages map to workbench tabs and back, how a tab gets its title, and what opening a
// page sets off. The mapping, attribute and interval tests compare tables of literals. The title,
// default view and opening tests work on a testing::ActionBench, whose model holds connection
// "line1" with subscription 4, "Project tags"; they edit that model in place or run actions on it.
// A run's outcome is read from three places: the actions handed to the module, the opened tabs and
// the queued watch jobs.
struct PanelCase {
  Page page;
  std::string view;
  std::optional<std::string> connection;
  std::optional<std::string> item;
  korv::ProtocolKind kind;
  bool back;  // panel_page gives the page again
};

TEST(OpcuaActionsPages, EveryPageHasItsPanelAndComesBack) {
  const std::vector<PanelCase> cases = {
      {SubscriptionPage{"line1", 7}, "items", "line1", "7", korv::no_kind, true},
      {NodePage{"line1", "ns=2;s=X"}, "node", "line1", "ns=2;s=X", korv::no_kind, true},
      {ConnectionPage{"line1", ConnectionView::Trace}, "trace", "line1", std::nullopt, korv::no_kind, true},
      {ServerPage{"line1"}, "server", "line1", std::nullopt, korv::no_kind, true},
      {AlarmsPage{"line1"}, "alarms", "line1", std::nullopt, korv::no_kind, true},
      {ConnectionPage{"line1", ConnectionView::History}, "history", "line1", std::nullopt, korv::no_kind, true},
      {SimulatorPage{}, "sim", "uasim", std::nullopt, korv::no_kind, true},
      {DecoderPage{}, "decoder", std::nullopt, std::nullopt, korv::no_kind, false},
      {CertificatesPage{}, "certs", std::nullopt, std::nullopt, korv::kind_opcua, true},
      {WatchListPage{"/w/intake.uawatch.yaml"}, "watch", std::nullopt, "/w/intake.uawatch.yaml", korv::kind_opcua,
       true},
      {RecordingPage{"2026-12-01-line1"}, "recording", std::nullopt, "2026-12-01-line1", korv::kind_opcua, true},
      // A page with a connection always names one, the empty text too.
      {ServerPage{""}, "server", "", std::nullopt, korv::no_kind, true},
  };
  // Each row is checked both ways: the tab field by field, then the page rebuilt from it as a
  // whole, so an id or path lost on the way shows up. The decoder row alone expects no page back,
  // as its tab has neither a connection nor the OPC UA kind to mark it.
  for (const PanelCase& c : cases) {
    const korv::TabRef tab = page_panel(c.page);
    SCOPED_TRACE(c.view);
    EXPECT_EQ(tab.view, c.view);
    EXPECT_EQ(tab.connection, c.connection);
    EXPECT_EQ(tab.item, c.item);
    // None of these pages uses the extra field, so it has to stay empty for tabs of the same page
    // to compare equal.
    EXPECT_EQ(tab.extra, std::nullopt);
    EXPECT_EQ(tab.kind, c.kind);
    if (c.back) {
      EXPECT_EQ(panel_page(tab), c.page);
    } else {
      EXPECT_EQ(panel_page(tab), std::nullopt);
    }
  }
}

TEST(OpcuaActionsPages, TabsThatAreNotOpcUaPages) {
  // Builds a subscription tab in which only the item text varies, so each result below depends on
  // how that text parses as an id.
  auto items = [](std::optional<std::string> item) {
    korv::TabRef tab = korv::TabRef::with_connection("items", "line1");
    tab.item = std::move(item);
    return tab;
  };
  // A leading plus is accepted, and the page holds the number 7, so its own tab is written back
  // with "7".
  EXPECT_EQ(panel_page(items("+7")), (std::optional<Page>{SubscriptionPage{"line1", 7}}));
  // 4294967295 is the largest 32-bit id. The next number, 4294967296, is in the refused list
  // below: it must fail and not wrap round to 0.
  EXPECT_EQ(panel_page(items("4294967295")), (std::optional<Page>{SubscriptionPage{"line1", 4294967295u}}));
  for (const char* bad : {"-7", "7a", "4294967296", "", "+", " 7"}) EXPECT_EQ(panel_page(items(bad)), std::nullopt) << bad;
  EXPECT_EQ(panel_page(items(std::nullopt)), std::nullopt);
  // A node page needs its node text; a tab with only the connection gives no page.
  EXPECT_EQ(panel_page(korv::TabRef::with_connection("node", "line1")), std::nullopt);
  // The kind does not make up for a missing connection: a server page cannot be built without one.
  korv::TabRef server = korv::TabRef::make("server");
  server.kind = korv::kind_opcua;
  EXPECT_EQ(panel_page(server), std::nullopt);
  korv::TabRef certs = korv::TabRef::make("certs");
  EXPECT_EQ(panel_page(certs), std::nullopt);  // kind 0xFF without a connection: the workbench's own
  // Without a connection the kind must be exactly OPC UA; another protocol's tab may use the same
  // view name.
  certs.kind = korv::kind_mqtt;
  EXPECT_EQ(panel_page(certs), std::nullopt);
  korv::TabRef watch = korv::TabRef::make("watch");
  watch.kind = korv::kind_opcua;
  // The kind is right here, but there is no item, hence no file path to open.
  EXPECT_EQ(panel_page(watch), std::nullopt);
  // With a connection the kind byte is not looked at.
  korv::TabRef alarms = korv::TabRef::with_connection("alarms", "line1");
  alarms.kind = korv::kind_modbus;
  EXPECT_EQ(panel_page(alarms), (std::optional<Page>{AlarmsPage{"line1"}}));
  // A connection alone is not enough either: the view name must be one that a page uses.
  EXPECT_EQ(panel_page(korv::TabRef::with_connection("registers", "line1")), std::nullopt);
}

TEST(OpcuaActionsPages, TitlesTakeTheNamesTheModelKnows) {
  testing::ActionBench bench;
  auto& c = bench.model.connections[0];
  // Names come from two sources in this test: the display names of monitored items, set here, and
  // the labels of the node index, set further down. The tank is only in the index and the two row
  // nodes are only in the rows, so each source is checked by itself.
  c.subscriptions[0].rows[0].node = NodeId::string(2, "Intake.P101.Speed");
  c.subscriptions[0].rows[0].display_name = "P101 speed";
  c.subscriptions[0].rows[1].node = NodeId::numeric(0, 2258);
  c.subscriptions[0].rows[1].display_name = "Current time";
  auto index = std::make_shared<NodeIndex>();
  index->nodes[NodeId::string(2, "Intake.Tank")].label = "Tank T-301";
  c.node_index = index;
  const LiveModel& m = bench.model;
  EXPECT_EQ(page_title(NodePage{"line1", "ns=2;s=Intake.P101.Speed"}, m), "P101 speed");
  EXPECT_EQ(page_title(NodePage{"line1", "i=2258"}, m), "Current time");
  // Namespace 0 spelled out is not the rendered form, so it matches no item by text.
  EXPECT_EQ(page_title(NodePage{"line1", "ns=0;i=2258"}, m), "ns=0;i=2258");
  EXPECT_EQ(page_title(NodePage{"line1", "ns=2;s=Intake.Tank"}, m), "Tank T-301");
  EXPECT_EQ(page_title(NodePage{"line1", "ns=2;s=Intake.Other"}, m), "ns=2;s=Intake.Other");
  // Text that does not parse as a NodeId, or a connection the model does not hold, leaves the
  // title as the page's own text.
  EXPECT_EQ(page_title(NodePage{"line1", "not a node"}, m), "not a node");
  EXPECT_EQ(page_title(NodePage{"gone", "ns=2;s=Intake.P101.Speed"}, m), "ns=2;s=Intake.P101.Speed");
  {
    // A reconnect: the new session's index is empty and the items gone until read again; the
    // tabs keep the names they had, and a name known anew replaces the old one.
    NodeTitleMemory known;
    // These two calls also fill the memory: the names found in the first model are kept in known
    // for the calls on the second.
    EXPECT_EQ(page_title(NodePage{"line1", "ns=2;s=Intake.Tank"}, m, known), "Tank T-301");
    EXPECT_EQ(page_title(NodePage{"line1", "ns=2;s=Intake.P101.Speed"}, m, known), "P101 speed");
    // A second bench plays the model after the reconnect. Both name sources are emptied, so a name
    // that still appears can only come from known.
    testing::ActionBench after;
    auto& again = after.model.connections[0];
    again.subscriptions[0].rows.clear();
    again.node_index = std::make_shared<NodeIndex>();
    EXPECT_EQ(page_title(NodePage{"line1", "ns=2;s=Intake.Tank"}, after.model, known), "Tank T-301");
    EXPECT_EQ(page_title(NodePage{"line1", "ns=2;s=Intake.P101.Speed"}, after.model, known), "P101 speed");
    // This node never had a name, so the memory has nothing to give and the text stands.
    EXPECT_EQ(page_title(NodePage{"line1", "ns=2;s=Intake.Other"}, after.model, known), "ns=2;s=Intake.Other");
    auto renamed = std::make_shared<NodeIndex>();
    renamed->nodes[NodeId::string(2, "Intake.Tank")].label = "Tank T-302";
    again.node_index = renamed;
    EXPECT_EQ(page_title(NodePage{"line1", "ns=2;s=Intake.Tank"}, after.model, known), "Tank T-302");
    // Remembered names belong to one connection: the same node text under "line2" does not borrow
    // the name from "line1".
    EXPECT_EQ(page_title(NodePage{"line2", "ns=2;s=Intake.Tank"}, after.model, known), "ns=2;s=Intake.Tank");
  }
  EXPECT_EQ(page_title(SubscriptionPage{"line1", 4}, m), "Project tags");
  // The model has no subscription 9, so the title is made from the id; the same happens when the
  // connection itself is gone.
  EXPECT_EQ(page_title(SubscriptionPage{"line1", 9}, m), "Subscription 9");
  EXPECT_EQ(page_title(SubscriptionPage{"gone", 4}, m), "Subscription 4");
  EXPECT_EQ(page_title(WatchListPage{"/home/op/lists/intake-overview.uawatch.yaml"}, m), "intake-overview.uawatch.yaml");
  EXPECT_EQ(page_title(AlarmsPage{"line1"}, m), "Alarms & events");
  EXPECT_EQ(page_title(DecoderPage{}, m), "Decoder");
  EXPECT_EQ(page_title(RecordingPage{"2026-12-01 line1"}, m), "2026-12-01 line1");
}

TEST(OpcuaActionsPages, DefaultViewIsTheFirstDataSubscriptionWhileActive) {
  testing::ActionBench bench;
  auto& c = bench.model.connections[0];
  SubscriptionModel events;
  events.id = 2;
  events.events = true;
  // The event subscription goes in front, so the expected page 4 shows that it is passed over and
  // that the choice is not simply the first entry.
  c.subscriptions.insert(c.subscriptions.begin(), events);
  EXPECT_EQ(default_view_of(bench.model, "line1"), page_panel(SubscriptionPage{"line1", 4}));
  // The data subscription is still in the model in these states, yet the server page is chosen, so
  // the state is weighed before the subscriptions.
  for (StateCode state : {StateCode::Untrusted, StateCode::Connecting, StateCode::Failed, StateCode::NotConnected}) {
    c.state = state;
    EXPECT_EQ(default_view_of(bench.model, "line1"), page_panel(ServerPage{"line1"})) << int(state);
  }
  c.state = StateCode::Connected;
  c.subscriptions.resize(1);  // only the event subscription
  EXPECT_EQ(default_view_of(bench.model, "line1"), page_panel(ServerPage{"line1"}));
  // An unknown connection gives no tab at all, not a server page for an id that does not exist.
  EXPECT_EQ(default_view_of(bench.model, "gone"), std::nullopt);
}

TEST(OpcuaActionsPages, OpeningAPageAsksForWhatItShowsFirst) {
  // Sets only the connection and the text. The other fields keep their defaults, and the
  // comparison below covers the whole action, so a forced read would not match.
  auto load = [](std::string text) {
    action::ReadNode a;
    a.connection = "line1";
    a.node_text = std::move(text);
    return a;
  };
  struct Case {
    const char* name;
    Page page;
    std::vector<OpcUiAction> asked;  // what the module is handed before the page opens
  };
  const Case cases[] = {
      {"server page: its status, not forced", ServerPage{"line1"},
       {action::ReadServerNodes{"line1"}}},
      {"node page: its node, not read again", NodePage{"line1", "ns=2;s=Line1.P101.Speed"},
       {load("ns=2;s=Line1.P101.Speed")}},
      {"node page of a text that does not parse: left to the module's parse", NodePage{"line1", "ns=2;q=X"},
       {load("ns=2;q=X")}},
      {"alarms page: nothing", AlarmsPage{"line1"}, {}},
      {"subscription page: nothing", SubscriptionPage{"line1", 4}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new bench for each row keeps the actions and tabs of one page out of the next comparison.
    testing::ActionBench bench;
    bench.run(action::OpenPage{c.page});
    // The full list is compared, so a row with an empty list proves that nothing was asked.
    EXPECT_EQ(bench.handed.module, c.asked);
    EXPECT_EQ(bench.tabs.tabs, std::vector<Page>{c.page});
    EXPECT_TRUE(bench.flows.watch_jobs.empty());
  }
}

TEST(OpcuaActionsPages, AWatchListPageReadsItsFileOnceUnlessItIsLoaded) {
  korv_test::TempDir dir{"opcua-actions-watch-page"};
  const std::string path = (dir / "broken.uawatch.yaml").string();
  // The bracket is never closed, so this is not valid YAML and the read cannot produce a list.
  korv_test::write_file(path, "version: [\n");
  testing::ActionBench bench;
  // Twice in one frame: one read.
  bench.run({action::OpenPage{WatchListPage{path}}, action::OpenPage{WatchListPage{path}}});
  ASSERT_EQ(bench.flows.watch_jobs.size(), 1u);
  auto& job = std::get<WatchOpenJob>(bench.flows.watch_jobs[0]);
  EXPECT_EQ(job.path, path);
  EXPECT_FALSE(job.subscribe);  // read for its page only
  // The file does not parse: the page is open all the same, and shows the problem.
  EXPECT_EQ(bench.tabs.tabs, std::vector<Page>{WatchListPage{path}});
  // An answer must arrive even for a file that does not parse, so that the page waiting for it can
  // move on.
  auto answer = job.answer.receive();
  ASSERT_TRUE(answer.has_value());

  // A list already loaded for exactly that path is not read again; another path is.
  testing::ActionBench loaded;
  // An entry under the path is enough to count as loaded, even this default one with no items.
  loaded.flows.watch_pages[path] = {};
  loaded.run(action::OpenPage{WatchListPage{path}});
  EXPECT_TRUE(loaded.flows.watch_jobs.empty());
  EXPECT_EQ(loaded.tabs.tabs, std::vector<Page>{WatchListPage{path}});
}

TEST(OpcuaActionsPages, RecentWatchEntriesFollowTheRecentList) {
  RecentWatchLists recent;
  WatchList intake;
  intake.subscription.name = "Intake";
  intake.items.resize(2);
  // The list remembered last comes first: "old" is added before "intake", and the expected order
  // below is intake, then old.
  remember_recent_watch(recent, remembered_watch("/plant/old.uawatch.yaml", WatchList{}));
  remember_recent_watch(recent, remembered_watch("/plant/intake.uawatch.yaml", intake));
  recent.order.push_back("/plant/never-read.uawatch.yaml");  // listed in the settings, not read

  for (bool live : {true, false}) {
    SCOPED_TRACE(live ? "live" : "fixture");
    // Starts with one foreign entry and a counter of 3, so that both a replacement and an
    // untouched list can be seen.
    std::vector<RecentWatch> entries{RecentWatch{"/before", "before", "", 0, ""}};
    std::uint64_t counter = 3;
    std::vector<std::string> paths;
    refresh_recent_watch_entries(recent, live, entries, counter, paths);
    // The paths are given in both modes and include the file that was never read; only the entries
    // leave it out, having no contents to describe.
    EXPECT_EQ(paths, (std::vector<std::string>{"/plant/intake.uawatch.yaml", "/plant/old.uawatch.yaml",
                                               "/plant/never-read.uawatch.yaml"}));
    if (live) {
      ASSERT_EQ(entries.size(), 2u);
      EXPECT_EQ(entries[0].path, "/plant/intake.uawatch.yaml");
      EXPECT_EQ(entries[0].file_name, "intake.uawatch.yaml");
      EXPECT_EQ(entries[0].subscription, "Intake");
      EXPECT_EQ(entries[0].item_count, 2u);
      EXPECT_EQ(entries[1].path, "/plant/old.uawatch.yaml");
      // One refresh raises the counter by one, from 3 to 4, however many entries it replaced.
      EXPECT_EQ(counter, 4u);
    } else {
      EXPECT_EQ(entries.size(), 1u);  // the fixture keeps its own
      EXPECT_EQ(counter, 3u);
    }
  }
}

TEST(OpcuaActionsPages, AttributesReadPerNodeClass) {
  const std::vector<AttributeId> base{1, 2, 3, 4, 5};
  // Appends to the ids that are read for every class. The vectors are compared in order, so
  // VariableType must give 8 after 13 to 16, not sorted before them.
  auto with = [&](std::initializer_list<AttributeId> more) {
    std::vector<AttributeId> out = base;
    out.insert(out.end(), more);
    return out;
  };
  const std::vector<std::pair<NodeClass, std::vector<AttributeId>>> cases = {
      {NodeClass::Unspecified, base},
      {NodeClass::Object, with({12})},
      {NodeClass::Variable, with({13, 14, 15, 16, 17, 18, 19, 20})},
      {NodeClass::Method, with({21, 22})},
      {NodeClass::ObjectType, with({8})},
      {NodeClass::VariableType, with({13, 14, 15, 16, 8})},
      {NodeClass::ReferenceType, with({8, 9, 10})},
      {NodeClass::DataType, with({8})},
      {NodeClass::View, with({11, 12})},
  };
  for (const auto& [node_class, attributes] : cases)
    EXPECT_EQ(node_class_attributes(node_class), attributes) << static_cast<int>(node_class);
}

TEST(OpcuaActionsPages, IntervalTexts) {
  // The unit is picked before rounding: 59999 is under a minute, so it reads "60.0 s" and not "1
  // min". Whole multiples drop the decimal, as 1000 gives "1 s", while 1999 is not whole and
  // rounds to "2.0 s".
  const std::vector<std::pair<std::uint32_t, std::string>> cases = {
      {0, "0 ms"},    {999, "999 ms"}, {1000, "1 s"},     {1500, "1.5 s"},      {1999, "2.0 s"},
      {59999, "60.0 s"}, {60000, "1 min"}, {90000, "1.5 min"}, {120000, "2 min"},
  };
  for (const auto& [ms, text] : cases) EXPECT_EQ(interval_ms_text(ms), text) << ms;
}

}  // namespace
}  // namespace opc::ui
