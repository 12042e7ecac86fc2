// The topics page's CSV export in the headless shell against mosquitto, read back by
// Python's csv module; and where the export goes when the Downloads folder is read-only (a
// read-only bind mount in a mount namespace of its own) or missing.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "korv/downloads.hpp"
#include "korv/read_file.hpp"
#include "korv_test/mosquitto.hpp"
#include "mqtt_app.hpp"
#include "views/page_key.hpp"
#include "read_only_folder.hpp"
#include "views/topics/topics_model.hpp"

namespace {

using namespace mqtt_app_test;
namespace action = korv_test::action;
namespace fs = std::filesystem;
using mqtt::ui::PageKind;

// Lists the direct entries of `folder` whose name contains `part`; subfolders are not searched.
// With the error_code form a folder that cannot be opened gives an empty list instead of an
// exception.
std::vector<fs::path> files_in(const fs::path& folder, std::string_view part) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.path().filename().string().find(part) != std::string::npos) out.push_back(e.path());
  return out;
}

TEST(MqttTopicsExport, TheListedRowsReadBackThroughPythonsCsv) {
  MqttApp app;
  // Points the configuration folder into the test's own, so settings of the account that runs the
  // test play no part.
  ScopedEnv xdg{"XDG_CONFIG_HOME", (app.dir / "xdg").string()};
  korv_test::Mosquitto broker{app.dir / "broker", "allow_anonymous true\n"};
  ASSERT_TRUE(broker.ready()) << broker.log();
  // The folder has to exist before the export, which otherwise goes to the temporary folder, as a
  // test further down shows.
  fs::create_directories(app.dir / "home" / "Downloads");
  const auto pub = [&](std::vector<std::string> args) {
    std::vector<std::string> cmd{"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(broker.port()), "-V", "mqttv5"};
    cmd.insert(cmd.end(), args.begin(), args.end());
    const auto r = korv_test::run_capture(cmd, {}, std::chrono::seconds(60));
    EXPECT_TRUE(r.status.exited && r.status.code == 0) << r.err;
  };
  // Published before the app connects, so it reaches the session as the broker's retained copy.
  // That gives its row "true" and QoS 1, while the messages sent later arrive live.
  pub({"-t", "site/line1/temp", "-r", "-q", "1", "-m", "{\"ts\":1700000000000,\"temp\":21.5}"});
  app.save({broker_profile("e2e", "E2E broker", broker.port(), "korvel-e2e")});
  app.start();
  app.h.app->queue(action::OpenTab{mqtt::ui::mqtt_page_key(PageKind::topics, "e2e")});
  ASSERT_TRUE(app.frames_until([&] { return app.status("e2e") == korv::ConnStatus::connected; })) << broker.log();
  // This topic and payload contain quotation marks, which CSV must double. The next one begins
  // with an equals sign, which a spreadsheet would take for a formula.
  pub({"-t", "a\"b", "-m", "quote \"inside\""});
  pub({"-t", "site/formula", "-m", "=1+2"});
  pub({"-t", "site/line2/text", "-m", "hello"});
  ASSERT_TRUE(app.frames_until([&] { return app.shown("4 topics"); })) << broker.log();

  ASSERT_TRUE(app.click("Export CSV"));
  ASSERT_TRUE(app.frames_until([&] { return app.toast_title() == "4 topics exported"; }, 5s)) << app.toast_title().value_or("-");
  // The name is matched by its beginning because the rest holds the time of the export.
  const auto written = files_in(app.dir / "home" / "Downloads", "e2e-topics-");
  ASSERT_EQ(written.size(), 1u);
  EXPECT_TRUE(written[0].filename().string().ends_with(".csv"));
  const std::string text = korv::read_whole_file(written[0]).value_or("");
  // The raw text is checked before parsing: the topic a"b is written as "a""b", followed by QoS 0,
  // not retained and one message. The time comes next and is left out of the comparison.
  EXPECT_NE(text.find("\"a\"\"b\",0,false,1,"), std::string::npos) << text;
  EXPECT_NE(text.find(",\"=1+2\"\n"), std::string::npos) << "no formula guard: " << text;

  // newline='' leaves the line ends to the csv module, as its reader expects. The script returns
  // JSON, so the cells reach the test without a second CSV parser in C++.
  const std::string script =
      "import csv, json, re, sys\n"
      "with open(sys.argv[1], newline='') as f:\n"
      "    rows = list(csv.reader(f))\n"
      "print(json.dumps({'header': rows[0], 'rows': rows[1:],\n"
      "                  'times': [bool(re.search('Z$', r[4])) for r in rows[1:]]}))\n";
  const auto r = korv_test::run_capture({"/usr/bin/python3", "-c", script, written[0].string()});
  ASSERT_EQ(r.status.code, 0) << r.err;
  const auto read = nlohmann::json::parse(r.out);
  EXPECT_EQ(read["header"], nlohmann::json::parse(R"(["topic","qos","retained","messages","last_received","last_payload"])"));
  ASSERT_EQ(read["rows"].size(), 4u);
  std::map<std::string, nlohmann::json> by_topic;
  // Keyed by topic, so the checks do not depend on the order of the rows. Each cell is a string
  // here, which is why the numbers and flags below are compared as text.
  for (const auto& row : read["rows"]) by_topic[row[0].get<std::string>()] = row;
  EXPECT_EQ(by_topic["site/line1/temp"][2], "true");
  EXPECT_EQ(by_topic["site/line1/temp"][1], "1");
  EXPECT_EQ(by_topic["a\"b"][5], "quote \"inside\"");
  EXPECT_EQ(by_topic["site/formula"][5], "=1+2");
  for (const auto& t : read["times"]) EXPECT_TRUE(t.get<bool>()) << "every time ends in Z";
  app.exit();
}

// Gives the export functions a home, a configuration and a temporary folder of their own. `dir`
// comes first because the other members build their paths from it. Downloads is left out on
// purpose: each test decides whether it exists.
struct ExportFolders : ::testing::Test {
  korv_test::TempDir dir{"mqtt-topics-folders"};
  ScopedEnv home{"HOME", (dir / "home").string()};
  ScopedEnv xdg{"XDG_CONFIG_HOME", (dir / "xdg").string()};
  ScopedEnv tmp{"TMPDIR", (dir / "tmp").string()};
  mqtt::engine::TopicEntry topic;
  ExportFolders() {
    fs::create_directories(dir / "home");
    fs::create_directories(dir / "tmp");
    topic.name = "site/a";
  }
};

TEST_F(ExportFolders, AnIdWithDotsAndSlashesStaysInsideTheFolder) {
  fs::create_directories(dir / "home" / "Downloads");
  // Each of the three characters in "../" becomes a dash, so the id turns into "---x". The time is
  // given in milliseconds and the name carries seconds: 1700000000000 / 1000 = 1700000000.
  const auto notice = mqtt::ui::export_topics(korv::downloads_folder(), "../x", 1'700'000'000'000, {&topic});
  EXPECT_EQ(notice.title, "1 topics exported");
  EXPECT_TRUE(fs::exists(dir / "home" / "Downloads" / "---x-topics-1700000000.csv")) << notice.body;
  // files_in does not look into subfolders, so the file inside Downloads does not count here.
  EXPECT_TRUE(files_in(dir / "home", "x-topics").empty()) << "nothing beside the Downloads folder";
}

TEST_F(ExportFolders, AMissingDownloadsFolderFallsBackToTheTemporaryFolder) {
  const auto notice = mqtt::ui::export_topics(korv::downloads_folder(), "e2e", 1'700'000'000'000, {&topic});
  EXPECT_EQ(notice.title, "1 topics exported");
  // After a successful export the notice's body is the path of the file, which tells the user
  // where it went.
  EXPECT_EQ(fs::path(notice.body), dir / "tmp" / "e2e-topics-1700000000.csv");
  EXPECT_TRUE(fs::exists(dir / "tmp" / "e2e-topics-1700000000.csv"));
}

// In a child with a mount namespace of its own (and a user namespace, so root is no
// exception), Downloads is bind-mounted read-only; the export's toast comes back on a pipe.
TEST_F(ExportFolders, AReadOnlyDownloadsFolderFailsAndDoesNotFallBack) {
  const fs::path downloads = dir / "home" / "Downloads";
  fs::create_directories(downloads);
  // The export runs in the child, so its notice is joined into one string to be passed back: the
  // title, a line break, the body. The gtest checks stay in the parent, and an empty result means
  // that no text came back.
  const auto got = read_only_folder_test::with_read_only_folder(downloads, [&] {
    const auto notice = mqtt::ui::export_topics(korv::downloads_folder(), "e2e", 1'700'000'000'000, {&topic});
    return notice.title + "\n" + notice.body;
  });
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->starts_with("Export failed\n")) << *got;
  EXPECT_NE(got->find("Read-only file system"), std::string::npos) << *got;
  EXPECT_TRUE(files_in(downloads, "e2e-topics").empty());
  // A folder that exists but refuses the write is an error to report, unlike a folder that is
  // absent, which leads to the temporary folder.
  EXPECT_TRUE(files_in(dir / "tmp", "e2e-topics").empty()) << "no fall back to the temporary folder";
}

}  // namespace
