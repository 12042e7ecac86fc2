#pragma once
// The pages of this folder as the page router draws them: the subscription, alarms and
// watch-list pages, each behind its gate, from what the front end hands over for the frame.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "flows/ui_action.hpp"
#include "live/model.hpp"
#include "live/page.hpp"
#include "views/items/items_model.hpp"
#include "views/items/page_state.hpp"
#include "views/watch/watch_model.hpp"

namespace opc {
struct EngineShared;
}

namespace opc::ui {
struct HistoryState;
struct TraceTabCtx;
struct WritePanelCtx;
}

namespace opc::ui::views {

struct PageViews {
  const LiveModel& model;
  std::vector<OpcUiAction>& actions;
  SubscriptionPageStore& subscriptions;
  // The watch-list files being read for their pages, by path: the line telling how far.
  const std::map<std::string, std::string>* watch_reading = nullptr;
  const std::map<std::string, WatchPageInput>* watch_pages = nullptr;  // the watch flow's pages, by path
  NodeNotation notation = NodeNotation::Index;
  bool publishing_enabled = true;
  std::optional<NodeTarget>* write_focus = nullptr;
  double now = 0;
  // The history flow's records by connection; none when the front end runs without its engine.
  std::map<std::string, HistoryState>* history = nullptr;
  WritePanelCtx* write = nullptr;  // the write panels' state; none: no write panel
  // The running engine and its sessions, for the subscription page's Publishing tab; none in
  // the capture fixture.
  const EngineShared* engine = nullptr;
  const std::vector<LiveSession>* sessions = nullptr;
  TraceTabCtx* trace = nullptr;  // the live trace, for the subscription page's Trace tab
};

// Draws the page when it is one of these three and its gate holds; false otherwise, so the
// router draws its own placeholder.
bool draw_page_view(const Page& page, PageViews& views);

}  // namespace opc::ui::views
