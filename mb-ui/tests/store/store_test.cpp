// The Modbus store: its folders, the first run seen from outside (mb-store, jq, Python's json
// tool), unreadable files kept aside, the settings and the maps folder, ids and saving.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "mb/map_json.hpp"
#include "mb/samples.hpp"
#include "store/folders.hpp"
#include "store/maps_folder.hpp"
#include "store/profile_json.hpp"
#include "store/store.hpp"
#include "module_probe.hpp"

namespace fs = std::filesystem;
using mb::ui::ConnectionProfile;
using mb::ui::ModbusStore;
using mb::ui::StoreFolders;
using mb_probe::env_of;

namespace {

// Puts settings, maps and recordings under one root, the same layout that choose_folders gives for
// KORVEL_CONFIG_DIR.
StoreFolders folders_in(const fs::path& dir) { return {dir / "modbus", dir / "modbus" / "maps", dir / "modbus" / "recordings"}; }

// Runs the store in a process of its own, so the tests judge it by its exit code, its output and
// what reached the disk.
korv_test::RunResult first_run(const fs::path& dir) { return korv_test::run_capture({MB_STORE, "firstrun", dir.string()}); }

// The sha256sum line of every file under the folder, by name.
std::map<std::string, std::string> sums(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    // The walk also yields directories, which have no content to hash.
    if (!e.is_regular_file()) continue;
    // The key is the full path and the sum line repeats it, so two results can be compared only
    // when they come from the same folder.
    out[e.path().string()] = korv_test::run_capture({"sha256sum", e.path().string()}).out;
  }
  return out;
}

// Finds the copies by their prefix because the rest of the name varies. Directory order is not
// defined, so a caller should index the result only after checking that it holds one entry.
std::vector<fs::path> broken_copies(const fs::path& folder, std::string_view name) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().filename().string().starts_with(std::string(name) + ".broken-")) out.push_back(e.path());
  }
  return out;
}

}  // namespace

TEST(MbStore, FirstRunSeenFromOutside) {
  korv_test::TempDir t("mb-store-first");
  auto run = first_run(t.path());
  ASSERT_TRUE(run.status.exited && run.status.code == 0) << run.err;
  EXPECT_EQ(run.out, "");
  const auto connections = t / "modbus" / "connections.json";
  // With -r, jq prints the bare ids, one per line and in file order, so this pins the order of the
  // samples as well as their names.
  EXPECT_EQ(korv_test::run_capture({"jq", "-r", ".[].id", connections.string()}).out, "mbsim\nlinea\n");
  std::size_t maps = 0;
  // The comparison adds 1 for a map file and 0 for any other name.
  for (const auto& e : fs::directory_iterator(t / "modbus" / "maps")) maps += e.path().string().ends_with(".mbmap.json");
  EXPECT_EQ(maps, 6u);
  EXPECT_TRUE(fs::is_directory(t / "modbus" / "recordings"));
  // An independent parser reads each file written, so an error shared by the store's own writer
  // and reader would still show.
  for (const auto& [file, sum] : sums(t.path())) {
    auto tool = korv_test::run_capture({"/usr/bin/python3", "-m", "json.tool", file});
    EXPECT_EQ(tool.status.code, 0) << file << tool.err;
  }
  // The last byte is the closing bracket: the file ends without a newline.
  EXPECT_EQ(korv_test::run_capture({"tail", "-c1", connections.string()}).out, "]");
  // the sample simulator is the cold room as unit 10 on 127.0.0.1:5020, at 57600 8N1
  EXPECT_EQ(korv_test::run_capture({"jq", "-c", ".[0].transport", connections.string()}).out,
            R"({"type":"simulator","map_file":"cold-room-controller.mbmap.json","unit":10,"tcp_bind":"127.0.0.1:5020","rtu":true,"line":{"baud":57600,"data_bits":8,"parity":"none","stop_bits":1}})"
            "\n");

  // Comparing the whole table of sums catches a file that was changed, added or removed by the
  // second run. A rewrite with identical bytes would not show.
  const auto before = sums(t.path());
  ASSERT_EQ(first_run(t.path()).status.code, 0);
  EXPECT_EQ(sums(t.path()), before);
}

TEST(MbStore, FirstRunLeavesExistingMapsAndAnEmptyListAlone) {
  korv_test::TempDir t("mb-store-existing");
  fs::create_directories(t / "modbus" / "maps");
  // "mine" is not even JSON. That it survives shows that a sample map is held back by the name
  // being taken, whatever the file contains.
  korv_test::write_file(t / "modbus" / "maps" / "three-phase-meter.mbmap.json", "mine");
  ASSERT_EQ(first_run(t.path()).status.code, 0);
  EXPECT_EQ(korv_test::read_file(t / "modbus" / "maps" / "three-phase-meter.mbmap.json"), "mine");
  // One existing map does not stop the other samples from being written beside it.
  EXPECT_TRUE(fs::exists(t / "modbus" / "maps" / "valve-expansion.mbmap.json"));

  korv_test::TempDir empty("mb-store-empty");
  fs::create_directories(empty / "modbus");
  // A saved empty list is a valid state and not a first run, so deleting the last connection does
  // not bring the samples back.
  korv_test::write_file(empty / "modbus" / "connections.json", "[]");
  auto run = first_run(empty.path());
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(korv_test::read_file(empty / "modbus" / "connections.json"), "[]");
  // This also proves that the folder was created, since is_empty throws for a path that does not
  // exist.
  EXPECT_TRUE(fs::is_empty(empty / "modbus" / "maps"));
  auto store = ModbusStore::load(folders_in(empty.path()));
  EXPECT_TRUE(store.profiles.empty());
  EXPECT_FALSE(store.load_problem);
}

TEST(MbStore, AnUnreadableConnectionsFileIsKeptAsideAndNeverBringsTheSamplesBack) {
  korv_test::TempDir t("mb-store-broken");
  fs::create_directories(t / "modbus");
  const auto connections = t / "modbus" / "connections.json";
  // The text stops inside an object after two characters, which is where the "column 2" in the
  // messages below comes from.
  korv_test::write_file(connections, "[{");
  auto run = first_run(t.path());
  EXPECT_EQ(run.status.code, 0);
  const auto kept = broken_copies(t / "modbus", "connections.json");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(korv_test::read_file(kept[0]), "[{");
  // A valid empty list takes the place of the broken file. Without it the next run would find no
  // file and treat the folder as new.
  EXPECT_EQ(korv_test::read_file(connections), "[]");
  // The first line is the load problem, with the file name in front. The second is the problem
  // shown to the user, which names the copy so that it can be found again.
  EXPECT_EQ(run.out, "connections.json: EOF while parsing a value at line 1 column 2\n"
                     "Saved Modbus connections could not be read: EOF while parsing a value at line 1 column 2. Kept as " +
                         kept[0].filename().string() + ".\n");
  // The second run reads the "[]" left by the first, so it has nothing to report and writes no
  // samples.
  auto again = first_run(t.path());
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(korv_test::read_file(connections), "[]");
  EXPECT_TRUE(fs::is_empty(t / "modbus" / "maps"));

  // the store names it as a problem and writes over nothing it has not kept
  korv_test::write_file(connections, "[1]");
  (void)mb_probe::log_since_mark();
  // This load runs inside the test process, unlike the runs above, so its warning can be read from
  // the log.
  auto store = ModbusStore::load(folders_in(t.path()));
  const std::string log = mb_probe::log_since_mark();
  EXPECT_NE(log.find(" WARN store: kept the unreadable connections.json as connections.json.broken-"), std::string::npos) << log;
  // This file is well-formed JSON with the wrong content: the array is accepted and its first
  // element, at column 2, is refused.
  EXPECT_EQ(store.load_problem, "connections.json: invalid type: integer `1`, expected struct ConnectionProfile at line 1 column 2");
  ASSERT_EQ(store.problems.size(), 1u);
  EXPECT_EQ(store.problems[0].title, "Saved Modbus connections could not be read");
  // The first copy is still there. Copies made shortly after one another must therefore get
  // different names.
  EXPECT_EQ(broken_copies(t / "modbus", "connections.json").size(), 2u);
}

TEST(MbStore, LoadProblemsOfFoldersAndSamples) {
  korv_test::TempDir t("mb-store-folders");
  // A plain file takes the name of the folder, so neither the folder nor anything in it can be
  // created.
  korv_test::write_file(t / "modbus", "a file where the folder goes");
  auto store = ModbusStore::load(folders_in(t.path()));
  ASSERT_TRUE(store.load_problem);
  EXPECT_TRUE(store.load_problem->starts_with("Could not write the sample files: ")) << *store.load_problem;
  EXPECT_TRUE(store.profiles.empty());
  // No file was set aside here, so the failure is reported through load_problem alone and the list
  // of problems stays empty.
  EXPECT_TRUE(store.problems.empty());
  EXPECT_EQ(store.settings, mb::ui::ModbusSettings{});
}

TEST(MbStore, SettingsFileDefaultsAndUnreadableOnes) {
  struct Case {
    std::string text;
    std::optional<mb::ui::ModbusSettings> read;  // none: set aside, defaults
  };
  using mb::AddressNotation;
  // A missing key takes its default and an unknown key is ignored, so the first three files load.
  // A wrong type, a null, a notation in the wrong case or an empty text rejects the whole file; no
  // good key is rescued from it.
  const std::vector<Case> cases = {
      {R"({"polling": false})", mb::ui::ModbusSettings{AddressNotation::Protocol, false, 380.0f}},
      {R"({"notation": "one_based", "inspector_width": 512, "other": [1]})", mb::ui::ModbusSettings{AddressNotation::OneBased, true, 512.0f}},
      {R"({"notation": "modicon", "polling": true, "inspector_width": 300.5})", mb::ui::ModbusSettings{AddressNotation::Modicon, true, 300.5f}},
      {"[]", std::nullopt},
      {R"({"polling": "yes"})", std::nullopt},
      {R"({"inspector_width": null})", std::nullopt},
      {R"({"notation": "Protocol"})", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    korv_test::TempDir t("mb-store-settings");
    fs::create_directories(t / "modbus");
    // A valid connection list keeps the first run and its samples out of the way, so the single
    // problem counted below can only be about the settings.
    korv_test::write_file(t / "modbus" / "connections.json", "[]");
    korv_test::write_file(t / "modbus" / "settings.json", c.text);
    auto store = ModbusStore::load(folders_in(t.path()));
    EXPECT_EQ(store.settings, c.read.value_or(mb::ui::ModbusSettings{})) << c.text;
    EXPECT_EQ(store.settings_problem.has_value(), !c.read) << c.text;
    // A settings file that reads well must not leave a copy behind either.
    EXPECT_EQ(broken_copies(t / "modbus", "settings.json").size(), c.read ? 0u : 1u) << c.text;
    if (!c.read) {
      ASSERT_EQ(store.problems.size(), 1u);
      EXPECT_EQ(store.problems[0].title, "Modbus settings could not be read");
      // Unlike connections.json, the settings file is moved away and not replaced, because a
      // missing one already means the defaults.
      EXPECT_FALSE(fs::exists(t / "modbus" / "settings.json"));
    }
  }
  // no settings file: the defaults, silently
  korv_test::TempDir t("mb-store-no-settings");
  auto store = ModbusStore::load(folders_in(t.path()));
  EXPECT_EQ(store.settings, mb::ui::ModbusSettings{});
  EXPECT_FALSE(store.settings_problem);
}

TEST(MbStore, MapsFolderTakesJsonNamesInByteOrder) {
  korv_test::TempDir t("mb-store-maps");
  const auto cold = mb::write_device_map_json(mb::cold_room_controller_map());
  korv_test::write_file(t / "b.mbmap.json", cold);
  korv_test::write_file(t / "a.mbmap.json", cold);
  korv_test::write_file(t / "notes.txt", "x");
  // The ending is matched by case, so this name is left out, while ".json" with nothing before the
  // dot is taken in.
  korv_test::write_file(t / "settings.JSON", cold);
  korv_test::write_file(t / ".json", cold);
  korv_test::write_file(t / "other.json", R"(["not", "a map"])");
  std::string newer = cold;
  // The text being replaced is 11 characters long: eight for the quoted key, then the colon, the
  // space and the digit. If the writer changed its spacing, find would fail and replace would
  // throw.
  newer.replace(newer.find("\"schema\": 1"), 11, "\"schema\": 7");
  korv_test::write_file(t / "newer.mbmap.json", newer);
  // A directory with a fitting name is not skipped. It gets an entry whose error says why it
  // cannot be read.
  fs::create_directories(t / "folder.json");
  const auto index = mb::ui::read_maps_index(t.path());
  std::vector<std::string> names;
  for (const auto& [name, entry] : index) names.push_back(name);
  // The dot is byte 0x2E and sorts before the letters, so ".json" comes first. Files that failed
  // to load stand in the same list as the good ones.
  EXPECT_EQ(names, (std::vector<std::string>{".json", "a.mbmap.json", "b.mbmap.json", "folder.json", "newer.mbmap.json", "other.json"}));
  EXPECT_TRUE(index.at("a.mbmap.json").map);
  EXPECT_EQ(index.at("folder.json").error, "Is a directory");
  ASSERT_TRUE(index.at("other.json").error);
  EXPECT_TRUE(index.at("other.json").error->starts_with("map JSON: ")) << *index.at("other.json").error;
  EXPECT_EQ(index.at("newer.mbmap.json").error, "map schema 7 is newer than this version understands (1)");
  // A folder that does not exist gives an empty index, not an error.
  EXPECT_TRUE(mb::ui::read_maps_index(t / "missing").empty());
}

TEST(MbStore, IdsFromNames) {
  ModbusStore store;
  struct Case {
    std::string name, id;
  };
  // Letters are lowered, each run of other characters becomes one hyphen, and hyphens at the ends
  // are dropped, so "--A--b--" gives "a-b". The two bytes of the leading Ö are not ASCII letters
  // and vanish with the edge. A name with nothing left becomes "connection".
  const std::vector<Case> cases = {
      {"Boiler House PLC", "boiler-house-plc"}, {"Line 3 / Pump_A", "line-3-pump-a"}, {" - -- ", "connection"},
      {"", "connection"},                       {"\xC3\x96lpumpe", "lpumpe"},         {"--A--b--", "a-b"},
  };
  for (const auto& c : cases) EXPECT_EQ(store.id_from_name(c.name), c.id) << c.name;
  store.profiles.push_back(ConnectionProfile{});
  store.profiles.back().id = "boiler-house-plc";
  // A taken id gets a number starting at 2. The differently written name collides because it
  // reduces to the same id.
  EXPECT_EQ(store.id_from_name("Boiler-House PLC"), "boiler-house-plc-2");
  store.profiles.push_back(store.profiles.back());
  store.profiles.back().id = "boiler-house-plc-2";
  EXPECT_EQ(store.id_from_name("Boiler-House PLC"), "boiler-house-plc-3");
  // Ids in known_ids are reserved just like those of the saved profiles, even though no profile
  // here uses them.
  store.known_ids = {"broker"};
  EXPECT_EQ(store.id_from_name("Broker"), "broker-2");
  // Counting goes past suffixes that are already taken: "broker" and "broker-2" are in use, so the
  // result is "broker-3".
  store.known_ids = {"broker", "broker-2"};
  EXPECT_EQ(store.id_from_name("broker"), "broker-3");
}

TEST(MbStore, UpsertKeepsPositionsAndReportsAFailedWrite) {
  korv_test::TempDir t("mb-store-upsert");
  // The folder is empty, so this load is a first run, and the two sample profiles are the starting
  // list.
  auto store = ModbusStore::load(folders_in(t.path()));
  ASSERT_EQ(store.profiles.size(), 2u);
  // The copy keeps its id, so the upsert replaces the first profile where it stands. The later
  // copy gets a new id and goes to the end.
  auto changed = store.profiles[0];
  changed.name = "Renamed";
  ASSERT_TRUE(store.upsert_profile(changed));
  auto added = store.profiles[1];
  added.id = "third";
  ASSERT_TRUE(store.upsert_profile(added));
  // Reads the file back, because the list in memory alone would not show that the upserts were
  // saved.
  auto reread = mb::ui::read_connections_json(korv_test::read_file(store.connections_path()));
  ASSERT_TRUE(reread);
  ASSERT_EQ(reread->size(), 3u);
  EXPECT_EQ((*reread)[0].name, "Renamed");
  EXPECT_EQ((*reread)[2].id, "third");
  const std::string before = korv_test::read_file(store.connections_path());
  // A directory under the temporary name blocks the save, just as in the settings test.
  fs::create_directories(store.modbus_dir / "connections.json.tmp");
  added.name = "Changed again";
  EXPECT_FALSE(store.upsert_profile(added));
  // The list in memory has already changed when the write fails. A caller that gets false holds a
  // profile that the file does not have.
  EXPECT_EQ(store.profiles[2].name, "Changed again");
  EXPECT_EQ(korv_test::read_file(store.connections_path()), before);
}

TEST(MbStore, SaveDeviceMapRefusesPathsAndReplacesAProblemEntry) {
  korv_test::TempDir t("mb-store-save-map");
  auto store = ModbusStore::load(folders_in(t.path()));
  // The name with a zero byte needs its explicit length of 3; built from the literal alone it
  // would end after "a" and be a valid name. The backslash is refused on this platform too,
  // although it separates no folders here.
  for (const std::string& bad : std::vector<std::string>{"", ".", "..", "a/b", "a\\b", std::string("a\0b", 3), "../x.mbmap.json"}) {
    auto saved = mb::ui::save_device_map(store, bad, mb::cold_room_controller_map());
    ASSERT_FALSE(saved) << bad;
    EXPECT_EQ(saved.error(), "\"" + bad + "\" is not a map file name");
  }
  // Joined to the maps folder, "../x.mbmap.json" would have landed here, one level up.
  EXPECT_FALSE(fs::exists(t / "modbus" / "x.mbmap.json"));
  // This is how a file that failed to load looks in the index: no map, and an error text.
  store.maps["broken.mbmap.json"] = mb::ui::MapEntry{nullptr, "map JSON: x"};
  auto map = mb::cold_room_controller_map();
  map.title = "Mine";
  ASSERT_TRUE(mb::ui::save_device_map(store, "broken.mbmap.json", map));
  ASSERT_TRUE(store.maps.at("broken.mbmap.json").map);
  EXPECT_EQ(store.maps.at("broken.mbmap.json").map->title, "Mine");
  // Saving replaces the whole entry, so the old error does not linger beside the new map.
  EXPECT_FALSE(store.maps.at("broken.mbmap.json").error);
  EXPECT_EQ(korv_test::read_file(store.maps_dir / "broken.mbmap.json"), mb::write_device_map_json(map));
}

TEST(MbStore, FoldersFollowTheEnvironment) {
  // KORVEL_CONFIG_DIR wins over HOME and also takes in the maps and recordings, which otherwise go
  // to the data folder.
  EXPECT_EQ(mb::ui::choose_folders(env_of({{"KORVEL_CONFIG_DIR", "/k"}, {"HOME", "/h"}})), folders_in("/k"));
  // Set but empty still counts as set, which makes the folders relative to the working directory.
  EXPECT_EQ(mb::ui::choose_folders(env_of({{"KORVEL_CONFIG_DIR", ""}})), folders_in(""));
  EXPECT_EQ(mb::ui::choose_folders(env_of({{"HOME", "/h"}})),
            (StoreFolders{"/h/.config/korvel/modbus", "/h/.local/share/korvel/modbus/maps", "/h/.local/share/korvel/modbus/recordings"}));
  // Each XDG variable moves its own half: the configuration to one root, the maps and recordings
  // to the other.
  EXPECT_EQ(mb::ui::choose_folders(env_of({{"HOME", "/h"}, {"XDG_CONFIG_HOME", "/c"}, {"XDG_DATA_HOME", "/d"}})),
            (StoreFolders{"/c/korvel/modbus", "/d/korvel/modbus/maps", "/d/korvel/modbus/recordings"}));
  // With no variable to go by, not even HOME, the folders fall back to a relative "korvel-data".
  EXPECT_EQ(mb::ui::choose_folders(env_of({})), folders_in("korvel-data"));
}
