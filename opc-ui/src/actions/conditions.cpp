/*
 * Puts the answers to condition calls into words and works out which subscriptions to switch on or
 * off. condition_outcomes_step hands each answered call to condition_notice and keeps the rest for
 * a later frame. publishing_pause_step is independent of both: it posts nothing, returns its
 * commands to the caller, and remembers between calls, in PublishingPause, what it has switched
 * off.
 */
#include "actions/conditions.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "opc/codec/status_codes.hpp"
#include "opc/engine/outcomes.hpp"
#include "actions/engine_results.hpp"

namespace opc::ui {
namespace {

// The code's name; for a code without one its class and the code with the low 16 bits cleared.
std::string refused_code_name(std::uint32_t code) {
  if (auto name = status_code_name(code)) return std::string(*name);
  // The top two bits give the class: a nameless 0x40FF0012 has 1 there and becomes
  // "Uncertain_0x40FF0000".
  return fmt::format("{}_0x{:08X}", (code >> 30) == 1 ? "Uncertain" : "Bad", code & 0xFFFF0000u);
}

bool refreshing_hint(std::uint32_t code) {
  return code == 0x809A0000u || code == 0x80CF0000u || code == 0x80D00000u;
}

}  // namespace

FrontEndNotice condition_notice(const PendingCondition& call, const ResultEntry& result) {
  const std::string prefix = call.label.empty() ? std::string() : call.label + " \xC2\xB7 ";
  if (const auto* failed = std::get_if<OutcomeFailed>(&result.outcome)) {
    return {call.method + " failed", prefix + engine_error_text(failed->error), "alert-triangle"};
  }
  if (const auto* failed = std::get_if<OutcomeFailedWithKind>(&result.outcome)) {
    EngineError error;
    error.message = status_code_text(failed->status);
    error.status = failed->status;
    return {call.method + " failed", prefix + engine_error_text(error), "alert-triangle"};
  }
  const auto* answer = payload_of<ConditionMethodResult>(result);
  if (answer == nullptr) return {call.method, "Done", "info"};
  // The severity sits in the top two bits of a status code, so everything from 0x40000000 up is
  // uncertain or bad and is shown as refused.
  if (answer->status >= 0x40000000u) {
    std::string text = fmt::format("{}{} 0x{:08X}.", prefix, refused_code_name(answer->status), answer->status);
    if (refreshing_hint(answer->status)) text += " The row is refreshing; try again.";
    return {call.method + " refused", std::move(text), "alert-triangle"};
  }
  if (call.method == "ConditionRefresh")
    return {"ConditionRefresh", "RefreshStart, the retained conditions, RefreshEnd", "refresh-cw"};
  if (call.method == "Confirm") return {"Confirmed", prefix + "Good", "check-check"};
  return {"Acknowledged", prefix + "Good", "check-check"};
}

void condition_outcomes_step(SessionDrive& drive, const EngineModel& engine) {
  if (drive.conditions.empty()) return;
  std::vector<PendingCondition> still;
  for (PendingCondition& call : drive.conditions) {
    const ResultEntry* result = result_of(engine, call.request);
    if (result == nullptr) {
      still.push_back(std::move(call));
      continue;
    }
    drive.notices.push_back(condition_notice(call, *result));
  }
  drive.conditions = std::move(still);
}

std::vector<cmd::SetPublishing> publishing_pause_step(PublishingPause& pause, const std::vector<PublishingState>& subs) {
  std::vector<cmd::SetPublishing> out;
  const bool changed = pause.running != pause.last_seen;
  pause.last_seen = pause.running;
  // A new pause starts with no pairs, so one left from the pause before cannot suppress its "off".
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
        // The erase lets this happen once per pair. If (1, 7) was still reported on at Resume, its
        // key stayed; when it is later reported off, the erase returns 1 and "on" is sent, and in
        // the next frame it returns 0 and nothing is.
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
      // The engine may report the subscription on for several frames after the command; the insert
      // succeeds only the first time, so "off" is not repeated.
      if (pause.paused_sent.insert(key).second) out.push_back(cmd::SetPublishing{s.conn, s.sub, false});
    } else {
      // With the key gone, a subscription that comes back on during the pause is switched off
      // again.
      pause.paused_sent.erase(key);
    }
  }
  return out;
}

}  // namespace opc::ui
