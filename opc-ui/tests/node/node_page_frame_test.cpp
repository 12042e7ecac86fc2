// Headless frames of the node page on a live model and a session's node reads: the empty
// states, the Read node action of the first frame only, the Setpoint's attribute rows and hint,
// and the presses of "Read again", "Copy NodeId", the References tab and a reference.
#include <gtest/gtest.h>

#include "node_fixture.hpp"
#include "opc/ui/views/node/call_preview.hpp"
#include "opc/ui/views/node/item_panels.hpp"
#include "opc/ui/views/node/node_page.hpp"
#include "opc/ui/views/node/panes.hpp"
#include "opc/ui/views/node/write_panel.hpp"
#include <GLFW/glfw3.h>

#include "vantry/events.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"

namespace opc::ui {
namespace {

using namespace testing;

// Draws the node page and its panels without a window and checks the texts recorded for the frame.
// The page does no work itself: it appends actions, or leaves requests and pending writes and
// calls in the shared write state. The tests play the part of the engine by filling in node
// entries, targets and results between frames, and the next frame shows them. A click is aimed at
// a recorded text, so that text must have been drawn before. The last two tests call the panels
// directly, with a hand-made item.
const NodeId setpoint = NodeId::string(2, "Line1.P101.Setpoint");
const NodeId pump = NodeId::string(2, "Line1.P101");

// Owns everything a page context refers to, so the state lives on from frame to frame while the
// context is built anew. Starts with one connected session that has no node entries, which is the
// state before the first read.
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
    // Index 2 is the plant's URI, which is why a copied ns=2 NodeId comes out with
    // nsu=urn:korvel:test:plant.
    c.namespaces = std::make_shared<const std::vector<std::string>>(
        std::vector<std::string>{"http://opcfoundation.org/UA/", "urn:korvel:test:server", "urn:korvel:test:plant"});
    model.connections.push_back(c);
    // The session carries the same id as the connection in the model, "line1", which is also the
    // id the page names.
    sessions[0].profile_id = "line1";
    sessions[0].conn = ConnId{1};
    sessions[0].node_reads = std::make_shared<NodeReads>();
  }
  // The returned function holds this PageRun by pointer and must not outlive it. Its check that
  // the page was drawn runs in every frame, including those made by a click.
  std::function<void()> body() {
    return [this] {
      NodePageCtx ctx{model, sessions, actions, pages};
      ctx.write_call = &write_call;
      ctx.write_panels = &panels;
      EXPECT_TRUE(draw_node_page_view(page, ctx));
    };
  }
  void frame() { ui.frame(body()); }
  // Clicks the middle of a text found in the recorded frame. If the text is missing, the fatal
  // failure leaves only this helper, and the calling test goes on.
  void click(std::string_view text) {
    const vantry::DrawRecord* r = vantry::kit_find_text(text);
    ASSERT_TRUE(r) << text;
    ui.click({(r->min.x + r->max.x) / 2, (r->min.y + r->max.y) / 2}, body());
  }
  // Puts a finished read of Setpoint into the session, so the page has nothing left to ask for.
  // The summary and the reference row are built by the program's own functions from raw attribute
  // values, so the tests cover that conversion too.
  void load_setpoint() {
    NodeReadState state;
    // Drawn rounded, as 42 ms in the attributes hint.
    state.read_ms = 41.6;
    state.node_class = 2;
    // The numbers are OPC UA attribute ids: 1 NodeId, 2 NodeClass, 3 BrowseName, 4 DisplayName, 13
    // Value and 17 AccessLevel. AccessLevel 3 has the read and write bits set, giving "3
    // CurrentRead, CurrentWrite". The six entries here are the 6 ReadValueIds of the hint.
    state.attributes = {attr(setpoint, 1, node_value(setpoint)), attr(setpoint, 2, scalar_of<W::Int32>(2)),
                        attr(setpoint, 3, qualified(2, "Setpoint")), attr(setpoint, 4, text_value("Setpoint")),
                        attr(setpoint, 13, scalar_of<W::Double>(42.0)), attr(setpoint, 17, scalar_of<W::Byte>(3))};
    state.properties["EURange"] = data_value(range_value(0, 100));
    state.references.state = NodeReferences::State::Loaded;
    // Type 47 is HasComponent, and false makes the reference inverse: the pump is the parent of
    // Setpoint.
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
  // Counts over all actions since the list was last cleared, not just those of the latest frame.
  std::size_t count(UiKind kind) const {
    return static_cast<std::size_t>(std::count_if(actions.begin(), actions.end(), [&](const OpcUiAction& a) { return a.kind == kind; }));
  }
};

TEST(OpcNodePageFrames, EmptyStatesAndTheFirstRead) {
  PageRun run;
  // The letter x is no identifier type of a NodeId, so the text cannot be parsed, and the page
  // must not post a read for it.
  run.page.node = "ns=2;x=1";
  run.frame();
  EXPECT_TRUE(vantry::kit_find_text("Bad NodeId"));
  EXPECT_TRUE(vantry::kit_find_text("ns=2;x=1 is not a NodeId."));
  EXPECT_TRUE(run.actions.empty());

  run.page.node = "ns=2;s=Line1.P101.Setpoint";
  run.frame();
  EXPECT_TRUE(vantry::kit_find_text("Reading the node"));
  EXPECT_EQ(run.count(UiKind::ReadNode), 1u);

  // The count below is still the one read from the frame before, so a page without a connection
  // posts no further read.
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
  // Setpoint is a Variable, and the Call tab belongs to methods.
  EXPECT_FALSE(vantry::kit_find_text("Call"));
  run.click("Read again");
  ASSERT_EQ(run.count(UiKind::ReadNode), 1u);
  EXPECT_EQ(run.actions.back().section, 1);
  run.actions.clear();
  run.frame();
  run.click("Copy NodeId");
  ASSERT_EQ(run.count(UiKind::CopyText), 1u);
  // The copied text names the namespace by URI, which stays valid when the server's indexes shift.
  EXPECT_EQ(run.actions.back().text, "nsu=urn:korvel:test:plant;s=Line1.P101.Setpoint");
}

TEST(OpcNodePageFrames, ReferencesTabKeptAndAReferenceOpensItsTarget) {
  PageRun run;
  run.load_setpoint();
  run.frame();
  run.click("References");
  run.frame();
  // The chosen tab is kept in the page states outside the view; this run has one page, so the
  // first entry is it.
  EXPECT_EQ(run.pages.begin()->second.tab, NodeTab::References);
  EXPECT_TRUE(vantry::kit_find_text("references"));
  run.click("Pump P-101");
  ASSERT_EQ(run.count(UiKind::OpenPage), 1u);
  // Pressing the reference only posts an action naming the target page, which is why the next
  // frame still draws Setpoint.
  EXPECT_EQ(run.actions.back().page, (Page{NodePage{"line1", "ns=2;s=Line1.P101"}}));
  run.frame();
  EXPECT_TRUE(vantry::kit_find_text("inverse"));  // still on References
}

// Whether a text was drawn, wrapped over any number of rows.
bool drawn(std::string_view text) {
  // Wrapping puts line breaks into a recorded text, so blanks and breaks are dropped on both sides
  // before comparing. The rest must match a whole record, not a part of it, and differences in
  // spacing alone go unnoticed.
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

// Finds an edit field by its exact content, or returns null. The content changes with typing, so
// tests look the field up again after the frames that changed it.
const vantry::DrawRecord* field_holding(std::string_view text) {
  for (const vantry::DrawRecord& r : vantry::kit_recorded()) {
    if (r.kind == vantry::DrawKind::text && r.role == "field" && r.text == text) return &r;
  }
  return nullptr;
}

// A finished answer for a scalar Double (DataType i=11, ValueRank -1) with the read and write bits
// set both for the node and for this user. Without a range there is no EURange to warn about.
WriteTarget writable_double(std::optional<std::pair<double, double>> range) {
  WriteAttributes a;
  a.access_level = 3;
  a.user_access_level = 3;
  a.value_rank = -1;
  a.data_type = NodeId::numeric(0, 11);
  a.eu_range = range;
  return WriteTargetReady{a};
}

TEST(OpcNodePageFrames, WritePanelReadsThenEditsChecksAndHandsTheWriteOver) {
  PageRun run({1400, 1600});
  run.load_setpoint();
  run.frame();
  // The connection id together with the node; targets, requests, typed texts and the prefill are
  // all tied to this key.
  const TargetKey key{"line1", setpoint};
  ASSERT_EQ(run.write_call.write_target_requests, std::vector<TargetKey>{key});
  EXPECT_TRUE(vantry::kit_find_text("Reading AccessLevel and DataType\u2026"));
  // The request is still unanswered here, and a second frame must not ask again.
  run.frame();
  EXPECT_EQ(run.write_call.write_target_requests.size(), 1u);  // asked once

  run.write_call.write_target_requests.clear();
  // Stands for the engine's answer: the panel leaves its reading state as soon as a target is
  // found under the key.
  run.write_call.write_targets[key] = writable_double(std::pair{0.0, 100.0});
  run.frame();
  ASSERT_TRUE(field_holding("42"));  // the current value as edit text
  // The bytes are the binary encoding: 0B is type 11, Double, and the other eight are 42.0 with
  // the lowest byte first.
  EXPECT_TRUE(vantry::kit_find_text("Variant 0B 00 00 00 00 00 00 45 40 Double"));

  // A prefill replaces the text; the EURange warning does not block "Write…".
  run.panels.prefill = std::pair{key, std::string("150")};
  run.frame();
  // The prefill is used up by one frame; if it stayed, it would overwrite whatever is typed next.
  EXPECT_FALSE(run.panels.prefill);
  EXPECT_TRUE(drawn(
      "Outside EURange 0 \u2026 100. EURange is the instrument range, not a write limit; the server decides."));
  run.click("Write\u2026");
  ASSERT_TRUE(run.write_call.pending_write);
  const WriteRecord& w = *run.write_call.pending_write;
  EXPECT_EQ(w.typed_value, "150");
  // The typed text has been converted by the node's DataType, so a Double is handed over and not a
  // string.
  EXPECT_EQ(w.value, VariantValue::scalar(W::make<W::Double>(150.0)));
  EXPECT_EQ(w.state, WriteState::Confirmed);  // no confirmation on this connection
  EXPECT_TRUE(w.close_when_done);
  EXPECT_EQ(w.display_name, "Setpoint");

  // While it is being sent, Enter in the field hands nothing over.
  run.write_call.pending_write->state = WriteState::InFlight;
  const vantry::DrawRecord* box = field_holding("150");
  ASSERT_TRUE(box);
  // The click gives the field the keyboard focus, without which the typed character and Enter
  // would not reach it.
  run.ui.click({(box->min.x + box->max.x) / 2, (box->min.y + box->max.y) / 2}, run.body());
  for (char c : std::string("7")) run.ui.events().character(static_cast<unsigned char>(c));
  run.frame();
  // Press and release are fed in separate frames, so the field sees the key go down and come up.
  run.ui.events().key(GLFW_KEY_ENTER, true);
  run.frame();
  run.ui.events().key(GLFW_KEY_ENTER, false);
  run.frame();
  // Editing goes on while the write is under way: the field holds 150 with a 7 appended, but the
  // record being sent keeps its own text.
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
  // The finished write does not have to be cleared first; the new one takes its place in the same
  // slot.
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
    // Entry 3 gets a Bad status code without a known name, so its row shows the number itself,
    // Bad_0x80FF0000. Status 0 is Good.
    e.status = i == 3 ? std::optional<std::uint32_t>(0x80FF0000u) : std::optional<std::uint32_t>(0);
    // Entry 5 gets 5000 ms, drawn as 00:00:05.
    e.time_ms = i * 1000;
    append_write_history(run.write_call.write_history, "line1", e);
  }
  // Has no status, which the list would word as "not sent". It is appended last, so it would come
  // first if the list did not keep to the page's node.
  WriteHistoryEntry other;
  other.display_name = "Speed";
  other.node = NodeId::string(2, "Line1.P101.Speed");
  other.written = "9";
  append_write_history(run.write_call.write_history, "line1", other);
  run.frame();
  EXPECT_TRUE(vantry::kit_find_text("Writes this session"));
  EXPECT_TRUE(vantry::kit_find_text("00:00:05  Setpoint \u2192 5 \u00b7 Good \u00b7 read back 5"));
  EXPECT_TRUE(vantry::kit_find_text("00:00:03  Setpoint \u2192 3 \u00b7 Bad_0x80FF0000 \u00b7 read back 3"));
  // Entries 5, 4, 3 and 2 fill the four rows. This one would be pushed out if the write to Speed
  // took up a row before the filter by node.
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
  run.model.connections[0].write_guard = 2;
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
  run.model.connections[0].write_guard = 0;
  WriteAttributes ro;
  // Only the read bit is set, so the note blames the node's AccessLevel. The field and the button
  // are still drawn.
  ro.access_level = 1;
  ro.user_access_level = 1;
  ro.data_type = NodeId::numeric(0, 11);
  run.write_call.write_targets[key] = WriteTargetReady{ro};
  run.frame();
  EXPECT_TRUE(drawn(
      "Not writable. The node's AccessLevel lacks CurrentWrite. The server would answer Bad_NotWritable."));
  EXPECT_TRUE(field_holding("42"));
  EXPECT_TRUE(vantry::kit_find_text("Write\u2026"));
}

// Describes a scalar argument; the type is a numeric id in namespace 0, such as 6 for Int32.
MethodArgument argument(std::string name, std::uint32_t type) {
  MethodArgument a;
  a.name = std::move(name);
  a.data_type = NodeId::numeric(0, type);
  a.value_rank = -1;
  return a;
}

TEST(OpcNodePageFrames, CallTabInputsPreviewGuardsAndResult) {
  PageRun run({1400, 1200});
  const NodeId add = NodeId::string(2, "Line1.P101.Add");
  run.page.node = "ns=2;s=Line1.P101.Add";
  NodeReadState state;
  state.node_class = 3;
  state.attributes = {attr(add, 1, node_value(add)), attr(add, 2, scalar_of<W::Int32>(4)), attr(add, 4, text_value("Add"))};
  state.references.state = NodeReferences::State::Loaded;
  // The inverse reference to the pump gives the call its object: the method is called on the node
  // that holds it, as the ObjectId line and the queued call show below.
  state.references.list = {reference(47, pump, "P101", false, "Pump P-101")};
  state.references.list[0].node_class = 1;
  auto entries = std::make_shared<NodeEntryMap>();
  NodeEntry e;
  e.node_id = add;
  e.state = NodeLoad{NodeLoad::State::Loaded, build_node_summary(add, state), {}};
  e.references.state = NodeReferences::State::Loaded;
  e.references.rows = {reference_row(state.references.list[0])};
  entries->emplace(add, std::move(e));
  run.sessions[0].node_reads = std::make_shared<NodeReads>();
  run.sessions[0].node_reads->entries = std::move(entries);

  run.frame();
  const TargetKey key{"line1", add};
  // The method's arguments are asked for like a write target: one request under the key, answered
  // by the test further down.
  ASSERT_EQ(run.write_call.method_target_requests, std::vector<TargetKey>{key});
  EXPECT_TRUE(vantry::kit_find_text("Reading the method's arguments\u2026"));

  run.write_call.method_target_requests.clear();
  MethodTargetReady m;
  // The two flags are the ones drawn as Executable and UserExecutable.
  m.described = {"Adds two numbers.", true, true};
  for (const char* name : {"a", "b"}) {
    MethodArgument a = argument(name, 6);
    m.inputs.push_back({a, data_type_value_rank_text(a.data_type, a.value_rank)});
  }
  m.outputs = {argument("sum", 6)};
  run.write_call.method_targets[key] = m;
  // Three texts cannot belong to a method with two inputs, so the form starts over with the Int32
  // default "0" for each.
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
  // The expected text is built from typed values, so the match shows that "2" and "3" reached the
  // request as Int32, with the pump as the object.
  const std::string preview = hex_preview_text(call_request_preview(pump, add, {scalar_of<W::Int32>(2), scalar_of<W::Int32>(3)}), 160);
  EXPECT_TRUE(drawn(preview)) << preview;

  // Confirm writes: the press leaves a confirmation and calls nothing.
  run.model.connections[0].confirm_writes = true;
  run.click("Call Add");
  ASSERT_TRUE(run.write_call.pending_call);
  EXPECT_EQ(run.write_call.pending_call->method, add);
  EXPECT_FALSE(run.write_call.call_forms[key].queued);

  run.model.connections[0].confirm_writes = false;
  // Takes away the confirmation left by the press before, so that the next press is judged by
  // itself.
  run.write_call.pending_call.reset();
  run.click("Call Add");
  ASSERT_TRUE(run.write_call.call_forms[key].queued);
  // Without a confirmation the call is queued on the form, ready for the engine, with the object
  // already resolved.
  EXPECT_EQ(run.write_call.call_forms[key].queued->object, pump);
  run.frame();
  EXPECT_TRUE(drawn("Calling\u2026"));

  CallForm& form = run.write_call.call_forms[key];
  // Plays the engine finishing the call: nothing queued, nothing running, and a result to show.
  form.queued.reset();
  form.calling = false;
  // The two zeros are the results for the inputs, drawn as [Good, Good]; then come the output 5,
  // the call's status 0 and the 4 ms it took.
  form.last_result = CallResult{{0, 0}, {scalar_of<W::Int32>(5)}, std::nullopt, 0u, 4};
  run.frame();
  EXPECT_TRUE(drawn("5"));
  EXPECT_TRUE(drawn("Good 0x00000000 \u00b7 InputArgumentResults [Good, Good]"));
  EXPECT_TRUE(drawn("4 ms"));
}

TEST(OpcNodePageFrames, DetailsBelowAt960AndBesideAt961) {
  // The two widths lie on either side of the switch: at 960 the details still go below the grid,
  // one pixel more puts them beside it.
  for (const float width : {960.0f, 961.0f}) {
    PageRun run({width, 900});
    run.load_setpoint();
    run.frame();
    const vantry::DrawRecord* title = vantry::kit_find_text("Value");  // the details pane's title comes first
    const vantry::DrawRecord* column = vantry::kit_find_text("attribute");
    ASSERT_TRUE(title && column);
    if (width <= 960) {
      // Below means clearly lower than the grid's heading and near its left edge; beside means
      // about level with it and well to the right. The margins leave room for small layout
      // changes.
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
  // The first byte is what the node allows, the second what this user may do. The bit in 0x03 that
  // 0x01 lacks is 0x02, CurrentWrite, which the note names.
  s.access = std::pair<std::uint8_t, std::uint8_t>{0x03, 0x01};
  run.sessions[0].node_reads->entries = std::make_shared<NodeEntryMap>(std::move(entries));
  // The key is the connection id, a line break and the page's node text, and it must match exactly
  // for the page to pick up this state. Row 20 does not exist: six loaded rows and the added one
  // make 7, so the last index is 6.
  run.pages["line1\nns=2;s=Line1.P101.Setpoint"].selected_attribute = 20;
  // Built by hand because the context made by PageRun does not set a notation. The write state
  // stays unset here.
  NodePageCtx ctx{run.model, run.sessions, run.actions, run.pages};
  ctx.notation = 1;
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

TEST(OpcNodePageFrames, DataValueSkewMarksNotesAndVariantBytes) {
  struct Skew {
    std::int64_t ms;
    const char* mark;
    bool warning;
    const char* note;
  };
  // The limits are exclusive: 500 ms shows no mark but 501 does, and 2000 ms gives no warning but
  // 2001 does. Both of the latter read +2.0 s after rounding, so only the warning and the note
  // tell them apart.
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
    // An empty expected note starts with the terminating zero, which stands for no note at all.
    EXPECT_EQ(note.has_value(), *k.note != 0) << k.ms;
    if (note) {
      // Only the start is compared, because advice follows the sentence, as the drawn note below
      // shows.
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
  ui.frame([&] { data_value_panel(item, vantry::kit_theme()); });
  EXPECT_TRUE(drawn("Variant 00 ="));
  EXPECT_TRUE(drawn("Null"));
  EXPECT_TRUE(drawn("Bad_NodeIdUnknown 0x80340000"));
  const vantry::DrawRecord* stamp = nullptr;
  for (const vantry::DrawRecord& r : vantry::kit_recorded()) {
    // Only the end of the row is compared, so the form of the timestamp in front of the skew does
    // not matter.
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
    // An age stands before these words, so part of the text is searched for instead of the whole
    // record that drawn() would need.
    gateway = gateway || flat.find("ago; the value is the last one the gateway had.") != std::string::npos;
    clock = clock || flat.starts_with("The device clock");
  }
  EXPECT_TRUE(gateway);
  // The item still has its 3.5 s skew, so it is the gateway time alone that keeps the clock note
  // away.
  EXPECT_FALSE(clock);
}

TEST(OpcNodePageFrames, ItemDetailPanelsShowTheNotationsDataValueAndWrite) {
  PageRun run({1000, 1000});
  LiveItem item;
  item.node = setpoint;
  item.display_name = "Setpoint";
  // Each name is drawn with its namespace index in front, giving
  // /Objects/2:Line1/2:P101/2:Setpoint.
  item.browse_path = {NodeName{"Line1", 2}, NodeName{"P101", 2}, NodeName{"Setpoint", 2}};
  item.value = scalar_of<W::Double>(42.0);
  WritePanelCtx write{run.write_call, run.panels, nullptr};
  run.ui.frame([&] { item_detail_panels(run.model.connections[0], item, 2, &write, vantry::kit_theme()); });
  for (const char* text : {"NodeId", "DataValue", "Write", "/Objects/2:Line1/2:P101/2:Setpoint",
                           "nsu=urn:korvel:test:plant;s=Line1.P101.Setpoint", "Reading AccessLevel and DataType\u2026"})
    EXPECT_TRUE(drawn(text)) << text;
  // The item's write panel leaves its request in the same list and under the same key as the node
  // page does.
  EXPECT_EQ(run.write_call.write_target_requests, (std::vector<TargetKey>{{"line1", setpoint}}));
  // Without the write state, no write panel.
  run.ui.frame([&] { item_detail_panels(run.model.connections[0], item, 0, nullptr, vantry::kit_theme()); });
  EXPECT_FALSE(drawn("Write"));
}

}  // namespace
}  // namespace opc::ui
