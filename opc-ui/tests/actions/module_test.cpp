// The front end hands the workbench its pages, reveals and requests in that order: the decoder
// page never as a tab, a recording page after its load started; a closed recording tab drops
// its load.
#include <gtest/gtest.h>

#include "flows/pages.hpp"
#include "module/opc_module.hpp"
#include "views/node/read_results.hpp"

namespace opc::ui {
namespace {

std::unique_ptr<OpcModule> fixture_module() {
  return std::make_unique<OpcModule>(
      [](const char* name) -> std::optional<std::string> {
        if (std::string_view(name) == "OPC_UI_FIXTURE") return std::string("1");
        if (std::string_view(name) == "OPC_UI_RECORDINGS_DIR") return std::string("/nonexistent/korvel-recordings");
        return std::nullopt;
      },
      std::nullopt);
}

TEST(OpcuaActionsModule, DrainHandsOnPagesThenRevealsThenRequests) {
  auto module = fixture_module();
  module->refresh_live_model();
  ASSERT_FALSE(module->live_model().connections.empty());
  const std::string conn = module->live_model().connections[0].id;
  auto& queue = module->queued_actions();
  queue.push_back(action::CopyText{"Name", "Tank"});
  queue.push_back(action::OpenPage{DecoderPage{}});
  queue.push_back(action::OpenPage{RecordingPage{"r1"}});
  queue.push_back(action::OpenPage{ServerPage{conn}});
  module->dispatch_actions();
  std::vector<korv::WorkbenchRequest> out;
  module->drain_workbench_requests(out);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(std::get<korv::request::OpenTab>(out[0]).tab, page_panel(RecordingPage{"r1"}));
  EXPECT_EQ(std::get<korv::request::OpenTab>(out[1]).tab, page_panel(ServerPage{conn}));
  EXPECT_EQ(std::get<korv::request::RevealConnection>(out[2]).connection, conn);
  EXPECT_EQ(std::get<korv::request::Notice>(out[3]).title, "Name copied");
  EXPECT_TRUE(module->flows().recordings_loaded.contains("r1"));
  EXPECT_TRUE(module->opened_explorer_rows().contains("c:" + conn));
  // Drained queues stay empty.
  out.clear();
  module->drain_workbench_requests(out);
  EXPECT_TRUE(out.empty());
  // Closing the recording's tab drops its load; another tab closes quietly.
  module->tab_closed(page_panel(ServerPage{conn}));
  module->tab_closed(page_panel(RecordingPage{"r1"}));
  EXPECT_FALSE(module->flows().recordings_loaded.contains("r1"));
}

TEST(OpcuaActionsModule, ASubscriptionTabChosenByAnActionLastsUntilThePageTabCloses) {
  auto module = fixture_module();
  module->refresh_live_model();
  const SubscriptionPage page{"line1", 9};
  module->queued_actions().push_back(action::OpenSubscriptionTab{"line1", 9, "chart"});
  module->dispatch_actions();
  // The page's own state holds the choice: it is what the page draws and what the focus reads.
  EXPECT_EQ(module->subscription_pages().state_for(page).tab, 1);
  EXPECT_EQ(chosen_tab_of(module->subscription_pages(), page), 1);
  module->subscription_pages().state_for(page).filter = "speed";
  module->tab_closed(page_panel(page));
  EXPECT_EQ(chosen_tab_of(module->subscription_pages(), page), 255);
  EXPECT_EQ(module->subscription_pages().state_for(page).filter, "speed");
}

// A node page opened by its NodeId (not browsed, not monitored) is titled by the DisplayName its
// read gave on the connection's session, and keeps that name when a new session has read nothing.
TEST(OpcuaActionsModule, ANodeTabIsTitledByWhatTheNodePageRead) {
  auto module = fixture_module();
  module->refresh_live_model();
  ASSERT_FALSE(module->live_model().connections.empty());
  const LiveConnection& c = module->live_model().connections[0];
  const NodeId node = NodeId::string(2, "Korvel.Unbrowsed.Discharge");
  const korv::TabRef tab = page_panel(NodePage{c.id, "ns=2;s=Korvel.Unbrowsed.Discharge"});
  auto title = module->tab_title(tab);
  ASSERT_TRUE(title);
  EXPECT_EQ(title->title, c.name + " \xC2\xB7 ns=2;s=Korvel.Unbrowsed.Discharge");

  LiveSession session;
  session.profile_id = c.id;
  session.conn = ConnId{7};
  session.node_reads = std::make_shared<NodeReads>();
  auto entries = std::make_shared<NodeEntryMap>();
  NodeEntry entry;
  entry.node_id = node;
  NodeSummary summary;
  summary.label = "Discharge pressure";
  summary.node_id = node;
  entry.state = NodeLoad{NodeLoad::State::Loaded, summary, {}};
  entries->emplace(node, entry);
  session.node_reads->entries = entries;
  module->link().sessions.push_back(session);
  title = module->tab_title(tab);
  ASSERT_TRUE(title);
  EXPECT_EQ(title->title, c.name + " \xC2\xB7 Discharge pressure");

  // A new session that has read nothing yet: the tab keeps its name.
  module->link().sessions.back().node_reads = std::make_shared<NodeReads>();
  title = module->tab_title(tab);
  ASSERT_TRUE(title);
  EXPECT_EQ(title->title, c.name + " \xC2\xB7 Discharge pressure");
}

}  // namespace
}  // namespace opc::ui
