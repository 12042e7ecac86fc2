// The module's look at the maps folder for files other programs put there: by the first frame
// a second or more after the last look, by the module's clock, without waking an idle program.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "korv_test/temp_dir.hpp"
#include "module/mb_module.hpp"
#include "module_probe.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(MbMapsFolderLook, AFileCopiedInIsFoundWithinTheSecondNotLookedForEveryFrame) {
  auto now = std::make_shared<Clock::time_point>(Clock::time_point{} + 1h);
  mb_probe::FakeEngine fake;
  mb_probe::ModuleProbe probe([&](mb::ui::ModuleEnv& env) {
    env.start_engine = fake.starter();
    env.clock = [now] { return *now; };
  });
  probe.frame();  // the first frame looks
  auto& store = probe.module->store();
  korv_test::write_file(store.maps_dir / "late.mbmap.json", "{\"schema\": 1, \"title\": \"Late\", \"registers\": []}");
  // Each frame after the clock moved on: whether the map is in the store; no frame asks for
  // another on the folder's account.
  const struct Step {
    std::chrono::milliseconds advance;
    bool found;
  } steps[] = {{0ms, false}, {400ms, false}, {599ms, false}, {1ms, true}};
  for (const Step& step : steps) {
    *now += step.advance;
    probe.gui.last_after.reset();
    probe.frame();
    EXPECT_EQ(store.maps.contains("late.mbmap.json"), step.found) << step.advance.count();
    EXPECT_FALSE(probe.gui.last_after.has_value()) << step.advance.count();
  }
  // The next look is a second after that one.
  korv_test::write_file(store.maps_dir / "later.mbmap.json", "{\"schema\": 1, \"title\": \"Later\", \"registers\": []}");
  *now += 999ms;
  probe.frame();
  EXPECT_FALSE(store.maps.contains("later.mbmap.json"));
  *now += 1ms;
  probe.frame();
  EXPECT_TRUE(store.maps.contains("later.mbmap.json"));
}

// A file written in place leaves the folder's time alone: its own stamp moved, so the next look
// reads it again into a new entry and tells the engine to read it again; a look with nothing
// changed keeps the entry and sends nothing.
TEST(MbMapsFolderLook, AFileChangedInPlaceIsReadAgainAndTheEngineToldSo) {
  auto now = std::make_shared<Clock::time_point>(Clock::time_point{} + 1h);
  mb_probe::FakeEngine fake;
  mb_probe::ModuleProbe probe([&](mb::ui::ModuleEnv& env) {
    env.start_engine = fake.starter();
    env.clock = [now] { return *now; };
  });
  auto& store = probe.module->store();
  const auto path = store.maps_dir / "pump.mbmap.json";
  korv_test::write_file(path, R"({"schema": 1, "title": "Pump", "registers": []})");
  probe.frame();
  *now += 1s;
  probe.frame();
  ASSERT_TRUE(store.maps.contains("pump.mbmap.json"));
  const auto before = store.maps.at("pump.mbmap.json").map;
  ASSERT_TRUE(before);
  fake.take();
  const auto reloads = [&] {
    std::vector<std::string> files;
    for (const auto& c : fake.take())
      if (const auto* r = std::get_if<mb::engine::cmd::ReloadMap>(&c)) files.push_back(r->map_file);
    return files;
  };

  *now += 1s;
  probe.frame();
  EXPECT_EQ(store.maps.at("pump.mbmap.json").map, before);
  EXPECT_TRUE(reloads().empty());

  const auto folder_time = std::filesystem::last_write_time(store.maps_dir);
  korv_test::write_file(path, R"({"schema": 1, "title": "Pump, changed outside", "registers": []})");
  std::filesystem::last_write_time(store.maps_dir, folder_time);  // as an editor writing in place leaves it
  *now += 1s;
  probe.frame();
  const auto& after = store.maps.at("pump.mbmap.json");
  ASSERT_TRUE(after.map);
  EXPECT_NE(after.map, before);
  EXPECT_EQ(after.map->title, "Pump, changed outside");
  EXPECT_EQ(reloads(), std::vector<std::string>{"pump.mbmap.json"});
}

}  // namespace
