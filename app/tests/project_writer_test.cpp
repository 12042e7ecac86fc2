// Writing project files and the built-in demo project.
#include <gtest/gtest.h>

#include <cmath>

#include "project/demo_project.hpp"
#include "project/reader.hpp"
#include "project/writer.hpp"

namespace korvel {
namespace {

using korv::ModbusAddress;
using korv::MqttAddress;
using korv::OpcUaAddress;

// Pins the exact text the writer gives for chosen values, then reads that text back to show that
// nothing was lost. A hand-written file goes the opposite way, from reader to writer, and comes
// out in the standard layout. The built-in demo is compared both as text and as tables, so a
// change to it has to be made in the expected tables here too. The helper supplies a plain MQTT
// tag whose id and label are the only parts that vary.
Tag mqtt_tag(std::string id, std::string label) {
  return Tag{std::move(id), std::move(label), "broker", "", TagAddress{MqttAddress("a/b")}};
}

// A parse failure is recorded and an empty project returned, so the caller goes on and its own
// comparisons fail too. EXPECT is used because ASSERT can't return from a function with a result.
// The error is rendered only on failure, as gtest evaluates the streamed message only then.
Project read_back(const std::string& text) {
  auto p = parse_project_text(text);
  EXPECT_TRUE(p) << text << "\n" << p.error().render();
  return p ? *p : Project{};
}

TEST(ProjectWriter, Layout) {
  // Empty lists leave no key behind: there is no "sites:", "tags:" or "pairs:" line.
  EXPECT_EQ(write_project_text(Project{"Untitled", {}, {}, {}}), "# Korvel project\nversion: 1\nname: Untitled\n");

  // The site's name is quoted because sites are written in braces, where a comma would end the
  // value. The same text as a tag's label stands on its own line and needs no quotes.
  Project p{"North, \"plant\"", {{"nw", "Plant, north"}}, {}, {}};
  // Plain 1.5 would read as a number, so the id is quoted.
  p.tags.push_back(mqtt_tag("1.5", "Plant, north"));
  p.tags.push_back(mqtt_tag("t", "Yes"));
  // Starting with a digit is not enough to be quoted, since the whole text is no number.
  p.tags.push_back(mqtt_tag("u", "3rd floor"));
  // A plain YAML value loses its trailing space, so this one needs quotes.
  p.tags.push_back(mqtt_tag("v", "ends "));
  p.tags.push_back(mqtt_tag("w", "a\tb"));
  p.tags.push_back(mqtt_tag("x", "\xEF\xBB\xBFx"));
  p.tags.push_back(mqtt_tag("same", "same"));
  // Both numbers are the largest their types hold. The unit text is quoted but keeps its degree
  // sign as UTF-8, unlike the byte order mark above, which is escaped.
  p.tags.push_back(Tag{"m", "m", "linea", "\xC2\xB0" "C", TagAddress{ModbusAddress{255, 65535}}});
  p.tags.push_back(Tag{"o", "o", "wtp", "", TagAddress{OpcUaAddress{"nsu=urn:x;s=A"}}});
  // An empty metric is still written, as metric: "", because without the line the address would
  // read back as a plain topic.
  p.tags.push_back(Tag{"q", "q", "broker", "", TagAddress{MqttAddress::sparkplug_metric("t", "")}});
  // The label equals the id, via is empty and there is no tolerance, so only three lines remain.
  p.pairs.push_back(Pair{"g", "g", "t", "u", "", std::nullopt});
  // Small tolerances are written out in decimal digits, without an exponent.
  p.pairs.push_back(Pair{"h", "H", "t", "u", "via", 0.0000001});
  p.pairs.push_back(Pair{"i", "i", "t", "u", "", -0.0});
  // A label is left out only when it equals its own pair's id; matching the id of the pair before
  // doesn't count. The whole number 2.0 is written as 2.
  p.pairs.push_back(Pair{"j", "i", "t", "u", "", 2.0});
  const std::string text = write_project_text(p);
  EXPECT_EQ(text,
            "# Korvel project\n"
            "version: 1\n"
            "name: \"North, \\\"plant\\\"\"\n"
            "sites:\n"
            "  - { id: nw, name: \"Plant, north\" }\n"
            "tags:\n"
            "  - id: \"1.5\"\n    label: Plant, north\n    connection: broker\n    topic: a/b\n"
            "  - id: t\n    label: \"Yes\"\n    connection: broker\n    topic: a/b\n"
            "  - id: u\n    label: 3rd floor\n    connection: broker\n    topic: a/b\n"
            "  - id: v\n    label: \"ends \"\n    connection: broker\n    topic: a/b\n"
            "  - id: w\n    label: \"a\\tb\"\n    connection: broker\n    topic: a/b\n"
            "  - id: x\n    label: \"\\uFEFFx\"\n    connection: broker\n    topic: a/b\n"
            "  - id: same\n    connection: broker\n    topic: a/b\n"
            "  - id: m\n    connection: linea\n    unit: 255\n    reg: 65535\n    eu: \"\xC2\xB0" "C\"\n"
            "  - id: o\n    connection: wtp\n    node: nsu=urn:x;s=A\n"
            "  - id: q\n    connection: broker\n    topic: t\n    metric: \"\"\n"
            "pairs:\n"
            "  - id: g\n    source: t\n    published: u\n"
            "  - id: h\n    label: H\n    source: t\n    published: u\n    via: via\n    tolerance: 0.0000001\n"
            "  - id: i\n    source: t\n    published: u\n    tolerance: -0\n"
            "  - id: j\n    label: i\n    source: t\n    published: u\n    tolerance: 2\n");
  const Project back = read_back(text);
  EXPECT_EQ(back, p);
  EXPECT_EQ(write_project_text(back), text);
}

// Saving replaces the user's comment with the fixed header, puts version first, drops needless
// quotes and empty texts, and turns the tag in braces into block lines. The label "a" goes too, as
// it repeats the id.
TEST(ProjectWriter, SavingNormalisesAHandWrittenFile) {
  const std::string hand =
      "# my notes\nname: 'Plant'\nversion: 1\n\ntags:\n  - { id: a, label: a, connection: c, topic: t, eu: '' }\n"
      "pairs:\n  - id: p\n    via: ''\n    source: a\n    published: a\n";
  const std::string text = write_project_text(read_back(hand));
  EXPECT_EQ(text,
            "# Korvel project\nversion: 1\nname: Plant\ntags:\n  - id: a\n    connection: c\n    topic: t\n"
            "pairs:\n  - id: p\n    source: a\n    published: a\n");
}

TEST(DemoProject, TextAndTables) {
  const std::string text(builtin_demo_text());
  const ProjectDoc doc = builtin_demo_project();
  EXPECT_EQ(write_project_text(doc.project), text);
  EXPECT_EQ(write_project_text(read_back(write_project_text(doc.project))), text);
  EXPECT_EQ(doc.file_name, "plant-floor.korv.yaml");
  // The demo has a file name to show but no path, and starts without unsaved changes.
  EXPECT_FALSE(doc.path);
  EXPECT_FALSE(doc.dirty);

  const Project& p = doc.project;
  EXPECT_EQ(p.name, "Plant floor");
  const std::vector<Site> sites = {{"bench", "Bench"},
                                   {"cold", "Cold storage plant"},
                                   {"wtp", "Water treatment plant"},
                                   {"pkg", "Packaging line 2"},
                                   {"irr", "Irrigation farm"}};
  EXPECT_EQ(p.sites, sites);

  const std::string cold = "spBv1.0/ColdStorage/DDATA/gw-line-a/";
  // The casts are needed because braces refuse to narrow an int to the smaller address types.
  const auto mb = [](int u, int r) { return TagAddress{ModbusAddress{std::uint8_t(u), std::uint16_t(r)}}; };
  const auto mq = [&](std::string room, std::string metric) {
    return TagAddress{MqttAddress::sparkplug_metric(cold + room, metric)};
  };
  const std::string degrees = "\xC2\xB0" "C";
  // The comparison includes the order. The first ten tags form five couples, each a direct reading
  // followed by its MQTT copy; the last two belong to no pair.
  const std::vector<Tag> tags = {
      {"cr1.temp", "cold_room_1.temp", "linea", degrees, mb(1, 0)},
      {"cr1.temp.mq", "cold_room_1.temp@broker", "broker", degrees, mq("cold-room-1", "temp_room")},
      {"cr3.temp", "cold_room_3.temp", "linea", degrees, mb(3, 0)},
      {"cr3.temp.mq", "cold_room_3.temp@broker", "broker", degrees, mq("cold-room-3", "temp_room")},
      {"cr2.energy", "cold_room_2.energy", "linea", "kWh", mb(2, 12)},
      {"cr2.energy.mq", "cold_room_2.energy@broker", "broker", "kWh", mq("cold-room-2", "energy_total")},
      {"ante.temp", "antechamber.temp", "linea", degrees, mb(4, 0)},
      {"ante.temp.mq", "antechamber.temp@broker", "broker", degrees, mq("antechamber", "temp_room")},
      {"p101.speed", "intake.p101.speed", "wtp", "r/min",
       TagAddress{OpcUaAddress{"nsu=urn:example:water-plant;s=Intake.P101.Speed"}}},
      {"p101.speed.mq", "intake.p101.speed@telemetry", "tele", "r/min",
       TagAddress{MqttAddress::json_path("wtp/intake/p101", "$.speed")}},
      {"t301.level", "storage.t301.level", "wtp", "m",
       TagAddress{OpcUaAddress{"nsu=urn:example:water-plant;s=Storage.T301.Level"}}},
      {"irr.flow", "irrigation.flow", "irr", "L/min", mb(1, 1)},
  };
  EXPECT_EQ(p.tags, tags);

  const std::string line_a = "Line-A edge gateway \xC2\xB7 Modbus RTU over TCP \xE2\x86\x92 Sparkplug B";
  const std::vector<Pair> pairs = {
      {"g1", "Cold room 1 temperature", "cr1.temp", "cr1.temp.mq", line_a, 0.1},
      {"g2", "Cold room 3 temperature", "cr3.temp", "cr3.temp.mq", line_a, 0.1},
      {"g3", "Cold room 2 energy", "cr2.energy", "cr2.energy.mq", line_a, 0.5},
      {"g4", "Antechamber temperature", "ante.temp", "ante.temp.mq", line_a, 0.1},
      {"g5", "Pump P-101 speed", "p101.speed", "p101.speed.mq",
       "SCADA MQTT bridge \xC2\xB7 OPC UA subscription \xE2\x86\x92 JSON every 1 s", 2.0},
  };
  EXPECT_EQ(p.pairs, pairs);

  // Only the degree sign, the JSON path and the two gateway paths stand quoted.
  std::size_t quoted_lines = 0;
  // Each step goes from an opening quote past its closing one, so 12 quoted values count as 12,
  // not 24. This relies on the demo having no escaped quote inside a value.
  for (std::size_t at = text.find('"'); at != std::string::npos; at = text.find('"', text.find('"', at + 1) + 1)) {
    ++quoted_lines;
  }
  // Six temperature tags carry the degree sign, one tag has the JSON path, and five pairs have a
  // via text, four of them the same one.
  EXPECT_EQ(quoted_lines, 6u + 1u + 5u);
}

}  // namespace
}  // namespace korvel
