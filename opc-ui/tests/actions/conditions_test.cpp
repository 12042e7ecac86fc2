// The publishing pause over a fake engine's subscriptions: one SetPublishing per subscription
// and change, later subscriptions caught up, and an "off" that lands after Resume undone.
#include <gtest/gtest.h>

#include "actions/conditions.hpp"

namespace opc::ui {
namespace {

PublishingState sub(std::uint32_t conn, std::uint32_t id, bool publishing) { return {ConnId{conn}, SubId{id}, publishing}; }

std::vector<std::string> sent(const std::vector<cmd::SetPublishing>& commands) {
  std::vector<std::string> out;
  for (const auto& c : commands)
    out.push_back(std::to_string(c.conn.value) + "/" + std::to_string(c.sub.value) + (c.enabled ? " on" : " off"));
  return out;
}

TEST(OpcFrontendPause, ThreeSubscriptionsPausedOnceAndResumed) {
  PublishingPause pause;
  std::vector<PublishingState> subs = {sub(1, 1, true), sub(1, 2, true), sub(2, 5, true)};
  EXPECT_TRUE(publishing_pause_step(pause, subs).empty());  // running, nothing changed
  pause.running = false;
  EXPECT_EQ(sent(publishing_pause_step(pause, subs)), (std::vector<std::string>{"1/1 off", "1/2 off", "2/5 off"}));
  // The engine has not reported them off yet: nothing more goes out.
  EXPECT_TRUE(publishing_pause_step(pause, subs).empty());
  for (auto& s : subs) s.publishing = false;
  EXPECT_TRUE(publishing_pause_step(pause, subs).empty());
  // A subscription created during the pause gets its own "off".
  subs.push_back(sub(2, 6, true));
  EXPECT_EQ(sent(publishing_pause_step(pause, subs)), std::vector<std::string>{"2/6 off"});
  subs.back().publishing = false;
  EXPECT_TRUE(publishing_pause_step(pause, subs).empty());
  pause.running = true;
  EXPECT_EQ(sent(publishing_pause_step(pause, subs)),
            (std::vector<std::string>{"1/1 on", "1/2 on", "2/5 on", "2/6 on"}));
  for (auto& s : subs) s.publishing = true;
  EXPECT_TRUE(publishing_pause_step(pause, subs).empty());
  EXPECT_TRUE(pause.paused_sent.empty());
}

TEST(OpcFrontendPause, AnOffLandingAfterAFastResumeIsTurnedOnAgain) {
  PublishingPause pause;
  std::vector<PublishingState> subs = {sub(1, 1, true)};
  pause.running = false;
  EXPECT_EQ(sent(publishing_pause_step(pause, subs)), std::vector<std::string>{"1/1 off"});
  // Resume before the engine reports the subscription off: nothing to turn on yet.
  pause.running = true;
  EXPECT_TRUE(publishing_pause_step(pause, subs).empty());
  EXPECT_TRUE(publishing_pause_step(pause, subs).empty());
  // The late "off" lands: one "on", and no more after it.
  subs[0].publishing = false;
  EXPECT_EQ(sent(publishing_pause_step(pause, subs)), std::vector<std::string>{"1/1 on"});
  EXPECT_TRUE(publishing_pause_step(pause, subs).empty());
  EXPECT_TRUE(pause.paused_sent.empty());
}

TEST(OpcFrontendPause, TheEngineTurningASubscriptionBackOnDuringThePauseIsSentAgain) {
  PublishingPause pause;
  std::vector<PublishingState> subs = {sub(1, 1, true)};
  pause.running = false;
  EXPECT_EQ(sent(publishing_pause_step(pause, subs)), std::vector<std::string>{"1/1 off"});
  subs[0].publishing = false;
  EXPECT_TRUE(publishing_pause_step(pause, subs).empty());
  subs[0].publishing = true;  // a reconnect brought it back on
  EXPECT_EQ(sent(publishing_pause_step(pause, subs)), std::vector<std::string>{"1/1 off"});
}

}  // namespace
}  // namespace opc::ui
