// The frame loop with fake front ends and injected clocks: tab pruning, the snapshot copies,
// pair sampling and checks, the shortcuts, the settings debounce and the ready file.
#include <gtest/gtest.h>

#include "korv_test/temp_dir.hpp"
#include "dialogs/tag_dialogs.hpp"
#include "fusion/tag_lookup.hpp"
#include "project/reader.hpp"
#include "ready/ready.hpp"
#include "secret_test_log.hpp"
#include "shell_harness.hpp"
#include "vantry/events.hpp"

namespace {

using shell_test::entry;
using shell_test::FakeFrontEnd;
using shell_test::Harness;

korv::TabRef conn_tab(std::string view, std::string connection) {
  return korv::TabRef::with_connection(std::move(view), std::move(connection));
}

TEST(FrameBegin, PrunesTabsAndMovesTheActiveIndex) {
  Harness h;
  std::vector<korvel::Candidate> cs;
  FakeFrontEnd* mb = h.add(cs, korv::kind_modbus, "mb");
  mb->entries = {entry("a", korv::kind_modbus), entry("b", korv::kind_modbus)};
  mb->titles = {{conn_tab("dev", "a"), {"Device", "", false}}};
  h.create_with(std::move(cs));
  auto& app = *h.app;

  korv::TabRef kind2 = korv::TabRef::make("page");
  kind2.kind = korv::kind_mqtt;
  app.tabs = {{korv::TabRef::make("tags"), 1}, {korv::TabRef::make("weird"), 2}, {conn_tab("dev", "a"), 3},
              {conn_tab("dev", "gone"), 4}, {kind2, 5}, {conn_tab("dev", "b"), 6}};
  app.active_tab = 2;  // the device tab, behind one removed tab
  h.frame();
  ASSERT_EQ(app.tabs.size(), 2u);
  EXPECT_EQ(app.tabs[0].tab.view, "tags");
  EXPECT_EQ(app.tabs[1].tab, conn_tab("dev", "a"));
  EXPECT_EQ(app.active_tab, 1u);
  EXPECT_EQ(app.snapshot.active_tab, conn_tab("dev", "a"));
  // Only the tab whose front end exists is handed back to it.
  std::vector<std::string> closed;
  for (const auto& line : *h.journal)
    if (line.find("tab_closed") != std::string::npos) closed.push_back(line);
  EXPECT_EQ(closed, (std::vector<std::string>{"mb tab_closed dev"}));

  // The active tab was the last one and goes: the index moves left; with none left, absent.
  mb->titles.clear();
  h.frame();
  EXPECT_EQ(app.tabs.size(), 1u);
  EXPECT_EQ(app.active_tab, 0u);
  app.tabs.clear();
  app.active_tab.reset();
  app.tabs = {{korv::TabRef::make("nope"), 9}};
  app.active_tab = 0;
  h.frame();
  EXPECT_TRUE(app.tabs.empty());
  EXPECT_FALSE(app.active_tab);
}

TEST(FrameBegin, SnapshotCopiesKeepTheirStorageWhileTheSourceIsQuiet) {
  Harness h;
  std::vector<korvel::Candidate> cs;
  FakeFrontEnd* mb = h.add(cs, korv::kind_modbus, "mb");
  mb->entries = {entry("a", korv::kind_modbus)};
  std::vector<std::string> seen_ids;
  mb->on_update = [&](korv::ShellCtx& ctx) { seen_ids = ctx.connection_ids; };
  h.create_with(std::move(cs));
  auto& app = *h.app;
  ASSERT_FALSE(app.project.project.tags.empty());  // the built-in demo project

  h.frame();
  const void* tags = app.snapshot.tags->data();
  const void* sites = app.snapshot.sites.data();
  const void* ids = app.snapshot.connection_ids.data();
  for (int i = 0; i < 5; ++i) h.frame();
  EXPECT_EQ(app.snapshot.tags->data(), tags);
  // The front ends read the project's own list, not a second copy of it.
  EXPECT_EQ(app.snapshot.tags->data(), app.project.project.tags.items().data());
  EXPECT_EQ(app.snapshot.sites.data(), sites);
  EXPECT_EQ(app.snapshot.connection_ids.data(), ids);
  EXPECT_EQ(seen_ids, (std::vector<std::string>{"a"}));

  // A change is made to a copy: the list the front ends hold stays as it was until the next frame.
  app.project.project.tags.edit().back().label += " changed";
  EXPECT_NE(app.snapshot.tags->back().label, app.project.project.tags.back().label);
  mb->entries.push_back(entry("b", korv::kind_modbus));
  h.frame();
  EXPECT_EQ(*app.snapshot.tags, app.project.project.tags.items());
  EXPECT_EQ(app.snapshot.connection_ids, (std::vector<std::string>{"a", "b"}));
  // The front ends see the list of the previous frame.
  EXPECT_EQ(seen_ids, (std::vector<std::string>{"a"}));

  // A project put back whole, as an earlier copy or an empty one, is what the next frame shows.
  const korvel::Project before = app.project.project;
  app.project.project.tags.edit().back().label += " again";
  h.frame();
  EXPECT_EQ(app.snapshot.tags->back().label, before.tags.back().label + " again");
  app.project.project = before;
  h.frame();
  EXPECT_EQ(*app.snapshot.tags, before.tags.items());
  app.project.project = korvel::Project{};
  h.frame();
  EXPECT_TRUE(app.snapshot.tags->empty());
}

korv::Tag tag(std::string id, std::string connection) {
  korv::Tag t;
  t.id = std::move(id);
  t.label = t.id;
  t.connection = std::move(connection);
  return t;
}

// Three front ends and one pair from a Modbus source to an MQTT published tag, both at 5.0.
struct OnePair {
  FakeFrontEnd *mb, *mq, *ua;
};
OnePair one_pair_app(Harness& h) {
  std::vector<korvel::Candidate> cs;
  OnePair fe{h.add(cs, korv::kind_modbus, "mb"), h.add(cs, korv::kind_mqtt, "mq"), h.add(cs, korv::kind_opcua, "ua")};
  fe.mb->entries = {entry("plc", korv::kind_modbus)};
  fe.mq->entries = {entry("broker", korv::kind_mqtt)};
  korv::TagValue five;
  five.value = 5.0;
  fe.mb->values = {{"src", five}};
  fe.mq->values = {{"pub", five}};
  h.create_with(std::move(cs));
  auto& project = h.app->project.project;
  project = {};
  project.tags = {tag("src", "plc"), tag("pub", "broker")};
  project.pairs = {{"p1", "p1", "src", "pub", "", std::nullopt}};
  return fe;
}

TEST(FrameBegin, PairSamplingKeepsFourSecondsAndChecksOnlyOnChange) {
  Harness h;
  auto [mb, mq, ua] = one_pair_app(h);
  auto& app = *h.app;

  auto history = [&] { return app.source_history["src"].size(); };
  auto checks_given = [&](const std::string& who) {
    int n = 0;
    for (const auto& line : *h.journal)
      if (line.rfind(who + " pair_checks", 0) == 0) ++n;
    return n;
  };

  h.frame();  // t = 0: the first sampling
  EXPECT_EQ(history(), 1u);
  EXPECT_EQ(checks_given("mb"), 1);
  EXPECT_EQ(checks_given("mq"), 1);
  EXPECT_EQ(checks_given("ua"), 1);  // an empty list: nothing of its connections
  EXPECT_EQ(mb->last_checks.size(), 1u);
  EXPECT_TRUE(ua->last_checks.empty());
  ASSERT_EQ(mq->last_checks.size(), 1u);
  EXPECT_EQ(mq->last_checks[0].check.verdict.kind, korv::PairVerdictKind::agree);

  const int asked = mb->value_asks;
  h.advance_ms(100);  // too soon: nothing sampled
  h.frame();
  EXPECT_EQ(mb->value_asks, asked);
  h.advance_ms(3900);  // t = 4000: the unchanged value stays one sample
  h.frame();
  EXPECT_EQ(history(), 1u);
  EXPECT_EQ(checks_given("mq"), 1);  // same summary: not handed again
  h.advance_ms(1);  // t = 4001 is only 1 ms after the last sampling
  h.frame();
  EXPECT_EQ(history(), 1u);
  h.advance_ms(250);  // t = 4251: the sample of t = 0 is dropped, none taken
  h.frame();
  EXPECT_EQ(history(), 0u);
  h.advance_ms(250);  // taken again
  h.frame();
  EXPECT_EQ(history(), 1u);

  korv::TagValue six;
  six.value = 6.0;
  mq->values["pub"] = six;
  h.advance_ms(250);
  h.frame();
  EXPECT_EQ(checks_given("mq"), 2);
  EXPECT_EQ(mq->last_checks[0].check.verdict.kind, korv::PairVerdictKind::disagree);

  // A source that is not connected is not asked and gives no sample; the pair is skipped.
  mb->entries = {entry("plc", korv::kind_modbus, korv::ConnStatus::offline)};
  const int before = mb->value_asks;
  h.advance_ms(5000);
  h.frame();
  EXPECT_EQ(mb->value_asks, before);
  EXPECT_EQ(history(), 1u);
}

// Checks that the front ends were given go away with their pairs: a new project, and the last
// pair deleted, each hand every front end an empty list at the next pass.
TEST(FrameBegin, ChecksOfPairsThatAreGoneAreWithdrawn) {
  for (bool by_delete : {false, true}) {
    Harness h;
    auto [mb, mq, ua] = one_pair_app(h);
    auto& app = *h.app;
    h.frame();
    ASSERT_EQ(mb->last_checks.size(), 1u);
    ASSERT_EQ(mq->last_checks.size(), 1u);

    if (by_delete) {
      korvel::carry_out_delete(app, korvel::DeleteConfirmation{true, "p1"});
      ASSERT_TRUE(app.project.project.pairs.empty());
    } else {
      app.run_action(korvel::action::NewProject{});
    }
    h.advance_ms(250);
    h.frame();
    EXPECT_TRUE(mb->last_checks.empty()) << by_delete;
    EXPECT_TRUE(mq->last_checks.empty()) << by_delete;
    EXPECT_TRUE(ua->last_checks.empty()) << by_delete;
  }
}

// The tags' places made where the project was read serve only the list they were made for: a
// pair's source renamed or removed afterwards gives its new check and count of listed tags at
// the next pass, and a list read again with the source at another place finds it there.
TEST(FrameBegin, ChangedTagsGiveTheNewCheckAtTheNextPass) {
  for (const std::string change : {"renamed", "removed"}) {
    Harness h;
    auto [mb, mq, ua] = one_pair_app(h);
    auto& app = *h.app;
    auto& tags = app.project.project.tags;
    tags.make_places();
    ASSERT_NE(tags.places(), nullptr);
    h.frame();
    ASSERT_EQ(mq->last_checks.size(), 1u) << change;
    EXPECT_EQ(mq->last_checks[0].source, "src") << change;
    EXPECT_EQ(korvel::fusion::listed_tag_count(app), 2u) << change;

    std::vector<korv::Tag>& edited = tags.edit();
    if (change == "renamed") edited[0].id = "src2";
    else edited.erase(edited.begin());
    EXPECT_EQ(tags.places(), nullptr) << change;
    h.advance_ms(250);
    h.frame();
    EXPECT_TRUE(mb->last_checks.empty()) << change;
    EXPECT_TRUE(mq->last_checks.empty()) << change;
    EXPECT_EQ(korvel::fusion::project_tags_connection_check(app).size(), change == "renamed" ? 2u : 1u);
    EXPECT_EQ(korvel::fusion::listed_tag_count(app), change == "renamed" ? 2u : 1u);

    tags = {tag("pub", "broker"), tag("spare", "plc"), tag("lost", "nowhere"), tag("src", "plc")};
    tags.make_places();
    h.advance_ms(250);
    h.frame();
    ASSERT_EQ(mq->last_checks.size(), 1u) << change;
    EXPECT_EQ(mq->last_checks[0].source, "src") << change;
    EXPECT_EQ(mq->last_checks[0].check.verdict.kind, korv::PairVerdictKind::agree) << change;
    EXPECT_TRUE(ua->last_checks.empty()) << change;
    EXPECT_EQ(korvel::fusion::project_tags_connection_check(app).size(), 3u) << change;
    EXPECT_EQ(korvel::fusion::listed_tag_count(app), 3u) << change;
  }
}

TEST(FrameLoop, CtrlSIsLeftToATabWithUnsavedChanges) {
  korv_test::TempDir dir("korvel-frame");
  Harness h;
  std::vector<korvel::Candidate> cs;
  FakeFrontEnd* mb = h.add(cs, korv::kind_modbus, "mb");
  mb->entries = {entry("a", korv::kind_modbus)};
  mb->titles = {{conn_tab("map", "a"), {"Map", "", true}}, {conn_tab("dev", "a"), {"Device", "", false}}};
  h.create_with(std::move(cs));
  auto& app = *h.app;
  app.project.path = dir / "plant.yaml";

  app.open_tab(conn_tab("map", "a"));
  h.ui.key(GLFW_KEY_S, vantry::kModCtrl);
  h.frame();
  EXPECT_FALSE(std::filesystem::exists(dir / "plant.yaml"));

  app.open_tab(conn_tab("dev", "a"));
  h.ui.key(GLFW_KEY_S, vantry::kModCtrl);
  h.frame();
  // Written on its worker.
  ASSERT_TRUE(h.frames_until_project_saved());
  EXPECT_TRUE(std::filesystem::exists(dir / "plant.yaml"));
  EXPECT_TRUE(korvel::read_project_file(dir / "plant.yaml").has_value());
}

}  // namespace
