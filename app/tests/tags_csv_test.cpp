// The tags CSV as an outside reader sees it: a project opened from plant.yaml, its tags served
// by fake front ends, exported through ExportTags to a path the dialog answers, and read back
// with Python's csv module.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fmt/value_text.hpp"
#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "project/tags_csv.hpp"
#include "project/writer.hpp"
#include "workbench_bench.hpp"

namespace {

using wb_test::Bench;

// Each of these tags is on unit 1, so only the register tells their addresses apart. The empty
// fourth member is the engineering unit, which is why their eu column is expected empty.
korv::Tag modbus_tag(std::string id, std::string label, std::string connection, std::uint16_t reg) {
  return korv::Tag{std::move(id), std::move(label), std::move(connection), "", {korv::ModbusAddress{1, reg}}};
}

// The parameter has the field's own variant type, so the call picks the alternative: true stays a
// bool, std::int64_t{7} an integer and 1.0 a double. The status keeps its default, which the rows
// below expect to read as good.
korv::TagValue value(decltype(korv::TagValue::value) v, std::int64_t time_ms, bool stale = false) {
  korv::TagValue t;
  t.value = std::move(v);
  t.time_ms = time_ms;
  t.stale = stale;
  return t;
}

TEST(TagsCsv, PythonReadsEveryRowExactly) {
  korv_test::TempDir dir("korvel-tags-csv");
  Bench b;
  korv::ConnectionEntry linea = shell_test::entry("linea", korv::kind_modbus);
  linea.name = "Line A";
  korv::ConnectionEntry off = shell_test::entry("cold", korv::kind_modbus, korv::ConnStatus::offline);
  korv::ConnectionEntry broker = shell_test::entry("broker", korv::kind_mqtt);
  broker.name = "Broker, main";
  // The Modbus connections go to the front end at index 0 and the MQTT one to index 2. No front
  // end lists "nowhere", the connection of the last tag, so that tag gets no row in the export.
  b.fes[0]->entries = {linea, off};
  b.fes[2]->entries = {broker};

  korvel::Project project;
  project.name = "Plant";
  // One tag for each case: an integer too large for a double, a label that looks like a formula, a
  // comma, quotes with a stale value, no value yet, an offline connection and an unknown
  // connection.
  project.tags = {modbus_tag("big", "Counter", "linea", 1),
                  modbus_tag("formula", "=1+1", "linea", 2),
                  korv::Tag{"pump", "Pump, north", "broker", "\xC2\xB0""C", {korv::MqttAddress("plant/pump")}},
                  modbus_tag("old", "Old \"reading\"", "linea", 3),
                  modbus_tag("nothing", "Nothing yet", "linea", 4),
                  modbus_tag("offline", "Cold room", "cold", 5),
                  modbus_tag("elsewhere", "Not here", "nowhere", 6)};
  const std::int64_t t = 1'700'000'000'123;
  // 9007199254740993 is 2^53 + 1, which a double cannot hold; it would come back as ...992 if the
  // export passed integers through floating point. The tags "nothing" and "offline" are given no
  // value on purpose.
  b.fes[0]->values = {{"big", value(std::int64_t{9007199254740993}, t)},
                      {"formula", value(true, t)},
                      {"old", value(1.0, t, true)}};
  b.fes[2]->values = {{"pump", value(21.5, t)}};

  // Open the project from plant.yaml, so its display name has no ".korv.yaml".
  const auto plant = dir / "plant.yaml";
  korv_test::write_file(plant, korvel::write_project_text(project));
  // The dialog's answer is pushed before the action runs, so that it is there when the dialog
  // asks.
  b.dialogs->push(std::optional<std::string>(plant.string()));
  b.app().run_action(korvel::action::OpenProject{});
  ASSERT_TRUE(b.settle_dialog());
  ASSERT_EQ(b.app().toast_slot->title, "Project opened") << b.app().toast_slot->detail;

  const auto csv = dir / "out.tags.csv";
  b.dialogs->push(std::optional<std::string>(csv.string()));
  b.app().run_action(korvel::action::ExportTags{});
  ASSERT_TRUE(b.settle_dialog());
  // The name offered is not the project file.
  EXPECT_EQ(b.dialogs->asked().back().default_name, "plant.tags.csv");
  EXPECT_EQ(b.dialogs->asked().back().title, "Export the tags");
  EXPECT_EQ(b.app().toast_slot->title, "Tags exported");

  const std::string text = korv_test::read_file(csv);
  // Every line ends in CR LF, the last one too.
  ASSERT_TRUE(text.ends_with("\r\n"));
  std::size_t lines = 0;
  // The condition moves at to the next '\n' and ++at steps over it, so no newline is counted
  // twice. No label here contains a line break, so newlines and records are equal in number.
  for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; ++at, ++lines)
    EXPECT_EQ(text[at - 1], '\r') << at;
  EXPECT_EQ(lines, 7u);  // the header and six listed tags

  const auto script = dir / "read.py";
  // newline='' leaves the line ends to the csv module. The rows come back as JSON, so commas and
  // quotes inside a field survive the trip through standard output.
  korv_test::write_file(script,
                        "import csv, json, sys\n"
                        "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                        "    print(json.dumps(list(csv.reader(f))))\n");
  auto run = korv_test::run_capture({"/usr/bin/python3", script.string(), csv.string()});
  ASSERT_TRUE(run.status.exited && run.status.code == 0) << run.err;
  const auto rows = nlohmann::json::parse(run.out).get<std::vector<std::vector<std::string>>>();
  // The expected time comes from the same kind of call a reader of the code would use, so this
  // test pins which instant is written, not how the text is laid out.
  const std::string at = korvel::utc_datetime_text(t);
  const std::vector<std::vector<std::string>> expected = {
      {"tag", "connection", "protocol", "address", "value", "eu", "quality", "updated"},
      {"Counter", "Line A", "Modbus", "@big", "9007199254740993", "", "good", at},
      {"=1+1", "Line A", "Modbus", "@formula", "1", "", "good", at},
      {"Pump, north", "Broker, main", "MQTT", "@pump", "21.5", "\xC2\xB0""C", "good", at},
      {"Old \"reading\"", "Line A", "Modbus", "@old", "1", "", "stale", at},
      {"Nothing yet", "Line A", "Modbus", "@nothing", "", "", "", ""},
      {"Cold room", "Name of cold", "Modbus", "@offline", "", "", "offline", ""},
  };
  // Rows must come in the project's tag order. The bool true reads as 1, the stale 1.0 keeps its
  // value and time, and a tag with no value leaves quality and time empty unless its connection is
  // offline.
  EXPECT_EQ(rows, expected);
  // The formula-like label is written as it is; the comma and the quotes are quoted.
  EXPECT_NE(text.find("\r\n=1+1,Line A,"), std::string::npos);
  // These look at the raw bytes, because the csv reader has already removed the quoting from the
  // rows compared above.
  EXPECT_NE(text.find("\r\n\"Pump, north\",\"Broker, main\",MQTT,"), std::string::npos);
  EXPECT_NE(text.find("\r\n\"Old \"\"reading\"\"\",Line A,"), std::string::npos);
}

TEST(TagsCsv, FieldsValuesAndDefaultNames) {
  struct Field {
    const char* in;
    const char* out;
  } fields[] = {{"=1+1", "=1+1"}, {"+1", "+1"},  {"@x", "@x"},          {"Pump, north", "\"Pump, north\""},
                {"A\"B", "\"A\"\"B\""}, {"a\rb", "\"a\rb\""}, {"a\nb", "\"a\nb\""}, {"", ""}};
  // A comma, a quote, CR or LF puts the field in quotes, and an inner quote is doubled: A"B
  // becomes "A""B". A leading =, + or @ changes nothing, and an empty field stays empty without
  // quotes.
  for (const auto& f : fields) EXPECT_EQ(korvel::csv_field(f.in), f.out) << f.in;

  struct Value {
    decltype(korv::TagValue::value) v;
    const char* text;
  } values[] = {{true, "1"},        {false, "0"},  {std::int64_t{7}, "7"},
                {std::int64_t{-9007199254740993}, "-9007199254740993"},
                {21.5, "21.5"},     {1.0, "1"},    {1e21, "1000000000000000000000"},
                {std::numeric_limits<double>::quiet_NaN(), "NaN"},
                {std::numeric_limits<double>::infinity(), "inf"},
                {-std::numeric_limits<double>::infinity(), "-inf"}};
  // Whole doubles lose their decimals (1.0 gives 1) and large ones are written out in digits, not
  // with an exponent: 1e21 gives a 1 and 21 zeros.
  for (const auto& v : values) {
    korv::TagLiveValue live;
    live.state = value(v.v, 0);
    EXPECT_EQ(korvel::csv_value_text(live), v.text) << v.text;
  }
  korv::TagLiveValue live;
  // The first element names the pair type and the braces after it convert to that. The value stays
  // 1.0 throughout, so the word can only come from the status.
  for (auto [status, word] : {std::pair{0, "good"}, {1, "uncertain"}, {2, "bad"}, {3, "idle"}}) {
    korv::TagValue v = value(1.0, 0);
    v.status = static_cast<korv::ValueStatus>(status);
    live.state = v;
    EXPECT_EQ(korvel::csv_quality_text(live), word);
  }

  struct Name {
    const char* display;
    const char* offered;
  } names[] = {{"untitled.korv.yaml", "untitled.tags.csv"},
               {"plant-floor.korv.yaml", "plant-floor.tags.csv"},
               {"plant.yaml", "plant.tags.csv"},
               {"plant.yml", "plant.tags.csv"},
               {"plant", "plant.tags.csv"}};
  // The endings .korv.yaml, .yaml and .yml are replaced as a whole, while a name without one of
  // them simply gets .tags.csv added.
  for (const auto& n : names) EXPECT_EQ(korvel::tags_csv_default_name(n.display), n.offered) << n.display;

  // A project without tags gives the header line alone.
  Bench b;
  // The list is emptied first because the bench's App may start with tags of its own.
  b.app().project.project.tags.edit().clear();
  EXPECT_EQ(korvel::tags_csv_text(b.app()), std::string(korvel::tags_csv_header) + "\r\n");
}

}  // namespace
