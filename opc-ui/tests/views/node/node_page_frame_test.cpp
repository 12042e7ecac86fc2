// Headless frames of the node page on a live model and a session's node reads: the empty
// states, the Read node action of the first frame only, the Setpoint's attribute rows and hint,
// and the presses of "Read again", "Copy NodeId", the References tab and a reference.
#include <algorithm>
#include <limits>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "node_fixture.hpp"
#include "actions/slots.hpp"
#include "model/fixture.hpp"
#include "views/node/call_preview.hpp"
#include "views/node/item_panels.hpp"
#include "views/node/node_page.hpp"
#include "views/node/panes.hpp"
#include "views/node/write_panel.hpp"
#include "views/common/page_views.hpp"
#include "trace/view/live_feed.hpp"
#include "views/router.hpp"
#include <GLFW/glfw3.h>

#include "vantry/events.hpp"
#include "vantry/headless.hpp"
#include "korv_test/gui_trace.hpp"
#include "vantry/record.hpp"
#include "vantry/rich_grid.hpp"
#include "vantry/trace.hpp"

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
  WriteCallState write_call;
  WritePanelStore panels;
  vantry::HeadlessUi ui;
  NodePage page{"line1", "ns=2;s=Line1.P101.Setpoint"};
  std::size_t rebuilds_seen = 0;

  explicit PageRun(ImVec2 display = {1400, 900}) : ui(display) {
    LiveConnection c;
    c.id = "line1";
    c.name = "Line 1 bench";
    c.connected = true;
    c.confirm_writes = false;
    SubscriptionModel sub;
    sub.name = "Subscription 1";
    sub.id = 1;
    c.subscriptions.push_back(sub);  // a subscription through the engine: the router draws the page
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
      ctx.write_call = &write_call;
      ctx.write_panels = &panels;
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
    state.node_class = NodeClass::Variable;
    state.attributes = {attr(setpoint, 1, node_value(setpoint)), attr(setpoint, 2, scalar_of<W::Int32>(2)),
                        attr(setpoint, 3, qualified(2, "Setpoint")), attr(setpoint, 4, text_value("Setpoint")),
                        attr(setpoint, 13, scalar_of<W::Double>(42.0)), attr(setpoint, 17, scalar_of<W::Byte>(3))};
    state.properties["EURange"] = data_value(range_value(0, 100));
    state.references.state = NodeReferences::State::Loaded;
    state.references.list = {reference(47, pump, "P101", false, "Pump P-101")};
    state.references.list[0].node_class = NodeClass::Object;
    load(setpoint, state);
  }
  // Makes `node`, read as `state`, the session's one node entry, its references loaded.
  void load(const NodeId& node, const NodeReadState& state) {
    auto entries = std::make_shared<NodeEntryMap>();
    NodeEntry e;
    e.node_id = node;
    e.state = NodeLoad{NodeLoad::State::Loaded, build_node_summary(node, state), {}};
    e.references.state = NodeReferences::State::Loaded;
    for (const auto& r : state.references.list) e.references.rows.push_back(reference_row(r));
    entries->emplace(node, std::move(e));
    sessions[0].node_reads->entries = std::move(entries);
  }
  template <class T>
  std::size_t count() const {
    return static_cast<std::size_t>(
        std::count_if(actions.begin(), actions.end(), [&](const OpcUiAction& a) { return holds_action<T>(a); }));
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
  EXPECT_EQ(run.count<action::ReadNode>(), 1u);

  run.model.connections[0].connected = false;
  run.frame();
  EXPECT_TRUE(vantry::kit_find_text("Line 1 bench is not connected"));
  EXPECT_EQ(run.count<action::ReadNode>(), 1u);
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
  ASSERT_EQ(run.count<action::ReadNode>(), 1u);
  ASSERT_TRUE(holds_action<action::ReadNode>(run.actions.back()));
  EXPECT_TRUE(action_if<action::ReadNode>(run.actions.back())->again);
  run.actions.clear();
  run.frame();
  run.click("Copy NodeId");
  ASSERT_EQ(run.count<action::CopyText>(), 1u);
  ASSERT_TRUE(holds_action<action::CopyText>(run.actions.back()));
  EXPECT_EQ(action_if<action::CopyText>(run.actions.back())->text, "nsu=urn:korvel:test:plant;s=Line1.P101.Setpoint");
}

// A click on a row selects it; the selection outlives a visit to References. Each press of
// "Read again" queues one Read.
TEST(OpcNodePageFrames, AClickedAttributeRowStaysSelectedAcrossTheTabs) {
  PageRun run;
  run.load_setpoint();
  run.frame();
  run.click("13");  // the id cell of the fifth row, Value
  run.frame();
  EXPECT_EQ(run.pages.begin()->second.selected_attribute, 4u);
  run.click("References");
  run.frame();
  run.click("Attributes");
  run.frame();
  EXPECT_EQ(run.pages.begin()->second.tab, NodeTab::Attributes);
  EXPECT_EQ(run.pages.begin()->second.selected_attribute, 4u);
  run.click("Read again");
  run.frame();
  run.click("Read again");
  EXPECT_EQ(run.count<action::ReadNode>(), 2u);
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
  ASSERT_EQ(run.count<action::OpenPage>(), 1u);
  EXPECT_EQ(run.actions.back(), OpcUiAction(action::OpenPage{NodePage{"line1", "ns=2;s=Line1.P101"}}));
  run.frame();
  EXPECT_TRUE(vantry::kit_find_text("inverse"));  // still on References

  // The target cell: the class icon centred 17 points into the cell, the name six spaces after
  // the cell's inner space of 10 points.
  const vantry::DrawRecord* header = vantry::kit_find_text("target");
  const vantry::DrawRecord* name = vantry::kit_find_text("Pump P-101");
  const vantry::DrawRecord* icon = vantry::kit_find_text(vantry::icon_glyph("box").view());
  ASSERT_TRUE(header && name && icon);
  const float cell_left = header->min.x - 10;
  float spaces = 0;
  run.ui.frame([&] {
    spaces = vantry::kit_layout_plain("      ", vantry::proportional(12), vantry::kit_theme()[vantry::Role::text]).size.x;
  });
  ASSERT_GT(spaces, 0);
  EXPECT_NEAR((icon->min.x + icon->max.x) / 2 - cell_left, 17, 0.5f);
  EXPECT_NEAR(name->min.x - cell_left, 10 + spaces, 0.5f);
}

// The header: a 38-pt band with its line, the tabs with their icons at the left, the path the
// index knows, the buttons from the right end; the Add-to menu of two subscriptions and the
// "Add tag" tooltip.
TEST(OpcNodePageFrames, HeaderBandTabsPathButtonsAndTheAddToMenu) {
  PageRun run;
  run.load_setpoint();
  SubscriptionModel second;
  second.name = "Fast trend";
  second.id = 2;
  run.model.connections[0].subscriptions.push_back(second);
  auto index = std::make_shared<NodeIndex>();
  IndexedNode indexed;
  indexed.label = "Setpoint";
  indexed.node_class = NodeClass::Variable;
  indexed.path = BrowsePath{NodeName{"Line1", 2}, NodeName{"P101", 2}, NodeName{"Setpoint", 2}};
  index->nodes.emplace(setpoint, indexed);
  run.model.connections[0].node_index = index;
  run.frame();
  const vantry::Palette theme = vantry::kit_theme();

  const vantry::DrawRecord* attributes = vantry::kit_find_text("Attributes");
  const vantry::DrawRecord* copy = vantry::kit_find_text("Copy NodeId");
  const vantry::DrawRecord* add_to = vantry::kit_find_text("Add to subscription");
  const vantry::DrawRecord* path = vantry::kit_find_text("/Objects/2:Line1/2:P101/2:Setpoint");
  ASSERT_TRUE(attributes && copy && add_to && path);
  EXPECT_TRUE(vantry::kit_find_text(vantry::icon_glyph("panels-top-bottom").view()));
  EXPECT_TRUE(vantry::kit_find_text(vantry::icon_glyph("share-2").view()));
  // The band's line 38 points under its top, everything centred on one line in it.
  const float centre = (attributes->min.y + attributes->max.y) / 2;
  const vantry::DrawRecord* line = nullptr;
  for (const vantry::DrawRecord& r : vantry::kit_recorded()) {
    if (r.kind == vantry::DrawKind::line && r.color == theme[vantry::Role::separator] && r.min.y > centre && !line) line = &r;
  }
  ASSERT_TRUE(line);
  EXPECT_NEAR(line->min.y - centre, 19 - 0.5f, 1.0f);
  EXPECT_NEAR((copy->min.y + copy->max.y) / 2, centre, 1.0f);
  EXPECT_NEAR((path->min.y + path->max.y) / 2, centre, 1.0f);
  // Right to left: the tag button at the right end, then "Copy NodeId", then the Add-to button.
  EXPECT_GT(copy->max.x, 1300);  // at the right end, with only the tag button after it
  EXPECT_LT(add_to->max.x, copy->min.x);
  EXPECT_GT(path->min.x, attributes->max.x);
  EXPECT_LT(path->max.x, add_to->min.x);
  const float copy_right = copy->max.x;  // the records go with the next frame

  // Two live data subscriptions: the menu lists them and "New subscription…".
  run.click("Add to subscription");
  run.frame();
  ASSERT_TRUE(vantry::kit_find_text("New subscription\u2026"));
  ASSERT_TRUE(vantry::kit_find_text("Fast trend"));
  run.click("Fast trend");
  ASSERT_EQ(run.count<action::AddToSubscription>(), 1u);
  ASSERT_TRUE(holds_action<action::AddToSubscription>(run.actions.back()));
  EXPECT_EQ(action_if<action::AddToSubscription>(run.actions.back())->subscription, 2u);
  run.frame();
  EXPECT_FALSE(vantry::kit_find_text("New subscription\u2026"));  // closed by the choice
  run.click("Add to subscription");
  run.frame();
  run.click("New subscription\u2026");
  EXPECT_EQ(run.count<action::NewSubscription>(), 1u);

  // The icon-only tag button names itself on hover.
  const vantry::DrawRecord* tag = nullptr;
  for (const vantry::DrawRecord& r : vantry::kit_recorded()) {
    if (r.kind == vantry::DrawKind::text && r.text == vantry::icon_glyph("tag").view() && r.min.x > copy_right) tag = &r;
  }
  ASSERT_TRUE(tag);
  const ImVec2 over{(tag->min.x + tag->max.x) / 2, (tag->min.y + tag->max.y) / 2};
  run.ui.move(over);
  run.frame();
  run.ui.advance(0.5);
  run.frame();
  run.frame();
  EXPECT_TRUE(vantry::kit_find_text("Add tag\u2026"));
  EXPECT_FALSE(vantry::kit_find_text("Add tag"));  // one tooltip, not a second one under it
}

// Whether a text was drawn, wrapped over any number of rows.
bool drawn(std::string_view text) {
  auto squeeze = [](std::string_view t) {
    std::string out;
    for (char c : t) {
      if (c != ' ' && c != '\n') out += c;
    }
    return out;
  };
  const std::string want = squeeze(text);
  for (const vantry::DrawRecord& r : vantry::kit_recorded()) {
    if (r.kind == vantry::DrawKind::text && squeeze(r.text) == want) return true;
  }
  return false;
}

const vantry::DrawRecord* field_holding(std::string_view text) {
  for (const vantry::DrawRecord& r : vantry::kit_recorded()) {
    if (r.kind == vantry::DrawKind::text && r.role == "field" && r.text == text) return &r;
  }
  return nullptr;
}

// A Double node's write attributes: `access` as AccessLevel and UserAccessLevel, its ValueRank
// and EURange.
// A write target read back: the node's built-in type, access, value rank and EURange.
WriteTarget ready_target(std::uint32_t type, std::uint8_t access, std::int32_t rank,
                         std::optional<std::pair<double, double>> range = std::nullopt) {
  WriteAttributes a;
  a.access_level = access;
  a.user_access_level = access;
  a.value_rank = rank;
  a.data_type = NodeId::numeric(0, type);
  a.eu_range = range;
  return WriteTargetReady{a};
}
WriteTarget double_target(std::uint8_t access, std::int32_t rank,
                          std::optional<std::pair<double, double>> range = std::nullopt) {
  return ready_target(11, access, rank, range);
}
WriteTarget writable_double(std::optional<std::pair<double, double>> range) { return double_target(3, -1, range); }

TEST(OpcNodePageFrames, WritePanelReadsThenEditsChecksAndHandsTheWriteOver) {
  PageRun run({1400, 1600});
  run.load_setpoint();
  run.frame();
  const TargetKey key{"line1", setpoint};
  ASSERT_EQ(run.write_call.write_target_requests, std::vector<TargetKey>{key});
  EXPECT_TRUE(vantry::kit_find_text("Reading AccessLevel and DataType\u2026"));
  run.frame();
  EXPECT_EQ(run.write_call.write_target_requests.size(), 1u);  // asked once

  run.write_call.write_target_requests.clear();
  run.write_call.write_targets[key] = writable_double(std::pair{0.0, 100.0});
  run.frame();
  ASSERT_TRUE(field_holding("42"));  // the current value as edit text
  EXPECT_TRUE(vantry::kit_find_text("Variant 0B 00 00 00 00 00 00 45 40 Double"));

  // A prefill replaces the text; the EURange warning does not block "Write…".
  run.panels.prefill = std::pair{key, std::string("150")};
  run.frame();
  EXPECT_FALSE(run.panels.prefill);
  EXPECT_TRUE(drawn(
      "Outside EURange 0 \u2026 100. EURange is the instrument range, not a write limit; the server decides."));
  run.click("Write\u2026");
  ASSERT_TRUE(run.write_call.pending_write);
  const WriteRecord& w = *run.write_call.pending_write;
  EXPECT_EQ(w.typed_value, "150");
  EXPECT_EQ(w.value, VariantValue::scalar(W::make<W::Double>(150.0)));
  EXPECT_EQ(w.state, WriteState::Confirmed);  // no confirmation on this connection
  EXPECT_TRUE(w.close_when_done);
  EXPECT_EQ(w.display_name, "Setpoint");

  // While it is being sent, Enter in the field hands nothing over.
  run.write_call.pending_write->state = WriteState::InFlight;
  const vantry::DrawRecord* box = field_holding("150");
  ASSERT_TRUE(box);
  run.ui.click({(box->min.x + box->max.x) / 2, (box->min.y + box->max.y) / 2}, run.body());
  for (char c : std::string("7")) run.ui.events().character(static_cast<unsigned char>(c));
  run.frame();
  run.ui.events().key(GLFW_KEY_ENTER, true);
  run.frame();
  run.ui.events().key(GLFW_KEY_ENTER, false);
  run.frame();
  EXPECT_EQ(run.write_call.pending_write->typed_value, "150");
  EXPECT_EQ(run.panels.inputs.at(key).value_text, "1507");

  // Once it is done, Enter writes the edited text.
  run.write_call.pending_write->state = WriteState::Finished;
  run.frame();
  box = field_holding("1507");
  ASSERT_TRUE(box);
  run.ui.click({(box->min.x + box->max.x) / 2, (box->min.y + box->max.y) / 2}, run.body());
  run.ui.events().key(GLFW_KEY_ENTER, true);
  run.frame();
  run.ui.events().key(GLFW_KEY_ENTER, false);
  run.frame();
  EXPECT_EQ(run.write_call.pending_write->typed_value, "1507");
  EXPECT_EQ(run.write_call.pending_write->state, WriteState::Confirmed);
}

TEST(OpcNodePageFrames, WritePanelStatesAndTheWritesOfThisSession) {
  PageRun run({1400, 1600});
  run.load_setpoint();
  const TargetKey key{"line1", setpoint};
  run.write_call.write_targets[key] = writable_double(std::nullopt);
  // Five writes to the node and one to another: the newest four of the node, newest first.
  for (std::uint64_t i = 1; i <= 5; ++i) {
    WriteHistoryEntry e;
    e.display_name = "Setpoint";
    e.node = setpoint;
    e.written = std::to_string(i);
    e.read_back = std::to_string(i);
    e.status = i == 3 ? std::optional<std::uint32_t>(0x80FF0000u) : std::optional<std::uint32_t>(0);
    e.time_ms = i * 1000;
    append_write_history(run.write_call.write_history, "line1", e);
  }
  WriteHistoryEntry other;
  other.display_name = "Speed";
  other.node = NodeId::string(2, "Line1.P101.Speed");
  other.written = "9";
  append_write_history(run.write_call.write_history, "line1", other);
  run.frame();
  EXPECT_TRUE(vantry::kit_find_text("Writes this session"));
  EXPECT_TRUE(vantry::kit_find_text("00:00:05  Setpoint \u2192 5 \u00b7 Good \u00b7 read back 5"));
  EXPECT_TRUE(vantry::kit_find_text("00:00:03  Setpoint \u2192 3 \u00b7 Bad_0x80FF0000 \u00b7 read back 3"));
  EXPECT_TRUE(vantry::kit_find_text("00:00:02  Setpoint \u2192 2 \u00b7 Good \u00b7 read back 2"));
  EXPECT_FALSE(vantry::kit_find_text("00:00:01  Setpoint \u2192 1 \u00b7 Good \u00b7 read back 1"));
  EXPECT_FALSE(vantry::kit_find_text("00:00:00  Speed \u2192 9 \u00b7 not sent"));

  // A connection that confirms writes leaves the write waiting (send state 0).
  run.model.connections[0].confirm_writes = true;
  run.frame();
  run.click("Write\u2026");
  ASSERT_TRUE(run.write_call.pending_write);
  EXPECT_EQ(run.write_call.pending_write->state, WriteState::Waiting);
  EXPECT_FALSE(run.write_call.pending_write->close_when_done);

  // Read-only: only the hidden note (and the list); a prefill for the node is dropped.
  run.model.connections[0].write_guard = WriteGuard::ReadOnly;
  run.panels.prefill = std::pair{key, std::string("1")};
  run.frame();
  EXPECT_TRUE(drawn("Line 1 bench is read-only. Writes and method calls are hidden for this connection. "
                                    "Change it under Edit connection \u203a Safety."));
  EXPECT_FALSE(vantry::kit_find_text("Write\u2026"));
  EXPECT_FALSE(run.panels.prefill);
  EXPECT_TRUE(vantry::kit_find_text("Writes this session"));
  // The attributes are still asked for on a read-only connection.
  run.write_call.write_targets.clear();
  run.frame();
  EXPECT_EQ(run.write_call.write_target_requests, std::vector<TargetKey>{key});
  EXPECT_FALSE(vantry::kit_find_text("Reading AccessLevel and DataType\u2026"));
  run.write_call.write_target_requests.clear();

  // Not writable: the note, then the disabled row with the current value.
  run.model.connections[0].write_guard = WriteGuard::None;
  run.write_call.write_targets[key] = double_target(1, -1);
  run.frame();
  EXPECT_TRUE(drawn(
      "Not writable. The node's AccessLevel lacks CurrentWrite. The server would answer Bad_NotWritable."));
  EXPECT_TRUE(field_holding("42"));
  EXPECT_TRUE(vantry::kit_find_text("Write\u2026"));
}

MethodArgument argument(std::string name, std::uint32_t type) {
  MethodArgument a;
  a.name = std::move(name);
  a.data_type = NodeId::numeric(0, type);
  a.value_rank = -1;
  return a;
}

const NodeId add = NodeId::string(2, "Line1.P101.Add");

// The pump's Add method, read, under its owner; its page open.
void load_add(PageRun& run) {
  run.page.node = "ns=2;s=Line1.P101.Add";
  NodeReadState state;
  state.node_class = NodeClass::Method;
  state.attributes = {attr(add, 1, node_value(add)), attr(add, 2, scalar_of<W::Int32>(4)), attr(add, 4, text_value("Add"))};
  state.references.state = NodeReferences::State::Loaded;
  state.references.list = {reference(47, pump, "P101", false, "Pump P-101")};
  state.references.list[0].node_class = NodeClass::Object;
  run.sessions[0].node_reads = std::make_shared<NodeReads>();
  run.load(add, state);
}

// Add's arguments: Int32 inputs a and b, the Int32 output sum.
MethodTargetReady add_arguments() {
  MethodTargetReady m;
  m.described = {"Adds two numbers.", true, true};
  for (const char* name : {"a", "b"}) {
    MethodArgument a = argument(name, 6);
    a.description = std::string("Addend ") + name;
    m.inputs.push_back({a, data_type_value_rank_text(a.data_type, a.value_rank)});
  }
  m.outputs = {argument("sum", 6)};
  return m;
}

// Add's call form with its arguments known, drawn twice (the grid settles in its second frame).
TargetKey open_add_call(PageRun& run) {
  load_add(run);
  const TargetKey key{"line1", add};
  run.write_call.method_targets[key] = add_arguments();
  run.frame();
  run.frame();
  return key;
}

// A method's inspector is the node pane: its class as the title, no foot, the type rows with a
// dash for the missing TypeDefinition and the children counted as 0.
TEST(OpcNodePageFrames, AMethodGetsTheNodePane) {
  PageRun run({1400, 1200});
  load_add(run);
  run.frame();
  run.click("Attributes");
  run.frame();
  for (const char* text : {"Method", "Type", "TypeDefinition", "Children", "0"}) EXPECT_TRUE(drawn(text)) << text;
  EXPECT_FALSE(drawn("Read with MaxAge 0"));
  const vantry::DrawRecord* key = vantry::kit_find_text("TypeDefinition");
  ASSERT_TRUE(key);
  bool dash = false;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text == "\u2014" && std::abs(r.min.y - key->min.y) < 4) dash = true;
  EXPECT_TRUE(dash);
}

// The Call card's header band lays "Call", the two NodeIds and the Executable flags out in one
// row while they fit, 8 points apart; a narrow view wraps them 2 points under each other.
TEST(OpcNodePageFrames, CallHeaderIsAWrappingRow) {
  const char* ids = "ObjectId ns=2;s=Line1.P101 \u00b7 MethodId ns=2;s=Line1.P101.Add";
  const char* flags = "Executable true \u00b7 UserExecutable true";
  for (const float width : {1400.0f, 420.0f}) {
    PageRun run({width, 1200});
    load_add(run);
    run.write_call.method_targets[{"line1", add}] = add_arguments();
    run.frame();
    run.frame();
    const vantry::DrawRecord* call = nullptr;
    for (const vantry::DrawRecord& r : vantry::kit_recorded()) {
      if (r.kind == vantry::DrawKind::text && r.text == "Call" && (!call || r.min.y > call->min.y)) call = &r;
    }
    const vantry::DrawRecord* a = vantry::kit_find_text(ids);
    const vantry::DrawRecord* b = vantry::kit_find_text(flags);
    ASSERT_TRUE(call && a && b) << width;
    if (width > 1000) {
      EXPECT_NEAR((a->min.y + a->max.y) / 2, (call->min.y + call->max.y) / 2, 1.0f);
      EXPECT_NEAR((b->min.y + b->max.y) / 2, (call->min.y + call->max.y) / 2, 1.0f);
      EXPECT_NEAR(a->min.x - call->max.x, 8, 1.0f);
      EXPECT_NEAR(b->min.x - a->max.x, 8, 1.0f);
    } else {
      EXPECT_GT(b->min.y, a->max.y) << "wrapped";
      EXPECT_NEAR(b->min.x, call->min.x, 1.0f);
    }
  }
}

// The view's body is at most 760 points wide inside its margins of 14, and the Call card, the
// Outputs card and the call bar stand 14 points apart.
TEST(OpcNodePageFrames, CallCardsAre760WideAnd14Apart) {
  PageRun run({1400, 1200});
  load_add(run);
  run.write_call.method_targets[{"line1", add}] = add_arguments();
  run.frame();
  run.frame();
  std::vector<const vantry::DrawRecord*> cards;
  for (const vantry::DrawRecord& r : vantry::kit_recorded()) {
    if (r.kind == vantry::DrawKind::stroke && r.rounding == 6 && r.max.x - r.min.x > 700) cards.push_back(&r);
  }
  ASSERT_EQ(cards.size(), 2u);
  const vantry::DrawRecord* button = vantry::kit_find_text("Call Add");
  ASSERT_TRUE(button);
  const vantry::DrawRecord* bar = nullptr;  // the button's frame
  for (const vantry::DrawRecord& r : vantry::kit_recorded()) {
    if (r.kind == vantry::DrawKind::fill && r.min.y > cards[1]->max.y && r.min.y <= button->min.y &&
        r.max.y >= button->max.y && r.min.x <= button->min.x)
      bar = &r;
  }
  ASSERT_TRUE(bar);
  for (const vantry::DrawRecord* card : cards) EXPECT_FLOAT_EQ(card->max.x - card->min.x, 760);
  EXPECT_FLOAT_EQ(cards[1]->min.y - cards[0]->max.y, 14);
  EXPECT_FLOAT_EQ(bar->min.y - cards[1]->max.y, 14);
}

TEST(OpcNodePageFrames, CallTabInputsPreviewGuardsAndResult) {
  PageRun run({1400, 1200});
  load_add(run);

  run.frame();
  const TargetKey key{"line1", add};
  ASSERT_EQ(run.write_call.method_target_requests, std::vector<TargetKey>{key});
  EXPECT_TRUE(vantry::kit_find_text("Reading the method's arguments\u2026"));

  run.write_call.method_target_requests.clear();
  run.write_call.method_targets[key] = add_arguments();
  run.write_call.call_forms[key].input_texts = {"1", "2", "3"};  // the method changed: back to the defaults
  run.frame();
  EXPECT_EQ(run.write_call.call_forms[key].input_texts, (std::vector<std::string>{"0", "0"}));
  for (const char* text : {"Call", "ObjectId ns=2;s=Line1.P101 \u00b7 MethodId ns=2;s=Line1.P101.Add",
                           "Executable true \u00b7 UserExecutable true", "Outputs", "\u2014", "Call Add"})
    EXPECT_TRUE(drawn(text)) << text;
  // The Call tab names no object: the index does not know the pump, so its NodeId stands.
  EXPECT_TRUE(drawn("ns=2;s=Line1.P101.Add: Adds two numbers. Arguments come from the method's InputArguments and OutputArguments "
                    "properties."));

  // An error blocks the call and hides the preview.
  run.write_call.call_forms[key].input_texts = {"2", "x"};
  run.frame();
  EXPECT_TRUE(drawn("b: Int32 takes a whole number"));
  run.click("Call Add");
  EXPECT_FALSE(run.write_call.call_forms[key].queued);
  run.write_call.call_forms[key].input_texts = {"2", "3"};
  run.frame();
  const std::string preview = hex_preview_text(call_request_preview(pump, add, {scalar_of<W::Int32>(2), scalar_of<W::Int32>(3)}), 160);
  EXPECT_TRUE(drawn(preview)) << preview;

  // Confirm writes: the press leaves a confirmation and calls nothing.
  run.model.connections[0].confirm_writes = true;
  run.click("Call Add");
  ASSERT_TRUE(run.write_call.pending_call);
  EXPECT_EQ(run.write_call.pending_call->method, add);
  EXPECT_FALSE(run.write_call.call_forms[key].queued);

  run.model.connections[0].confirm_writes = false;
  run.write_call.pending_call.reset();
  run.click("Call Add");
  ASSERT_TRUE(run.write_call.call_forms[key].queued);
  EXPECT_EQ(run.write_call.call_forms[key].queued->object, pump);
  run.frame();
  EXPECT_TRUE(drawn("Calling\u2026"));

  CallForm& form = run.write_call.call_forms[key];
  form.queued.reset();
  form.calling = false;
  form.last_result = CallResult{{0, 0}, {scalar_of<W::Int32>(5)}, std::nullopt, 0u, 4};
  run.frame();
  EXPECT_TRUE(drawn("5"));
  EXPECT_TRUE(drawn("Good 0x00000000 \u00b7 InputArgumentResults [Good, Good]"));
  EXPECT_TRUE(drawn("4 ms"));
  // An output of a kind past String shows its value, not its type's name.
  form.last_result->outputs = {VariantValue::scalar(W::make<W::StatusCode>(StatusCode{0x80340000u}))};
  run.frame();
  EXPECT_TRUE(drawn("Bad_NodeIdUnknown"));
  form.last_result->outputs = {scalar_of<W::Int32>(5)};
  // A good result's section is tinted; an Uncertain one is not good: no tint, the danger colour.
  const vantry::Palette theme = vantry::kit_theme();
  const vantry::Color tint = vantry::kit_color_mix(theme[vantry::Role::success], 0.07f, theme[vantry::Role::window]);
  auto tinted = [&] {
    return std::any_of(vantry::kit_recorded().begin(), vantry::kit_recorded().end(), [&](const vantry::DrawRecord& r) {
      return r.kind == vantry::DrawKind::fill && r.color == tint;
    });
  };
  EXPECT_TRUE(tinted());
  form.last_result->status = 0x40000000u;
  run.frame();
  EXPECT_FALSE(tinted());
  const vantry::DrawRecord* uncertain = vantry::kit_find_text("Uncertain 0x40000000 \u00b7 InputArgumentResults [Good, Good]");
  ASSERT_TRUE(uncertain);
  EXPECT_EQ(uncertain->color, theme[vantry::Role::danger]);
}

// The texts of the frame just drawn, as the program's trace gives them.
std::vector<korv_test::TraceText> frame_trace() {
  auto parsed = korv_test::parse_ui_trace(vantry::kit_trace_lines(vantry::kit_recorded()));
  EXPECT_TRUE(parsed.has_value());
  return parsed.value_or(std::vector<korv_test::TraceText>{});
}
std::vector<korv_test::TraceText> trace_fields(std::string_view text) {
  std::vector<korv_test::TraceText> out;
  for (const korv_test::TraceText& t : frame_trace()) {
    if (t.role == "field" && t.text == text) out.push_back(t);
  }
  return out;
}

// A field's text lies in it less 1 pt above and below, and 8 pt from the left and right edges.
constexpr double kWriteFieldText = 28 - 2;
constexpr double kArgumentFieldText = 24 - 2;

// An IndexRange over the whole 64-bit span counts its elements without wrapping round to 0.
TEST(OpcNodePageFrames, AnIndexRangeOverTheWholeSpanCountsItsElements) {
  PageRun run({1400, 1600});
  run.load_setpoint();
  const TargetKey key{"line1", setpoint};
  run.write_call.write_targets[key] = double_target(3, 1);
  WriteInput& input = run.panels.inputs[key] = WriteInput{};
  input.value_text = "1";
  input.index_range_text = "0:18446744073709551615";
  run.frame();
  run.frame();
  EXPECT_TRUE(drawn("IndexRange 0:18446744073709551615 covers 18446744073709551616 elements, 1 given"));
  input.index_range_text = "18446744073709551614:18446744073709551615";
  input.value_text = "1, 2";
  run.frame();
  EXPECT_TRUE(drawn("Writes IndexRange \"18446744073709551614:18446744073709551615\" only"));
}

TEST(OpcNodePageFrames, WritePanelFieldsAre28PointsHigh) {
  PageRun run({1400, 1600});
  run.load_setpoint();
  const TargetKey key{"line1", setpoint};
  run.write_call.write_targets[key] = writable_double(std::nullopt);
  run.frame();
  auto value = trace_fields("42");
  ASSERT_EQ(value.size(), 1u);
  EXPECT_DOUBLE_EQ(value[0].h, kWriteFieldText);

  // An array: the IndexRange field 64 points wide beside the value field, both 28 high.
  run.write_call.write_targets[key] = double_target(3, 1);
  WriteInput& input = run.panels.inputs[key] = WriteInput{};
  input.value_text = "1, 2";
  input.index_range_text = "0:1";
  run.frame();
  const auto range = trace_fields("0:1");
  value = trace_fields("1, 2");
  ASSERT_EQ(range.size(), 1u);
  ASSERT_EQ(value.size(), 1u);
  EXPECT_DOUBLE_EQ(range[0].h, kWriteFieldText);
  EXPECT_DOUBLE_EQ(range[0].w, 64 - 16);
  EXPECT_DOUBLE_EQ(value[0].h, kWriteFieldText);
  EXPECT_DOUBLE_EQ(value[0].y, range[0].y);
  EXPECT_DOUBLE_EQ(value[0].x, range[0].x + range[0].w + 8 + 8 + 8);  // inset, 8 apart, inset
  EXPECT_TRUE(vantry::kit_find_text("Writes IndexRange \"0:1\" only"));

  // The disabled row of a node that is not writable holds a field of the same height.
  run.write_call.write_targets[key] = double_target(1, -1);
  run.frame();
  value = trace_fields("42");
  ASSERT_EQ(value.size(), 1u);
  EXPECT_DOUBLE_EQ(value[0].h, kWriteFieldText);
}

TEST(OpcNodePageFrames, CallArgumentsInAPlainGridWithTheir130By24PointFields) {
  PageRun run({1400, 1200});
  const TargetKey key = open_add_call(run);
  const auto texts = frame_trace();
  // The two grids' headers, each a row of 11-point faint labels.
  const korv_test::TraceText* input = korv_test::find_trace_text(texts, "input");
  const korv_test::TraceText* output = korv_test::find_trace_text(texts, "output");
  ASSERT_TRUE(input && output);
  std::vector<const korv_test::TraceText*> inputs_header, outputs_header;
  for (const korv_test::TraceText& t : texts) {
    if (t.text == "DataType" || t.text == "value" || t.text == "description") {
      (t.y == input->y ? inputs_header : outputs_header).push_back(&t);
    }
  }
  ASSERT_EQ(inputs_header.size(), 3u);
  ASSERT_EQ(outputs_header.size(), 3u);
  EXPECT_DOUBLE_EQ(outputs_header[0]->y, output->y);
  for (const char* header : {"input", "output"}) {
    const vantry::DrawRecord* r = vantry::kit_find_text(header);
    ASSERT_TRUE(r) << header;
    EXPECT_EQ(r->font, vantry::proportional(11)) << header;
    EXPECT_EQ(r->color, vantry::kit_theme()[vantry::Role::text_faint]) << header;
  }
  const double value_x = inputs_header[1]->x;
  EXPECT_EQ(inputs_header[1]->text, "value");
  // Columns as wide as their widest cell, 14 points apart: the names are narrower than "input".
  EXPECT_NEAR(inputs_header[0]->x, input->x + input->w + 14, 1.0);
  EXPECT_NEAR(inputs_header[2]->x, value_x + 130 + 14, 1.0);  // after the 130-point fields

  // One row per input, the 24-point field rows 6 points apart, each field in the value column.
  const auto fields = trace_fields("0");
  ASSERT_EQ(fields.size(), 2u);
  const korv_test::TraceText* a = korv_test::find_trace_text(texts, "a", "label");
  const korv_test::TraceText* b = korv_test::find_trace_text(texts, "b", "label");
  ASSERT_TRUE(a && b);
  EXPECT_DOUBLE_EQ(b->y - a->y, 24 + 6);
  EXPECT_DOUBLE_EQ(fields[1].y - fields[0].y, 24 + 6);
  for (const korv_test::TraceText& f : fields) {
    EXPECT_DOUBLE_EQ(f.h, kArgumentFieldText);
    EXPECT_DOUBLE_EQ(f.w, 130 - 16);
    EXPECT_DOUBLE_EQ(f.x, value_x + 8);  // the column's left edge, plus the field's 8
  }
  EXPECT_GT(fields[0].y, input->y);
  EXPECT_TRUE(korv_test::find_trace_text(texts, "Addend b", "label"));
  // The check list's rows stand 4 points apart.
  const korv_test::TraceText* check_a = korv_test::find_trace_text(texts, "a Int32");
  const korv_test::TraceText* check_b = korv_test::find_trace_text(texts, "b Int32");
  ASSERT_TRUE(check_a && check_b);
  EXPECT_DOUBLE_EQ(check_b->y - check_a->y, check_a->h + 4);
  EXPECT_TRUE(korv_test::find_trace_text(texts, "sum", "label"));

  // Typed into through the grid: a click focuses b's field, Backspace and 7 make it "7".
  run.ui.click({static_cast<float>(fields[1].x + fields[1].w / 2), static_cast<float>(fields[1].y + fields[1].h / 2)},
               run.body());
  run.ui.key(GLFW_KEY_BACKSPACE);
  run.frame();
  run.ui.events().character('7');
  run.frame();
  run.frame();
  EXPECT_EQ(run.write_call.call_forms[key].input_texts, (std::vector<std::string>{"0", "7"}));
  EXPECT_TRUE(drawn("b Int32"));
  // Straight from the field to the button: the call is queued with the typed value.
  run.click("Call Add");
  ASSERT_TRUE(run.write_call.call_forms[key].queued);
  EXPECT_EQ(run.write_call.call_forms[key].queued->inputs,
            (std::vector<VariantValue>{scalar_of<W::Int32>(0), scalar_of<W::Int32>(7)}));
  run.write_call.call_forms[key].queued.reset();
  run.write_call.call_forms[key].calling = false;

  // An error gives its field the danger frame; the outputs' value cell shows the result.
  run.write_call.call_forms[key].input_texts = {"x", "7"};
  run.write_call.call_forms[key].last_result = CallResult{{0, 0}, {scalar_of<W::Int32>(7)}, std::nullopt, 0u, 3};
  run.frame();
  const auto shown = frame_trace();
  EXPECT_TRUE(korv_test::find_trace_text(shown, "7", "label"));  // sum = 7
  int danger_frames = 0;
  for (const vantry::DrawRecord& r : vantry::kit_recorded()) {
    if (r.kind == vantry::DrawKind::stroke && r.rounding == 6 && r.color == vantry::kit_theme()[vantry::Role::danger] &&
        r.max.y - r.min.y == vantry::kGridRowHeight) {
      ++danger_frames;
    }
  }
  EXPECT_EQ(danger_frames, 1);
}

// The focused argument field's halo: 2 points around the field, corner radius 8, the accent at
// 28 %, and the danger colour at the same 28 % once the typed text is an error.
TEST(OpcNodePageFrames, TheFocusedArgumentFieldsHaloIsAt28Percent) {
  PageRun run({1400, 1200});
  const TargetKey key = open_add_call(run);
  const auto fields = trace_fields("0");
  ASSERT_EQ(fields.size(), 2u);
  run.ui.click({static_cast<float>(fields[1].x + fields[1].w / 2), static_cast<float>(fields[1].y + fields[1].h / 2)},
               run.body());
  const vantry::Palette theme = vantry::kit_theme();
  auto halos = [] {
    std::vector<vantry::DrawRecord> found;
    for (const vantry::DrawRecord& r : vantry::kit_recorded()) {
      if (r.kind == vantry::DrawKind::fill && r.rounding == 8 && r.max.y - r.min.y == vantry::kGridRowHeight + 4) {
        found.push_back(r);
      }
    }
    return found;
  };
  run.frame();
  auto shown = halos();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].color, vantry::kit_color_scale(theme[vantry::Role::accent], 0.28f));
  EXPECT_DOUBLE_EQ(shown[0].max.x - shown[0].min.x, 130 + 4);
  run.ui.key(GLFW_KEY_BACKSPACE);
  run.frame();
  run.ui.events().character('x');
  run.frame();
  run.frame();
  ASSERT_EQ(run.write_call.call_forms[key].input_texts, (std::vector<std::string>{"0", "x"}));
  shown = halos();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].color, vantry::kit_color_scale(theme[vantry::Role::danger], 0.28f));
}

TEST(OpcNodePageFrames, AnInputWhoseTypeIsNotEditedKeepsItsFieldInTheNotEditedLook) {
  PageRun run({1400, 1200});
  load_add(run);
  const TargetKey key{"line1", add};
  MethodTargetReady m = add_arguments();
  m.inputs[1].kind = std::unexpected(std::string("ns=2;Point"));
  run.write_call.method_targets[key] = m;
  const vantry::Palette theme = vantry::kit_theme();
  const vantry::Color not_edited = vantry::kit_color_mix(theme[vantry::Role::window], 0.5f, theme[vantry::Role::panel]);
  auto not_edited_fields = [&] {
    int n = 0;
    for (const vantry::DrawRecord& r : vantry::kit_recorded()) {
      if (r.kind == vantry::DrawKind::fill && r.rounding == 6 && r.color == not_edited &&
          r.max.y - r.min.y == vantry::kGridRowHeight) {
        ++n;
      }
    }
    return n;
  };
  run.frame();
  run.frame();
  // Only b's field, whose type is not edited, is filled half window and half panel colour.
  EXPECT_EQ(not_edited_fields(), 1);
  EXPECT_EQ(trace_fields("0").size(), 1u);  // a keeps its default; b shows its DataType text

  run.write_call.method_targets[key] = add_arguments();
  run.frame();
  run.frame();
  EXPECT_EQ(not_edited_fields(), 0);
}

TEST(OpcNodePageFrames, DetailsBelowAt960AndBesideAt961) {
  for (const float width : {960.0f, 961.0f}) {
    PageRun run({width, 900});
    run.load_setpoint();
    run.frame();
    const vantry::DrawRecord* title = vantry::kit_find_text("Value");  // the details pane's title comes first
    const vantry::DrawRecord* column = vantry::kit_find_text("attribute");
    ASSERT_TRUE(title && column);
    if (width <= 960) {
      EXPECT_GT(title->min.y, column->min.y + 24) << width;
      EXPECT_LT(title->min.x, column->min.x + 100) << width;
    } else {
      EXPECT_LT(title->min.y, column->min.y + 60) << width;
      EXPECT_GT(title->min.x, column->min.x + 300) << width;
    }
  }
}

TEST(OpcNodePageFrames, GridLinksInTheNotationSelectionAndTheAccessNote) {
  PageRun run({1400, 1400});
  run.load_setpoint();
  // A row linking a namespace-0 node: i=63 alone under the namespace-URI notation.
  NodeEntryMap entries = *run.sessions[0].node_reads->entries;
  NodeSummary& s = *entries.at(setpoint).state.summary;
  AttributeRow link;
  link.name = "DataType";
  link.link = NodeId::numeric(0, 63);
  link.pieces = {{" BaseDataVariableType", PieceKind::Secondary}};
  link.attribute = 14;
  s.rows.push_back(link);
  s.access = std::pair<std::uint8_t, std::uint8_t>{0x03, 0x01};
  s.access_known = true;
  run.sessions[0].node_reads->entries = std::make_shared<NodeEntryMap>(std::move(entries));
  run.pages["line1\nns=2;s=Line1.P101.Setpoint"].selected_attribute = 20;
  NodePageCtx ctx{run.model, run.sessions, run.actions, run.pages};
  ctx.notation = NodeNotation::NamespaceUri;
  run.ui.frame([&] { draw_node_page_view(run.page, ctx); });
  EXPECT_TRUE(drawn("i=63 BaseDataVariableType"));
  EXPECT_EQ(run.pages.begin()->second.selected_attribute, 6u);  // clamped to the last of 7 rows
  EXPECT_TRUE(drawn("0x03 CurrentRead, CurrentWrite"));
  EXPECT_TRUE(drawn("0x01 CurrentRead"));
  EXPECT_TRUE(drawn("The node allows more than this session may do: CurrentWrite."));
  // Namespace 2: the note naming the index; the selected notation's row is filled.
  EXPECT_TRUE(drawn("Index 2 comes from the server's NamespaceArray and may change after a restart. Watch lists "
                    "store the URI."));
}

// A UserAccessLevel the server refused is not a session without rights: no Access section and
// no note, only the refused row.
TEST(OpcNodePageFrames, NoAccessSectionWhenOnlyOneLevelWasRead) {
  PageRun run({1400, 1400});
  NodeReadState state;
  state.node_class = NodeClass::Variable;
  state.attributes = {attr(setpoint, 1, node_value(setpoint)), attr(setpoint, 13, scalar_of<W::Double>(42.0)),
                      attr(setpoint, 17, scalar_of<W::Byte>(3)), attr(setpoint, 18, VariantValue::null(), 0x801F0000u)};
  run.load(setpoint, state);
  run.frame();
  run.frame();
  EXPECT_TRUE(drawn("3 CurrentRead, CurrentWrite"));  // the AccessLevel row of the grid
  EXPECT_TRUE(drawn("Bad_UserAccessDenied"));
  EXPECT_FALSE(vantry::kit_find_text("AccessLevel \u00b7 UserAccessLevel"));
  EXPECT_FALSE(drawn("0x03 CurrentRead, CurrentWrite"));
  EXPECT_FALSE(drawn("The node allows more than this session may do: CurrentRead, CurrentWrite."));
}

TEST(OpcNodePageFrames, DataValueSkewMarksNotesAndVariantBytes) {
  struct Skew {
    std::int64_t ms;
    const char* mark;
    bool warning;
    const char* note;
  };
  const Skew skews[] = {
      {500, "", false, ""},
      {501, " +0.5 s", false, ""},
      {2000, " +2.0 s", false, ""},
      {2001, " +2.0 s", true, "The device clock is 2.0 s ahead of the server."},
      {-3500, " -3.5 s", true, "The device clock is 3.5 s behind the server."},
  };
  const std::int64_t server = 1'700'000'000'000;
  for (const Skew& k : skews) {
    const auto mark = skew_mark(server + k.ms, server);
    EXPECT_EQ(mark ? mark->text : "", k.mark) << k.ms;
    EXPECT_EQ(mark && mark->warning, k.warning) << k.ms;
    const auto note = source_clock_note(server + k.ms, server);
    EXPECT_EQ(note.has_value(), *k.note != 0) << k.ms;
    if (note) {
      EXPECT_TRUE(note->starts_with(k.note)) << *note;
    }
  }

  // Drawn: a Null value's one byte, a Bad status's note, the skew in the row.
  vantry::HeadlessUi ui({1000, 800});
  LiveItem item;
  item.value = VariantValue::null();
  item.status = 0x80340000u;
  item.server_ms = server;
  item.source_ms = server - 3500;
  // A steady value's source time is its last change: the row shows the difference, no note.
  ui.frame([&] { data_value_panel(item, vantry::kit_theme()); });
  EXPECT_TRUE(vantry::kit_find_text("Bad_NodeIdUnknown 0x80340000"));
  for (const vantry::DrawRecord& r : vantry::kit_recorded()) EXPECT_FALSE(r.text.starts_with("The device clock")) << r.text;
  item.clock_skew_ms = -3500;  // measured on a value whose source time moved
  ui.frame([&] { data_value_panel(item, vantry::kit_theme()); });
  EXPECT_TRUE(drawn("Variant 00 ="));
  EXPECT_TRUE(drawn("Null"));
  EXPECT_TRUE(drawn("Bad_NodeIdUnknown 0x80340000"));
  const vantry::DrawRecord* stamp = nullptr;
  for (const vantry::DrawRecord& r : vantry::kit_recorded()) {
    if (r.kind == vantry::DrawKind::text && r.text.ends_with(" -3.5 s")) stamp = &r;
  }
  ASSERT_TRUE(stamp);
  EXPECT_TRUE(drawn("Bad_NodeIdUnknown: The node id refers to a node that does not exist in the server address space."));
  EXPECT_TRUE(drawn("The device clock is 3.5 s behind the server. Values are fresh (ServerTimestamp is current); "
                    "trend and sort by ServerTimestamp until the device time is set."));

  // Through a gateway: the last change in the status note, and never the clock note.
  item.gateway_last_change_ms = 90'000;
  ui.frame([&] { data_value_panel(item, vantry::kit_theme()); });
  bool gateway = false, clock = false;
  for (const vantry::DrawRecord& r : vantry::kit_recorded()) {
    std::string flat = r.text;
    std::erase(flat, '\n');
    gateway = gateway || flat.find("ago; the value is the last one the gateway had.") != std::string::npos;
    clock = clock || flat.starts_with("The device clock");
  }
  EXPECT_TRUE(gateway);
  EXPECT_FALSE(clock);
}

// The Variant line of a long value stays inside the panel, its bytes ending as the Write
// section's do, and an ExtensionObject's line names its type.
TEST(OpcNodePageFrames, DataValueVariantLineFitsAndNamesTheType) {
  auto shown = [](const LiveItem& item) -> std::optional<std::pair<std::string, vantry::DrawRecord>> {
    for (const vantry::DrawRecord& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::text && r.text.starts_with("Variant")) return std::pair{r.text, r};
    (void)item;
    return std::nullopt;
  };
  vantry::HeadlessUi ui({400, 800});
  LiveItem item;
  item.value = scalar(WireValue::make<WireValue::ByteString>(ByteString(40, 0xAB)));
  ui.frame([&] { data_value_panel(item, vantry::kit_theme()); });
  ui.frame([&] { data_value_panel(item, vantry::kit_theme()); });
  auto line = shown(item);
  ASSERT_TRUE(line);
  std::string flat = line->first;
  std::replace(flat.begin(), flat.end(), '\n', ' ');
  // 40 bytes after the encoding byte 0F: a four-byte length, then the bytes.
  EXPECT_NE(flat.find("\u2026 (44 bytes) ="), std::string::npos) << flat;
  EXPECT_LE(line->second.max.x, 400.0f) << flat;

  ExtensionObject x;
  x.type_id = NodeId::numeric(2, 5001);
  x.body = ExtensionObject::Body::Binary;
  x.bytes = ByteString{1, 2, 3};
  item.value = scalar(WireValue::make<WireValue::ExtensionObject>(std::move(x)));
  ui.frame([&] { data_value_panel(item, vantry::kit_theme()); });
  EXPECT_TRUE(drawn("ExtensionObject ns=2;i=5001")) << (shown(item) ? shown(item)->first : std::string());
}

// A subscription row whose Uncertain value has had no update for a while says in its DataValue
// panel how long ago it last changed: the sample plant's radio RTU, 6 min 12 s.
TEST(OpcNodePageFrames, AStaleRowsDataValueSaysWhenItLastChanged) {
  const LiveModel model = build_fixture_model(false);
  const LiveConnection* wtp = find_connection(model, "wtp");
  ASSERT_TRUE(wtp);
  const LiveItem& flow = wtp->subscriptions.at(0).rows.at(11);
  vantry::HeadlessUi ui{{1000, 900}};
  ui.frame([&] { data_value_panel(flow, vantry::kit_theme()); });
  bool said = false;
  for (const vantry::DrawRecord& r : vantry::kit_recorded()) {
    std::string flat = r.text;
    std::erase(flat, '\n');
    said = said || flat.find("Last change 6 min ago; the value is the last one the gateway had.") != std::string::npos;
  }
  EXPECT_TRUE(said);
}

// The notations panel: its three labelled rows, the fill of the chosen notation's row only, the
// index note outside namespace 0 (65535 in full), and a row of an empty text one line high.
TEST(OpcNodePageFrames, NotationsPanelRowsTheChosenRowAndTheIndexNote) {
  struct Case {
    std::uint16_t ns;
    NodeNotations texts;
    NodeNotation selected;
    const char* filled;  // the label of the filled row, or none
  };
  const Case cases[] = {
      {0, {"i=85", "i=85", "/Objects"}, NodeNotation::NamespaceUri, "Namespace URI"},
      {7, {"ns=7;s=Tank", "ns=7;s=Tank", "ns=7;s=Tank"}, NodeNotation::Index, "Namespace index"},
      {65535, {"ns=65535;i=1", "", "ns=65535;i=1"}, static_cast<NodeNotation>(3), nullptr},  // none of the three
  };
  for (const Case& c : cases) {
    vantry::HeadlessUi ui({500, 700});
    const vantry::Palette theme = vantry::kit_theme();
    ui.frame([&] {
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});  // as the panes draw it
      node_id_notations_panel(c.ns, c.texts, c.selected, theme);
      ImGui::PopStyleVar();
    });
    for (const char* text : {"NodeId", "same node, three notations", "Namespace index", "this session", "Namespace URI",
                             "portable", "Browse path", "readable"})
      EXPECT_TRUE(vantry::kit_find_text(text)) << text;
    for (const std::string& text : c.texts) {
      if (!text.empty()) {
        EXPECT_TRUE(vantry::kit_find_text(text)) << text;
      }
    }
    std::vector<const vantry::DrawRecord*> fills;
    for (const vantry::DrawRecord& r : vantry::kit_recorded()) {
      if (r.kind == vantry::DrawKind::fill && r.color == theme[vantry::Role::selection_faint]) fills.push_back(&r);
    }
    if (c.filled == nullptr) {
      EXPECT_TRUE(fills.empty()) << c.ns;
    } else {
      ASSERT_EQ(fills.size(), 1u) << c.ns;
      const vantry::DrawRecord* label = vantry::kit_find_text(c.filled);
      EXPECT_TRUE(label->min.y > fills[0]->min.y && label->max.y < fills[0]->max.y) << c.filled;
      EXPECT_NEAR(fills[0]->max.y - fills[0]->min.y, 42.35f, 0.01f);
    }
    const std::string note = fmt::format(
        "Index {} comes from the server's NamespaceArray and may change after a restart. Watch lists store the URI.",
        c.ns);
    EXPECT_EQ(drawn(note), c.ns != 0) << c.ns;
    if (c.ns == 65535) {
      // The empty URI text still takes one line: its row is 42.35 points high.
      const vantry::DrawRecord* path = vantry::kit_find_text("Browse path");
      const vantry::DrawRecord* uri = vantry::kit_find_text("Namespace URI");
      EXPECT_NEAR(path->min.y - uri->min.y, 42.35f, 0.5f);
    }
  }
}

TEST(OpcNodePageFrames, ItemDetailPanelsShowTheNotationsDataValueAndWrite) {
  PageRun run({1000, 1000});
  LiveItem item;
  item.node = setpoint;
  item.display_name = "Setpoint";
  item.browse_path = {NodeName{"Line1", 2}, NodeName{"P101", 2}, NodeName{"Setpoint", 2}};
  item.value = scalar_of<W::Double>(42.0);
  WritePanelCtx write{run.write_call, run.panels, nullptr};
  run.ui.frame([&] { item_detail_panels(run.model.connections[0], item, NodeNotation::BrowsePath, &write, vantry::kit_theme()); });
  for (const char* text : {"NodeId", "DataValue", "Write", "/Objects/2:Line1/2:P101/2:Setpoint",
                           "nsu=urn:korvel:test:plant;s=Line1.P101.Setpoint", "Reading AccessLevel and DataType\u2026"})
    EXPECT_TRUE(drawn(text)) << text;
  EXPECT_EQ(run.write_call.write_target_requests, (std::vector<TargetKey>{{"line1", setpoint}}));
  // Without the write state, no write panel.
  run.ui.frame([&] { item_detail_panels(run.model.connections[0], item, NodeNotation::Index, nullptr, vantry::kit_theme()); });
  EXPECT_FALSE(drawn("Write"));
}

}  // namespace
}  // namespace opc::ui

namespace opc::ui {
namespace {

// The write field of an item's details: filled with the item's value when the details open and
// following it while the user has not touched it, never with what an earlier reading gave; what
// the user typed is kept.
TEST(OpcNodePageFrames, ItemWriteFieldTakesTheCurrentValueWhenOpened) {
  PageRun run({1000, 1000});
  const TargetKey key{"line1", setpoint};
  WriteAttributes info;
  info.data_type = NodeId::numeric(0, 11);
  info.access_level = info.user_access_level = 3;
  run.write_call.write_targets[key] = WriteTargetReady{info};
  LiveItem item;
  item.node = setpoint;
  item.display_name = "Setpoint";
  item.value = scalar_of<W::Double>(2224.0);
  WritePanelCtx write{run.write_call, run.panels, nullptr};
  auto field_text = [] {
    std::string out = "(none)";
    for (const vantry::DrawRecord& r : vantry::kit_recorded()) {
      if (r.kind == vantry::DrawKind::text && r.role == "field") out = r.text;
    }
    return out;
  };
  auto details = [&] { item_detail_panels(run.model.connections[0], item, NodeNotation::Index, &write, vantry::kit_theme()); };
  run.ui.frame(details);
  EXPECT_EQ(field_text(), "2224");

  // Closed while the item moves on, opened again: the current value.
  item.value = scalar_of<W::Double>(3746.0);
  run.ui.frame([] {});
  run.ui.frame(details);
  EXPECT_EQ(field_text(), "3746");
  // While open and untouched it follows the value, so a Write proposes no value of before.
  item.value = scalar_of<W::Double>(3750.0);
  run.ui.frame(details);
  EXPECT_EQ(field_text(), "3750");
  // Once the user is in the field, the value does not move under the cursor.
  const vantry::DrawRecord* box = nullptr;
  for (const vantry::DrawRecord& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.role == "field") box = &r;
  ASSERT_TRUE(box);
  run.ui.click({(box->min.x + box->max.x) / 2, (box->min.y + box->max.y) / 2}, details);
  run.ui.frame(details);
  item.value = scalar_of<W::Double>(3760.0);
  run.ui.frame(details);
  run.ui.frame(details);
  EXPECT_TRUE(run.panels.inputs[key].editing);
  EXPECT_EQ(run.panels.inputs[key].value_text, "3750");

  // A typed value outlives closing and opening.
  run.panels.inputs[key].value_text = "50";
  run.ui.frame([] {});
  run.ui.frame(details);
  EXPECT_EQ(field_text(), "50");
}


// An item of node `setpoint` on the first connection whose write target is ready: writable, of
// the given built-in type and value rank.
LiveItem writable_item(PageRun& run, std::uint32_t type, std::int32_t rank, const char* name, VariantValue value) {
  run.write_call.write_targets[TargetKey{"line1", setpoint}] = ready_target(type, 3, rank);
  LiveItem item;
  item.node = setpoint;
  item.display_name = name;
  item.value = std::move(value);
  return item;
}

// A String array written back as its field was filled writes the same elements: commas, quotes
// and blanks inside elements survive the edit text.
TEST(OpcNodePageFrames, AStringArrayWrittenBackUnchangedIsTheSameArray) {
  PageRun run({1000, 1000});
  const auto text = [](const char* t) { return W::make<W::String>(std::optional<std::string>(t)); };
  VariantArray strings;
  strings.element_type = 12;
  strings.values = std::vector<WireValue>{text("alpha"), text("be,ta"), text(""), text(" say \"hi\"")};
  LiveItem item = writable_item(run, 12, 1, "Names", VariantValue::array(strings));
  WritePanelCtx write{run.write_call, run.panels, nullptr};
  const auto details = [&] { item_detail_panels(run.model.connections[0], item, NodeNotation::Index, &write, vantry::kit_theme()); };
  run.ui.frame(details);
  ASSERT_TRUE(field_holding("alpha,\"be,ta\",\"\",\" say \"\"hi\"\"\""));
  const vantry::DrawRecord* button = vantry::kit_find_text("Write\u2026");
  ASSERT_TRUE(button);
  run.ui.click({(button->min.x + button->max.x) / 2, (button->min.y + button->max.y) / 2}, details);
  ASSERT_TRUE(run.write_call.pending_write);
  EXPECT_EQ(run.write_call.pending_write->value, *item.value);
}

// A Float or Double written back as its field was filled writes the node's own value, at the
// ends of the type's range too.
TEST(OpcNodePageFrames, NumbersWrittenBackUnchangedAreTheSameValue) {
  const auto floats = [](float a, float b) {
    VariantArray array;
    array.element_type = 10;
    array.values = std::vector<WireValue>{W::make<W::Float>(a), W::make<W::Float>(b)};
    return VariantValue::array(array);
  };
  const struct {
    std::uint32_t type;
    std::int32_t rank;
    VariantValue value;
    const char* field;
  } cases[] = {
      {10, -1, scalar_of<W::Float>(std::numeric_limits<float>::max()), "3.4028235e38"},
      {10, 1, floats(-std::numeric_limits<float>::max(), 0.1f), "-3.4028235e38, 0.1"},
      {11, -1, scalar_of<W::Double>(0.1 + 0.2), "0.30000000000000004"},
  };
  for (const auto& c : cases) {
    PageRun run({1000, 1000});
    LiveItem item = writable_item(run, c.type, c.rank, "Setpoint", c.value);
    WritePanelCtx write{run.write_call, run.panels, nullptr};
    const auto details = [&] { item_detail_panels(run.model.connections[0], item, NodeNotation::Index, &write, vantry::kit_theme()); };
    run.ui.frame(details);
    ASSERT_TRUE(field_holding(c.field)) << c.field;
    const vantry::DrawRecord* button = vantry::kit_find_text("Write\u2026");
    ASSERT_TRUE(button);
    run.ui.click({(button->min.x + button->max.x) / 2, (button->min.y + button->max.y) / 2}, details);
    ASSERT_TRUE(run.write_call.pending_write) << c.field;
    EXPECT_EQ(run.write_call.pending_write->value, c.value) << c.field;
  }
}

// Enter writes from the value field only: Enter in an array's IndexRange field leaves the
// range typed and hands nothing over; Enter in the value field then writes that range.
TEST(OpcNodePageFrames, EnterInTheIndexRangeFieldWritesNothing) {
  PageRun run({1000, 1000});
  const TargetKey key{"line1", setpoint};
  VariantArray ints;
  ints.element_type = 6;
  ints.values = std::vector<WireValue>{W::make<W::Int32>(1), W::make<W::Int32>(2), W::make<W::Int32>(3)};
  LiveItem item = writable_item(run, 6, 1, "Counts", VariantValue::array(ints));
  WritePanelCtx write{run.write_call, run.panels, nullptr};
  const auto details = [&] { item_detail_panels(run.model.connections[0], item, NodeNotation::Index, &write, vantry::kit_theme()); };
  const auto enter_in = [&](const vantry::DrawRecord& box, std::string_view typed) {
    run.ui.click({(box.min.x + box.max.x) / 2, (box.min.y + box.max.y) / 2}, details);
    for (char c : typed) run.ui.events().character(static_cast<unsigned char>(c));
    run.ui.frame(details);
    run.ui.events().key(GLFW_KEY_ENTER, true);
    run.ui.frame(details);
    run.ui.events().key(GLFW_KEY_ENTER, false);
    run.ui.frame(details);
  };
  run.ui.frame(details);
  const vantry::DrawRecord* values = field_holding("1, 2, 3");
  ASSERT_TRUE(values);
  // The IndexRange field, empty: 64 points wide, 8 points after its label, on the value's line.
  const vantry::DrawRecord* label = vantry::kit_find_text("IndexRange");
  ASSERT_TRUE(label);
  vantry::DrawRecord range_box = *values;
  range_box.min.x = label->max.x + 8 + 16;
  range_box.max.x = label->max.x + 8 + 48;
  enter_in(range_box, "0:2");
  EXPECT_EQ(run.panels.inputs.at(key).index_range_text, "0:2");
  EXPECT_FALSE(run.write_call.pending_write);
  const vantry::DrawRecord* shown = field_holding("1, 2, 3");
  ASSERT_TRUE(shown);
  const vantry::DrawRecord value_box = *shown;
  enter_in(value_box, "");
  ASSERT_TRUE(run.write_call.pending_write);
  EXPECT_EQ(run.write_call.pending_write->index_range, "0:2");
}

// The device clock note on the node page: a Read that finds the Value's source time where the
// read before left it (a steady value, a minute "behind") shows the difference but no note; a
// source time that moved since is judged.
TEST(OpcNodePageFrames, ClockNoteOnlyWhenTheSourceTimeMovedSinceTheReadBefore) {
  constexpr std::int64_t epoch_ticks = 116'444'736'000'000'000;  // 1970 in ticks since 1601
  const std::int64_t server = epoch_ticks + std::int64_t{1'700'000'000'000} * 10'000;
  const std::int64_t source = server - std::int64_t{60'000} * 10'000;
  struct Case {
    const char* what;
    std::optional<std::int64_t> earlier;
    bool note;
  } cases[] = {
      {"the first read", std::nullopt, false},
      {"steady since the read before", source, false},
      {"moved since the read before", source - 10'000'000, true},
  };
  for (const Case& c : cases) {
    PageRun run;
    NodeReadState state;
    state.node_class = NodeClass::Variable;
    state.attributes = {attr(setpoint, 1, node_value(setpoint)), attr(setpoint, 2, scalar_of<W::Int32>(2)),
                        attr(setpoint, 4, text_value("Setpoint")), attr(setpoint, 13, scalar_of<W::Double>(42.0))};
    state.attributes[3].value.server_timestamp = server;
    state.attributes[3].value.source_timestamp = source;
    state.earlier_value_source = c.earlier;
    run.load(setpoint, state);
    run.frame();
    run.frame();
    bool note = false, mark = false;
    for (const vantry::DrawRecord& r : vantry::kit_recorded()) {
      std::string flat = r.text;
      std::erase(flat, '\n');
      note = note || flat.starts_with("The device clock is 60.0 s behind");
      mark = mark || r.text.ends_with(" -60.0 s");
    }
    EXPECT_EQ(note, c.note) << c.what;
    EXPECT_TRUE(mark) << c.what;
  }
}

}  // namespace
}  // namespace opc::ui


namespace opc::ui {
namespace {

// In a run on the engine the page router draws the node of a connection that has no
// subscription, and says so when that connection's session is closed.
TEST(OpcNodePageFrames, ThroughTheRouterOnTheEngineWithoutASubscription) {
  PageRun run;
  run.model.connections[0].subscriptions.clear();
  run.load_setpoint();
  views::SubscriptionPageStore store;
  views::PageViews views{run.model, run.actions, store, nullptr, nullptr, NodeNotation::Index, true, nullptr, 0, nullptr};
  NodePageCtx node{run.model, run.sessions, run.actions, run.pages};
  node.write_call = &run.write_call;
  node.write_panels = &run.panels;
  std::map<std::string, TraceStore> traces;
  TraceTabCtx trace{run.actions, traces, false, nullptr, nullptr};
  DecoderState decoder;
  views::RouterCtx ctx{views, node, trace, decoder, true};
  run.ui.frame([&] { views::opc_page_router(ctx, run.page); });
  EXPECT_TRUE(vantry::kit_find_text("Copy NodeId"));
  run.model.connections[0].connected = false;
  run.ui.frame([&] { views::opc_page_router(ctx, run.page); });
  EXPECT_TRUE(vantry::kit_find_text("Line 1 bench is not connected"));
}

}  // namespace
}  // namespace opc::ui
namespace opc::ui {
namespace {

// A focus request for the item (a double-click on its value) puts the cursor after the value in
// the write field, nothing selected: what is typed goes after the value.
TEST(OpcNodePageFrames, AFocusRequestPutsTheCursorAfterTheValue) {
  PageRun run({1000, 1000});
  const TargetKey key{"line1", setpoint};
  run.write_call.write_targets[key] = writable_double(std::nullopt);
  LiveItem item;
  item.node = setpoint;
  item.display_name = "Setpoint";
  item.value = scalar_of<W::Double>(42.0);
  std::optional<views::NodeTarget> focus;
  WritePanelCtx write{run.write_call, run.panels, &focus};
  const auto details = [&] { item_detail_panels(run.model.connections[0], item, NodeNotation::Index, &write, vantry::kit_theme()); };
  run.ui.frame(details);
  focus = views::NodeTarget{"line1", setpoint};
  run.ui.frame(details);
  run.ui.frame(details);
  EXPECT_FALSE(focus);  // taken
  run.ui.events().character('7');
  run.ui.frame(details);
  run.ui.frame(details);
  EXPECT_EQ(run.panels.inputs[key].value_text, "427");
}

}  // namespace
}  // namespace opc::ui
