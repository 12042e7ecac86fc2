// The Server page: its status machine and refresh rule, the tile, list and table texts, the
// layout switch, the counters' colours and EnabledFlag notes, the Read it posts (one at a
// time), and headless frames of its states with the failed state read again after 5 s.
#include <gtest/gtest.h>

#include <array>

#include "../../actions/fake_engine.hpp"
#include "views/server/server_page.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"

namespace opc::ui::views {
namespace {

using opc::ui::testing::FakeEngine;

// Builds the good answer that the tests below copy and then alter. It leaves out the clock offset,
// the service level and the start time, so a test that needs one sets it itself. The label loops
// run first because limits 0 and 1 are then replaced whole, while limits 2 to 5 keep a label
// without being marked present.
ServerStatusView values() {
  ServerStatusView v;
  v.state_text = "Running";
  v.running = true;
  v.read_ms = 3.25;
  // The answer counts as just received. The frame test relies on this: with an old time the page
  // would queue a refresh and its check for no actions would fail.
  v.answered_at.at = std::chrono::steady_clock::now();
  v.product_name = "NodeOPCUA-Server";
  v.software_version = "2.182.2";
  v.build_number = "1";
  v.diagnostics_enabled = TriState::True;
  const char* limits[] = {"MaxNodesPerRead", "MaxNodesPerWrite", "MaxNodesPerBrowse", "MaxNodesPerMethodCall",
                          "MaxMonitoredItemsPerCall", "MaxNodesPerHistoryReadData"};
  for (std::size_t i = 0; i < 6; ++i) v.limits[i].label = limits[i];
  v.limits[0] = {"MaxNodesPerRead", true, 2500};
  // Present with the value 0, unlike limit 2, which is absent. The list test expects both to read
  // the same.
  v.limits[1] = {"MaxNodesPerWrite", true, 0};
  const char* counters[] = {"Sessions", "Cumulated sessions", "Security rejected sessions", "Session timeouts",
                            "Subscriptions", "Rejected requests"};
  for (std::size_t i = 0; i < 6; ++i) v.counters[i].label = counters[i];
  return v;
}

// A connected session whose namespace order matters: the namespace test asks by index, with 2 as
// the plant's own, 3 as a URI the page has a name for and 4 as one that nothing uses. Security
// mode 2 is what the tests expect to read "Encrypted" on the tile and "SignAndEncrypt" in the
// channel list.
LiveConnection server(std::string id = "plc") {
  LiveConnection c;
  c.id = std::move(id);
  c.name = "Line PLC";
  c.state = StateCode::Connected;
  c.connected = true;
  c.policy = "Basic256Sha256";
  c.security_mode = 2;
  c.namespaces = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{
      "http://opcfoundation.org/UA/", "urn:server", "urn:plant", "http://opcfoundation.org/UA/DI/", "urn:other"});
  return c;
}

// Walks one NodeReads through its states. No reads at all and empty reads are both NotRequested, a
// slot alone is Reading, and once an answer is stored that answer decides. The slot is never
// cleared here, so the last two checks also show that a request in flight hides neither values nor
// a failure.
TEST(ServerPage, TheStatusFollowsTheSessionsReads) {
  EXPECT_EQ(server_read_status(nullptr), ServerReadStatus::NotRequested);
  NodeReads reads;
  EXPECT_EQ(server_read_status(&reads), ServerReadStatus::NotRequested);
  reads.server_slot = ServerStatusSlot{RequestId{1}, {}};
  EXPECT_EQ(server_read_status(&reads), ServerReadStatus::Reading);
  reads.server = std::make_shared<const ServerStatusView>(values());
  EXPECT_EQ(server_read_status(&reads), ServerReadStatus::Read);  // a refresh keeps the values shown
  ServerStatusView failed;
  failed.failed = "Bad_Timeout";
  reads.server = std::make_shared<const ServerStatusView>(failed);
  EXPECT_EQ(server_read_status(&reads), ServerReadStatus::Failed);
}

// The rule takes the age of the answer in seconds. It queues a read from 5 s on, and until then
// asks for a repaint after the time left, capped at 1 s.
TEST(ServerPage, RefreshesEveryFiveSecondsAndRepaintsAtMostASecondApart) {
  struct Case {
    double age;
    bool queue;
    double repaint;
  };
  // At 4.3 s there is 0.7 s left, so the repaint comes then; at 0.2 s the 4.8 s left is cut to
  // 1.0. Exactly 5.0 already queues, and at 12 s the wait is 0 rather than -7.
  for (const Case& c : {Case{4.3, false, 0.7}, Case{0.2, false, 1.0}, Case{0, false, 1.0}, Case{5.0, true, 0},
                        Case{12, true, 0}}) {
    const ServerRefresh r = server_refresh(c.age);
    EXPECT_EQ(r.queue, c.queue) << c.age;
    // Compared with a tolerance because 5 - 4.3 is not exactly 0.7 in floating point.
    EXPECT_NEAR(r.repaint_after_s, c.repaint, 1e-9) << c.age;
  }
}

// Tiles are checked by position: 0 state, 1 uptime, 2 service level, 3 clock, 4 round trip, 5
// security. Reordering them breaks these checks even when the texts are right.
TEST(ServerPage, TilesReadTheServersFigures) {
  ServerStatusView v = values();
  LiveConnection c = server();
  struct Level {
    std::optional<std::uint8_t> level;
    std::string value, note;
  };
  for (const Level& l : {Level{255, "255", "healthy, full data \xC2\xB7 i=2267"}, Level{254, "254", "degraded \xC2\xB7 i=2267"},
                         Level{std::nullopt, "-", "i=2267"}}) {
    v.service_level_present = l.level.has_value();
    // A missing level is stored as 0 here, so the "-" expected for it shows that the tile goes by
    // the present flag and not by the number.
    v.service_level = l.level.value_or(0);
    const auto tiles = server_tiles(v, c, 0);
    EXPECT_EQ(tiles[2].value, l.value);
    EXPECT_EQ(tiles[2].note, l.note);
  }
  // This start is 2023-11-14 22:13:20 in UTC, which the uptime tile's note must show. The third
  // argument of server_tiles is the present time in the same Unix milliseconds, so start plus
  // uptime gives the age.
  v.start_ms = 1'700'000'000'000;
  // The uptime is the shared age text, rounded as every other view's ages are.
  for (const auto& [up, text] : {std::pair{std::int64_t{59'600}, "1 min"}, std::pair{std::int64_t{172'799'499}, "47 h 59 min"},
                                 std::pair{std::int64_t{172'799'999}, "2 days"}})
    EXPECT_EQ(server_tiles(v, c, 1'700'000'000'000 + up)[1].value, text) << up;
  // 172,799,499 ms is 47 h 59 min 59.499 s and rounds down to whole seconds, staying at "47 h 59
  // min". Half a second more, as in the loop above, rounds up to 172,800 s and reads "2 days".
  const auto tiles = server_tiles(v, c, 1'700'000'000'000 + 172'799'499);
  EXPECT_EQ(tiles[0].value, "Running");
  EXPECT_EQ(tiles[0].colour, vantry::Role::success);
  EXPECT_EQ(tiles[1].value, "47 h 59 min");
  EXPECT_EQ(tiles[1].note, "since 2023-11-14 22:13:20");
  // No clock offset was set, so the tile shows a dash instead of a skew of zero.
  EXPECT_EQ(tiles[3].value, "-");
  // 3.25 is exact in binary and so a true tie at one decimal; the expected text is the even
  // neighbour, 3.2, not 3.3.
  EXPECT_EQ(tiles[4].value, "3.2 ms");
  EXPECT_EQ(tiles[5].value, "Encrypted");
  EXPECT_EQ(tiles[5].note, "Basic256Sha256");
  v.running = false;
  v.state_text = "Suspended";
  EXPECT_EQ(server_tiles(v, c, 0)[0].colour, vantry::Role::danger);
}

// The warning depends on the size of the offset in milliseconds, not on the rounded text. The
// value has two decimals and a sign, plus meaning the server is ahead; the note has one decimal
// and puts the direction in words.
TEST(ServerPage, TheClockWarnsBeyondOneSecondOfSkew) {
  struct Case {
    std::int64_t offset;
    std::string value;
    bool warns;
    std::optional<std::string> note;
  };
  // 1000 and 1001 both print "+1.00 s", yet only 1001 warns, so the limit itself is still allowed.
  // -1000 checks the same limit on the other side.
  const Case cases[] = {
      {1000, "+1.00 s", false, std::nullopt},
      {1001, "+1.00 s", true, "The server clock is 1.0 s ahead of this computer."},
      {-2500, "-2.50 s", true, "The server clock is 2.5 s behind this computer."},
      {0, "+0.00 s", false, std::nullopt},
      {-1000, "-1.00 s", false, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clock_value_text(c.offset), c.value);
    EXPECT_EQ(clock_warns(c.offset), c.warns) << c.offset;
    EXPECT_EQ(clock_note_title(c.offset), c.note);
    ServerStatusView v = values();
    v.clock_offset_ms = c.offset;
    const auto tile = server_tiles(v, server(), 0)[3];
    // The tile carries a colour only when it warns; otherwise the colour is left empty.
    EXPECT_EQ(tile.colour.has_value(), c.warns);
  }
  EXPECT_EQ(clock_note_title(std::nullopt), std::nullopt);
  // The number of decimals is chosen from the unrounded figure: 9.96 is under 10, so it keeps its
  // decimal and prints "10.0 ms", while 10.0 prints "10 ms".
  EXPECT_EQ(round_trip_text(9.96), "10.0 ms");  // one decimal under 10 ms
  EXPECT_EQ(round_trip_text(9.94), "9.9 ms");
  EXPECT_EQ(round_trip_text(10.0), "10 ms");
}

// Compares whole span lists where the styling matters, so both the split of a text and its flags
// are fixed. The second member of a ValueSpan marks it faint.
TEST(ServerPage, ListsShowTheirRowsWithFaintNotes) {
  const ServerStatusView v = values();
  const auto limits = limit_rows(v);
  // Six rows come from the limits of the answer, and the seventh is MinSupportedSampleRate.
  ASSERT_EQ(limits.size(), 7u);
  EXPECT_EQ(limits[0].value, (std::vector<ValueSpan>{{"2,500", false, false}}));
  const std::vector<ValueSpan> none{{"0 ", false, false}, {"no limit / not supported", true, false}};
  EXPECT_EQ(limits[1].value, none);  // 0
  EXPECT_EQ(limits[2].value, none);  // absent
  EXPECT_EQ(limits[6].key, "MinSupportedSampleRate");
  // A missing sample rate is a plain faint dash; the "no limit / not supported" wording belongs to
  // the operation limits above.
  EXPECT_EQ(limits[6].value, (std::vector<ValueSpan>{{"-", true, false}}));

  const auto build = build_rows(v);
  EXPECT_EQ(build[0].value[0].text, "NodeOPCUA-Server");
  EXPECT_EQ(build[3].value, (std::vector<ValueSpan>{{"2.182.2", false, false}, {" build ", true, false}, {"1", false, false}}));
  EXPECT_EQ(build[4].value, (std::vector<ValueSpan>{{"-", true, false}}));

  LiveConnection c = server();
  auto info = std::make_shared<SessionInfo>();
  info->session_id = NodeId::numeric(1, 42);
  // 59,999.6 ms must round to 60 s to read "1 min"; cutting off the fraction would leave 59 s.
  info->session_timeout_ms = 59999.6;
  info->token_lifetime_ms = 3'600'000;
  info->secure_channel_id = 7;
  c.session = info;
  c.login_kind = LoginKind::UserName;
  c.login_text = "operator";
  const auto session = session_rows(c);
  EXPECT_EQ(session[0].value[0].text, "ns=1;i=42");
  // The fixture gives nothing for this row, so it falls back to a dash, as channel row 1 does
  // below.
  EXPECT_EQ(session[1].value[0].text, "-");
  EXPECT_EQ(session[2].value[0].text, "1 min");
  EXPECT_EQ(session[2].value[1], (ValueSpan{" as the server granted it", true, false}));
  EXPECT_EQ(session[3].value[0].text, "UserNameIdentityToken \xC2\xB7 operator");
  const auto channel = channel_rows(c);
  EXPECT_EQ(channel[0].value[0].text, "7");
  EXPECT_EQ(channel[1].value[0].text, "-");
  EXPECT_EQ(channel[2].value[0].text, "60 min");
  EXPECT_EQ(channel[3].value[0].text, "SecurityPolicy#Basic256Sha256");
  EXPECT_EQ(channel[4].value[0].text, "SignAndEncrypt");

  // The width limit is inclusive: 760 is the first width with two columns.
  EXPECT_FALSE(server_two_columns(759));
  EXPECT_TRUE(server_two_columns(760));
}

// Two sources are kept apart: the users of a namespace come from the subscriptions' rows, the
// browsed count from the node index. P101.Speed is in the rows but not in the index, so namespace
// 2 has two users and counts two nodes, not three.
TEST(ServerPage, NamespacesCountTheirNodesAndNameTheirUsers) {
  LiveConnection c = server();
  SubscriptionModel a, b;
  a.name = "Fast trend";
  SubscriptionRow row;
  row.node = NodeId::string(2, "P101.Speed");
  a.rows.push_back(row);
  b.name = "Slow";
  // The same node in a second subscription makes both names appear, joined in subscription order.
  b.rows.push_back(row);
  c.subscriptions = {a, b};
  auto index = std::make_shared<NodeIndex>();
  index->nodes[NodeId::numeric(0, 85)] = {};
  index->nodes[NodeId::string(2, "P101")] = {};
  index->nodes[NodeId::string(2, "P102")] = {};
  c.node_index = index;
  // Index 0 and 1 get their texts with an empty URI passed, so the index alone is enough for them.
  // Index 3 is named with no subscription using it.
  EXPECT_EQ(namespace_used_by(c, 0, ""), "OPC UA base model");
  EXPECT_EQ(namespace_used_by(c, 1, ""), "server-local nodes");
  EXPECT_EQ(namespace_used_by(c, 2, "urn:plant"), "Fast trend, Slow");
  EXPECT_EQ(namespace_used_by(c, 3, "http://opcfoundation.org/UA/DI/"), "Devices integration");
  EXPECT_EQ(namespace_used_by(c, 4, "urn:other"), "\xE2\x80\x94");
  EXPECT_EQ(namespace_browsed(c, 2), 2u);
  EXPECT_EQ(namespace_browsed(c, 0), 1u);
  EXPECT_EQ(namespace_browsed(c, 4), 0u);
}

// A counter here is its label, its note, its value and, when the server gave none, the status it
// answered with. A rejected session count warns from 1 on, while a plain count such as Sessions
// keeps the text colour at 5.
TEST(ServerPage, CountersAndTheEnabledFlagNotes) {
  EXPECT_EQ(counter_colour({"Security rejected sessions", "bad certificate or token", 0, std::nullopt}), vantry::Role::text);
  EXPECT_EQ(counter_colour({"Security rejected sessions", "bad certificate or token", 1, std::nullopt}), vantry::Role::warning);
  EXPECT_EQ(counter_colour({"Sessions", "current", 5, std::nullopt}), vantry::Role::text);
  EXPECT_EQ(enabled_flag_note(TriState::True), std::nullopt);
  for (auto [flag, word] : {std::pair<TriState, std::string>{TriState::False, "false"}, {TriState::Unknown, "not readable"}}) {
    const auto note = enabled_flag_note(flag);
    ASSERT_TRUE(note);
    // The spans are joined to check the sentence as it is read; the checks after it then pin spans
    // 1 and 3, the flag's word and the literal to write, which carry the third member. Splitting
    // the sentence differently would move those indexes.
    std::string text;
    for (const ValueSpan& s : *note) text += s.text;
    EXPECT_EQ(text, "ServerDiagnostics/EnabledFlag is " + word +
                        " on this server; the counters read 0. Some servers let an administrator enable it by "
                        "writing true to i=2294.");
    EXPECT_EQ((*note)[1], (ValueSpan{word, false, true}));
    EXPECT_EQ((*note)[3], (ValueSpan{"true", false, true}));
  }
  // Counters the server has no node for are named with their answer, not said to read 0.
  const std::array<ServerCounter, 3> counters{{{"Sessions", "current", 0, std::string("Bad_NodeIdUnknown")},
                                               {"Cumulated sessions", "since start", 0, std::nullopt},
                                               {"Subscriptions", "current", 0, std::string("Bad_NodeIdUnknown")}}};
  // Two of the three counters have a status, so they are listed in their given order and "the
  // others read 0" covers the remaining one.
  const auto note = enabled_flag_note(TriState::False, counters);
  ASSERT_TRUE(note);
  std::string text;
  for (const ValueSpan& s : *note) text += s.text;
  EXPECT_EQ(text, "ServerDiagnostics/EnabledFlag is false on this server; Sessions (Bad_NodeIdUnknown), Subscriptions "
                  "(Bad_NodeIdUnknown) gave no value; the others read 0. Some servers let an administrator enable "
                  "it by writing true to i=2294.");
  // With no readable counter left over, the clause about the others must go.
  EXPECT_EQ(diagnostics_counters_text(std::span(counters).first(1)), "Sessions (Bad_NodeIdUnknown) gave no value.");
  // A counter at 4 contradicts "the counters read 0", so the text only says that they may be out
  // of date.
  const std::array<ServerCounter, 1> counting{{{"Sessions", "current", 4, std::nullopt}}};
  EXPECT_EQ(diagnostics_counters_text(counting), "the counters may not be kept up to date.");
}

// Follows one session through send, answer and refresh. A read goes out only when none is in
// flight, and the one without refresh also needs that no values are there yet. The return value
// tells whether a Read was posted.
TEST(ServerPage, PostsOneReadAtATimeAndOnlyTheFirstWithoutRefresh) {
  FakeEngine engine;
  // The engine and the session must agree on this connection id for profile "plc"; the last check
  // uses a profile that neither knows and expects a refusal.
  engine.sessions["plc"] = ConnId{3};
  std::vector<LiveSession> sessions(1);
  sessions[0].conn = ConnId{3};
  sessions[0].profile_id = "plc";
  const action::ReadServerNodes first{"plc", false};
  const action::ReadServerNodes refresh{"plc", true};
  EXPECT_TRUE(read_server_nodes_action(sessions, engine, first));
  const auto reads = engine.posted_of<cmd::Read>();
  ASSERT_EQ(reads.size(), 1u);
  // All nodes go in one Read. The first and last are checked by position, the one between only for
  // being there.
  EXPECT_EQ(reads[0].nodes.size(), 25u);
  EXPECT_EQ(reads[0].nodes.front(), NodeId::numeric(0, 2259));
  EXPECT_NE(std::find(reads[0].nodes.begin(), reads[0].nodes.end(), NodeId::numeric(0, 2255)), reads[0].nodes.end());
  EXPECT_EQ(reads[0].nodes.back(), NodeId::numeric(0, 2288));
  EXPECT_EQ(reads[0].attributes, (std::vector<AttributeId>{13}));
  EXPECT_FALSE(read_server_nodes_action(sessions, engine, refresh));  // one in flight
  // The test plays the engine's answer by hand: it stores the values and clears the slot. Both are
  // needed, since a slot left set would refuse the refresh, and without values the first read
  // would be sent again.
  NodeReads& state = *sessions[0].node_reads;
  state.server = std::make_shared<const ServerStatusView>(values());
  state.server_slot.reset();
  EXPECT_FALSE(read_server_nodes_action(sessions, engine, first));  // values are there
  EXPECT_TRUE(read_server_nodes_action(sessions, engine, refresh));
  // Two in all, so the refused calls in between posted nothing.
  EXPECT_EQ(engine.posted_of<cmd::Read>().size(), 2u);
  const action::ReadServerNodes other{"gone", false};
  EXPECT_FALSE(read_server_nodes_action(sessions, engine, other));
}

// Counts the queued server reads of one kind: section 1 takes those with refresh set, any other
// number those without. Actions of other kinds are passed over.
std::size_t queued(const std::vector<OpcUiAction>& actions, std::uint8_t section) {
  return static_cast<std::size_t>(std::count_if(actions.begin(), actions.end(), [&](const OpcUiAction& a) {
    const auto* read = action_if<action::ReadServerNodes>(a);
    return read != nullptr && read->refresh == (section == 1);
  }));
}

// Plays the states of the page by changing reads between frames. No engine runs, so nothing sets
// or clears the slot but the test itself, and queued actions stay in the list until it clears
// them.
TEST(ServerPage, FramesOfEachStateAndTheFailureReadAgain) {
  vantry::HeadlessUi ui{{1200, 900}};
  const LiveConnection c = server();
  std::vector<OpcUiAction> actions;
  NodeReads reads;
  // Captures by reference, so each frame sees the current reads. Time comes from the headless
  // clock, which ui.advance moves, so the 5 s waits cost no real time.
  auto body = [&] { server_page(c, &reads, actions, ui.now()); };

  ui.frame(body);
  ui.frame(body);
  EXPECT_TRUE(vantry::kit_find_text("Reading the server"));
  EXPECT_EQ(queued(actions, 0), 2u);  // one a frame while nothing was sent

  actions.clear();
  // A filled slot means the read was sent, which stops the page from queuing another on each
  // frame.
  reads.server_slot = ServerStatusSlot{RequestId{1}, {}};
  ui.frame(body);
  EXPECT_TRUE(vantry::kit_find_text("Reading the server"));
  EXPECT_TRUE(actions.empty());

  ServerStatusView failed;
  failed.failed = "Bad_Timeout: the server did not answer";
  reads.server = std::make_shared<const ServerStatusView>(failed);
  reads.server_slot.reset();
  ui.frame(body);
  EXPECT_TRUE(vantry::kit_find_text("Bad_Timeout: the server did not answer"));
  EXPECT_TRUE(vantry::kit_find_text("The standard Server nodes could not be read."));
  // 4.0 s is inside the wait and queues nothing; 1.1 s more makes 5.1 s, and the failed read is
  // queued once, as a refresh.
  ui.advance(4.0);
  ui.frame(body);
  EXPECT_TRUE(actions.empty());
  ui.advance(1.1);
  ui.frame(body);
  EXPECT_EQ(queued(actions, 1), 1u);
  // The next answer fails too: it is waited on for 5 s of its own, not read again at once.
  actions.clear();
  // Same failure text, with only the time of the answer changed. The wait starts anew: 1.0 s after
  // its first frame nothing is queued, at 5.5 s one read is. Counted from the first failure, it
  // would have been queued at once.
  ServerStatusView again = failed;
  again.answered_at.at = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  reads.server = std::make_shared<const ServerStatusView>(again);
  ui.frame(body);
  ui.advance(1.0);
  ui.frame(body);
  EXPECT_TRUE(actions.empty());
  ui.advance(4.5);
  ui.frame(body);
  EXPECT_EQ(queued(actions, 1), 1u);

  actions.clear();
  ServerStatusView v = values();
  // With the flag off and one rejected session, these frames also draw the flag's note and the
  // warning colour, though no check below looks at them.
  v.diagnostics_enabled = TriState::False;
  v.counters[2].value = 1;
  reads.server = std::make_shared<const ServerStatusView>(v);
  ui.frame(body);
  ui.frame(body);
  EXPECT_TRUE(vantry::kit_find_text("Running"));
  EXPECT_TRUE(vantry::kit_find_text("ProductName"));
  EXPECT_TRUE(vantry::kit_find_text("NodeOPCUA-Server"));
  EXPECT_TRUE(vantry::kit_find_text("NamespaceArray"));
  EXPECT_TRUE(vantry::kit_find_text("urn:plant"));
  EXPECT_TRUE(actions.empty());  // the values are fresh
}

// A counter the server did not give reads "—" (not 0), with the status it answered as the hint
// under the pointer; the counter beside it that the server sent as 0 still reads 0.
TEST(ServerPage, ACounterNotReadShowsADashWithItsStatus) {
  vantry::HeadlessUi ui{{1200, 900}};
  const LiveConnection c = server();
  std::vector<OpcUiAction> actions;
  NodeReads reads;
  ServerStatusView v = values();
  v.counters[0].unread = "Bad_NodeIdUnknown";
  v.counters[1].value = 0;
  reads.server = std::make_shared<const ServerStatusView>(v);
  auto body = [&] { server_page(c, &reads, actions, ui.now()); };
  ui.frame(body);
  ui.frame(body);
  // The dash under the "Sessions" label (the page writes "—" elsewhere too).
  const vantry::DrawRecord* label = vantry::kit_find_text("Sessions");
  // Must stop the test here, since the loop below reads the label's position.
  ASSERT_NE(label, nullptr);
  const vantry::DrawRecord* dash = nullptr;
  // Finds the dash by place: its left edge within 1 of the label's and its top less than 30 below.
  // Changes to the tile's spacing can break this search while the page is still right.
  for (const vantry::DrawRecord& r : vantry::kit_recorded())
    if (r.text == "\xE2\x80\x94" && std::abs(r.min.x - label->min.x) < 1 && r.min.y > label->min.y &&
        r.min.y < label->min.y + 30)
      dash = &r;
  ASSERT_NE(dash, nullptr);
  EXPECT_EQ(counter_value_text(v.counters[1]), "0");
  // Checked before the pointer moves, so that finding the status afterwards proves the hover
  // brought it up.
  EXPECT_FALSE(vantry::kit_find_text("Bad_NodeIdUnknown"));
  ui.move({(dash->min.x + dash->max.x) / 2, (dash->min.y + dash->max.y) / 2});
  // Four frames 0.5 s apart give the hint 2 s of headless time under a resting pointer; a single
  // frame might come before it shows.
  for (int i = 0; i < 4; ++i) {
    ui.advance(0.5);
    ui.frame(body);
  }
  EXPECT_TRUE(vantry::kit_find_text("Bad_NodeIdUnknown"));
}

}  // namespace
}  // namespace opc::ui::views
