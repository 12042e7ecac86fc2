// The front end hands the workbench its pages, reveals and requests in that order: the decoder
// page never as a tab, a recording page after its load started; a closed recording tab drops
// its load, a closed subscription tab its page's state.
#include <gtest/gtest.h>

#include <thread>

#include "actions/pages.hpp"
#include "korv/gui.hpp"
#include "korv/secrets.hpp"
#include "views/recordings/loads.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"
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

// Open history from a node opens the connection's History page and reveals the connection in
// the explorer, as the other pages of a connection do.
TEST(OpcuaActionsModule, OpenHistoryRevealsItsConnection) {
  auto module = fixture_module();
  module->refresh_live_model();
  ASSERT_FALSE(module->live_model().connections.empty());
  const std::string conn = module->live_model().connections[0].id;
  action::OpenHistory open;
  open.connection = conn;
  open.node_text = "ns=2;s=Line1.P101.Level";
  module->queued_actions().push_back(open);
  module->dispatch_actions();
  std::vector<korv::WorkbenchRequest> out;
  module->drain_workbench_requests(out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(std::get<korv::request::OpenTab>(out[0]).tab, page_panel(ConnectionPage{conn, ConnectionView::History}));
  EXPECT_EQ(std::get<korv::request::RevealConnection>(out[1]).connection, conn);
  EXPECT_TRUE(module->opened_explorer_rows().contains("c:" + conn));
}

struct StillGui : korv::Gui {
  double predicted_frame_interval() const override { return 1.0 / 60; }
  void repaint_after(std::chrono::nanoseconds, std::source_location) override {}
  void request_repaint() override {}
};

// The module as the workbench runs it: each frame its update, the titles of the open tabs (so
// they count as drawn) and the body of the active one.
struct ShownModule {
  ShownModule(OpcModule& m, std::vector<korv::TabRef> tabs) : module(m), open(std::move(tabs)) {}
  OpcModule& module;
  std::vector<korv::TabRef> open;
  vantry::HeadlessUi ui{{1200, 800}};
  StillGui gui;
  korv::MemorySecrets secrets;
  const std::vector<korv::Site> sites;
  const std::vector<std::string> ids;
  const std::vector<korv::Tag> tags;
  const std::optional<std::string> none;
  const std::optional<std::filesystem::path> no_path;
  std::vector<korv::WorkbenchRequest> out;

  void show(const korv::TabRef& tab) {
    ui.frame([&] {
      const std::optional<korv::TabRef> active = tab;
      korv::ShellCtx ctx{sites, ids, tags, out, active, 0, none, secrets, no_path, false, none, no_path};
      module.update(ctx, gui);
      for (const korv::TabRef& t : open) module.tab_title(t);
      module.tab_body(korv::DrawArea{0, 0, 1200, 800}, tab, ctx);
    });
  }
};

// Two recordings opened from the list, then their tabs shown in turn as the workbench draws
// them: each keeps the load its opening started, under the recordings folder, while its tab
// stays open; closing the tab ends it.
TEST(OpcuaActionsModule, ARecordingTabShownAgainKeepsItsLoad) {
  auto module = fixture_module();
  const korv::TabRef first = page_panel(RecordingPage{"r1"});
  const korv::TabRef second = page_panel(RecordingPage{"r2"});
  ShownModule shown{*module, {first, second}};
  module->queued_actions().push_back(action::OpenPage{RecordingPage{"r1"}});
  module->queued_actions().push_back(action::OpenPage{RecordingPage{"r2"}});
  module->dispatch_actions();
  module->drain_workbench_requests(shown.out);
  const auto show = [&](const korv::TabRef& tab) { shown.show(tab); };
  const auto failure = [&](const std::string& name) -> std::string {
    const auto it = module->flows().recordings_loaded.find(name);
    if (it == module->flows().recordings_loaded.end()) return "(no entry)";
    if (const auto* failed = std::get_if<RecordingFailed>(&it->second)) return failed->text;
    return {};
  };
  for (int i = 0; i < 500 && (failure("r1").empty() || failure("r2").empty()); ++i) {
    show(i % 2 == 0 ? first : second);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::string r1 = failure("r1");
  EXPECT_NE(r1.find("/nonexistent/korvel-recordings/r1"), std::string::npos) << r1;
  EXPECT_NE(failure("r2").find("/nonexistent/korvel-recordings/r2"), std::string::npos) << failure("r2");
  show(second);
  show(second);
  show(first);
  EXPECT_EQ(failure("r1"), r1);
  EXPECT_NE(vantry::kit_find_text("This recording did not open"), nullptr);
  module->tab_closed(first);
  EXPECT_FALSE(module->flows().recordings_loaded.contains("r1"));
  EXPECT_TRUE(module->flows().recordings_loaded.contains("r2"));
}

// The subscription page's state (its chosen tab, its filter) lasts while its tab is open, even
// on frames that draw another tab, and goes with it when the tab closes: opened again, the page
// starts afresh.
TEST(OpcuaActionsModule, ASubscriptionPagesStateLastsUntilThePageTabCloses) {
  auto module = fixture_module();
  module->refresh_live_model();
  const SubscriptionPage page{"line1", 9};
  module->queued_actions().push_back(action::OpenSubscriptionTab{"line1", 9, SubscriptionTab::Chart});
  module->dispatch_actions();
  // The page's own state holds the choice: it is what the page draws and what the focus reads.
  EXPECT_EQ(module->subscription_pages().state_for(page).tab, SubscriptionTab::Chart);
  EXPECT_EQ(chosen_tab_of(module->subscription_pages(), page), SubscriptionTab::Chart);
  module->subscription_pages().state_for(page).filter = "speed";

  const korv::TabRef items = page_panel(page);
  const korv::TabRef server = page_panel(ServerPage{"line1"});
  ShownModule shown{*module, {items, server}};
  const auto show = [&](const korv::TabRef& tab) { shown.show(tab); };
  show(items);
  show(server);
  show(server);
  EXPECT_EQ(chosen_tab_of(module->subscription_pages(), page), SubscriptionTab::Chart);
  EXPECT_EQ(module->subscription_pages().state_for(page).filter, "speed");

  module->tab_closed(items);
  EXPECT_FALSE(module->subscription_pages().pages.contains({"line1", 9}));
  EXPECT_EQ(chosen_tab_of(module->subscription_pages(), page), std::nullopt);
  show(server);
  show(items);
  EXPECT_EQ(module->subscription_pages().state_for(page).filter, "");
  EXPECT_EQ(module->subscription_pages().state_for(page).tab, std::nullopt);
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
  EXPECT_EQ(title->title, "ns=2;s=Korvel.Unbrowsed.Discharge");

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
  EXPECT_EQ(title->title, "Discharge pressure");

  // A new session that has read nothing yet: the tab keeps its name.
  module->link().sessions.back().node_reads = std::make_shared<NodeReads>();
  title = module->tab_title(tab);
  ASSERT_TRUE(title);
  EXPECT_EQ(title->title, "Discharge pressure");
}

}  // namespace
}  // namespace opc::ui
