// The saved connections file as outside programs see it: Python's json reads what was written,
// failed saves leave the old file's bytes (sha256sum) as they were, and an unreadable file is
// kept aside before the next save replaces it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "korv/file_moves.hpp"
#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "store/connections_file.hpp"
#include "store/profile_json.hpp"
#include "store/samples.hpp"

namespace {

using namespace mqtt::ui;
using nlohmann::json;
namespace fs = std::filesystem;

// Saves connection files with connections_json into temporary folders and looks at them with
// outside programs as well as with read_connections_json. run_ok runs a command, records a failure
// unless it exits with code 0, and returns what it printed; sha256 builds on it to compare a file
// before and after a failed save. The tests go from a good save, through saves blocked by folders,
// to a broken file that korv::keep_broken_file moves away before a new save.
std::string run_ok(std::vector<std::string> argv) {
  auto run = korv_test::run_capture(std::move(argv));
  EXPECT_TRUE(run.status.exited && run.status.code == 0) << run.err;
  return run.out;
}

// sha256sum prints 64 hex digits and then the file name; the cut keeps the digest alone.
std::string sha256(const fs::path& file) { return run_ok({"sha256sum", file.string()}).substr(0, 64); }

std::vector<MqttProfile> profiles_to_save() {
  auto profiles = sample_mqtt_profiles();
  // A quote, a tab and a control character need escapes in JSON, while the accented letter and the
  // slash are there to survive unchanged. The blank after \x01 ends the hex escape, which would
  // otherwise take in following hex digits.
  profiles[0].subs[0].note = "quote \" tab \t \u00E9 \x01 slash /";
  profiles[1].name = "";
  return profiles;
}

TEST(MqttStoreFiles, PythonReadsTheWrittenValuesAndKeyOrder) {
  korv_test::TempDir dir("mqtt-store");
  // The test does not make the mqtt folder itself, so the save has to.
  const auto file = dir / "mqtt" / "connections.json";
  const auto profiles = profiles_to_save();
  ASSERT_TRUE(connections_json(profiles, file));
  const std::string out =
      run_ok({"/usr/bin/python3", KORVEL_SOURCE_DIR "/tests/peers/check_mqtt_files.py", "connections", file.string()});
  // The script's output has two parts: the values as JSON on the first line, the key lists on the
  // rest.
  const auto newline = out.find('\n');
  ASSERT_NE(newline, std::string::npos) << out;
  // This json type keeps its keys sorted, so equality says nothing about the order in the file.
  // That is why the key lists are compared separately.
  json expected = {{"version", 1}, {"connections", json::array()}};
  for (const auto& p : profiles) expected["connections"].push_back(json(profile_json(p)));
  EXPECT_EQ(json::parse(out.substr(0, newline)), expected);
  const auto keys = json::parse(out.substr(newline + 1)).get<std::vector<std::vector<std::string>>>();
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0], (std::vector<std::string>{"id", "name", "initials", "color", "site", "safety", "url", "version",
                                               "client_id", "clean", "session_expiry_s", "keep_alive_s",
                                               "receive_maximum", "maximum_packet_size", "topic_alias_maximum",
                                               "request_problem_info", "send_topic_aliases", "identity", "tls", "will",
                                               "sparkplug", "subs", "sim"}));
  // The file's last byte is the closing brace; no line break follows it.
  EXPECT_EQ(run_ok({"tail", "-c1", file.string()}), "}");
}

TEST(MqttStoreFiles, FailedSavesLeaveTheOldFile) {
  korv_test::TempDir dir("mqtt-store");
  const auto folder = dir / "mqtt";
  const auto file = folder / "connections.json";
  ASSERT_TRUE(connections_json(profiles_to_save(), file));
  const std::string before = sha256(file);

  // A folder in the place of the temporary file stops root too, who ignores modes.
  fs::create_directory(folder / "connections.json.tmp");
  // Saving an empty list would change the file if it got through, so an equal digest proves that
  // the old content stayed.
  auto tmp = connections_json({}, file);
  ASSERT_FALSE(tmp);
  EXPECT_EQ(tmp.error(), (folder / "connections.json.tmp").string() + ": Is a directory");
  EXPECT_EQ(sha256(file), before);
  fs::remove(folder / "connections.json.tmp");

  // A folder in the place of the file: the move fails and the error names the file.
  const auto other = dir / "other" / "connections.json";
  // A folder with something in it cannot be replaced by moving a file onto it.
  fs::create_directories(other / "inside");
  auto moved = connections_json({}, other);
  ASSERT_FALSE(moved);
  // Just the path prefix is compared, as the rest is the system's own wording.
  EXPECT_TRUE(moved.error().starts_with(other.string() + ": ")) << moved.error();
  EXPECT_TRUE(fs::is_directory(other / "inside"));
  // After the failed move the temporary file must be gone as well.
  EXPECT_FALSE(fs::exists(dir / "other" / "connections.json.tmp"));
}

TEST(MqttStoreFiles, AnUnreadableFileIsKeptAsideBeforeTheNextSave) {
  korv_test::TempDir dir("mqtt-store");
  const auto folder = dir / "mqtt";
  const auto file = folder / "connections.json";
  // The comma before the closing brace makes this invalid JSON.
  const std::string broken = "{\"version\": 1, \"connections\": [],}";
  korv_test::write_file(file, broken);
  const ReadConnections read = read_connections_json(file);
  ASSERT_TRUE(read.error);
  EXPECT_TRUE(read.profiles.empty());
  EXPECT_TRUE(read.error->starts_with(file.string() + ": ")) << *read.error;

  // Taken once and used for both calls below, so the second broken file gets the same stamp and
  // has to find another name.
  const auto now = std::chrono::system_clock::now();
  auto kept = korv::keep_broken_file(file, now);
  ASSERT_TRUE(kept) << kept.error().message();
  const std::string name = kept->filename().string();
  ASSERT_TRUE(name.starts_with("connections.json.broken-")) << name;
  const std::string stamp = name.substr(std::string("connections.json.broken-").size());
  // Eight digits, a hyphen at index 8 and six digits make 15 characters.
  ASSERT_EQ(stamp.size(), 15u) << stamp;
  EXPECT_EQ(stamp[8], '-');
  EXPECT_EQ(stamp.find_first_not_of("0123456789-"), std::string::npos) << stamp;
  EXPECT_EQ(korv_test::read_file(*kept), broken);
  // The broken file was moved, not copied, which leaves its place free for the next save.
  EXPECT_FALSE(fs::exists(file));

  korv_test::write_file(file, "[");
  auto second = korv::keep_broken_file(file, now);
  ASSERT_TRUE(second);
  // With the first name taken, the same moment gives the suffix "-2" and the first kept file is
  // not overwritten.
  EXPECT_EQ(second->filename().string(), name + "-2");
  EXPECT_EQ(korv_test::read_file(*kept), broken);

  ASSERT_TRUE(connections_json(sample_mqtt_profiles(), file));
  // The output is not needed: json.tool exits with an error on invalid JSON, and run_ok turns that
  // into a failure.
  run_ok({"/usr/bin/python3", "-m", "json.tool", file.string()});
  EXPECT_EQ(read_connections_json(file).profiles, sample_mqtt_profiles());
  EXPECT_EQ(korv_test::read_file(*kept), broken);
}

}  // namespace
