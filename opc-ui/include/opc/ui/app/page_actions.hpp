#pragma once
// The subscription and alarms pages' queued actions carried out against the flows: Read now,
// the publishing interval, ConditionRefresh, Acknowledge and Confirm, each sent or refused with
// the notice that says why.
#include <chrono>
#include <functional>
#include <optional>

#include "opc/ui/app/items_flow/flows.hpp"
#include "opc/ui/app/session_drive.hpp"
#include "opc/ui/app/ui_action.hpp"
#include "opc/ui/live/model.hpp"
#include "opc/ui/views/items/page_requests.hpp"

namespace opc::ui {

struct PageActionContext {
  FlowsState& flows;
  FlowEngine& engine;
  const LiveModel& model;
  bool fixture = false;
  // The driver's record of a live session; null without one.
  std::function<SessionDrive*(ConnId)> drive;
  std::chrono::steady_clock::time_point now;
};

// What carrying out a page action gave: whether the kind is one of these, and the notice of a
// refusal (none when it was sent or nothing was to be done).
struct PageActionOutcome {
  bool handled = false;
  std::optional<views::PageNotice> refusal;
};

PageActionOutcome carry_out_page_action(const OpcUiAction& action, PageActionContext& ctx);

}  // namespace opc::ui
