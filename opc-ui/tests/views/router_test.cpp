// The page router: what it draws for each kind and connection state, the placeholders' titles
// and texts, the decoder's samples, the watch-list header's choice, and the not-open page with its
// buttons, drawn in headless frames and pressed.
#include <gtest/gtest.h>

#include <algorithm>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "opc/codec/paste_decode.hpp"
#include "actions/decoder_samples.hpp"
#include "views/history/history_state.hpp"
#include "actions/pages.hpp"
#include "views/node/write_call_state.hpp"
#include "trace/view/live_feed.hpp"
#include "views/server/not_open.hpp"
#include "views/server/page_widgets.hpp"
#include "views/router.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"

namespace opc::ui::views {
namespace {

// These tests draw pages in headless frames and read back the recorded draw calls, or press what
// was drawn and look at the queued actions. The helpers build a LiveModel whose connections differ
// in state, subscriptions and node index, and RouterRun wires it to the contexts the router takes.
// Layout and text functions are also checked directly, without a frame. Where a test clicks, it
// first draws the page, finds the widget's rectangle in the records, and clicks its centre with
// the same body, since the click needs the page drawn again to be noticed.
SubscriptionModel subscription(std::uint32_t id, bool live, bool events = false) {
  SubscriptionModel s;
  s.id = id;
  s.name = "Sub " + std::to_string(id);
  s.live = live;
  s.events = events;
  return s;
}

// connected is derived from the state, so the two cannot disagree in a test. state_label, saved
// and failure are left alone, and a test that depends on them sets them itself.
LiveConnection connection(std::string id, std::string name, StateCode state) {
  LiveConnection c;
  c.id = std::move(id);
  c.name = std::move(name);
  c.state = state;
  c.connected = state == StateCode::Connected;
  c.namespaces = std::make_shared<const std::vector<std::string>>(
      std::vector<std::string>{"http://opcfoundation.org/UA/", "urn:plant"});
  return c;
}

// "wtp" the fixture's plant with its demo subscription 1, a second fixture subscription and the
// event subscription 9; "plc" connecting; "live" Active with a live subscription; "bare" Active
// without subscriptions, whose index knows the Method ns=2;s=Reset below ns=2;s=Pump; the bench.
LiveModel plant() {
  LiveModel m;
  LiveConnection wtp = connection("wtp", "Water plant", StateCode::Connected);
  wtp.subscriptions = {subscription(1, false), subscription(2, false), subscription(9, false, true)};
  m.connections.push_back(wtp);
  m.connections.push_back(connection("plc", "Line PLC", StateCode::Connecting));
  LiveConnection live = connection("live", "Live server", StateCode::Connected);
  live.subscriptions = {subscription(3, true)};
  m.connections.push_back(live);
  LiveConnection bare = connection("bare", "Bare server", StateCode::Connected);
  // The node index is what lets the router tell a Method from other nodes without a session: Reset
  // is entered as a Method and gets the call page, Pump is an Object and does not.
  auto index = std::make_shared<NodeIndex>();
  IndexedNode pump;
  pump.node_class = NodeClass::Object;
  pump.children = {NodeId::string(2, "Reset")};
  index->nodes.emplace(NodeId::string(2, "Pump"), pump);
  IndexedNode reset;
  reset.node_class = NodeClass::Method;
  index->nodes.emplace(NodeId::string(2, "Reset"), reset);
  bare.node_index = index;
  m.connections.push_back(bare);
  LiveConnection bench = connection("uasim", "OPC UA simulator", StateCode::Connected);
  bench.bench = true;
  m.connections.push_back(bench);
  // With a bench view present the simulator page can be drawn. The page table resets it for the
  // one case that expects the placeholder.
  m.bench = BenchView{};
  return m;
}

// The router over the plant model, as the tab body hands it over: a run on the engine keeps
// the history records; a watch list being read is among the open ones.
struct RouterRun {
  // Members are initialised in the order they are declared, so the model, the actions and the
  // stores must stay above the contexts built from them, and ctx must stay last. views and node
  // hold addresses of watch_reading and write_call, so a copied RouterRun would still point into
  // the one it was copied from.
  LiveModel model = plant();
  std::vector<OpcUiAction> actions;
  SubscriptionPageStore store;
  std::map<std::string, std::string> watch_reading;
  std::map<std::string, HistoryState> history;
  PageViews views{model, actions, store, &watch_reading, nullptr, NodeNotation::Index, true, nullptr, 0, nullptr};
  std::map<std::string, NodePageState> node_pages;
  std::vector<LiveSession> sessions;
  WriteCallState write_call;
  NodePageCtx node{model, sessions, actions, node_pages, &write_call};
  std::map<std::string, TraceStore> traces;
  TraceTabCtx trace{actions, traces, true, nullptr, nullptr};
  DecoderState decoder;
  RouterCtx ctx{views, node, trace, decoder};

  explicit RouterRun(bool engine = false) {
    ctx.engine = engine;
    // Without this pointer the history page has no records to work on, which is the state of a run
    // on the fixture.
    if (engine) views.history = &history;
  }
};

// Every text the last frame drew, its wrapped lines joined, for a message.
std::string drawn_texts() {
  std::string out;
  for (const vantry::DrawRecord& r : vantry::kit_recorded()) {
    if (r.kind == vantry::DrawKind::text) out += "[" + r.text + "] ";
  }
  return out;
}

// Looks for a part of a text, not the whole of it. Long texts are recorded with line breaks where
// they wrap, and these are taken out first so that a part running across a wrap is still found. An
// empty part would match the first text drawn, so the page table skips this check when it has no
// text to look for.
bool drew_text_containing(std::string_view part) {
  for (const vantry::DrawRecord& r : vantry::kit_recorded()) {
    std::string flat = r.text;
    std::erase(flat, '\n');
    if (r.kind == vantry::DrawKind::text && flat.find(part) != std::string::npos) return true;
  }
  return false;
}

TEST(PageRouter, DrawsEachPageByItsConnectionOrItsPlaceholder) {
  vantry::HeadlessUi ui{{1200, 800}};
  const std::string sub_text = "Live values for this subscription arrive with the engine.";
  const std::string node_text = "The node view reads through a live session (the fixture has none).";
  const std::string server_text = "The server page reads through a live session (the fixture has none).";
  const std::string history_text = "History is read through a live session (the fixture has none).";
  struct Case {
    Page page;
    bool engine;
    bool watch_open;
    bool bench;
    std::string title;  // the placeholder's or the page's own title
    std::string text;   // the placeholder's text, or a text only the page's view draws
    bool placeholder;
  };
  // Rows come in groups that change one condition at a time. Pump on "bare" is a placeholder
  // without the engine and "Reading the node" with it; subscription 1 of "wtp" draws as a page
  // while 2 and 9 do not; a connection called "gone" leaves a placeholder whose title has no
  // connection name.
  const Case cases[] = {
      {SubscriptionPage{"wtp", 1}, false, false, true, "Save as watch list", "subscription 1 \xC2\xB7 ",
       false},  // the fixture's demo
      {SubscriptionPage{"wtp", 2}, false, false, true, "Subscription 2 \xC2\xB7 Water plant", sub_text, true},
      {SubscriptionPage{"wtp", 9}, false, false, true, "Subscription 9 \xC2\xB7 Water plant", sub_text,
       true},  // events
      {SubscriptionPage{"live", 3}, false, false, true, "Sub 3 has no items yet", "Open watch list", false},
      {SubscriptionPage{"gone", 1}, false, false, true, "Subscription 1", sub_text, true},
      {NodePage{"live", "ns=2;s=Any"}, false, false, true, "Reading the node", "", false},
      {NodePage{"bare", "ns=2;s=Reset"}, false, false, true, "Reading the method's arguments\xE2\x80\xA6",
       "Arguments come from the method's InputArguments", false},  // a known Method
      {NodePage{"bare", "ns=2;s=Pump"}, false, false, true, "ns=2;s=Pump \xC2\xB7 Bare server", node_text, true},
      {NodePage{"bare", "not a node"}, false, false, true, "not a node \xC2\xB7 Bare server", node_text, true},
      {NodePage{"bare", "ns=2;s=Pump"}, true, false, true, "Reading the node", "", false},  // the session reads it
      {ConnectionPage{"wtp", ConnectionView::Trace}, false, false, true, "No wire traffic", "This is the fixture",
       false},
      {ConnectionPage{"gone", ConnectionView::Trace}, false, false, true, "Trace",
       "The trace view needs a server that is in the explorer.", true},
      {ServerPage{"plc"}, true, false, true, "Line PLC \xC2\xB7 Not connected", "Opening the session.", false},
      {ServerPage{"wtp"}, false, false, true, "Server \xC2\xB7 Water plant", server_text, true},
      {ServerPage{"live"}, false, false, true, "Reading the server", "", false},
      {ServerPage{"bare"}, true, false, true, "Reading the server", "", false},
      {ServerPage{"gone"}, true, false, true, "Server", server_text, true},
      {ConnectionPage{"plc", ConnectionView::History}, true, false, true, "Line PLC \xC2\xB7 Not connected",
       "Opening the session.", false},
      {ConnectionPage{"live", ConnectionView::History}, true, false, true, "Read the history of a node", "HistoryRead",
       false},
      {ConnectionPage{"wtp", ConnectionView::History}, false, false, true, "History \xC2\xB7 Water plant", history_text,
       true},
      {ConnectionPage{"gone", ConnectionView::History}, true, false, true, "History", history_text, true},
      {AlarmsPage{"live"}, true, false, true, "Alarms & events \xC2\xB7 Live server",  // no event subscription up
       "Alarms & events need a connection with an event subscription.", true},
      {SimulatorPage{}, true, false, true, "Faults", "test a client against them", false},
      {SimulatorPage{}, true, false, false, "Simulator \xC2\xB7 OPC UA simulator",
       "The simulator's switches and variables show on the live bench.", true},
      {DecoderPage{}, false, false, true, "Paste hex", "Samples", false},
      {WatchListPage{"/w/a.yaml"}, false, true, true, "Reading a.yaml", "Subscribe on Water plant", false},
      {WatchListPage{"/w/a.yaml"}, false, false, true, "a.yaml",
       "This watch list is not loaded and its file cannot be read here: open it from the Watch lists panel.", true},
      {CertificatesPage{}, true, false, true, "Certificates",
       "The certificates are listed in the explorer's Certificates panel.", true},
      {RecordingPage{"r1"}, true, false, true, "r1", "A recording opens from the Recordings panel.", true},
  };
  for (const Case& c : cases) {
    // A new run for each row, so that page state, stores or queued actions of one page cannot
    // change what the next one draws.
    RouterRun run(c.engine);
    if (!c.bench) run.model.bench.reset();
    // The key is the path the page carries, and the value is the title shown while the file is
    // being read.
    if (c.watch_open) run.watch_reading.emplace("/w/a.yaml", "Reading a.yaml");
    ui.frame([&] { opc_page_router(run.ctx, c.page); });
    const std::string what = page_title(c.page) + (c.engine ? " on the engine: " : ": ") + drawn_texts();
    EXPECT_TRUE(vantry::kit_find_text(c.title)) << c.title << " in " << what;
    // Some rows have no text that belongs to their page alone; the title and the placeholder check
    // below decide those.
    if (!c.text.empty()) {
      EXPECT_TRUE(drew_text_containing(c.text)) << c.text << " in " << what;
    }
    // The kind's placeholder text shows exactly when the page cannot be shown.
    EXPECT_EQ(drew_text_containing(placeholder_text(placeholder_kind(c.page))), c.placeholder) << what;
  }
}

TEST(PageRouter, PlaceholdersNameTheirConnectionForTheConnectionKindsOnly) {
  const LiveModel model = plant();
  struct Case {
    Page page;
    PlaceholderKind kind;
    std::string title;
  };
  // The name after the dot comes from the connection the page refers to. When that connection is
  // not in the model, as with "gone", the title is the kind's word alone. The node ns=2;s=X is in
  // no index, and its title is still made from the page's own text. The simulator takes its name
  // from the bench connection.
  const Case cases[] = {
      {SubscriptionPage{"wtp", 2}, PlaceholderKind::Subscription, "Subscription 2 \xC2\xB7 Water plant"},
      {NodePage{"wtp", "ns=2;s=X"}, PlaceholderKind::Node, "ns=2;s=X \xC2\xB7 Water plant"},
      {ConnectionPage{"wtp", ConnectionView::Trace}, PlaceholderKind::Trace, "Trace \xC2\xB7 Water plant"},
      {ServerPage{"gone"}, PlaceholderKind::Server, "Server"},
      {AlarmsPage{"plc"}, PlaceholderKind::Alarms, "Alarms & events \xC2\xB7 Line PLC"},
      {ConnectionPage{"wtp", ConnectionView::History}, PlaceholderKind::History, "History \xC2\xB7 Water plant"},
      {SimulatorPage{}, PlaceholderKind::Simulator, "Simulator \xC2\xB7 OPC UA simulator"},
      {DecoderPage{}, PlaceholderKind::Decoder, "Decoder"},
      {CertificatesPage{}, PlaceholderKind::Certificates, "Certificates"},
      {WatchListPage{"/w/a.yaml"}, PlaceholderKind::WatchList, "a.yaml"},  // the file name
      {RecordingPage{"r1"}, PlaceholderKind::Recording, "r1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(placeholder_kind(c.page), c.kind);
    EXPECT_EQ(placeholder_title(model, c.page), c.title);
  }
  EXPECT_EQ(placeholder_text(PlaceholderKind::Subscription), "Live values for this subscription arrive with the engine.");
  EXPECT_EQ(placeholder_text(PlaceholderKind::Server), "The server page reads through a live session (the fixture has none).");
  EXPECT_EQ(placeholder_text(PlaceholderKind::Certificates), "The certificates are listed in the explorer's Certificates panel.");
  EXPECT_EQ(placeholder_text(PlaceholderKind::WatchList),
            "This watch list is not loaded and its file cannot be read here: open it from the Watch lists panel.");
  // The cast relies on the kinds running from 0 to placeholder_kind_count - 1 without gaps.
  for (std::size_t k = 0; k < placeholder_kind_count; ++k) {
    EXPECT_EQ(placeholder_text(static_cast<PlaceholderKind>(k)).find("007"), std::string_view::npos) << k;
  }
}

TEST(PageRouter, TheFirstSampleIsTheBenchsNewestPublishResponseElseTheBuiltInChunk) {
  EXPECT_EQ(decoder_sample_text(0, std::nullopt), builtin_decoder_sample());
  // A given publish response replaces the built-in chunk for sample 0 and is handed back
  // unchanged.
  EXPECT_EQ(decoder_sample_text(0, std::string("4D 53 47 46")), "4D 53 47 46");
  // Samples 1 to 4 are fixed chunks: the "00" passed here must not show up in them.
  for (std::uint8_t s = 1; s <= 4; ++s) EXPECT_EQ(decoder_sample_text(s, std::string("00")), sample_chunk_hex(s));
  // The built-in chunk decodes as one message.
  DecoderState state;
  paste_decode(state, decoder_sample_text(0, std::nullopt), 0);
  // get_if gives null when the outcome holds something else, so a failed decode stops at the
  // assert below instead of throwing.
  const auto* messages = std::get_if<std::vector<DecodedMessage>>(&state.outcome);
  ASSERT_NE(messages, nullptr);
  ASSERT_EQ(messages->size(), 1u);
  EXPECT_EQ(messages->front().bytes.size(), 193u);
  EXPECT_FALSE(messages->front().decode_error);
}

TEST(PageRouter, TheWatchListHeaderSubscribesOnTheFirstActiveConnection) {
  LiveModel model;
  model.connections.push_back(connection("plc", "Line PLC", StateCode::Connecting));
  // The one connection is still connecting, so there is nobody to subscribe on: the label names no
  // server and the button is off, although the file itself parsed.
  WatchHeader none = watch_header(model, "/w/a.yaml", true);
  EXPECT_EQ(none.subscribe_label, "Subscribe");
  EXPECT_FALSE(none.subscribe_enabled);
  EXPECT_FALSE(none.open_items);

  LiveConnection a = connection("a", "Server A", StateCode::Connected);
  SubscriptionModel from_list = subscription(4, true);
  from_list.watch_list_path = "/w/a.yaml";
  SubscriptionModel events = subscription(5, true, true);
  events.watch_list_path = "/w/a.yaml";
  // Both subscriptions carry the list's path and the event subscription comes first. The header
  // has to pass over it and open subscription 4, the one with values.
  a.subscriptions = {events, from_list};
  model.connections.push_back(a);
  // A second Active connection must not change the choice: Server A comes earlier in the model.
  model.connections.push_back(connection("b", "Server B", StateCode::Connected));
  WatchHeader on_a = watch_header(model, "/w/a.yaml", true);
  EXPECT_EQ(on_a.subscribe_label, "Subscribe on Server A");
  EXPECT_TRUE(on_a.subscribe_enabled);
  ASSERT_TRUE(on_a.open_items);
  EXPECT_EQ(*on_a.open_items, (SubscriptionPage{"a", 4}));
  EXPECT_FALSE(watch_header(model, "/w/a.yaml", false).subscribe_enabled);  // the file did not parse
  EXPECT_FALSE(watch_header(model, "/w/other.yaml", true).open_items);
}

// One row of the table below: state, label, failure and editable go into the connection, and the
// rest is the layout expected from it. editable is stored as the connection's saved flag.
struct NotOpenCase {
  StateCode state;
  std::string label;
  std::optional<std::string> failure;
  bool editable;
  std::string glyph;
  std::string text;
  std::vector<std::tuple<std::string, bool, OpcUiAction>> buttons;  // label, primary, the action it queues
};

TEST(NotOpenPage, StatesGiveTheirTextGlyphAndButtons) {
  const std::string offline_text = "This connection is not open. Connect to start a session.";
  // A failure text, when there is one, is what the page shows: the second NotConnected row reads
  // "Host not found" in place of the offline text. Editing is offered in the rows with a saved
  // connection, and after a refused login it opens the Identity section under the name "Fix
  // credentials". Where there are buttons, the first is the primary one. While connecting there
  // are none.
  const NotOpenCase cases[] = {
      {StateCode::Untrusted, "Untrusted", std::nullopt, false, std::string(vantry::icon_glyph("shield-alert").view()),
       "The server's certificate waits for your decision. Nothing was sent after GetEndpoints.",
       {{"Review certificate", true, action::ReviewCertificate{"plc"}}}},
      {StateCode::Rejected, "Rejected", std::nullopt, true, std::string(vantry::icon_glyph("shield-close").view()), "Rejected",
       {{"Review certificate", true, action::ReviewCertificate{"plc"}},
        {"Connect again", false, action::Connect{"plc"}},
        {"Edit connection", false, action::EditConnection{"plc", EditorSection::General}}}},
      {StateCode::LoginRefused, "Login refused", std::nullopt, true, std::string(vantry::icon_glyph("user-2").view()), "Login refused",
       {{"Connect again", true, action::Connect{"plc"}}, {"Fix credentials", false, action::EditConnection{"plc", EditorSection::Identity}}}},
      {StateCode::Connecting, "Connecting", std::nullopt, false, std::string(vantry::icon_glyph("loader-2").view()), "Opening the session.", {}},
      {StateCode::Failed, "Failed", std::string("Bad_Timeout: no answer"), false, std::string(vantry::icon_glyph("unplug").view()),
       "Bad_Timeout: no answer", {{"Connect again", true, action::Connect{"plc"}}}},
      {StateCode::NotConnected, "Not connected", std::nullopt, true, std::string(vantry::icon_glyph("plug").view()), offline_text,
       {{"Connect", true, action::Connect{"plc"}}, {"Edit connection", false, action::EditConnection{"plc", EditorSection::General}}}},
      {StateCode::NotConnected, "Not connected", std::string("Host not found"), false, std::string(vantry::icon_glyph("plug").view()),
       "Host not found", {{"Connect", true, action::Connect{"plc"}}}},
  };
  for (const NotOpenCase& c : cases) {
    LiveConnection conn = connection("plc", "Line PLC", c.state);
    conn.state_label = c.label;
    conn.failure = c.failure;
    conn.saved = c.editable;
    const NotOpenLayout layout = not_open_layout(conn);
    EXPECT_EQ(layout.title, "Line PLC \xC2\xB7 " + c.label);
    EXPECT_EQ(layout.glyph, c.glyph) << c.label;
    EXPECT_EQ(layout.text, c.text);
    // An assert, because the loop below indexes both lists by the same position.
    ASSERT_EQ(layout.buttons.size(), c.buttons.size()) << c.label;
    for (std::size_t i = 0; i < c.buttons.size(); ++i) {
      const auto& [label, primary, queued] = c.buttons[i];
      EXPECT_EQ(layout.buttons[i].label, label);
      EXPECT_EQ(layout.buttons[i].primary, primary) << label;
      EXPECT_EQ(layout.buttons[i].action, queued) << label;
    }
  }
  LiveConnection bench = connection("uasim", "OPC UA simulator", StateCode::NotConnected);
  bench.saved = true;
  bench.bench = true;
  // Saved and not connected would otherwise give two buttons, Connect and Edit connection, as in
  // the table above.
  EXPECT_EQ(not_open_layout(bench).buttons.size(), 1u);  // the bench is never edited
}

// A reconnecting connection's page names the last failure and counts down to the next attempt,
// drawn under its title.
TEST(NotOpenPage, ReconnectingNamesTheLastFailureAndTheNextAttempt) {
  LiveConnection conn = connection("plc", "Line PLC", StateCode::Connecting);
  conn.state_label = "Reconnecting";
  conn.reconnecting = true;
  // With neither a last failure nor a next attempt known, a reconnecting connection reads like one
  // that opens for the first time.
  EXPECT_EQ(not_open_layout(conn, 1000).text, "Opening the session.");
  conn.last_failure = "connection refused";
  conn.next_attempt_ms = 9000;
  // The second argument is the current time in ms: 9000 - 1000 = 8000 ms, shown as 8 s.
  EXPECT_EQ(not_open_layout(conn, 1000).text, "The last attempt failed: connection refused. Next attempt in 8 s.");
  EXPECT_TRUE(not_open_layout(conn, 1000).buttons.empty());
  vantry::HeadlessUi ui{{1000, 700}};
  std::vector<OpcUiAction> actions;
  conn.last_failure = "Bad_Timeout";
  // The page gets no time from the test here, so the next attempt is set from the wall clock. The
  // seconds left depend on when the frame is drawn, which is why the check below compares the text
  // before and after the number and leaves the number out.
  conn.next_attempt_ms = wall_ms_now() + 30'000;
  auto body = [&] { not_open_page(conn, actions); };
  ui.frame(body);
  ui.frame(body);
  ASSERT_NE(vantry::kit_find_text("Line PLC \xC2\xB7 Reconnecting"), nullptr);
  bool named = false;
  for (const vantry::DrawRecord& r : vantry::kit_recorded()) {
    std::string flat = r.text;
    // The text may be wrapped, and each break becomes a space so that the start and the end can be
    // compared in one string.
    std::replace(flat.begin(), flat.end(), '\n', ' ');
    named = named || (flat.starts_with("The last attempt failed: Bad_Timeout. Next attempt in ") && flat.ends_with(" s."));
  }
  EXPECT_TRUE(named);
}

// The rectangle of everything the widget painted that drew `text`.
ImRect widget_rect(std::string_view text) {
  const vantry::DrawRecord* label = vantry::kit_find_text(text);
  // A text that was not drawn gives an empty rectangle. Its width is 0, which the callers' width
  // checks turn into a failure before anything is clicked.
  if (label == nullptr) return {};
  ImRect out{label->min, label->max};
  for (const vantry::DrawRecord& r : vantry::kit_recorded()) {
    // Records belong together when they share a widget number. 0 marks a record outside a widget,
    // so without the second condition a plain label would grow to cover every other record with 0.
    if (r.widget == label->widget && label->widget != 0) out.Add(ImRect{r.min, r.max});
  }
  return out;
}

TEST(NotOpenPage, TheButtonRowIsCentredUnderTheStateAndQueuesItsAction) {
  vantry::HeadlessUi ui{{1000, 700}};
  LiveConnection conn = connection("plc", "Line PLC", StateCode::Rejected);
  conn.state_label = "Rejected";
  // Saved is what adds "Edit connection", the third button of the row.
  conn.saved = true;
  std::vector<OpcUiAction> actions;
  auto body = [&] { not_open_page(conn, actions); };
  ui.frame(body);
  ui.frame(body);
  const ImRect review = widget_rect("Review certificate");
  const ImRect again = widget_rect("Connect again");
  const ImRect edit = widget_rect("Edit connection");
  ASSERT_GT(review.GetWidth(), 0);
  ASSERT_GT(edit.GetWidth(), 0);
  // The gaps between neighbours are 8 pixels. The tolerance of 0.6 allows for positions rounded to
  // whole pixels.
  EXPECT_NEAR(again.Min.x - review.Max.x, 8, 0.6);
  EXPECT_NEAR(edit.Min.x - again.Max.x, 8, 0.6);
  EXPECT_NEAR(review.Min.y, again.Min.y, 0.01);
  const vantry::DrawRecord* title = vantry::kit_find_text("Line PLC \xC2\xB7 Rejected");
  ASSERT_NE(title, nullptr);
  // The row runs from the left edge of the first button to the right edge of the last, and its
  // middle must lie within a pixel of the title's middle.
  EXPECT_NEAR((review.Min.x + edit.Max.x) / 2, (title->min.x + title->max.x) / 2, 1.0);
  EXPECT_GT(review.Min.y, title->max.y);
  // Drawing the page alone queues nothing, so the one action found after the click comes from the
  // click.
  EXPECT_TRUE(actions.empty());
  // The middle button is pressed, so a hit area shifted onto a neighbour would queue a different
  // action or open the editor.
  ui.click(again.GetCenter(), body);
  ASSERT_EQ(actions.size(), 1u);
  const auto* as_connect = action_if<action::Connect>(actions[0]);
  ASSERT_NE(as_connect, nullptr);
  EXPECT_EQ(as_connect->connection, std::optional<std::string>("plc"));
}

TEST(PageWidgets, AGatedButtonIsDeadAndTheNextWidgetIsLiveAgain) {
  vantry::HeadlessUi ui{{800, 400}};
  int off_clicks = 0, on_clicks = 0;
  // Both start at the value that fails the checks, so the test cannot pass if the body never ran.
  float alpha_after = 0;
  bool disabled_after = true;
  auto body = [&] {
    vantry::KitButton off;
    off.label = "Subscribe";
    if (gated_button(false, off).clicked) ++off_clicks;
    // Read between the two buttons, within the same frame. If the disabled state or its dimmed
    // alpha stayed on after the gated button, the next widget would be dead as well.
    alpha_after = ImGui::GetStyle().Alpha;
    disabled_after = (ImGui::GetCurrentContext()->CurrentItemFlags & ImGuiItemFlags_Disabled) != 0;
    vantry::KitButton on;
    on.label = "Open items";
    if (gated_button(true, on).clicked) ++on_clicks;
  };
  ui.frame(body);
  ui.frame(body);
  const ImRect off = widget_rect("Subscribe");
  const ImRect on = widget_rect("Open items");
  // Both buttons get a real click at their own centre. The counters run over all frames, so a
  // button that reported a click without being pressed would also show up here.
  ui.click(off.GetCenter(), body);
  ui.click(on.GetCenter(), body);
  EXPECT_EQ(off_clicks, 0);
  EXPECT_EQ(on_clicks, 1);
  EXPECT_FLOAT_EQ(alpha_after, 1.0f);
  EXPECT_FALSE(disabled_after);
}

TEST(PageRouter, PlaceholdersAndTheNotOpenPageDrawThroughTheRouter) {
  vantry::HeadlessUi ui{{1200, 800}};
  RouterRun run;
  std::vector<OpcUiAction>& actions = run.actions;
  DecoderState& decoder = run.decoder;
  RouterCtx& ctx = run.ctx;
  auto draw = [&](const Page& page) { ui.frame([&] { opc_page_router(ctx, page); }); };

  draw(CertificatesPage{});
  EXPECT_TRUE(drew_text_containing("The certificates are listed in the explorer"));
  draw(ServerPage{"plc"});
  // connection() sets no state_label, so the title reads "Not connected", while the text below it
  // follows the Connecting state.
  EXPECT_TRUE(vantry::kit_find_text("Line PLC \xC2\xB7 Not connected"));
  EXPECT_TRUE(vantry::kit_find_text("Opening the session."));
  draw(DecoderPage{});
  EXPECT_TRUE(vantry::kit_find_text("Paste hex"));
  const ImRect hel = widget_rect("HEL");
  // Guards the click: an empty rectangle has its centre at 0,0 and the click would miss the button
  // without a word.
  ASSERT_GT(hel.GetWidth(), 0);
  ui.click(hel.GetCenter(), [&] { opc_page_router(ctx, DecoderPage{}); });
  // The click both marks the sample as chosen and decodes it at once, so the outcome holds
  // messages without a further step.
  EXPECT_EQ(decoder.sample, 2);
  EXPECT_TRUE(std::holds_alternative<std::vector<DecodedMessage>>(decoder.outcome));
  // The click has changed the decoder's state, and one more frame is drawn so that the records
  // show the new text.
  draw(DecoderPage{});
  EXPECT_TRUE(drew_text_containing("48 45 4C")) << "the chosen sample shows in the paste box";
  // "4D" is a valid pair and "5G" is not. The page has to show the general hint and also name the
  // character that stopped it.
  paste_decode(decoder, "4D 5G", 0);
  draw(DecoderPage{});
  EXPECT_TRUE(drew_text_containing("Paste the bytes as hex pairs"));
  EXPECT_TRUE(drew_text_containing("'G'"));
  // Drawing these pages and using the decoder stays within the decoder's own state and queues no
  // action.
  EXPECT_TRUE(actions.empty());
}

// Typing into the paste box after a sample was chosen: the text is the user's own now, so the
// sample's button no longer shows chosen, and the typed text is what was decoded.
TEST(PageRouter, TypingInThePasteBoxAfterASampleLeavesNoSampleChosen) {
  vantry::HeadlessUi ui{{1200, 800}};
  RouterRun run;
  std::vector<OpcUiAction>& actions = run.actions;
  DecoderState& decoder = run.decoder;
  RouterCtx& ctx = run.ctx;
  const auto body = [&] { opc_page_router(ctx, DecoderPage{}); };
  ui.frame(body);
  // HEL is sample 2. The test has to start from a chosen sample, or the later check for
  // pasted_sample would prove nothing.
  ui.click(widget_rect("HEL").GetCenter(), body);
  ASSERT_EQ(decoder.sample, 2);
  ui.frame(body);
  // The paste box's text is drawn first; the decoded chunk under it shows the same bytes.
  const vantry::DrawRecord* text = nullptr;
  for (const vantry::DrawRecord& r : vantry::kit_recorded()) {
    // The null check keeps the first match, and later ones do not replace it. The pointer leads
    // into the frame's records, so it is read before another frame is drawn.
    if (text == nullptr && r.kind == vantry::DrawKind::text && r.text.starts_with("48 45 4C")) text = &r;
  }
  ASSERT_TRUE(text) << "the sample's hex shows in the paste box";
  // A click into the text gives the paste box the keyboard focus.
  ui.click({(text->min.x + text->max.x) / 2, (text->min.y + text->max.y) / 2}, body);
  // The click puts the caret in the middle of the text. Ctrl+End moves it behind the last
  // character, so the typed " 00" is added at the end, where the check looks for it.
  ui.key(GLFW_KEY_END, GLFW_MOD_CONTROL);
  ui.frame(body);
  // The cast through unsigned char keeps a char above 127 from turning into a huge code point
  // where char is signed.
  for (char c : std::string(" 00")) ui.events().character(static_cast<unsigned char>(c));
  ui.frame(body);
  ui.frame(body);
  EXPECT_TRUE(decoder.text.ends_with(" 00")) << decoder.text;
  // The text still begins with the sample's bytes, so what clears the choice is the edit itself.
  EXPECT_EQ(decoder.sample, pasted_sample) << "an edited text is no longer the sample";
  EXPECT_TRUE(actions.empty());
}

}  // namespace
}  // namespace opc::ui::views
