// The explorer's and workbench's answers of the OPC UA front end: row notes by state, the
// project's watch lists, the top bar's crumbs, chunk detection, status cells, problems, moving
// a connection and the secret worker's barrier at exit.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "actions/pages.hpp"
#include "actions/slots.hpp"
#include "actions/action_list.hpp"
#include "explorer/connection_menu.hpp"
#include "views/decoder/detect_frame.hpp"
#include "store/secret_exit.hpp"
#include "explorer/project_crumbs.hpp"
#include "explorer/row_notes.hpp"
#include "problems/status_problems.hpp"
#include "tags/tag_readings.hpp"
#include "opc/codec/status_codes.hpp"
#include "vantry/kit_fonts.hpp"

namespace opc::ui {
namespace {

// Builds the baseline that the tests then alter. `connected` is derived from `state` once, here,
// so a test that later assigns a new state leaves the flag at its old value. Security mode,
// policy, write guard, login and subscriptions keep their defaults; the cases below expect that
// default to read as "No security" with no row note for a guard.
LiveConnection connection(std::string id, StateCode state) {
  LiveConnection c;
  c.id = std::move(id);
  c.name = "Line PLC";
  c.state = state;
  c.connected = state == StateCode::Connected;
  c.host = "plc.local";
  c.port = 4840;
  c.endpoint_url = "opc.tcp://plc.local:4840";
  return c;
}

// Builds a notice whose texts are fixed, so only the connection id and severity vary between
// cases. Row notes use the id to pick out a connection's own notices, and the problems list passes
// the texts on.
ConnectionNotice notice(std::string conn, korv::Severity severity) {
  ConnectionNotice n;
  n.connection = std::move(conn);
  n.title = "Item refused";
  n.source = "Fast trend";
  n.text = "Bad_NodeIdUnknown";
  // Reads the id back from the notice, because `conn` was moved from above and its content can no
  // longer be relied on.
  n.target = ServerPage{n.connection};
  n.severity = severity;
  return n;
}

// Expected form of one row note. In the tables below `{}` in an optional field means that the note
// carries no badge or action at all, which differs from an empty text.
struct NoteRow {
  std::string text;
  std::optional<std::string> badge, action_label, action;
  std::string glyph;
  korv::Tone tone;
};

// Compares the notes by position, so their order is part of the expectation. The size check comes
// first because the loop indexes `got` by the length of `want`. A failed ASSERT returns from this
// helper alone: the calling test goes on with its next case, and `what` tells which case broke.
void expect_notes(const std::vector<korv::RowNote>& got, const std::vector<NoteRow>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].text, want[i].text) << what;
    EXPECT_EQ(got[i].badge, want[i].badge) << what << " " << want[i].text;
    EXPECT_EQ(got[i].action_label, want[i].action_label) << what << " " << want[i].text;
    EXPECT_EQ(got[i].action, want[i].action) << what << " " << want[i].text;
    EXPECT_EQ(got[i].icon, want[i].glyph) << what << " " << want[i].text;
    EXPECT_EQ(got[i].tone, want[i].tone) << what << " " << want[i].text;
  }
}

// Runs a table of connection states through connection_row_notes. The blocks fill the table and
// the loop at the end gives each case a model of its own, so notices and connections of one case
// can't leak into the next.
TEST(ExplorerRowNotes, EachStateGivesItsNotes) {
  const auto glyph = [](vantry::IconText g) { return std::string(g.view()); };
  const std::string review = glyph(vantry::icon_glyph("eye"));
  // The two bytes are the UTF-8 form of the middle dot. A hex escape swallows all hex digits that
  // follow it, so the space after it also ends the escape.
  const std::string dot = " \xC2\xB7 ";
  struct Case {
    std::string what;
    LiveConnection c;
    std::vector<ConnectionNotice> notices;
    std::vector<NoteRow> notes;
  };
  std::vector<Case> cases;
  {
    // Of the three notices just one counts: the information is not a problem and the second error
    // belongs to another connection. That gives "1 problems", in the danger tone because an error
    // is among them. Mode 2 is shown as "Sign & Encrypt", after the policy name.
    LiveConnection c = connection("plc", StateCode::Connected);
    c.security_mode = 2;
    c.policy = "Basic256Sha256";
    cases.push_back({"active, encrypted, one error and one information",
                     c,
                     {notice("plc", korv::Severity::error), notice("plc", korv::Severity::info),
                      notice("other", korv::Severity::error)},
                     {{"1 problems", {}, {}, {}, glyph(vantry::icon_glyph("alert-triangle")), korv::Tone::danger},
                      {"Session active" + dot + "Basic256Sha256 \xC2\xB7 Sign & Encrypt", {}, {}, {},
                       glyph(vantry::icon_glyph("minus")), korv::Tone::good_second}}});
  }
  {
    // Two warnings and no error give the count 2 in the warning tone. The rows come in a fixed
    // order: problems, then the write guard, then the session. With mode and policy left at their
    // defaults the session row ends in "No security".
    LiveConnection c = connection("plc", StateCode::Connected);
    c.write_guard = WriteGuard::ReadOnly;
    cases.push_back({"active, read-only, unsecured, warnings only",
                     c,
                     {notice("plc", korv::Severity::warning), notice("plc", korv::Severity::warning)},
                     {{"2 problems", {}, {}, {}, glyph(vantry::icon_glyph("alert-triangle")), korv::Tone::warning},
                      {"Read-only: writes and method calls are hidden", {}, {}, {}, review, korv::Tone::neutral},
                      {"Session active" + dot + "No security", {}, {}, {}, glyph(vantry::icon_glyph("minus")),
                       korv::Tone::good_second}}});
  }
  {
    // The `bench` flag changes the wording from "Session active" to "Serving" and the tone to
    // highlighted. It also brings the neutral open-lock row, which the unsecured connection in the
    // case above does not get while connected.
    LiveConnection c = connection("uasim", StateCode::Connected);
    c.bench = true;
    cases.push_back({"the bench, serving",
                     c,
                     {},
                     {{"No security: traffic is neither signed nor encrypted", {}, {}, {},
                       glyph(vantry::icon_glyph("lock-open")), korv::Tone::neutral},
                      {"Serving" + dot + "No security", {}, {}, {}, glyph(vantry::icon_glyph("minus")),
                       korv::Tone::highlighted}}});
    // The first case already holds its own copy, so `c` can be reused. `connected` is still true
    // from the helper, yet the offline row is expected: the notes follow `state`. Offline, the
    // bench shows its start row alone, whose action is the verb and the id joined by a colon.
    c.state = StateCode::NotConnected;
    cases.push_back({"the bench, offline",
                     c,
                     {},
                     {{"Start the simulator and connect to it", {}, "Start", "connect:uasim",
                       glyph(vantry::icon_glyph("play")), korv::Tone::neutral}}});
  }
  {
    // Mode 1 is shown as "Sign" and mode 2, above, as "Sign & Encrypt". The wire enumeration of
    // OPC UA numbers these two 2 and 3, so a raw wire value does not fit this field.
    LiveConnection c = connection("plc", StateCode::Connected);
    c.write_guard = WriteGuard::LivePlant;
    c.security_mode = 1;
    c.policy = "Basic256Sha256";
    cases.push_back({"active, live plant, signed",
                     c,
                     {},
                     {{"Live plant: writes and calls ask for the node name", {}, {}, {}, glyph(vantry::icon_glyph("lock")),
                       korv::Tone::neutral},
                      {"Session active" + dot + "Basic256Sha256 \xC2\xB7 Sign", {}, {}, {},
                       glyph(vantry::icon_glyph("minus")), korv::Tone::good_second}}});
  }
  // A certificate problem gives two rows: the first states it and carries the badge, the second
  // carries the action. The id in "review:plc" names the connection to act on. The rejected case
  // below shares the second row but uses the danger tone.
  cases.push_back({"untrusted",
                   connection("plc", StateCode::Untrusted),
                   {},
                   {{"Server certificate not trusted yet", "untrusted", {}, {}, glyph(vantry::icon_glyph("shield-alert")),
                     korv::Tone::warning},
                    {"Review certificate", {}, "Review", "review:plc", review, korv::Tone::neutral}}});
  cases.push_back({"rejected",
                   connection("plc", StateCode::Rejected),
                   {},
                   {{"Bad_SecurityChecksFailed: the server most likely does not trust this client yet", "rejected", {},
                     {}, glyph(vantry::icon_glyph("shield-close")), korv::Tone::danger},
                    {"Review certificate", {}, "Review", "review:plc", review, korv::Tone::neutral}}});
  // A refused login has a badge but no action row, unlike the two certificate states above.
  cases.push_back({"login refused",
                   connection("plc", StateCode::LoginRefused),
                   {},
                   {{"ActivateSession refused the user token", "login refused", {}, {}, glyph(vantry::icon_glyph("user-2")),
                     korv::Tone::danger}}});
  cases.push_back({"connecting",
                   connection("plc", StateCode::Connecting),
                   {},
                   {{"Opening the session", "connecting", {}, {}, glyph(vantry::icon_glyph("loader-2")),
                     korv::Tone::warning}}});
  // With no failure text on the connection the row falls back to a general sentence. The next case
  // sets the text and expects it to replace that sentence, with badge, glyph and tone unchanged.
  cases.push_back({"failed without a text",
                   connection("plc", StateCode::Failed),
                   {},
                   {{"The connection failed", "failed", {}, {}, glyph(vantry::icon_glyph("unplug")), korv::Tone::danger}}});
  {
    LiveConnection c = connection("plc", StateCode::Failed);
    c.failure = "Bad_Timeout: no answer in 10 s";
    cases.push_back({"failed with its text",
                     c,
                     {},
                     {{"Bad_Timeout: no answer in 10 s", "failed", {}, {}, glyph(vantry::icon_glyph("unplug")),
                       korv::Tone::danger}}});
  }
  // An offline connection without security gets the open-lock row first, then its state, then the
  // connect action. Compare the offline bench, where one row stands for all three.
  cases.push_back({"offline, unsecured",
                   connection("plc", StateCode::NotConnected),
                   {},
                   {{"No security: traffic is neither signed nor encrypted", {}, {}, {},
                     glyph(vantry::icon_glyph("lock-open")), korv::Tone::neutral},
                    {"Not connected", "offline", {}, {}, glyph(vantry::icon_glyph("minus")), korv::Tone::neutral},
                    {"Connect", {}, "Connect", "connect:plc", glyph(vantry::icon_glyph("plug")), korv::Tone::neutral}}});
  // The id is taken from the case itself because the bench uses "uasim" while the others use
  // "plc".
  for (const Case& c : cases) {
    LiveModel model;
    model.connections.push_back(c.c);
    model.notices = c.notices;
    expect_notes(connection_row_notes(model, c.c.id), c.notes, c.what);
  }
  // An id the model does not hold gives an empty list rather than an error, so a row that outlives
  // its connection needs no check of its own.
  EXPECT_TRUE(connection_row_notes(LiveModel{}, "gone").empty());
}

// Covers how a recently used watch list becomes a project item, including the two fallbacks for a
// list that has neither a title nor a connection.
TEST(ExplorerItemsAndCrumbs, WatchListsAreProjectItems) {
  LiveModel model;
  model.recent_watch.push_back({"/w/intake.yaml", "intake.yaml", "Intake pumps", 12, "plc"});
  // The empty title makes the item show its file name, "empty.yaml". The empty connection id
  // becomes an absent `used_by`, not an optional that holds an empty text.
  model.recent_watch.push_back({"/w/empty.yaml", "empty.yaml", "", 0, ""});
  const auto items = watch_list_items(model);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].kind_label, "Watch list");
  // Despite its name, `file_name` holds the full path, which tells apart lists of the same name in
  // different folders.
  EXPECT_EQ(items[0].file_name, "/w/intake.yaml");
  EXPECT_EQ(items[0].title, "Intake pumps");
  EXPECT_EQ(items[0].used_by, std::optional<std::string>("plc"));
  EXPECT_EQ(items[0].count, 12u);
  EXPECT_EQ(items[0].kind, korv::kind_opcua);
  EXPECT_EQ(items[0].glyph, vantry::icon_glyph("file-braces").view());
  EXPECT_EQ(items[1].title, "empty.yaml");
  EXPECT_FALSE(items[1].used_by);
}

TEST(ExplorerItemsAndCrumbs, CrumbsByPage) {
  struct Label {
    std::string host;
    std::string label;
  };
  for (const Label& l : {Label{"plc.local", "plc:4840"}, Label{"192.168.0.10", "192.168.0.10:4840"},
                         Label{"::1", "::1:4840"}, Label{"[fe80::1]", "[fe80::1]:4840"}, Label{"plc", "plc:4840"},
                         Label{"a.b.c", "a:4840"}}) {
    EXPECT_EQ(endpoint_label(l.host, 4840), l.label);
  }
  LiveModel model;
  model.connections.push_back(connection("plc", StateCode::Connected));
  // Goes from page to tab reference to crumbs, so page_panel is tested along with page_crumbs. The
  // model is captured by reference, which lets the subscription added further down show up in
  // later calls.
  auto crumbs = [&](const Page& page) { return page_crumbs(model, page_panel(page)); };
  auto server = crumbs(ServerPage{"plc"});
  ASSERT_EQ(server.size(), 1u);
  EXPECT_EQ(server[0].label, "plc:4840");
  EXPECT_TRUE(server[0].emphasised);
  EXPECT_EQ(server[0].glyph, vantry::icon_glyph("globe").view());
  // A page of an unknown connection has no crumbs, not even one with the bare id.
  EXPECT_TRUE(crumbs(ServerPage{"gone"}).empty());
  auto node = crumbs(NodePage{"plc", "ns=2;s=Pump"});
  ASSERT_EQ(node.size(), 2u);
  EXPECT_EQ(node[1].label, "ns=2;s=Pump");
  EXPECT_TRUE(node[1].emphasised);
  // The model lists no recent watch lists here, so the label can only come from the last part of
  // the path.
  auto watch = crumbs(WatchListPage{"/w/intake.yaml"});
  ASSERT_EQ(watch.size(), 1u);
  EXPECT_EQ(watch[0].label, "intake.yaml");
  EXPECT_TRUE(watch[0].emphasised);
  // The decoder is the workbench's own tab, with the workbench's crumbs.
  EXPECT_TRUE(crumbs(DecoderPage{}).empty());
  // The model has no subscription 3 yet, so the label is made from the id. Unlike the last crumb
  // of a node or watch list page, this one is not emphasised.
  auto subscription = crumbs(SubscriptionPage{"plc", 3});
  ASSERT_EQ(subscription.size(), 2u);
  EXPECT_EQ(subscription[1].label, "Subscription 3");
  EXPECT_FALSE(subscription[1].emphasised);
  // A subscription the connection names is called by its name, as its tab and explorer row are.
  SubscriptionModel intake;
  intake.id = 3;
  intake.name = "Intake overview";
  model.connections[0].subscriptions.push_back(intake);
  EXPECT_EQ(crumbs(SubscriptionPage{"plc", 3})[1].label, "Intake overview");
  // A view that is no OPC UA page has no crumbs.
  korv::TabRef other = korv::TabRef::make("registers");
  // Names a connection that exists, so the empty answer must come from the kind of tab and not
  // from a failed lookup.
  other.connection = "plc";
  EXPECT_TRUE(page_crumbs(model, other).empty());
}

// A chunk counts as detected when a known message type and chunk letter come first and the length
// in the header fits the bytes at hand.
TEST(ExplorerProtocolRowAndStatus, DetectsOneWholeChunk) {
  // Builds a chunk: the four letters, the declared size, then zeros up to `total`. The declared
  // size and the real length are separate arguments so that the two can disagree.
  auto bytes = [](std::string_view head, std::uint32_t size, std::size_t total) {
    std::vector<std::uint8_t> out(head.begin(), head.end());
    // Writes the size with the lowest byte first, as OPC UA TCP does: 32 becomes 20 00 00 00 in
    // hex.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
    out.resize(total, 0);
    return out;
  };
  struct Case {
    std::vector<std::uint8_t> bytes;
    bool detected;
  };
  // The edges of the size check: 8 declared in 8 bytes is the smallest whole chunk, 9 in 8 is cut
  // short, and 32 in 40 still passes, so bytes after the chunk are allowed. A declared 7 is less
  // than the eight-byte header. HELX and XYZF have an unknown letter or type, and the last case
  // ends inside the header.
  const Case cases[] = {
      {bytes("MSGF", 8, 8), true},   {bytes("MSGF", 9, 8), false}, {bytes("HELX", 8, 8), false},
      {bytes("HELF", 32, 40), true}, {bytes("RHEF", 8, 8), true},  {bytes("OPNC", 7, 8), false},
      {bytes("XYZF", 8, 8), false},  {{'M', 'S', 'G', 'F', 8, 0, 0}, false},
  };
  for (const Case& c : cases) {
    auto d = detect_ua_chunk(c.bytes);
    // The failure text takes the first four bytes, so a new case needs at least four; the shortest
    // one here has seven.
    EXPECT_EQ(d.has_value(), c.detected) << std::string(c.bytes.begin(), c.bytes.begin() + 4);
    if (d) {
      EXPECT_EQ(d->format, "ua");
      EXPECT_EQ(d->text, "OPC UA TCP");
    }
  }
}

// Follows one connection through publishing, paused, down and unknown. The same model is changed
// in place, so the order of the blocks matters: the publishing and paused checks need the
// connected state that the loop overwrites.
TEST(ExplorerProtocolRowAndStatus, StatusCellsByState) {
  LiveModel model;
  LiveConnection c = connection("plc", StateCode::Connected);
  c.login_kind = LoginKind::UserName;
  c.login_text = "operator";
  // 125 000 ms is 125 s, or two minutes and five seconds; the user cell below shows just "2 min".
  c.connected_for = 125'000;
  c.round_trip_ms = 4;
  SubscriptionModel data;
  data.id = 3;
  data.publishing_ms = 1500;
  SubscriptionModel events;
  events.id = 9;
  events.events = true;
  // Has an interval too, yet the cell for this subscription's tab is expected to read "Publishing"
  // alone. The interval is shown for the data subscription and left out for the events one.
  events.publishing_ms = 500;
  c.subscriptions = {data, events};
  model.connections.push_back(c);
  // The open tab chooses whose interval the publishing cell shows: subscription 3 publishes each
  // 1500 ms, hence "1.5 s".
  const korv::TabRef on_data = page_panel(SubscriptionPage{"plc", 3});
  korv::StatusCells cells = connection_status_cells(model, "plc", on_data, true);
  EXPECT_EQ(cells.connection, "No security");
  EXPECT_EQ(cells.protocol, "writes and calls ask for the node name");
  ASSERT_EQ(cells.first.size(), 2u);
  EXPECT_EQ(cells.first[0].text, "Publishing \xC2\xB7 1.5 s");
  EXPECT_EQ(cells.first[0].action, std::optional<std::string>("publishing"));
  EXPECT_EQ(cells.first[0].kind, korv::CellKind::good);
  EXPECT_EQ(cells.first[1].text, "User operator \xC2\xB7 2 min");
  EXPECT_EQ(cells.first[1].min_width, std::optional<float>(960));
  ASSERT_EQ(cells.second.size(), 2u);
  EXPECT_EQ(cells.second[0].text, "opc.tcp://plc.local:4840");
  EXPECT_TRUE(cells.second[0].mono);
  EXPECT_EQ(cells.second[1].text, "4 ms");
  EXPECT_EQ(connection_status_cells(model, "plc", page_panel(SubscriptionPage{"plc", 9}), true).first[0].text,
            "Publishing");
  // The last argument says whether publishing is on. When off, the text loses its interval and the
  // cell turns from good to plain, although the connection and tab are the same.
  const korv::StatusCells paused = connection_status_cells(model, "plc", on_data, false);
  EXPECT_EQ(paused.first[0].text, "Publishing paused");
  EXPECT_EQ(paused.first[0].glyph, std::optional<std::string>(std::string(vantry::icon_glyph("pause").view())));
  EXPECT_EQ(paused.first[0].kind, korv::CellKind::plain);

  struct Down {
    StateCode state;
    std::string title;
  };
  // For the first three states the label is set to "other", which proves that their titles are
  // fixed and not copied from `state_label`.
  for (const Down& d : {Down{StateCode::Untrusted, "certificate not trusted"}, Down{StateCode::Rejected, "rejected"}, Down{StateCode::LoginRefused, "login refused"},
                        Down{StateCode::Connecting, "Connecting"}}) {
    // Only the state and its label change; `connected`, the login, the subscriptions and the round
    // trip keep their values from above. The session cells and the "4 ms" cell must still vanish,
    // so what is shown depends on the state and not on leftover data.
    model.connections[0].state = d.state;
    model.connections[0].state_label = d.state == StateCode::Connecting ? "Connecting" : "other";
    const korv::StatusCells down = connection_status_cells(model, "plc", on_data, true);
    EXPECT_EQ(down.connection, d.title);
    EXPECT_TRUE(down.first.empty());
    ASSERT_EQ(down.second.size(), 1u);
    EXPECT_EQ(down.second[0].text, "opc.tcp://plc.local:4840");
  }
  // An unknown connection gives empty cells throughout, so a status bar can be drawn from the
  // result without a separate check.
  const korv::StatusCells none = connection_status_cells(model, "gone", on_data, true);
  EXPECT_TRUE(none.connection.empty());
  EXPECT_TRUE(none.first.empty() && none.second.empty() && none.protocol.empty());
}

// The problems list keeps informations, which the count in the row notes leaves out: three notices
// give three problems, in the order given. The source becomes the detail, the text the single
// further line, and the target page a tab reference.
TEST(ExplorerProtocolRowAndStatus, ProblemsCarryTheNotices) {
  LiveModel model;
  model.notices = {notice("plc", korv::Severity::error), notice("plc", korv::Severity::warning),
                   notice("plc", korv::Severity::info)};
  const auto problems = notice_problems(model);
  ASSERT_EQ(problems.size(), 3u);
  EXPECT_EQ(problems[0].title, "Item refused");
  EXPECT_EQ(problems[0].detail, "Fast trend");
  EXPECT_EQ(problems[0].more, (std::vector<std::string>{"Bad_NodeIdUnknown"}));
  EXPECT_EQ(problems[0].tab, std::optional<korv::TabRef>(page_panel(ServerPage{"plc"})));
  EXPECT_EQ(problems[0].severity, korv::Severity::error);
  EXPECT_EQ(problems[1].severity, korv::Severity::warning);
  EXPECT_EQ(problems[2].severity, korv::Severity::info);
}

// The refusals run before the one move that succeeds, so the save count at the end also covers
// them.
TEST(ExplorerProtocolRowAndStatus, MovingAConnection) {
  ConnectionStore store;
  Profile p;
  p.id = "plc";
  p.site = "Hall 1";
  store.profiles.push_back(p);
  // The id is a saved profile, so the refusal can only come from the flag that marks the capture
  // fixture.
  EXPECT_EQ(move_saved_connection(store, true, "plc", "Hall 2").error(), "the capture fixture's servers are not saved");
  // The simulator is refused by its own message. It is not in the store either, and the text shows
  // that this is not treated as a plain unknown id.
  EXPECT_EQ(move_saved_connection(store, false, "uasim", "Hall 2").error(),
            "the bench simulator is not a saved connection");
  ASSERT_TRUE(move_saved_connection(store, false, "plc", "Hall 2"));
  EXPECT_EQ(store.profiles[0].site, "Hall 2");
  // One save after three calls: the two refused moves wrote nothing.
  EXPECT_EQ(store.save_count, 1u);

  // Site ids are looked up in the shell's list and in the front end's own. A text that matches no
  // id, such as "Yard", comes back unchanged, so a plain site name can be passed where an id is
  // expected.
  const std::vector<korv::Site> shell{{"s-1", "Hall 1"}};
  const std::vector<LiveSite> own{{"s-2", "Hall 2"}};
  EXPECT_EQ(site_name_of(shell, own, "s-1"), "Hall 1");
  EXPECT_EQ(site_name_of(shell, own, "s-2"), "Hall 2");
  EXPECT_EQ(site_name_of(shell, own, "Yard"), "Yard");
}

// Checks both answers of drain_secret_worker: true once the jobs queued before it are done, false
// when the limit passes first. The hanging job makes this test take about three seconds.
TEST(ExplorerExit, TheBarrierAnswersAfterTheQueuedJobsOrGivesUpAfterThreeSeconds) {
  auto secrets = std::make_shared<SavedSecrets>();
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(drain_secret_worker(secrets));  // the worker starts for the barrier alone
  // The bound of one second is far below the limit, so an idle worker must have answered and not
  // merely been waited out.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));

  // A job that hangs holds the barrier back until the limit.
  std::mutex m;
  // The jobs capture these locals by reference and run on another thread, so the locals must
  // outlive them. The last drain of the test waits for both jobs before the locals go out of
  // scope.
  std::condition_variable cv;
  bool release = false;
  bool ran_before = false;
  run_secret_job(secrets, [&](SavedSecrets&) {
    std::unique_lock lock(m);
    // The predicate guards against spurious wake-ups, and also against a release set before the
    // job gets to wait: it then returns at once.
    cv.wait(lock, [&] { return release; });
  });
  const auto blocked = std::chrono::steady_clock::now();
  EXPECT_FALSE(drain_secret_worker(secrets));
  const auto waited = std::chrono::steady_clock::now() - blocked;
  // The window around three seconds leaves 10 ms below for clock granularity and 200 ms above for
  // scheduling.
  EXPECT_GE(waited, std::chrono::milliseconds(2990));
  EXPECT_LT(waited, std::chrono::milliseconds(3200));
  {
    // The flag changes under the mutex, so it can't slip in between the worker's check and its
    // sleep, where the notify would be lost. The block ends before the notify so that the woken
    // job finds the mutex free.
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  // Jobs run in order: the barrier answers only after the job queued before it.
  run_secret_job(secrets, [&](SavedSecrets&) { ran_before = true; });
  // The hanging job has to finish first, then the one that sets the flag, then the barrier. This
  // order also makes the worker's write to `ran_before` visible to the read below.
  EXPECT_TRUE(drain_secret_worker(secrets));
  EXPECT_TRUE(ran_before);
}

// The page an action id opens, read by the one reader of action ids.
std::optional<Page> opened_page(std::string_view id) {
  // An id may stand for several actions or none; only exactly one can be an open-page action here.
  // The action is a variant within a variant, so it is unpacked in two steps, and a mismatch at
  // either step gives nullopt. The page is copied out because `actions` dies with the function.
  const std::vector<OpcUiAction> actions = actions_of_id(id, false);
  if (actions.size() != 1) return std::nullopt;
  const auto* family = std::get_if<PageAction>(&actions[0]);
  const auto* open = family != nullptr ? std::get_if<action::OpenPage>(family) : nullptr;
  return open != nullptr ? std::optional<Page>(open->page) : std::nullopt;
}

// Turns a menu into plain texts so that whole menus can be compared, order and dividers included.
// A separator becomes "-" whatever its label holds.
std::vector<std::string> labels(const std::vector<ConnectionMenuEntry>& entries) {
  std::vector<std::string> out;
  for (const ConnectionMenuEntry& e : entries) out.push_back(e.separator ? "-" : e.label);
  return out;
}

TEST(ExplorerConnectionMenu, EntriesByStateAndSavedFlag) {
  const std::string ellipsis = "\xE2\x80\xA6";
  // `recording` is the id of the connection being recorded, if there is one. `events` stands for
  // an events subscription on the connection, and `history` is passed straight to the menu.
  struct Case {
    StateCode state;
    bool saved, events, history;
    std::optional<std::string> recording;
    std::vector<std::string> labels;
  };
  // Saved connections alone get Edit, Duplicate and Delete. Trace, Address space, New subscription
  // and recording need the connected state. A recording of "other" still offers "Record this
  // server", while one of "plc" offers "Stop recording": the id decides, not the mere fact that
  // something is recorded.
  const Case cases[] = {
      {StateCode::Untrusted, false, false, false, std::nullopt,
       {"Review certificate" + ellipsis, "Disconnect", "-", "Server", "-", "Copy endpoint URL"}},
      {StateCode::Rejected, true, false, false, std::nullopt,
       {"Review certificate" + ellipsis, "Connect again", "Edit connection" + ellipsis, "Duplicate", "-", "Server", "-",
        "Copy endpoint URL", "-", "Delete connection" + ellipsis}},
      {StateCode::NotConnected, false, false, false, std::nullopt, {"Connect", "-", "Server", "-", "Copy endpoint URL"}},
      {StateCode::LoginRefused, false, false, false, std::nullopt, {"Connect again", "-", "Server", "-", "Copy endpoint URL"}},
      {StateCode::Connecting, false, false, false, std::nullopt, {"Disconnect", "-", "Server", "-", "Copy endpoint URL"}},
      {StateCode::Connected, false, false, false, std::string("other"),
       {"Disconnect", "-", "Server", "Trace", "Address space", "New subscription" + ellipsis, "-", "Record this server",
        "-", "Copy endpoint URL"}},
      {StateCode::Connected, true, true, true, std::string("plc"),
       {"Disconnect", "Edit connection" + ellipsis, "Duplicate", "-", "Server", "Trace", "Address space",
        "New subscription" + ellipsis, "Alarms & events", "History", "-", "Stop recording", "-", "Copy endpoint URL", "-",
        "Delete connection" + ellipsis}},
  };
  for (const Case& c : cases) {
    LiveConnection conn = connection("plc", c.state);
    conn.saved = c.saved;
    // The "Alarms & events" entry has no argument of its own; this subscription on the connection
    // is what brings it up.
    if (c.events) {
      SubscriptionModel events;
      events.events = true;
      conn.subscriptions.push_back(events);
    }
    // The state is cast to a number because a scoped enum has no stream output by default.
    EXPECT_EQ(labels(connection_menu_entries(conn, c.history, c.recording)), c.labels) << int(c.state);
  }
  LiveConnection conn = connection("plc", StateCode::Connected);
  conn.saved = true;
  const auto entries = connection_menu_entries(conn, true, std::nullopt);
  // Returns a copy of the entry and dereferences the search result without a check, so a label
  // looked up here must be one that a saved, connected connection with history really gets.
  auto find = [&](std::string_view label) {
    return *std::find_if(entries.begin(), entries.end(), [&](const ConnectionMenuEntry& e) { return e.label == label; });
  };
  // The comparison covers the payload as well, so an entry that copies the wrong text or points at
  // another connection fails here even if its label is right.
  EXPECT_EQ(find("Copy endpoint URL").action,
            OpcUiAction(action::CopyText{"Endpoint URL", "opc.tcp://plc.local:4840"}));
  EXPECT_EQ(find("Server").action, OpcUiAction(action::OpenPage{ServerPage{"plc"}}));
  EXPECT_EQ(find("History").action, OpcUiAction(action::OpenPage{ConnectionPage{"plc", ConnectionView::History}}));
  EXPECT_TRUE(find("Delete connection" + std::string("\xE2\x80\xA6")).danger);
  EXPECT_EQ(find("Disconnect").action, OpcUiAction(action::Disconnect{std::string("plc")}));
}

TEST(ExplorerConnectionMenu, TabGlyphsByPage) {
  LiveModel model;
  LiveConnection c = connection("plc", StateCode::Connected);
  SubscriptionModel events;
  events.id = 9;
  events.events = true;
  c.subscriptions.push_back(events);
  model.connections.push_back(c);
  EXPECT_EQ(page_glyph(model, SubscriptionPage{"plc", 9}), vantry::icon_glyph("bell").view());
  // The model holds no subscription 3, so the list glyph is also what an unknown subscription
  // gets. The bell above needs the subscription to be found and to be one for events.
  EXPECT_EQ(page_glyph(model, SubscriptionPage{"plc", 3}), vantry::icon_glyph("list").view());
  EXPECT_EQ(page_glyph(model, ConnectionPage{"plc", ConnectionView::History}), vantry::icon_glyph("history").view());
  EXPECT_EQ(page_glyph(model, DecoderPage{}), vantry::icon_glyph("binary").view());
}

// Keeps the order of the input, so the comparisons below also test how the palette is sorted.
std::vector<std::string> titles_of(const std::vector<korv::Action>& actions, std::string_view group) {
  std::vector<std::string> out;
  for (const korv::Action& a : actions)
    if (a.group == group) out.push_back(a.title);
  return out;
}

// Builds three connections from one: connected, offline and read-only. They share the same node
// index, so entries missing for the latter two must be due to their state or guard and not to
// missing nodes.
TEST(ExplorerActions, FixedEntriesThenSubscriptionsNodesAndSortedMethods) {
  LiveModel model;
  LiveConnection plc = connection("plc", StateCode::Connected);
  SubscriptionModel fast;
  fast.id = 3;
  fast.name = "Fast trend";
  fast.publishing_ms = 1500;
  SubscriptionRow speed;
  speed.node = NodeId::string(2, "P101.Speed");
  speed.display_name = "Speed";
  SubscriptionRow temp;
  temp.node = NodeId::string(2, "P101.Temp");
  temp.display_name = "Temp";
  fast.rows = {speed, temp};
  // Copies the rows too, then keeps only Speed. That node is now watched twice on one connection,
  // which the check for unique nodes needs.
  SubscriptionModel slow = fast;
  slow.id = 4;
  slow.name = "Slow";
  slow.publishing_ms = 60000;
  slow.rows = {speed};
  SubscriptionModel events;
  events.id = 9;
  events.name = "Alarms";
  events.events = true;
  events.publishing_ms = 500;
  plc.subscriptions = {fast, slow, events};
  auto index = std::make_shared<NodeIndex>();
  // Children are stored as ids, so an object may list methods that are added to the index later.
  auto object = [&](std::string id, std::string label, std::vector<NodeId> children) {
    IndexedNode n;
    n.node_class = NodeClass::Object;
    n.label = std::move(label);
    n.children = std::move(children);
    index->nodes[NodeId::string(2, id)] = n;
  };
  auto method = [&](std::string id, std::string label) {
    IndexedNode n;
    n.node_class = NodeClass::Method;
    n.label = std::move(label);
    index->nodes[NodeId::string(2, id)] = n;
  };
  object("B", "Pump B", {NodeId::string(2, "B.Start")});
  // Stop is listed before Start, and Pump B is added before Pump A, so the expected order can't
  // come about just by keeping the order of insertion.
  object("A", "Pump A", {NodeId::string(2, "A.Stop"), NodeId::string(2, "A.Start")});
  method("A.Start", "Start");
  method("A.Stop", "Stop");
  method("B.Start", "Start");
  method("Lost", "Orphan");  // no object holds it
  plc.node_index = index;
  model.connections.push_back(plc);
  LiveConnection down = plc;
  down.id = "down";
  down.name = "Down";
  // The subscriptions stay, so they are listed a second time below, while nodes and methods of
  // this connection must not appear.
  down.state = StateCode::NotConnected;
  model.connections.push_back(down);
  LiveConnection ro = plc;
  ro.id = "ro";
  ro.name = "RO";
  ro.write_guard = WriteGuard::ReadOnly;
  // Without subscriptions this connection adds no subscription or node entries, so the method list
  // is what shows the effect of the read-only guard.
  ro.subscriptions.clear();
  model.connections.push_back(ro);

  const auto actions = palette_actions(model, true);
  const auto fixed = titles_of(actions, "Actions");
  // The positions used further down rest on this count: the fixed entries take 0 to 11, so
  // subscriptions start at 12. A new fixed entry shifts all of these indexes.
  ASSERT_EQ(fixed.size(), 12u);
  EXPECT_EQ(fixed[5], "OPC UA simulator: faults");
  EXPECT_EQ(fixed[8], "Pause OPC UA publishing");
  EXPECT_EQ(fixed[9], "Show NodeIds as Namespace index");
  EXPECT_EQ(fixed[11], "Show NodeIds as Browse path");
  EXPECT_EQ(std::get<std::string>(actions[5].target), "sim");
  // Pausing and resuming share slot 8; the flag only swaps its title and glyph.
  EXPECT_EQ(titles_of(palette_actions(model, false), "Actions")[8], "Resume OPC UA publishing");
  EXPECT_EQ(palette_actions(model, false)[8].glyph, vantry::icon_glyph("play").view());

  // Three from the connected and three from the offline connection. The extra parentheses keep the
  // preprocessor from taking the commas within the braces as macro arguments.
  EXPECT_EQ(titles_of(actions, "Subscriptions"),
            (std::vector<std::string>{"Fast trend", "Slow", "Alarms", "Fast trend", "Slow", "Alarms"}));
  // Index 12 is the first subscription: two rows, 1500 ms as "1.5 s", then the connection's name.
  // The next one has one row, and its 60 000 ms read "1 min".
  EXPECT_EQ(actions[12].detail, "2 items \xC2\xB7 1.5 s \xC2\xB7 Line PLC");
  EXPECT_EQ(actions[13].detail, "1 items \xC2\xB7 1 min \xC2\xB7 Line PLC");
  EXPECT_EQ(opened_page(std::get<std::string>(actions[12].target)), std::optional<Page>(SubscriptionPage{"plc", 3}));
  // An events subscription opens the alarms page of its connection instead of a subscription page.
  EXPECT_EQ(opened_page(std::get<std::string>(actions[14].target)), std::optional<Page>(AlarmsPage{"plc"}));
  EXPECT_EQ(actions[14].glyph, vantry::icon_glyph("bell").view());
  // Nodes once per connection, only while it is connected.
  EXPECT_EQ(titles_of(actions, "Nodes"), (std::vector<std::string>{"Speed", "Temp"}));
  // Methods sorted by object then method; none on the offline or read-only connections.
  const std::string call = "Call method\xE2\x80\xA6 ";
  const std::string dot = " \xC2\xB7 ";
  // The orphan method is absent: each title starts with an object's label, and no object lists it
  // as a child.
  EXPECT_EQ(titles_of(actions, "Methods"),
            (std::vector<std::string>{call + "Pump A" + dot + "Start", call + "Pump A" + dot + "Stop",
                                      call + "Pump B" + dot + "Start"}));
  const korv::Action& first_method = *std::find_if(actions.begin(), actions.end(), [](const korv::Action& a) {
    return a.group == "Methods";
  });
  // The entry opens the method's own node page, so choosing it does not call anything yet.
  EXPECT_EQ(opened_page(std::get<std::string>(first_method.target)),
            std::optional<Page>(NodePage{"plc", "ns=2;s=A.Start"}));
  EXPECT_EQ(first_method.connection, std::optional<std::string>("plc"));

  const korv::Action sim = simulator_entry();
  EXPECT_EQ(sim.title, "OPC UA simulator");
  EXPECT_EQ(sim.connection, std::optional<std::string>("uasim"));
  EXPECT_EQ(std::get<std::string>(sim.target), "sim");
  EXPECT_EQ(discover_entry().detail, "GetEndpoints");
  const korv::NotationChoice choice = notation_entries(NodeNotation::NamespaceUri);
  EXPECT_EQ(choice.current, "nsu");
  // The third option matches the last of the three notation entries in the palette, slots 9 to 11,
  // so both lists keep the same order.
  EXPECT_EQ(choice.options[2], (std::pair<std::string, std::string>{"path", "Browse path"}));
  // Any page survives its open action, NodeIds with their separators included.
  for (const Page& p : {Page{NodePage{"plc", "ns=2;s=a:b;c"}}, Page{WatchListPage{"/w/a b.yaml"}},
                        Page{ConnectionPage{"plc", ConnectionView::History}}}) {
    // A round trip: the page is written to an id and read back. The samples hold colons,
    // semicolons, equals signs, a slash and a space, which would break a reader that simply splits
    // at its separator.
    EXPECT_EQ(opened_page(open_page_action(p)), std::optional<Page>(p));
  }
  // An open-page id without its fields opens nothing.
  EXPECT_TRUE(actions_of_id("open-page:node", false).empty());
  EXPECT_TRUE(actions_of_id("open-page:", false).empty());
}

// The node is kept as the user's text and is not parsed here, so malformed addresses can be built
// as well. Tests that need another protocol replace the address afterwards.
korv::Tag ua_tag(std::string conn, std::string node, std::string label = "Speed") {
  korv::Tag t;
  t.id = "t1";
  t.label = std::move(label);
  t.connection = std::move(conn);
  t.address.value = korv::OpcUaAddress{std::move(node)};
  return t;
}

// The plant shared by the reading and writing tests: "plc" with live items, "off" still connecting
// and "ro" connected but read-only. Changing a row here affects both tests.
LiveModel tag_plant() {
  LiveModel model;
  LiveConnection c = connection("plc", StateCode::Connected);
  // The position in this table is the namespace index, so "nsu=urn:plant" and "ns=1" name the same
  // namespace.
  c.namespaces = std::make_shared<const std::vector<std::string>>(
      std::vector<std::string>{"http://opcfoundation.org/UA/", "urn:plant"});
  SubscriptionModel first, second;
  SubscriptionRow row;
  row.node = NodeId::string(1, "P101.Speed");
  // 2^53 + 1 is the first whole number a double can't hold. If the reading went through a double,
  // it would come back one lower.
  row.value = VariantValue::scalar(WireValue::make<WireValue::UInt64>((std::uint64_t{1} << 53) + 1));
  row.source_ms = 1234;
  first.rows = {row};
  // The first subscription already has its copy of the row, so the same node now has two different
  // values, and a test can tell which item was read.
  row.value = VariantValue::scalar(WireValue::make<WireValue::Double>(2.0));
  second.rows = {row};
  SubscriptionRow waiting;
  waiting.node = NodeId::string(1, "P101.New");
  // This row has a status but no value, as a fresh item has before its first notification.
  waiting.status = bad_waiting_for_initial_data;
  SubscriptionRow unreadable;
  unreadable.node = NodeId::string(1, "P101.Secret");
  unreadable.status = *status_code_by_name("Bad_NotReadable");
  // A value next to a bad status, to show that the status does not erase it.
  unreadable.value = VariantValue::scalar(WireValue::make<WireValue::Int32>(3));
  second.rows.push_back(waiting);
  second.rows.push_back(unreadable);
  c.subscriptions = {first, second};
  model.connections.push_back(c);
  LiveConnection off = connection("off", StateCode::Connecting);
  off.state_label = "Connecting";
  model.connections.push_back(off);
  LiveConnection ro = connection("ro", StateCode::Connected);
  ro.name = "Read-only PLC";
  ro.write_guard = WriteGuard::ReadOnly;
  model.connections.push_back(ro);
  return model;
}

TEST(ExplorerTags, ReadingsFromTheFirstWatchingItem) {
  const LiveModel model = tag_plant();
  // The last argument, 99, is the current time, used for readings that have no time of their own.
  // This one has, so 1234 is expected below.
  auto exact = tag_reading(model, ua_tag("plc", "nsu=urn:plant;s=P101.Speed"), false, 99);
  ASSERT_TRUE(exact);
  ASSERT_EQ(exact->kind(), korv::ValueKind::Int);
  EXPECT_EQ(std::get<std::int64_t>(exact->value), (std::int64_t{1} << 53) + 1);  // the first subscription's item
  EXPECT_EQ(exact->time_ms, 1234);
  EXPECT_EQ(exact->status, korv::ValueStatus::good);
  EXPECT_FALSE(exact->note);
  // The value as an OPC UA variant: type id 9 for UInt64, then eight bytes with the lowest first.
  // 2^53 + 1 is 0x0020000000000001, hence 01 at the start and 20 in the last but one place.
  EXPECT_EQ(exact->raw, std::optional<std::string>("09 01 00 00 00 00 00 20 00"));

  struct Noted {
    korv::Tag tag;
    std::string message;
  };
  // Each of these yields a reading that holds a message but no value, stamped with the passed
  // time. An item still waiting for its first value and a node nobody watches give the same text.
  const Noted noted[] = {
      {ua_tag("off", "ns=1;s=X"), "Connecting"},
      {ua_tag("plc", "nsu=urn:other;s=X"), "Line PLC has no namespace urn:other"},
      {ua_tag("plc", "garbage"), "garbage is not a NodeId"},
      {ua_tag("plc", "ns=1;s=P101.New"), "Subscribing\xE2\x80\xA6"},
      {ua_tag("plc", "ns=1;s=Unwatched"), "Subscribing\xE2\x80\xA6"},
  };
  for (const Noted& n : noted) {
    auto r = tag_reading(model, n.tag, false, 99);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->message, std::optional<std::string>(n.message));
    EXPECT_EQ(r->status, korv::ValueStatus::no_value);
    EXPECT_EQ(r->time_ms, 99);
  }
  auto bad = tag_reading(model, ua_tag("plc", "ns=1;s=P101.Secret"), false, 99);
  ASSERT_TRUE(bad);
  // The explanation goes into `note`, not `message`: a bad reading still has its value, 3, while
  // the cases above have none.
  EXPECT_EQ(bad->note, std::optional<std::string>("Bad_NotReadable: the node's AccessLevel lacks CurrentRead"));
  EXPECT_EQ(bad->status, korv::ValueStatus::bad);
  EXPECT_EQ(std::get<std::int64_t>(bad->value), 3);
  // No reading at all, as opposed to one with a message: the connection is unknown here, and below
  // the address belongs to another protocol although the connection exists.
  EXPECT_FALSE(tag_reading(model, ua_tag("gone", "ns=1;s=X"), false, 99));
  korv::Tag modbus = ua_tag("plc", "");
  modbus.address.value = korv::ModbusAddress{};
  EXPECT_FALSE(tag_reading(model, modbus, false, 99));
}

TEST(ExplorerTags, ValuesStatusTextsAndTheFixturesTwoValues) {
  using W = WireValue;
  // The largest UInt64 does not fit a signed 64-bit integer. It is held at the maximum, where a
  // plain cast would give -1.
  EXPECT_EQ(std::get<std::int64_t>(reading_value(VariantValue::scalar(W::make<W::UInt64>(~std::uint64_t{0})))),
            std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(std::get<std::int64_t>(reading_value(VariantValue::scalar(W::make<W::SByte>(std::int8_t{-5})))), -5);
  // A double with a whole value stays a double and does not become an integer.
  EXPECT_EQ(std::get<double>(reading_value(VariantValue::scalar(W::make<W::Double>(3.0)))), 3.0);
  EXPECT_EQ(std::get<bool>(reading_value(VariantValue::scalar(W::make<W::Boolean>(true)))), true);
  EXPECT_EQ(std::get<std::string>(reading_value(VariantValue::scalar(W::make<W::String>(std::nullopt)))), "");
  EXPECT_EQ(status_explanation(*status_code_by_name("Bad_NotReadable")), "Bad_NotReadable: the node's AccessLevel lacks CurrentRead");
  // Only the upper 16 bits name a status code, so 1234 is dropped from the text. The top two bits
  // give the severity for codes without a name: 0x8 starts with binary 10 for Bad, and 0x4 below
  // with 01 for Uncertain.
  EXPECT_EQ(status_explanation(0x8FFE1234u), "Bad_0x8FFE0000");
  EXPECT_EQ(status_explanation(*status_code_by_name("Bad_NodeIdUnknown")), "Bad_NodeIdUnknown: the server has no such node");
  // A known code without an explanation gives its name alone, with no colon after it.
  EXPECT_EQ(status_explanation(*status_code_by_name("Bad_Timeout")), "Bad_Timeout");
  EXPECT_EQ(status_explanation(0x4FFE0000u), "Uncertain_0x4FFE0000");

  LiveModel model;
  model.connections.push_back(connection("wtp", StateCode::NotConnected));
  const korv::Tag speed = ua_tag("wtp", "nsu=urn:example:water-plant;s=Intake.P101.Speed");
  // With the fixture flag set, a connection that is not connected and has no namespace table still
  // gives a value. Both times fall in the same 500 ms step, from 1 000 000 000 to 1 000 000 499
  // ms, so the readings must be equal, time included.
  auto a = tag_reading(model, speed, true, 1'000'000'100);
  auto b = tag_reading(model, speed, true, 1'000'000'499);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);  // one value per 500 ms
  EXPECT_EQ(a->time_ms, 1'000'000'000);
  // The step's start in seconds: 1 000 000 000 ms / 1000.
  const double t = 1'000'000.0;
  // Two sine waves around 1462, with amplitudes 2.5 and 16, so the value stays between 1443.5 and
  // 1480.5. Multiplying by 100, rounding and dividing again keeps two decimals.
  EXPECT_DOUBLE_EQ(std::get<double>(a->value),
                   std::round(100 * (2.5 * std::sin(t / 3) + 16 * std::sin(t / 41) + 1462)) / 100);
  auto level = tag_reading(model, ua_tag("wtp", "nsu=urn:example:water-plant;s=Storage.T301.Level"), true, 5'999);
  ASSERT_TRUE(level);
  // The level moves in coarser steps than the speed: 500 ms steps would give 5500 for a time of
  // 5999.
  EXPECT_EQ(level->time_ms, 5'000);
  // The flag does not invent values for other nodes: this one gets the usual message of an offline
  // connection.
  auto other = tag_reading(model, ua_tag("wtp", "ns=1;s=Other"), true, 5'999);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->message, std::optional<std::string>("Not connected"));
}

// One tag may fail several checks, and the error shown is that of the first. The order is address
// kind, known connection, connected, read-only, the NodeId and its namespace, and last the access
// level.
TEST(ExplorerTags, WriteChecksRunInOrder) {
  const LiveModel model = tag_plant();
  // Stands in for the access level lookup: false means known to be not writable, nullopt means not
  // known. Since all failing cases use the first, an earlier check must stop the write before this
  // one is asked, except in the last case.
  auto never = [](const NodeId&) -> std::optional<bool> { return false; };
  auto unknown = [](const NodeId&) -> std::optional<bool> { return std::nullopt; };
  korv::Tag modbus = ua_tag("plc", "");
  modbus.address.value = korv::ModbusAddress{};
  struct Case {
    korv::Tag tag;
    std::string error;
  };
  const Case cases[] = {
      {modbus, "Not an OPC UA address"},
      {ua_tag("gone", "ns=1;s=X"), "gone is not an OPC UA connection"},
      {ua_tag("off", "garbage"), "Connect Line PLC first"},  // before the NodeId's own check
      {ua_tag("ro", "ns=1;s=X"), "Read-only PLC is read-only: writes are hidden for this connection"},
      {ua_tag("plc", "nsu=urn:other;s=X"), "Line PLC has no namespace urn:other"},
      {ua_tag("plc", "x y"), "x y is not a NodeId"},
      {ua_tag("plc", "ns=1;s=P101.Speed", "Pump speed"), "Pump speed is not writable: its AccessLevel lacks CurrentWrite"},
  };
  for (const Case& c : cases) {
    auto r = check_tag_write(model, c.tag, never);
    ASSERT_FALSE(r) << c.error;
    EXPECT_EQ(r.error(), c.error);
  }
  // An unknown access level does not block the write; only a definite false does.
  auto ok = check_tag_write(model, ua_tag("plc", "nsu=urn:plant;s=P101.Speed"), unknown);
  ASSERT_TRUE(ok);
  // The namespace URI has been replaced by its index on this server, the second entry of the
  // table, so the caller gets a NodeId text that is valid for this session.
  EXPECT_EQ(ok->node_text, "ns=1;s=P101.Speed");
  EXPECT_EQ(tag_page(model, ua_tag("plc", "nsu=urn:plant;s=P101.Speed")),
            std::optional<korv::TabRef>(page_panel(NodePage{"plc", "ns=1;s=P101.Speed"})));
  // Without a connected session the tag leads to the page of its server instead of the node.
  EXPECT_EQ(tag_page(model, ua_tag("off", "ns=1;s=X")), std::optional<korv::TabRef>(page_panel(ServerPage{"off"})));
}

}  // namespace
}  // namespace opc::ui
