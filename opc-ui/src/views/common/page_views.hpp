#pragma once
// What the pages the router draws read in the frame beside the live model: the subscription,
// alarms, history and watch-list pages' state, as the front end hands it over.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "actions/ui_action.hpp"
#include "model/model.hpp"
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

}  // namespace opc::ui::views
