// The rows the front end draws under a connection to the node-opcua plant, read back from the
// draw recording: which rows are lit for the Browse section and the active page (the alarms
// page lights both rows that open it; Address space only in a frame that draws the Browse
// section on that connection), and the History row that goes with the session when the server
// goes away and the engine is opening it again.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <imgui.h>

#include "../actions/module_frames.hpp"
#include "actions/pages.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"
#include "vantry/theme.hpp"

namespace opc::ui {
namespace {

using namespace std::chrono_literals;

struct DrawnRow {
  std::vector<std::string> texts;  // glyph, marks, pill and label, as painted
  bool lit = false;
  bool has(std::string_view text) const { return std::find(texts.begin(), texts.end(), text) != texts.end(); }
};

std::string texts_of(const std::vector<DrawnRow>& rows) {
  std::string out;
  for (const DrawnRow& r : rows) {
    for (const std::string& t : r.texts) out += t + " | ";
    out += r.lit ? "(lit)\n" : "\n";
  }
  return out;
}

struct ExplorerRun : testing::ModuleFrames {
  korv_test::TempDir dir{"opc-explorer-frames"};
  ua_peer::UaServer server{ua_peer::ServerOptions{{"--workbench"}, {}, 0, {}, {}}};
  korv::MemorySecrets store;
  vantry::HeadlessUi ui{{480, 900}};

  ExplorerRun() { start(dir.path(), {}, store); }
  ~ExplorerRun() { stop(); }

  // One frame of the front end, then the rows under "line1" as the kit painted them, in order;
  // with `browse`, the frame draws line1's Browse panel first.
  std::vector<DrawnRow> rows(bool browse = false) {
    frame();
    ui.frame([&] {
      std::vector<korv::WorkbenchRequest> out;
      korv::ShellCtx ctx{sites, ids, tags, out, tab, 0, selection, store, no_path, false, recording, no_path};
      if (browse) {
        // In a window of its own, as the side panel's Browse tab draws it.
        ImGui::BeginChild("browse", ImVec2(480, 200));
        module->browse_panel({0, 0, 480, 200}, "line1", ctx);
        ImGui::EndChild();
        vantry::kit_record_clear();
      }
      korv::ConnectionEntry entry;
      entry.id = "line1";
      entry.name = "Line 1 bench";
      entry.kind = korv::kind_opcua;
      module->explorer_children({0, 0, 480, 900}, entry, ctx);
      for (auto& r : out) requests.push_back(std::move(r));
    });
    const vantry::Color selection = vantry::kit_theme()[vantry::Role::selection];
    std::vector<ImGuiID> order;
    std::map<ImGuiID, DrawnRow> by_widget;
    for (const vantry::DrawRecord& d : vantry::kit_recorded()) {
      if (d.role != "tree-row" || d.widget == 0) continue;
      if (!by_widget.contains(d.widget)) order.push_back(d.widget);
      DrawnRow& row = by_widget[d.widget];
      if (d.kind == vantry::DrawKind::text) row.texts.push_back(d.text);
      if (d.kind == vantry::DrawKind::fill && d.color == selection) row.lit = true;
    }
    std::vector<DrawnRow> out;
    for (ImGuiID id : order) out.push_back(by_widget[id]);
    return out;
  }
  // The labels of the lit rows, in order.
  std::vector<std::string> lit(bool browse = false) {
    static const std::vector<std::string> labels = {"Simulator", "Address space", "Server", "Trace",
                                                    "Alarms & events", "History", "Alarms"};
    std::vector<std::string> out;
    for (const DrawnRow& r : rows(browse)) {
      if (!r.lit) continue;
      const auto label = std::find_if(labels.begin(), labels.end(), [&](const std::string& l) { return r.has(l); });
      out.push_back(label != labels.end() ? *label : "?");
    }
    return out;
  }
  bool has_row(std::string_view label) {
    const std::vector<DrawnRow> shown = rows();
    return std::any_of(shown.begin(), shown.end(), [&](const DrawnRow& r) { return r.has(label); });
  }
};

TEST(OpcExplorerFramesPeer, LitRowsAndTheHistoryRowOfASession) {
  ExplorerRun run;
  ASSERT_TRUE(run.server.ready()) << run.server.output();
  ASSERT_TRUE(run.connect_saved("line1", "Line 1 bench", run.server.url()));
  // The plant's alarms come in as the event subscription "Alarms".
  ASSERT_TRUE(korv_test::wait_until([&] { return run.has_row("Alarms"); }, 30s));
  ASSERT_TRUE(run.has_row("History"));

  // Address space chosen while the Server page is the active tab: Address space is lit beside
  // Server while the Browse section shows line1's address space, and only then; once the side
  // panel shows the explorer again the Browse section shows nothing, and Server alone is lit.
  run.run(action::BrowseSpace{"line1"});
  run.tab = page_panel(ServerPage{"line1"});
  EXPECT_EQ(run.lit(true), (std::vector<std::string>{"Address space", "Server"})) << texts_of(run.rows(true));
  EXPECT_EQ(run.lit(), (std::vector<std::string>{"Server"})) << texts_of(run.rows());

  // The alarms page: its fixed row and the event subscription's row both open it, both lit.
  run.tab = page_panel(AlarmsPage{"line1"});
  EXPECT_EQ(run.lit(), (std::vector<std::string>{"Alarms & events", "Alarms"})) << texts_of(run.rows());

  // The server goes away: while the engine opens the session again there is no History row.
  const pid_t pid = run.server.pid();
  ASSERT_GT(pid, 0);
  run.server.stop();
  ASSERT_TRUE(run.frames_until([&] {
    const LiveConnection* c = find_connection(run.module->live_model(), "line1");
    return c != nullptr && c->reconnecting;
  }));
  const std::vector<DrawnRow> shown = run.rows();
  EXPECT_FALSE(std::any_of(shown.begin(), shown.end(), [](const DrawnRow& r) { return r.has("History"); }))
      << texts_of(shown);
  EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const DrawnRow& r) { return r.has("Server"); }))
      << texts_of(shown);
}

}  // namespace
}  // namespace opc::ui
