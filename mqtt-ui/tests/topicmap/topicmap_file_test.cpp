// Topic-map files: the line reader's refusals and values, the writer's text, the folder and its
// project items, and PyYAML reading what the writer wrote.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "env_guard.hpp"
#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "topicmap/map_reader.hpp"
#include "topicmap/map_writer.hpp"
#include "topicmap/maps_folder.hpp"

namespace {

using namespace mqtt::ui;
using korv_test::TempDir;

// Tests topic-map text in both directions and the folder that holds the maps. parse_topic_map
// gives a TopicMapContent or an error message, write_topic_map gives the text back, and several
// tests join the two to show that the content survives. Single values go through quote_map_scalar
// and unquote_map_scalar, which have tables of their own. load_topic_maps reads a folder, and its
// result feeds project_items. metric_entry and path_entry build entries that hold one of the two
// alternatives.
Entry metric_entry(std::string topic, std::string metric, std::string tag, std::string unit = "") {
  return {std::move(topic), std::move(metric), std::nullopt, std::move(tag), std::move(unit)};
}
// The metric is nullopt here, not an empty string. The difference matters: an empty metric still
// counts as a metric, as the uptime entry of example_map shows.
Entry path_entry(std::string topic, std::string path, std::string tag, std::string unit = "") {
  return {std::move(topic), std::nullopt, std::move(path), std::move(tag), std::move(unit)};
}

// Fixes the variable to HOME, so a test names just the folder it wants.
struct HomeGuard : mqtt_ui_test::EnvGuard {
  explicit HomeGuard(const char* home) : EnvGuard("HOME", home) {}
};

TEST(MqttTopicMapRead, Refusals) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"version: 1\n  - topic: x\n", "line 2: indented line outside entries"},
      {"entries:\n  - topic: a\n    metric: m\n    tag: t\nbroker: b\n    unit: u\n",
       "line 6: indented line outside entries"},
      {"entries:\n    tag: t\n", "line 2: a field before the first entry"},
      {"# header\n\nentries:\n  - topic: a\n    tag: t\n", "t: give a metric or a path"},
      {"entries:\n  - topic: a\n    metric: m\n    path: p\n    tag: t\n", "t: give a metric or a path"},
      {"entries:\n  - topic: a\n    metric: m\n", "an entry needs a topic and a tag: Entry { topic: \"a\", metric: "
                                                   "Some(\"m\"), path: None, tag: \"\", unit: \"\" }"},
      {"entries:\n  - metric: m\n    tag: t\n  - topic: b\n",
       "an entry needs a topic and a tag: Entry { topic: \"\", metric: Some(\"m\"), path: None, tag: \"t\", unit: \"\" }"},
      {"entries:\n  - topic: a\n    metric: m\n    tag: t\n    colour: red\n", "line 5: unknown field colour"},
      {"version: 1\n  # indented comment\nbrokers : x\n", "line 3: unknown key brokers"},
      {"version: 1\njust words\n", "line 2: expected key: value"},
      {"entries:\n  - topic: a\n    tag t\n", "line 3: expected key: value"},
      {"\xEF\xBB\xBF# a.mqmap.yaml \xC2\xB7 topics and metrics \xE2\x86\x92 project tags\nversion: 1\n",
       "line 1: expected key: value"},
      {"\xEF\xBB\xBF" "version: 1\n", "line 1: unknown key \xEF\xBB\xBFversion"},
  };
  // A byte order mark is not skipped. In front of # it keeps the line from being a comment, and in
  // front of version it becomes part of the key.
  for (const auto& [text, message] : cases) {
    auto read = parse_topic_map(text);
    ASSERT_FALSE(read) << text;
    EXPECT_EQ(read.error(), message) << text;
  }
}

TEST(MqttTopicMapRead, ValuesCommentsAndQuotes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"x # note", "x"},         {"x#y", "x#y"},       {"'a #b'", "'a"},          {"\"a #b\"", "a #b"},
      {"", ""},                  {"   ", ""},         {"'it''s'", "it''s"},      {"\"a\\\"b\\\\c\"", "a\"b\\c"},
      {"\"\"   # label", ""},    {"\"x y\" # c", "x y"}, {"\"x\"y # c", "\"x\"y # c"}, {"\"unterminated", "\"unterminated"},
      {"\"a\\\" #\"", "a\" #"},  {"\"", "\""},        {"  plain  ", "plain"},    {"\"\\\\\\\"\"", "\\\""},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(unquote_map_scalar(text), value) << text;
}

TEST(MqttTopicMapRead, SectionsGroupsAndLines) {
  // Mixes what the reader puts up with: CRLF line ends, a tab as indentation, version 7, a metric
  // without a value, a repeated path and no line break at the end.
  auto whole = parse_topic_map(
      "# cold.mqmap.yaml\r\nversion: 7\r\nbroker: \"\"   # Plant broker\r\n"
      "sparkplug: { group: Line2, resolveAliases: none }\r\nentries:\r\n"
      "\t- topic: a/b # first\r\n      metric:\r\n    tag: t1\r\n    unit: \"\u00B0C\"\r\n"
      "  - topic: c\n    path: x.y\n    path: x.z\n    tag: t2");
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_EQ(whole->broker, "");
  EXPECT_EQ(whole->group, "Line2");
  ASSERT_EQ(whole->entries.size(), 2u);
  // "metric:" with nothing after it gives an empty metric, not a missing one, so the entry is
  // still valid.
  EXPECT_EQ(whole->entries[0], (Entry{"a/b", "", std::nullopt, "t1", "\u00B0C"}));
  // The later of the two path lines wins, and the end of the text closes the entry.
  EXPECT_EQ(whole->entries[1], path_entry("c", "x.z", "t2"));

  // The group is read from the braces on the sparkplug line. Quotes around it are removed, and a
  // group without a value counts as none.
  const std::vector<std::pair<std::string, std::optional<std::string>>> groups = {
      {"sparkplug: {}", std::nullopt},
      {"sparkplug: { group: G }", "G"},
      {"sparkplug: { group: \"A B\", resolveAliases: birth }", "A B"},
      {"sparkplug: { group: }", std::nullopt},
      {"sparkplug: { resolveAliases: birth }", std::nullopt},
  };
  for (const auto& [line, group] : groups) {
    auto read = parse_topic_map(line);
    ASSERT_TRUE(read) << line;
    EXPECT_EQ(read->group, group) << line;
  }
  // A group on lines of its own is an indented line outside entries.
  auto nested = parse_topic_map("sparkplug:\n  group: G\n");
  ASSERT_FALSE(nested);
  EXPECT_EQ(nested.error(), "line 2: indented line outside entries");

  // Texts without content are no error; they give the same as a default map. The version is
  // checked as a known key but leaves no trace in the content.
  for (const std::string empty : {"", "\n\n", "# only a comment", "# header\nversion: 1\n"}) {
    auto read = parse_topic_map(empty);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, TopicMapContent{});
  }
}

// The broker's label goes into a comment behind its id. A line break in the label becomes a blank,
// since it would otherwise end the comment and let the rest start a line of its own.
TEST(MqttTopicMapWrite, TheExampleMapLineForLine) {
  TopicMapContent content{"site-1", {metric_entry("$SYS/x", "m", "t")}, "G"};
  EXPECT_EQ(write_topic_map(content, "cold.mqmap.yaml", "Plant broker"),
            "# cold.mqmap.yaml \u00B7 topics and metrics \u2192 project tags\n"
            "version: 1\n"
            "broker: site-1   # Plant broker\n"
            "sparkplug: { group: G, resolveAliases: birth }\n"
            "entries:\n"
            "  - topic: \"$SYS/x\"\n"
            "    metric: m\n"
            "    tag: t\n");
  // An empty map still gets its broker and entries lines; the sparkplug line is left out when
  // there is no group.
  EXPECT_EQ(write_topic_map(TopicMapContent{}, "e.mqmap.yaml", ""),
            "# e.mqmap.yaml \u00B7 topics and metrics \u2192 project tags\nversion: 1\nbroker: \"\"   # \nentries:\n");
  // A path and a unit are written between quotes as they are.
  EXPECT_EQ(write_topic_map(TopicMapContent{"b", {path_entry("t/1", "a.b[0]", "tag", "kWh")}, std::nullopt}, "f",
                            "line\nbreak"),
            "# f \u00B7 topics and metrics \u2192 project tags\nversion: 1\nbroker: b   # line break\nentries:\n"
            "  - topic: t/1\n    path: \"a.b[0]\"\n    tag: tag\n    unit: \"kWh\"\n");
}

TEST(MqttTopicMapWrite, Quoting) {
  // Quotes are added for empty text, blanks at either end, ": " or " #" inside, and a first
  // character that has a meaning in YAML. So "a: b" is quoted and a:b is not. A no-break space at
  // the end counts as a blank too. Quotes inside plain text, as in say "hi", need nothing.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain/topic", "plain/topic"}, {"", "\"\""},           {"$SYS/x", "\"$SYS/x\""}, {"#", "\"#\""},
      {"a: b", "\"a: b\""},           {"a:b", "a:b"},         {"a #b", "\"a #b\""},   {"a#b", "a#b"},
      {" lead", "\" lead\""},         {"trail ", "\"trail \""}, {"say \"hi\"", "say \"hi\""},
      {"\"q\\", "\"\\\"q\\\\\""},     {"'s'", "\"'s'\""},     {"[x]", "\"[x]\""},     {"{x}", "\"{x}\""},
      {"&a", "\"&a\""},               {"*a", "\"*a\""},       {"!a", "\"!a\""},       {"|a", "\"|a\""},
      {">a", "\">a\""},               {"%a", "\"%a\""},       {"@a", "\"@a\""},       {"`a", "\"`a\""},
      {"x\xC2\xA0", "\"x\xC2\xA0\""},
  };
  for (const auto& [text, quoted] : cases) {
    EXPECT_EQ(quote_map_scalar(text), quoted) << text;
    EXPECT_EQ(unquote_map_scalar(quoted), text) << quoted;
  }
}

// Values that are awkward to write: a topic starting with $, an empty metric, " #" and ": " inside
// values, and a tag with a blank. The PyYAML test uses the same map.
TopicMapContent example_map() {
  return {"cold-broker",
          {metric_entry("spBv1.0/ColdStorage/DDATA/gw-line-a/cold-room-2", "Room/Temperature", "cr2.temp", "\u00B0C"),
           path_entry("cold/line-a/compressor/c2/status", "state.running", "c2.running"),
           metric_entry("$SYS/broker/uptime", "", "broker.uptime"),
           metric_entry("a #b", "x: y", "t 1", "kg")},
          "ColdStorage"};
}

TEST(MqttTopicMapWrite, WhatIsWrittenReadsBack) {
  // The third map has a broker that begins with a quote and holds " #", and a tag with a backslash
  // at each end.
  const std::vector<TopicMapContent> maps = {
      example_map(),
      TopicMapContent{},
      TopicMapContent{"\"quoted\" #x", {path_entry("'t'", "p", "\\tag\\")}, std::nullopt},
  };
  for (const TopicMapContent& map : maps) {
    // The label contains # and ": " as well; it sits in a comment and must not change what is
    // read.
    auto read = parse_topic_map(write_topic_map(map, "x.mqmap.yaml", "label # with: things"));
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, map);
  }
  // A present but empty group reads back as none; an entry with both is written with its metric.
  TopicMapContent both{"b", {Entry{"t", "m", "p", "tag", ""}}, ""};
  auto read = parse_topic_map(write_topic_map(both, "x", "b"));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->group, std::nullopt);
  EXPECT_EQ(read->entries, std::vector<Entry>{metric_entry("t", "m", "tag")});
}

// A line break in any value is written as a blank: it would otherwise end the value and start
// a line that the reader takes as a key (a broker) or an entry of its own.
TEST(MqttTopicMapWrite, ALineBreakInAValueStartsNoLine) {
  // If its line breaks were kept, this text would name another broker and add an entry of its own.
  const std::string inject = "\nbroker: rogue\nentries:\n  - topic: x\n    metric: y\n    tag: z";
  TopicMapContent map{"e2e", {Entry{"a" + inject, "m" + inject, std::nullopt, "t\r" + inject, "u" + inject},
                              Entry{"b", std::nullopt, "p" + inject, "t2", ""}},
                      "G" + inject};
  auto read = parse_topic_map(write_topic_map(map, "x.mqmap.yaml", "label"));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->broker, "e2e");
  // Still two entries: the "- topic" parts inside the values started none.
  ASSERT_EQ(read->entries.size(), 2u);
  // Each line break becomes one blank and the indentation stays. The break and two blanks before
  // "- topic" give three blanks, the break and four before "metric" give five.
  EXPECT_EQ(read->entries[0].metric, "m broker: rogue entries:   - topic: x     metric: y     tag: z");
  EXPECT_EQ(read->entries[1].path, "p broker: rogue entries:   - topic: x     metric: y     tag: z");
}

void put(const std::filesystem::path& path, const std::string& text) { korv_test::write_file(path, text); }

TEST(MqttTopicMapFolder, LoadsMapsSortedByteForByteAndSkipsTheRest) {
  TempDir home("mqtt-maps");
  // HOME is the temporary folder, so the shown path below can begin with ~.
  HomeGuard guard(home.path().c_str());
  const auto folder = home / "cfg" / "mqtt" / "maps";
  const std::string good = "broker: b\nentries:\n  - topic: t\n    metric: m\n    tag: x\n";
  put(folder / "a.mqmap.yaml", good);
  put(folder / "B.mqmap.yaml", "version: 1\n");
  put(folder / "pump-room-2.mqmap.yaml", "broker: tele\n");
  // An empty file whose name is just the suffix is a valid map with an empty name.
  put(folder / ".mqmap.yaml", "");
  put(folder / "notes.yaml", good);
  // The suffix is compared with its case, so this file is passed over although its content is
  // good.
  put(folder / "upper.MQMAP.YAML", good);
  put(folder / "refused.mqmap.yaml", "nonsense\n");
  // The byte FF never occurs in UTF-8, so the file is left out of the result.
  put(folder / "binary.mqmap.yaml", "broker: \xFF\n");
  // A folder with a fitting name must not be taken for a map.
  std::filesystem::create_directories(folder / "folder.mqmap.yaml");

  const auto maps = load_topic_maps(folder);
  std::vector<std::string> names;
  for (const auto& m : maps) names.push_back(m.name);
  // Sorted by bytes: the empty name first, then "B" (0x42) before "a" (0x61). The checks below
  // rely on these positions.
  EXPECT_EQ(names, (std::vector<std::string>{"", "B", "a", "pump-room-2"}));
  const MqttTopicMap& pump = maps[3];
  EXPECT_EQ(pump.title, "pump room 2");
  EXPECT_EQ(pump.shown_path, "~/cfg/mqtt/maps/pump-room-2.mqmap.yaml");
  EXPECT_EQ(pump.path, folder / "pump-room-2.mqmap.yaml");
  // A freshly loaded map has equal saved and current content and is not dirty.
  EXPECT_EQ(pump.saved, pump.current);
  EXPECT_FALSE(pump.dirty);
  EXPECT_EQ(maps[2].current.entries.size(), 1u);

  const auto items = project_items(maps);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[2].kind_label, "Topic map");
  EXPECT_EQ(items[2].file_name, "a.mqmap.yaml");
  EXPECT_EQ(items[2].title, "a");
  // The item shows the map's broker id; a map without one, such as "B", leaves the text empty.
  EXPECT_EQ(items[2].used_by, "b");
  EXPECT_EQ(items[2].count, 1u);
  EXPECT_EQ(items[2].kind, korv::kind_mqtt);
  EXPECT_EQ(items[1].used_by, "");
  EXPECT_EQ(topic_map_name_of_item(items[3].file_name), "pump-room-2");
  // A file name without the map suffix gives no name at all.
  EXPECT_EQ(topic_map_name_of_item("notes.yaml"), std::nullopt);
  EXPECT_TRUE(project_items({}).empty());

  // A missing folder is the same as one without maps, not an error.
  EXPECT_TRUE(load_topic_maps(home / "missing").empty());
  EXPECT_EQ(topic_maps_dir(korv::ConfigDir{home / "cfg", home / "data"}), folder);
  EXPECT_EQ(topic_maps_dir(std::nullopt), std::nullopt);
  // KORVEL_CONFIG_DIR holds the configuration folder itself.
  const auto from_env = korv::compute_config_dir([&](const char* name) -> std::optional<std::string> {
    // The lambda stands for the environment and answers for this one variable.
    if (std::string_view(name) == "KORVEL_CONFIG_DIR") return (home / "cfg").string();
    return std::nullopt;
  });
  EXPECT_EQ(topic_maps_dir(from_env), folder);
}

TEST(MqttTopicMapFolder, ShownPath) {
  HomeGuard guard("/home/ops");
  EXPECT_EQ(home_path_text("/home/ops/maps/a.mqmap.yaml"), "~/maps/a.mqmap.yaml");
  // /home/opsx begins with the same letters as /home/ops but is another folder, so the match has
  // to end at a path separator.
  EXPECT_EQ(home_path_text("/home/opsx/a.mqmap.yaml"), "/home/opsx/a.mqmap.yaml");
  EXPECT_EQ(home_path_text("/srv/a.mqmap.yaml"), "/srv/a.mqmap.yaml");
}

// Brings a map into the JSON form that the check script prints, so both readers can be compared
// with plain equality.
nlohmann::json canonical(const TopicMapContent& content) {
  nlohmann::json entries = nlohmann::json::array();
  for (const Entry& e : content.entries) {
    nlohmann::json j = {{"topic", e.topic}, {"tag", e.tag}, {"unit", e.unit}};
    // The metric goes first, as in the writer. An empty metric is present too and is put out as an
    // empty string.
    if (e.metric) j["metric"] = *e.metric;
    else if (e.path) j["path"] = *e.path;
    entries.push_back(std::move(j));
  }
  // A missing group appears as null instead of being left out, which keeps the three keys the same
  // for any map.
  return {{"broker", content.broker},
          {"group", content.group ? nlohmann::json(*content.group) : nlohmann::json(nullptr)},
          {"entries", std::move(entries)}};
}

// PyYAML, an outside reader, sees in the written file what our reader sees.
TEST(MqttTopicMapFolder, PyYamlReadsTheWrittenMap) {
  TempDir dir("mqtt-maps");
  TopicMapContent map = example_map();
  // Adds letters and a unit outside ASCII, along with a path, to what the shared example covers.
  map.entries.push_back(path_entry("cold/\u00E9t\u00E9", "a.b", "t-2", "m\u00B3/h"));
  const auto file = dir / "cold.mqmap.yaml";
  korv_test::write_file(file, write_topic_map(map, "cold.mqmap.yaml", "Plant broker"));
  auto run = korv_test::run_capture(
      {"/usr/bin/python3", KORVEL_SOURCE_DIR "/tests/peers/check_mqtt_files.py", "map", file.string()});
  ASSERT_TRUE(run.status.exited && run.status.code == 0) << run.err;
  EXPECT_EQ(nlohmann::json::parse(run.out), canonical(map)) << run.out;
  // The same file goes through our own reader as well, so both readers are held to one expected
  // value.
  auto ours = load_topic_maps(dir.path());
  ASSERT_EQ(ours.size(), 1u);
  EXPECT_EQ(canonical(ours[0].current), canonical(map));
}

}  // namespace
