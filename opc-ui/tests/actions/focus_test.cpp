// The page focus: the lists each page gives, the items pages' tabs, and the engine's wake sets
// written only on a change and woken only when a set grows.
#include <gtest/gtest.h>

#include "actions/focus.hpp"

namespace opc::ui {
namespace {

// Checks how the page on show decides which subscriptions and connections the engine should wake
// for. The small builders below make model and session values with just the fields that matter
// here. page_focus turns a page and its tab into three lists, send_focus writes them to the
// engine's shared state and tells whether it woke, and the page store remembers the tab chosen on
// each items page. send_focus compares with the lists sent before, so the order of the calls in
// the wake test matters.
SubscriptionModel subscription(std::uint32_t id, bool events = false, std::optional<std::string> watch = std::nullopt) {
  SubscriptionModel s;
  s.id = id;
  s.events = events;
  s.watch_list_path = std::move(watch);
  return s;
}

// The id is what pages name; a connection can be in this list without having a session.
LiveConnection connection(std::string id, std::vector<SubscriptionModel> subs) {
  LiveConnection c;
  c.id = std::move(id);
  c.subscriptions = std::move(subs);
  return c;
}

// Ties a profile id to the number of its engine connection, which the second and third focus lists
// carry in place of the id.
LiveSession session(std::string id, std::uint32_t conn) {
  LiveSession s;
  s.profile_id = std::move(id);
  s.conn = ConnId{conn};
  return s;
}

// The subscription ids and connection numbers do not overlap, so a value put in the wrong list
// would show.
TEST(OpcFrontendFocus, ListsOfEachPage) {
  const std::vector<LiveConnection> connections = {
      connection("line1", {subscription(9), subscription(3), subscription(20, true)}),
      connection("alarms-only", {subscription(21, true)}),
      connection("edge", {subscription(5, false, "/w/pumps.yaml"), subscription(6)}),
      connection("uasim", {subscription(40)}),
      connection("line2", {subscription(7, false, "/w/pumps.yaml")}),
  };
  // alarms-only and line2 have no session, so a page on them can give no connection number, while
  // their subscription ids can still be listed.
  const std::vector<LiveSession> sessions = {session("line1", 11), session("edge", 12), session("uasim", 13)};
  using L = std::vector<std::uint32_t>;
  constexpr std::optional<SubscriptionTab> none;
  const struct {
    const char* name;
    std::optional<Page> page;
    std::optional<SubscriptionTab> tab;
    // Three lists in order: subscription ids, connection numbers for the Publishing and Trace
    // views, and connection numbers for alarms. Subscription ids come sorted and without event
    // subscriptions: line1 holds 9, 3 and the event one 20, and gives 3, 9.
    FocusLists want;
  } cases[] = {
      {"no page", std::nullopt, none, {}},
      {"items page", SubscriptionPage{"line1", 9}, none, {L{9}, {}, {}}},
      {"items page, chart tab", SubscriptionPage{"line1", 9}, SubscriptionTab::Chart, {L{9}, {}, {}}},
      {"items page, publishing tab", SubscriptionPage{"line1", 9}, SubscriptionTab::Publishing, {L{3, 9}, L{11}, {}}},
      {"publishing tab without a connection", SubscriptionPage{"gone", 4}, SubscriptionTab::Publishing, {L{4}, {}, {}}},
      {"server page", ServerPage{"line1"}, none, {L{3, 9}, {}, {}}},
      {"node page", NodePage{"edge", "ns=2;s=X"}, none, {L{5, 6}, {}, {}}},
      {"alarms row only", ServerPage{"alarms-only"}, none, {}},
      {"simulator page", SimulatorPage{}, none, {L{40}, {}, {}}},
      {"trace page", ConnectionPage{"edge", ConnectionView::Trace}, none, {{}, L{12}, {}}},
      {"history page", ConnectionPage{"edge", ConnectionView::History}, none, {}},
      {"alarms page", AlarmsPage{"line1"}, none, {{}, {}, L{11}}},
      {"alarms page without a session", AlarmsPage{"line2"}, none, {}},
      {"watch list on two connections", WatchListPage{"/w/pumps.yaml"}, none, {L{5, 7}, {}, {}}},
      {"decoder", DecoderPage{}, none, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(page_focus(c.page, c.tab, connections, sessions), c.want);
  }
  // Names without a session are skipped, while order and repeats are kept: edge, none, edge gives
  // 12, 12.
  EXPECT_EQ(conn_ids_of_connections({"edge", "none", "edge"}, sessions), (L{12, 12}));
}

TEST(OpcFrontendFocus, TheEngineWakesOnlyWhenASetGrows) {
  EngineShared engine;
  // Holds the lists last sent, which send_focus needs to tell growth from shrinking; it is empty
  // until the first call.
  std::optional<FocusLists> sent;
  // Each send, then whether the engine's change signal went up.
  const auto send = [&](FocusLists focus) {
    const bool woke = send_focus(engine, focus, sent);
    // Taking the signal after each send also clears it, so a wake from one call cannot be counted
    // for the next.
    EXPECT_EQ(engine.state.change.take(), woke);
    return woke;
  };
  // The first write (no sets yet) never wakes.
  EXPECT_FALSE(send(FocusLists{}));
  ASSERT_TRUE(engine.wake.value.has_value());
  EXPECT_TRUE(engine.wake.value->empty());
  // Growing wakes; the same lists again write nothing.
  EXPECT_TRUE(send(FocusLists{{3, 9}, {}, {}}));
  EXPECT_FALSE(send(FocusLists{{3, 9}, {}, {}}));
  // Showing less writes but does not wake.
  EXPECT_FALSE(send(FocusLists{{9}, {}, {}}));
  EXPECT_EQ(*engine.wake.value, (std::unordered_set<std::uint32_t>{9}));
  // Subscription 9 goes while connection 12 comes in; one list that grows is enough to wake, even
  // if another shrinks.
  EXPECT_TRUE(send(FocusLists{{}, {12}, {}}));
  EXPECT_TRUE(engine.wake.value->empty());
  // Connection 12 leaves the second list as 11 enters the third, which is the one that fills the
  // event set.
  EXPECT_TRUE(send(FocusLists{{}, {}, {11}}));
  EXPECT_EQ(*engine.wake.event, (std::unordered_set<std::uint32_t>{11}));
}

TEST(OpcFrontendFocus, TabsChartAndClosedPages) {
  views::SubscriptionPageStore pages;
  RestoredTabTexts restored;
  const Page items = SubscriptionPage{"line1", 9};
  EXPECT_EQ(chosen_tab_of(pages, items), std::nullopt);
  restore_page_tab(pages, restored, items, "chart");
  EXPECT_EQ(chosen_tab_of(pages, items), SubscriptionTab::Chart);
  // Only the Chart tab gives a chart focus, and it is the page's own subscription id; on Items the
  // set is empty.
  EXPECT_EQ(chart_focus(items, chosen_tab_of(pages, items)), (std::set<std::uint32_t>{9}));
  // The user goes back to Items on the page's tab bar.
  pages.state_for(SubscriptionPage{"line1", 9}).tab = SubscriptionTab::Items;
  restore_page_tab(pages, restored, items, "chart");       // the same panel again: left alone
  EXPECT_EQ(chosen_tab_of(pages, items), SubscriptionTab::Items);
  EXPECT_TRUE(chart_focus(items, chosen_tab_of(pages, items)).empty());
  // A different text for the same page is applied again, so the restore goes by the text as well
  // as the page.
  restore_page_tab(pages, restored, items, "publishing");
  EXPECT_EQ(chosen_tab_of(pages, items), SubscriptionTab::Publishing);
  // A server page has no such tabs, so the text is ignored and no choice is stored.
  restore_page_tab(pages, restored, ServerPage{"line1"}, "chart");
  EXPECT_EQ(chosen_tab_of(pages, ServerPage{"line1"}), std::nullopt);

  const Page other = SubscriptionPage{"line1", 10};
  // Tabs are kept per page, and pages on the same connection differ by subscription id: choosing
  // Trace for 10 leaves 9 on Publishing.
  choose_tab(pages, other, SubscriptionTab::Trace);
  EXPECT_EQ(chosen_tab_of(pages, items), SubscriptionTab::Publishing);
  EXPECT_EQ(chosen_tab_of(pages, other), SubscriptionTab::Trace);
  pages.state_for(SubscriptionPage{"line1", 9}).filter = "speed";
  pages.forget_page(SubscriptionPage{"line1", 9});  // the first page's tab closed
  EXPECT_EQ(chosen_tab_of(pages, items), std::nullopt);
  // Asking for a forgotten page's state gives a new one with its defaults, so the old filter does
  // not come back.
  EXPECT_EQ(pages.state_for(SubscriptionPage{"line1", 9}).filter, "") << "the page's state went with its tab";
  EXPECT_EQ(chosen_tab_of(pages, other), SubscriptionTab::Trace);
}

}  // namespace
}  // namespace opc::ui
