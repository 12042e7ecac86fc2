/*
 * Turns a flip of the pause switch into SetPublishing commands, by comparing the reported
 * subscriptions with the switch on each call. paused_sent holds the connection and subscription
 * pairs sent an "off" that is not yet confirmed, so repeated calls do not send it again. The
 * caller must keep the same pause object between calls.
 */
#include "opc/ui/app/conditions.hpp"

#include <algorithm>

namespace opc::ui {

std::vector<cmd::SetPublishing> publishing_pause_step(PublishingPause& pause, const std::vector<PublishingState>& subs) {
  std::vector<cmd::SetPublishing> out;
  const bool changed = pause.running != pause.last_seen;
  pause.last_seen = pause.running;
  // Leftovers from the last resume would otherwise suppress the new "off".
  if (changed && !pause.running) pause.paused_sent.clear();
  if (pause.running) {
    if (changed) {
      for (const PublishingState& s : subs) {
        if (!s.publishing) {
          out.push_back(cmd::SetPublishing{s.conn, s.sub, true});
          pause.paused_sent.erase({s.conn.value, s.sub.value});
        }
      }
    } else {
      // An "off" still in flight at Resume lands later: turn those subscriptions on once more.
      for (const PublishingState& s : subs) {
        const std::pair key{s.conn.value, s.sub.value};
        if (!s.publishing && pause.paused_sent.erase(key) != 0) out.push_back(cmd::SetPublishing{s.conn, s.sub, true});
      }
    }
    // Pairs the engine no longer reports have nothing left to wait for.
    std::erase_if(pause.paused_sent, [&](const auto& key) {
      return std::none_of(subs.begin(), subs.end(),
                          [&](const PublishingState& s) { return s.conn.value == key.first && s.sub.value == key.second; });
    });
    return out;
  }
  for (const PublishingState& s : subs) {
    const std::pair key{s.conn.value, s.sub.value};
    if (s.publishing) {
      if (pause.paused_sent.insert(key).second) out.push_back(cmd::SetPublishing{s.conn, s.sub, false});
    } else {
      // The "off" has arrived; forgetting the pair lets a subscription that starts publishing
      // again be paused again.
      pause.paused_sent.erase(key);
    }
  }
  return out;
}

}  // namespace opc::ui
