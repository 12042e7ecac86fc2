// The node reads against node-opcua's --workbench server with "line1" connected: what is asked
// on the wire for a Variable, its summary, a DataType name read, an Object's description and
// type, Read again, and the Server status answer.
#include <gtest/gtest.h>

#include "../flows/flows_peer.hpp"
#include "opc/ui/actions/node_reads.hpp"
#include "opc/ui/views/node/node_page.hpp"

namespace opc::ui {
namespace {

using namespace testing;

const NodeId setpoint = NodeId::string(2, "Line1.P101.Setpoint");

struct NodePeer {
  WorkbenchRun run;
  std::optional<LinkFlowEngine> engine;
  NodeReads* reads = nullptr;

  bool start() {
    if (!run.connect()) return false;
    engine.emplace(run.link);
    run.link.sessions[0].node_reads = std::make_shared<NodeReads>();
    reads = run.link.sessions[0].node_reads.get();
    return true;
  }
  void frame() { apply_node_reads(run.link.sessions, *engine); }
  const NodeEntry* entry(const NodeId& node) const {
    auto it = reads->entries->find(node);
    return it == reads->entries->end() ? nullptr : &it->second;
  }
  // Reads the node and runs frames until nothing of it is pending any more.
  const NodeEntry* load(const NodeId& node, bool again = false) {
    read_node(*reads, *engine, run.link.sessions[0].conn, node, again, nullptr);
    run.frames_until([&] { frame(); }, [&] { return reads->states.at(node).pending.empty(); });
    return entry(node);
  }
  std::vector<nlohmann::json> reads_of(const std::string& node) const {
    std::vector<nlohmann::json> out;
    for (auto& r : run.log("request", "Read")) {
      if (!r["nodes"].empty() && r["nodes"][0] == node) out.push_back(r);
    }
    return out;
  }
};

std::string joined(const std::vector<StyledPiece>& pieces) {
  std::string out;
  for (const auto& p : pieces) out += p.text;
  return out;
}

TEST(OpcNodePagePeer, ReadsOfAVariableAnObjectAndTheServer) {
  NodePeer peer;
  ASSERT_TRUE(peer.start());

  // Setpoint: its Browse, its class, its attributes, then both property nodes in one Read.
  const NodeEntry* e = peer.load(setpoint);
  ASSERT_TRUE(e != nullptr);
  ASSERT_EQ(e->state.state, NodeLoad::State::Loaded) << e->state.error;
  bool browsed = false;
  for (auto& b : peer.run.log("request", "Browse")) {
    if (b["nodes"] == nlohmann::json::array({"ns=2;s=Line1.P101.Setpoint"})) {
      browsed = true;
      EXPECT_EQ(b["directions"], nlohmann::json::array({2}));  // Both
      EXPECT_EQ(b["masks"], nlohmann::json::array({63}));
    }
  }
  EXPECT_TRUE(browsed);
  bool attributes = false;
  for (auto& r : peer.reads_of("ns=2;s=Line1.P101.Setpoint")) {
    if (r["attributes"] == nlohmann::json::array({1, 2, 3, 4, 5, 13, 14, 15, 16, 17, 18, 19, 20})) attributes = true;
  }
  EXPECT_TRUE(attributes);
  bool properties = false;
  for (auto& r : peer.run.log("request", "Read")) {
    if (r["nodes"].size() == 2 && r["attributes"] == nlohmann::json::array({13, 13})) properties = true;
  }
  EXPECT_TRUE(properties);
  const NodeSummary& s = *e->state.summary;
  EXPECT_EQ(s.rows.size(), 13u);
  ASSERT_EQ(s.properties.size(), 2u);
  EXPECT_EQ(joined(s.properties[0].pieces), "0 \u2026 100 Range");
  EXPECT_EQ(joined(s.properties[1].pieces), "% EUInformation");
  ASSERT_TRUE(s.value.has_value());
  EXPECT_EQ(s.value->unit, "%");
  EXPECT_EQ(attributes_hint(s).substr(0, 28), "one Read, 13 ReadValueIds \u00b7");

  // The Server's State: its DataType's name is read from i=852.
  const NodeEntry* state = peer.load(NodeId::numeric(0, 2259));
  ASSERT_TRUE(state != nullptr && state->state.summary);
  EXPECT_EQ(state->state.summary->data_type_text, "ServerState");
  bool type_name = false;
  for (auto& r : peer.reads_of("ns=0;i=852")) type_name = type_name || r["attributes"] == nlohmann::json::array({4});
  EXPECT_TRUE(type_name);

  // The pump: its Description and type, and only "Copy NodeId" on its page.
  const NodeEntry* pump = peer.load(NodeId::string(2, "Line1.P101"));
  ASSERT_TRUE(pump != nullptr && pump->state.summary);
  EXPECT_EQ(pump->state.summary->description, "Feed pump of line 1.");
  EXPECT_EQ(pump->state.summary->type_definition, "BaseObjectType");
  LiveConnection c;
  c.id = "line1";
  c.connected = true;
  std::vector<OpcUiAction> actions;
  const NodePageLayout layout =
      node_page_layout(NodePageInput{&c, "ns=2;s=Line1.P101", peer.reads->entries.get(), nullptr, std::nullopt, {}}, actions);
  ASSERT_EQ(layout.buttons.size(), 1u);
  EXPECT_EQ(layout.buttons[0].which, NodeButton::CopyNodeId);

  // Read again: one press, one more Read; a second press while it runs, none.
  const std::size_t before = peer.reads_of("ns=2;s=Line1.P101.Setpoint").size();
  const ConnId conn = peer.run.link.sessions[0].conn;
  EXPECT_TRUE(read_node(*peer.reads, *peer.engine, conn, setpoint, true, nullptr));
  EXPECT_FALSE(read_node(*peer.reads, *peer.engine, conn, setpoint, true, nullptr));
  peer.run.frames_until([&] { peer.frame(); }, [&] { return peer.reads->states.at(setpoint).pending.empty(); });
  EXPECT_EQ(peer.reads_of("ns=2;s=Line1.P101.Setpoint").size(), before + 1);

  // The Server status, read as the Server page posts it.
  const RequestId request = peer.engine->new_request();
  const auto nodes = server_status_nodes();
  peer.engine->post(cmd::Read{conn, request, std::vector<NodeId>(nodes.begin(), nodes.end()), {13}});
  peer.reads->server_slot = ServerStatusSlot{request, std::chrono::steady_clock::now()};
  ASSERT_TRUE(peer.run.frames_until([&] { peer.frame(); }, [&] { return peer.reads->server != nullptr; }));
  const ServerStatusView& v = *peer.reads->server;
  ASSERT_FALSE(v.failed) << *v.failed;
  EXPECT_EQ(v.state_text, "Running");
  EXPECT_EQ(v.product_name, "Korvel test plant");
  EXPECT_EQ(v.manufacturer, "Korvel tests");
  EXPECT_GE(v.counters[0].value, 1u);
  EXPECT_TRUE(v.limits[0].has_value);
}

}  // namespace
}  // namespace opc::ui
