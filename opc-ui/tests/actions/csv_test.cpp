// The items CSV: the header, quoting, exact integers, time stamps, the notations and the
// default file names; the watch list a subscription is saved as, its nodes by namespace URI.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>

#include "action_bench.hpp"
#include "actions/handlers/watch_csv.hpp"
#include "model/flows.hpp"
#include "watch/watch_save.hpp"
#include "korv_test/process.hpp"
#include "korv_test/scripted_dialogs.hpp"
#include "opc/watchlist/watch_list.hpp"

namespace opc::ui {
namespace {

using namespace std::chrono_literals;

// Checks how a subscription leaves the program, as CSV text of its rows and as a watch list built
// from the engine's record. The CSV tests call the cell, text and file name functions directly on
// rows made here. The export and save tests run actions through a bench and then look at the
// notices, the dialog that was asked for and the result kept in the flows. The bench holds the
// same subscription in a page model, a session entry and an engine record, so a test changes the
// one it is about before it runs the action.
SubscriptionRow item(std::string name, NodeId node, std::optional<WireValue> value) {
  SubscriptionRow row;
  row.display_name = std::move(name);
  row.node = std::move(node);
  if (value) row.value = VariantValue::scalar(std::move(*value));
  return row;
}

TEST(OpcuaActionsCsv, ValueCells) {
  // The two 64-bit cases are 2^53 + 1 and its negative, which a double cannot hold: a detour
  // through double would end in 992 instead of 993. The doubles are expected in plain decimal
  // notation, so 1e21 is written out with its zeros. The DateTime counts 100 ns ticks from 1601,
  // so the Unix milliseconds get the 1601 to 1970 offset added and are then multiplied by 10000.
  const std::vector<std::pair<std::optional<WireValue>, std::string>> cases = {
      {std::nullopt, ""},
      {WireValue::make<WireValue::Boolean>(true), "true"},
      {WireValue::make<WireValue::Int16>(std::int16_t{-5}), "-5"},
      {WireValue::make<WireValue::Double>(0.1), "0.1"},
      {WireValue::make<WireValue::Double>(1e21), "1000000000000000000000"},
      {WireValue::make<WireValue::Double>(-2.5e16), "-25000000000000000"},
      {WireValue::make<WireValue::Double>(1.5e-7), "0.00000015"},
      {WireValue::make<WireValue::Float>(0.5f), "0.5"},
      {WireValue::make<WireValue::UInt64>(std::uint64_t{9007199254740993u}), "9007199254740993"},
      {WireValue::make<WireValue::Int64>(std::int64_t{-9007199254740993}), "-9007199254740993"},
      {WireValue::make<WireValue::String>(std::string("Tank 1, level")), "Tank 1, level"},
      // The value itself, not the cell's display text: a Float by its own digits, a DateTime's
      // time, a LocalizedText's whole text, a StatusCode's name.
      {WireValue::make<WireValue::Float>(0.1f), "0.1"},
      {WireValue::make<WireValue::DateTime>(DateTime{(1772352930250LL + 11644473600000LL) * 10000}),
       "2026-03-01T08:15:30.250Z"},
      {WireValue::make<WireValue::LocalizedText>(LocalizedText{std::string("en"), std::string(100, 'x')}),
       std::string(100, 'x')},
      {WireValue::make<WireValue::StatusCode>(StatusCode{0x80340000u}), "Bad_NodeIdUnknown"},
      {WireValue::make<WireValue::Double>(std::numeric_limits<double>::infinity()), "inf"},
  };
  // A failing case prints its expected text, which tells the cases apart as the loop has no other
  // label.
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(csv_value_cell(item("x", NodeId::numeric(0, 1), value)), text) << text;
  }
  // An array writes every element, where a cell shows six.
  SubscriptionRow seven = item("x", NodeId::numeric(0, 1), std::nullopt);
  std::vector<WireValue> ints;
  for (int i = 1; i <= 7; ++i) ints.push_back(WireValue::make<WireValue::Int32>(i));
  seven.value = VariantValue::array(VariantArray{6, std::move(ints), std::nullopt});
  EXPECT_EQ(csv_value_cell(seven), "[1, 2, 3, 4, 5, 6, 7]");
  // A matrix keeps its rows; dimensions that do not count the elements leave it flat.
  std::vector<WireValue> six;
  for (int i = 1; i <= 6; ++i) six.push_back(WireValue::make<WireValue::Int32>(i));
  SubscriptionRow matrix = item("x", NodeId::numeric(0, 1), std::nullopt);
  // The last dimension runs fastest, so {2, 3} cuts the six elements into two rows of three, while
  // {3, 2} below gives three rows of two from the same flat data.
  matrix.value = VariantValue::array(VariantArray{6, six, std::vector<std::int32_t>{2, 3}});
  EXPECT_EQ(csv_value_cell(matrix), "[[1, 2, 3], [4, 5, 6]]");
  matrix.value = VariantValue::array(VariantArray{6, six, std::vector<std::int32_t>{3, 2}});
  EXPECT_EQ(csv_value_cell(matrix), "[[1, 2], [3, 4], [5, 6]]");
  // 2 x 2 counts four elements and six are there, so no nesting fits and the cell falls back to
  // the flat list without losing the last two.
  matrix.value = VariantValue::array(VariantArray{6, six, std::vector<std::int32_t>{2, 2}});
  EXPECT_EQ(csv_value_cell(matrix), "[1, 2, 3, 4, 5, 6]");
}

// Times are milliseconds from the Unix epoch, and 0 means no time, so the cell is empty rather
// than 1970. The lower limit is the start of 1601: that exact millisecond is written and the one
// before it gives an empty cell.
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
  // The path holds only the step below Objects; the browse path notation puts /Objects in front,
  // giving /Objects/2:Tank.
  tank.browse_path = {NodeName{std::string("Tank"), 2}};
  SubscriptionRow quoted = item("Say \"hi\"", NodeId::numeric(1, 5), std::nullopt);
  quoted.handle = 2;
  // This row has neither value, unit nor times, so it shows that empty fields keep their commas
  // and the columns stay aligned.
  quoted.status = bad_waiting_for_initial_data;
  sub.rows = {tank, quoted};
  const std::string header = std::string(items_csv_header) + "\n";
  // The third argument picks rows by handle, and an empty list means all of them. The row count
  // leaves out the header, so two rows make three lines.
  auto csv = items_csv_text(c, sub, {}, NodeNotation::Index);
  EXPECT_EQ(csv.rows, 2u);
  // Only fields that need it are quoted: the first name for its comma, the second for its quotes,
  // which are doubled inside the field.
  EXPECT_EQ(csv.text, header +
                          "\"Tank 1, level\",ns=2;s=T1,4.25,m,Good,2023-11-14T22:13:20.123Z,2023-11-14T22:13:20.200Z\n"
                          "\"Say \"\"hi\"\"\",ns=1;i=5,,,Bad_WaitingForInitialData,,\n");
  EXPECT_EQ(items_csv_text(c, sub, {2}, NodeNotation::NamespaceUri).text,
            header + "\"Say \"\"hi\"\"\",nsu=urn:bench;i=5,,,Bad_WaitingForInitialData,,\n");
  auto paths = items_csv_text(c, sub, {1, 2}, NodeNotation::BrowsePath).text;
  EXPECT_NE(paths.find(",/Objects/2:Tank,"), std::string::npos) << paths;
  EXPECT_NE(paths.find(",ns=1;i=5,"), std::string::npos) << paths;  // no known path: the index form
  // A handle that matches no row is skipped, which leaves the header alone instead of an error.
  EXPECT_EQ(items_csv_text(c, sub, {77}, NodeNotation::Index).text, header);
  // Namespace 0 has no other form: the portable notation writes it as the index form does.
  SubscriptionRow server = item("Server", NodeId::numeric(0, 2253), std::nullopt);
  server.handle = 3;
  sub.rows = {server};
  EXPECT_EQ(items_csv_text(c, sub, {}, NodeNotation::NamespaceUri).text, header + "Server,i=2253,,,Good,,\n");
}

TEST(OpcuaActionsCsv, DefaultFileNames) {
  EXPECT_EQ(items_csv_file_name("Line 2: Pumps & Valves"), "line-2-pumps-valves.csv");
  EXPECT_EQ(items_csv_file_name("&&!"), "items.csv");
  // Letters of every script stay, in lower case: "Ölpumpe", and "Насос 2" in Cyrillic.
  EXPECT_EQ(items_csv_file_name("\xC3\x96lpumpe"), "\xC3\xB6lpumpe.csv");
  // Lowering works on whole characters, not bytes: the first letter goes from D0 9D to D0 BD, and
  // the space before the 2 becomes the hyphen.
  EXPECT_EQ(items_csv_file_name("\xD0\x9D\xD0\xB0\xD1\x81\xD0\xBE\xD1\x81 2"),
            "\xD0\xBD\xD0\xB0\xD1\x81\xD0\xBE\xD1\x81-2.csv");
}

TEST(OpcuaActionsCsv, ExportStartsTheSaveDialogOnce) {
  testing::ActionBench bench;
  auto answers = std::make_shared<korv_test::ScriptedDialogs>();
  bench.flows.dialogs = answers;
  auto a = testing::on_sub<action::ExportItemsCsv>(4);
  // The same action twice in one run must open one dialog; the count of asked dialogs below proves
  // it.
  bench.run({a, a});
  ASSERT_TRUE(bench.flows.items_export);
  EXPECT_EQ(bench.flows.items_export->rows, 3u);
  // Searching backwards from position 0 can only match at the start, so this is a prefix test for
  // the header.
  EXPECT_EQ(bench.flows.items_export->csv.rfind(std::string(items_csv_header), 0), 0u);
  ASSERT_TRUE(bench.flows.items_dialog.pending());
  // The result arrives through polling, so the test waits for it before it reads what the dialogs
  // were asked. By then the request has been recorded.
  ASSERT_TRUE(korv_test::wait_until([&] { return bench.flows.items_dialog.poll().has_value(); }, 5s));
  const std::vector<korv::FileDialog> asked = answers->asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].title, "Export CSV");
  EXPECT_EQ(asked[0].default_name, "project-tags.csv");
  EXPECT_EQ(asked[0].extensions, (std::vector<std::string>{"csv"}));
}

// Every case gets a fresh bench and differs from a working save in one point, going from the
// page's model through the live flag and the session entry to the engine's record. The first case
// changes nothing on the bench and asks for subscription 8 instead of 4.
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
    bench.run(testing::on_sub<action::SaveAsWatchList>(c.sub));
    // The whole notice text is compared, title and reason joined by " / ", so a second notice
    // would fail the case as well.
    EXPECT_EQ(bench.notices(), "Cannot save the watch list / " + c.notice + "\n");
    ASSERT_NE(bench.last_notice(), nullptr);
    EXPECT_EQ(bench.last_notice()->kind, korv::ToastKind::warning);
  }
}

// The bench's engine record of subscription 4 with its server's namespaces and these items.
SubscriptionRecord& bench_record(testing::ActionBench& bench, std::vector<ItemRecord> items) {
  ConnectionRecord& record = bench.engine.model.connections[0];
  // The save looks up namespace indexes in the engine's table, so it is filled from the page's
  // connection; an index outside it makes the save refuse. The page's table must be set, as it is
  // dereferenced here.
  record.namespaces = *bench.model.connections[0].namespaces;
  SubscriptionRecord& sub = record.subscriptions[0];
  sub.items = std::move(items);
  // The caller gets a reference into the bench, not a copy, so later changes to intervals or items
  // reach the record that the save reads.
  return sub;
}

ItemRecord item_record(NodeId node, std::string label = {}) {
  ItemRecord item;
  item.node = std::move(node);
  item.label = std::move(label);
  item.queue_size = 1;
  return item;
}

// Saves subscription 4 through the dispatcher; the list the dialog keeps, none when refused.
std::optional<WatchList> dispatched_save(testing::ActionBench& bench) {
  bench.flows.dialogs = std::make_shared<korv_test::ScriptedDialogs>();
  bench.run(testing::on_sub<action::SaveAsWatchList>(4));
  // A refused save leaves the purpose unset, and that is how callers tell a refusal from an empty
  // list.
  if (!bench.flows.watch_purpose) return std::nullopt;
  // The purpose is a variant; if it held another kind of purpose, this get would throw and fail
  // the test.
  return std::get<WatchSavePurpose>(*bench.flows.watch_purpose).list;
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
  bench_record(bench, {item_record(speed.node), item_record(time.node)});
  const auto list = dispatched_save(bench);
  ASSERT_TRUE(list) << bench.notices();
  auto text = write_watch_list(*list);
  ASSERT_TRUE(text);
  // The URI's ";" and "%" are escaped, so the identifier still starts after the one ";".
  EXPECT_NE(text->find("nsu=urn:plant%3Ba%25b;s=Line1.P101.Speed"), std::string::npos) << *text;
  EXPECT_NE(text->find("i=2258"), std::string::npos) << *text;
  // Resolving against the same namespace table must lead back to the index form, so ns=2 turns
  // into a URI on saving and into ns=2 again here.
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
  // Only the speed item stays, since the time node is in namespace 0 and is written without any
  // namespace name.
  with_alias.items.resize(1);
  // The node is built against this list because its alias has to be declared in the same list that
  // is written; the file read back below has exactly one namespace entry.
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

TEST(OpcuaActionsWatchSave, TheListComesFromTheEngineRecord) {
  testing::ActionBench bench;
  LiveConnection& c = bench.model.connections[0];
  SubscriptionRow level;
  level.node = NodeId::string(2, "Tank.Level");
  level.display_name = "Level";
  SubscriptionRow flow;
  flow.node = NodeId::string(2, "Tank.Flow");
  flow.display_name = "Flow";
  c.subscriptions[0].rows = {flow, level};  // the page's order; the engine's holds
  SubscriptionRecord& sub = bench_record(bench, {item_record(level.node), item_record(flow.node, "Inflow"),
                                                 item_record(NodeId::numeric(0, 2258))});
  // Where the server revised a setting, the revised value is saved: 750 over 1000 ms and 12 over
  // 10. The lifetime gets no revised count here, so the requested 40 is kept.
  sub.requested_publishing_ms = 1000;
  sub.revised_publishing_ms = 750;
  sub.requested_keep_alive = 10;
  sub.revised_keep_alive = 12;
  sub.requested_lifetime = 40;
  sub.items[0].queue_size = 5;
  sub.items[0].revised = ItemRecord::Revised{250, 5};
  sub.items[1].revised = ItemRecord::Revised{std::numeric_limits<double>::quiet_NaN(), 1};
  // The labels and deadbands the subscription was made with from a watch list.
  bench.flows.watch_settings[{"line1", 4}].deadbands[level.node] = Deadband{Deadband::Percent{2.5}};
  // Handles become 10, 11 and 12 so that they line up with the labels, which are counted from
  // handle 10.
  for (std::size_t i = 0; i < sub.items.size(); ++i) sub.items[i].handle = ItemHandle{static_cast<std::uint32_t>(10 + i)};
  WatchLabels& labels = bench.flows.watch_settings[{"line1", 4}].labels;
  labels = WatchLabels(ItemHandle{10});
  labels.add("Tank level");
  // Handle 11 has an entry without a label, so the item's own "Inflow" is used. Handle 12 has
  // neither, and its label stays empty. The page's display names, "Level" and "Flow", are not used
  // for these items.
  labels.add(std::nullopt);

  const auto list = dispatched_save(bench);
  ASSERT_TRUE(list) << bench.notices();
  EXPECT_EQ(bench.notices(), "");
  EXPECT_EQ(list->application_uri, "urn:bench");
  EXPECT_EQ(list->subscription.name, "Project tags");
  EXPECT_EQ(list->subscription.publishing_interval_ms, 750);
  EXPECT_EQ(list->subscription.keep_alive_count, 12u);
  EXPECT_EQ(list->subscription.lifetime_count, 40u);
  ASSERT_EQ(list->items.size(), 3u);
  EXPECT_EQ(list->items[0].label, "Tank level");
  EXPECT_EQ(list->items[0].sampling_ms, 250);
  EXPECT_EQ(list->items[0].queue_size, 5u);
  EXPECT_EQ(list->items[0].deadband, (Deadband{Deadband::Percent{2.5}}));
  EXPECT_EQ(list->items[1].label, "Inflow");
  EXPECT_EQ(list->items[1].sampling_ms, std::nullopt);  // not a number: left to the server
  EXPECT_EQ(list->items[1].deadband, Deadband{});
  EXPECT_EQ(list->items[2].label, std::nullopt);
  EXPECT_EQ(list->items[2].sampling_ms, std::nullopt);

  // The file's text reads back as the same list.
  auto text = write_watch_list(*list);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("keepAliveCount: 12"), std::string::npos) << *text;
  EXPECT_NE(text->find("lifetimeCount: 40"), std::string::npos) << *text;
  EXPECT_NE(text->find("deadband: { percent: 2.5 }"), std::string::npos) << *text;
  auto reread = parse_watch_list_text(*text);
  ASSERT_TRUE(reread) << reread.error().text() << *text;
  EXPECT_EQ(*reread, *list);
}

TEST(OpcuaActionsWatchSave, TheDialogOffersTheSlugOfTheName) {
  // The string for the third name is split before the "d" because a hex escape takes in all hex
  // digits that follow, and "d" is one.
  const std::pair<const char*, const char*> names[] = {
      {"Line 2: Pumps & Valves", "line-2-pumps-valves.uawatch.yaml"},
      {"&&!", "watch-list.uawatch.yaml"},
      {"\xC3\x96lpumpe S\xC3\xBC" "d", "\xC3\xB6lpumpe-s\xC3\xBC" "d.uawatch.yaml"},
      {"\xD0\x9D\xD0\xB0\xD1\x81\xD0\xBE\xD1\x81", "\xD0\xBD\xD0\xB0\xD1\x81\xD0\xBE\xD1\x81.uawatch.yaml"}};
  for (const auto& [name, file] : names) {
    testing::ActionBench bench;
    // The name is changed in the session entry alone, and the offered file name follows it.
    bench.sessions[0].subscriptions[0].name = name;
    bench_record(bench, {item_record(NodeId::numeric(0, 2258))});
    auto answers = std::make_shared<korv_test::ScriptedDialogs>();
    bench.flows.dialogs = answers;
    bench.run(testing::on_sub<action::SaveAsWatchList>(4));
    ASSERT_TRUE(bench.flows.watch_dialog.pending()) << bench.notices();
    ASSERT_TRUE(korv_test::wait_until([&] { return bench.flows.watch_dialog.poll().has_value(); }, 5s));
    const std::vector<korv::FileDialog> asked = answers->asked();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Save as watch list");
    EXPECT_EQ(asked[0].default_name, file);
    EXPECT_EQ(asked[0].filter_name, "Watch list");
    EXPECT_EQ(asked[0].extensions, (std::vector<std::string>{"yaml", "yml"}));
  }
}

// One item that cannot be named stops the whole save, even though the first item, in namespace 0,
// could be written. No partial list is kept and no dialog opens.
TEST(OpcuaActionsWatchSave, AnItemItCannotNameStopsTheSaveWithANotice) {
  struct Case {
    std::string name;
    ItemRecord item;
    std::string notice;
  };
  const std::vector<Case> cases = {
      {"namespace the server lacks", item_record(NodeId::string(9, "Ghost"), "Ghost"),
       "Ghost (ns=9;s=Ghost) cannot be saved: namespace index 9 is not in the namespace table"},
      {"no label", item_record(NodeId::numeric(5, 1)),
       " (ns=5;i=1) cannot be saved: namespace index 5 is not in the namespace table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ActionBench bench;
    // With no rows on the page, the name in the notice can come only from the engine's item. An
    // item without a label therefore leaves the reason starting with the space before its node.
    bench.model.connections[0].subscriptions[0].rows.clear();
    bench_record(bench, {item_record(NodeId::numeric(0, 2258)), c.item});
    EXPECT_FALSE(dispatched_save(bench));
    EXPECT_FALSE(bench.flows.watch_dialog.pending());
    EXPECT_EQ(bench.notices(), "Cannot save the watch list / " + c.notice + "\n");
    ASSERT_NE(bench.last_notice(), nullptr);
    EXPECT_EQ(bench.last_notice()->kind, korv::ToastKind::warning);
  }
}

TEST(OpcuaActionsWatchSave, WhatTheFileCannotHoldStopsTheSave) {
  testing::ActionBench bench;
  SubscriptionRecord& sub = bench_record(bench, {item_record(NodeId::numeric(0, 2258))});
  // An infinite NaN-like value is treated differently by place: a sampling interval that is not a
  // number is left out of the list, while an infinite publishing interval refuses the save.
  sub.revised_publishing_ms = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(dispatched_save(bench));
  const std::string notices = bench.notices();
  EXPECT_TRUE(notices.starts_with("Cannot save the watch list / ")) << notices;
  // The wording of the reason is left open, but it must not be empty after the title.
  EXPECT_NE(notices, "Cannot save the watch list / \n");
}

}  // namespace
}  // namespace opc::ui
