// The MQTT module's rules without a broker: the watched set, the maps following the project,
// the recording control, the requests and presets, the small interface operations and the
// tables of the display formats and the shared-state queries. The engine is a fake that
// records commands; the tests fill its shared state themselves.
#include <gtest/gtest.h>

#include <fstream>

#include "env_guard.hpp"
#include "harness/module_fixture.hpp"
#include "korv/text/durations.hpp"
#include "model/text/formats.hpp"
#include "mqtt/engine/queries.hpp"
#include "store/connections_file.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"

namespace {

using namespace mqtt::ui;
using namespace mqtt_ui_test;
using namespace std::chrono_literals;
namespace cmd = mqtt::engine::cmd;
using mqtt::engine::MqttSharedModel;
using mqtt::engine::PhaseTag;

// Builds an unsaved profile without a user name. Tests that need the path through a stored
// password set identity to a Username themselves, since a profile without one connects without
// waiting for the secret worker. The address is only a placeholder, because the engine that
// receives it is a fake.
MqttProfile profile(std::string id, std::string name = "Broker") {
  MqttProfile p;
  p.id = std::move(id);
  p.name = std::move(name);
  p.color = "#C9912C";
  p.site = "bench";
  p.url = "mqtt://127.0.0.1:1";
  p.client_id = "c";
  return p;
}

// Call this before make(), which reads connections.json while it builds the module. A failed
// ASSERT leaves this helper only, so the calling test would go on with no saved profiles.
void save(const ModuleFixture& f, const std::vector<MqttProfile>& profiles) {
  ASSERT_TRUE(connections_json(profiles, f.config() / "connections.json"));
}

// Appends a record without looking for one of the same connection, in the order of the calls.
// ConnectionStatusTable relies on that order when it reaches a session by its index. The fake
// engine opens no sessions, so a test that needs one has to add it here.
void add_session(mqtt::engine::MqttSharedState& shared, std::string conn, PhaseTag tag,
                 std::optional<mqtt::engine::SessionError> error = std::nullopt) {
  shared.publish([&](MqttSharedModel& m) {
    mqtt::engine::MqttSessionRecord r;
    r.conn = std::move(conn);
    r.phase.tag = tag;
    r.last_error = std::move(error);
    m.sessions.push_back(std::move(r));
  });
}

// Picks the requests of one kind and keeps their order. The result points into the list, so the
// list must outlive it; passing a temporary is fine only where the result is used up in the same
// expression, as with empty().
template <class R>
std::vector<const R*> requests_of(const std::vector<korv::WorkbenchRequest>& list) {
  std::vector<const R*> out;
  for (const auto& r : list)
    if (auto* x = std::get_if<R>(&r)) out.push_back(x);
  return out;
}

// None stands for watching every connection, and a present set for watching just its members. A
// wake is due only when a present set is replaced by one that covers an id it lacked, because only
// then can the pages be behind on something.
TEST(WatchedSet, NotifiesOnlyWhenAPresentSetGainsAnId) {
  mqtt::engine::MqttSharedState shared;
  int wakes = 0;
  shared.changed.set_wake([&] { ++wakes; });
  std::optional<std::set<std::string>> sent;
  // Takes the pending change and zeroes the counter first, so the returned count holds only the
  // wakes caused by this one handover. The variable sent carries the last set from call to call,
  // which is what the comparison is made against.
  const auto hand = [&](std::optional<std::set<std::string>> next) {
    shared.changed.take();
    wakes = 0;
    hand_watched_set(shared, sent, std::move(next));
    return wakes;
  };
  // Before this call everything was watched, so narrowing to {a} adds nothing that could have been
  // missed.
  EXPECT_EQ(hand(std::set<std::string>{"a"}), 0) << "replacing none notifies nobody";
  EXPECT_EQ(hand(std::set<std::string>{"a", "b"}), 1) << "{a} to {a, b}";
  EXPECT_TRUE(shared.is_watched("b"));
  EXPECT_FALSE(shared.is_watched("c"));
  EXPECT_EQ(hand(std::set<std::string>{"a"}), 0) << "{a, b} to {a}";
  EXPECT_FALSE(shared.is_watched("b"));
  EXPECT_EQ(hand(std::set<std::string>{"a"}), 0) << "the same set is not handed again";
  // From {a} to none, every other id becomes watched at once, which counts as a gain and wakes
  // once.
  EXPECT_EQ(hand(std::nullopt), 1) << "a dialog replaces the set by none";
  EXPECT_TRUE(shared.is_watched("anything"));
  EXPECT_FALSE(sent.has_value());
}

TEST(WatchedSet, DrawnPagesReachTheEngineOnTheNextFrame) {
  ModuleFixture f;
  save(f, {profile("a")});
  auto& m = f.make();
  f.update();
  // Stands in for a page that notes its connection while it is drawn. The first update has already
  // run, so the id can reach the shared state only through the update after this line.
  m.watch_ids().insert("a");
  f.update();
  EXPECT_TRUE(f.engine.shared->is_watched("a"));
  EXPECT_FALSE(f.engine.shared->is_watched("b"));
  // An open dialog makes the module hand over none in place of the set, so b counts as watched
  // although no page named it.
  m.dialog() = subscribe_dialog_state("a");
  f.update();
  EXPECT_TRUE(f.engine.shared->is_watched("b")) << "while a dialog is open every connection counts";
}

// A map that loads without a problem. It holds no name of its own: the tests find it listed as
// cold, after the file cold.mqmap.yaml.
const char* map_text = "version: 1\nbroker: broker\nentries:\n  - topic: a/b\n    path: \"x\"\n    tag: t\n";

// Follows the maps through three folders in turn: the configuration's, an opened project's and the
// configuration's again. Files move on the way in, and the list in memory is merged with the disk
// on the way back.
TEST(TopicMaps, MoveIntoTheProjectAndEditedMapsSurviveByName) {
  ModuleFixture f;
  std::filesystem::create_directories(f.config() / "maps");
  std::ofstream(f.config() / "maps" / "cold.mqmap.yaml") << map_text;
  // Lacks the .mqmap.yaml ending, so the move into the project must leave it where it is.
  std::ofstream(f.config() / "maps" / "other.txt") << "kept";
  auto& m = f.make();
  f.update();
  ASSERT_EQ(m.topic_maps().size(), 1u);
  const auto project = f.dir / "project";
  // The first argument of update is the connection the shell wants recorded, the second the open
  // project's folder. Passing a folder where the frame before had none is what triggers the move.
  f.update(std::nullopt, project);
  EXPECT_TRUE(std::filesystem::exists(project / "maps" / "cold.mqmap.yaml"));
  // The file is moved and not copied, so it is gone from the old folder.
  EXPECT_FALSE(std::filesystem::exists(f.config() / "maps" / "cold.mqmap.yaml"));
  EXPECT_TRUE(std::filesystem::exists(f.config() / "maps" / "other.txt"));
  ASSERT_EQ(m.topic_maps().size(), 1u);
  EXPECT_EQ(m.topic_maps()[0].name, "cold");

  // An edited map with a name on disk gives way; one with a new name survives, in order.
  m.topic_maps()[0].dirty = true;
  m.topic_maps()[0].title = "edited";
  // Edited and with no file of its name on disk: dropping it when the folder changes would lose
  // the edits.
  MqttTopicMap fresh;
  fresh.name = "a-new";
  fresh.dirty = true;
  m.topic_maps().push_back(fresh);
  // Neither edited nor on disk, so nothing would be lost with it and the folder change drops it.
  MqttTopicMap clean;
  clean.name = "b-clean";
  m.topic_maps().push_back(clean);
  // The earlier move took this file into the project, so it is written again to give the edited
  // cold a rival of the same name in the folder that is read next.
  std::ofstream(f.config() / "maps" / "cold.mqmap.yaml") << map_text;
  f.update();  // the project closed: the configuration's folder again
  // Of the three maps in memory only a-new survives; cold comes fresh from disk with its own
  // title, and b-clean is gone. The merged list is ordered by name, which puts a-new first.
  ASSERT_EQ(m.topic_maps().size(), 2u);
  EXPECT_EQ(m.topic_maps()[0].name, "a-new");
  EXPECT_EQ(m.topic_maps()[1].name, "cold");
  EXPECT_NE(m.topic_maps()[1].title, "edited");
}

// One bad file must not cost the user the others, so each of the two faulty files becomes a
// problem while the good one still loads.
TEST(TopicMaps, AFileThatDoesNotParseIsAProblemNamingItAndItsLine) {
  ModuleFixture f;
  std::filesystem::create_directories(f.config() / "maps");
  std::ofstream(f.config() / "maps" / "cold.mqmap.yaml") << map_text;
  std::ofstream(f.config() / "maps" / "plant-line.mqmap.yaml") << "version: 1\ncolour: red\n";
  // The byte E9 followed by a line feed is no valid UTF-8 sequence, so the file is refused as text
  // before any key in it matters.
  std::ofstream(f.config() / "maps" / "latin1.mqmap.yaml") << "broker: caf\xE9\n";
  auto& m = f.make();
  f.update();
  ASSERT_EQ(m.topic_maps().size(), 1u) << "the good map is still listed";
  const auto problems = f.front->problems();
  // The problems are ordered by file name: latin1 comes before plant-line although it was written
  // after it.
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0].title, "Topic map not read");
  EXPECT_EQ(problems[0].detail, "latin1.mqmap.yaml");
  // The Problems list shows more[0] in the row and the rest on hover: the row names the file.
  EXPECT_EQ(problems[0].more, (std::vector<std::string>{"latin1.mqmap.yaml", "not UTF-8 text"}));
  EXPECT_EQ(problems[1].detail, "plant-line.mqmap.yaml");
  EXPECT_EQ(problems[1].more, (std::vector<std::string>{"plant-line.mqmap.yaml", "line 2: unknown key colour"}));
  EXPECT_EQ(problems[1].severity, korv::Severity::error);

  // The project's folder replaces the list: the files moved with it are still named.
  const auto project = f.dir / "project";
  // Opening the project moves the faulty files too, and reading the new folder must report them
  // again rather than lose them with the old list.
  f.update(std::nullopt, project);
  ASSERT_EQ(f.front->problems().size(), 2u);
  std::filesystem::remove(project / "maps" / "plant-line.mqmap.yaml");
  std::filesystem::remove(project / "maps" / "latin1.mqmap.yaml");
  // Closing the project and opening it again makes two folder changes. The second reads the
  // project's folder anew, and with both faulty files deleted nothing is left to report.
  f.update();
  f.update(std::nullopt, project);
  EXPECT_TRUE(f.front->problems().empty());
}

// Fills just the phase, the start and a fixed folder name, which the "is saved" detail repeats.
// The limit flag and the error keep their defaults, so tests that need them set them afterwards.
mqtt::engine::RecordingStatusCopy status(mqtt::engine::RecorderPhase phase, std::int64_t started_ms) {
  mqtt::engine::RecordingStatusCopy s;
  s.phase = phase;
  s.started_ms = started_ms;
  s.folder = "e2e-20260301-090507";
  return s;
}

// The decision is a function of its arguments, so both sides of the time limit and of the start
// comparison can be tried without a module or a clock.
TEST(RecordingControl, DecideTable) {
  using K = RecordingDecision::Kind;
  using P = mqtt::engine::RecorderPhase;
  // Started at wall time 1000 and not pending. A status belongs to this recording when its start
  // is not earlier: 999 is treated like no status at all, while 1000 and 1001 are taken as its
  // own.
  const ActiveRecording active{"a", {}, 1000, false};
  struct Case {
    const char* what;
    std::optional<std::string> target;
    // The connection whose recording has already ended while the shell still names it. It holds
    // back a start for the same target, or a failed recording would begin again on the next frame.
    std::optional<std::string> ended;
    std::optional<ActiveRecording> active;
    std::optional<mqtt::engine::RecordingStatusCopy> status;
    // Time since the start. The limit is passed only beyond 3 s: 2999 ms and 3000 ms still wait,
    // 3001 ms gives the notice. A pending start ignores it, as the case with 60000 ms shows.
    std::chrono::milliseconds since;
    K kind;
    std::string title;
  } cases[] = {
      {"idle, a target starts", "a", {}, {}, {}, 0ms, K::start, ""},
      {"idle, the ended one waits", "a", "a", {}, {}, 0ms, K::nothing, ""},
      {"idle, no target", {}, {}, {}, {}, 0ms, K::nothing, ""},
      {"target gone stops", {}, {}, active, {}, 0ms, K::stop, ""},
      {"another target stops", "b", {}, active, {}, 0ms, K::stop, ""},
      {"no status at 2.999 s", "a", {}, active, {}, 2999ms, K::nothing, ""},
      {"no status at 3.000 s", "a", {}, active, {}, 3000ms, K::nothing, ""},
      {"no status at 3.001 s", "a", {}, active, {}, 3001ms, K::notice, "Recording did not start"},
      {"an earlier recording's status", "a", {}, active, status(P::Complete, 999), 3001ms, K::notice, "Recording did not start"},
      {"an earlier recording before 3 s", "a", {}, active, status(P::Complete, 999), 2999ms, K::nothing, ""},
      {"recording", "a", {}, active, status(P::Recording, 1000), 9000ms, K::nothing, ""},
      {"complete", "a", {}, active, status(P::Complete, 1000), 0ms, K::notice, "Recording stopped"},
      {"failed", "a", {}, active, status(P::Failed, 1001), 0ms, K::notice, "Recording failed"},
      {"pending: no notice however long", "a", {}, ActiveRecording{"a", {}, 1000, true}, {}, 60000ms, K::nothing, ""},
  };
  // The cases are not const because decide_recording takes ended by reference and may clear it.
  for (auto& c : cases) {
    auto d = decide_recording(c.target, c.ended, c.active, c.status, c.since);
    EXPECT_EQ(d.kind, c.kind) << c.what;
    EXPECT_EQ(d.title, c.title) << c.what;
  }
  std::optional<std::string> ended = "a";
  // A complete recording usually reads "Recording stopped"; the flag set on the next line changes
  // the title to name the size limit, while the phase stays Complete.
  auto limit = status(P::Complete, 1000);
  limit.limit_reached = true;
  auto d = decide_recording(std::string("a"), ended, active, limit, 0ms);
  EXPECT_EQ(d.title, "Recording stopped at its size limit");
  EXPECT_EQ(d.detail, "e2e-20260301-090507 is saved");
  // The error text is empty here, so the detail falls back to a fixed sentence. Once the recorder
  // gives a reason, that reason is shown in its place.
  auto failed = status(P::Failed, 1000);
  EXPECT_EQ(decide_recording(std::string("a"), ended, active, failed, 0ms).detail, "the disk refused a write");
  failed.error = "no space left";
  EXPECT_EQ(decide_recording(std::string("a"), ended, active, failed, 0ms).detail, "no space left");
  // The returned decision is ignored; what counts is the effect on ended. It named a and the
  // target is now b, so it is cleared and a could be recorded again later.
  decide_recording(std::string("b"), ended, std::nullopt, std::nullopt, 0ms);
  EXPECT_FALSE(ended.has_value()) << "a target that moved away forgets the ended recording";
}

// Walks one recording through its whole life: pending without a session, started once the session
// is connected, given up after 3 s without a status, then held back until the shell stops naming
// it.
TEST(RecordingControl, PendingStartThenDidNotStartWithStopAndTheOrderOfRequests) {
  // The folder name is made from local time, so the zone has to be fixed. The C library may keep
  // the old zone until tzset() reads TZ again.
  EnvGuard tz("TZ", "UTC");
  tzset();
  ModuleFixture f;
  auto u = profile("u");
  u.identity = Username{"korv-ops"};
  save(f, {u});
  auto& m = f.make();
  f.update();  // starts the secret worker
  // The shell asks for a recording of u, which has no session yet. The module connects it and
  // keeps the recording pending, without telling the engine to start one.
  f.update(std::string("u"));
  ASSERT_TRUE(m.active_recording());
  EXPECT_TRUE(m.active_recording()->pending);
  EXPECT_TRUE(f.engine.of<cmd::StartRecording>().empty());
  ASSERT_EQ(f.engine.of<cmd::Connect>(1).size(), 1u) << "the worker opened the session";
  // More than three times the limit passes while the recording is pending, which shows that the 3
  // s do not count from the request.
  f.advance_ms(10'000);
  f.update(std::string("u"));
  EXPECT_TRUE(f.engine.of<cmd::StartRecording>().empty()) << "no notice and no start without a session";
  add_session(*f.engine.shared, "u", PhaseTag::Connected);
  f.update(std::string("u"));
  auto starts = f.engine.of<cmd::StartRecording>(1);
  ASSERT_EQ(starts.size(), 1u);
  // The name carries the time of the real start and not of the request: the clock began at
  // 09:05:07 and was moved 10 s on, which gives 090517.
  EXPECT_EQ(starts[0].name, "u-20260301-090517");
  EXPECT_EQ(starts[0].root, f.dir / "data" / "mqtt" / "recordings");
  // Together with the 2 ms below this makes 3001 ms since the start command, the first millisecond
  // past the limit; at 2999 ms there is still no notice.
  f.advance_ms(2999);
  EXPECT_TRUE(requests_of<korv::request::Notice>(f.update(std::string("u"))).empty());
  f.advance_ms(2);
  auto requests = f.update(std::string("u"));
  ASSERT_GE(requests.size(), 2u);
  // The order matters to the shell: the request that releases the button comes first, then the
  // notice that explains it.
  EXPECT_TRUE(std::holds_alternative<korv::request::ToggleRecording>(requests[0]));
  ASSERT_TRUE(std::holds_alternative<korv::request::Notice>(requests[1]));
  EXPECT_EQ(std::get<korv::request::Notice>(requests[1]).title, "Recording did not start");
  EXPECT_EQ(std::get<korv::request::Notice>(requests[1]).detail, "The MQTT engine did not start the recording");
  // A missing status does not prove that the engine did nothing, so a stop is sent as well in case
  // the recording began late.
  EXPECT_EQ(f.engine.of<cmd::StopRecording>(1).size(), 1u) << "a recording left running is stopped";
  EXPECT_EQ(m.ended_recording(), "u");
  // The shell has not taken up the toggle yet and names u again. The remembered ended recording
  // keeps this frame from sending a second start.
  f.update(std::string("u"));
  EXPECT_EQ(f.engine.of<cmd::StartRecording>().size(), 1u) << "no restart while the shell still names it";
  // With no target any more, the ended recording is forgotten, and a later request for u would be
  // a new one.
  f.update();
  EXPECT_FALSE(m.ended_recording());
}

// Without an engine no session will ever come: the start does not wait for one, and the
// button is released after 3 s as for any start the engine never took up.
TEST(RecordingControl, WithoutAnEngineTheStartEndsInDidNotStart) {
  // Runs the same course for a profile without a user name and for one with, since the two reach
  // their connect by different ways and both must end in the same notice.
  ModuleFixture f;
  auto u = profile("u");
  u.identity = Username{"korv-ops"};
  save(f, {profile("a"), u});
  auto env = f.env();
  // Fails as a system short of threads would, which leaves the module without an engine handle for
  // the whole test.
  env.start_engine = [](auto, auto, auto) -> std::expected<mqtt::engine::MqttEngineHandle, std::error_code> {
    return std::unexpected(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  auto& m = f.make(std::move(env));
  // Takes the start-up notices out of the way; otherwise the checks for no notice and for exactly
  // two requests in the loop would count them.
  f.update();  // the start-up notices; starts the secret worker
  for (const char* id : {"a", "u"}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(requests_of<korv::request::Notice>(f.update(std::string(id))).empty());
    ASSERT_TRUE(m.active_recording());
    // The recording counts as started in the frame above, so 3001 ms later it is just past the
    // limit.
    f.advance_ms(3001);
    const auto requests = f.update(std::string(id));
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(std::get<korv::request::ToggleRecording>(requests[0]).connection, id);
    EXPECT_EQ(std::get<korv::request::Notice>(requests[1]).title, "Recording did not start");
    EXPECT_EQ(std::get<korv::request::Notice>(requests[1]).detail, "The MQTT engine did not start the recording");
    EXPECT_FALSE(m.active_recording());
    // Clears the ended recording before the next connection is tried, as the shell does once the
    // button is released.
    f.update();  // the shell no longer names it
  }
}

// A profile that cannot be turned into a connection fails in the very frame of the request.
// Waiting 3 s would gain nothing, so the toggle and the reason come at once.
TEST(RecordingControl, AConnectionThatCannotConnectReleasesTheButtonWithTheReason) {
  ModuleFixture f;
  auto bad = profile("bad");
  // The scheme is not one the module can connect with, so the attempt fails before any command
  // reaches the engine.
  bad.url = "ftp://127.0.0.1:1";
  save(f, {bad});
  auto& m = f.make();
  const auto requests = f.update(std::string("bad"));
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<korv::request::ToggleRecording>(requests[0]));
  const auto& n = std::get<korv::request::Notice>(requests[1]);
  EXPECT_EQ(n.title, "Recording did not start");
  EXPECT_FALSE(n.detail.empty());
  EXPECT_FALSE(m.active_recording());
  // The shell still names the connection on the next frame, and this is what stops the same
  // attempt and the same notice from repeating there.
  EXPECT_EQ(m.ended_recording(), "bad");
  EXPECT_TRUE(f.engine.of<cmd::StartRecording>().empty());
}

TEST(RecordingControl, ConnectedConnectionStartsAtOnceAndTheListHidesTheRunningOne) {
  EnvGuard tz("TZ", "UTC");
  tzset();
  ModuleFixture f;
  save(f, {profile("e2e")});
  auto& m = f.make();
  // The session is connected before the request, so there is no pending phase and the start goes
  // out in the same update.
  add_session(*f.engine.shared, "e2e", PhaseTag::Connected);
  f.update(std::string("e2e"));
  ASSERT_EQ(f.engine.of<cmd::StartRecording>(1).size(), 1u);
  {
    // The fake engine writes no recorder status, so the test plays that part. The entries are
    // shared with the engine's threads and are changed under their mutex.
    std::lock_guard lock(f.engine.shared->recorders.mutex);
    auto status = std::make_shared<mqtt::engine::MqttRecordingStatus>();
    status->set_folder(f.dir / "data" / "e2e-20260301-090507");
    status->started_ms = static_cast<std::uint64_t>(f.wall);
    status->phase = mqtt::engine::RecorderPhase::Recording;
    f.engine.shared->recorders.entries["e2e"].status = status;
  }
  mqtt::engine::MqttRecordingSummary running, done;
  running.folder = "e2e-20260301-090507";
  running.meta.conn = "e2e";
  running.meta.started_ms = static_cast<std::uint64_t>(f.wall);
  // The folder name says 08:00:00 but the list shows 08:05, which proves that the shown start
  // comes from the recording's own data.
  done.folder = "e2e-20260301-080000";
  done.meta.conn = "e2e";
  // One hour, 3,600,000 ms, before the clock's 09:05:07 gives 08:05:07, shown without the seconds.
  done.meta.started_ms = static_cast<std::uint64_t>(f.wall - 3'600'000);
  // This is 89.5 s, a little under a minute and a half, and still reads "2 min": the milliseconds
  // are not simply rounded to the nearest minute.
  done.meta.ended_ms = done.meta.started_ms + 89'500;
  done.meta.packets = 12345;
  done.meta.values = 10;
  done.meta.dropped_packets = 1000;
  m.recording_summaries() = {running, done};
  // Both summaries belong to e2e, so the connection alone cannot decide what is hidden. The one
  // left out is the one whose folder the running recorder names.
  auto list = f.front->recordings();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].id, "e2e-20260301-080000");
  EXPECT_EQ(list[0].connection, "e2e");
  EXPECT_EQ(list[0].start, "2026-03-01 08:05");
  EXPECT_EQ(list[0].duration, "2 min");
  EXPECT_EQ(list[0].summary, "12,345 packets \xC2\xB7 10 values \xC2\xB7 1,000 lost");
  // Index 1 here and index 0 in the list are the same recording, since the running one is hidden.
  // Without an end time there is no duration to show.
  m.recording_summaries()[1].meta.ended_ms.reset();
  EXPECT_EQ(f.front->recordings()[0].duration, "not saved");
  // The summaries are unchanged; the new phase alone makes the hidden recording appear.
  f.engine.shared->recorders.entries["e2e"].status->phase = mqtt::engine::RecorderPhase::Complete;
  EXPECT_EQ(f.front->recordings().size(), 2u) << "listed once it is complete";
}

// Goes through the requests in one batch and then tries the preset rules directly, where it can
// also see what a preset leaves untouched.
TEST(Requests, OpenPageAppliesFittingPresetsAndConnectsOnlyWithoutASession) {
  ModuleFixture f;
  save(f, {profile("a"), profile("b")});
  auto& m = f.make();
  // Gives b a session, so opening a page of b must not connect it a second time.
  add_session(*f.engine.shared, "b", PhaseTag::Connected);
  std::vector<korv::WorkbenchRequest> shell;
  std::vector<MqttUiRequest> list{
      ui_request::OpenPage{PagePreset{PageKind::topics, "$SYS/broker/clients"}, "a", PageKind::topics},
      ui_request::OpenPage{PagePreset{PageKind::topics, "$SYS"}, "b", PageKind::topics},
      ui_request::OpenPage{PagePreset{PageKind::sparkplug, "edge"}, "a", PageKind::topics},
      ui_request::OpenPage{PagePreset{PageKind::subs, "", 7}, "a", PageKind::subs},
      ui_request::OpenPage{PagePreset{PageKind::packets, "t/x", 9}, "a", PageKind::packets},
      ui_request::OpenPage{PagePreset{PageKind::sparkplug, "dev-1"}, "a", PageKind::sparkplug},
  };
  m.handle_ui_requests(shell, list);
  // Handling a batch also empties it, so a caller can use the same list again without repeating
  // requests.
  EXPECT_TRUE(list.empty());
  // The third request carried a Sparkplug preset for this same topics page. It did not fit and
  // changed nothing, so the selection of the first request is still there.
  const auto& topics = std::get<TopicsPageState>(m.page_state("a", PageKind::topics));
  EXPECT_EQ(topics.segment, segment_sys);
  EXPECT_EQ(topics.selected, "$SYS/broker/clients");
  EXPECT_EQ(topics.filter, "");
  // The system segment needs a topic below "$SYS/"; the bare word stays in the segment of all
  // topics.
  EXPECT_EQ(std::get<TopicsPageState>(m.page_state("b", PageKind::topics)).segment, segment_all) << "\"$SYS\" alone";
  EXPECT_EQ(std::get<SubsPageState>(m.page_state("a", PageKind::subs)).selected_id, 7u);
  EXPECT_EQ(std::get<PacketsViewState>(m.page_state("a", PageKind::packets)).topic, "t/x");
  EXPECT_EQ(std::get<PacketsViewState>(m.page_state("a", PageKind::packets)).selected, 9u);
  EXPECT_EQ(std::get<SparkplugPageState>(m.page_state("a", PageKind::sparkplug)).selected, "dev-1");
  // Five of the six requests name a. The fake engine adds no session for it, so each of them finds
  // none and connects again.
  const auto connects = f.engine.of<cmd::Connect>(5);
  EXPECT_EQ(connects.size(), 5u) << "every page of a, which has no session, connects";
  for (const auto& c : connects) EXPECT_EQ(c.conn, "a") << "b has a session";
  const auto tabs = requests_of<korv::request::OpenTab>(shell);
  // All six open their tab, the one with the unfitting preset included: a preset that is refused
  // does not stop the page.
  ASSERT_EQ(tabs.size(), 6u);
  EXPECT_EQ(tabs[0]->tab, mqtt_page_key(PageKind::topics, "a"));

  // A refused preset must leave the state equal to a default one, which is compared as a whole
  // below.
  PageState state = TopicsPageState{};
  EXPECT_FALSE(apply_preset(state, PagePreset{PageKind::packets, "x"})) << "a packets preset does not fit the topics page";
  EXPECT_FALSE(apply_preset(state, PagePreset{PageKind::subs, "x", 1})) << "nor a subscriptions preset";
  EXPECT_EQ(std::get<TopicsPageState>(state), TopicsPageState{});
  for (PageKind kind : {PageKind::session, PageKind::sim}) {
    PageState plain = default_page_state(kind);
    EXPECT_FALSE(apply_preset(plain, PagePreset{kind, "x", 1})) << page_kind_name(kind) << " takes no preset";
  }
  {
    PacketsViewState packets;
    // Each field gets a value other than its default, so that what a preset keeps and what it
    // resets can be told apart.
    packets.selected = 4;
    packets.paused_at = 7;
    packets.group = PacketGroup::session;
    packets.problems_only = true;
    packets.inspector_state.field = 2;
    state = packets;
  }
  EXPECT_TRUE(apply_preset(state, PagePreset{PageKind::packets, "x"}));
  {
    const auto& p = std::get<PacketsViewState>(state);
    EXPECT_EQ(p.topic, "x");
    // The selected packet may belong to another topic, so a new topic drops it, and the
    // inspector's field with it.
    EXPECT_FALSE(p.selected) << "a topic drops the selection";
    EXPECT_EQ(p.group, PacketGroup::session) << "a topic alone keeps the other choices";
    EXPECT_TRUE(p.problems_only);
    EXPECT_EQ(p.paused_at, 7u);
    EXPECT_FALSE(p.inspector_state.field);
  }
  // The preset before has cleared this field, so it is set again for the next reset to have
  // something to clear.
  std::get<PacketsViewState>(state).inspector_state.field = 1;
  // With a packet number the preset also ends the pause and clears the group and the problems
  // switch, any of which could keep the wanted packet out of the list.
  EXPECT_TRUE(apply_preset(state, PagePreset{PageKind::packets, "y", 2}));
  {
    const auto& p = std::get<PacketsViewState>(state);
    EXPECT_EQ(p.topic, "y");
    EXPECT_EQ(p.selected, 2u);
    EXPECT_FALSE(p.paused_at);
    EXPECT_EQ(p.group, PacketGroup::all);
    EXPECT_FALSE(p.problems_only);
    EXPECT_FALSE(p.inspector_state.field);
  }
  // The topic is optional: an empty text removes it, rather than filtering by an empty name.
  EXPECT_TRUE(apply_preset(state, PagePreset{PageKind::packets, "", 3}));
  EXPECT_FALSE(std::get<PacketsViewState>(state).topic) << "an empty text leaves no topic";
  state = MapPageState{};
  EXPECT_TRUE(apply_preset(state, PagePreset{PageKind::map, "", 42}));
  EXPECT_EQ(std::get<MapPageState>(state).selected, 42u);
}

// Checks where each field of the publish dialog comes from: the request first, then what the topic
// last carried, then a default that depends on the kind of topic.
TEST(Requests, PublishDefaultsAreEmptyAndCommandTopicsProposeAMetric) {
  ModuleFixture f;
  auto ro = profile("ro");
  ro.safety = SafetyLevel::read_only;
  save(f, {profile("a"), ro});
  auto& m = f.make();
  // The first topic is stored before cut is set, and the entry is copied into the map. So
  // plant/temp counts as complete, while plant/blob has the same bytes marked as the start of a
  // longer payload.
  f.engine.shared->publish([](MqttSharedModel& model) {
    mqtt::engine::MqttSessionRecord r;
    r.conn = "a";
    mqtt::engine::TopicEntry t;
    t.name = "plant/temp";
    t.last.emplace();
    t.last->payload = {'2', '1', '.', '5'};
    r.topics["plant/temp"] = t;
    t.last->cut = 70'000;  // only the start of this one was kept
    r.topics["plant/blob"] = t;
    model.sessions.push_back(r);
  });
  // A request without a payload takes the topic's last one, but not a cut one: offering its
  // beginning would publish a damaged message. QoS is 1 by default and 0 for a Sparkplug command,
  // unless the request gives its own, such as the 2 in the last case.
  struct Case {
    OpenPublish request;
    std::string topic, payload;
    std::uint8_t qos;
    std::optional<PublishMetric> metric;
  } cases[] = {
      {open_publish_for_connection("a"), "", "", 1, std::nullopt},
      {OpenPublish{"a", "plant/temp", std::nullopt}, "plant/temp", "21.5", 1, std::nullopt},
      {OpenPublish{"a", "plant/temp", "given"}, "plant/temp", "given", 1, std::nullopt},
      {OpenPublish{"a", "plant/blob", std::nullopt}, "plant/blob", "", 1, std::nullopt},
      {OpenPublish{"a", "spBv1.0/Bench/NCMD/bench-edge", std::nullopt}, "spBv1.0/Bench/NCMD/bench-edge", "", 0,
       PublishMetric{"Node Control/Rebirth", 11, "true"}},
      {OpenPublish{"a", "spBv1.0/Bench/DCMD/bench-edge/dev", std::nullopt, true, 2}, "spBv1.0/Bench/DCMD/bench-edge/dev", "", 2,
       PublishMetric{"setpoint", 9, "-18.0"}},
  };
  for (const auto& c : cases) {
    std::vector<korv::WorkbenchRequest> shell;
    std::vector<MqttUiRequest> list{ui_request::OpenPublishDialog{c.request}};
    m.handle_ui_requests(shell, list);
    ASSERT_TRUE(m.dialog() && std::holds_alternative<PublishDialogState>(*m.dialog())) << c.topic;
    const auto& s = std::get<PublishDialogState>(*m.dialog());
    EXPECT_EQ(s.topic, c.topic);
    EXPECT_EQ(s.payload, c.payload) << c.topic;
    EXPECT_EQ(s.user_properties, "");
    EXPECT_EQ(s.qos, c.qos) << c.topic;
    EXPECT_EQ(s.metric, c.metric) << c.topic;
  }
  // The loop leaves its last dialog open; without the reset the check below would find that one.
  m.dialog().reset();
  std::vector<korv::WorkbenchRequest> shell;
  // Three requests that must be turned down: two because ro is read-only, and the rebirth because
  // a has no session with a node called none.
  std::vector<MqttUiRequest> list{ui_request::OpenPublishDialog{open_publish_for_connection("ro")},
                                  ui_request::OpenSubscribeDialog{"ro"},
                                  ui_request::OpenRebirthDialog{"a", "none", std::nullopt}};
  m.handle_ui_requests(shell, list);
  EXPECT_FALSE(m.dialog()) << "read-only connections open no publish or subscribe dialog; no such node, no rebirth";
}

// Sends eleven requests in one batch to see which go on to the shell, which go to the engine and
// which change the module itself.
TEST(Requests, TheOtherKinds) {
  ModuleFixture f;
  auto a = profile("a");
  // The filter x/# appears twice under different ids, so forgetting it has to go by the filter and
  // not by the first match.
  a.subs = {Sub{1, "x/#", 0, false, false, 0, ""}, Sub{2, "y", 0, false, false, 0, ""}, Sub{3, "x/#", 1, false, false, 0, ""}};
  save(f, {a});
  auto& m = f.make();
  f.engine.shared->publish([](MqttSharedModel& model) {
    mqtt::engine::MqttSessionRecord r;
    r.conn = "a";
    mqtt::engine::SparkplugEdgeNode node;
    // Nodes are keyed by group and name. The rebirth request gives just the name, so the module
    // has to find the group in the session.
    r.sparkplug.nodes[{"Bench", "bench-edge"}] = node;
    model.sessions.push_back(r);
  });
  std::vector<korv::WorkbenchRequest> shell;
  std::vector<MqttUiRequest> list{
      ui_request::OpenTopicMap{"cold"},
      ui_request::Engine{cmd::ClearPackets{"a"}},
      ui_request::Notice{"T", "B", "G"},
      ui_request::OpenInDecoder{"mqtt5", {0x10, 0x00}},
      ui_request::WorkbenchByte{korv::SideView::certificates},
      ui_request::SetNotation{PayloadView::hex},
      ui_request::ForgetSubscription{"a", "x/#"},
      ui_request::TagFromTopic{"a", "plant/line-a/temp"},
      ui_request::StartSimulator{},
      ui_request::StartSimulator{},
      ui_request::OpenRebirthDialog{"a", "bench-edge", std::nullopt},
  };
  m.handle_ui_requests(shell, list);
  // The map tab, the notice, the decoder, the side view, the tag and one notice for each simulator
  // start make seven. The engine command, the notation, the forgotten filter and the rebirth
  // dialog send nothing to the shell.
  ASSERT_EQ(shell.size(), 7u);
  const auto& map_tab = std::get<korv::request::OpenTab>(shell[0]).tab;
  EXPECT_EQ(map_tab.view, "map");
  EXPECT_EQ(map_tab.item, "cold");
  EXPECT_EQ(map_tab.kind, korv::kind_mqtt);
  EXPECT_EQ(std::get<korv::request::Notice>(shell[1]).title, "T");
  EXPECT_EQ(std::get<korv::request::Notice>(shell[1]).kind, korv::ToastKind::by_glyph);
  EXPECT_EQ(std::get<korv::request::OpenDecoder>(shell[2]).format, "mqtt5");
  EXPECT_EQ(std::get<korv::request::ShowSideView>(shell[3]).view, korv::SideView::certificates);
  // The session holds no such topic, so the draft falls back to the whole payload and takes its
  // name from the topic's last level.
  const auto& tag = std::get<korv::request::AddTag>(shell[4]);
  ASSERT_TRUE(tag.draft);
  EXPECT_EQ(tag.draft->name, "temp");
  EXPECT_EQ(tag.draft->address, (korv::TagAddress{korv::MqttAddress("plant/line-a/temp")}));
  EXPECT_EQ(std::get<korv::request::Notice>(shell[5]).title, "Starting the MQTT simulator");
  EXPECT_EQ(m.notation(), PayloadView::hex);
  // No address is known after the first start, so the second cannot connect to a running simulator
  // and is sent as a start too.
  EXPECT_EQ(f.engine.of<cmd::StartSimulator>(2).size(), 2u) << "two starts while the simulator is down";
  EXPECT_EQ(f.engine.of<cmd::ClearPackets>(1).size(), 1u);
  ASSERT_EQ(m.find_profile("a")->subs.size(), 1u) << "both entries of the filter are gone";
  EXPECT_EQ(m.find_profile("a")->subs[0].filter, "y");
  // Reads the file back, because a change in memory alone would bring the filter back at the next
  // launch.
  auto reread = read_connections_json(f.config() / "connections.json");
  ASSERT_EQ(reread.profiles.size(), 1u);
  EXPECT_EQ(reread.profiles[0].subs.size(), 1u) << "and the file was saved";
  ASSERT_TRUE(m.dialog() && std::holds_alternative<RebirthDialogState>(*m.dialog()));
  EXPECT_EQ(std::get<RebirthDialogState>(*m.dialog()).group, "Bench");

  // Opening a dialog drops the one that was open.
  list = {ui_request::OpenSubscribeDialog{"a"}};
  m.handle_ui_requests(shell, list);
  ASSERT_TRUE(std::holds_alternative<SubscribeDialogState>(*m.dialog()));
  // This refers into the open dialog and is no longer valid once the next request replaces it.
  const auto& opened = std::get<SubscribeDialogState>(*m.dialog());
  EXPECT_EQ(opened.connection, "a");
  EXPECT_EQ(opened.qos, 1) << "QoS 1, Retain Handling 0, both switches off";
  EXPECT_EQ(opened.retain_handling, 0);
  EXPECT_FALSE(opened.no_local);
  EXPECT_FALSE(opened.retain_as_published);
  list = {ui_request::EditConnection{"a"}};
  m.handle_ui_requests(shell, list);
  ASSERT_TRUE(std::holds_alternative<MqttConnectionForm>(*m.dialog()));
  EXPECT_EQ(std::get<MqttConnectionForm>(*m.dialog()).editing, "a");
  // The one entry is the y that the forgotten filter left behind, so the form shows the current
  // list.
  EXPECT_EQ(std::get<MqttConnectionForm>(*m.dialog()).subs.size(), 1u) << "the saved list in place of the default";
}

// "Add tag" on a topic proposes what the tag form would offer for it first: a JSON topic's
// first number or flag, a Sparkplug topic's first metric; else the payload itself.
TEST(Requests, TagFromTopicTakesTheTopicsFirstChoice) {
  // The engine side is filled by hand with one example for each way a draft can be made: a JSON
  // object with and without a usable value, a bare number and a Sparkplug node.
  ModuleFixture f;
  save(f, {profile("a")});
  auto& m = f.make();
  f.engine.shared->publish([](MqttSharedModel& model) {
    mqtt::engine::MqttSessionRecord r;
    r.conn = "a";
    // Stores the payload under the topic's own name, since the lookup goes by the map's key.
    auto topic = [&](const char* name, std::string_view payload) {
      mqtt::engine::TopicEntry t;
      t.name = name;
      t.last.emplace();
      t.last->payload.assign(payload.begin(), payload.end());
      r.topics[name] = t;
    };
    // The draft takes ok although value stands before it, so the first choice does not follow the
    // order in the payload; unit is text and no candidate.
    topic("plant/line-a/temp", R"({"unit": "C", "value": 21.5, "ok": true})");
    topic("plant/line-a/note", R"({"text": "x"})");
    topic("plant/line-a/raw", "21.5");
    mqtt::engine::SparkplugEdgeNode node;
    node.group = "Bench";
    node.edge_node = "bench-edge";
    // The node's data topic is not among the session's topics. Its draft comes from this metric,
    // found through the group and node in the topic's name.
    node.metrics.emplace_back().name = "Node Control/Rebirth";
    r.sparkplug.nodes[{"Bench", "bench-edge"}] = node;
    model.sessions.push_back(r);
  });
  using A = korv::MqttAddress;
  // The names show the rules: a JSON draft joins the last level and the key, as in temp.ok. A
  // Sparkplug draft joins node and metric in lower case, with the hyphen, the space and the slash
  // turned into underscores. A topic unknown to the session still gets a payload draft.
  const struct {
    std::string topic;
    A address;
    std::string name, detail;
  } cases[] = {
      {"plant/line-a/temp", A::json_path("plant/line-a/temp", "$.ok"), "temp.ok", "JSON \xC2\xB7 plant/line-a/temp"},
      {"spBv1.0/Bench/NDATA/bench-edge", A::sparkplug_metric("spBv1.0/Bench/NDATA/bench-edge", "Node Control/Rebirth"),
       "bench_edge.node_control_rebirth", "Sparkplug metric of bench-edge"},
      {"plant/line-a/note", A("plant/line-a/note"), "note", "payload"},
      {"plant/line-a/raw", A("plant/line-a/raw"), "raw", "payload"},
      {"plain", A("plain"), "plain", "payload"},
  };
  for (const auto& c : cases) {
    std::vector<korv::WorkbenchRequest> shell;
    std::vector<MqttUiRequest> list{ui_request::TagFromTopic{"a", c.topic}};
    m.handle_ui_requests(shell, list);
    ASSERT_EQ(shell.size(), 1u) << c.topic;
    const auto& draft = std::get<korv::request::AddTag>(shell[0]).draft;
    ASSERT_TRUE(draft) << c.topic;
    EXPECT_EQ(draft->connection, "a");
    EXPECT_EQ(draft->address, korv::TagAddress{c.address}) << c.topic;
    EXPECT_EQ(draft->name, c.name) << c.topic;
    EXPECT_EQ(draft->detail, c.detail) << c.topic;
  }
  std::vector<korv::WorkbenchRequest> shell;
  std::vector<MqttUiRequest> list{ui_request::TagFromTopic{"b", "plant/line-a/temp"}};
  m.handle_ui_requests(shell, list);
  EXPECT_TRUE(shell.empty()) << "no session, no tag";
}

// Covers the ways a profile and a session can meet: a profile alone, a session alone and both
// together in each phase used here.
TEST(Interface, ConnectionStatusTable) {
  ModuleFixture f;
  auto sim = profile("sim");
  sim.sim = true;
  save(f, {profile("none"), profile("up"), sim, profile("closed"), profile("retry"), profile("fatal"), profile("bare"),
           profile("conn"), profile("again")});
  auto& m = f.make();
  // The two errors differ in kind, code and the last flag, yet both must read as failed, as must a
  // failed session with no error at all.
  mqtt::engine::SessionError retry{"refused", 0, mqtt::engine::SessionErrorKind::Network, 0, false};
  mqtt::engine::SessionError fatal{"bad password", 0, mqtt::engine::SessionErrorKind::Refused, 0x86, true};
  add_session(*f.engine.shared, "up", PhaseTag::Connected);
  add_session(*f.engine.shared, "sim", PhaseTag::Connected);
  add_session(*f.engine.shared, "closed", PhaseTag::Disconnected);
  add_session(*f.engine.shared, "retry", PhaseTag::Failed, retry);
  add_session(*f.engine.shared, "fatal", PhaseTag::Failed, fatal);
  add_session(*f.engine.shared, "bare", PhaseTag::Failed);
  add_session(*f.engine.shared, "conn", PhaseTag::Connecting);
  add_session(*f.engine.shared, "again", PhaseTag::Reconnecting);
  // A session whose connection is not saved. It has a status, but it is missing from the list and
  // has neither a default page nor topics to browse.
  add_session(*f.engine.shared, "unsaved", PhaseTag::Connected);
  using S = korv::ConnStatus;
  // A connected session of a profile marked sim shows as simulator, and connecting and
  // reconnecting share one status.
  const std::pair<const char*, S> cases[] = {{"none", S::offline},   {"up", S::connected},   {"sim", S::simulator},
                                             {"closed", S::offline}, {"retry", S::failed}   , {"fatal", S::failed},
                                             {"bare", S::failed},    {"conn", S::connecting}, {"again", S::connecting},
                                             {"unsaved", S::connected}};
  for (const auto& [id, want] : cases) EXPECT_EQ(m.connection_status(id), want) << id;
  const auto entries = f.front->connections();
  // Nine profiles were saved and they keep their order, so index 1 is up and index 4 is retry; the
  // unsaved session adds no entry.
  ASSERT_EQ(entries.size(), 9u);
  EXPECT_EQ(entries[1].status, S::connected);
  EXPECT_EQ(entries[1].kind, korv::kind_mqtt);
  // Every profile here is named Broker; a name of one word gives its first two letters.
  EXPECT_EQ(entries[1].initials, "BR");
  EXPECT_EQ(entries[4].status, S::failed) << "a failure a retry may mend is no untrusted certificate";
  EXPECT_EQ(f.front->default_view("up"), korv::TabRef::with_connection("session", "up"));
  EXPECT_FALSE(f.front->default_view("unsaved"));
  korv::ConnectionEntry e;
  e.id = "up";
  EXPECT_TRUE(f.front->can_browse(e)) << "connected";
  e.id = "closed";
  EXPECT_FALSE(f.front->can_browse(e)) << "closed without topics";
  // Index 2 is closed, the third session added above. Topics kept from an earlier connection are
  // enough for browsing it.
  f.engine.shared->publish([](MqttSharedModel& model) { model.sessions[2].topics["t"] = {}; });
  EXPECT_TRUE(f.front->can_browse(e)) << "closed with topics";
  e.id = "unsaved";
  EXPECT_FALSE(f.front->can_browse(e));
}

TEST(Interface, TabClosedForgetsThePageStateAndLabelsAndPairs) {
  ModuleFixture f;
  save(f, {profile("a")});
  auto& m = f.make();
  std::get<TopicsPageState>(m.page_state("a", PageKind::topics)).filter = "x";
  std::get<PacketsViewState>(m.page_state("a", PageKind::packets)).topic = "y";
  // A tab that is not one of this module's pages must leave its page states alone.
  f.front->tab_closed(korv::TabRef::make("tags"));
  f.front->tab_closed(mqtt_page_key(PageKind::topics, "a"));
  // Asking for the state after the close creates it anew with defaults, while the packets page of
  // the same connection keeps what it had.
  EXPECT_EQ(std::get<TopicsPageState>(m.page_state("a", PageKind::topics)).filter, "");
  EXPECT_EQ(std::get<PacketsViewState>(m.page_state("a", PageKind::packets)).topic, "y");

  korv::Tag tag;
  tag.address = korv::TagAddress{korv::MqttAddress::sparkplug_metric("t", "m")};
  EXPECT_EQ(f.front->address_label(tag), "t \xC2\xB7 m");
  tag.address = korv::TagAddress{korv::MqttAddress::json_path("t", "p")};
  EXPECT_EQ(f.front->address_label(tag), "t \xC2\xB7 p");
  tag.address = korv::TagAddress{korv::MqttAddress("t")};
  EXPECT_EQ(f.front->address_label(tag), "t");
  // An address of another protocol has no label here, so the answer is empty rather than an error.
  tag.address = korv::TagAddress{korv::ModbusAddress{1, 2}};
  EXPECT_EQ(f.front->address_label(tag), "");

  // Source and published value sit on different connections: src on plc, pub on a and other on
  // gone. The check can thus tell which end a result belongs to.
  std::vector<korv::Tag> tags{{"src", "Source", "plc", "", korv::TagAddress{korv::ModbusAddress{1, 2}}},
                              {"pub", "Published", "a", "", korv::TagAddress{korv::MqttAddress::sparkplug_metric("g/t", "temp")}},
                              {"other", "Other", "gone", "", korv::TagAddress{korv::MqttAddress("g/u")}}};
  korv::PairCheckEntry bad{"p1", "src", "pub", "plc", "a", {}};
  bad.check.verdict.kind = korv::PairVerdictKind::disagree;
  korv::PairCheckEntry good{"p2", "src", "pub", "plc", "a", {}};
  korv::PairCheckEntry elsewhere{"p3", "src", "other", "plc", "gone", {}};
  elsewhere.check.verdict.kind = korv::PairVerdictKind::disagree;
  // One of three checks gives a result. The second does not disagree, and the third has no end on
  // a, the one connection passed in. The first reports only its published end, because its source
  // is on plc.
  auto results = pair_results_of({bad, good, elsewhere}, tags, {"a"});
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], (PairResult{"a", "g/t", "temp disagrees with Source.", " The gateway check of p1 says mismatch.", "temp"}));

  // A published value that is the source in another word order, handed over by the shell's
  // operation and taken up by the next frame, names that order and points at the gateway; the
  // source end keeps the plain note.
  Frame frame(f.wall);
  // The source is now an MQTT topic on a as well, so one check has both ends on the module's
  // connections and yields two results.
  frame.tags = {{"src", "Source", "a", "", korv::TagAddress{korv::MqttAddress("plc/t")}}, tags[1]};
  korv::PairCheckEntry swapped{"p4", "src", "pub", "a", "a", {}};
  swapped.check.verdict = {korv::PairVerdictKind::disagree, "CDAB"};
  // This only hands the checks over; the results are built in the update below, where the frame's
  // tags are at hand to name both ends.
  f.front->pair_checks({swapped});
  korv::ShellCtx ctx{frame.sites, frame.ids, frame.tags, frame.requests, frame.tab, f.wall, frame.selection, *f.secrets,
                     frame.project_path, false, frame.recording, frame.project_folder};
  f.front->update(ctx, f.gui);
  ASSERT_EQ(m.pair_results().size(), 2u);
  EXPECT_EQ(m.pair_results()[0],
            (PairResult{"a", "g/t", "temp is published with the wrong word order.",
                        " It is Source decoded as CDAB: fix the gateway's tag configuration, not the device (p4).", "temp"}));
  EXPECT_EQ(m.pair_results()[1],
            (PairResult{"a", "plc/t", "plc/t disagrees with Published.", " The gateway check of p4 says mismatch.", std::nullopt}));
}

// Takes one profile out as a record and back in as a new connection, using the same two steps as
// the shell: check the record first, then import it.
TEST(Interface, ExchangeSlotsExportCheckAndImportThroughTheStore) {
  ModuleFixture f;
  auto sim = profile("mqsim", "Simulator");
  sim.sim = true;
  save(f, {profile("plant", "Plant broker"), sim});
  auto& m = f.make();
  const auto records = f.front->export_connections();
  ASSERT_EQ(records.size(), 1u) << "the simulator's connection stays home";
  EXPECT_EQ(records[0].id, "plant");
  auto accepted = f.front->check_import(records[0]);
  ASSERT_TRUE(accepted) << accepted.error();
  Frame frame(f.wall);
  // The ids already in use across the shell. With plant among them the import has to choose a
  // different id.
  frame.ids = {"plant", "mbsim"};
  korv::ShellCtx ctx{frame.sites, frame.ids, frame.tags, frame.requests, frame.tab, f.wall, frame.selection, *f.secrets,
                     frame.project_path, false, frame.recording, frame.project_folder};
  auto id = f.front->import_connection(ctx, *accepted, "north");
  ASSERT_TRUE(id) << id.error();
  EXPECT_NE(*id, "plant");
  ASSERT_NE(m.find_profile(*id), nullptr);
  EXPECT_EQ(m.find_profile(*id)->site, "north");
  // The two saved profiles and the imported one. The simulator's profile is in the file although
  // the export left it out.
  EXPECT_EQ(read_connections_json(f.config() / "connections.json").profiles.size(), 3u);
  // While a refusal is set nothing may be written, so the import fails with that text and the list
  // in memory must stay at three, in step with the file.
  m.save_refusal() = "refused";
  EXPECT_EQ(f.front->import_connection(ctx, *accepted, "").error(), "refused");
  EXPECT_EQ(m.profiles().size(), 3u);
}

// A tab's item becomes the name of a folder below the recordings, so it is checked before any load
// begins.
TEST(Interface, RecordingTabRefusesAnItemThatIsNoFolderNameAndLoadsOnce) {
  ModuleFixture f;
  auto& m = f.make();
  vantry::HeadlessUi ui;
  Frame frame(f.wall);
  korv::ShellCtx ctx{frame.sites, frame.ids, frame.tags, frame.requests, frame.tab, f.wall, frame.selection, *f.secrets,
                     frame.project_path, false, frame.recording, frame.project_folder};
  // None of these four names a folder directly inside the recordings: two are relative steps, one
  // has a separator and one is empty.
  for (const char* item : {"..", ".", "a/b", ""}) {
    korv::TabRef tab = korv::TabRef::make("recording");
    tab.item = item;
    tab.kind = korv::kind_mqtt;
    ui.frame([&] { f.front->tab_body({}, tab, ctx); });
    EXPECT_NE(vantry::kit_find_text("not a recording folder name"), nullptr) << item;
  }
  // A refused item must not start a load or leave an entry behind.
  EXPECT_TRUE(m.recording_loads().empty());
  korv::TabRef tab = korv::TabRef::make("recording");
  tab.item = "missing-20260301-090507";
  tab.kind = korv::kind_mqtt;
  // Drawing the tab is what starts the load, so the first frame can show nothing but the reading
  // note.
  ui.frame([&] { f.front->tab_body({}, tab, ctx); });
  EXPECT_NE(vantry::kit_find_text("Reading missing-20260301-090507"), nullptr);
  // Waits at most 200 times 10 ms, about 2 s. The load runs on another thread, and update is what
  // takes its result over.
  for (int i = 0; i < 200 && std::holds_alternative<RecordingLoading>(m.recording_loads().begin()->second); ++i) {
    std::this_thread::sleep_for(10ms);
    f.update();
  }
  ui.frame([&] { f.front->tab_body({}, tab, ctx); });
  EXPECT_NE(vantry::kit_find_text("This recording did not open"), nullptr);
  // The tab was drawn twice, before and after the result; a second entry would mean that drawing
  // starts a new load.
  EXPECT_EQ(m.recording_loads().size(), 1u);
}

// Each reason to repaint asks for its own delay, so the test removes the scan first and then adds
// one reason at a time.
TEST(Interface, RepaintCadence) {
  ModuleFixture f;
  save(f, {profile("a")});
  auto& m = f.make();
  // The time ends in 250 ms, so the next whole second is 750 ms away. The 2 ms added to it bring
  // the repaint just past that second and not just before.
  f.wall = 1'772'355'907'250;
  f.update();
  EXPECT_TRUE(f.gui.afters.empty() || f.gui.afters.back() >= 500ms) << "only the scan's half second";
  add_session(*f.engine.shared, "a", PhaseTag::Connected);
  f.gui.afters.clear();
  // Drops the running scan and marks it as done just now, so that it asks for no repaint and the
  // session's delay stands alone.
  m.rec_scan_rx().reset();
  m.last_scan() = f.mono;
  f.update();
  ASSERT_EQ(f.gui.afters.size(), 1u);
  EXPECT_NEAR(std::chrono::duration<double>(f.gui.afters[0]).count(), 0.75 + 0.002, 0.001) << "the next whole second";
  // An active recording, even a pending one, adds a second delay of half a second, again with 2 ms
  // on top: 0.502 s.
  m.active_recording() = ActiveRecording{"a", f.mono, f.wall, true};
  f.gui.afters.clear();
  f.update(std::string("a"));
  ASSERT_EQ(f.gui.afters.size(), 2u);
  EXPECT_NEAR(std::chrono::duration<double>(f.gui.afters[1]).count(), 0.502, 0.001) << "half a second while recording";
}

// The start command carries no address; the simulator reports where it listens later, through the
// shared state. Everything about its connection has to wait for that.
TEST(Simulator, TheBoundAddressSavesRevealsAndOpensTheSimulatorPage) {
  ModuleFixture f;
  auto& m = f.make();
  f.update();
  std::vector<korv::WorkbenchRequest> shell;
  std::vector<MqttUiRequest> list{ui_request::StartSimulator{}};
  m.handle_ui_requests(shell, list);
  // Remembers across frames that a connection is to follow. The update before the address arrives
  // leaves it set and reveals nothing.
  EXPECT_TRUE(m.sim_connect_pending());
  EXPECT_TRUE(requests_of<korv::request::RevealConnection>(f.update()).empty()) << "no address yet";
  // Plays the engine's part by reporting the bound address; the next update finds it.
  f.engine.shared->publish([](MqttSharedModel& model) {
    model.sim_status.emplace();
    model.sim_status->address_host = "127.0.0.1";
    model.sim_status->address_port = 40123;
  });
  const auto requests = f.update();
  EXPECT_FALSE(m.sim_connect_pending());
  std::vector<std::size_t> order;
  // Other requests may come in the same frame, so only the positions of these two are noted and
  // their order compared.
  for (std::size_t i = 0; i < requests.size(); ++i) {
    if (std::holds_alternative<korv::request::RevealConnection>(requests[i])) {
      EXPECT_EQ(std::get<korv::request::RevealConnection>(requests[i]).connection, "mqsim");
      order.push_back(i);
    }
    if (std::holds_alternative<korv::request::OpenTab>(requests[i])) {
      EXPECT_EQ(std::get<korv::request::OpenTab>(requests[i]).tab, mqtt_page_key(PageKind::sim, "mqsim"));
      order.push_back(i);
    }
  }
  ASSERT_EQ(order.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<korv::request::RevealConnection>(requests[order[0]])) << "reveal, then the page";
  const MqttProfile* sim = m.find_profile("mqsim");
  ASSERT_NE(sim, nullptr);
  // The URL uses the host name, while the address that was really bound goes into the override.
  // The name can be looked up to a different address than the one the simulator listens on.
  EXPECT_EQ(sim->url, "mqtt://localhost:40123");
  ASSERT_TRUE(sim->broker_address_override);
  EXPECT_EQ(sim->broker_address_override->port, 40123);
  auto saved = read_connections_json(f.config() / "connections.json");
  ASSERT_EQ(saved.profiles.size(), 1u);
  EXPECT_EQ(saved.profiles[0].url, "mqtt://localhost:40123");
  // The port belongs to this run of the simulator, so the override would be out of date after a
  // restart.
  EXPECT_FALSE(saved.profiles[0].broker_address_override) << "the override stays in memory";
  const auto connects = f.engine.of<cmd::Connect>(1);
  ASSERT_EQ(connects.size(), 1u);
  EXPECT_EQ(connects[0].conn, "mqsim");
  EXPECT_EQ(connects[0].config.port, 40123);

  // A second start while it runs connects the simulator's connection instead of starting.
  m.handle_ui_requests(shell, list = {ui_request::StartSimulator{}});
  EXPECT_EQ(f.engine.of<cmd::StartSimulator>().size(), 1u);
  EXPECT_EQ(f.engine.of<cmd::Connect>(2).size(), 2u);
}

// The jobs are plain functions that take the secret store. The test runs them on its own thread,
// one after another, so the order of the results is fixed.
TEST(Workers, ConnectJobsReadThePasswordOpenTheSessionAndReport) {
  FakeEngine fake;
  auto started = fake.starter()(std::make_shared<mqtt::engine::MqttSharedState>(), {}, {});
  ASSERT_TRUE(started);
  auto link = std::make_shared<EngineLink>(std::move(*started), fake.shared);
  korv::MemorySecrets secrets;
  // The password is stored under the connection's id, so it can be found only by the job for a.
  ASSERT_TRUE(secrets.write("mqtt/a/password", "pw"));
  auto [tx, rx] = Channel<JobResult>::make();
  auto u = profile("a");
  u.identity = Username{"korv-ops"};
  connect_job(tx, "a", u, link)(secrets);
  connect_job(tx, "b", profile("b"), link)(secrets);
  // Without a link there is nothing to send the connect to, but the read must still be reported or
  // the waiting side would never hear back.
  connect_job(tx, "c", profile("c"), nullptr)(secrets);
  read_password_job(tx, "a")(secrets);
  std::vector<JobResult> results;
  // Empties the channel without waiting. The value is reset after each move, so that no moved-from
  // result is left in place for the next poll.
  for (std::optional<JobResult> r; rx.poll(r) == Channel<JobResult>::Poll::ready; r.reset()) results.push_back(std::move(*r));
  ASSERT_EQ(results.size(), 4u);
  EXPECT_EQ(std::get<SecretRead>(results[0]).password, mqtt::engine::SecretBytes(std::string("pw")));
  EXPECT_FALSE(std::get<SecretRead>(results[1]).password) << "nothing saved: no text";
  EXPECT_EQ(std::get<SecretRead>(results[2]).connection, "c") << "without an engine the read is still reported";
  EXPECT_TRUE(std::get<SecretRead>(results[3]).password);
  const auto connects = fake.of<cmd::Connect>(2);
  ASSERT_EQ(connects.size(), 2u) << "c had no engine";
  EXPECT_EQ(connects[0].conn, "a");
  ASSERT_TRUE(connects[0].config.password);
  EXPECT_EQ(connects[0].config.password->reveal(), "pw");
  EXPECT_FALSE(connects[1].config.password);
  // After the stop the link is still there, since jobs may hold it, but it must take no more
  // commands.
  link->stop();
  link->send(cmd::ClearPackets{"a"});
  EXPECT_TRUE(fake.of<cmd::ClearPackets>().empty()) << "a command after the stop is dropped";

  // A job queued after the receiver went away still runs; its result is dropped.
  { auto gone = std::move(rx); }
  // Sending into a channel without a receiver must be harmless, because a job can still be queued
  // when the module is torn down. Getting past this line is the check.
  read_password_job(tx, "a")(secrets);
}

// A secret store that refuses every read.
class RefusingSecrets final : public korv::SecretBackend {
 public:
  std::string describe() const override { return "RefusingSecrets"; }
  // An error, unlike an empty result, which would mean that no password is saved; the module has
  // to tell the user about the first case only.
  std::expected<std::optional<std::string>, std::string> read(std::string_view) override {
    return std::unexpected(std::string("the keyring is locked"));
  }
  std::expected<void, std::string> write(std::string_view, std::string_view) override { return {}; }
  std::expected<void, std::string> delete_(std::string_view) override { return {}; }
  std::optional<korv::SecretBackendKind> kind() const override { return korv::SecretBackendKind::Keychain; }
};

// A locked store must not block the connection: the session opens without a password, and the
// reason arrives as a notice on a later frame.
TEST(Workers, AFailedPasswordReadIsShownAndTheConnectionStillOpensWithoutIt) {
  ModuleFixture f;
  // The store is replaced before make(), so that the module and its worker use this one.
  f.secrets = std::make_shared<RefusingSecrets>();
  auto u = profile("u");
  u.identity = Username{"korv-ops"};
  save(f, {u});
  auto& m = f.make();
  f.update();
  // The worker is started by the first update. Without it the read would not go through the job
  // that this test is about.
  ASSERT_TRUE(m.job_tx());
  ASSERT_TRUE(m.connect_profile("u"));
  const auto connects = f.engine.of<cmd::Connect>(1);
  ASSERT_EQ(connects.size(), 1u);
  EXPECT_FALSE(connects[0].config.password);
  std::vector<korv::WorkbenchRequest> requests;
  // The result comes from the worker, so frames are run until one brings a request, for at most
  // 200 rounds with 2 ms of sleep in each.
  for (int i = 0; i < 200 && requests.empty(); ++i) {
    requests = f.update();
    std::this_thread::sleep_for(2ms);
  }
  ASSERT_EQ(requests.size(), 1u);
  const auto& n = std::get<korv::request::Notice>(requests[0]);
  EXPECT_EQ(n.title, "The saved password could not be read");
  EXPECT_EQ(n.detail, "the keyring is locked");
  // No entry is kept for the failed read, so it cannot pass for a known password later.
  EXPECT_FALSE(m.session_passwords().contains("u"));
}

TEST(Workers, AScanOfAMissingFolderIsEmptyAndALoadThatCannotStartSaysSo) {
  korv_test::TempDir dir("mqtt-ui-scan");
  // A new installation has no recordings folder yet, so a missing one gives an empty list and not
  // an error.
  auto scan = start_recordings_scan(detached_threads(), dir / "missing");
  ASSERT_TRUE(scan);
  std::optional<std::vector<mqtt::engine::MqttRecordingSummary>> list;
  // Polls for about a second at most, 500 times 2 ms; the scan runs on a detached thread.
  for (int i = 0; i < 500 && scan->poll(list) == Channel<std::vector<mqtt::engine::MqttRecordingSummary>>::Poll::waiting; ++i)
    std::this_thread::sleep_for(2ms);
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->empty());
  // Stands for a system that gives out no more threads: the function passed in is never run.
  const ThreadStarter refuse = [](std::string, std::function<void()>) { return false; };
  // A load that cannot start returns nothing, rather than a receiver on which no result would ever
  // arrive.
  EXPECT_FALSE(start_recording_load(refuse, dir.path()));

  ModuleFixture f;
  auto env = f.env();
  env.start_thread = refuse;
  f.make(std::move(env));
  vantry::HeadlessUi ui;
  Frame frame(f.wall);
  korv::ShellCtx ctx{frame.sites, frame.ids, frame.tags, frame.requests, frame.tab, f.wall, frame.selection, *f.secrets,
                     frame.project_path, false, frame.recording, frame.project_folder};
  korv::TabRef tab = korv::TabRef::make("recording");
  tab.item = "e2e-20260301-090507";
  tab.kind = korv::kind_mqtt;
  // The tab has to say why nothing is loading; a reading note here would stay for good.
  ui.frame([&] { f.front->tab_body({}, tab, ctx); });
  EXPECT_NE(vantry::kit_find_text("no thread to read it on"), nullptr);
  f.update();
  EXPECT_FALSE(f.module->job_tx()) << "no secret worker without a thread; the next frame tries again";
}

TEST(Startup, AnEngineThatDoesNotStartAndAnUnreadableFileGiveTwoToastsInOrder) {
  ModuleFixture f;
  std::filesystem::create_directories(f.config());
  // The comma before the closing brace makes this invalid JSON, so the file cannot be read
  // although its version and list are well formed.
  std::ofstream(f.config() / "connections.json") << "{\"version\": 1, \"connections\": [],}";
  auto env = f.env();
  env.start_engine = [](auto, auto, auto) -> std::expected<mqtt::engine::MqttEngineHandle, std::error_code> {
    return std::unexpected(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  f.make(std::move(env));
  auto& m = *f.module;
  const auto problems = f.front->problems();
  // The engine's failure is told by a toast alone; what stays in the Problems list is the
  // unreadable file.
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].title, "Saved MQTT connections could not be read");
  EXPECT_EQ(problems[0].detail, "connections.json");
  EXPECT_EQ(problems[0].severity, korv::Severity::warning);
  ASSERT_EQ(problems[0].more.size(), 2u);
  // The file was renamed and not deleted, so the user can still repair it. That also frees the
  // name connections.json, which is checked at the end.
  EXPECT_TRUE(problems[0].more[0].starts_with("kept as connections.json.broken-")) << "the row names the kept file";
  const auto first = f.update();
  auto notices = requests_of<korv::request::Notice>(first);
  // The engine's notice comes before the file's, and both leave on the first frame.
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0]->title, "MQTT is unavailable");
  EXPECT_TRUE(notices[0]->detail.starts_with("the MQTT engine did not start: ")) << notices[0]->detail;
  EXPECT_EQ(notices[1]->title, "Saved MQTT connections could not be read");
  // The notice gives the place of the error by line and column, which the toast needs because it
  // has no second row to open.
  EXPECT_NE(notices[1]->detail.find(" at line 1 column "), std::string::npos) << notices[1]->detail;
  EXPECT_TRUE(requests_of<korv::request::Notice>(f.update()).empty()) << "first frame only";
  EXPECT_TRUE(f.front->connections().empty());
  EXPECT_FALSE(std::filesystem::exists(f.config() / "connections.json"));
  EXPECT_TRUE(m.connect_profile("x").error() == "no connection x");
}

TEST(Startup, AFileThatCannotBeKeptAsideIsNeverOverwritten) {
  ModuleFixture f;
  // A folder so deep that the file's path fits the system's limit and the kept name's does
  // not: the rename fails, for root too.
  std::filesystem::path folder = f.dir.path();
  while (folder.string().size() < 4096 - 40) folder /= std::string(std::min<std::size_t>(200, 4096 - 40 - folder.string().size()), 'd');
  // The folder's path ends at 4,056 or 4,057 characters. "/connections.json" adds 17, at most
  // 4,074 in all, which still fits. At least 24 more for the kept name go beyond 4,095, the
  // longest path Linux takes before the closing zero byte.
  std::filesystem::create_directories(folder);
  const auto file = folder / "connections.json";
  ASSERT_LT(file.string().size(), 4096u);
  ASSERT_GT(file.string().size() + 24, 4095u);
  // An array that is never closed, so it cannot be parsed; its single character also makes an
  // overwrite easy to see at the end.
  std::ofstream(file) << "[";
  auto env = f.env();
  env.config_folder = folder;
  f.make(std::move(env));
  auto& m = *f.module;
  ASSERT_EQ(f.front->problems().size(), 1u);
  // One line more than when the file is kept aside: its own name, then why the rename failed.
  ASSERT_EQ(f.front->problems()[0].more.size(), 3u);
  EXPECT_EQ(f.front->problems()[0].more[0], "connections.json") << "the row names the file";
  EXPECT_TRUE(f.front->problems()[0].more[1].starts_with("the file could not be kept aside: ")) << f.front->problems()[0].more[1];
  std::vector<korv::WorkbenchRequest> shell;
  // Added in memory, because nothing could be loaded. Without a profile the request would end
  // before it ever tried to save.
  m.profiles().push_back(profile("a"));
  std::vector<MqttUiRequest> list{ui_request::ForgetSubscription{"a", "x"}, ui_request::ForgetSubscription{"gone", "x"}};
  m.handle_ui_requests(shell, list);
  // The first request tries to save and is refused. The second names a connection that does not
  // exist, so there is nothing to save and no notice.
  ASSERT_EQ(shell.size(), 1u) << "a connection that is not saved is left alone";
  EXPECT_EQ(std::get<korv::request::Notice>(shell[0]).title, "Not saved");
  EXPECT_EQ(std::get<korv::request::Notice>(shell[0]).detail, file.string() + " could not be read and was not kept aside");
  // Reads the whole file back: the refused save must have left its one character as it was.
  std::ifstream in(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[");
}

// The dates and folder names below depend on the zone, so it is set to UTC before any of them is
// made.
TEST(Formats, TablesOfTheDisplayFormats) {
  EnvGuard tz("TZ", "UTC");
  tzset();
  using C = std::array<std::uint8_t, 4>;
  const C grey{0x6E, 0x73, 0x80, 255}, gold{0xC9, 0x91, 0x2C, 255};
  // Leading hash signs are dropped however many there are, and the six digits may also stand
  // without one.
  for (const char* t : {"#C9912C", "##C9912C", "C9912C"}) EXPECT_EQ(parse_profile_color(t), gold) << t;
  // Too few or too many characters, letters outside the hexadecimal digits and a minus sign all
  // fall back to grey instead of failing.
  for (const char* t : {"#C9912", "#C9912C00", "#GGGGGG", "#", "", "#+", "#-12345"}) EXPECT_EQ(parse_profile_color(t), grey) << t;
  // The plus sign counts as one of the six characters and is taken as a sign: the number is
  // 0x12345, which gives 01, 23 and 45.
  EXPECT_EQ(parse_profile_color("#+12345"), (C{0x01, 0x23, 0x45, 255}));
  // A name written with spaces around the equals sign is not recognised and comes back whole; the
  // next line shows the form that is, with its CN= kept.
  EXPECT_EQ(dn_common_name("O=Plant, CN = broker"), "O=Plant, CN = broker");
  EXPECT_EQ(dn_common_name("O=Plant, CN=broker.plant.example"), "CN=broker.plant.example");
  EXPECT_EQ(korv::group_digits(18446744073709551615ull), "18,446,744,073,709,551,615");
  EXPECT_EQ(date_ms(1'772'355'907'000), "2026-03-01");
  // The space and the slash each become a hyphen, so the connection's id yields a single folder
  // name.
  EXPECT_EQ(recording_folder_name("line A/1", 1'772'355'907'000), "line-A-1-20260301-090507");
  // Letters beyond ASCII and the underscore are kept; the full stop is what turns into a hyphen.
  EXPECT_EQ(sanitise_folder_part("k\xC3\xBChl_1.\xE2\x91\xA0"), "k\xC3\xBChl_1-\xE2\x91\xA0");
  const auto form = new_profile_with_defaults("north");
  EXPECT_EQ(form.texts.site, "north");
  EXPECT_EQ(form.texts.color, "#C9912C");
  EXPECT_EQ(form.texts.session_expiry, "3600");
  EXPECT_EQ(form.texts.keep_alive, "60");
  EXPECT_EQ(form.texts.will_payload.size(), 17u);
  EXPECT_EQ(form.texts.receive_maximum, "64");
  EXPECT_EQ(form.texts.maximum_packet_size, "1048576");
  EXPECT_EQ(form.texts.topic_alias_maximum, "10");
  EXPECT_EQ(form.texts.tls_min, "1.2");
  EXPECT_TRUE(form.switches.clean && form.switches.tls_verify && !form.switches.will_on && form.switches.will_retain);
  EXPECT_EQ(form.version, mqtt::MqttVersion::V5);
  ASSERT_EQ(form.subs.size(), 1u);
  EXPECT_EQ(form.subs[0].filter, "#");
  EXPECT_EQ(form.subs[0].note, "everything this client may see");
  // The alternatives of PageState must stand in the order of PageKind, since the index of the
  // default state is expected to equal the kind's number.
  for (int k = 0; k <= 6; ++k)
    EXPECT_EQ(default_page_state(static_cast<PageKind>(k)).index(), static_cast<std::size_t>(k));
}

TEST(Formats, ConnectionDialogFromAProfileAndForANewConnection) {
  ModuleFixture f;
  auto a = profile("a");
  // Zero is a real setting and must appear as "0"; treating it as unset would show the default
  // 3600.
  a.session_expiry_s = 0;
  save(f, {a});
  auto& m = f.make();
  m.open_connection_dialog(std::string_view("a"), std::nullopt);
  const auto& edit = std::get<MqttConnectionForm>(*m.dialog());
  EXPECT_EQ(edit.editing, "a");
  EXPECT_EQ(edit.texts.session_expiry, "0");
  EXPECT_EQ(edit.texts.tls_min, "1.2") << "no TLS keeps the default minimum";
  // Opening the form again replaces the one that edit refers to, so the checks from here on fetch
  // the dialog anew.
  m.open_connection_dialog(std::nullopt, std::nullopt);
  // No site was given, and the form proposes that of the one saved profile.
  EXPECT_EQ(std::get<MqttConnectionForm>(*m.dialog()).texts.site, "bench");
  EXPECT_FALSE(std::get<MqttConnectionForm>(*m.dialog()).editing);
}

TEST(SharedQueries, TablesOfTheReads) {
  mqtt::engine::MqttSharedState shared;
  // Without a recorder entry there is no status at all, which callers can tell from one that
  // failed.
  EXPECT_FALSE(mqtt::engine::session_status(shared, "a"));
  {
    auto status = std::make_shared<mqtt::engine::MqttRecordingStatus>();
    // A number outside the known phases must read as Failed, so that callers have no unknown phase
    // to deal with.
    status->phase.store(static_cast<mqtt::engine::RecorderPhase>(7));
    // Set as a path, but the copy gives just the last part, the name by which recordings are
    // listed.
    status->set_folder("/x/y/a-1");
    status->packets = 5;
    shared.recorders.entries["a"].status = status;
  }
  auto copy = mqtt::engine::session_status(shared, "a");
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->phase, mqtt::engine::RecorderPhase::Failed);
  EXPECT_EQ(copy->folder, "a-1");
  EXPECT_EQ(copy->packets, 5u);
  EXPECT_FALSE(copy->writer_note);

  mqtt::engine::MqttSessionRecord s;
  const std::int64_t now = 1'000'000;
  // The window is 30 s and open at its old end: an arrival exactly 30,000 ms old is out, one at
  // 29,999 ms is in, and one in the future does not count. That leaves one in 30 s.
  s.topics["t"].arrivals = {now - 30'000, now - 29'999, now + 1};
  EXPECT_DOUBLE_EQ(mqtt::engine::topic_rate_per_s(s, now), 1.0 / 30);
  std::deque<std::int64_t> full;
  // The 200 arrivals are 50 ms apart, from 9,950 ms ago until now. Dividing 200 by the whole
  // window would give 6.7 a second, so a full ring is measured over the time it really spans: 199
  // gaps in 9.95 s make 20.
  for (int i = 0; i < 200; ++i) full.push_back(now - 9950 + i * 50);  // 20 a second for 10 s
  EXPECT_NEAR(mqtt::engine::arrival_rate(full, now, 30'000), 20.0, 1e-9) << "a full ring does not saturate at 6.7/s";
  // With 199 entries the ring is not full, so nothing has been pushed out and the count over the
  // whole 30 s is right: about 6.6 a second.
  full.pop_front();
  EXPECT_NEAR(mqtt::engine::arrival_rate(full, now, 30'000), 199.0 / 30, 1e-9) << "below capacity: the count";

  std::vector<mqtt::engine::SubscriptionRow> rows(3);
  rows[0].filter = "a/+";
  // For a shared subscription the part after the group, a/#, is what has to match.
  rows[1].filter = "$share/g/a/#";
  // A hash sign is allowed only as the last level, so this filter matches nothing.
  rows[2].filter = "a/#/b";
  auto matched = mqtt::engine::matching_subscriptions(rows, "a/x");
  ASSERT_EQ(matched.size(), 2u);
  EXPECT_EQ(matched[0], &rows[0]);
  EXPECT_EQ(matched[1], &rows[1]);

  struct Case {
    bool compare;
    const char* name;
    std::optional<std::string> requested, granted;
    // Decides the case where nothing was requested but the broker sent a value: with it the
    // verdict is broker_alone, without it the value passes as requested.
    bool allow;
    mqtt::engine::NegotiationVerdict verdict;
    const char* in_effect;
  };
  using V = mqtt::engine::NegotiationVerdict;
  // The value in effect follows one rule in all cases: what the broker granted, else what was
  // requested, else the fallback "fb". This holds for rows that are not compared as well, where
  // the verdict says nothing about a difference such as 1 against 0.
  const Case cases[] = {
      {false, "Clean Start", "1", "0", false, V::not_compared, "0"}, {false, "Keep Alive", "60", std::nullopt, false, V::not_compared, "60"},
      {false, "Keep Alive", std::nullopt, std::nullopt, false, V::not_compared, "fb"},
      {true, "x", std::nullopt, std::nullopt, false, V::neither_sent, "fb"},
      {true, "x", "1", std::nullopt, false, V::as_requested, "1"}, {true, "x", std::nullopt, "2", true, V::broker_alone, "2"},
      {true, "x", std::nullopt, "2", false, V::as_requested, "2"}, {true, "x", "2", "2", false, V::as_requested, "2"},
      {true, "x", "1", "2", false, V::changed, "2"},
  };
  for (const auto& c : cases) {
    auto row = mqtt::engine::negotiation_row(c.compare, c.name, c.requested, c.granted, "fb", c.allow);
    EXPECT_EQ(row.verdict, c.verdict) << c.name << " " << static_cast<int>(c.verdict);
    EXPECT_EQ(row.in_effect, c.in_effect) << c.name;
  }

  // Two rows share id 9. The later one in the list must be found, so the search cannot stop at the
  // first match from the front; an unknown id gives null.
  s.publish_rows.resize(2);
  s.publish_rows[0].row_id = 9;
  s.publish_rows[1].row_id = 9;
  EXPECT_EQ(mqtt::engine::session_find_by_key(s, 9), &s.publish_rows[1]) << "the newer of two";
  EXPECT_EQ(mqtt::engine::session_find_by_key(s, 8), nullptr);
}

}  // namespace
