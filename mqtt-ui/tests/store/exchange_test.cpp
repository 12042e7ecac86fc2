// Exchange-file entries: export, the import check with its refusals and note, and import with
// fresh ids; Python reads an exported entry as an outside reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "store/connections_file.hpp"
#include "store/exchange.hpp"
#include "store/profile_json.hpp"
#include "store/samples.hpp"

namespace {

using namespace mqtt::ui;
using nlohmann::json;

// Starts from the "broker" sample, so the user name identity, the site "cold" and the other
// settings stay. The tests below rely on those, and on TLS being absent so that it is exported as
// null.
MqttProfile user_profile() {
  MqttProfile p = sample_mqtt_profiles()[0];
  p.id = "x";
  p.name = "X";
  p.tls.reset();
  return p;
}

// The record's name and site are left unset, so whatever the check returns for them must have been
// read out of the fields text.
korv::ConnectionRecord record_of(const std::string& fields) {
  korv::ConnectionRecord r;
  r.kind = korv::kind_mqtt;
  r.fields_json = fields;
  return r;
}

TEST(MqttExchange, ExportLeavesOutTheSimulatorTheIdAndAnySecret) {
  // The second sample is the one with sim set; alone it gives an empty list and not an error.
  EXPECT_TRUE(export_connections({sample_mqtt_profiles()[1]}).empty());
  const auto records = export_connections(sample_mqtt_profiles());
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].id, "broker");
  EXPECT_EQ(records[0].name, "Plant broker");
  EXPECT_EQ(records[0].site, "cold");
  EXPECT_EQ(records[0].kind, korv::kind_mqtt);
  EXPECT_EQ(records[1].id, "tele");

  const auto one = export_connections({user_profile()});
  ASSERT_EQ(one.size(), 1u);
  const std::string& text = one[0].fields_json;
  EXPECT_EQ(text.find('\n'), std::string::npos);
  // Keys come in alphabetical order on one line, unlike the connections file, which starts with
  // the id and is indented.
  EXPECT_TRUE(text.starts_with("{\"clean\":true,\"client_id\":\"korvel-ops07\",\"color\":")) << text;
  EXPECT_NE(text.find("\"tls\":null"), std::string::npos);
  EXPECT_NE(text.find("\"identity\":{\"kind\":\"username\",\"user\":\"korv-ops\"}"), std::string::npos);
  const json fields = json::parse(text);
  EXPECT_FALSE(fields.contains("id"));
  EXPECT_FALSE(fields.contains("password"));
  // A profile has 23 keys in the connections file; the entry lacks only the id, which leaves 22.
  EXPECT_EQ(fields.size(), 22u);
  // What is exported imports as the same profile, with a new id.
  auto back = read_import_entry(text);
  ASSERT_TRUE(back) << back.error();
  MqttProfile expected = user_profile();
  // The id is not in the entry, so the reader leaves it empty and import_connection fills it
  // later.
  expected.id.clear();
  EXPECT_EQ(*back, expected);
}

TEST(MqttExchange, PythonSeesSortedKeysAndNoIdOrPassword) {
  korv_test::TempDir dir("mqtt-exchange");
  const auto entry = dir / "entry.json";
  korv_test::write_file(entry, export_connections({user_profile()})[0].fields_json);
  // nlohmann::json sorts object keys when it parses, so a C++ check on the parsed value could not
  // notice a wrong order in the text. The Python script reports the order from outside; the test
  // needs the interpreter at this path and the source tree in place.
  auto run = korv_test::run_capture(
      {"/usr/bin/python3", KORVEL_SOURCE_DIR "/tests/peers/check_mqtt_files.py", "entry", entry.string()});
  ASSERT_TRUE(run.status.exited && run.status.code == 0) << run.err;
  const json seen = json::parse(run.out);
  EXPECT_TRUE(seen["sorted"].get<bool>()) << run.out;
  const auto keys = seen["keys"].get<std::vector<std::string>>();
  EXPECT_EQ(keys, (std::vector<std::string>{"clean", "client_id", "color", "identity", "initials", "keep_alive_s",
                                            "maximum_packet_size", "name", "receive_maximum", "request_problem_info",
                                            "safety", "send_topic_aliases", "session_expiry_s", "sim", "site",
                                            "sparkplug", "subs", "tls", "topic_alias_maximum", "url", "version",
                                            "will"}));
}

TEST(MqttExchange, CheckRefusesWithASentenceOrAcceptsWithTheUrlAndNote) {
  const json base = {{"name", "Line A"}, {"color", "#112233"}, {"site", "s"}, {"url", "mqtt://h:1883"}};
  auto with = [&](json patch) {
    json v = base;
    // A patch member replaces the base member of the same name, so each case differs from an
    // acceptable entry in just the members it lists.
    for (auto& [k, val] : patch.items()) v[k] = val;
    return v.dump();
  };
  // The order of the checks shows in the third case: a blank name is reported before the simulator
  // flag. Spaces alone count as no name, and the URL scheme must match in lower case with both
  // slashes.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {with({{"sim", true}}), "the bench simulator is this machine's own"},
      {with({{"name", "   "}}), "no name"},
      {with({{"name", "   "}, {"sim", true}}), "no name"},
      {with({{"url", "MQTT://h"}}), "MQTT://h is not an mqtt:// or mqtts:// URL"},
      {with({{"url", "ws://h"}}), "ws://h is not an mqtt:// or mqtts:// URL"},
      {with({{"url", "mqtt:/h"}}), "mqtt:/h is not an mqtt:// or mqtts:// URL"},
      {"[1, 2", "not a broker profile: EOF while parsing a value"},
      {"\"text\"", "not a broker profile: invalid type: string \"text\", expected struct MqttProfile"},
      {with({{"keep_alive_s", -5}}), "not a broker profile: invalid value: integer `-5`, expected u16"},
      {R"({"name": "n", "color": "c", "site": "s"})", "not a broker profile: missing field `url`"},
      {R"({"name": "n", "name": "m"})", "not a broker profile: duplicate field `name`"},
  };
  for (const auto& [entry, message] : refused) {
    auto checked = check_import(record_of(entry));
    ASSERT_FALSE(checked) << entry;
    EXPECT_TRUE(checked.error().starts_with(message)) << entry << "\n  gave " << checked.error();
  }
  // "mqtt://" alone passes the check; an id holding a number is replaced; a password is dropped.
  for (const std::string& entry : {with({{"url", "mqtt://"}}), with({{"id", 42}}), with({{"password", "secret"}}),
                                   with({{"url", "mqtts://h"}, {"identity", {{"kind", "certificate"}, {"cert", "c"}, {"key", "k"}}}})}) {
    auto checked = check_import(record_of(entry));
    ASSERT_TRUE(checked) << entry << ": " << checked.error();
    EXPECT_FALSE(checked->note) << entry;
    // The check hands the entry text back unchanged, even with the numeric id or the password
    // still in it. Both disappear only when read_import_entry turns the text into a profile.
    EXPECT_EQ(checked->record.fields_json, entry);
  }
  auto user = check_import(record_of(with({{"identity", {{"kind", "username"}, {"user", "ops"}}}})));
  ASSERT_TRUE(user);
  EXPECT_EQ(user->summary, "mqtt://h:1883");
  EXPECT_EQ(user->record.name, "Line A");
  // Only a user name identity brings this note; the anonymous and certificate entries in the loop
  // above have none.
  EXPECT_EQ(user->note, "its password is not in the file: Connect asks for it");
  auto read = read_import_entry(with({{"id", 42}, {"password", "secret"}}));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->id, "");
  EXPECT_EQ(read->name, "Line A");
}

TEST(MqttExchange, ImportGivesFreeIdsAndSaves) {
  korv_test::TempDir dir("mqtt-exchange");
  const auto file = dir / "mqtt" / "connections.json";
  std::vector<MqttProfile> profiles;
  const std::vector<std::string> other_protocols = {"line-a"};
  const std::string entry = export_connections({user_profile()})[0].fields_json;

  EXPECT_EQ(import_connection(profiles, file, {}, entry), "x");
  // The id comes from the name, here "X" turned into "x". With "x" already in the list, the second
  // import counts on from 2.
  EXPECT_EQ(import_connection(profiles, file, {}, entry), "x-2");
  const std::string line_a = json{{"name", "Line A"}, {"color", "#1"}, {"site", "s"}, {"url", "mqtts://h"}}.dump();
  // Ids of other protocols count as taken too: "Line A" would become "line-a", which is in
  // other_protocols, so the result is "line-a-2". The last argument replaces the entry's own site.
  EXPECT_EQ(import_connection(profiles, file, other_protocols, line_a, "north"), "line-a-2");
  ASSERT_EQ(profiles.size(), 3u);
  EXPECT_EQ(profiles[0].site, "cold");
  EXPECT_EQ(profiles[2].site, "north");
  EXPECT_EQ(profiles[1].id, "x-2");
  const ReadConnections saved = read_connections_json(file);
  EXPECT_FALSE(saved.error);
  // Each import saves the whole list, so after three calls the file equals the list in memory,
  // order included.
  EXPECT_EQ(saved.profiles, profiles);

  // A refused entry changes nothing; a failed save returns its error and keeps the profile.
  EXPECT_EQ(import_connection(profiles, file, {}, "{}").error(), "not a broker profile: missing field `name` at line 1 column 2");
  EXPECT_EQ(profiles.size(), 3u);
  // Occupying the temporary file's name makes the save fail after the entry has been accepted.
  std::filesystem::create_directory(dir / "mqtt" / "connections.json.tmp");
  auto failed = import_connection(profiles, file, {}, entry);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), (dir / "mqtt" / "connections.json.tmp").string() + ": Is a directory");
  // The profile is added before the save and is not taken back, so the list now holds one more
  // profile than the file. A caller that sees the error must not assume that nothing was imported.
  EXPECT_EQ(profiles.size(), 4u);
  EXPECT_EQ(profiles.back().id, "x-3");
}

}  // namespace
