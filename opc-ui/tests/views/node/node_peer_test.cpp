// The node page against node-opcua's --workbench server with "line1" connected: what is asked
// on the wire for a Variable, its summary, a DataType name read, an Object's description and
// type, Read again and the Server status answer; then the drawn page writing Setpoint from its
// write panel, the panel's states of UserRO and Arr, and Add and Refuse called from their Call tab.
// And against a server of 64-bit integers, a DateTime, Guid, ByteString, LocalizedText, NodeId
// and an Int32 matrix: the Value cell and the DataValue panel show each value's own text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cmath>

#include "../../actions/flows_peer.hpp"
#include "actions/node_reads.hpp"
#include "views/node/write_call_flow.hpp"
#include "views/node/panes.hpp"
#include "views/node/node_page.hpp"
#include "views/node/write_panel.hpp"
#include "vantry/events.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"

namespace opc::ui {
namespace {

using namespace testing;

const NodeId setpoint = NodeId::string(2, "Line1.P101.Setpoint");

struct NodePeer {
  explicit NodePeer(std::string script = "ua-server.mjs") : run({}, std::move(script)) {}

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

// The texts a headless frame of the DataValue panel draws for the item.
std::vector<std::string> data_value_texts(const LiveItem& item) {
  vantry::HeadlessUi ui({1000, 800});
  ui.frame([&] { data_value_panel(item, vantry::kit_theme()); });
  std::vector<std::string> out;
  for (const vantry::DrawRecord& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text) out.push_back(r.text);
  return out;
}

TEST(OpcNodePagePeer, ValuesPastNumbersAndTextsShowTheirOwnTexts) {
  NodePeer peer("../../opc-ui/tests/fixtures/peers/ua-values-server.mjs");
  ASSERT_TRUE(peer.start()) << peer.run.server.output();
  struct Case {
    const char* node;
    std::string value;    // the attributes grid's Value cell and the panel's Value row
    std::string variant;  // the panel's Variant line after its bytes
  };
  const Case cases[] = {
      {"Values.Int64", "-9,007,199,254,740,993", "Int64 -9007199254740993"},
      {"Values.UInt64", "18,446,744,073,709,551,615", "UInt64 18446744073709551615"},
      {"Values.DateTime", "2026-03-01T08:15:30.250Z", "DateTime 2026-03-01T08:15:30.250Z"},
      {"Values.Guid", "72962B91-FA75-4AE6-8D28-B404DC7DAF63", "Guid 72962B91-FA75-4AE6-8D28-B404DC7DAF63"},
      {"Values.ByteString", "DEADBEEF", "ByteString DEADBEEF"},
      {"Values.LocalizedText", "de-DE: Pumpe l\xC3\xA4uft", "LocalizedText de-DE: Pumpe l\xC3\xA4uft"},
      {"Values.NodeId", "ns=2;s=Line1.P101", "NodeId ns=2;s=Line1.P101"},
      {"Values.Matrix", "[[1, 2, 3], [4, 5, 6]]", "Int32[2\xC3\x97" "3] "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    const NodeEntry* e = peer.load(NodeId::string(2, c.node));
    ASSERT_TRUE(e != nullptr && e->state.summary) << (e != nullptr ? e->state.error : std::string("no entry"));
    const NodeSummary& s = *e->state.summary;
    const auto row =
        std::find_if(s.rows.begin(), s.rows.end(), [](const AttributeRow& r) { return r.name == "Value"; });
    ASSERT_NE(row, s.rows.end());
    EXPECT_EQ(joined(row->pieces), c.value);
    ASSERT_TRUE(s.value.has_value());
    const std::vector<std::string> drawn = data_value_texts(*s.value);
    EXPECT_THAT(drawn, ::testing::Contains(c.value));
    EXPECT_THAT(drawn, ::testing::Contains(c.variant));
    EXPECT_THAT(drawn, ::testing::Not(::testing::Contains("...")));
  }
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
  // Setpoint did not change between the reads: its source time says nothing of the device clock.
  const NodeReadState& again = peer.reads->states.at(setpoint);
  ASSERT_TRUE(again.earlier_value_source.has_value());
  EXPECT_EQ(again.earlier_value_source, value_source_timestamp(again));
  const NodeEntry* read_again = peer.entry(setpoint);
  ASSERT_TRUE(read_again != nullptr && read_again->state.summary && read_again->state.summary->value);
  EXPECT_FALSE(read_again->state.summary->value->clock_skew_ms.has_value());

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

// The node page drawn headless against the peer: each frame applies the node reads, runs the
// write and call flow, refreshes the live model and carries out the page's Read node actions.
struct PagePeer : NodePeer {
  vantry::HeadlessUi ui{{1400, 1600}};
  std::vector<OpcUiAction> actions;
  std::map<std::string, NodePageState> pages;
  WriteCallState write_call;
  WritePanelStore panels;
  NodePage page{"line1", "ns=2;s=Line1.P101.Setpoint"};

  bool start_page() {
    if (!start()) return false;
    run.link.store.profiles[0].safety.confirm_writes = false;
    ++run.link.change_counter;
    return true;
  }
  std::function<void()> body() {
    return [this] {
      NodePageCtx ctx{run.cache.model, run.link.sessions, actions, pages};
      ctx.write_call = &write_call;
      ctx.write_panels = &panels;
      node_page(page, ctx);
    };
  }
  void step() {
    frame();
    const auto now = std::chrono::steady_clock::now();
    write_call_flow(write_call, *engine, now,
                    static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   std::chrono::system_clock::now().time_since_epoch())
                                                   .count()));
    take_write_read_backs(run.link.sessions, write_call.read_backs);
    refresh_live_model(run.cache, run.link);
    for (const OpcUiAction& a : actions) {
      if (const auto* read = action_if<action::ReadNode>(a))
        read_node_action(run.link.sessions, *engine, &run.cache.model.connections[0], *read);
    }
    actions.clear();
    ui.frame(body());
  }
  bool until(const std::function<bool()>& done) { return run.frames_until([&] { step(); }, done); }
  static bool drawn(std::string_view text) {
    auto squeeze = [](std::string_view t) {
      std::string out;
      for (char c : t) {
        if (c != ' ' && c != '\n') out += c;
      }
      return out;
    };
    for (const vantry::DrawRecord& r : vantry::kit_recorded()) {
      if (r.kind == vantry::DrawKind::text && squeeze(r.text) == squeeze(text)) return true;
    }
    return false;
  }
  static const vantry::DrawRecord* starting(std::string_view text) {
    for (const vantry::DrawRecord& r : vantry::kit_recorded()) {
      if (r.kind == vantry::DrawKind::text && r.text.starts_with(text)) return &r;
    }
    return nullptr;
  }
  void click(const vantry::DrawRecord& r) { ui.click({(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2}, body()); }
  // The texts drawn on the line of each "Value" key, right of it, joined.
  static std::vector<std::string> value_rows() {
    std::vector<std::string> out;
    const auto& drawn = vantry::kit_recorded();
    for (const vantry::DrawRecord& key : drawn) {
      if (key.kind != vantry::DrawKind::text || key.text != "Value") continue;
      const float mid = (key.min.y + key.max.y) / 2;
      std::string line;
      for (const vantry::DrawRecord& r : drawn) {
        if (r.kind == vantry::DrawKind::text && r.min.x > key.max.x && std::abs((r.min.y + r.max.y) / 2 - mid) < 6)
          line += r.text;
      }
      out.push_back(std::move(line));
    }
    return out;
  }
  static bool value_row_starts(std::string_view text) {
    return std::ranges::any_of(value_rows(), [&](const std::string& row) { return row.starts_with(text); });
  }
  const vantry::DrawRecord* field(std::string_view text) const {
    for (const vantry::DrawRecord& r : vantry::kit_recorded()) {
      if (r.kind == vantry::DrawKind::text && r.role == "field" && r.text == text) return &r;
    }
    return nullptr;
  }
};

TEST(OpcNodePagePeer, SetpointWrittenFromItsPanelAndMethodsCalledFromTheirTab) {
  PagePeer peer;
  ASSERT_TRUE(peer.start_page());
  ASSERT_TRUE(peer.until([&] { return peer.drawn("Value only: no StatusCode, no timestamps"); })) << peer.run.server.output();
  for (const char* text : {"13", "attributes", "0 \u2026 100 Range", "% EUInformation"})
    EXPECT_TRUE(peer.drawn(text)) << text;

  // "42" typed over the value and Return: one Write of 42, verified by its read back.
  const vantry::DrawRecord* box = nullptr;
  for (const vantry::DrawRecord& r : vantry::kit_recorded()) {
    if (r.kind == vantry::DrawKind::text && r.role == "field") box = &r;
  }
  ASSERT_TRUE(box);
  peer.click(*box);
  for (int i = 0; i < 12; ++i) {
    peer.ui.events().key(GLFW_KEY_BACKSPACE, true);
    peer.ui.frame(peer.body());
    peer.ui.events().key(GLFW_KEY_BACKSPACE, false);
    peer.ui.frame(peer.body());
  }
  for (char c : std::string("42")) peer.ui.events().character(static_cast<unsigned char>(c));
  peer.ui.frame(peer.body());
  peer.ui.events().key(GLFW_KEY_ENTER, true);
  peer.ui.frame(peer.body());
  peer.ui.events().key(GLFW_KEY_ENTER, false);
  ASSERT_TRUE(peer.until([&] { return !peer.write_call.notices.empty(); }));
  EXPECT_EQ(peer.write_call.notices.back().title, "Setpoint written and verified");
  // The read back is the page's value at once: the DataValue panel's Value row and the summary
  // hold 42 with no Read again.
  EXPECT_TRUE(peer.until([&] { return peer.value_row_starts("42"); })) << fmt::format("{}", fmt::join(peer.value_rows(), " | "));
  EXPECT_FALSE(peer.value_row_starts("10"));
  const NodeEntry* after = peer.entry(setpoint);
  ASSERT_TRUE(after != nullptr && after->state.summary && after->state.summary->value);
  EXPECT_EQ(after->state.summary->value->value, VariantValue::scalar(WireValue::make<WireValue::Double>(42)));
  const auto writes = peer.run.log("detail", "Write");
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0]["writes"][0]["value"], 42);
  ASSERT_TRUE(peer.until([&] { return peer.starting("") && peer.drawn("Writes this session"); }));
  bool line = false;
  for (const vantry::DrawRecord& r : vantry::kit_recorded()) {
    line = line || (r.text.find("Setpoint \u2192 42 \u00b7 Good \u00b7 read back 42") != std::string::npos);
  }
  EXPECT_TRUE(line);

  // UserRO: writable but not by Anonymous; Arr: an array with its IndexRange field.
  peer.page.node = "ns=2;s=Line1.P101.UserRO";
  EXPECT_TRUE(peer.until([&] {
    return peer.drawn("Not for this user. The node is writable, but UserAccessLevel for Anonymous lacks CurrentWrite. "
                      "The server would answer Bad_UserAccessDenied.");
  }));
  peer.page.node = "ns=2;s=Line1.P101.Arr";
  EXPECT_TRUE(peer.until([&] { return peer.drawn("array \u00b7 IndexRange") && peer.drawn("IndexRange"); }));

  // Add on its Call tab: 2 and 3, "Call Add", 5 back and the Call in the log.
  peer.page.node = "ns=2;s=Line1.P101.Add";
  ASSERT_TRUE(peer.until([&] { return peer.drawn("Call Add"); })) << peer.run.server.output();
  const TargetKey add{"line1", NodeId::string(2, "Line1.P101.Add")};
  peer.write_call.call_forms[add].input_texts = {"2", "3"};
  peer.ui.frame(peer.body());
  peer.click(*vantry::kit_find_text("Call Add"));
  ASSERT_TRUE(peer.until([&] { return peer.starting("Good 0x00000000") && peer.drawn("5"); }))
      << peer.write_call.call_forms[add].calling << " " << peer.write_call.call_forms[add].last_result.has_value();
  const auto calls = peer.run.log("detail", "Call");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["calls"][0]["inputs"], nlohmann::json::parse("[2, 3]"));

  // Refuse: the server's refusal and its InputArgumentResults.
  peer.page.node = "ns=2;s=Line1.P101.Refuse";
  ASSERT_TRUE(peer.until([&] { return peer.drawn("Call Refuse"); }));
  peer.click(*vantry::kit_find_text("Call Refuse"));
  EXPECT_TRUE(peer.until(
      [&] { return peer.drawn("Bad_InvalidArgument 0x80AB0000 \u00b7 InputArgumentResults [Bad_OutOfRange]"); }));
}

}  // namespace
}  // namespace opc::ui
