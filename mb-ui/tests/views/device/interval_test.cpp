// The poll interval: where the current one comes from, and its saving into the connection's
// profile, with the engine told only after a good write and the store unchanged after a bad one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "views/device/registers/toolbar_model.hpp"
#include "views/device/device_view.hpp"
#include "store/store.hpp"

namespace mb::ui {
namespace {

namespace fs = std::filesystem;

// Owns one fresh directory for the length of a test and removes it with all its content at the
// end. Keep it as a local that is not copied, since a copy's destructor would remove the same
// tree.
struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp overwrites the six X's in place, so the pattern has to be a writable string and end
    // in them.
    std::string pattern = (fs::temp_directory_path() / "mb-interval-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path); }
};

// The device gets no interval of its own here, so a lookup for unit 1 falls through to the
// connection's 2000 ms until a test sets one.
engine::ConnectionProfile profile(std::string id) {
  engine::ConnectionProfile p;
  p.id = std::move(id);
  p.name = "Bench";
  p.interval_ms = 2000;
  p.transport = engine::TransportProfile::tcp("127.0.0.1", 1502);
  engine::DeviceProfile d;
  d.unit = 1;
  d.map_file = "bench.mbmap.json";
  p.devices.push_back(d);
  return p;
}

// A file that cannot be opened gives an empty string, so a search in the result fails the test
// instead of throwing.
std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Interval, CurrentComesFromTheSavedProfileFirst) {
  ModbusStore store;
  engine::ConnectionState c;
  // This copy of the profile says 2000 ms too, yet the first two checks expect 750: the lookup
  // reads the store's profile, not the one in the connection state.
  c.profile = profile("plc");
  engine::DeviceEntry d;
  d.unit = 1;
  // 750, 2000 and 5000 all differ, so a wrong answer shows which source it was taken from.
  d.interval_ms = 750;
  EXPECT_EQ(current_interval(nullptr, c, d), 750U) << "no store: the engine's";
  EXPECT_EQ(current_interval(&store, c, d), 750U) << "no saved profile";
  store.profiles.push_back(profile("plc"));
  EXPECT_EQ(current_interval(&store, c, d), 2000U) << "the profile's interval";
  store.profiles[0].devices[0].interval_ms = 5000;
  EXPECT_EQ(current_interval(&store, c, d), 5000U) << "the unit's own";
  // With unit 9 the profile's 2000 ms is not used either; the answer goes back to the device
  // entry's 750.
  d.unit = 9;
  EXPECT_EQ(current_interval(&store, c, d), 750U) << "a unit the profile does not list";
}

TEST(Interval, SavingWritesTheFileAndTellsTheEngine) {
  TempDir dir;
  ModbusStore store;
  store.modbus_dir = dir.path;
  store.profiles.push_back(profile("plc"));
  DevicePage page;
  page.interval_pick = DevicePage::IntervalPick{5000, profile("plc")};
  std::vector<engine::ModbusEngineCommand> commands;
  std::vector<korv::WorkbenchRequest> requests;
  take_device_page_module_asks(page, store, 1, commands, requests);
  ASSERT_EQ(commands.size(), 1U);
  const auto* set = std::get_if<engine::cmd::SetUnitInterval>(&commands[0]);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->id, "plc");
  EXPECT_EQ(set->unit, 1);
  EXPECT_EQ(set->interval_ms, 5000U);
  EXPECT_TRUE(requests.empty());
  EXPECT_EQ(store.profiles[0].devices[0].interval_ms, 5000U);
  // Neither the port 1502 nor the old 2000 contains "5000", so a match means the new interval
  // reached the file.
  EXPECT_NE(read_file(store.connections_path()).find("5000"), std::string::npos);
  EXPECT_FALSE(page.interval_pick) << "taken once";

  // A connection only the engine knows is saved from the engine's copy.
  ModbusStore empty;
  // A directory of its own keeps this save apart from the file written above.
  empty.modbus_dir = dir.path / "other";
  fs::create_directories(empty.modbus_dir);
  EXPECT_EQ(save_unit_interval(empty, profile("eng"), 1, 250).kind, IntervalSave::Kind::Saved);
  ASSERT_EQ(empty.profiles.size(), 1U);
  EXPECT_EQ(empty.profiles[0].devices[0].interval_ms, 250U);
  // A unit missing from the profile saves and sends nothing.
  EXPECT_EQ(save_unit_interval(empty, profile("eng"), 9, 250).kind, IntervalSave::Kind::NoDevice);
}

TEST(Interval, AFailedSaveKeepsTheStoreAsItWasAndTellsTheUser) {
  TempDir dir;
  ModbusStore store;
  // The temporary stream closes at the end of this statement, so "plain" exists as a regular file
  // before a path is built beneath it.
  std::ofstream(dir.path / "plain").put('x');
  store.modbus_dir = dir.path / "plain" / "modbus";  // under a file: the write fails
  store.profiles.push_back(profile("plc"));
  // A full copy, taken before the ask, so that the comparison covers every profile and not just
  // the interval.
  const auto before = store.profiles;
  DevicePage page;
  page.interval_pick = DevicePage::IntervalPick{250, profile("plc")};
  std::vector<engine::ModbusEngineCommand> commands;
  std::vector<korv::WorkbenchRequest> requests;
  take_device_page_module_asks(page, store, 1, commands, requests);
  EXPECT_TRUE(commands.empty()) << "the engine keeps the interval the file has";
  EXPECT_EQ(store.profiles, before);
  ASSERT_EQ(requests.size(), 1U);
  const auto* notice = std::get_if<korv::request::Notice>(&requests[0]);
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->title, "Interval not saved");
  EXPECT_FALSE(notice->detail.empty());

  // A profile the store did not hold goes again after a failed write.
  const IntervalSave s = save_unit_interval(store, profile("eng"), 1, 250);
  EXPECT_EQ(s.kind, IntervalSave::Kind::Failed);
  // The store still holds "plc" alone: the "eng" entry is not left behind in memory when the file
  // could not take it.
  EXPECT_EQ(store.profiles, before);
}

}  // namespace
}  // namespace mb::ui
