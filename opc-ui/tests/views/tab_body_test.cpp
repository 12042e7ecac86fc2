// The tab body over the sample plant, frame by frame as the workbench calls it: a tab that is
// no OPC UA page leaves the queue alone; the page drawn is the current page the queued actions
// read, whichever page an action opened last, and none is while another front end's tab is
// shown; what the dispatcher queues during the call reaches the workbench in the same call, in
// order.
#include <gtest/gtest.h>

#include "../actions/module_frames.hpp"
#include "actions/pages.hpp"
#include "vantry/headless.hpp"

namespace opc::ui {
namespace {

struct TabBodyRun : testing::ModuleFrames {
  korv_test::TempDir dir{"opc-tab-body"};
  korv::MemorySecrets store;
  vantry::HeadlessUi ui{{1200, 800}};

  TabBodyRun() { start(dir.path(), {{"OPC_UI_FIXTURE", "1"}}, store); }
  ~TabBodyRun() { stop(); }

  // One frame with `tab` active and drawn, `queue` pushed between the update and the tab body
  // as another call of the frame would; the workbench requests of the tab body's call.
  std::vector<korv::WorkbenchRequest> show(const korv::TabRef& shown, std::vector<OpcUiAction> queue = {}) {
    std::vector<korv::WorkbenchRequest> body;
    tab = shown;
    ui.frame([&] {
      frame();
      for (OpcUiAction& a : queue) module->queued_actions().push_back(std::move(a));
      korv::ShellCtx ctx{sites, ids, tags, body, tab, 0, selection, store, no_path, false, recording, no_path};
      module->tab_body(korv::DrawArea{0, 0, 1200, 800}, shown, ctx);
    });
    return body;
  }
};

std::vector<std::string> toggled(const std::vector<korv::WorkbenchRequest>& requests) {
  std::vector<std::string> out;
  for (const auto& r : requests)
    if (const auto* t = std::get_if<korv::request::ToggleRecording>(&r)) out.push_back(t->connection.value_or("(none)"));
  return out;
}

TEST(OpcTabBody, TheDrawnPageIsTheCurrentPageOfTheQueuedActions) {
  TabBodyRun run;
  run.module->refresh_live_model();
  std::vector<std::string> connected;
  for (const LiveConnection& c : run.module->live_model().connections)
    if (c.state == StateCode::Connected) connected.push_back(c.id);
  ASSERT_GE(connected.size(), 2u);
  const std::string first = connected[0], second = connected[1];

  // Both Server pages opened from the explorer, the second last.
  run.module->queued_actions().push_back(action::OpenPage{ServerPage{first}});
  run.module->queued_actions().push_back(action::OpenPage{ServerPage{second}});
  run.module->dispatch_actions();
  std::vector<korv::WorkbenchRequest> opened;
  run.module->drain_workbench_requests(opened);

  // The user clicks the first page's tab; Record then records the page shown.
  run.show(page_panel(ServerPage{first}));
  EXPECT_EQ(toggled(run.show(page_panel(ServerPage{first}), {action::ToggleRecording{}})),
            std::vector<std::string>{first});
  EXPECT_EQ(toggled(run.show(page_panel(ServerPage{second}), {action::ToggleRecording{}})),
            std::vector<std::string>{second});

  // Another front end's tab shown: no OPC UA page is current, so Record takes the first
  // connected server of the model, not the page drawn last.
  korv::TabRef registers = korv::TabRef::with_connection("registers", "plc1");
  registers.kind = korv::kind_modbus;
  run.tab = registers;
  run.module->queued_actions().push_back(action::ToggleRecording{});
  const std::size_t before = run.requests.size();
  run.frame();
  const std::vector<korv::WorkbenchRequest> later(run.requests.begin() + static_cast<std::ptrdiff_t>(before),
                                                  run.requests.end());
  EXPECT_EQ(toggled(later), std::vector<std::string>{first});
}

TEST(OpcTabBody, OtherTabsLeaveTheQueueAndAPageCallHandsOnItsNotices) {
  TabBodyRun run;
  run.module->refresh_live_model();
  const std::string conn = run.module->live_model().connections.at(0).id;
  korv::TabRef server_without_connection = korv::TabRef::make("server");
  server_without_connection.kind = korv::kind_opcua;
  for (const korv::TabRef& other : {korv::TabRef::make("decoder"), server_without_connection}) {
    EXPECT_TRUE(run.show(other, {action::CopyText{"Name", "Tank"}}).empty()) << other.view;
    EXPECT_EQ(run.module->queued_actions().size(), 1u) << other.view;
    run.module->queued_actions().clear();
  }
  // Queued before the call, carried out by it: the notice comes back from the same call.
  const auto requests =
      run.show(page_panel(ServerPage{conn}), {action::CopyText{"Name", "Tank"}, action::CopyText{"Unit", "m3"}});
  std::vector<std::string> titles;
  for (const auto& r : requests)
    if (const auto* n = std::get_if<korv::request::Notice>(&r)) titles.push_back(n->title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Name copied", "Unit copied"}));
  EXPECT_TRUE(run.module->queued_actions().empty());
}

}  // namespace
}  // namespace opc::ui
