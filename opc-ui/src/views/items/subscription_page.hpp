#pragma once
// The subscription page: the no-items state, the header with its tabs, buttons and menu, the
// Items tab (notes, toolbar, information strip, the "items-grid" and the "item-inspector"),
// the Chart tab, the Publishing tab over the engine's record and the Trace tab.
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "actions/ui_action.hpp"
#include "model/model.hpp"
#include "views/items/items_model.hpp"
#include "views/items/page_state.hpp"

namespace opc {
struct EngineShared;
}

namespace opc::ui {
struct TraceTabCtx;
struct WritePanelCtx;
}

namespace opc::ui::views {

struct SubscriptionPageCtx {
  const LiveModel& model;
  std::vector<OpcUiAction>& actions;
  SubscriptionPageStore& store;
  NodeNotation notation = NodeNotation::Index;
  bool publishing_enabled = true;
  std::optional<NodeTarget>* write_focus = nullptr;  // the write panel's focus request, when there is one
  double now = 0;                                    // the GUI time of the frame
  WritePanelCtx* write = nullptr;                    // the write panels' state; none: no write panel
  // The running engine's shared state and its sessions, which the Publishing tab reads; none
  // without an engine (the capture fixture).
  const EngineShared* engine = nullptr;
  const std::vector<LiveSession>* sessions = nullptr;
  TraceTabCtx* trace = nullptr;  // the live trace for the Trace tab; none: its empty state
};

// Whether the router draws the page: the connection and its data subscription are in the
// model, and the subscription is live or the fixture's ("wtp", 1).
bool subscription_page_shown(const LiveModel& model, const SubscriptionPage& page);

void subscription_page(const SubscriptionPage& page, SubscriptionPageCtx& ctx);

// The "Add items…" / "Open watch list…" row 14 pt under an empty state, 30 pt high, 8 pt apart.
struct EmptyStateButton {
  std::string label;
  std::string glyph;
  bool primary = false;
  OpcUiAction action;
};
void empty_state_actions(ImVec2 state_bottom_centre, const std::vector<EmptyStateButton>& buttons,
                         std::vector<OpcUiAction>& actions);

}  // namespace opc::ui::views
