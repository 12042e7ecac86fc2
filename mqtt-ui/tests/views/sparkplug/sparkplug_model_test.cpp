// The Sparkplug page's model over sessions fed real Sparkplug B payloads: rows, header,
// notices, selection, cells, rates, births, the sequence history, data sets, templates and the
// JSON rows of a STATE payload.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <limits>

#include "mqtt/sparkplug/model.hpp"
#include "headless_clicks.hpp"
#include "sparkplug_fixture.hpp"
#include "views/sparkplug/details_model.hpp"
#include "views/sparkplug/json_tree.hpp"
#include "views/sparkplug/sparkplug_model.hpp"

namespace mqtt::ui {
namespace {

using mqtt::sparkplug::MetricValue;
using mqtt_ui_test::metric;
using mqtt_ui_test::payload;
using mqtt_ui_test::SparkplugFeed;

// Milliseconds since the epoch, 22:13:20 UTC. Times in the tests are offsets from it, so t0 + 2000
// is shown as 22:13:22.
constexpr std::uint64_t t0 = 1'700'000'000'000;

// The two numbers are separate counters: bd_seq travels as a metric and is matched by the NDEATH's
// bdSeq, while seq numbers the messages and is what gaps are found by. A test near the wrap passes
// its own seq.
mqtt::sparkplug::Payload nbirth(std::uint64_t bd_seq, std::uint64_t seq = 0) {
  return payload(seq, {metric("bdSeq", std::nullopt, 4, MetricValue::of_long(bd_seq)),
                       metric("Temperature", 1, 10, MetricValue::of_double(20.5))});
}
// Binds alias 1 to temp_room for the device, which data() relies on. The two metrics are also what
// the metric count of a device row is checked against.
mqtt::sparkplug::Payload dbirth(std::uint64_t seq) {
  return payload(seq, {metric("temp_room", 1, 9, MetricValue::of_float(21.5)), metric("mode", 2, 12, MetricValue::of_string("on"))});
}
// The metric has an alias and no name, as data after a birth may have. Its value 22.25 differs
// from the birth's 21.5, so a mix-up of birth and latest value would show.
mqtt::sparkplug::Payload data(std::uint64_t seq) {
  mqtt::sparkplug::Metric m;
  m.alias = 1;
  m.datatype = 9;
  m.value = MetricValue::of_float(22.25f);
  return payload(seq, {m});
}

// Two edge nodes whose ids share a prefix, each with a device named "pump".
SparkplugFeed neighbours() {
  SparkplugFeed f;
  f.feed("spBv1.0/G/NBIRTH/line1", nbirth(1), t0);
  f.feed("spBv1.0/G/DBIRTH/line1/pump", dbirth(1), t0 + 1);
  f.feed("spBv1.0/G/NBIRTH/line10", nbirth(2), t0 + 2);
  f.feed("spBv1.0/G/DBIRTH/line10/pump", dbirth(1), t0 + 3);
  return f;
}

TEST(SparkplugRows, HostsThenNodesWithTheirDevicesOnlineFirst) {
  SparkplugFeed f;
  f.feed_text("spBv1.0/STATE/scada", R"({"online":true,"timestamp":1700000000000})", t0);
  f.feed("spBv1.0/G/NBIRTH/edge1", nbirth(3), t0);
  f.feed("spBv1.0/G/DBIRTH/edge1/b", dbirth(1), t0);
  f.feed("spBv1.0/G/DBIRTH/edge1/a", dbirth(2), t0);
  f.feed("spBv1.0/G/DBIRTH/edge1/c", dbirth(3), t0);
  // Device a dies after all three were born, so it stays in the list and moves behind the online
  // ones.
  f.feed("spBv1.0/G/DDEATH/edge1/a", payload(4, {}), t0 + 5);
  const auto rows = sparkplug_rows(f.session.sparkplug);
  std::vector<std::string> names;
  for (const auto& r : rows) names.push_back(r.name());
  EXPECT_EQ(names, (std::vector<std::string>{"scada", "edge1", "b", "c", "a"})) << "the dead device a after the online ones";

  const SparkplugHeader h = sparkplug_header(f.session.sparkplug);
  EXPECT_EQ(h.group, "G");
  // The dead device still counts, giving 3. One node takes the singular, the others the plural,
  // and the empty view below shows that zero takes the plural as well.
  EXPECT_EQ(h.counts, "   1 edge node \u00b7 3 devices \u00b7 primary host scada");
  EXPECT_EQ(h.title, "Group ");
  ASSERT_TRUE(h.rebirth);
  EXPECT_EQ(h.rebirth->edge_node, "edge1");
  EXPECT_EQ(sparkplug_header(mqtt::engine::SparkplugHostView{}).counts, "   0 edge nodes \u00b7 0 devices \u00b7 no primary host");
  EXPECT_EQ(sparkplug_header(mqtt::engine::SparkplugHostView{}).group, "\u2014");
}

TEST(SparkplugSelection, KeptByNameThenTheFirstEdgeNode) {
  SparkplugFeed f;
  f.feed_text("spBv1.0/STATE/scada", R"({"online":true,"timestamp":1700000000000})", t0);
  const auto host_only = sparkplug_rows(f.session.sparkplug);
  SparkplugPageState state;
  EXPECT_EQ(settle_sparkplug_selection(state, host_only), 0u) << "a host alone is selected";
  f.feed("spBv1.0/G/NBIRTH/edge1", nbirth(3), t0);
  // The device bears the name of its node, so two rows are called edge1. Looking the name up must
  // give the node in row 1 and not the device in row 2.
  f.feed("spBv1.0/G/DBIRTH/edge1/edge1", dbirth(1), t0);
  const auto rows = sparkplug_rows(f.session.sparkplug);
  struct Case {
    std::optional<std::string> kept;
    std::size_t row;
  };
  // Without a selection, or with a name that is gone, the choice is row 1, the first edge node,
  // although the host stands above it. A name still in the list is kept, even the host's.
  for (const Case& c : {Case{std::nullopt, 1}, Case{"gone", 1}, Case{"scada", 0}, Case{"edge1", 1}}) {
    state.selected = c.kept;
    EXPECT_EQ(settle_sparkplug_selection(state, rows), c.row) << c.kept.value_or("none");
    EXPECT_EQ(state.selected, rows[c.row].name()) << "the fallback's name is kept";
  }
  // With no rows there is nothing to settle on: no index comes back and the old name stays, so it
  // can be found again once rows return.
  SparkplugPageState untouched{std::string("x")};
  EXPECT_FALSE(settle_sparkplug_selection(untouched, {}));
  EXPECT_EQ(untouched.selected, "x");
}

TEST(SparkplugNotices, DeadNodesDevicesGapsAndRetainedCommands) {
  SparkplugFeed f;
  f.feed("spBv1.0/G/NBIRTH/edge1", nbirth(3), t0);
  f.feed("spBv1.0/G/DBIRTH/edge1/pump-1", dbirth(1), t0);
  f.feed("spBv1.0/G/DDEATH/edge1/pump-1", payload(2, {}), t0 + 1000);
  // After the DDEATH with seq 2 the next number is 3. The 5 that arrives means that 3 and 4 were
  // lost, the "2 messages" of the notice.
  f.feed("spBv1.0/G/DDATA/edge1/pump-1", data(5), t0 + 2000);
  f.feed_bytes("spBv1.0/G/DCMD/edge1/pump-1", mqtt::sparkplug::encode_sparkplug_payload(data(0)), t0 + 3000, true);
  // The test sets the topic's mark itself. The index operator would create a new topic if the text
  // did not match the one fed above, so the two must stay the same.
  f.session.topics["spBv1.0/G/DCMD/edge1/pump-1"].retained_command = true;
  // At t0 + 4000 the death is 3 s old and the gap 2 s.
  const auto notices = sparkplug_notices(f.session, static_cast<std::int64_t>(t0) + 4000);
  ASSERT_EQ(notices.size(), 3u);
  EXPECT_EQ(notices[0].title, "pump-1: DDEATH 3 s ago.");
  EXPECT_EQ(notices[0].button, SparkplugNotice::Button::show);
  EXPECT_EQ(notices[0].target, "pump-1");
  EXPECT_EQ(notices[1].title, "Sequence gap on edge1: 2 messages lost");
  // The first 38 characters end one letter into the next sentence, so the advice that follows can
  // be reworded without failing this test.
  EXPECT_EQ(notices[1].body.substr(0, 38), "2 s ago (seq 3 expected, 5 arrived). S");
  EXPECT_EQ(notices[2].title, "Retained DCMD on edge1/pump-1.");
  EXPECT_EQ(notices[2].body, "Sparkplug forbids retained commands: every time edge1 reconnects, the broker replays it.");
  EXPECT_EQ(notices[2].severity, korv::Severity::error);

  // The NDEATH has no seq and carries bdSeq 3, the number of the birth it ends. Seen from t0 +
  // 65,000 it is 60 s old, which is written as 1 min.
  f.feed("spBv1.0/G/NDEATH/edge1", payload(std::nullopt, {metric("bdSeq", std::nullopt, 4, MetricValue::of_long(3))}), t0 + 5000);
  const auto dead = sparkplug_notices(f.session, static_cast<std::int64_t>(t0) + 65'000);
  ASSERT_FALSE(dead.empty());
  EXPECT_EQ(dead[0].title, "edge1 is dead.");
  EXPECT_EQ(dead[0].body,
            "The broker published its will, NDEATH bdSeq 3, 1 min ago. Every device metric below is stale until the next NBIRTH.");
  EXPECT_NE(dead[1].button, SparkplugNotice::Button::show) << "a dead node's devices get no notice of their own";
  // With neither the bdSeq nor the time of death known, the notice still comes, with a question
  // mark and an age of 0 s.
  f.session.sparkplug.nodes.begin()->second.bd_seq.reset();
  f.session.sparkplug.nodes.begin()->second.died_ms.reset();
  EXPECT_NE(sparkplug_notices(f.session, 0)[0].body.find("NDEATH bdSeq ?, 0 s ago"), std::string::npos);
}

TEST(SparkplugNotices, AGapWarnsForTenMinutesThenInforms) {
  struct Case {
    std::int64_t age;
    korv::Severity severity;
    bool tinted;
  };
  // The limit is 600,000 ms and belongs to the calmer side: one millisecond before it the gap is
  // still a tinted warning, at the limit itself it is information without tint.
  for (const Case& c : {Case{599'999, korv::Severity::warning, true}, Case{600'000, korv::Severity::info, false}}) {
    SparkplugFeed f;
    f.feed("spBv1.0/G/NBIRTH/edge1", nbirth(3), t0);
    // Seq 2 follows the NBIRTH's 0, so 1 alone is missing and the title takes the singular.
    f.feed("spBv1.0/G/NDATA/edge1", data(2), t0);
    const auto n = sparkplug_notices(f.session, static_cast<std::int64_t>(t0) + c.age);
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].title, "Sequence gap on edge1: 1 message lost") << c.age;
    EXPECT_EQ(n[0].severity, c.severity) << c.age;
    EXPECT_EQ(n[0].tinted, c.tinted) << c.age;
  }
}

TEST(SparkplugCells, RowsOfEachKind) {
  SparkplugFeed f;
  f.feed_text("spBv1.0/STATE/scada", R"({"online":true,"timestamp":1700000000000})", t0);
  f.feed("spBv1.0/G/NBIRTH/edge1", nbirth(3), t0);
  f.feed("spBv1.0/G/DBIRTH/edge1/pump-1", dbirth(1), t0);
  // The DBIRTH had seq 1, so 4 leaves out 2 and 3. Numbers are counted for the node over all its
  // devices, so the gap mark appears in the node's row.
  f.feed("spBv1.0/G/DDATA/edge1/pump-1", data(4), t0 + 1000);
  f.feed("spBv1.0/G/DBIRTH/edge1/valve", dbirth(5), t0 + 1000);
  f.feed("spBv1.0/G/DDEATH/edge1/valve", payload(6, {}), t0 + 2000);
  const auto rows = sparkplug_rows(f.session.sparkplug);
  // One moment serves two limits: the valve's death at t0 + 2000 is 60 s old and reads "1 min
  // ago", while the DDATA at t0 + 1000 is 61 s old and drops out of the last minute.
  const auto now = static_cast<std::int64_t>(t0) + 62'000;
  // Takes the row first and then the column. The rows are hosts, then the node, then its devices:
  // 0 is scada, 1 edge1, 2 pump-1 and 3 the dead valve.
  const auto text = [&](std::size_t row, std::size_t column) { return sparkplug_cell(rows[row], column, f.session, now).text; };
  EXPECT_EQ(text(0, 2), "Primary host");
  EXPECT_EQ(text(0, 5), "STATE retained");
  EXPECT_EQ(text(0, 8), "0");
  // A host has no bdSeq, so this column shows a dash where the node's row has 3.
  EXPECT_EQ(text(0, 3), "\u2014");
  EXPECT_EQ(sparkplug_badge(rows[0]).word, "Online");
  EXPECT_EQ(text(1, 3), "3");
  // The last number of the whole node, taken from the valve's DDEATH and not from a message of the
  // node itself.
  EXPECT_EQ(text(1, 4), "6");
  EXPECT_TRUE(sparkplug_cell(rows[1], 4, f.session, now).gap_mark) << "seq 4 after 2 was a gap";
  // The newest is the valve's DDEATH at t0 + 2000, two seconds after 22:13:20.
  EXPECT_EQ(text(1, 6), "22:13:22") << "the newest message of the node and its devices";
  EXPECT_EQ(text(2, 1), "   pump-1");
  // The two metrics of the DBIRTH. The DDATA named one of them by its alias and so added no third.
  EXPECT_EQ(text(2, 7), "2");
  EXPECT_EQ(text(3, 6), "DDEATH 1 min ago");
  EXPECT_EQ(sparkplug_cell(rows[3], 6, f.session, now).role, vantry::Role::warning);
  EXPECT_EQ(sparkplug_badge(rows[3]).word, "Dead");
  EXPECT_EQ(text(2, 8), "0") << "the DDATA was 61 s ago";
  // Two seconds earlier the same DDATA is 59 s old and counts again.
  EXPECT_EQ(sparkplug_cell(rows[2], 8, f.session, now - 2000).text, "1");
}

// A node's NDEATH: the device seen born dies with it and says so with the NDEATH's time; the
// device known only through its data stays unknown, as no death told of it.
TEST(SparkplugCells, ADeviceDeadWithItsNodeNamesTheNdeathAndAnUnseenOneStaysUnknown) {
  SparkplugFeed f;
  f.feed("spBv1.0/G/NBIRTH/edge1", nbirth(3), t0);
  f.feed("spBv1.0/G/DBIRTH/edge1/pump-1", dbirth(1), t0);
  // The valve never gets a DBIRTH. Seq 2 follows the births' 0 and 1, so no gap comes into play.
  f.feed("spBv1.0/G/DDATA/edge1/valve", data(2), t0 + 1000);
  f.feed("spBv1.0/G/NDEATH/edge1", payload(std::nullopt, {metric("bdSeq", std::nullopt, 4, MetricValue::of_long(3))}), t0 + 5000);
  const auto rows = sparkplug_rows(f.session.sparkplug);
  ASSERT_EQ(rows.size(), 3u);
  const auto now = static_cast<std::int64_t>(t0) + 21'000;
  EXPECT_EQ(rows[1].device->device, "pump-1");
  // The age runs from the NDEATH at t0 + 5000 to t0 + 21,000, which is 16 s. The device had no
  // DDEATH of its own.
  EXPECT_EQ(sparkplug_cell(rows[1], 6, f.session, now).text, "NDEATH 16 s ago");
  EXPECT_EQ(sparkplug_badge(rows[1]).word, "Dead");
  EXPECT_EQ(rows[2].device->device, "valve");
  EXPECT_EQ(sparkplug_badge(rows[2]).word, "Unknown");
  EXPECT_EQ(sparkplug_cell(rows[2], 6, f.session, now).text, "22:13:21") << "its last data, not a death";
  EXPECT_TRUE(birth_unseen(*rows[2].node, *rows[2].device));
}

TEST(SparkplugNeighbours, EachNodeGetsItsOwnRateHistoryAndBirth) {
  SparkplugFeed f = neighbours();
  // The data goes on with seq 2 after the births' 0 and 1. The two nodes get different numbers of
  // messages, so a rate or a history taken from the neighbour shows in the count.
  for (int i = 0; i < 2; ++i) f.feed("spBv1.0/G/NDATA/line1", data(2 + i), t0 + 10 + i);
  for (int i = 0; i < 3; ++i) f.feed("spBv1.0/G/NDATA/line10", data(2 + i), t0 + 20 + i);
  const auto now = static_cast<std::int64_t>(t0) + 1000;
  EXPECT_EQ(topic_minute_rate(f.session.topics, "spBv1.0/G/NDATA/line1", now), 2u) << "line10's messages are not line1's";
  EXPECT_EQ(topic_minute_rate(f.session.topics, "spBv1.0/G/NDATA/line10", now), 3u);
  // The minute before t0 + 60,011 begins at t0 + 11, the arrival of line1's second NDATA. The
  // first, at t0 + 10, is older still, so the rate is 0.
  EXPECT_EQ(topic_minute_rate(f.session.topics, "spBv1.0/G/NDATA/line1", static_cast<std::int64_t>(t0) + 60'011), 0u)
      << "an arrival exactly 60 s old is not counted";

  const auto& line1 = f.session.sparkplug.nodes.at({"G", "line1"});
  const auto& line10 = f.session.sparkplug.nodes.at({"G", "line10"});
  for (const auto& row : sparkplug_history(f.session, line1)) EXPECT_NE(row.packet->topic->find("/line1"), std::string::npos);
  // The sizes prove the separation: two births and two data messages here, two births and three
  // data messages for line10. One row of the neighbour would change them.
  EXPECT_EQ(sparkplug_history(f.session, line1).size(), 4u) << "NBIRTH, DBIRTH and two NDATA";
  EXPECT_EQ(sparkplug_history(f.session, line10).size(), 5u);

  // With a device the search is for its DBIRTH; with a null device, as further down, it is for the
  // node's NBIRTH.
  const auto* pump1 = find_birth_packet(f.session, line1, &line1.devices.at("pump"));
  const auto* pump10 = find_birth_packet(f.session, line10, &line10.devices.at("pump"));
  ASSERT_TRUE(pump1 && pump10);
  EXPECT_EQ(*pump1->topic, "spBv1.0/G/DBIRTH/line1/pump") << "the newer DBIRTH of line10's pump is not this one";
  EXPECT_EQ(*pump10->topic, "spBv1.0/G/DBIRTH/line10/pump");
  EXPECT_EQ(*find_birth_packet(f.session, line1, nullptr)->topic, "spBv1.0/G/NBIRTH/line1");
  EXPECT_EQ(capture_seq(*pump1), 1u);
}

TEST(SparkplugHistory, TwelveNumberedMessagesWithWrapsAndGaps) {
  SparkplugFeed f;
  // Starts at 250 so that a few messages reach the wrap from 255 to 0.
  f.feed("spBv1.0/G/NBIRTH/edge1", nbirth(3, 250), t0);
  // The arrival time is t0 + s, so the message with seq 0 has an earlier time than the one with
  // 255 fed before it. The rows are still expected with 0 above 255: the order is that of the feed
  // and not of the times.
  for (std::uint64_t s : {251, 252, 253, 254, 255, 0}) f.feed("spBv1.0/G/DDATA/edge1/pump", data(s), t0 + s);
  // After 0 comes 4, so 1, 2 and 3 are lost: the "gap 3" below.
  f.feed("spBv1.0/G/DDATA/edge1/pump", data(4), t0 + 300);
  // Commands go to the node and are not part of its own numbering. If 99 or 98 were counted, they
  // would show up as false gaps.
  f.feed("spBv1.0/G/NCMD/edge1", data(99), t0 + 301);
  f.feed("spBv1.0/G/DCMD/edge1/pump", data(98), t0 + 302);
  // These bytes do not decode, so the message has no number. It keeps a row with a dash, and the 5
  // that follows still counts as the next after 4.
  f.feed_bytes("spBv1.0/G/DDATA/edge1/pump", mqtt::Bytes{0xFF, 0xFF}, t0 + 303);
  for (std::uint64_t s : {5, 6, 7, 8}) f.feed("spBv1.0/G/NDATA/edge1", data(s), t0 + 400 + s);
  f.feed("spBv1.0/G/NDEATH/edge1", payload(std::nullopt, {metric("bdSeq", std::nullopt, 4, MetricValue::of_long(3))}), t0 + 500);
  const auto& node = f.session.sparkplug.nodes.at({"G", "edge1"});
  const auto rows = sparkplug_history(f.session, node);
  // Thirteen messages qualify: the NBIRTH, six up to the wrap, the 4, the undecodable one and 5 to
  // 8. The oldest, with seq 250, falls off, so the list ends at 251.
  ASSERT_EQ(rows.size(), 12u);
  std::vector<std::string> seqs;
  for (const auto& r : rows) seqs.push_back(r.seq);
  EXPECT_EQ(seqs, (std::vector<std::string>{"8", "7", "6", "5", "\u2014", "4", "0", "255", "254", "253", "252", "251"}))
      << "NDEATH, NCMD and DCMD left out; the undecodable packet shows a dash";
  // Rows run from the newest to the oldest, and a mark stands in the row of the message that
  // arrived after the jump. So row 5 with seq 4 has the gap and row 6 with seq 0 the wrap.
  EXPECT_EQ(rows[5].mark, "gap 3");
  EXPECT_TRUE(rows[5].gap);
  EXPECT_EQ(rows[6].mark, "255 \u2192 0");
  EXPECT_EQ(rows[7].mark, "");
  EXPECT_EQ(rows[0].message, "NDATA");
  EXPECT_EQ(rows[0].target, "edge1");
  EXPECT_EQ(rows[5].target, "pump");
  // The wrap is not a gap, so the jump from 0 to 4 is the single one kept.
  const auto gaps = recent_gaps(node);
  ASSERT_EQ(gaps.size(), 1u);
  EXPECT_EQ(gaps[0]->expected, 1);
  EXPECT_EQ(gaps[0]->got, 4);
}

TEST(SparkplugDataSets, NoteTitlesAndTheFirstFiftyRows) {
  mqtt::sparkplug::DataSet set;
  // Three columns are declared but two have a name, and 99 is no known type. The third title falls
  // back to its index counted from 0, with no type after it.
  set.num_of_columns = 3;
  set.columns = {"a", "b"};
  set.types = {3, 12, 99};
  mqtt::sparkplug::Row row;
  // One cell for three columns, to show that the missing ones are filled with "null" and not read
  // past the end of the row.
  row.cells.push_back(mqtt::sparkplug::SparkplugValue{std::int64_t{7}});
  // One row more than the 50 that are shown, the smallest set that needs the "more" line.
  set.rows.assign(51, row);
  const DataSetView v = dataset_view(set);
  EXPECT_EQ(v.note, "DataSet 3 columns \u00d7 51 rows");
  EXPECT_EQ(v.titles, (std::vector<std::string>{"a \u00b7 Int32", "b \u00b7 String", "column 2"}));
  ASSERT_EQ(v.rows.size(), 50u);
  EXPECT_EQ(v.rows[0][0].text, "7");
  EXPECT_EQ(v.rows[0][1].text, "null") << "a short row";
  EXPECT_EQ(v.more, "1 more rows");
  // 1,234,567 rows less the 50 shown leave 1,234,517, written with thousands separators.
  set.rows.resize(1'234'567);
  EXPECT_EQ(dataset_view(set).more, "1,234,517 more rows");
  // The declared number of columns is left unset here, and the note still counts one column, from
  // the names.
  mqtt::sparkplug::DataSet one;
  one.columns = {"x"};
  one.rows.resize(1);
  EXPECT_EQ(dataset_view(one).note, "DataSet 1 column \u00d7 1 row");
  EXPECT_FALSE(dataset_view(one).more);
}

TEST(SparkplugTemplates, ParametersAndMembers) {
  mqtt::sparkplug::Template t;
  t.version = "v2";
  t.template_ref = "Motor";
  mqtt::sparkplug::Parameter p;
  p.name = "rated";
  p.type = 10;
  p.value = mqtt::sparkplug::SparkplugValue{2.5};
  t.parameters.push_back(p);
  // A parameter with nothing set: the view has to put "no name", "?" and "null" in place of its
  // empty fields.
  t.parameters.push_back(mqtt::sparkplug::Parameter{});
  t.metrics.push_back(metric("rpm", std::nullopt, 7, MetricValue::of_int(1450)));
  mqtt::sparkplug::Metric nameless;
  // Null and without a name or a type, the member that matches the empty parameter above.
  nameless.is_null = true;
  t.metrics.push_back(nameless);
  const TemplateView v = template_view(t);
  EXPECT_EQ(v.version, "v2");
  EXPECT_EQ(v.definition, "Motor");
  ASSERT_EQ(v.parameters.size(), 2u);
  EXPECT_EQ(v.parameters[0][0].text, "rated");
  EXPECT_EQ(v.parameters[0][1].text, "Double");
  EXPECT_EQ(v.parameters[0][2].text, "2.5");
  EXPECT_EQ(v.parameters[1][0].text, "no name");
  EXPECT_EQ(v.parameters[1][1].text, "?");
  EXPECT_EQ(v.parameters[1][2].text, "null");
  ASSERT_EQ(v.members.size(), 2u);
  EXPECT_EQ(v.members[0][2].text, "1450");
  EXPECT_EQ(v.members[0][1].text, "UInt32");
  EXPECT_EQ(v.members[1][0].text, "no name");
  EXPECT_EQ(v.members[1][2].text, "null");
}

TEST(SparkplugInspector, MetricRowsAliasExampleAndLag) {
  SparkplugFeed f;
  f.feed("spBv1.0/G/NBIRTH/edge1", nbirth(3), t0);
  // The order matters. Two numeric metrics come first that are not picked as the example, then
  // temp_room at index 2, which is both the expected example and the row checked for its values.
  f.feed("spBv1.0/G/DBIRTH/edge1/pump-1",
         payload(1, {metric("alarm_code", 5, 3, MetricValue::of_int(0)), metric("bdSeqCounter", 6, 4, MetricValue::of_long(1)),
                     metric("temp_room", 1, 9, MetricValue::of_float(21.5)), metric("label", 7, 12, MetricValue::of_string("x"))}),
         t0);
  auto d = data(2);
  // The lag is the payload's time less the metric's, so a metric read 35 ms before the sending
  // gives 35.
  d.metrics[0].timestamp = t0 - 35;
  f.feed("spBv1.0/G/DDATA/edge1/pump-1", d, t0);
  const auto& device = f.session.sparkplug.nodes.at({"G", "edge1"}).devices.at("pump-1");
  EXPECT_EQ(alias_example(device.metrics), 2u) << "alarm_code and bdSeq… are passed over";
  // Row 2 is temp_room: 21.5 came with the DBIRTH, and 22.25 came by alias 1 and replaced the
  // latest value alone.
  const auto rows = metric_table_rows(device.metrics);
  EXPECT_EQ(rows[2].birth.text, "21.5");
  EXPECT_EQ(rows[2].latest.text, "22.25");
  EXPECT_EQ(rows[2].datatype, "Float");
  EXPECT_EQ(data_lag_ms(f.session, "spBv1.0/G/DDATA/edge1/pump-1"), 35);
  // A topic without a message gives no lag at all, which differs from a lag of 0.
  EXPECT_FALSE(data_lag_ms(f.session, "spBv1.0/G/DDATA/edge1/none"));
  struct Lag {
    std::uint64_t sent, read;
    std::int64_t lag;
  };
  constexpr std::uint64_t top = ~std::uint64_t{0};
  constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
  // Both times are unsigned 64-bit and the lag is signed. A metric newer than its payload gives a
  // negative lag, here -5. A difference too large for the result stops at the largest value of its
  // sign, and two huge times that lie close together still give 1, so the times must not be cast
  // to signed first.
  for (const Lag& c : {Lag{t0, t0, 0}, Lag{t0, t0 + 5, -5}, Lag{top, 0, most}, Lag{0, top, -most}, Lag{top, top - 1, 1}}) {
    auto p = data(3);
    p.timestamp = c.sent;
    p.metrics[0].timestamp = c.read;
    f.feed("spBv1.0/G/DDATA/edge1/lag", p, t0);
    // The cases share one topic, so the value must come from the message fed last.
    EXPECT_EQ(data_lag_ms(f.session, "spBv1.0/G/DDATA/edge1/lag"), c.lag) << c.sent << " " << c.read;
  }
  EXPECT_EQ(datatype_label(std::nullopt), "?");
  EXPECT_EQ(datatype_label(34), "DateTimeArray");
  // 34 is the last number with a name; 35 and an absent type both give the question mark.
  EXPECT_EQ(datatype_label(35), "?");
  std::vector<mqtt::engine::MetricState> strings(1);
  // It has an alias but type 12, a String, so it does not qualify as the example. The answer is
  // then the first row, and with no rows at all there is none.
  strings[0].alias = 4;
  strings[0].datatype = 12;
  EXPECT_EQ(alias_example(strings), 0u) << "the first row when no numeric metric has an alias";
  EXPECT_FALSE(alias_example({}));
}

TEST(JsonTree, OrderNumberTextsRepeatedKeysAndNesting) {
  // Holds what a parse into a plain map of doubles would lose: the key "ts" twice, the zero of
  // 1.50 and the order of the keys.
  const auto v = parse_json_node(" {\"online\": true, \"ts\": 1.50, \"ts\": null, \"s\": \"a\\\"b\", \"a\": {\"b\": [1, 2]}} \n");
  ASSERT_TRUE(v);
  const auto rows = json_tree_entries(*v, 0);
  // A row is the depth, the key, the value cell and whether the value has children. An object or
  // an array gets a row with a short form, "[2]" for two elements, followed by its children one
  // level deeper. Array elements take their index as key. The outermost object has no row of its
  // own, so its keys start at depth 0.
  const std::vector<JsonTreeRow> expected{
      {0, "online", {"true", ValueCellKind::boolean}, false}, {0, "ts", {"1.50", ValueCellKind::number}, false},
      {0, "ts", {"null", ValueCellKind::null}, false},        {0, "s", {"\"a\"b\"", ValueCellKind::string}, false},
      {0, "a", {"{\u2026}", ValueCellKind::other}, true},     {1, "b", {"[2]", ValueCellKind::other}, true},
      {2, "0", {"1", ValueCellKind::number}, false},          {2, "1", {"2", ValueCellKind::number}, false}};
  EXPECT_EQ(rows, expected);
  // A document that is one plain value has no key, so its row is named "$". An empty array, next,
  // has no children and gives no rows.
  EXPECT_EQ(json_tree_entries(*parse_json_node("true"), 0), (std::vector<JsonTreeRow>{{0, "$", {"true", ValueCellKind::boolean}, false}}));
  EXPECT_TRUE(json_tree_entries(*parse_json_node("[]"), 0).empty());
  // With the flag set a string comes without its quotes, while the tree rows above keep them.
  EXPECT_EQ(json_value_cell(*parse_json_node("\"x y\""), true).text, "x y");
  // Text after the value, no text at all, a key without a value and a comma before the closing
  // bracket: each gives no node.
  for (const std::string bad : {"{} x", "", "{\"a\":}", "[1,]"}) EXPECT_FALSE(parse_json_node(bad)) << bad;
  // The limit is met exactly: 128 nested arrays still parse and one more is refused, which bounds
  // the depth a payload can force on the parser.
  EXPECT_TRUE(parse_json_node(std::string(128, '[') + std::string(128, ']')));
  EXPECT_FALSE(parse_json_node(std::string(129, '[') + std::string(129, ']'))) << "nested past 128 levels";
}

}  // namespace
}  // namespace mqtt::ui
