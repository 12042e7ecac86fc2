#pragma once
// The answers to condition calls (ConditionRefresh, Acknowledge, Confirm) as notices, and the
// publishing pause: one switch for every subscription of every session. Each frame the
// engine's subscriptions are made to follow it with SetPublishing, one command per change.
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "opc/engine/commands.hpp"
#include "opc/engine/shared.hpp"
#include "actions/session_drive.hpp"

namespace opc::ui {

// What the engine reports of one created data subscription.
struct PublishingState {
  ConnId conn;
  SubId sub;
  bool publishing = true;
};

struct PublishingPause {
  bool running = true;    // the switch
  bool last_seen = true;  // the switch as the last step saw it
  // The pairs sent "off" in this pause; after Resume, those still reported on wait there for
  // their late "off" to land and are then turned on again.
  std::set<std::pair<std::uint32_t, std::uint32_t>> paused_sent;
};

// The notice a condition call's answer gives.
FrontEndNotice condition_notice(const PendingCondition& call, const ResultEntry& result);

// Answered condition calls leave the pending list, in order, each with its notice queued on the
// session; the others stay pending.
void condition_outcomes_step(SessionDrive& drive, const EngineModel& engine);

// The SetPublishing commands of this frame.
std::vector<cmd::SetPublishing> publishing_pause_step(PublishingPause& pause, const std::vector<PublishingState>& subs);

}  // namespace opc::ui
