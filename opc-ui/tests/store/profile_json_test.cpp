// The profile records: the exact text written, the reading rules, and the import's outcomes.
#include <gtest/gtest.h>

#include <string>

#include "store/connection_files.hpp"
#include "store/profile_json.hpp"

namespace opc::ui {
namespace {

const char* const example_workspace = R"({
  "version": 1,
  "sites": [
    "Unsorted"
  ],
  "profiles": [
    {
      "id": "line-3-plc",
      "name": "Line 3 PLC",
      "site": "Unsorted",
      "color": "#4FA25A",
      "url": "opc.tcp://host:4840/path",
      "keep_typed_host": true,
      "advertised_endpoint_url": null,
      "policy": "Basic256Sha256",
      "mode": "SignAndEncrypt",
      "login": {
        "kind": "Anonymous"
      },
      "safety": {
        "live_plant": false,
        "read_only": false,
        "confirm_writes": true,
        "read_back": true
      },
      "advanced": {
        "session_timeout_ms": 3600000,
        "request_timeout_ms": 10000,
        "publishing_ms": 500,
        "keep_alive_count": 10,
        "lifetime_count": 30,
        "max_message_mb": 16,
        "channel_lifetime_ms": 3600000,
        "reconnect_initial_ms": 1000,
        "reconnect_max_ms": 30000
      },
      "locale_ids": [
        "en"
      ],
      "password_missing": false,
      "last_trusted_thumbprint": null,
      "last_trusted_on": null
    }
  ]
})";

Profile line3() {
  Profile p = Profile::make_default();
  p.id = "line-3-plc";
  p.name = "Line 3 PLC";
  p.url = "opc.tcp://host:4840/path";
  return p;
}

TEST(ProfileText, ExampleWorkspaceIsWrittenAndReadBackByteForByte) {
  const std::vector<std::string> sites{"Unsorted"};
  const std::vector<Profile> profiles{line3()};
  EXPECT_EQ(workspace_json_text(sites, profiles), example_workspace);
  auto file = read_workspace_text(example_workspace);
  ASSERT_TRUE(file.has_value()) << file.error();
  EXPECT_EQ(file->profiles, profiles);
  EXPECT_EQ(workspace_json_text(file->sites, file->profiles), example_workspace);
}

TEST(ProfileText, EveryFieldSurvivesTheRoundTrip) {
  Profile p = line3();
  p.site = "Plant \"B\" / Süd";
  p.color = color_text(10, 0, 255);
  p.advertised_endpoint_url = "opc.tcp://plc:4840";
  p.policy = "Aes256_Sha256_RsaPss";
  p.mode = SecurityMode::Sign;
  p.login = CertificateLogin{"/c.der", "/k.pem"};
  p.safety = {true, true, false, false};
  p.advanced.keep_alive_count = 5;
  p.advanced.max_message_mb = 4294967295u;
  p.locale_ids = {};
  p.password_missing = true;
  p.last_trusted_thumbprint = "AB:CD";
  p.last_trusted_on = "2025-03-14T10:15:02Z";
  EXPECT_EQ(p.color, "#0A00FF");
  Profile u = line3();
  u.id = "u";
  u.login = UserNameLogin{"operator"};
  const std::vector<Profile> profiles{p, u};
  const std::string text = workspace_json_text({}, profiles);
  EXPECT_NE(text.find("\"sites\": [],"), std::string::npos);
  EXPECT_NE(text.find("\"locale_ids\": []"), std::string::npos);
  auto file = read_workspace_text(text);
  ASSERT_TRUE(file.has_value()) << file.error();
  EXPECT_EQ(file->profiles, profiles);
  EXPECT_EQ(workspace_json_text({}, file->profiles), text);
}

TEST(ProfileText, EmptyStoreAndExportLayout) {
  EXPECT_EQ(workspace_json_text({}, {}), "{\n  \"version\": 1,\n  \"sites\": [],\n  \"profiles\": []\n}");
  Profile p = line3();
  p.password_missing = true;
  const std::vector<Profile> profiles{p};
  const std::string text = export_json_text(std::vector<std::string>{"Unsorted"}, profiles);
  EXPECT_TRUE(text.starts_with("{\n  \"format\": \"opc-ui-connections\",\n  \"version\": 1,\n"));
  EXPECT_NE(text.find("\"password_missing\": false"), std::string::npos);
  auto read = read_export_text(text);
  ASSERT_TRUE(read.has_value()) << read.error();
  ASSERT_EQ(read->size(), 1u);
  EXPECT_FALSE((*read)[0].password_missing);
}

// Reads one profile as the only element of a workspace file.
std::expected<Profile, std::string> read_one(const std::string& profile) {
  auto file = read_workspace_text("{\"profiles\": [" + profile + "]}");
  if (!file) return std::unexpected(file.error());
  if (file->profiles.size() != 1) return std::unexpected(std::string("not one profile"));
  return file->profiles[0];
}

TEST(ProfileReading, MissingAndUnknownKeysAndDefaults) {
  auto empty = read_one("{}");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(*empty, Profile::make_default());

  auto parts = read_one(R"({"safety": {"read_only": true, "x": [1, {"y": null}]}, "advanced": {"keep_alive_count": 5},
                            "login": {"kind": "UserName"}, "later": {"deep": [1,2]}})");
  ASSERT_TRUE(parts.has_value()) << parts.error();
  EXPECT_EQ(parts->safety, (Safety{false, true, true, true}));
  Advanced a;
  a.keep_alive_count = 5;
  EXPECT_EQ(parts->advanced, a);
  EXPECT_EQ(parts->login, Login{UserNameLogin{""}});

  auto kind_last = read_one(R"({"login": {"user": "op", "extra": 1, "kind": "UserName"}})");
  ASSERT_TRUE(kind_last.has_value()) << kind_last.error();
  EXPECT_EQ(kind_last->login, Login{UserNameLogin{"op"}});

  auto anonymous = read_one(R"({"login": {"kind": "Anonymous", "user": "ignored"}})");
  ASSERT_TRUE(anonymous.has_value());
  EXPECT_EQ(anonymous->login, Login{AnonymousLogin{}});

  auto mode_object = read_one(R"({"mode": {"Sign": null}, "advertised_endpoint_url": null})");
  ASSERT_TRUE(mode_object.has_value()) << mode_object.error();
  EXPECT_EQ(mode_object->mode, SecurityMode::Sign);
  EXPECT_FALSE(mode_object->advertised_endpoint_url.has_value());

  auto positional = read_one(R"(["id-1", "Name", "Site"])");
  ASSERT_TRUE(positional.has_value()) << positional.error();
  EXPECT_EQ(positional->id, "id-1");
  EXPECT_EQ(positional->site, "Site");
  EXPECT_EQ(positional->color, "#4FA25A");

  auto max = read_one(R"({"advanced": {"max_message_mb": 4294967295}})");
  ASSERT_TRUE(max.has_value());
  EXPECT_EQ(max->advanced.max_message_mb, 4294967295u);

  auto cert = read_one(R"({"login": ["Certificate", "/c.der"]})");
  ASSERT_TRUE(cert.has_value()) << cert.error();
  EXPECT_EQ(cert->login, Login{(CertificateLogin{"/c.der", ""})});
}

TEST(ProfileReading, FaultsNameWhatWasExpected) {
  struct Case {
    const char* text;
    const char* starts;
  };
  const Case cases[] = {
      {R"({"name": "a", "name": "b"})", "duplicate field `name` at line 1 column"},
      {R"({"login": {"user": "op"}})", "missing field `kind`"},
      {R"({"login": {"kind": "username"}})", "unknown variant `username`, expected one of `Anonymous`, `UserName`, `Certificate`"},
      {R"({"mode": "sign"})", "unknown variant `sign`"},
      {R"({"advanced": {"max_message_mb": -1}})", "invalid value: integer `-1`, expected u32"},
      {R"({"advanced": {"max_message_mb": 1.5}})", "invalid type: floating point `1.5`, expected u32"},
      {R"({"advanced": {"max_message_mb": 4294967296}})", "invalid value: integer `4294967296`, expected u32"},
      {R"(5)", "invalid type: integer `5`, expected struct Profile"},
      {R"({"safety": "x"})", "invalid type: string \"x\", expected struct Safety"},
      {R"({"advanced": []})", ""},
      {R"({"login": 1})", "invalid type: integer `1`, expected internally tagged enum Login"},
      {R"({"login": {"kind": "UserName", "user": 1}})", "invalid type: integer `1`, expected a string"},
      {R"({"id": null})", "invalid type: null, expected a string"},
      {R"(["a","b","c","d","e",true,null,"p","None",{"kind":"Anonymous"},{},{},[],false,null,null,1])", "invalid length 17, expected"},
  };
  for (const Case& c : cases) {
    auto read = read_one(c.text);
    if (std::string(c.starts).empty()) {
      EXPECT_TRUE(read.has_value()) << c.text << ": " << read.error();
      continue;
    }
    ASSERT_FALSE(read.has_value()) << c.text;
    EXPECT_TRUE(read.error().starts_with(c.starts)) << c.text << "\n  gave: " << read.error();
    EXPECT_NE(read.error().find(" at line "), std::string::npos) << read.error();
  }
}

TEST(ProfileReading, SyntaxFaultsAndNesting) {
  EXPECT_TRUE(read_workspace_text("{\"profiles\": [").error().starts_with("EOF while parsing a value at line 1"));
  EXPECT_TRUE(read_workspace_text("{} {}").error().starts_with("trailing characters at line 1 column 4"));
  // The top object, the array and the profile count: 127 open containers at most.
  std::string deep = "{\"profiles\": [{\"x\": " + std::string(124, '[') + std::string(124, ']') + "}]}";
  EXPECT_TRUE(read_workspace_text(deep).has_value()) << read_workspace_text(deep).error();
  std::string deeper = "{\"profiles\": [{\"x\": " + std::string(125, '[') + std::string(125, ']') + "}]}";
  EXPECT_TRUE(read_workspace_text(deeper).error().starts_with("recursion limit exceeded")) << read_workspace_text(deeper).error();
  EXPECT_TRUE(read_workspace_text(R"({"sites": "x"})").error().starts_with("invalid type: string \"x\", expected a sequence"));
  EXPECT_TRUE(read_workspace_text("[]").has_value());
  EXPECT_TRUE(read_workspace_text("7").error().starts_with("invalid type: integer `7`, expected struct File"));
  auto exported = read_workspace_text(R"({"format": "opc-ui-connections", "profiles": [{"id": "a"}]})");
  ASSERT_TRUE(exported.has_value());
  EXPECT_EQ(exported->profiles.size(), 1u);
}

TEST(ProfileReading, ProfileTextOnItsOwn) {
  EXPECT_TRUE(read_profile_text(" {\"id\": \"x\"} \n").has_value());
  EXPECT_TRUE(read_profile_text("{} x").error().starts_with("trailing characters at line 1 column 4"));
}

TEST(Import, OutcomesInTheOrderOfTheChecks) {
  struct Case {
    const char* text;
    const char* outcome;  // "" for a list
    std::size_t count = 0;
  };
  const Case cases[] = {
      {"", "not a connections file: EOF while parsing a value at line 1 column 0"},
      {"  \n ", "not a connections file: EOF while parsing a value at line 2 column 1"},
      {R"({"format": "opc-ui-connections"} [])", "not a connections file: trailing characters at line 1 column 34"},
      {R"({"version": 1, "sites": [], "profiles": []})", "not an Korvel OPC UA connections file"},
      {R"([{"id": "a"}])", "not an Korvel OPC UA connections file"},
      {R"({"format": "OPC-UI-CONNECTIONS"})", "not an Korvel OPC UA connections file"},
      {R"({"format": " opc-ui-connections"})", "not an Korvel OPC UA connections file"},
      {R"({"format": 1})", "not an Korvel OPC UA connections file"},
      {R"({"format": "opc-ui-connections", "version": "1"})", "not a connections file: invalid type: string \"1\", expected u32"},
      {R"({"format": "opc-ui-connections", "profiles": [{"mode": "x"}]})", "not a connections file: unknown variant `x`, expected one of `None`, `Sign`, `SignAndEncrypt`"},
      {R"({"format": "opc-ui-connections", "version": 2})", "the file is version 2, this Korvel reads up to 1"},
      {R"({"format": "opc-ui-connections"})", "", 0},
      {R"({"format": "opc-ui-connections", "version": 0, "profiles": [{"id": ""}, {"id": " "}, {"id": "a"}, {"id": "a"}]})", "", 3},
  };
  for (const Case& c : cases) {
    auto outcome = read_export_text(c.text);
    if (std::string(c.outcome).empty()) {
      ASSERT_TRUE(outcome.has_value()) << c.text << ": " << outcome.error();
      EXPECT_EQ(outcome->size(), c.count) << c.text;
    } else {
      ASSERT_FALSE(outcome.has_value()) << c.text;
      EXPECT_EQ(outcome.error(), c.outcome) << c.text;
    }
  }
}

TEST(Import, RepeatedKeyTakesTheLastValue) {
  auto outcome = read_export_text(R"({"format": "opc-ui-connections", "profiles": [{"id": "a", "name": "first", "name": "second"}]})");
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  ASSERT_EQ(outcome->size(), 1u);
  EXPECT_EQ((*outcome)[0].name, "second");
  auto startup = read_workspace_text(R"({"profiles": [{"id": "a", "name": "first", "name": "second"}]})");
  ASSERT_FALSE(startup.has_value());
  EXPECT_TRUE(startup.error().starts_with("duplicate field `name` at line 1 column")) << startup.error();
}

}  // namespace
}  // namespace opc::ui
