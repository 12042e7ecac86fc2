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

// Pairs one filled-in profile with the exact JSON expected for it, and measures the connections
// writer against that pair. The first test compares whole strings, the second varies the profile
// and looks for fragments, and the third writes to a temporary folder and makes single steps fail.
// Profile and text are shared by the byte comparison and the save test, so a new field or a
// changed default must be entered in both. The tests keep no state between them.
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

// Members that example_profile leaves alone appear here with their defaults, such as "safety":
// "bench", "version": 5 and "keep_alive_s": 60, and unset optionals appear as null instead of
// being left out. The text ends at the closing brace with no newline after it.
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
  // An empty list stays on one line as [], while a filled one puts each record on its own lines.
  EXPECT_EQ(connections_json_text({}), "{\n  \"version\": 1,\n  \"connections\": []\n}");
}

TEST(MqttConnectionsWrite, NestedRecordsEscapesAndEmptyLists) {
  MqttProfile p = example_profile();
  p.safety = SafetyLevel::read_only;
  p.identity = Certificate{"~/c.pem", "~/c.key"};
  p.tls = Tls{false, "", "sni.example", "1.3"};
  // A QoS of 7 lies outside MQTT's 0 to 2, as does the retain handling value 9 in the subscription
  // below. Both are expected back unchanged, so the writer does no range checks.
  p.will = Will{"w", "{\"a\":1}", 7, true, std::nullopt, 600};
  p.sparkplug = Sparkplug{false, "host-1"};
  p.subs = {Sub{4294967295u, "a/\u00E9", 2, true, true, 9, "say \"hi\"\tnow\\ \x01\x1f\x7f/"}};
  p.sim = true;
  p.broker_address_override = SocketAddress{std::array<std::uint8_t, 4>{127, 0, 0, 1}, 1884};
  const std::string text = connections_json_text({p});
  // Fragments that begin with spaces or contain line breaks also fix the nesting depth and the
  // order of the keys.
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

  // The same profile is passed twice to show the separator between two records. The writer does
  // not object to the repeated id.
  MqttProfile user = example_profile();
  user.identity = Username{"ops"};
  user.subs.clear();
  const std::string user_text = connections_json_text({user, user});
  EXPECT_NE(user_text.find("\"kind\": \"username\",\n        \"user\": \"ops\"\n      },"), std::string::npos);
  EXPECT_NE(user_text.find("\"subs\": [],"), std::string::npos);
  EXPECT_NE(user_text.find("\n    },\n    {\n      \"id\": \"tele\","), std::string::npos);
}

TEST(MqttConnectionsSave, WritesThroughTheTemporaryFileAndNamesTheFailingStep) {
  TempDir dir("mqtt-store");
  const auto folder = dir / "mqtt";
  const auto file = folder / "connections.json";
  // Nothing here creates the mqtt folder first, so the save has to make it.
  ASSERT_TRUE(connections_json({example_profile()}, file));
  EXPECT_EQ(korv_test::read_file(file), example_text);
  EXPECT_FALSE(std::filesystem::exists(folder / "connections.json.tmp"));
  // Without a path nothing is written and the save succeeds.
  EXPECT_TRUE(connections_json({example_profile()}, std::nullopt));

  // A directory under the temporary name makes opening that file fail. This comes before the real
  // file is replaced, so its old text must survive.
  std::filesystem::create_directory(folder / "connections.json.tmp");
  auto tmp = connections_json({}, file);
  ASSERT_FALSE(tmp);
  EXPECT_EQ(tmp.error(), (folder / "connections.json.tmp").string() + ": Is a directory");
  EXPECT_EQ(korv_test::read_file(file), example_text);
  std::filesystem::remove(folder / "connections.json.tmp");

  // A plain file in the parent's place makes creating the folder fail. Only the path prefix is
  // compared, as the rest is the system's own wording.
  korv_test::write_file(dir / "blocker", "a file where the folder should be");
  auto blocked = connections_json({}, dir / "blocker" / "mqtt" / "connections.json");
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().starts_with((dir / "blocker" / "mqtt").string() + ": ")) << blocked.error();

  // The path is built from the first of the two directories. Without a configuration directory
  // there is no path, which the save above accepts as nothing to do.
  EXPECT_EQ(connections_path(korv::ConfigDir{dir / "c", dir / "d"}), dir / "c" / "mqtt" / "connections.json");
  EXPECT_EQ(connections_path(std::nullopt), std::nullopt);
}

}  // namespace
