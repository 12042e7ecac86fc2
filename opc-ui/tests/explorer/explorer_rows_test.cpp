// The rows under an OPC UA connection in the explorer and a subscription row's menu: which rows
// a state shows, the search filter, marks, pills and the menu entries of a read-only server.
#include <gtest/gtest.h>

#include "explorer/explorer_rows.hpp"
#include "actions/pages.hpp"

namespace opc::ui {
namespace {

std::vector<std::string> labels(const std::vector<ExplorerRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.label);
  return out;
}

// Glyph marks become the fixed word "<glyph>", so expectations can check that a glyph is there and
// where it stands among the marks without naming its bytes.
std::vector<std::string> mark_texts(const ExplorerRow& row) {
  std::vector<std::string> out;
  for (const auto& m : row.marks) out.push_back(m.kind == vantry::TrailKind::glyph ? "<glyph>" : m.text);
  return out;
}

// Requested and granted intervals are separate because the row shows the granted one and marks it
// when the two differ. The events flag keeps its default here, and tests that need an event
// subscription set it afterwards.
SubscriptionModel data_sub(std::string name, std::uint32_t id, std::uint32_t requested, std::uint32_t granted) {
  SubscriptionModel s;
  s.name = std::move(name);
  s.id = id;
  s.publishing_ms = requested;
  s.revised_publishing_ms = granted;
  return s;
}

// The name equals the label of the fixed alarms row, so a list holding both shows "Alarms &
// events" twice. Only the position tells them apart: the fixed row comes before History, the
// subscription's row after the hint rows.
SubscriptionModel event_sub() {
  SubscriptionModel s;
  s.name = "Alarms & events";
  s.id = 1;
  s.events = true;
  return s;
}

// State and the connected flag are set independently, so a test can build pairs such as Connected
// with the flag clear. The label has just two values, so a Connecting record also reads "Not
// connected". The three namespaces are what the "3 ns" mark counts.
LiveConnection connection(StateCode state, bool connected) {
  LiveConnection c;
  c.id = "line1";
  c.name = "Line 1 bench";
  c.state = state;
  c.state_label = state == StateCode::Connected ? "Connected" : "Not connected";
  c.connected = connected;
  c.namespaces = std::make_shared<const std::vector<std::string>>(
      std::vector<std::string>{"http://opcfoundation.org/UA/", "urn:server", "urn:korvel:test:plant"});
  return c;
}

// UTF-8 bytes of the one-character ellipsis. Being a std::string, it lets a plain literal be
// joined to it with +.
const std::string ellipsis = "\xE2\x80\xA6";

TEST(OpcFrontendExplorerRows, RowsFollowTheConnectionState) {
  {
    LiveConnection c = connection(StateCode::NotConnected, false);
    // The last two arguments are the active tab and the id of the connection the Browse section
    // shows. With both empty no row has a reason to be lit.
    const auto rows = explorer_rows(c, "", std::nullopt, std::nullopt);
    EXPECT_EQ(labels(rows), (std::vector<std::string>{"Address space", "Server", "Trace"}));
    EXPECT_EQ(mark_texts(rows[0]), std::vector<std::string>{"3 ns"});
    EXPECT_EQ(mark_texts(rows[1]), std::vector<std::string>{"Not connected"});
  }
  {
    LiveConnection c = connection(StateCode::Connected, true);
    c.subscriptions = {event_sub()};
    c.unacked = 2;
    // The only subscription here is an event one, and the two hint rows still appear; a data
    // subscription, as in the later cases, makes them go. The unacknowledged count goes on the
    // fixed row at index 3, while index 7 is the subscription itself with its "events" mark.
    const auto rows = explorer_rows(c, "", std::nullopt, std::nullopt);
    EXPECT_EQ(labels(rows), (std::vector<std::string>{"Address space", "Server", "Trace", "Alarms & events", "History",
                                                      "New subscription" + ellipsis, "Open watch list" + ellipsis,
                                                      "Alarms & events"}));
    EXPECT_EQ(mark_texts(rows[3]), std::vector<std::string>{"2 unacked"});
    EXPECT_EQ(mark_texts(rows[7]), std::vector<std::string>{"events"});
    EXPECT_EQ(rows[5].activate, OpcUiAction(action::NewSubscription{"line1"}));
    EXPECT_EQ(rows[7].activate, OpcUiAction(action::OpenPage{AlarmsPage{"line1"}}));
    c.unacked = 0;
    // At zero the fixed row stays and only its mark goes, so index 3 is still the alarms row.
    EXPECT_TRUE(explorer_rows(c, "", std::nullopt, std::nullopt)[3].marks.empty());
  }
  {
    // Reconnecting or connecting for the first time: no session, so no History and no hint rows.
    LiveConnection c = connection(StateCode::Connecting, false);
    c.subscriptions = {data_sub("Fast trend", 7, 200, 250)};
    // Both values must give the same rows: the flag alone neither adds nor removes one. The
    // subscription stays listed although there is no session.
    for (const bool reconnecting : {true, false}) {
      c.reconnecting = reconnecting;
      EXPECT_EQ(labels(explorer_rows(c, "", std::nullopt, std::nullopt)),
                (std::vector<std::string>{"Address space", "Server", "Trace", "Fast trend"}))
          << reconnecting;
    }
  }
  {
    // A fixture record: state 0 with the connected flag clear has the hints but no History.
    LiveConnection c = connection(StateCode::Connected, false);
    EXPECT_EQ(labels(explorer_rows(c, "", std::nullopt, std::nullopt)),
              (std::vector<std::string>{"Address space", "Server", "Trace", "New subscription" + ellipsis,
                                        "Open watch list" + ellipsis}));
  }
  {
    LiveConnection c = connection(StateCode::Connected, true);
    c.id = "uasim";
    c.bench = true;
    const auto rows = explorer_rows(c, "", std::nullopt, std::nullopt);
    EXPECT_EQ(rows.front().label, "Simulator");
    EXPECT_EQ(mark_texts(rows.front()), std::vector<std::string>{"serving"});
  }
}

TEST(OpcFrontendExplorerRows, SubscriptionRowsPillsIntervalsAndTrouble) {
  LiveConnection c = connection(StateCode::Connected, true);
  SubscriptionModel fast = data_sub("Fast trend", 7, 200, 250);
  SubscriptionRow bad;
  // One item row with this status is enough to put the glyph in front of the interval on "Fast
  // trend". "Slow" has no item rows and gets none.
  bad.status = 0x80000000u;
  fast.rows.push_back(bad);
  SubscriptionModel slow = data_sub("Slow", 300, 1500, 1500);
  c.subscriptions = {fast, slow};
  // The page names its subscription by id, so 300 lights "Slow" and leaves "Fast trend" unlit
  // although both belong to line1.
  korv::TabRef active = page_panel(SubscriptionPage{"line1", 300});
  const auto rows = explorer_rows(c, "", active, std::nullopt);
  // This one is an assertion because the checks below index rows 4 and 5, which a shorter list
  // would not have.
  ASSERT_EQ(labels(rows), (std::vector<std::string>{"Address space", "Server", "Trace", "History", "Fast trend", "Slow"}));
  // Id 7 is shown as a pill and id 300 has none.
  EXPECT_EQ(rows[4].pill, "7");
  EXPECT_EQ(rows[5].pill, std::nullopt);
  // 200 ms was requested and 250 granted, so the mark is the granted value with a star. "Slow" got
  // the 1500 it asked for and reads "1.5 s" without one.
  EXPECT_EQ(mark_texts(rows[4]), (std::vector<std::string>{"<glyph>", "250 ms*"}));
  EXPECT_EQ(mark_texts(rows[5]), std::vector<std::string>{"1.5 s"});
  EXPECT_FALSE(rows[4].selected);
  EXPECT_TRUE(rows[5].selected);
  EXPECT_TRUE(rows[5].more);
  EXPECT_EQ(rows[5].activate, OpcUiAction(action::OpenPage{SubscriptionPage{"line1", 300}}));

  // The Address space row follows the Browse section, the other rows the active page.
  auto lit = [](const std::vector<ExplorerRow>& shown) {
    std::vector<std::string> out;
    for (const ExplorerRow& r : shown) {
      if (r.selected) out.push_back(r.label);
    }
    return out;
  };
  EXPECT_EQ(lit(explorer_rows(c, "", active, std::string("line1"))), (std::vector<std::string>{"Address space", "Slow"}));
  EXPECT_EQ(lit(explorer_rows(c, "", page_panel(ServerPage{"line1"}), std::string("line1"))),
            (std::vector<std::string>{"Address space", "Server"}));
  // The two sources are matched to the connection separately: line2's Server page leaves line1's
  // Server row unlit, while Browse on line1 still lights Address space.
  EXPECT_EQ(lit(explorer_rows(c, "", page_panel(ServerPage{"line2"}), std::string("line1"))),
            std::vector<std::string>{"Address space"});
  EXPECT_TRUE(lit(explorer_rows(c, "", page_panel(ServerPage{"line2"}), std::string("line2"))).empty());
  EXPECT_EQ(lit(explorer_rows(c, "", std::nullopt, std::string("line1"))), std::vector<std::string>{"Address space"});
  EXPECT_TRUE(lit(explorer_rows(c, "", std::nullopt, std::string("line2"))).empty());

  // The alarms page has two rows that open it, both lit while it is active; a search that
  // hides the fixed row leaves the event subscription's row lit.
  SubscriptionModel alarms = data_sub("Alarms", 3, 0, 0);
  alarms.events = true;
  c.subscriptions.push_back(alarms);
  const korv::TabRef alarms_page = page_panel(AlarmsPage{"line1"});
  EXPECT_EQ(lit(explorer_rows(c, "", alarms_page, std::nullopt)), (std::vector<std::string>{"Alarms & events", "Alarms"}));
  EXPECT_EQ(lit(explorer_rows(c, "alarm", alarms_page, std::nullopt)), std::vector<std::string>{"Alarms"});
}

TEST(OpcFrontendExplorerRows, SearchFiltersSubscriptionsUnlessTheNameMatches) {
  LiveConnection c = connection(StateCode::Connected, true);
  c.subscriptions = {data_sub("Fast trend", 7, 250, 250), data_sub("Energy", 8, 1000, 1000)};
  // The name holds the text: every row, subscriptions unfiltered, each carrying the text.
  auto rows = explorer_rows(c, "line", std::nullopt, std::nullopt);
  EXPECT_EQ(labels(rows), (std::vector<std::string>{"Address space", "Server", "Trace", "History", "Fast trend", "Energy"}));
  EXPECT_EQ(rows[0].highlight, "");
  // "Energy" does not contain "line", yet its row carries the search text. The fixed row at index
  // 0 carries an empty one.
  EXPECT_EQ(rows[5].highlight, "line");
  // It does not: only the matching subscriptions.
  rows = explorer_rows(c, "trend", std::nullopt, std::nullopt);
  EXPECT_EQ(labels(rows), std::vector<std::string>{"Fast trend"});
  EXPECT_TRUE(explorer_rows(c, "nothing", std::nullopt, std::nullopt).empty());
}

// Separators become "-", so the expected lists pin the grouping of the entries as well as their
// order.
std::vector<std::string> menu_labels(const std::vector<MenuEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.kind == MenuEntry::Separator ? "-" : e.label);
  return out;
}

TEST(OpcFrontendExplorerRows, MenusOfDataEventAndReadOnlySubscriptions) {
  LiveConnection c = connection(StateCode::Connected, true);
  SubscriptionModel fast = data_sub("Fast trend", 7, 250, 250);
  // The menu entry shows just the file name, so this path reads "Open pumps.json".
  fast.watch_list_path = "/home/u/lists/pumps.json";
  // The first entry is a heading built from the id and the name. The escape bytes are a UTF-8
  // middle dot, and the space after them ends the hex escape, which would otherwise take in a
  // following hex digit.
  EXPECT_EQ(menu_labels(subscription_menu(c, fast)),
            (std::vector<std::string>{"subscription 7 \xC2\xB7 Fast trend", "Items", "Chart", "Publishing", "Trace", "-",
                                      "Add items" + ellipsis, "Modify subscription" + ellipsis,
                                      "Save as watch list" + ellipsis, "Open pumps.json", "-", "Copy name", "-",
                                      "Delete subscription"}));
  // The four tab entries open the page on their own tab.
  const auto menu = subscription_menu(c, fast);
  const std::vector<SubscriptionTab> tabs = {SubscriptionTab::Items, SubscriptionTab::Chart,
                                             SubscriptionTab::Publishing, SubscriptionTab::Trace};
  for (std::size_t i = 0; i < tabs.size(); ++i)
    EXPECT_EQ(menu[1 + i].action, OpcUiAction(action::OpenSubscriptionTab{"line1", 7, tabs[i]})) << menu[1 + i].label;
  // Read-only takes away "Add items" and nothing else; changing, saving and deleting the
  // subscription stay on the menu.
  c.write_guard = WriteGuard::ReadOnly;
  const auto read_only = subscription_menu(c, fast);
  EXPECT_EQ(menu_labels(read_only),
            (std::vector<std::string>{"subscription 7 \xC2\xB7 Fast trend", "Items", "Chart", "Publishing", "Trace", "-",
                                      "Modify subscription" + ellipsis, "Save as watch list" + ellipsis,
                                      "Open pumps.json", "-", "Copy name", "-", "Delete subscription"}));
  // Delete is last in the menu, which is why back() finds it. Its action carries the connection
  // and subscription ids and is the asking one.
  EXPECT_TRUE(read_only.back().danger);
  EXPECT_EQ(read_only.back().action, OpcUiAction(action::AskDeleteSubscription{"line1", 7}));
  // The connection is still read-only at this point. An event subscription's menu has no item,
  // chart or delete entries, just the way to the alarms page and the name to copy.
  EXPECT_EQ(menu_labels(subscription_menu(c, event_sub())),
            (std::vector<std::string>{"subscription 1 \xC2\xB7 Alarms & events", "Alarms & events", "-", "Copy name"}));
}

// A page turned into a tab and back must compare equal with its ids, view and path intact. A field
// lost on the way would make a tab open a different page.
TEST(OpcFrontendExplorerRows, PagesAndTabsNameEachOther) {
  const std::vector<Page> pages = {ServerPage{"a"},
                                   AlarmsPage{"a"},
                                   ConnectionPage{"a", ConnectionView::Trace},
                                   ConnectionPage{"a", ConnectionView::History},
                                   NodePage{"a", "ns=2;s=X"},
                                   SubscriptionPage{"a", 9},
                                   CertificatesPage{},
                                   SimulatorPage{},
                                   WatchListPage{"/w.json"},
                                   RecordingPage{"/r"}};
  for (const Page& p : pages) {
    EXPECT_EQ(panel_page(page_panel(p)), p) << page_panel(p).view;
  }
  // The decoder's tab is the workbench's own; a tab without a connection is ours only by kind.
  EXPECT_EQ(panel_page(page_panel(DecoderPage{})), std::nullopt);
  korv::TabRef other = page_panel(CertificatesPage{});
  other.kind = korv::kind_mqtt;
  EXPECT_EQ(panel_page(other), std::nullopt);
  // Below a second the text stays in milliseconds, and a fraction appears only when needed: 1000
  // gives "1 s", 2500 gives "2.5 s". Minutes are the largest unit seen here, so 3600000 / 60000
  // reads "60 min" and not an hour.
  EXPECT_EQ(interval_ms_text(250), "250 ms");
  EXPECT_EQ(interval_ms_text(1000), "1 s");
  EXPECT_EQ(interval_ms_text(2500), "2.5 s");
  EXPECT_EQ(interval_ms_text(300000), "5 min");
  EXPECT_EQ(interval_ms_text(3600000), "60 min");
}

}  // namespace
}  // namespace opc::ui
