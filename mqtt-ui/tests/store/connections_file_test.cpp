// The connections file: the writer's exact bytes, the strict reader's refusals with their
// positions, and saves that fail at each step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korv_test/temp_dir.hpp"
#include "store/connections_file.hpp"
#include "store/samples.hpp"

namespace {

using namespace mqtt::ui;
using korv_test::TempDir;

// Only what differs from the defaults is set, so safety, version and keep_alive_s reach
// example_text as "bench", 5 and 60 from MqttProfile itself. A member changed here must be changed
// by hand in example_text too, because the write, save and read tests compare the two.
MqttProfile example_profile() {
  MqttProfile p;
  p.id = "tele";
  p.name = "Telemetry broker";
  p.initials = "TB";
  p.color = "#C9912C";
  p.site = "line-a";
  p.url = "mqtt://localhost:1883";
  p.session_expiry_s = 3600;
  p.maximum_packet_size = 1048576;
  p.request_problem_info = true;
  p.send_topic_aliases = false;
  p.subs = {Sub{1, "#", 0, false, false, 0, "everything this client may see"}};
  return p;
}

// Compared as a whole string, so indentation, key order and the absence of a newline after the
// last brace are all part of the format. Optionals without a value stand as null instead of being
// left out, which keeps all 23 keys in the profile.
constexpr const char* example_text = R"({
  "version": 1,
  "connections": [
    {
      "id": "tele",
      "name": "Telemetry broker",
      "initials": "TB",
      "color": "#C9912C",
      "site": "line-a",
      "safety": "bench",
      "url": "mqtt://localhost:1883",
      "version": 5,
      "client_id": "",
      "clean": true,
      "session_expiry_s": 3600,
      "keep_alive_s": 60,
      "receive_maximum": null,
      "maximum_packet_size": 1048576,
      "topic_alias_maximum": null,
      "request_problem_info": true,
      "send_topic_aliases": false,
      "identity": {
        "kind": "anonymous"
      },
      "tls": null,
      "will": null,
      "sparkplug": {
        "on": true,
        "primary_host": null
      },
      "subs": [
        {
          "id": 1,
          "filter": "#",
          "qos": 0,
          "nl": false,
          "rap": false,
          "rh": 0,
          "note": "everything this client may see"
        }
      ],
      "sim": false
    }
  ]
})";

TEST(MqttConnectionsWrite, TheExampleByteForByte) {
  EXPECT_EQ(connections_json_text({example_profile()}), example_text);
  // An empty list closes on the line of its key; a line break between the brackets would fail
  // here.
  EXPECT_EQ(connections_json_text({}), "{\n  \"version\": 1,\n  \"connections\": []\n}");
}

TEST(MqttConnectionsWrite, NestedRecordsEscapesAndEmptyLists) {
  MqttProfile p = example_profile();
  p.safety = SafetyLevel::read_only;
  p.identity = Certificate{"~/c.pem", "~/c.key"};
  p.tls = Tls{false, "", "sni.example", "1.3"};
  // QoS 7 here and retain handling 9 in the subscription below lie outside MQTT's 0 to 2. The
  // writer passes such numbers through as they are and leaves judging them to others.
  p.will = Will{"w", "{\"a\":1}", 7, true, std::nullopt, 600};
  p.sparkplug = Sparkplug{false, "host-1"};
  // The id is the largest 32-bit unsigned value, which would come out as -1 if it passed through a
  // signed int. The note mixes characters that JSON must escape with two that it need not, 0x7f
  // and the slash.
  p.subs = {Sub{4294967295u, "a/\u00E9", 2, true, true, 9, "say \"hi\"\tnow\\ \x01\x1f\x7f/"}};
  p.sim = true;
  // Port 1884 differs from the 1883 in the URL, so finding 1884 anywhere in the text could only
  // mean that the override had leaked into it.
  p.broker_address_override = SocketAddress{std::array<std::uint8_t, 4>{127, 0, 0, 1}, 1884};
  const std::string text = connections_json_text({p});
  // The search accepts a match anywhere, so the longer fragments carry their line breaks and
  // indentation: that is what ties a member to its record and its depth.
  const auto has = [&](const char* part) { return text.find(part) != std::string::npos; };
  EXPECT_TRUE(has("\"safety\": \"read-only\","));
  EXPECT_TRUE(has("      \"identity\": {\n        \"kind\": \"certificate\",\n        \"cert\": \"~/c.pem\",\n"
                  "        \"key\": \"~/c.key\"\n      },"));
  EXPECT_TRUE(has("      \"tls\": {\n        \"verify\": false,\n        \"ca\": \"\",\n        \"sni\": \"sni.example\",\n"
                  "        \"min\": \"1.3\"\n      },"));
  EXPECT_TRUE(has("      \"will\": {\n        \"topic\": \"w\",\n        \"payload\": \"{\\\"a\\\":1}\",\n"
                  "        \"qos\": 7,\n        \"retain\": true,\n        \"delay_s\": null,\n"
                  "        \"expiry_s\": 600\n      },"));
  EXPECT_TRUE(has("\"primary_host\": \"host-1\""));
  EXPECT_TRUE(has("\"id\": 4294967295,"));
  EXPECT_TRUE(has("\"filter\": \"a/\u00E9\","));
  EXPECT_TRUE(has("\"note\": \"say \\\"hi\\\"\\tnow\\\\ \\u0001\\u001f\x7f/\""));
  EXPECT_TRUE(has("\"sim\": true\n    }\n  ]\n}"));
  EXPECT_FALSE(has("1884"));  // the in-memory override is never written

  MqttProfile user = example_profile();
  user.identity = Username{"ops"};
  user.subs.clear();
  // The same profile twice shows the comma and line break between two records, and that the writer
  // does not merge or refuse equal ids.
  const std::string user_text = connections_json_text({user, user});
  EXPECT_NE(user_text.find("\"kind\": \"username\",\n        \"user\": \"ops\"\n      },"), std::string::npos);
  EXPECT_NE(user_text.find("\"subs\": [],"), std::string::npos);
  EXPECT_NE(user_text.find("\n    },\n    {\n      \"id\": \"tele\","), std::string::npos);
}

TEST(MqttConnectionsSave, WritesThroughTheTemporaryFileAndNamesTheFailingStep) {
  TempDir dir("mqtt-store");
  // The test never creates this folder itself, so the first save has to make it before it can
  // write.
  const auto folder = dir / "mqtt";
  const auto file = folder / "connections.json";
  ASSERT_TRUE(connections_json({example_profile()}, file));
  EXPECT_EQ(korv_test::read_file(file), example_text);
  // The temporary file has to be gone after a successful save, which the move onto the final name
  // brings about.
  EXPECT_FALSE(std::filesystem::exists(folder / "connections.json.tmp"));
  // Without a path nothing is written and the save succeeds.
  EXPECT_TRUE(connections_json({example_profile()}, std::nullopt));

  // A directory standing where the temporary file belongs makes the save fail at its first write.
  // The error then names the temporary path, and the earlier connections.json keeps its bytes
  // because the move is never reached.
  std::filesystem::create_directory(folder / "connections.json.tmp");
  auto tmp = connections_json({}, file);
  ASSERT_FALSE(tmp);
  EXPECT_EQ(tmp.error(), (folder / "connections.json.tmp").string() + ": Is a directory");
  EXPECT_EQ(korv_test::read_file(file), example_text);
  std::filesystem::remove(folder / "connections.json.tmp");

  // A move that cannot replace the file names the file, and what stands there stays.
  const auto moved_dir = dir / "moved" / "mqtt";
  // A regular file cannot be renamed over a directory, so here the temporary file can be written
  // and only the last step fails. The inner folder makes the target non-empty, and its survival
  // shows that the save did not clear the way by deleting.
  std::filesystem::create_directories(moved_dir / "connections.json" / "inside");
  auto moved = connections_json({}, moved_dir / "connections.json");
  ASSERT_FALSE(moved);
  EXPECT_TRUE(moved.error().starts_with((moved_dir / "connections.json").string() + ": ")) << moved.error();
  EXPECT_TRUE(std::filesystem::is_directory(moved_dir / "connections.json" / "inside"));

  // No folder can be created beneath a regular file, so this save stops before the temporary file.
  // The error names the folder and not connections.json; only the path is compared, since the rest
  // is the system's wording.
  korv_test::write_file(dir / "blocker", "a file where the folder should be");
  auto blocked = connections_json({}, dir / "blocker" / "mqtt" / "connections.json");
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().starts_with((dir / "blocker" / "mqtt").string() + ": ")) << blocked.error();

  // The path is built from the first of the two directories. Without a configuration directory
  // there is no path, and the save above treats that as success.
  EXPECT_EQ(connections_path(korv::ConfigDir{dir / "c", dir / "d"}), dir / "c" / "mqtt" / "connections.json");
  EXPECT_EQ(connections_path(std::nullopt), std::nullopt);
}

}  // namespace

namespace {

using namespace mqtt::ui;

// A file with one profile whose text is `profile`.
std::string file_with(const std::string& profile) { return "{\"version\": 1, \"connections\": [" + profile + "]}"; }
// The closing brace is left off on purpose so that minimal_with can append members. These 75
// characters follow the 31 that file_with puts in front, and with the comma and space the first
// added member starts at column 109. Changing this text shifts the columns expected in the refusal
// cases.
const std::string minimal_profile = R"({"id": "a", "name": "A", "color": "#123456", "site": "s", "url": "mqtt://h")";
std::string minimal_with(const std::string& members) { return minimal_profile + ", " + members + "}"; }

TEST(MqttConnectionsRead, TheWrittenTextReadsBack) {
  auto read = read_connections_text(example_text);
  ASSERT_TRUE(read) << read.error().text(example_text);
  EXPECT_EQ(*read, std::vector<MqttProfile>{example_profile()});
  const auto samples = sample_mqtt_profiles();
  // The samples cover all three kinds of identity, with and without TLS, so the round trip passes
  // through each form of the identity record.
  auto again = read_connections_text(connections_json_text(samples));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, samples);
  auto empty = read_connections_text(connections_json_text({}));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(MqttConnectionsRead, AcceptedVariations) {
  // Unknown keys at every level, also given twice, the envelope's version 2, the identity's
  // kind after its user, keys an anonymous identity does not use, two profiles with one id.
  const std::string text = R"({"version": 2, "later": {"x": [1, 2]}, "later": 3, "connections": [)" +
                           minimal_with(R"("identity": {"user": "u", "kind": "username", "cert": 1, "cert": 2}, "newer": null, )"
                                        R"("newer": {}, "tls": {"verify": true, "x": 1, "x": 2})") +
                           ", " + minimal_with(R"("sparkplug": {"on": false, "y": 2, "y": 3}, "identity": {"kind": "anonymous", "user": "a", "user": "b"})") +
                           "]}";
  auto read = read_connections_text(text);
  ASSERT_TRUE(read) << read.error().text(text);
  // The size must be asserted before the two elements are indexed; an EXPECT would carry on into a
  // missing element.
  ASSERT_EQ(read->size(), 2u);
  EXPECT_EQ((*read)[0].identity, Identity{Username{"u"}});
  // Ids are not checked for uniqueness on reading, so code that looks a profile up by id may meet
  // two with the same one.
  EXPECT_EQ((*read)[0].id, (*read)[1].id);
  EXPECT_FALSE((*read)[1].sparkplug.on);
  // The next save writes version 1, all 23 keys, and none of the unknown ones.
  const std::string saved = connections_json_text(*read);
  EXPECT_TRUE(saved.starts_with("{\n  \"version\": 1,"));
  EXPECT_EQ(saved.find("later"), std::string::npos);
  EXPECT_EQ(saved.find("newer"), std::string::npos);
  EXPECT_NE(saved.find("\"will\": null,"), std::string::npos);
  // 127 levels of nesting inside an unknown key still read.
  const std::string deep = std::string(125, '[') + std::string(125, ']');
  // The envelope's own object counts as a level too: these 125 brackets open 126 levels, while the
  // 127 brackets in the next test open 128 and are refused.
  EXPECT_TRUE(read_connections_text("{\"version\": 1, \"deep\": " + deep + ", \"connections\": []}"));
}

TEST(MqttConnectionsRead, RefusalsNameTheirPlace) {
  // With the envelope object this makes 128 levels. The text before the brackets is 30 characters
  // long, so the refusal at column 157 falls on the 127th bracket, the one that opens the last
  // level. It is expected ahead of the type error that an array in place of a profile's id would
  // otherwise give.
  const std::string deep = std::string(127, '[') + std::string(127, ']');
  // Columns count from 1 and point at the last character read. For a duplicate key that is its
  // closing quote: 31 characters of envelope plus 16 up to the end of the second "id" give 47. For
  // a missing field it is the brace that closes the record, as in column 83. Empty input reports
  // column 0. An unknown first kind is refused before the second one can count as a duplicate.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {file_with(R"({"id": "a", "id": "b"})"), "duplicate field `id` at line 1 column 47"},
      {file_with(minimal_with(R"("later": 1, "url": "mqtt://g")")), "duplicate field `url` at line 1 column 125"},
      {file_with(minimal_with(R"("tls": {"verify": true, "verify": false})")), "duplicate field `verify` at line 1 column 140"},
      {file_with(minimal_with(R"("identity": {"kind": "anonymous", "kind": "username"})")), "duplicate field `kind` at line 1 column 148"},
      {file_with(minimal_with(R"("identity": {"kind": "username", "user": "a", "user": "b"})")), "duplicate field `user` at line 1 column 160"},
      {file_with(minimal_with(R"("identity": {"kind": "Anonymous", "kind": "anonymous"})")), "unknown variant `Anonymous`"},
      {"{\"version\": 1, \"version\": 1, \"connections\": []}", "duplicate field `version` at line 1 column 24"},
      {file_with(R"({"id": "a", "name": "A", "color": "#1", "site": "s"})"), "missing field `url` at line 1 column 83"},
      {file_with(minimal_with(R"("sparkplug": {})")), "missing field `on`"},
      {file_with(minimal_with(R"("sparkplug": null)")), "invalid type: null, expected struct Sparkplug"},
      {file_with(minimal_with(R"("safety": "Live")")), "unknown variant `Live`, expected one of `bench`, `live`, `read-only`"},
      {file_with(minimal_with(R"("identity": {"kind": "Username"})")),
       "unknown variant `Username`, expected one of `anonymous`, `username`, `certificate`"},
      {file_with(minimal_with(R"("keep_alive_s": 70000)")), "invalid value: integer `70000`, expected u16"},
      {file_with(minimal_with(R"("keep_alive_s": 60.0)")), "invalid type: floating point `60.0`, expected u16"},
      {file_with(minimal_with(R"("keep_alive_s": "60")")), "invalid type: string \"60\", expected u16"},
      {file_with(minimal_with(R"("subs": [{"id": 1, "filter": "#", "qos": -1}])")), "invalid value: integer `-1`, expected u8"},
      {file_with(R"({"id": "a", "name": "A", "initials": null})"), "invalid type: null, expected a string at line 1 column 72"},
      {"{\"version\": 1}", "missing field `connections` at line 1 column 14"},
      {"{\"connections\": []}", "missing field `version` at line 1 column 19"},
      {"[]", "invalid length 0, expected struct MqttConnectionsFile with 2 elements at line 1 column 2"},
      {"{\"version\": 1, \"connections\": " + deep + "}", "recursion limit exceeded at line 1 column 157"},
      {"\xEF\xBB\xBF{\"version\": 1, \"connections\": []}", "at line 1 column 1"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{\"version\": 1, \"connections\": [" + minimal_with("\"sim\": false") + ",]}", " at line 1 column"},
      {"{\"version\": 1, \"connections\": []} x", "trailing characters at line 1 column 35"},
      {"{\"version\": 1,\n \"connections\": [],\n}", "at line 3 column 1"},
  };
  for (const auto& [text, message] : cases) {
    auto read = read_connections_text(text);
    ASSERT_FALSE(read) << text;
    const std::string got = read.error().text(text);
    // Expected texts that begin with "at" fix only the position of a syntax error, wherever it
    // stands in the message. The others must match from the first character.
    if (message.starts_with(" at") || message.starts_with("at")) {
      EXPECT_NE(got.find(message), std::string::npos) << text << "\n  gave " << got;
    } else {
      EXPECT_TRUE(got.starts_with(message)) << text << "\n  gave " << got;
    }
    // Each refusal has to carry a position, also where the case above lists only the start of the
    // message.
    EXPECT_NE(got.find(" at line "), std::string::npos) << got;
  }
}

TEST(MqttConnectionsRead, FilesOnDisk) {
  TempDir dir("mqtt-store");
  const auto file = dir / "mqtt" / "connections.json";
  EXPECT_EQ(read_connections_json(std::nullopt).profiles.size(), 0u);
  // A file that does not exist is a normal first start: no profiles and no error. Callers tell it
  // from a damaged file by the error alone, since the profile list is empty in both cases.
  const ReadConnections missing = read_connections_json(file);
  EXPECT_TRUE(missing.profiles.empty());
  EXPECT_FALSE(missing.error);

  ASSERT_TRUE(connections_json({example_profile()}, file));
  const ReadConnections read = read_connections_json(file);
  EXPECT_FALSE(read.error);
  EXPECT_EQ(read.profiles, std::vector<MqttProfile>{example_profile()});

  korv_test::write_file(file, "");
  const ReadConnections empty = read_connections_json(file);
  EXPECT_TRUE(empty.profiles.empty());
  // The message joins the path, a colon and the parser's own text with its position. An empty file
  // is therefore an error, unlike a missing one.
  EXPECT_EQ(empty.error, file.string() + ": EOF while parsing a value at line 1 column 0");

  // The file has to go first, because a directory cannot be created under a name that a file still
  // holds.
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);
  const ReadConnections folder = read_connections_json(file);
  ASSERT_TRUE(folder.error);
  EXPECT_TRUE(folder.error->starts_with(file.string() + ": ")) << *folder.error;
}

}  // namespace
