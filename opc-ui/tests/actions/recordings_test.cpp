// The recordings list's texts and the recording control against a fake engine and clocks.
#include <limits>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "fake_engine.hpp"
#include "actions/recording_control.hpp"
#include "views/recordings/list.hpp"
#include "views/recordings/viewer.hpp"

namespace opc::ui {
namespace {

using testing::FakeEngine;

constexpr std::int64_t day = 86400000;
// 2026-10-13 (a Tuesday) 18:00 UTC.
constexpr std::int64_t now_ms = 1791914400000;
// The cases count from the start of the current UTC day, 18 hours before now_ms, because the text
// depends on calendar days and not on hours elapsed.
constexpr std::int64_t midnight = now_ms - 18 * 3600000;

// The current day reads "Today", and up to six days back a weekday is enough. Seven days back
// would be Tuesday again, the same name as today, so the full date is used from there on, and for
// tomorrow too. The last case lies 1 ms before 1601, where DateTime begins, and gives no text.
TEST(RecordingRows, WhenTexts) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {midnight + 14 * 3600000 + 2 * 60000, "Today, 14:02"},
      {midnight - day + 15 * 3600000 + 30 * 60000, "Mon, 15:30"},
      {midnight - 6 * day, "Wed, 00:00"},
      {midnight - 7 * day + 9 * 3600000, "2026-10-06 09:00"},
      {midnight + day + 60000, "2026-10-14 00:01"},
      {-11644473600001, ""},
  };
  for (const auto& [started, text] : cases) EXPECT_EQ(recording_when_text(started, now_ms), text) << started;
}

TEST(RecordingRows, RowFields) {
  RecordingInfo info;
  info.folder = "/r/line1-2610131402";
  // 4299161 / 1048576 is 4.1, so the size is counted in binary megabytes; decimal ones would give
  // 4.3.
  info.size = 4299161;
  info.manifest.server = "line1";
  info.manifest.started_ms = static_cast<std::uint64_t>(now_ms - 60000);
  info.manifest.values = 120;
  info.manifest.dropped_values = 3;
  info.manifest.dropped_chunks = 2;
  // With no name in the manifest the title is the folder's last part, and with no end time the
  // duration reads "not saved". Dropped values and chunks are added up: 3 + 2 = 5.
  RecordingRow row = recording_row(info, now_ms);
  EXPECT_EQ(row.title, "line1-2610131402");
  EXPECT_EQ(row.duration, "not saved");
  EXPECT_EQ(row.size, "4.1 MB");
  EXPECT_EQ(row.dropped, 5u);
  EXPECT_TRUE(row.incomplete);
  // An end 10 ms before the start. The fields are unsigned, so a plain subtraction would wrap to a
  // huge length; the row must say 0 s.
  info.manifest.ended_ms = info.manifest.started_ms - 10;
  info.manifest.state = RecordingState::Complete;
  // These bytes are not valid UTF-8. The manifest's name is used for the title before the folder
  // is.
  info.folder = "/r/\xFF\xFE";
  info.manifest.name = "named";
  row = recording_row(info, now_ms);
  EXPECT_EQ(row.duration, "0 s");
  EXPECT_EQ(row.title, "named");
  EXPECT_FALSE(row.incomplete);
}

// Broken metadata may name any 64-bit times: the list and the recording's page give the same
// length, never a negative one, and never more than the whole DateTime range.
TEST(RecordingRows, TheListAndThePageAgreeOnTheLengthOfBrokenTimes) {
  constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
  // Taken as signed times, top is -1 and 2^63 is the lowest int64. The third and the last case
  // would therefore overflow a signed subtraction: lowest minus 1, and highest minus -1. The upper
  // limit of 73624104 h is 3067671 days, the years 1601 to 9999.
  const struct {
    std::uint64_t started, ended;
    const char* length;
  } cases[] = {
      {1000, 61000, "1 min"},
      {5, (std::uint64_t{1} << 63) + 10, "0 s"},  // the end lies before the start as a time
      {1, std::uint64_t{1} << 63, "0 s"},
      {top, std::uint64_t{1} << 62, "73624104 h 00 min"},
      {top, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()), "73624104 h 00 min"},
  };
  for (const auto& c : cases) {
    RecordingView view;
    view.info.folder = "/r/broken";
    view.info.manifest.server_name = "Line 1 bench";
    view.info.manifest.started_ms = c.started;
    view.info.manifest.ended_ms = c.ended;
    EXPECT_EQ(recording_row(view.info, now_ms).duration, c.length) << c.started << " " << c.ended;
    // The summary is built from the same view as the row, so a limit applied in only one of the
    // two functions fails here.
    EXPECT_EQ(recording_summary_text(view),
              fmt::format("Line 1 bench \xC2\xB7 {} \xC2\xB7 0 values \xC2\xB7 0 messages \xC2\xB7 0 B \xC2\xB7 "
                          "read-only",
                          c.length))
        << c.started << " " << c.ended;
  }
}

TEST(RecordingLoads, AnswersAndPruning) {
  LoadedRecordings loads;
  auto [view_tx, view_rx] = make_channel<RecordingLoad>();
  auto [error_tx, error_rx] = make_channel<RecordingLoad>();
  auto [gone_tx, gone_rx] = make_channel<RecordingLoad>();
  // wait_tx has to live to the end of the test. Were it dropped, /r/d would count as a reader that
  // stopped, not as one still loading.
  auto [wait_tx, wait_rx] = make_channel<RecordingLoad>();
  loads.emplace("/r/a", RecordingLoading{std::move(view_rx)});
  loads.emplace("/r/b", RecordingLoading{std::move(error_rx)});
  loads.emplace("/r/c", RecordingLoading{std::move(gone_rx)});
  loads.emplace("/r/d", RecordingLoading{std::move(wait_rx)});
  view_tx.send(RecordingLoad{RecordingView{}});
  error_tx.send(RecordingLoad{std::string("/r/b: no such folder")});
  { auto ended = std::move(gone_tx); }
  // One poll replaces each finished entry in place: a view becomes RecordingLoaded, a string
  // becomes RecordingFailed with that text, and a closed channel becomes RecordingFailed with a
  // text of the poll's own. An open, empty channel is left loading.
  poll_recording_loads(loads);
  EXPECT_TRUE(std::holds_alternative<RecordingLoaded>(loads.at("/r/a")));
  EXPECT_EQ(std::get<RecordingFailed>(loads.at("/r/b")).text, "/r/b: no such folder");
  EXPECT_EQ(std::get<RecordingFailed>(loads.at("/r/c")).text, "the reader stopped before it finished");
  EXPECT_TRUE(std::holds_alternative<RecordingLoading>(loads.at("/r/d")));
}

// Letters are lowered, and the space and the slash each become a dash. Dashes already in the id
// stay, even doubled. The two bytes of a leading é leave nothing behind, and an id with nothing
// usable falls back to "server".
TEST(RecordingControlNames, SlugsAndFolders) {
  const std::pair<const char*, const char*> slugs[] = {
      {"Line 4/B", "line-4-b"}, {"  ", "server"}, {"a--b", "a--b"}, {"\xC3\xA9nit", "nit"}, {"wtp-backwash", "wtp-backwash"}};
  for (const auto& [id, slug] : slugs) EXPECT_EQ(recording_slug(id), slug) << id;
  const auto wall = std::chrono::system_clock::time_point{} + std::chrono::milliseconds(1791554520000);  // 2026-10-09 14:02
  // The suffix is year, month, day, hour and minute with two digits each. It has no seconds, so
  // the name alone does not tell apart two starts in one minute.
  EXPECT_EQ(recording_folder_name("wtp-backwash", wall), "wtp-backwash-2610091402");
}

// Each call of run_recording_control stands for one GUI frame. The requests pile up across calls,
// so the counts below cover everything a test has sent so far.
struct ControlTest : ::testing::Test {
  FakeEngine engine;
  RecordingControl control;
  LiveModel model;
  std::vector<korv::WorkbenchRequest> requests;
  RecordingFrame frame;
  std::chrono::system_clock::time_point wall = std::chrono::system_clock::time_point{} + std::chrono::hours(500000);
  void SetUp() override {
    LiveConnection c;
    c.id = "line1";
    c.name = "Line 1 bench";
    SubscriptionModel sub;
    SubscriptionRow a, b;
    a.node = NodeId::string(2, "A");
    a.unit = "%";
    // B is left without a unit on purpose: it must not appear among the units sent with the start.
    b.node = NodeId::string(2, "B");
    sub.rows = {a, b};
    c.subscriptions = {sub};
    model.connections = {c};
    // The frame holds pointers to the fixture's own members, so a test can change or reassign the
    // engine and the model later without wiring them up again.
    frame.engine = &engine;
    frame.model = &model;
    frame.root = "/rec";
    frame.wall_clock = [this] { return wall; };
    frame.requests = &requests;
    control.wanted = "line1";
  }
  std::vector<korv::request::Notice> notices() const {
    std::vector<korv::request::Notice> out;
    for (const auto& r : requests) {
      if (const auto* n = std::get_if<korv::request::Notice>(&r)) out.push_back(*n);
    }
    return out;
  }
  // Counts the ToggleRecording requests. The control sends one when it refuses and one when a
  // recording ends, and a second one for the same event would show up here.
  std::size_t toggles() const {
    std::size_t n = 0;
    for (const auto& r : requests) n += std::holds_alternative<korv::request::ToggleRecording>(r);
    return n;
  }
};

TEST_F(ControlTest, EachRefusalOnce) {
  struct Case {
    std::function<void()> arrange;
    const char* text;
  };
  // The fourth case arranges nothing, because a fresh engine has no session for line1. The last
  // one has a session whose connection is only reconnecting, which is not enough to record.
  const std::vector<Case> cases = {
      {[&] { frame.engine = nullptr; }, "The fixture has no session to record. Run without OPC_UI_FIXTURE."},
      {[&] {
         frame.root.clear();
         frame.root_unavailable = "Permission denied";
       },
       "No folder for recordings could be made: Permission denied."},
      {[&] { engine.is_running = false; }, "The engine is not running."},
      {[] {}, "line1 has no session to record."},
      {[&] {
         engine.sessions["line1"] = ConnId{1};
         engine.connection(1).state = state_reconnecting;
       },
       "Connect to the server first: a recording needs a live session."},
  };
  for (const Case& c : cases) {
    // All state goes back to the start before each case, and arrange runs after that, so no case
    // inherits the fault set up by an earlier one.
    engine = FakeEngine{};
    frame.engine = &engine;
    frame.root = "/rec";
    frame.root_unavailable.clear();
    control = RecordingControl{};
    control.wanted = "line1";
    requests.clear();
    c.arrange();
    run_recording_control(control, frame);
    // The second frame has the same selection and the same fault. The settled id must keep it from
    // adding another notice or toggle.
    run_recording_control(control, frame);
    ASSERT_EQ(notices().size(), 1u) << c.text;
    EXPECT_EQ(notices()[0].title, "Cannot record");
    EXPECT_EQ(notices()[0].detail, c.text);
    EXPECT_EQ(toggles(), 1u);
    EXPECT_EQ(control.settled, "line1");
  }
}

TEST_F(ControlTest, StartFollowAndSave) {
  engine.sessions["line1"] = ConnId{1};
  engine.connection(1);
  run_recording_control(control, frame);
  const auto starts = engine.posted_of<cmd::StartRecording>();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].server, "line1");
  // Only A is sent, since B has no unit.
  EXPECT_EQ(starts[0].units, (std::vector<std::pair<NodeId, std::string>>{{NodeId::string(2, "A"), "%"}}));
  EXPECT_EQ(notices().back().title, "Recording Line 1 bench");
  // The engine's status, losing data while it runs: warned once.
  RecordingStatusCopy status;
  // The status has to carry the start time the control remembers, or it would be taken for that of
  // an earlier recording and ignored.
  status.started = control.recording->started_wall;
  status.dropped_values = 3;
  engine.recordings[1] = status;
  run_recording_control(control, frame);
  run_recording_control(control, frame);
  EXPECT_EQ(notices().back().title, "The recording is losing data");
  // Two notices after three frames: the start and a single warning, though the loss was still
  // there in the last frame.
  EXPECT_EQ(notices().size(), 2u);
  // The session drops: the recording is followed by its number and ends with the engine.
  engine.sessions.clear();
  engine.connection(1).state = state_closed;
  run_recording_control(control, frame);
  EXPECT_EQ(engine.posted_of<cmd::StopRecording>().size(), 1u);
  engine.recordings[1].state = RecordingProgress::Saved;
  run_recording_control(control, frame);
  EXPECT_FALSE(control.recording);
  EXPECT_EQ(notices().back().title, "Recording saved with gaps");
  // The 3 comes from the engine's last status. No chunks were set as dropped, yet they are named
  // as 0.
  EXPECT_EQ(notices().back().detail, "3 values and 0 chunks did not fit in the writer's queue.");
  EXPECT_EQ(toggles(), 1u);
}

// The engine's stored state is read once by name; a number past its list is a failure.
TEST(RecordingProgressOfEngine, EachStateAndPastTheList) {
  using enum RecordingProgress;
  // The stored number is a plain byte, so values without a state of their own must be handled: 5
  // and 255 become Failed just like 4.
  const std::pair<std::uint8_t, RecordingProgress> cases[] = {{0, Starting}, {1, Running}, {2, Saving},  {3, Saved},
                                                              {4, Failed},   {5, Failed},  {255, Failed}};
  for (const auto& [number, progress] : cases) {
    EXPECT_EQ(recording_progress(number), progress) << int(number);
    // Saving still counts as recording, so a control that follows the state does not let go before
    // Saved or Failed.
    EXPECT_EQ(still_recording(progress), number <= 2) << int(number);
  }
}

TEST_F(ControlTest, GivesUpAfterFiveSeconds) {
  engine.sessions["line1"] = ConnId{1};
  engine.connection(1);
  frame.gui_now = 10;
  run_recording_control(control, frame);
  ASSERT_TRUE(control.recording);
  // A status left from an earlier recording does not count.
  RecordingStatusCopy old;
  // Just one less than the remembered start is enough to make the status foreign. If it were
  // accepted, its Saved state would end the new recording at once.
  old.started = control.recording->started_wall - 1;
  old.state = RecordingProgress::Saved;
  engine.recordings[1] = old;
  // The recording began at 10, and exactly five seconds later it is still waited for. Only more
  // than five, as at 15.01, gives it up.
  frame.gui_now = 15;
  run_recording_control(control, frame);
  EXPECT_TRUE(control.recording);
  frame.gui_now = 15.01;
  run_recording_control(control, frame);
  EXPECT_FALSE(control.recording);
  EXPECT_EQ(notices().back().title, "The recording did not start");
  EXPECT_EQ(notices().back().detail, "The engine did not take it: the session may have ended.");
  // Settled: not started again while the selection stays.
  run_recording_control(control, frame);
  EXPECT_EQ(engine.posted_of<cmd::StartRecording>().size(), 1u);
}

TEST_F(ControlTest, UnitPairsOfTwoLists) {
  std::vector<SubscriptionModel> second(1);
  SubscriptionRow c;
  c.node = NodeId::string(2, "C");
  c.unit = "bar";
  second[0].rows = {c};
  // Pairs come in list order, the first list before the second, and B is skipped here as well
  // because its unit is empty.
  EXPECT_EQ(item_unit_pairs(model.connections[0].subscriptions, &second),
            (std::vector<std::pair<NodeId, std::string>>{{NodeId::string(2, "A"), "%"}, {NodeId::string(2, "C"), "bar"}}));
}

}  // namespace
}  // namespace opc::ui
