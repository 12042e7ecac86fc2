// The served-requests watch: which publisher passes wake the front end, and when a view's
// drawing wakes it for a pass that was quiet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mb/engine/served_watch.hpp"

using mb::engine::ServedWatch;

namespace {

// A script of events: 'd' a frame drew the requests, 'p' a pass of requests alone, 'v' a pass
// that moved a value. `wakes` holds one mark per event: 'w' the front end was woken, '.' not.
struct Script {
  const char* name;
  std::string events;
  std::string wakes;
};

}  // namespace

TEST(ServedWatch, WakesOnlyForPassesAViewDraws) {
  const std::vector<Script> scripts{
      {"no view draws the requests", "ppp", "..."},
      {"a value moved wakes without a view", "pvp", ".w."},
      {"a drawn frame lets the next pass wake", "dp", ".w"},
      {"each frame lets one pass wake", "dpdpdp", ".w.w.w"},
      {"the pass after the last frame wakes, then none", "dppp", ".w.."},
      {"a quiet pass is owed to the next frame", "pd", ".w"},
      {"an owed pass wakes one frame only", "pddd", ".w.."},
      {"a waking pass pays what was owed", "pvd", ".w."},
      {"a frame before and after a quiet pass", "dppd", ".w.w"},
      {"a value pass uses up the drawn frame", "dvp", ".w."},
  };
  for (const auto& script : scripts) {
    int woken = 0;
    ServedWatch watch([&] { ++woken; });
    std::string got;
    for (const char event : script.events) {
      const int before = woken;
      bool pass_wakes = false;
      if (event == 'd') watch.drawn();
      if (event == 'p') pass_wakes = watch.wakes_for_pass(false);
      if (event == 'v') pass_wakes = watch.wakes_for_pass(true);
      got.push_back(pass_wakes || woken != before ? 'w' : '.');
    }
    EXPECT_EQ(got, script.wakes) << script.name;
  }
}

// A watch made without a wake-up (a simulator started outside the engine) still lets the pass
// after a drawn frame wake; the owed wake has nobody to call.
TEST(ServedWatch, WithoutAWakeUpADrawnFrameIsHarmless) {
  ServedWatch watch;
  EXPECT_FALSE(watch.wakes_for_pass(false));
  watch.drawn();
  EXPECT_TRUE(watch.wakes_for_pass(false));
  EXPECT_FALSE(watch.wakes_for_pass(false));
}
