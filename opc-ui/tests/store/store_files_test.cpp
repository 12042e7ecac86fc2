// The settings file and the workspace file on disk: reading rules, kept-aside files and their
// notices, tidying, and the text an outside reader (jq) sees.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <limits>
#include <thread>

#include <unistd.h>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "store/connection_store.hpp"
#include "store/folders.hpp"
#include "store/import_job.hpp"
#include "store/profile_json.hpp"
#include "store/settings_file.hpp"

namespace opc::ui {
namespace {

namespace fs = std::filesystem;
using korv_test::read_file;
using korv_test::write_file;

std::chrono::system_clock::time_point at(int seconds) {
  return std::chrono::system_clock::time_point{} + std::chrono::seconds(1742000000 + seconds);
}

std::vector<fs::path> broken_files(const fs::path& folder, std::string_view name) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().filename().string().starts_with(std::string(name) + ".broken-")) out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Folders, FromTheConfigurationFolder) {
  auto env = [](const char* name) -> std::optional<std::string> {
    if (std::string(name) == "KORVEL_CONFIG_DIR") return std::string("/cfg");
    return std::nullopt;
  };
  auto folders = opc_config_folders(env);
  ASSERT_TRUE(folders.has_value());
  EXPECT_EQ(settings_file_path(*folders), "/cfg/opcua/settings.json");
  EXPECT_EQ(workspace_file_path(*folders), "/cfg/opcua/workspace.json");
  EXPECT_EQ(pki_folder_path(*folders), "/cfg/pki");
  EXPECT_EQ(recordings_folder_path(*folders), "/cfg/recordings");
  auto empty = opc_config_folders([](const char* name) -> std::optional<std::string> {
    if (std::string(name) == "KORVEL_CONFIG_DIR") return std::string();
    return std::nullopt;
  });
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(workspace_file_path(*empty), "opcua/workspace.json");
  EXPECT_EQ(pki_folder_path(*empty), "pki");
  EXPECT_FALSE(opc_config_folders([](const char*) -> std::optional<std::string> { return std::nullopt; }));
}

TEST(SettingsFile, ReadingRules) {
  struct Case {
    const char* text;
    bool reads;
    Settings expected;
  };
  Settings side;
  side.side_width = 250.0f;
  Settings full{false, 1.5f, 640.0f, {"/a.uawatch.yaml", "/b.yaml"}, std::nullopt};
  Settings bench;
  bench.operator_password = "Zq8-bench-pw";
  const Case cases[] = {
      {R"({"operator_password": "Zq8-bench-pw"})", true, bench},
      {R"({"operator_password": ""})", true, {}},
      {R"({"operator_password": 7})", false, {}},
      // The name the password was kept under before still reads; the setting's own name wins.
      {R"({"sim_operator_password": "Zq8-bench-pw"})", true, bench},
      {R"({"sim_operator_password": "other", "operator_password": "Zq8-bench-pw"})", true, bench},
      {R"([true, 300, 380, [], "Zq8-bench-pw"])", true, bench},
      {R"({"side_width": 250})", true, side},
      {R"({"side_width": 250, "zoom": {"a": [1]}})", true, side},
      {R"([false, 1.5, 640, ["/a.uawatch.yaml", "/b.yaml"]])", true, full},
      {R"({"dark": true, "dark": false})", false, {}},
      {R"({"side_width": null})", false, {}},
      {R"({"dark": "yes"})", false, {}},
      {R"({"recent_watch": [1]})", false, {}},
      {R"({"dark": false} x)", false, {}},
  };
  for (const Case& c : cases) {
    auto read = read_settings_text(c.text);
    ASSERT_EQ(read.has_value(), c.reads) << c.text;
    if (read) {
      EXPECT_EQ(*read, c.expected) << c.text;
    }
  }
  EXPECT_EQ(read_settings_text(R"({"dark": true, "dark": false})").error(), "duplicate field `dark` at line 1 column 21");
}

TEST(SettingsFile, WrittenPrettyAndReadBack) {
  korv_test::TempDir dir("opc-settings");
  Settings s{false, 300.0f, 412.25f, {"/w/line-3.uawatch.yaml"}, std::nullopt};
  save_settings_file(s, dir / "opcua" / "settings.json");
  EXPECT_EQ(read_file(dir / "opcua" / "settings.json"),
            "{\n  \"dark\": false,\n  \"side_width\": 300.0,\n  \"inspector_width\": 412.25,\n  \"recent_watch\": [\n"
            "    \"/w/line-3.uawatch.yaml\"\n  ]\n}");
  // A width that is not finite is written as its default, so the next start keeps the rest.
  s.side_width = std::numeric_limits<float>::infinity();
  s.inspector_width = std::numeric_limits<float>::quiet_NaN();
  s.recent_watch.clear();
  const std::string text = settings_json_text(s);
  EXPECT_NE(text.find("\"side_width\": 300.0,"), std::string::npos);
  EXPECT_NE(text.find("\"inspector_width\": 380.0,"), std::string::npos);
  EXPECT_NE(text.find("\"recent_watch\": []"), std::string::npos);
  auto back = read_settings_text(text);
  ASSERT_TRUE(back.has_value());
  EXPECT_FALSE(back->dark);
  // The bench's password is written only when it is not the default, and then the file is
  // for its owner alone.
  struct stat info{};
  s.operator_password = "Zq8 \"bench\" pw";
  save_settings_file(s, dir / "opcua" / "settings.json");
  const std::string with_password = read_file(dir / "opcua" / "settings.json");
  EXPECT_TRUE(with_password.ends_with("\"recent_watch\": [],\n  \"operator_password\": \"Zq8 \\\"bench\\\" pw\"\n}"))
      << with_password;
  ASSERT_EQ(::stat((dir / "opcua" / "settings.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  auto password_back = read_settings_text(with_password);
  ASSERT_TRUE(password_back.has_value());
  EXPECT_EQ(password_back->operator_password, s.operator_password);
  s.operator_password = std::string(default_operator_password);
  EXPECT_EQ(settings_json_text(s).find("operator_password"), std::string::npos);

  const std::string extremes = settings_json_text(Settings{true, 1e20f, 0.1f, {}, std::nullopt});
  EXPECT_NE(extremes.find("\"side_width\": 1e+20,"), std::string::npos) << extremes;
  EXPECT_NE(extremes.find("\"inspector_width\": 0.1,"), std::string::npos) << extremes;
  auto extremes_back = read_settings_text(extremes);
  ASSERT_TRUE(extremes_back.has_value());
  EXPECT_EQ(extremes_back->side_width, 1e20f);
  EXPECT_EQ(extremes_back->inspector_width, 0.1f);
}

TEST(SettingsFile, ABadFileIsKeptAsideAndTheDefaultsAreUsed) {
  korv_test::TempDir dir("opc-settings");
  const fs::path path = dir / "settings.json";
  auto missing = load_settings_file(path, at(0));
  EXPECT_FALSE(missing.notice.has_value());
  EXPECT_EQ(missing.settings.path, path);

  write_file(path, R"({"dark": false, "dark": false})");
  auto first = load_settings_file(path, at(0));
  EXPECT_EQ(first.settings.dark, true);
  EXPECT_EQ(first.settings.recent_watch.size(), 0u);
  EXPECT_FALSE(fs::exists(path));
  auto kept = broken_files(dir.path(), "settings.json");
  ASSERT_EQ(kept.size(), 1u);
  ASSERT_TRUE(first.notice.has_value());
  EXPECT_EQ(*first.notice, "The OPC UA settings could not be read (duplicate field `dark` at line 1 column 22). The "
                           "file was kept as " + kept[0].string() + " and the defaults are used.");
  EXPECT_EQ(first.settings.path, path);

  // A second bad file in the same second takes the next free name; both stay.
  write_file(path, R"({"side_width": null})");
  auto second = load_settings_file(path, at(0));
  kept = broken_files(dir.path(), "settings.json");
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_TRUE(kept[1].string().ends_with("-2")) << kept[1];

  // A file that cannot be moved aside stays, and the settings are not saved in this run.
  const fs::path locked = dir / "locked";
  fs::create_directories(locked);
  write_file(locked / "settings.json", "{");
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  auto stuck = load_settings_file(locked / "settings.json", at(0));
  fs::permissions(locked, fs::perms::owner_all);
  if (::geteuid() != 0) {
    ASSERT_TRUE(stuck.notice.has_value());
    EXPECT_TRUE(stuck.notice->starts_with("The OPC UA settings could not be read (EOF while parsing a value at line 1 "
                                          "column 1), and the file could not be moved aside ("))
        << *stuck.notice;
    EXPECT_TRUE(stuck.notice->ends_with("). The defaults are used and the settings are not saved in this run."));
    EXPECT_FALSE(stuck.settings.path.has_value());
    EXPECT_TRUE(fs::exists(locked / "settings.json"));
  }
}

TEST(WorkspaceFile, NewerVersionAndBrokenFilesAreKeptAside) {
  korv_test::TempDir dir("opc-workspace");
  const fs::path path = dir / "workspace.json";
  write_file(path, R"({"version": 2})");
  ConnectionStore store;
  load_workspace_file(store, path, at(0));
  auto kept = broken_files(dir.path(), "workspace.json");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(store.notice, "The saved connections could not be read (it was written by a newer version (2 > 1)). The "
                          "file was kept as " + kept[0].string() + " and the workspace is empty.");
  EXPECT_EQ(store.path, path);
  EXPECT_TRUE(store.profiles.empty());

  write_file(path, "{\n  \"profiles\": [\n    {\"id\": ");
  ConnectionStore cut;
  load_workspace_file(cut, path, at(0));
  kept = broken_files(dir.path(), "workspace.json");
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_TRUE(kept[1].string().ends_with("-2"));
  EXPECT_EQ(cut.notice, "The saved connections could not be read (EOF while parsing a value at line 3 column 11). The "
                        "file was kept as " + kept[1].string() + " and the workspace is empty.");

  write_file(path, R"({"profiles": [{"id": "a", "name": "x", "name": "y"}]})");
  ConnectionStore twice;
  load_workspace_file(twice, path, at(0));
  ASSERT_TRUE(twice.notice.has_value());
  EXPECT_NE(twice.notice->find("(duplicate field `name` at line 1 column "), std::string::npos) << *twice.notice;

  ConnectionStore none;
  load_workspace_file(none, dir / "missing.json", at(0));
  EXPECT_FALSE(none.notice.has_value());
  EXPECT_EQ(none.path, dir / "missing.json");
}

TEST(WorkspaceFile, TidyingIdsAndSites) {
  korv_test::TempDir dir("opc-workspace");
  const fs::path path = dir / "workspace.json";
  write_file(path, R"({"version": 0, "sites": ["Plant", "unused", "unsorted"], "profiles": [
    {"id": "a", "site": "plant"}, {"id": "", "site": "Gone"}, {"id": "a", "site": "Dup"},
    {"id": " ", "site": "   "}, {"id": "b", "site": "Hall"}, {"id": "c", "site": "hall"},
    {"id": "d", "site": "Öst"}, {"id": "e", "site": "öst"}]})");
  ConnectionStore store;
  load_workspace_file(store, path, at(0));
  ASSERT_FALSE(store.notice.has_value()) << *store.notice;
  std::vector<std::string> ids;
  for (const Profile& p : store.profiles) ids.push_back(p.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"a", " ", "b", "c", "d", "e"}));
  EXPECT_EQ(store.profiles[0].site, "plant");
  EXPECT_EQ(store.profiles[1].site, "Unsorted");
  EXPECT_EQ(store.profiles[3].site, "hall");
  EXPECT_EQ(store.sites, (std::vector<std::string>{"Plant", "unused", "unsorted", "Hall", "Öst", "öst"}));
}

TEST(WorkspaceFile, SavedStoreGivesTheSixteenKeysInOrder) {
  korv_test::TempDir dir("opc-workspace");
  ConnectionStore store;
  EXPECT_TRUE(save_connection_store(store).has_value());
  EXPECT_EQ(store.save_count, 1u);
  store.path = dir / "opcua" / "workspace.json";
  Profile p = Profile::make_default();
  p.id = "line-3-plc";
  store.profiles.push_back(p);
  add_site_name(store.sites, p.site);
  ASSERT_TRUE(save_connection_store(store).has_value());
  EXPECT_EQ(store.save_count, 2u);
  auto jq = korv_test::run_capture({"jq", "-r", ".profiles[0]|keys_unsorted|join(\",\")", store.path->string()});
  ASSERT_TRUE(jq.status.exited && jq.status.code == 0) << jq.err;
  EXPECT_EQ(jq.out,
            "id,name,site,color,url,keep_typed_host,advertised_endpoint_url,policy,mode,login,safety,advanced,"
            "locale_ids,password_missing,last_trusted_thumbprint,last_trusted_on\n");
  EXPECT_FALSE(fs::exists(dir / "opcua" / "workspace.json.tmp"));
}

}  // namespace
}  // namespace opc::ui

namespace opc::ui {
namespace {

TEST(ImportJob, ReadsTheFileOnItsThreadAndSendsOnce) {
  korv_test::TempDir dir("opc-import");
  const std::vector<std::string> sites{"Unsorted"};
  Profile p = Profile::make_default();
  p.id = "line-3-plc";
  const std::vector<Profile> profiles{p};
  write_file(dir / "opc-ui-connections.json", export_json_text(sites, profiles));
  write_file(dir / "latin1.json", "{\"format\": \"opc-ui-connections\", \"profiles\": [{\"name\": \"Caf\xE9\"}]}");

  auto run = [](fs::path path) {
    auto [tx, rx] = make_channel<ImportOutcome>();
    int repaints = 0;
    std::thread job([&, tx = std::move(tx)]() mutable { read_export_file(path, std::move(tx), [&] { ++repaints; }); });
    job.join();
    EXPECT_EQ(repaints, 1);
    auto outcome = rx.try_pop();
    EXPECT_TRUE(rx.ended());
    return outcome.value_or(std::unexpected(std::string("no outcome")));
  };
  auto good = run(dir / "opc-ui-connections.json");
  ASSERT_TRUE(good.has_value()) << good.error();
  EXPECT_EQ(*good, profiles);
  auto missing = run(dir / "missing.json");
  ASSERT_FALSE(missing.has_value());
  // The operating system's text alone: the dialog puts it after its own words.
  EXPECT_EQ(missing.error(), "No such file or directory");
  auto latin1 = run(dir / "latin1.json");
  ASSERT_FALSE(latin1.has_value());
  EXPECT_EQ(latin1.error(), "stream did not contain valid UTF-8");
  auto blank = run("");
  ASSERT_FALSE(blank.has_value());
  EXPECT_EQ(blank.error(), "No such file or directory");

  // Nobody waits any more: the job still runs to its end and asks for a repaint.
  auto [tx, rx] = make_channel<ImportOutcome>();
  { auto dropped = std::move(rx); }
  int repaints = 0;
  read_export_file(dir / "opc-ui-connections.json", std::move(tx), [&] { ++repaints; });
  EXPECT_EQ(repaints, 1);
}

}  // namespace
}  // namespace opc::ui
