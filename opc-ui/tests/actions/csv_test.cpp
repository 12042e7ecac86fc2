// The items CSV: the header, quoting, exact integers, time stamps, the notations and the
// default file names; the watch list a subscription is saved as, its nodes by namespace URI.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <thread>

#include "action_bench.hpp"
#include "flows/handlers/watch_csv.hpp"
#include "flows/watch_flow/watch_save.hpp"
#include "opc/watchlist/watch_list.hpp"

namespace opc::ui {
namespace {

SubscriptionRow item(std::string name, NodeId node, std::optional<WireValue> value) {
  SubscriptionRow row;
  row.display_name = std::move(name);
  row.node = std::move(node);
  if (value) row.value = VariantValue::scalar(std::move(*value));
  return row;
}

TEST(OpcuaActionsCsv, ValueCells) {
  const std::vector<std::pair<std::optional<WireValue>, std::string>> cases = {
      {std::nullopt, ""},
      {WireValue::make<WireValue::Boolean>(true), "true"},
      {WireValue::make<WireValue::Int16>(std::int16_t{-5}), "-5"},
      {WireValue::make<WireValue::Double>(0.1), "0.1"},
      {WireValue::make<WireValue::UInt64>(std::uint64_t{9007199254740993u}), "9007199254740993"},
      {WireValue::make<WireValue::Int64>(std::int64_t{-9007199254740993}), "-9007199254740993"},
      {WireValue::make<WireValue::String>(std::string("Tank 1, level")), "Tank 1, level"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(csv_value_cell(item("x", NodeId::numeric(0, 1), value)), text) << text;
  }
}

TEST(OpcuaActionsCsv, TimeCells) {
  EXPECT_EQ(csv_time_cell(1'700'000'000'123), "2023-11-14T22:13:20.123Z");
  EXPECT_EQ(csv_time_cell(0), "");
  EXPECT_EQ(csv_time_cell(-11'644'473'600'001), "");
  EXPECT_EQ(csv_time_cell(-11'644'473'600'000), "1601-01-01T00:00:00.000Z");
}

TEST(OpcuaActionsCsv, RowsInTheFrontEndsNotation) {
  testing::ActionBench bench;
  LiveConnection& c = bench.model.connections[0];
  SubscriptionModel sub;
  sub.name = "Line 2: Pumps & Valves";
  SubscriptionRow tank = item("Tank 1, level", NodeId::string(2, "T1"), WireValue::make<WireValue::Double>(4.25));
  tank.unit = "m";
  tank.handle = 1;
  tank.source_ms = 1'700'000'000'123;
  tank.server_ms = 1'700'000'000'200;
  tank.browse_path = {NodeName{std::string("Tank"), 2}};
  SubscriptionRow quoted = item("Say \"hi\"", NodeId::numeric(1, 5), std::nullopt);
  quoted.handle = 2;
  quoted.status = bad_waiting_for_initial_data;
  sub.rows = {tank, quoted};
  const std::string header = std::string(items_csv_header) + "\n";
  auto csv = items_csv_text(c, sub, {}, 0);
  EXPECT_EQ(csv.rows, 2u);
  EXPECT_EQ(csv.text, header +
                          "\"Tank 1, level\",ns=2;s=T1,4.25,m,Good,2023-11-14T22:13:20.123Z,2023-11-14T22:13:20.200Z\n"
                          "\"Say \"\"hi\"\"\",ns=1;i=5,,,Bad_WaitingForInitialData,,\n");
  EXPECT_EQ(items_csv_text(c, sub, {2}, 1).text,
            header + "\"Say \"\"hi\"\"\",nsu=urn:bench;i=5,,,Bad_WaitingForInitialData,,\n");
  auto paths = items_csv_text(c, sub, {1, 2}, 2).text;
  EXPECT_NE(paths.find(",/Objects/2:Tank,"), std::string::npos) << paths;
  EXPECT_NE(paths.find(",ns=1;i=5,"), std::string::npos) << paths;  // no known path: the index form
  EXPECT_EQ(items_csv_text(c, sub, {77}, 0).text, header);
}

TEST(OpcuaActionsCsv, DefaultFileNames) {
  EXPECT_EQ(items_csv_file_name("Line 2: Pumps & Valves"), "line-2-pumps-valves.csv");
  EXPECT_EQ(items_csv_file_name("&&!"), "items.csv");
}

TEST(OpcuaActionsCsv, ExportStartsTheSaveDialogOnce) {
  testing::ActionBench bench;
  struct Answers : korv::FileDialogRunner {
    std::vector<korv::FileDialog> asked;
    std::mutex m;
    korv::FileDialogResult run(const korv::FileDialog& d) override {
      std::lock_guard lock(m);
      asked.push_back(d);
      return std::optional<std::string>{};
    }
  };
  auto answers = std::make_shared<Answers>();
  bench.flows.dialogs = answers;
  OpcUiAction a = testing::on_sub(UiKind::ExportItemsCsv, 4);
  bench.run({a, a});
  ASSERT_TRUE(bench.flows.items_export);
  EXPECT_EQ(bench.flows.items_export->rows, 3u);
  EXPECT_EQ(bench.flows.items_export->csv.rfind(std::string(items_csv_header), 0), 0u);
  ASSERT_TRUE(bench.flows.items_dialog);
  for (int i = 0; i < 200 && !recv_file_dialog_result(*bench.flows.items_dialog); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::lock_guard lock(answers->m);
  ASSERT_EQ(answers->asked.size(), 1u);
  EXPECT_EQ(answers->asked[0].title, "Export CSV");
  EXPECT_EQ(answers->asked[0].default_name, "project-tags.csv");
  EXPECT_EQ(answers->asked[0].extensions, (std::vector<std::string>{"csv"}));
}

TEST(OpcuaActionsCsv, WatchListSaveRefusalsInOrder) {
  struct Case {
    std::string name;
    std::function<void(testing::ActionBench&)> setup;
    std::uint32_t sub;
    std::string notice;
  };
  const std::vector<Case> cases = {
      {"gone from the model", [](testing::ActionBench&) {}, 8, "That subscription is gone."},
      {"fixture", [](testing::ActionBench& b) { b.live = false; }, 4, "The fixture has no live subscriptions to save."},
      {"engine", [](testing::ActionBench& b) { b.with_engine = false; }, 4, "the engine is not running"},
      {"no entry", [](testing::ActionBench& b) { b.sessions.clear(); }, 4, "no server line1"},
      {"entry lacks it", [](testing::ActionBench& b) { b.sessions[0].subscriptions.clear(); }, 4,
       "no subscription 4 on line1"},
      {"engine lacks the connection", [](testing::ActionBench& b) { b.engine.model.connections.clear(); }, 4,
       "the connection is gone"},
      {"engine lacks the subscription",
       [](testing::ActionBench& b) { b.engine.model.connections[0].subscriptions.clear(); }, 4,
       "the subscription is gone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ActionBench bench;
    c.setup(bench);
    bench.run(testing::on_sub(UiKind::SaveAsWatchList, c.sub));
    EXPECT_EQ(bench.notices(), "Cannot save the watch list / " + c.notice + "\n");
    ASSERT_NE(bench.last_notice(), nullptr);
    EXPECT_EQ(bench.last_notice()->kind, korv::ToastKind::warning);
  }
}

TEST(OpcuaActionsWatchSave, ItemsAreSavedByNamespaceUriAndAliasFilesStillRead) {
  testing::ActionBench bench;
  LiveConnection& c = bench.model.connections[0];
  SubscriptionRow speed;
  speed.node = NodeId::string(2, "Line1.P101.Speed");
  speed.display_name = "Speed";
  SubscriptionRow time;
  time.node = NodeId::numeric(0, 2258);
  c.subscriptions[0].rows = {speed, time};
  const auto list = watch_list_of_subscription(c, 4, *c.namespaces);
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->namespaces.empty());  // no alias table: each item names its namespace
  auto text = write_watch_list(*list);
  ASSERT_TRUE(text);
  // The URI's ";" and "%" are escaped, so the identifier still starts after the one ";".
  EXPECT_NE(text->find("nsu=urn:plant%3Ba%25b;s=Line1.P101.Speed"), std::string::npos) << *text;
  EXPECT_NE(text->find("i=2258"), std::string::npos) << *text;
  const auto back = resolve_watch_items(*list, *c.namespaces);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(std::get<ItemResolution::Resolved>(back[0].value).node, speed.node);
  EXPECT_EQ(std::get<ItemResolution::Resolved>(back[1].value).node, time.node);
  auto reread = parse_watch_list_text(*text);
  ASSERT_TRUE(reread) << reread.error().text() << *text;
  EXPECT_EQ(*reread, *list);

  // A file whose nodes name their namespace through an alias, as files saved before did, reads
  // to the same node.
  WatchList with_alias = *list;
  with_alias.items.resize(1);
  auto alias_node = watch_node_from_node_id(with_alias, *c.namespaces, speed.node);
  ASSERT_TRUE(alias_node);
  with_alias.items[0].node = *alias_node;
  auto aliased = write_watch_list(with_alias);
  ASSERT_TRUE(aliased);
  ASSERT_EQ(aliased->find("nsu="), std::string::npos) << *aliased;
  auto old = parse_watch_list_text(*aliased);
  ASSERT_TRUE(old) << old.error().text() << *aliased;
  EXPECT_EQ(old->namespaces.size(), 1u);
  const auto resolved = resolve_watch_items(*old, *c.namespaces);
  ASSERT_EQ(resolved.size(), 1u);
  EXPECT_EQ(std::get<ItemResolution::Resolved>(resolved[0].value).node, speed.node);
}

}  // namespace
}  // namespace opc::ui
