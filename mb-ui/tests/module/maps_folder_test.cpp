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

}  // namespace
