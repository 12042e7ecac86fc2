#pragma once
// The publishing pause: one switch for every subscription of every session. Each frame the
// engine's subscriptions are made to follow it with SetPublishing, one command per change.
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "opc/engine/commands.hpp"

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

// The SetPublishing commands of this frame.
std::vector<cmd::SetPublishing> publishing_pause_step(PublishingPause& pause, const std::vector<PublishingState>& subs);

}  // namespace opc::ui
