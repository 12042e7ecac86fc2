// Watch lists: the counts rule, the check against a server, the open step against a fake
// engine with what its session and page keep, the Open of a file or node target, and the
// extension rules of the export and save dialogs.

#include <gtest/gtest.h>

#include "fake_engine.hpp"
#include "korv_test/temp_dir.hpp"
#include "actions/export_paths.hpp"
#include "actions/open_target.hpp"
#include "watch/watch_open.hpp"
#include "watch/watch_save.hpp"
#include "watch/check.hpp"

namespace opc::ui {
namespace {

using testing::FakeEngine;

// The list most tests here start from. Its two items under the alias resolve on a server whose
// NamespaceArray holds urn:bench:line1; the middle one names urn:x, which the tests leave out of
// their arrays, so it stays unresolved. The lifetime count is left out, as are the sampling and
// queue of the first two items, so that defaults have to fill them.
WatchList tanks() {
  auto list = parse_watch_list_text(
      "version: 1\n"
      "server:\n"
      "  applicationUri: urn:bench:server\n"
      "namespaces:\n"
      "  a: urn:bench:line1\n"
      "subscription:\n"
      "  name: Tanks\n"
      "  publishingInterval: 500ms\n"
      "  keepAliveCount: 20\n"
      "items:\n"
      "  - node: a:s=Line1.P101.Setpoint\n"
      "    label: Setpoint\n"
      "  - node: nsu=urn:x;s=Pump1.Speed\n"
      "  - node: a:s=Line1.P101.Level\n"
      "    sampling: 100ms\n"
      "    queue: 5\n");
  // A fatal assertion cannot be used in a function that returns a value. The failure is recorded
  // with the parser's own text, and an empty list is returned so that the error is not
  // dereferenced.
  EXPECT_TRUE(list) << (list ? "" : list.error().text());
  return list ? *list : WatchList{};
}

TEST(WatchCounts, Rule) {
  struct Case {
    std::optional<std::uint32_t> keep_alive, lifetime;
    std::optional<SubscriptionCounts> counts;
  };
  // A keep-alive count of 20 alone gets a lifetime of 100, and a lifetime of 300 alone gets a
  // keep-alive of 10. With neither set there are no counts at all, not a pair of defaults. Each
  // pair keeps the OPC UA rule that the lifetime is at least three times the keep-alive, as in 50
  // for 5.
  const Case cases[] = {
      {20, std::nullopt, SubscriptionCounts{20, 100}},
      {std::nullopt, 300, SubscriptionCounts{10, 300}},
      {5, 50, SubscriptionCounts{5, 50}},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    WatchSubscription s;
    s.keep_alive_count = c.keep_alive;
    s.lifetime_count = c.lifetime;
    EXPECT_EQ(watch_counts(s), c.counts);
  }
}

TEST(WatchCheck, ResolvesAndNamesTheOtherServer) {
  const WatchList list = tanks();
  // The place in this vector is the namespace index. Index 1 serves two purposes in the check: the
  // alias resolves to it, and by OPC UA convention it holds the server's own URI, which is
  // compared with the list's applicationUri.
  const std::vector<std::string> ns = {"http://opcfoundation.org/UA/", "urn:bench:line1"};
  const WatchListStatus status = watch_list_check(list, "line1", "Line 1 bench", ns);
  EXPECT_EQ(status.total, 3u);
  EXPECT_EQ(status.resolved, 2u);
  ASSERT_EQ(status.not_resolved.size(), 1u);
  // The 1 is the item's place in the file's list, counted from zero with the resolved items
  // included. Both text fields hold the node as the file writes it; this item has no label.
  EXPECT_EQ(status.not_resolved[0],
            (UnresolvedWatchItem{"nsu=urn:x;s=Pump1.Speed", 1, "namespace urn:x is not in this server's NamespaceArray",
                                 "nsu=urn:x;s=Pump1.Speed"}));
  // The list was made for urn:bench:server, but index 1 here is urn:bench:line1, so the list's URI
  // is reported. It does not stop the check: two items still resolve.
  EXPECT_EQ(status.other_server, "urn:bench:server");
  // Fewer than two namespaces, or a list without an applicationUri: never another server.
  EXPECT_EQ(watch_list_check(list, "line1", "L", std::vector<std::string>{"x"}).other_server, std::nullopt);
  // Each variation starts from a fresh copy of the list, so it differs from the first check in one
  // point only.
  WatchList anonymous = list;
  anonymous.application_uri.clear();
  EXPECT_EQ(watch_list_check(anonymous, "line1", "L", ns).other_server, std::nullopt);
  WatchList same = list;
  same.application_uri = "urn:bench:line1";
  EXPECT_EQ(watch_list_check(same, "line1", "L", ns).other_server, std::nullopt);
  // An undeclared alias.
  WatchList undeclared = list;
  undeclared.namespaces.clear();
  // Without the alias the first item fails too, so it takes place 0 in the unresolved items, ahead
  // of the one that failed before.
  EXPECT_EQ(watch_list_check(undeclared, "line1", "L", ns).not_resolved[0].reason, "the alias `a` is not declared");
}

TEST(WatchOpen, SubscribesWithTheCountsAndItemDefaults) {
  FakeEngine engine;
  // An open needs both parts: the session that leads from the server's key to a connection, and
  // the connection's own record with its namespaces. With either one missing it gives a reason
  // instead of subscribing.
  engine.sessions["line1"] = ConnId{4};
  engine.connection(4).namespaces = {"http://opcfoundation.org/UA/", "urn:bench:line1"};
  // Both servers count as connected and the other one comes first, so the page passed to the open
  // has to make the choice. Taking the first connected server would fail here, as the engine has
  // no session for it.
  const std::vector<WatchServer> servers = {{"other", "Other", "s1", true}, {"line1", "Line 1 bench", "s1", true}};
  const WatchList list = tanks();
  const WatchOpened opened = open_watch_list(list, servers, Page{ServerPage{"line1"}}, &engine, "Line 1 bench");
  ASSERT_FALSE(opened.reason);
  const auto creates = engine.posted_of<cmd::CreateSubscription>();
  ASSERT_EQ(creates.size(), 1u);
  EXPECT_EQ(creates[0].conn, ConnId{4});
  EXPECT_EQ(creates[0].keep_alive_count, 20u);
  // The file gives just the keep-alive count; the 100 comes from the counts rule.
  EXPECT_EQ(creates[0].lifetime_count, 100u);
  // The item that did not resolve is left out of the request instead of failing the whole
  // subscription.
  ASSERT_EQ(creates[0].items.size(), 2u);
  // -1 is what OPC UA takes for sampling at the publishing interval. This item sets neither
  // sampling nor queue in the file, so this and the queue of 2 are the defaults.
  EXPECT_EQ(creates[0].items[0].sampling_ms, -1.0);
  EXPECT_EQ(creates[0].items[0].queue_size, 2u);
  // This is the third item of the file. Places in the request count resolved items only, so they
  // can't be used as places in the list.
  EXPECT_EQ(creates[0].items[1].sampling_ms, 100.0);
  EXPECT_EQ(creates[0].items[1].queue_size, 5u);
  // Only the first item has a label; the labels follow the items' handles.
  ASSERT_EQ(opened.settings.labels.size(), 2u);
  EXPECT_EQ(opened.settings.labels.of(opened.items[0].handle), "Setpoint");
  EXPECT_EQ(opened.settings.labels.of(opened.items[1].handle), std::nullopt);
  const auto notice = watch_open_notice("/tmp/tanks.uawatch.yaml", list, opened);
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->title, "1 of 3 items did not resolve");
  EXPECT_EQ(notice->text, "tanks.uawatch.yaml on Line 1 bench: 2 subscribed, see the Watch list tab");
  // The list's page comes first and the subscription's second. Because an item is unresolved, the
  // notice above points the user to that first page.
  const auto pages = watch_open_pages("/tmp/tanks.uawatch.yaml", opened);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0], Page{WatchListPage{"/tmp/tanks.uawatch.yaml"}});
  EXPECT_EQ(pages[1], Page(SubscriptionPage{"line1", opened.subscription->value}));

  // What the session keeps to make it again, and what the watch-list page shows.
  const SavedSubscription saved = watch_saved_subscription(list, opened.items);
  EXPECT_EQ(saved.name, "Tanks");
  EXPECT_EQ(saved.publishing_ms, 500);
  ASSERT_EQ(saved.items.size(), 2u);
  EXPECT_EQ(saved.items[0].label, "");  // labels wait in the flows' settings
  EXPECT_EQ(saved.items[0].node, NodeId::string(1, "Line1.P101.Setpoint"));
  EXPECT_EQ(saved.items[1].sampling_ms, 100.0);
  EXPECT_EQ(saved.items[1].queue_size, 5u);
  const views::WatchPageInput page = watch_page_state(list, "the text", opened.status);
  EXPECT_EQ(page.file_text, "the text");
  EXPECT_EQ(page.opened_on, "line1");
  EXPECT_EQ(page.server_name, "Line 1 bench");
  EXPECT_EQ(page.other_server, "urn:bench:server");
  EXPECT_EQ(page.total, 3u);
  EXPECT_EQ(page.resolved, 2u);
  ASSERT_EQ(page.not_resolved.size(), 1u);
  EXPECT_EQ(page.not_resolved[0].first, "nsu=urn:x;s=Pump1.Speed");
  // Never opened on a server: no opening fields.
  const views::WatchPageInput unopened = watch_page_state(list, "", std::nullopt);
  EXPECT_FALSE(unopened.opened_on);
  EXPECT_TRUE(unopened.not_resolved.empty());
  EXPECT_EQ(unopened.total, 0u);
}

// The page names an item that did not resolve by its node as the file writes it, also one past
// the items whose texts the page keeps.
TEST(WatchOpen, ThePageNamesAnUnresolvedItemPastTheListedOnes) {
  // The list is filled up with copies of its first item, which resolves. Only the original second
  // item and the one placed below can then be unresolved, which makes the count of two exact.
  WatchList list = tanks();
  while (list.items.size() < kept_watch_items + 40) list.items.push_back(list.items[0]);
  WatchItem far = list.items[1];
  far.label = "Far pump";
  // This place is 20 past the items whose texts are kept, with more items after it, so its node
  // text can't come from the kept ones or from the end of the list.
  list.items[kept_watch_items + 20] = far;
  const std::vector<std::string> ns = {"http://opcfoundation.org/UA/", "urn:bench:line1"};
  const WatchListStatus status = watch_list_check(list, "line1", "Line 1 bench", ns);
  ASSERT_EQ(status.not_resolved.size(), 2u);
  const views::WatchPageInput page = watch_page_state(KeptWatchList(list), "", status);
  ASSERT_EQ(page.not_resolved.size(), 2u);
  // The label Far pump must not show up here: the node text is used even for an item that has a
  // label.
  EXPECT_EQ(page.not_resolved[1].first, "nsu=urn:x;s=Pump1.Speed");
  EXPECT_EQ(page.not_resolved[1].second, "namespace urn:x is not in this server's NamespaceArray");
  // The kept list still reports the size of the whole list, not the number of items whose texts it
  // holds.
  EXPECT_EQ(page.list->size(), kept_watch_items + 40);
}

// The subscription made ready off the frame holds what the one-go open makes: the same items
// (handles in a row from the first one given), labels, saved copy, page status and notice; the
// frame that takes it only posts. A session that went meanwhile gives the open's reasons.
TEST(WatchOpen, ReadyOffTheFrameMatchesTheOpen) {
  FakeEngine engine;
  engine.sessions["line1"] = ConnId{4};
  engine.connection(4).namespaces = {"http://opcfoundation.org/UA/", "urn:bench:line1"};
  const std::vector<WatchServer> servers = {{"line1", "Line 1 bench", "s1", true}};
  const WatchList list = tanks();
  // The open in one go comes first and is the reference for all that follows. It also posts a
  // CreateSubscription, which is why the later post is the second one. With no page given, the one
  // connected server is taken.
  const WatchOpened opened = open_watch_list(list, servers, std::nullopt, &engine, "Line 1 bench");
  ASSERT_TRUE(opened.subscription);

  const auto target = watch_target(servers, std::nullopt, &engine, "Line 1 bench");
  ASSERT_TRUE(target) << target.error();
  EXPECT_EQ(target->conn, ConnId{4});
  // Counted after the open, so that any command posted while the subscription is being prepared
  // would show as a difference.
  const std::size_t posted = engine.posted.size();
  WatchSubscriptionReady ready = ready_watch_subscription("/tmp/tanks.uawatch.yaml", list, KeptWatchList(list),
                                                          "the text", *target, ItemHandle{40});
  EXPECT_EQ(engine.posted.size(), posted);
  ASSERT_EQ(ready.items.size(), opened.items.size());
  for (std::size_t i = 0; i < ready.items.size(); ++i) {
    EXPECT_EQ(ready.items[i].handle, ItemHandle{static_cast<std::uint32_t>(40 + i)});
    EXPECT_EQ(ready.items[i].node, opened.items[i].node);
    EXPECT_EQ(ready.items[i].sampling_ms, opened.items[i].sampling_ms);
    EXPECT_EQ(ready.items[i].queue_size, opened.items[i].queue_size);
    // The two sides have different handles for the same item, so each label is looked up with its
    // own side's handle, and only the labels are compared.
    EXPECT_EQ(ready.settings.labels.of(ready.items[i].handle), opened.settings.labels.of(opened.items[i].handle));
  }
  EXPECT_EQ(ready.settings.labels.size(), opened.settings.labels.size());
  EXPECT_EQ(ready.saved.name, "Tanks");
  ASSERT_EQ(ready.saved.items.size(), 2u);
  EXPECT_EQ(ready.saved.items[1].node, NodeId::string(1, "Line1.P101.Level"));
  EXPECT_EQ(ready.page.file_text, "the text");
  EXPECT_EQ(ready.page.opened_on, "line1");
  EXPECT_EQ(ready.page.total, 3u);
  EXPECT_EQ(ready.page.resolved, 2u);
  ASSERT_EQ(ready.page.not_resolved.size(), 1u);
  EXPECT_EQ(ready.notice, watch_open_notice("/tmp/tanks.uawatch.yaml", list, opened));
  EXPECT_FALSE(ready.all_resolved);
  // A prepared subscription gets its id when it is posted, so this form takes the id and the
  // resolved flag as separate arguments. The id of the first open is lent to it so that both page
  // lists can be equal.
  EXPECT_EQ(watch_open_pages("/tmp/tanks.uawatch.yaml", target->server, opened.subscription, ready.all_resolved),
            watch_open_pages("/tmp/tanks.uawatch.yaml", opened));
  // The items are moved into the command, so ready.items must not be read after this; the checks
  // below look at the posted command instead. The returned id has to be the one in the command, as
  // the pages and later answers refer to it.
  const SubId sub = post_watch_subscription(engine, target->conn, ready.subscription, std::move(ready.items));
  const auto creates = engine.posted_of<cmd::CreateSubscription>();
  ASSERT_EQ(creates.size(), 2u);
  EXPECT_EQ(creates[1].sub, sub);
  EXPECT_EQ(creates[1].keep_alive_count, 20u);
  EXPECT_EQ(creates[1].publishing_ms, 500);
  ASSERT_EQ(creates[1].items.size(), 2u);
  EXPECT_EQ(creates[1].items[0].handle, ItemHandle{40});

  // The target was found on an earlier frame, so it is checked again before use. Nothing has
  // changed yet and no reason comes back; each step below then breaks one thing.
  EXPECT_EQ(watch_target_lost(*target, &engine, "Line 1 bench"), std::nullopt);
  engine.connection(4).state = state_reconnecting;
  EXPECT_EQ(watch_target_lost(*target, &engine, "Line 1 bench"), "Line 1 bench is not connected");
  engine.connection(4).state = state_connected;
  // The server is connected again, but through another connection. The target still holds
  // connection 4, so it is lost even though that one is marked connected.
  engine.sessions["line1"] = ConnId{5};
  // Copied to a local first, so no reference into connection 4 is held while connection 5 is
  // fetched. With equal namespaces, the changed connection is the only thing that can lose the
  // target.
  const std::vector<std::string> namespaces = engine.connection(4).namespaces;
  engine.connection(5).namespaces = namespaces;
  EXPECT_EQ(watch_target_lost(*target, &engine, "Line 1 bench"), "the connection is gone");
  engine.sessions.clear();
  EXPECT_EQ(watch_target_lost(*target, &engine, "Line 1 bench"), "no server line1");
}

// The obstacles are taken away one after another, so each call gets one step further and shows the
// next reason. The order of the steps is therefore part of the test.
TEST(WatchOpen, Reasons) {
  FakeEngine engine;
  const WatchList list = tanks();
  const std::vector<WatchServer> none = {{"line1", "Line 1 bench", "", false}};
  const std::vector<WatchServer> one = {{"line1", "Line 1 bench", "", true}};
  EXPECT_EQ(open_watch_list(list, none, std::nullopt, &engine, "Line 1 bench").reason,
            "No server is connected. Connect to one, then open the file again.");
  EXPECT_EQ(open_watch_list(list, one, std::nullopt, nullptr, "Line 1 bench").reason,
            "The fixture has no server to subscribe on.");
  EXPECT_EQ(open_watch_list(list, one, std::nullopt, &engine, "Line 1 bench").reason, "no server line1");
  // The session now leads to connection 4, but the engine has no record of that connection yet.
  engine.sessions["line1"] = ConnId{4};
  EXPECT_EQ(open_watch_list(list, one, std::nullopt, &engine, "Line 1 bench").reason, "the connection is gone");
  engine.connection(4).state = state_reconnecting;
  EXPECT_EQ(open_watch_list(list, one, std::nullopt, &engine, "Line 1 bench").reason, "Line 1 bench is not connected");
  // The connection is still marked as reconnecting, so this also shows that a stopped engine is
  // reported ahead of the connection's state.
  engine.is_running = false;
  EXPECT_EQ(open_watch_list(list, one, std::nullopt, &engine, "Line 1 bench").reason, "the engine is not running");
  // None of the refused opens may leave a command behind, not even those that found a server
  // first.
  EXPECT_TRUE(engine.posted.empty());
  EXPECT_EQ(watch_saved_notice("/x/tanks.uawatch.yaml", list).text, "3 items");
  WatchList single = list;
  single.items.resize(1);
  EXPECT_EQ(watch_saved_notice("/x/tanks.uawatch.yaml", single), (FrontEndNotice{"Saved tanks.uawatch.yaml", "1 item", "file-braces"}));
}

TEST(OpenTarget, WatchFilesAndNodes) {
  // An action without a connection is taken as a file path, and one with a connection as a NodeId
  // text on that server. The two helpers differ only in that field.
  const auto file = [](std::string path) {
    action::OpenTarget a;
    a.target = std::move(path);
    return a;
  };
  const auto node = [](std::string text) {
    action::OpenTarget a;
    a.connection = std::string("line1");
    a.target = std::move(text);
    return a;
  };
  struct Case {
    action::OpenTarget action;
    bool known;
    std::optional<Page> page;
    bool read;
    std::optional<std::string> refusal;
  };
  // The known flag says the list is already held: the page opens either way, but the file is read
  // only when it is not. An empty path does nothing, without a page, a read or a refusal, while a
  // node text that can't be parsed is refused with a notice.
  const Case cases[] = {
      {file("/w/tanks.uawatch.yaml"), false, Page{WatchListPage{"/w/tanks.uawatch.yaml"}}, true, std::nullopt},
      {file("/w/tanks.uawatch.yaml"), true, Page{WatchListPage{"/w/tanks.uawatch.yaml"}}, false, std::nullopt},
      {file(""), false, std::nullopt, false, std::nullopt},
      {node("ns=2;s=Line1.P101.Speed"), false, Page{NodePage{"line1", "ns=2;s=Line1.P101.Speed"}}, false, std::nullopt},
      // The page is named by the NodeId's own text.
      {node("ns=0;i=2253"), false, Page{NodePage{"line1", "i=2253"}}, false, std::nullopt},
      {node("ns=2;x=1"), false, std::nullopt, false, "Cannot open the node"},
  };
  for (const Case& c : cases) {
    const TargetOpening opening = open_target(c.action, c.known);
    EXPECT_EQ(opening.page, c.page) << c.action.target;
    EXPECT_EQ(opening.read_file, c.read) << c.action.target;
    EXPECT_EQ(opening.refusal.has_value(), c.refusal.has_value()) << c.action.target;
    if (opening.refusal && c.refusal) {
      EXPECT_EQ(opening.refusal->title, *c.refusal);
      // Only the start of the text is fixed, the target as the user gave it; the rest explains
      // what is wrong with it.
      EXPECT_TRUE(opening.refusal->text.starts_with(c.action.target + ": ")) << opening.refusal->text;
    }
  }
}

TEST(WatchSave, ASubscriptionResolvesBackToItsNodes) {
  // The URI at index 1 is the one the saved list takes as its applicationUri. Index 2 holds the
  // plant's nodes, so the file has to name that namespace by its URI for the index to be found
  // again.
  const std::vector<std::string> namespaces{"http://opcfoundation.org/UA/", "urn:bench:server", "urn:bench:plant"};
  SubscriptionRecord sub;
  sub.sub = SubId{7};
  sub.requested_publishing_ms = 500;
  ItemRecord level, time;
  level.node = NodeId::string(2, "Tank.Level");
  time.node = NodeId::numeric(0, 2258);
  sub.items = {level, time};
  WatchSaveSource source;
  source.name = "Tanks";
  // Only the level gets a display name, which becomes its label. The time node has none, so the
  // save has to work without one.
  source.display_names[level.node] = "Level";
  const auto list = watch_list_of_record(sub, namespaces, source);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->application_uri, "urn:bench:server");
  EXPECT_EQ(list->subscription.name, "Tanks");
  ASSERT_EQ(list->items.size(), 2u);
  EXPECT_EQ(list->items[0].label, "Level");
  const auto back = resolve_watch_items(*list, namespaces);
  // std::get throws if the item did not resolve, so this checks the outcome as well as the node.
  EXPECT_EQ(std::get<ItemResolution::Resolved>(back[0].value).node, level.node);
  EXPECT_EQ(std::get<ItemResolution::Resolved>(back[1].value).node, time.node);
  // The text the file gets reads back as the same list.
  auto text = write_watch_list(*list);
  ASSERT_TRUE(text);
  EXPECT_EQ(parse_watch_list_text(*text), *list);
}

// A list opened and saved back keeps each item's label, also where two items watch one node
// under two labels and an item that did not resolve sits between them.
TEST(WatchSave, AnOpenedListSavesBackWithItsLabels) {
  const std::vector<std::string> namespaces{"http://opcfoundation.org/UA/", "urn:bench:server", "urn:bench:plant"};
  auto list = parse_watch_list_text(
      "version: 1\n"
      "server:\n"
      "  applicationUri: urn:bench:server\n"
      "namespaces:\n"
      "  p: urn:bench:plant\n"
      "subscription:\n"
      "  name: Tanks\n"
      "  publishingInterval: 500ms\n"
      "items:\n"
      "  - node: p:s=Tank.Level\n"
      "    label: Level fast\n"
      "  - node: nsu=urn:x;s=Pump1.Speed\n"
      "    label: Speed\n"
      "  - node: p:s=Tank.Level\n"
      "    label: Level slow\n"
      "    sampling: 1000ms\n"
      "  - node: i=2258\n");
  ASSERT_TRUE(list) << list.error().text();
  const WatchTarget target{WatchServer{"line1", "Line 1", "s1", true}, ConnId{4}, namespaces};
  // Handles are given out from 30 to resolved items only, so the three get 30, 31 and 32, and the
  // unresolved Speed item between them uses none up. Its label must not slip onto the item after
  // it.
  const WatchItemsPrepared prepared = prepare_watch_items(*list, target, ItemHandle{30});
  ASSERT_EQ(prepared.items.size(), 3u);
  SubscriptionRecord sub;
  sub.sub = SubId{7};
  sub.requested_publishing_ms = 500;
  for (const ItemRequest& request : prepared.items) {
    ItemRecord item;
    item.handle = request.handle;
    item.node = request.node;
    item.queue_size = request.queue_size;
    sub.items.push_back(std::move(item));
  }
  // An item added to the subscription afterwards takes no label of the list's.
  ItemRecord added;
  // The handle lies outside 30 to 32 while the node is the one with two labels. A lookup by node
  // would wrongly give this item Level fast or Level slow; a lookup by handle finds nothing.
  added.handle = ItemHandle{90};
  added.node = NodeId::string(2, "Tank.Level");
  sub.items.push_back(added);
  WatchSaveSource source;
  source.name = "Tanks";
  // The source only points to the settings, so prepared has to stay alive until the list is built.
  source.settings = &prepared.settings;
  const auto saved = watch_list_of_record(sub, namespaces, source);
  ASSERT_TRUE(saved) << saved.error();
  ASSERT_EQ(saved->items.size(), 4u);
  EXPECT_EQ(saved->items[0].label, "Level fast");
  EXPECT_EQ(saved->items[1].label, "Level slow");
  EXPECT_EQ(saved->items[2].label, std::nullopt);
  EXPECT_EQ(saved->items[3].label, std::nullopt);
}

TEST(ExportPaths, ExtensionRules) {
  // An extension that is already there is kept, even .txt. In .hidden the leading dot starts the
  // name and is no extension, so .csv is still added.
  const std::pair<const char*, const char*> csv[] = {
      {"/d/items", "/d/items.csv"}, {"/d/items.txt", "/d/items.txt"}, {"/d/.hidden", "/d/.hidden.csv"}};
  for (const auto& [chosen, path] : csv) EXPECT_EQ(with_csv_extension(chosen).path, path);
  // Watch lists are stricter: only .yaml and .yml are kept, in either case, and any other ending
  // gets the full suffix behind it.
  const std::pair<const char*, const char*> watch[] = {{"/d/tanks", "/d/tanks.uawatch.yaml"},
                                                       {"/d/tanks.YML", "/d/tanks.YML"},
                                                       {"/d/tanks.yaml", "/d/tanks.yaml"},
                                                       {"/d/tanks.txt", "/d/tanks.txt.uawatch.yaml"}};
  for (const auto& [chosen, path] : watch) EXPECT_EQ(with_watch_extension(chosen).path, path);
}

TEST(ExportPaths, ASuffixedNameThatExistsIsAskedAgain) {
  korv_test::TempDir dir;
  korv_test::write_file(dir / "items.csv", "kept\n");
  // The user chose items, but the file to be written is items.csv, which exists. The dialog could
  // only have asked about the name it saw, so the question has to be put again.
  const ChosenPath chosen = with_csv_extension(dir.path() / "items");
  EXPECT_TRUE(ask_again(chosen));
  // Here the name was not changed, so the choice already covered the existing file. In the next
  // line the name is changed, but no such file exists.
  EXPECT_FALSE(ask_again(with_csv_extension(dir.path() / "items.csv")));
  EXPECT_FALSE(ask_again(with_csv_extension(dir.path() / "fresh")));
}

}  // namespace
}  // namespace opc::ui
