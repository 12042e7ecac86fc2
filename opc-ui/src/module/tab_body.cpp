// The tab body: the tab turned back into its page, the page kept in the open-page list as the
// current one, drawn through the page router, and what it asked for carried out in the same
// call, the workbench's requests included.
#include <algorithm>

#include <imgui.h>

#include "actions/focus.hpp"
#include "actions/pages.hpp"
#include "module/opc_module.hpp"
#include "views/recordings/viewer.hpp"
#include "trace/view/live_feed.hpp"
#include "views/node/node_page.hpp"
#include "views/common/page_views.hpp"
#include "views/router.hpp"
#include "views/simulator/simulator_page.hpp"

namespace opc::ui {

void OpcModule::tab_body(korv::DrawArea, const korv::TabRef& tab, korv::ShellCtx& ctx) {
  const auto page = panel_page(tab);
  if (!page) return;
  if (tab.extra) restore_page_tab(subscription_pages_, restored_tabs_, *page, *tab.extra);

  auto open = std::find(open_pages_.pages.begin(), open_pages_.pages.end(), *page);
  if (open == open_pages_.pages.end()) {
    open_pages_.pages.push_back(*page);
    open = std::prev(open_pages_.pages.end());
  }
  open_pages_.active = static_cast<std::size_t>(open - open_pages_.pages.begin());
  // The page drawn is the current page of the actions, also when the user went back to its
  // tab after opening another.
  make_current_page(tabs_, *page);

  std::vector<OpcUiAction> frame_actions;
  views::PageViews pages{live_model(),   frame_actions,  subscription_pages_, &flows_.watch_reading, nullptr,
                         notation_,      pause_.running, &write_focus_,       ImGui::GetTime()};
  if (link_.engine.running()) pages.history = &flows_.history.states;
  WritePanelCtx write{flows_.write_call, write_panels_, &write_focus_};
  pages.write = &write;
  pages.watch_pages = &flows_.watch_pages;
  NodePageCtx node{live_model(), link_.sessions, frame_actions, node_pages_};
  node.write_call = &flows_.write_call;
  node.write_panels = &write_panels_;
  node.write_focus = &write_focus_;
  node.notation = notation_;
  TraceTabCtx trace{frame_actions, traces_, live_.fixture.has_value(), &link_.sessions, link_.engine.state()};
  pages.trace = &trace;
  if (link_.engine.running() && !live_.fixture) {
    pages.engine = link_.engine.state().get();
    pages.sessions = &link_.sessions;
  }
  views::RouterCtx router{pages, node, trace, decoder_, link_.engine.running() && !live_.fixture, std::nullopt,
                              views::sim_operator_login_text(settings_.path, settings_.operator_password ==
                                                                                 default_operator_password)};
  if (const auto* recording = std::get_if<RecordingPage>(&*page)) {
    RecordingViewerCtx viewer{frame_actions, flows_.recordings_loaded, recordings_.folder, link_.repaint};
    recording_viewer(viewer, recording->folder);
  } else {
    views::opc_page_router(router, *page);
  }

  for (auto& a : frame_actions) actions_.push_back(std::move(a));
  dispatch_actions();
  drain_workbench_requests(ctx.requests);
}

}  // namespace opc::ui
