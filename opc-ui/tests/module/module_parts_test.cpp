// The workspace's pages, the recent watch lists, the trace's service classes, login texts and
// the bench options read from the environment.
#include <gtest/gtest.h>

#include "module/opc_module.hpp"
#include "module/recent_watch_lists.hpp"
#include "module/workspace_pages.hpp"
#include "model/text/login_text.hpp"
#include "model/text/service_class.hpp"

namespace opc::ui {
namespace {

// Calls free functions of the UI module on plain values and compares what they return or leave
// behind, with no window or connection. Page opening and the recent lists change a state struct
// passed in by the test, so the order of calls inside those tests matters and later checks build
// on earlier ones. The text and option checks hold no state and run from tables of input and
// expected result.
TEST(OpenPage, TabsAndBothQueues) {
  WorkspaceTabs tabs;
  open_page(tabs, DecoderPage{});
  open_page(tabs, NodePage{"c1", "ns=2;s=A"});
  EXPECT_EQ(tabs.active_tab, 1u);
  // The decoder already has tab 0, so these calls only activate it again, yet each one still goes
  // into both queues: 2 + 3 = 5.
  for (int i = 0; i < 3; ++i) open_page(tabs, DecoderPage{});
  EXPECT_EQ(tabs.tabs.size(), 2u);
  EXPECT_EQ(tabs.active_tab, 0u);
  EXPECT_EQ(tabs.workbench_queue.size(), 5u);
  EXPECT_EQ(tabs.tab_queue.size(), 5u);
  open_page(tabs, SubscriptionPage{"c1", 2});
  // The same page kind with another subscription number is another page, so it gets its own tab at
  // index 3.
  open_page(tabs, SubscriptionPage{"c1", 3});
  EXPECT_EQ(tabs.tabs.size(), 4u);
  EXPECT_EQ(tabs.active_tab, 3u);
  EXPECT_NE(Page{ServerPage{"a"}}, Page{AlarmsPage{"a"}});
}

RememberedWatchList remembered(std::string path, std::size_t items, std::string sub = "S") {
  WatchList list;
  list.subscription.name = std::move(sub);
  list.items.resize(items);
  return remembered_watch(path, list);
}

TEST(RecentWatch, MostRecentFirstAtMostEight) {
  RecentWatchLists recent;
  EXPECT_TRUE(collect_known_entries(recent).empty());
  // Nine lists go through a limit of eight, so the first one must leave both the order and the
  // map.
  for (int i = 1; i <= 9; ++i) remember_recent_watch(recent, remembered("/w/" + std::to_string(i) + ".uawatch.yaml", i));
  ASSERT_EQ(recent.order.size(), 8u);
  EXPECT_EQ(recent.lists.size(), 8u);
  EXPECT_EQ(recent.order.front(), "/w/9.uawatch.yaml");
  EXPECT_EQ(recent.lists.count("/w/1.uawatch.yaml"), 0u);
  // A known path is moved to the front and its entry replaced (50 items, no subscription name), so
  // the count stays at eight.
  remember_recent_watch(recent, remembered("/w/5.uawatch.yaml", 50, ""));
  EXPECT_EQ(recent.order.size(), 8u);
  EXPECT_EQ(recent.order.front(), "/w/5.uawatch.yaml");
  auto entries = collect_known_entries(recent);
  ASSERT_EQ(entries.size(), 8u);
  EXPECT_EQ(entries[0], (RecentWatch{"/w/5.uawatch.yaml", "5.uawatch.yaml", "", 50, ""}));
  EXPECT_EQ(entries[1].path, "/w/9.uawatch.yaml");
  // Paths differing only in case are two entries.
  remember_recent_watch(recent, remembered("/w/A.yaml", 1));
  remember_recent_watch(recent, remembered("/w/a.yaml", 1));
  EXPECT_EQ(recent.order[0], "/w/a.yaml");
  EXPECT_EQ(recent.order[1], "/w/A.yaml");
  EXPECT_FALSE(recent_watch_entry(recent, "/w/none").has_value());
}

TEST(TraceText, ServiceClassesAndLoginTexts) {
  // Names match by case-sensitive prefix: "ReadAnything" counts as a read, while "publishRequest"
  // and the too short "Publ" fall to Other.
  const std::pair<std::optional<std::string_view>, ServiceClass> cases[] = {
      {std::nullopt, ServiceClass::Other},          {"PublishResponse", ServiceClass::Publish},
      {"Publ", ServiceClass::Other},                {"publishRequest", ServiceClass::Other},
      {"Read", ServiceClass::ReadWrite},            {"ReadAnything", ServiceClass::ReadWrite},
      {"WriteResponse", ServiceClass::ReadWrite},   {"BrowseNextRequest", ServiceClass::BrowseCall},
      {"CallResponse", ServiceClass::BrowseCall},   {"CreateSubscriptionRequest", ServiceClass::Other},
      {"", ServiceClass::Other},
  };
  for (const auto& [name, cls] : cases) EXPECT_EQ(service_class(name), cls) << name.value_or("(none)");
  EXPECT_EQ(login_text(AnonymousLogin{}), "Anonymous");
  EXPECT_EQ(login_text(UserNameLogin{""}), "User ");
  EXPECT_EQ(login_text(UserNameLogin{"op"}), "User op");
  EXPECT_EQ(login_text(CertificateLogin{"", "k"}), "X.509 ");
  EXPECT_EQ(login_text(CertificateLogin{"/pki/u.der", "k"}), "X.509 /pki/u.der");
}

TEST(BenchOptions, PortAndSecurity) {
  // The whole text must be a number from 0 to 65535, with one leading plus and leading zeros
  // allowed. Anything else, even a stray space, gives 4841, while "0" is kept as 0.
  const std::pair<std::optional<std::string>, std::uint16_t> ports[] = {
      {std::nullopt, 4841}, {" 4850", 4841}, {"-1", 4841}, {"70000", 4841}, {"", 4841}, {"+4850", 4850},
      {"0", 0},             {"+", 4841},     {"65535", 65535}, {"4850 ", 4841}, {"\xff", 4841}, {"0004850", 4850},
  };
  for (const auto& [value, port] : ports) EXPECT_EQ(bench_port_from(value), port) << value.value_or("(unset)");
  EXPECT_TRUE(bench_security_from("encrypted"));
  EXPECT_FALSE(bench_security_from("Encrypted"));
  EXPECT_FALSE(bench_security_from("encrypted "));
  EXPECT_FALSE(bench_security_from(std::nullopt));
}

}  // namespace
}  // namespace opc::ui
