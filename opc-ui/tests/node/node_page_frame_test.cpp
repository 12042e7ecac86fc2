// Headless frames of the node page on a live model and a session's node reads: the empty
// states, the Read node action of the first frame only, the Setpoint's attribute rows and hint,
// and the presses of "Read again", "Copy NodeId", the References tab and a reference.
#include <gtest/gtest.h>

#include "node_fixture.hpp"
#include "opc/ui/views/node/node_page.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"

namespace opc::ui {
namespace {

using namespace testing;

const NodeId setpoint = NodeId::string(2, "Line1.P101.Setpoint");
const NodeId pump = NodeId::string(2, "Line1.P101");

struct PageRun {
  LiveModel model;
  std::vector<LiveSession> sessions{1};
  std::vector<OpcUiAction> actions;
  std::map<std::string, NodePageState> pages;
  vantry::HeadlessUi ui{{1400, 900}};
  NodePage page{"line1", "ns=2;s=Line1.P101.Setpoint"};
  std::size_t rebuilds_seen = 0;

  PageRun() {
    LiveConnection c;
    c.id = "line1";
    c.name = "Line 1 bench";
    c.connected = true;
    c.namespaces = std::make_shared<const std::vector<std::string>>(
        std::vector<std::string>{"http://opcfoundation.org/UA/", "urn:korvel:test:server", "urn:korvel:test:plant"});
    model.connections.push_back(c);
    sessions[0].profile_id = "line1";
    sessions[0].conn = ConnId{1};
    sessions[0].node_reads = std::make_shared<NodeReads>();
  }
  std::function<void()> body() {
    return [this] {
      NodePageCtx ctx{model, sessions, actions, pages};
      EXPECT_TRUE(draw_node_page_view(page, ctx));
    };
  }
  void frame() { ui.frame(body()); }
  void click(std::string_view text) {
    const vantry::DrawRecord* r = vantry::kit_find_text(text);
    ASSERT_TRUE(r) << text;
    ui.click({(r->min.x + r->max.x) / 2, (r->min.y + r->max.y) / 2}, body());
  }
  void load_setpoint() {
    NodeReadState state;
    state.read_ms = 41.6;
    state.node_class = 2;
    state.attributes = {attr(setpoint, 1, node_value(setpoint)), attr(setpoint, 2, scalar_of<W::Int32>(2)),
                        attr(setpoint, 3, qualified(2, "Setpoint")), attr(setpoint, 4, text_value("Setpoint")),
                        attr(setpoint, 13, scalar_of<W::Double>(42.0)), attr(setpoint, 17, scalar_of<W::Byte>(3))};
    state.properties["EURange"] = data_value(range_value(0, 100));
    state.references.state = NodeReferences::State::Loaded;
    state.references.list = {reference(47, pump, "P101", false, "Pump P-101")};
    state.references.list[0].node_class = 1;
    auto entries = std::make_shared<NodeEntryMap>();
    NodeEntry e;
    e.node_id = setpoint;
    e.state = NodeLoad{NodeLoad::State::Loaded, build_node_summary(setpoint, state), {}};
    e.references.state = NodeReferences::State::Loaded;
    e.references.rows = {reference_row(state.references.list[0])};
    entries->emplace(setpoint, std::move(e));
    sessions[0].node_reads->entries = std::move(entries);
  }
  std::size_t count(UiKind kind) const {
    return static_cast<std::size_t>(std::count_if(actions.begin(), actions.end(), [&](const OpcUiAction& a) { return a.kind == kind; }));
  }
};

TEST(OpcNodePageFrames, EmptyStatesAndTheFirstRead) {
  PageRun run;
  run.page.node = "ns=2;x=1";
  run.frame();
  EXPECT_TRUE(vantry::kit_find_text("Bad NodeId"));
  EXPECT_TRUE(vantry::kit_find_text("ns=2;x=1 is not a NodeId."));
  EXPECT_TRUE(run.actions.empty());

  run.page.node = "ns=2;s=Line1.P101.Setpoint";
  run.frame();
  EXPECT_TRUE(vantry::kit_find_text("Reading the node"));
  EXPECT_EQ(run.count(UiKind::ReadNode), 1u);

  run.model.connections[0].connected = false;
  run.frame();
  EXPECT_TRUE(vantry::kit_find_text("Line 1 bench is not connected"));
  EXPECT_EQ(run.count(UiKind::ReadNode), 1u);
}

TEST(OpcNodePageFrames, AttributesReadAgainAndCopy) {
  PageRun run;
  run.load_setpoint();
  run.frame();
  run.frame();
  EXPECT_TRUE(run.actions.empty());  // a loaded page posts nothing
  for (const char* text : {"6", "attributes", "one Read, 6 ReadValueIds \u00b7 42 ms", "Value", "42.0",
                           "0 \u2026 100 Range", "3 CurrentRead, CurrentWrite", "Attributes", "References"})
    EXPECT_TRUE(vantry::kit_find_text(text)) << text;
  EXPECT_FALSE(vantry::kit_find_text("Call"));
  run.click("Read again");
  ASSERT_EQ(run.count(UiKind::ReadNode), 1u);
  EXPECT_EQ(run.actions.back().section, 1);
  run.actions.clear();
  run.frame();
  run.click("Copy NodeId");
  ASSERT_EQ(run.count(UiKind::CopyText), 1u);
  EXPECT_EQ(run.actions.back().text, "nsu=urn:korvel:test:plant;s=Line1.P101.Setpoint");
}

TEST(OpcNodePageFrames, ReferencesTabKeptAndAReferenceOpensItsTarget) {
  PageRun run;
  run.load_setpoint();
  run.frame();
  run.click("References");
  run.frame();
  EXPECT_EQ(run.pages.begin()->second.tab, NodeTab::References);
  EXPECT_TRUE(vantry::kit_find_text("references"));
  run.click("Pump P-101");
  ASSERT_EQ(run.count(UiKind::OpenPage), 1u);
  EXPECT_EQ(run.actions.back().page, (Page{NodePage{"line1", "ns=2;s=Line1.P101"}}));
  run.frame();
  EXPECT_TRUE(vantry::kit_find_text("inverse"));  // still on References
}

}  // namespace
}  // namespace opc::ui
