// The topic-map page's model: each entry judged against a fed session, the chips, the import
// from births, the snippet, Revert and the selection, and Save through a temporary file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "korv_test/temp_dir.hpp"
#include "module/mqtt_module.hpp"
#include "sparkplug_fixture.hpp"
#include "views/map/map_model.hpp"

namespace mqtt::ui {
namespace {

using mqtt::sparkplug::MetricValue;
using mqtt_ui_test::metric;
using mqtt_ui_test::payload;
using mqtt_ui_test::SparkplugFeed;

// The tests call the model's functions directly, without a window, on sessions that fed() builds
// in memory. evaluate_topic_map gives one EntryCheck per entry, and build_map_chips turns entries
// and checks into the summary above the table. Import, Revert and Save work on an MqttTopicMap,
// which holds the edited content in current beside the last saved content and a dirty flag. Time
// is passed in as now, so texts that tell an age come out the same on every run.
constexpr std::uint64_t t0 = 1'700'000'000'000;
// Ten seconds after t0, in milliseconds; a death fed at t0 + 2000 is therefore 8 s old.
constexpr std::int64_t now = 1'700'000'010'000;

// Leaves metric unset, which makes this a JSON entry. A path of nullopt stands for the whole
// payload.
Entry json_entry(std::string topic, std::optional<std::string> path, std::string tag = "t") {
  Entry e;
  e.topic = std::move(topic);
  e.path = std::move(path);
  e.tag = std::move(tag);
  return e;
}
// Setting metric is what makes the entry look in the births; path stays unset.
Entry metric_entry(std::string topic, std::string name, std::string tag = "m") {
  Entry e;
  e.topic = std::move(topic);
  e.metric = std::move(name);
  e.tag = std::move(tag);
  return e;
}

// A Bench node edge1 with device pump-1 (temp_room alias 1 Float, mode without alias or type)
// and JSON topics.
SparkplugFeed fed() {
  // The payloads are numbered 0, 1, 2 across node birth, device birth and data, so a message added
  // by a test continues with 3.
  SparkplugFeed f;
  f.feed("spBv1.0/Bench/NBIRTH/edge1", payload(0, {metric("bdSeq", std::nullopt, 4, MetricValue::of_long(3))}), t0);
  // Built by hand because it has to lack both alias and datatype, and the page must still show
  // something for each.
  mqtt::sparkplug::Metric mode;
  mode.name = "mode";
  mode.value = MetricValue::of_string("auto");
  f.feed("spBv1.0/Bench/DBIRTH/edge1/pump-1",
         payload(1, {metric("temp_room", 1, 9, MetricValue::of_float(21.5)),
                     metric("Inputs/Run Hours", 2, 7, MetricValue::of_int(12)), mode}),
         t0);
  // Carries no name, as data messages may refer to a metric by its alias alone: alias 1 leads to
  // temp_room, whose value goes from 21.5 to 22.25.
  mqtt::sparkplug::Metric d;
  d.alias = 1;
  d.datatype = 9;
  d.value = MetricValue::of_float(22.25f);
  f.feed("spBv1.0/Bench/DDATA/edge1/pump-1", payload(2, {d}), t0 + 1);
  // One key for each kind of value. The order of the keys matters too, since the message for a
  // missing path lists them as they stand here.
  f.feed_text("site/line1/temp", R"({"ts": 1700000000000, "temp": 21.5, "on": true, "s": "x", "n": null, "i": -3, "o": {"a": 1}, "big": 1e21, "sum": 0.30000000000000004})",
              t0, true);
  f.feed_text("site/list", "[1, 2]", t0);
  f.feed_text("site/text", "not json", t0);
  return f;
}

TEST(TopicMapEvaluate, JsonValuesByKind) {
  const SparkplugFeed f = fed();
  struct Case {
    std::optional<std::string> path;
    std::string value, check;
    ValueCellKind kind;
  };
  const std::string retained = " \u00b7 from the retained status";
  using K = ValueCellKind;
  // Strings are shown in quotes, and an object counts as a string holding its compact JSON.
  // Numbers are written out without an exponent, so 1e21 becomes plain digits, and
  // 0.30000000000000004 must not be rounded to 0.3.
  for (const Case& c : {Case{"$.temp", "21.5", "number" + retained, K::number},
                        Case{"$.on", "true", "boolean" + retained, K::boolean},
                        Case{"$.s", "\"x\"", "string" + retained, K::string},
                        Case{"$.n", "null", "null" + retained, K::null},
                        Case{"$.i", "-3", "number" + retained, K::number},
                        Case{"$.o", "\"{\"a\":1}\"", "string" + retained, K::string},
                        Case{"$.ts", "1700000000000", "number" + retained, K::number},
                        Case{"$.big", "1000000000000000000000", "number" + retained, K::number},
                        Case{"$.sum", "0.30000000000000004", "number" + retained, K::number}}) {
    const auto rows = evaluate_topic_map({json_entry("site/line1/temp", c.path)}, "e2e", &f.session, now, {});
    ASSERT_EQ(rows.size(), 1u);
    // Compares text, value, kind and state at once, so a change in one of them fails the case.
    EXPECT_EQ(rows[0], (EntryCheck{c.check, c.value, c.kind, MapStatus::ok})) << *c.path;
  }
  // The payload "[1, 2]" comes back as "[1,2]": it is parsed and written again, not copied.
  const auto whole = evaluate_topic_map({json_entry("site/list", std::nullopt)}, "e2e", &f.session, now, {});
  EXPECT_EQ(whole[0].value, "\"[1,2]\"") << "no path reads the whole payload";
  EXPECT_EQ(whole[0].check, "string") << "not retained: no suffix";
}

TEST(TopicMapEvaluate, RowsThatCannotBeRead) {
  const SparkplugFeed f = fed();
  struct Case {
    Entry entry;
    std::string check;
  };
  // The first four cases fail on the JSON side, the others on the Sparkplug side. An array has no
  // keys to list, hence the empty brackets. A DDATA topic is looked up in the DBIRTH of its device
  // and an NDATA topic in the NBIRTH of its node, and the message names the one that was used.
  const std::vector<Case> cases{
      {json_entry("site/line1/temp", "$.missing"), "$.missing is not in the payload (ts, temp, on, s, n, i, o, big, sum)"},
      {json_entry("site/list", "$.x"), "$.x is not in the payload ()"},
      {json_entry("site/never", "$.x"), "Nothing received on site/never"},
      {json_entry("site/text", "$.x"), "the payload of site/text is not JSON"},
      {metric_entry("site/line1/temp", "x"), "site/line1/temp is not a Sparkplug topic"},
      {metric_entry("spBv1.0/STATE/scada", "x"), "spBv1.0/STATE/scada is not a Sparkplug topic"},
      {metric_entry("spBv1.0/Bench/DDATA/edge1/pump-1", "x"),
       "No metric \"x\" in the DBIRTH of pump-1: the edge node does not publish it"},
      {metric_entry("spBv1.0/Bench/NDATA/edge1", "x"), "No metric \"x\" in the NBIRTH of edge1: the edge node does not publish it"},
      {metric_entry("spBv1.0/Bench/DDATA/edge7/pump-1", "x"), "no NBIRTH of edge7 seen on this session"},
  };
  for (const Case& c : cases) {
    const auto rows = evaluate_topic_map({c.entry}, "e2e", &f.session, now, {});
    // Without a value the kind still has to hold something, and it stays number; code that reads
    // the kind must check the value first.
    EXPECT_EQ(rows[0], (EntryCheck{c.check, std::nullopt, ValueCellKind::number, MapStatus::problem})) << c.entry.topic;
  }
  // A device whose DBIRTH this session never saw is unknown, not missing the metric.
  const auto unseen = evaluate_topic_map({metric_entry("spBv1.0/Bench/DDATA/edge1/pump-9", "x")}, "e2e", &f.session, now, {});
  // edge1 has a birth but pump-9 has none, so this is a warning. In the edge7 case above even the
  // node's birth is absent, and that is a problem.
  EXPECT_EQ(unseen[0], (EntryCheck{"unknown: no birth seen yet", std::nullopt, ValueCellKind::number, MapStatus::warning}));
}

TEST(TopicMapEvaluate, APayloadKeptOnlyInPartIsTooLargeWhateverItsStartReadsAs) {
  SparkplugFeed f = fed();
  // The kept start reads as a whole object; the bytes past it were not kept.
  f.feed_text("site/big", R"({"a": 1}    )", t0);
  // The text fed here is short, so the mark of a cut payload is set by hand; 70,000 is more than
  // the 64 KiB named in the message.
  f.session.topics.at("site/big").last->cut = 70'000;
  const std::string too_large = "the payload of site/big is too large to evaluate: only its first 64 KiB are kept";
  // "$.a" can be found in the kept start and "$" would read all of it, yet both must be refused
  // like the missing "$.x".
  for (const std::string path : {"$.a", "$.x", "$"}) {
    const auto rows = evaluate_topic_map({json_entry("site/big", path)}, "e2e", &f.session, now, {});
    EXPECT_EQ(rows[0], (EntryCheck{too_large, std::nullopt, ValueCellKind::number, MapStatus::problem})) << path;
  }
}

TEST(TopicMapEvaluate, SparkplugMetricsStaleDevicesAndFindings) {
  SparkplugFeed f = fed();
  const std::vector<Entry> entries{metric_entry("spBv1.0/Bench/DDATA/edge1/pump-1", "temp_room"),
                                   metric_entry("spBv1.0/Bench/DDATA/edge1/pump-1", "mode"),
                                   json_entry("site/line1/temp", "$.temp")};
  auto rows = evaluate_topic_map(entries, "e2e", &f.session, now, {});
  // Alias and type come from the birth, the value from the later data message.
  EXPECT_EQ(rows[0], (EntryCheck{"alias 1 \u00b7 Float", "22.25", ValueCellKind::number, MapStatus::ok}));
  EXPECT_EQ(rows[1].check, "alias none \u00b7 ?");

  f.feed("spBv1.0/Bench/DDEATH/edge1/pump-1", payload(3, {}), t0 + 2000);
  rows = evaluate_topic_map(entries, "e2e", &f.session, now, {});
  // Sent at t0 + 2000 and judged at t0 + 10,000, so 8000 ms have passed, shown as 8 s.
  EXPECT_EQ(rows[0], (EntryCheck{"DDEATH 8 s ago: last value is stale", "22.25", ValueCellKind::number, MapStatus::warning}))
      << "the stale row keeps its value";
  // All three rows hold a value here, two of them stale. The offline rows of the chips test are
  // warnings as well but hold no value, and they count as 0.
  EXPECT_EQ(build_map_chips(entries, rows, "E2E")[1].text, "3 of 3 entries resolve on E2E") << "a warning still resolves";

  PairResult finding;
  finding.connection = "e2e";
  finding.topic = "site/line1/temp";
  // Title and detail are joined with nothing between them, so the title brings its own full stop
  // and space.
  finding.title = "Tag and source differ. ";
  finding.detail = "21.5 here, 22 there";
  finding.metric = "something";
  PairResult other_metric = finding;
  // The topic is shared by the first two entries, so only the metric name can tell which of them
  // the finding belongs to.
  other_metric.topic = "spBv1.0/Bench/DDATA/edge1/pump-1";
  other_metric.metric = "mode";
  PairResult other_connection = finding;
  other_connection.connection = "else";
  rows = evaluate_topic_map(entries, "e2e", &f.session, now, {other_connection, other_metric, finding});
  EXPECT_EQ(rows[0].state, MapStatus::warning) << "a finding on another metric";
  // The row was already a stale warning; the finding replaces its text and raises it to a problem,
  // while the last value stays.
  EXPECT_EQ(rows[1], (EntryCheck{"Tag and source differ. 21.5 here, 22 there", "\"auto\"", ValueCellKind::string, MapStatus::problem}));
  EXPECT_EQ(rows[2], (EntryCheck{"Tag and source differ. 21.5 here, 22 there", "21.5", ValueCellKind::number, MapStatus::problem}))
      << "a JSON entry matches on the topic alone; the value stays";
}

TEST(TopicMapChips, CountsProblemsAndTheNote) {
  const std::vector<Entry> entries{json_entry("a", "$.x", "ta"), json_entry("b", "$.y", "tb")};
  // A null session means there is no connection: each entry gets the same warning and no topic is
  // looked up.
  const auto offline = evaluate_topic_map(entries, "e2e", nullptr, now, {});
  for (const auto& r : offline) EXPECT_EQ(r, (EntryCheck{"the broker is not connected", std::nullopt, ValueCellKind::number, MapStatus::warning}));
  // The order is fixed: the file, the count, one chip for each entry in trouble with its tag in
  // front, and the note last.
  const std::vector<MapChip> expected{{MapStatus::ok, "YAML valid"},
                                      {MapStatus::warning, "0 of 2 entries resolve on broker-1"},
                                      {MapStatus::warning, "ta: the broker is not connected"},
                                      {MapStatus::warning, "tb: the broker is not connected"},
                                      {MapStatus::note, "aliases are resolved from the births, never stored"}};
  // The name given here is only for display; the entries were evaluated under the id e2e.
  EXPECT_EQ(build_map_chips(entries, offline, "broker-1"), expected);
  const SparkplugFeed f = fed();
  // With a session the same entries become problems, since nothing was received on a or b, but the
  // count stays a warning.
  const auto chips = build_map_chips(entries, evaluate_topic_map(entries, "e2e", &f.session, now, {}), "e2e");
  EXPECT_EQ(chips[1], (MapChip{MapStatus::warning, "0 of 2 entries resolve on e2e"}));
  EXPECT_EQ(chips[2], (MapChip{MapStatus::problem, "ta: Nothing received on a"}));
  // With no entries the file chip, the count and the note are left.
  EXPECT_EQ(build_map_chips({}, {}, "e2e").size(), 3u);
  std::vector<MqttProfile> profiles(1);
  profiles[0].id = "e2e";
  profiles[0].name = "Plant broker";
  EXPECT_EQ(map_connection_name(profiles, "e2e"), "Plant broker");
  // An id without a profile is shown as it is.
  EXPECT_EQ(map_connection_name(profiles, "other"), "other");
}

TEST(TopicMapImport, EveryUnnamedDeviceMetricOnce) {
  SparkplugFeed f = fed();
  // A node without devices, which must add nothing to the import.
  f.feed("spBv1.0/Bench/NBIRTH/bare", payload(0, {}), t0);
  // The first entry names temp_room as a metric and so covers it. The second reads the same topic
  // by a path, which does not count as naming the metric mode.
  MqttTopicMap map;
  map.current.entries = {metric_entry("spBv1.0/Bench/DDATA/edge1/pump-1", "temp_room"),
                         json_entry("spBv1.0/Bench/DDATA/edge1/pump-1", "$.mode")};
  map.saved = map.current;
  auto toast = import_from_births(map, f.session);
  // The birth of pump-1 lists three metrics and the map names one of them, which leaves two.
  EXPECT_EQ(toast.title, "2 entries imported");
  EXPECT_EQ(toast.detail, "every metric of the births the map did not name");
  EXPECT_TRUE(map.dirty);
  ASSERT_EQ(map.current.entries.size(), 4u);
  EXPECT_EQ(map.current.entries[2].tag, "pump_1.Inputs_Run_Hours");
  EXPECT_EQ(map.current.entries[2].topic, "spBv1.0/Bench/DDATA/edge1/pump-1");
  EXPECT_EQ(map.current.entries[2].metric, "Inputs/Run Hours");
  EXPECT_FALSE(map.current.entries[2].path);
  EXPECT_EQ(map.current.entries[3].tag, "pump_1.mode") << "the JSON entry on the topic does not stop it";
  // A second import finds each metric named by now, so it adds nothing and the map keeps its four
  // entries.
  EXPECT_EQ(import_from_births(map, f.session).title, "Nothing to import");
  EXPECT_EQ(map.current.entries.size(), 4u);
  // Puts saved back into current, which drops both imported entries, and clears the dirty flag.
  revert_topic_map(map);
  EXPECT_EQ(map.current, map.saved);
  EXPECT_FALSE(map.dirty);

  auto& device = f.session.sparkplug.nodes.at({"Bench", "edge1"}).devices.at("pump-1");
  device.metrics.push_back(device.metrics[0]);
  MqttTopicMap twice;
  // This map starts empty, so the three metrics and the added copy all come in: 3 + 1 = 4.
  EXPECT_EQ(import_from_births(twice, f.session).title, "4 entries imported") << "a metric the birth lists twice comes twice";
}

TEST(TopicMapEntries, SnippetSelectionAndToolbarFit) {
  Entry e = metric_entry("spBv1.0/G/DDATA/n/d", "a: b");
  EXPECT_EQ(entry_snippet(e), "- topic: spBv1.0/G/DDATA/n/d\n  metric: a: b\n  tag: m");
  Entry j = json_entry("site/x", "$.v", "x");
  j.unit = "\u00b0C";
  EXPECT_EQ(entry_snippet(j), "- topic: site/x\n  path: \"$.v\"\n  tag: x\n  unit: \"\u00b0C\"");
  // Without path and metric the middle line stays, holding only its two spaces.
  EXPECT_EQ(entry_snippet(json_entry("site/x", std::nullopt, "x")), "- topic: site/x\n  \n  tag: x");

  MapPageState state;
  state.selected = 7;
  // Index 7 with three entries is lowered to 2 and written back to the state; with no entries
  // there is no selection to return.
  EXPECT_EQ(settle_map_selection(state, 3), 2u);
  EXPECT_EQ(state.selected, 2u) << "lowered to the last entry and kept";
  EXPECT_FALSE(settle_map_selection(state, 0));

  const std::vector<float> segments{80, 80};
  const std::vector<float> buttons{150, 80, 70};
  // Each pair of checks sits on a limit. At a width of 606 the labels still fit and at 605 the
  // buttons fall back to icons; those fit down to 272, and 271 gives the compact form.
  EXPECT_EQ(map_toolbar_fit(segments, buttons, 18 + 162 + 118 + 308), MapToolbarFit::labelled);
  EXPECT_EQ(map_toolbar_fit(segments, buttons, 18 + 162 + 118 + 307), MapToolbarFit::icon_buttons);
  EXPECT_EQ(map_toolbar_fit(segments, buttons, 18 + 162 + 92), MapToolbarFit::icon_buttons);
  EXPECT_EQ(map_toolbar_fit(segments, buttons, 18 + 162 + 91), MapToolbarFit::compact);
}

// Opened as binary so that the bytes are compared as written. A file that cannot be opened gives
// an empty string.
std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(TopicMapSave, ThroughATemporaryFileKeepingItsMode) {
  korv_test::TempDir dir{"mqtt-map-save"};
  MqttTopicMap map;
  map.name = "line";
  map.shown_path = "~/maps/line.mqmap.yaml";
  map.path = dir / "line.mqmap.yaml";
  map.current.broker = "e2e";
  map.current.entries = {json_entry("site/x", "$.v", "x")};
  map.dirty = true;
  { std::ofstream(*map.path) << "old\n"; }
  ::chmod(map.path->c_str(), 0640);

  // A directory under the temporary file's name keeps Save from opening that file, so the write
  // fails before the real file is touched.
  std::filesystem::create_directory(dir / "line.mqmap.yaml.tmp");
  auto toast = save_topic_map(map, "Plant");
  ASSERT_TRUE(toast);
  EXPECT_EQ(toast->title, "Not saved");
  EXPECT_FALSE(toast->detail.empty());
  // After a failure the map stays dirty and saved keeps its old content, so the same save can be
  // tried again, as happens below.
  EXPECT_TRUE(map.dirty);
  EXPECT_TRUE(map.saved.entries.empty()) << "saved is unchanged";
  EXPECT_EQ(read_text(*map.path), "old\n") << "the old file is whole";

  std::filesystem::remove(dir / "line.mqmap.yaml.tmp");
  toast = save_topic_map(map, "Plant");
  ASSERT_TRUE(toast);
  EXPECT_EQ(toast->title, "line.mqmap.yaml saved");
  EXPECT_EQ(toast->detail, "~/maps/line.mqmap.yaml");
  EXPECT_FALSE(map.dirty);
  EXPECT_EQ(map.saved, map.current);
  EXPECT_TRUE(read_text(*map.path).starts_with("# line.mqmap.yaml \u00b7 topics and metrics \u2192 project tags\n"));
  // The map stores the broker's id; the name passed to Save appears only as a comment behind it.
  EXPECT_NE(read_text(*map.path).find("broker: e2e   # Plant\n"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(map.path->c_str(), &st), 0);
  // A newly created file takes its mode from the umask, so Save has to carry 0640 over from the
  // old file.
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // This map has no path, so nothing can be written to disk. Save still copies current to saved
  // and clears dirty, and the notice says kept instead of saved.
  MqttTopicMap memory;
  memory.name = "fixture";
  memory.current.entries = {json_entry("a", "$")};
  memory.dirty = true;
  toast = save_topic_map(memory, "e2e");
  ASSERT_TRUE(toast);
  EXPECT_EQ(toast->title, "fixture.mqmap.yaml kept");
  EXPECT_EQ(toast->detail, "The fixture's map lives in memory only");
  EXPECT_FALSE(memory.dirty);
  EXPECT_EQ(memory.saved, memory.current);
}

}  // namespace
}  // namespace mqtt::ui
