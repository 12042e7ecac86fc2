// The engine loop with fake session tasks: dispatch and its messages, the simulator commands,
// recordings, the bounded lists, posting after the stop, and the shutdown budgets.
#include <gtest/gtest.h>

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "korv/exit_wait.hpp"
#include "korv/log.hpp"
#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "openssl_certs.hpp"
#include "opc/engine/engine_tasks.hpp"
#include "opc/engine/handle.hpp"
#include "opc/engine/shared.hpp"
#include "opc/pki/certificate_files.hpp"
#include "opc/pki/trust_check.hpp"
#include "opc/recording/recorder.hpp"

using namespace opc;
using namespace std::chrono_literals;

namespace {

// The process's log, in a file of its own; each test reads what was logged after its mark.
class TestLog {
 public:
  // The log object is built on the first call, which also installs the process's logger. Tests
  // that check log text therefore call since_mark() as their first step: it puts the logger in
  // place before an engine starts and throws away what earlier tests wrote.
  static TestLog& get() {
    static TestLog log;
    return log;
  }
  // Reading moves the mark to the end of the file, so the same text is not returned twice. A
  // missing file counts as empty.
  std::string since_mark() {
    std::string all = std::filesystem::exists(path_) ? korv_test::read_file(path_) : std::string();
    // substr throws when its start lies past the end, so the mark is clamped in case the file is
    // shorter than at the last read.
    std::string fresh = all.substr(std::min(mark_, all.size()));
    mark_ = all.size();
    return fresh;
  }

 private:
  TestLog() : dir_("opc-engine-log"), path_(dir_ / "korvel.log") {
    korv::install_logger(*korv::LogFilter::parse("info"), path_);
  }
  // Must stay declared before path_, because members are initialised in declaration order and
  // path_ is built from this folder.
  korv_test::TempDir dir_;
  std::filesystem::path path_;
  std::size_t mark_ = 0;
};

// The search resumes one character after the last match, so overlapping matches count too: "aa"
// occurs twice in "aaa".
std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A session that marks its record connected and runs until its command channel closes or it is
// cancelled; commands it receives are counted.
struct FakeSessions {
  // Both counters are atomic because the sessions raise them on the engine thread while the test
  // thread polls them.
  std::atomic<int> started{0};
  std::atomic<int> received{0};
  // This flag and never_end are plain bools read on the engine thread, so tests set them before
  // the fixture starts that thread.
  bool end_at_once = false;
  bool never_end = false;
  std::chrono::milliseconds wedge{0};
  std::mutex seen_mutex;
  std::vector<std::string> locale_ids;  // what the last session task was given

  // The session lambda keeps a pointer to this object, and its coroutines go on using it after
  // each wait. Tests declare FakeSessions before EngineFixture so that the engine is stopped
  // before the counters are destroyed. The arguments are taken by value so that they live in the
  // coroutine's frame.
  std::shared_ptr<EngineTasks> tasks() {
    auto t = std::make_shared<EngineTasks>();
    t->session = [this](SessionTaskArgs args) -> asio::awaitable<void> {
      {
        std::lock_guard lock(seen_mutex);
        locale_ids = args.profile.advanced.locale_ids;
      }
      // Raised after the locale ids are stored, so a test that has seen the count may read them.
      // The connected state is written after this line, so a test that depends on that state has
      // to wait for the state itself.
      ++started;
      args.shared->write([&](EngineModel& m, std::uint64_t) {
        if (auto* r = m.find(args.conn)) r->set_state(state_connected);
      });
      if (wedge.count()) std::this_thread::sleep_for(wedge);  // holds the engine thread
      if (end_at_once) co_return;
      asio::steady_timer timer(co_await asio::this_coro::executor);
      for (;;) {
        // With never_end set, a closed command channel is ignored, so the session goes on until
        // the engine cancels or destroys it.
        if (!never_end && args.commands->closed()) co_return;
        while (auto c = args.commands->try_take()) ++received;
        // Waiting on a timer gives the engine thread back between polls, unlike the sleep above,
        // so messages and other sessions are still handled.
        timer.expires_after(5ms);
        co_await timer.async_wait(asio::use_awaitable);
      }
    };
    return t;
  }
};

// Runs a real engine on its own thread, with a PKI store in a temporary folder. The member order
// matters: destruction runs backwards, so the handle goes first, and the repaint callback and the
// folder are still there while the engine shuts down.
struct EngineFixture {
  korv_test::TempDir dir{"opc-engine-test"};
  std::shared_ptr<PkiStore> pki = make_pki_store(dir / "pki", "testhost");
  std::shared_ptr<EngineShared> shared = std::make_shared<EngineShared>();
  std::atomic<int> repaints{0};
  std::unique_ptr<OpcEngineHandle> handle;

  // `before_start` changes the fixture before the engine's thread runs, which then reads it.
  explicit EngineFixture(std::shared_ptr<EngineTasks> tasks = std::make_shared<EngineTasks>(),
                         const std::function<void(EngineFixture&)>& before_start = {}) {
    (void)pki_store_dirs(pki->root);
    if (before_start) before_start(*this);
    auto started = OpcEngineHandle::start({shared, pki, [this] { ++repaints; }, std::move(tasks)});
    EXPECT_TRUE(started.has_value());
    handle = std::move(*started);
  }
  // Returns a copy, so the test can look at the events while the engine goes on adding to the
  // model.
  std::vector<EngineEvent> events() const {
    return shared->read([](const EngineModel& m) { return std::vector<EngineEvent>(m.events.begin(), m.events.end()); });
  }
  // The count is of the events in the model since the fixture was made, not of new ones: after two
  // events have been seen, the next is awaited with wait_events(3). More events than asked for
  // also satisfy it, so tests that allow no extra event check the size as well.
  bool wait_events(std::size_t n) {
    return korv_test::wait_until([&] { return events().size() >= n; }, 5000ms);
  }
  // Empty until the result is stored, which lets tests poll it for arrival.
  std::optional<ResultEntry> result(RequestId id) const {
    return shared->read([&](const EngineModel& m) -> std::optional<ResultEntry> {
      auto it = m.results.find(id);
      if (it == m.results.end()) return std::nullopt;
      return it->second;
    });
  }
  std::optional<ConnectionRecord> record(ConnId conn) const {
    return shared->read([&](const EngineModel& m) -> std::optional<ConnectionRecord> {
      if (auto* r = m.find(conn)) return *r;
      return std::nullopt;
    });
  }
};

// The default timeout lies within 30000 to 86400000 ms and so leaves no adjustment note, while
// 5000 is raised to 30000 and does leave one. The password is a fixed word so that a test can
// search the log for it.
ConnectionProfile profile(std::uint32_t session_timeout = 60000) {
  ConnectionProfile p;
  p.name = "Line 3";
  p.endpoint_url = "opc.tcp://127.0.0.1:4840";
  p.identity = LoginUserName{"op", "secret"};
  p.advanced.session_timeout_ms = session_timeout;
  return p;
}

}  // namespace

// Browse carries a request id and so gets both an event and a failed result, while Disconnect has
// no id and gets just the event.
TEST(EngineDispatch, UndeliverableCommandsGiveAnEventAndAFailedResult) {
  FakeSessions sessions;
  sessions.end_at_once = true;
  EngineFixture f(sessions.tasks());
  // The id is taken before posting, so the test knows under which key to look for the result.
  const RequestId browse = f.handle->ids()->new_request();
  f.handle->post(cmd::Browse{ConnId{7}, browse, NodeId::numeric(0, 85)});
  f.handle->post(cmd::Disconnect{ConnId{7}});
  ASSERT_TRUE(f.wait_events(2));
  auto events = f.events();
  EXPECT_EQ(events[0].error.message, "unknown connection: conn-7");
  EXPECT_EQ(events[0].conn, ConnId{7});
  EXPECT_EQ(events[1].error.message, "unknown connection: conn-7");
  // No wait is needed here: commands are handled in order, and the second event belongs to the
  // Disconnect, so the Browse before it is finished.
  auto r = f.result(browse);
  ASSERT_TRUE(r);
  EXPECT_EQ(std::get<OutcomeFailed>(r->outcome).error, (EngineError{"unknown connection: conn-7", std::nullopt}));
  EXPECT_EQ(f.shared->read([](const EngineModel& m) { return m.results.size(); }), 1u) << "Disconnect stores nothing";

  // A session that has ended: its slot stays, and commands find it closed.
  f.handle->post(cmd::Connect{ConnId{7}, profile()});
  ASSERT_TRUE(korv_test::wait_until([&] { return sessions.started == 1; }, 5000ms));
  // The started count goes up before the coroutine returns, so the engine gets a moment to see
  // that the session has ended.
  std::this_thread::sleep_for(50ms);
  const RequestId read = f.handle->read(ConnId{7}, {NodeId::numeric(0, 2258)}, {13});
  ASSERT_TRUE(f.wait_events(3));
  EXPECT_EQ(f.events()[2].error.message, "the connection is closed: conn-7");
  // The event and the result are separate writes, so having seen the event does not prove that the
  // result is there yet.
  ASSERT_TRUE(korv_test::wait_until([&] { return f.result(read).has_value(); }, 2000ms));
  EXPECT_EQ(std::get<OutcomeFailed>(f.result(read)->outcome).error.message, "the connection is closed: conn-7");
}

TEST(EngineDispatch, ConnectClampsMakesTheRecordAndRefusesALiveId) {
  TestLog::get().since_mark();
  FakeSessions sessions;
  EngineFixture f(sessions.tasks());
  ConnectionProfile clamped = profile(5000);
  // Ids are trimmed and blank ones dropped: of these four entries, " en-US " becomes "en-US", the
  // empty and the two-space entries go, and "de" stays.
  clamped.advanced.locale_ids = {" en-US ", "", "  ", "de"};
  f.handle->post(cmd::Connect{ConnId{7}, clamped});
  ASSERT_TRUE(korv_test::wait_until([&] { return sessions.started == 1; }, 5000ms));
  {
    std::lock_guard lock(sessions.seen_mutex);
    EXPECT_EQ(sessions.locale_ids, (std::vector<std::string>{"en-US", "de"})) << "the session gets the cleaned locale ids";
  }
  auto r = f.record(ConnId{7});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->name, "Line 3");
  EXPECT_EQ(r->user, "op");
  EXPECT_EQ(r->adjustments,
            (std::vector<std::string>{"session timeout 5000 ms is outside 30000 to 86400000 ms; 30000 ms is used"}));
  EXPECT_EQ(r->trace_limit, 5000u);
  // A live id is refused for a TestConnect as for a Connect. The refusal leaves the running
  // session alone: the start count stays at 1, and the Disconnect posted next still reaches that
  // session.
  f.handle->post(cmd::TestConnect{ConnId{7}, profile()});
  f.handle->post(cmd::Disconnect{ConnId{7}});
  ASSERT_TRUE(f.wait_events(1));
  EXPECT_EQ(f.events()[0].error.message, "conn-7 is already connected or connecting; Disconnect it first");
  ASSERT_TRUE(korv_test::wait_until([&] { return sessions.received == 1; }, 2000ms)) << "Disconnect reached the session";
  EXPECT_EQ(sessions.started, 1);
  // Stops the engine before the log is read, so that its lines are in the file when they are
  // counted.
  f.handle.reset();
  const std::string log = TestLog::get().since_mark();
  EXPECT_EQ(count_of(log, "profile setting adjusted: session timeout 5000 ms is outside 30000 to 86400000 ms; 30000 ms is used"), 1u) << log;
  EXPECT_EQ(count_of(log, "conn=conn-7"), 2u) << log;  // the note and the refusal's engine error
  EXPECT_EQ(log.find("secret"), std::string::npos);
}

TEST(EngineDispatch, TrustAndRejectedFolders) {
  EngineFixture f;
  korv_test::TempDir certs("opc-engine-dispatch-certs");
  opc_test::CertMaker make(certs.path());
  const Bytes der = make.make({"srv", "rsa:2048", "sha256", "/CN=Line 3\\/Server: A", {}});
  auto inspected = inspect_certificate(der);
  ASSERT_TRUE(inspected);
  const std::string thumb = sha1_hex(der);
  {
    // The engine thread uses this map too, so the entry is added under the store's mutex.
    std::lock_guard lock(f.pki->test_trusts_mutex);
    f.pki->test_trusts[thumb] = *inspected;
  }
  ASSERT_TRUE(write_file_atomically(rejected_certs_dir(f.pki->root) / "old.der", der));
  // Writes the thumbprint in lower case with a colon between the bytes, so "AB12" becomes "ab:12".
  // The commands have to match it to the plain form from sha1_hex.
  std::string lower_with_colons;
  for (std::size_t i = 0; i < thumb.size(); i += 2)
    lower_with_colons += (i ? ":" : "") + std::string{static_cast<char>(std::tolower(thumb[i])),
                                                      static_cast<char>(std::tolower(thumb[i + 1]))};
  f.handle->post(cmd::PersistTestTrust{lower_with_colons});
  // The first command used up the entry in test_trusts, so saving the same certificate again is
  // reported as an error. That event also tells the test that the first command is done and its
  // files can be checked.
  f.handle->post(cmd::PersistTestTrust{thumb});
  ASSERT_TRUE(f.wait_events(1));
  EXPECT_EQ(f.events()[0].error.message, "no certificate with thumbprint " + thumb + " was trusted during a test");
  EXPECT_TRUE(std::filesystem::exists(trusted_certs_dir(f.pki->root) / ("Line 3Server A [" + thumb + "].der")));
  EXPECT_FALSE(std::filesystem::exists(rejected_certs_dir(f.pki->root) / "old.der")) << "saving forgets the rejection";

  ASSERT_TRUE(write_file_atomically(rejected_certs_dir(f.pki->root) / "again.der", der));
  f.handle->post(cmd::ForgetRejected{lower_with_colons});
  // This thumbprint matches no file. Its error comes after the command before it was handled, so
  // the deletion of again.der can be checked without another wait.
  f.handle->post(cmd::ForgetRejected{"ABCD01"});
  ASSERT_TRUE(f.wait_events(2));
  EXPECT_EQ(f.events()[1].error.message, "no rejected certificate with thumbprint ABCD01");
  EXPECT_FALSE(std::filesystem::exists(rejected_certs_dir(f.pki->root) / "again.der"));
}

TEST(EngineDispatch, SimulatorFaultsAndStatusMirror) {
  EngineFixture f;
  f.handle->post(cmd::SetSimFault{SimFault::FrozenTimestamps, true});
  ASSERT_TRUE(f.wait_events(1));
  EXPECT_EQ(f.events()[0].error.message, "no simulator is attached, so frozen-timestamps was not changed");

  auto control = std::make_shared<SimControl>();
  control->url = "opc.tcp://127.0.0.1:4841";
  f.handle->post(cmd::AttachSimulator{control});
  f.handle->post(cmd::SetSimFault{SimFault::FrozenTimestamps, true});
  ASSERT_TRUE(korv_test::wait_until([&] { return control->fault_generation.load() == 1; }, 2000ms));
  const std::uint64_t frozen = control->faults->frozen_at_ms.load();
  EXPECT_GT(frozen, 0u);
  // The freeze time is stored as a multiple of 50 ms.
  EXPECT_EQ(frozen % 50, 0u);
  EXPECT_EQ(control->faults->bits.load(), 0x2);
  EXPECT_EQ(control->status->get().changes, 1u);
  // Longer than the 50 ms step, so a second freeze would store a different time. With rounding
  // down, 1000 would become 1050 when set again at 1060.
  std::this_thread::sleep_for(60ms);
  f.handle->post(cmd::SetSimFault{SimFault::FrozenTimestamps, true});  // already on: nothing changes
  f.handle->post(cmd::SetSimFault{SimFault::SensorFailure, false});    // already off
  auto pending = [&] {
    // The status is empty until the engine has made its first copy, so it is tested before it is
    // read.
    return f.shared->read([](const EngineModel& m) { return m.simulator_status && m.simulator_status->restart_pending; });
  };
  // The mirror sees the pending restart once it copies again.
  control->status->modify([](SimStatus& s) { s.last_error = "running"; });
  ASSERT_TRUE(korv_test::wait_until(pending, 2000ms));
  EXPECT_EQ(control->fault_generation.load(), 1u);
  EXPECT_EQ(control->faults->frozen_at_ms.load(), frozen) << "the first freeze time stays";
  // Of the three switches posted after the attach, just the first changed anything, so the
  // supervisor got one command. Its value equals the fault generation, 1.
  EXPECT_EQ(control->supervisor->size(), 1u);
  {
    const auto sent = control->supervisor->try_take();
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->tag, SupervisorCommand::FaultSwitch);
    EXPECT_EQ(sent->value, 1u);
  }
  // The restart stays pending while applied_switch is behind the fault generation. Setting it to 1
  // catches up with generation 1, and the mirror then shows the restart as done.
  control->status->modify([](SimStatus& s) {
    s.applied_switch = 1;
    s.restarts = 1;
  });
  ASSERT_TRUE(korv_test::wait_until([&] {
    return f.shared->read([](const EngineModel& m) {
      return m.simulator_status && !m.simulator_status->restart_pending && m.simulator_status->restarts == 1;
    });
  }, 2000ms));
  auto status = f.shared->read([](const EngineModel& m) { return *m.simulator_status; });
  EXPECT_EQ(status.url, "opc.tcp://127.0.0.1:4841");
  EXPECT_EQ(status.faults, 0x2);
  EXPECT_EQ(status.message, "running");
  // The one event dates from before the simulator was attached: switching a fault to the state it
  // already has is not an error.
  EXPECT_EQ(f.events().size(), 1u);
}

// Follows one connection through the recording commands: refused while unknown, started, refused
// while already recorded, stopped, started again, and refused once the connection has failed.
TEST(EngineDispatch, Recordings) {
  FakeSessions sessions;
  EngineFixture f(sessions.tasks());
  f.handle->post(cmd::StartRecording{ConnId{7}, f.dir.path(), "r1", "srv", {}});
  ASSERT_TRUE(f.wait_events(1));
  EXPECT_EQ(f.events()[0].error.message, "unknown connection: conn-7");
  f.handle->post(cmd::Connect{ConnId{7}, profile()});
  ASSERT_TRUE(korv_test::wait_until([&] { return f.record(ConnId{7})->state == state_connected; }, 2000ms));
  f.handle->post(cmd::StartRecording{ConnId{7}, f.dir.path(), "r1", "srv", {{NodeId::numeric(2, 5), "degC"}}});
  f.handle->post(cmd::StartRecording{ConnId{7}, f.dir.path(), "r2", "srv", {}});
  ASSERT_TRUE(f.wait_events(2));
  EXPECT_EQ(f.events()[1].error.message, "conn-7 is being recorded already");
  auto sink = lookup_shared_by_id(*f.shared, ConnId{7});
  ASSERT_TRUE(sink);
  RecordedChunk chunk;
  chunk.bytes = {1, 2, 3};
  record_chunks(*sink, {chunk});
  // The status is kept apart from the sink, because after the stop the sink can no longer be
  // looked up but the recorder's final state must still be read.
  std::shared_ptr<RecordingStatus> first_status = sink->status;
  sink.reset();
  f.handle->stop_recording(ConnId{7});
  f.handle->stop_recording(ConnId{7});
  ASSERT_TRUE(f.wait_events(3));
  EXPECT_EQ(f.events()[2].error.message, "conn-7 is not being recorded");
  EXPECT_FALSE(lookup_shared_by_id(*f.shared, ConnId{7}));
  // The stop removes the feed at once, but the recorder finishes on its own thread, so its final
  // state is polled.
  ASSERT_TRUE(korv_test::wait_until([&] { return recording_status_snapshot(*first_status).state == 3; }, 2000ms));
  EXPECT_EQ(recording_status_snapshot(*first_status).chunks, 1u);
  f.handle->post(cmd::StartRecording{ConnId{7}, f.dir.path(), "r3", "srv", {}});
  ASSERT_TRUE(korv_test::wait_until([&] { return lookup_shared_by_id(*f.shared, ConnId{7}) != nullptr; }, 2000ms));
  EXPECT_EQ(f.events().size(), 3u);
  {
    // A recorder that has ended keeps its entry and its sink, but is fed nothing more.
    std::shared_ptr<RecordingStatus> third = lookup_shared_by_id(*f.shared, ConnId{7})->status;
    // Waits for the recorder's own change to running first. Otherwise that write could land after
    // the states set below and undo them.
    ASSERT_TRUE(korv_test::wait_until([&] { return third->state.load() == recording_running; }, 2000ms));
    for (std::uint8_t ended : {recording_complete, recording_failed}) {
      third->state = ended;
      EXPECT_FALSE(lookup_shared_by_id(*f.shared, ConnId{7})) << int(ended);
    }
    third->state = recording_running;
    EXPECT_TRUE(lookup_shared_by_id(*f.shared, ConnId{7}));
  }

  // The fake session is still running and its channel is open, so the refusal below comes from the
  // record's state. The fourth event belongs to the StartRecording, which shows that stopping a
  // recording on a failed connection still works without an error.
  f.shared->write([](EngineModel& m, std::uint64_t) { m.find(ConnId{7})->state = state_failed; });
  f.handle->post(cmd::StopRecording{ConnId{7}});
  f.handle->post(cmd::StartRecording{ConnId{7}, f.dir.path(), "r4", "srv", {}});
  ASSERT_TRUE(f.wait_events(4));
  EXPECT_EQ(f.events()[3].error.message, "the connection is closed: conn-7");
}

// One entry more than each limit is stored: the 1001st result pushes out request 1, and the 201st
// event pushes out message "1".
TEST(EngineSharedState, BoundedListsDropTheirOldest) {
  EngineShared shared;
  for (std::uint64_t i = 1; i <= 1001; ++i) store_result(shared, RequestId{i}, ConnId{1}, OutcomeFailed{{"x", {}}});
  for (int i = 1; i <= 201; ++i) report_engine_error(shared, ConnId{1}, {std::to_string(i), std::nullopt});
  shared.read([](const EngineModel& m) {
    EXPECT_EQ(m.results.size(), 1000u);
    EXPECT_FALSE(m.results.contains(RequestId{1}));
    EXPECT_TRUE(m.results.contains(RequestId{1001}));
    EXPECT_EQ(m.result_order.front(), RequestId{2});
    EXPECT_EQ(m.events.size(), 200u);
    EXPECT_EQ(m.events.front().error.message, "2");
    // Each store and each report counts as one change: 1001 + 201 = 1202. Dropping an old entry
    // adds nothing.
    EXPECT_EQ(m.change_counter, 1202u);
  });
  EXPECT_EQ(shared.change_counter(), 1202u);
  // Storing under an id that is already there replaces the result.
  store_result(shared, RequestId{1001}, ConnId{2}, OutcomeFailed{{"newer", {}}});
  shared.read([](const EngineModel& m) {
    EXPECT_EQ(std::get<OutcomeFailed>(m.results.at(RequestId{1001}).outcome).error.message, "newer");
  });
}

TEST(EngineSharedState, ResultsLetGoLeaveAtOnceAndTheRestKeepTheirTurn) {
  EngineShared shared;
  for (std::uint64_t i = 1; i <= 5; ++i) store_result(shared, RequestId{i}, ConnId{1}, OutcomeFailed{{"x", {}}});
  (void)shared.state.change.take();
  // Requests 2 and 4 are stored and go; 77 is unknown and is passed over.
  let_go_results(shared, {RequestId{2}, RequestId{4}, RequestId{77}});
  EXPECT_FALSE(shared.state.change.take()) << "nothing shown changed: the front end is not woken";
  shared.read([](const EngineModel& m) {
    EXPECT_EQ(m.results.size(), 3u);
    EXPECT_FALSE(m.results.contains(RequestId{2}));
    EXPECT_FALSE(m.results.contains(RequestId{4}));
    // The order list must lose the same ids as the map. If 2 and 4 stayed in it, they would still
    // take up places when the limit is applied.
    EXPECT_EQ(m.result_order, (std::deque<RequestId>{RequestId{1}, RequestId{3}, RequestId{5}}));
  });
  // The limit counts only what is kept: 997 more fill it to 1,000, the next pushes out the oldest.
  for (std::uint64_t i = 6; i <= 1002; ++i) store_result(shared, RequestId{i}, ConnId{1}, OutcomeFailed{{"x", {}}});
  shared.read([](const EngineModel& m) {
    EXPECT_EQ(m.results.size(), 1000u);
    EXPECT_TRUE(m.results.contains(RequestId{1}));
  });
  store_result(shared, RequestId{1003}, ConnId{1}, OutcomeFailed{{"x", {}}});
  shared.read([](const EngineModel& m) {
    EXPECT_FALSE(m.results.contains(RequestId{1}));
    EXPECT_TRUE(m.results.contains(RequestId{3}));
    EXPECT_EQ(m.result_order.size(), 1000u);
  });
}

TEST(EngineSharedState, WakeSets) {
  EngineShared shared;
  EXPECT_TRUE(shared.wakes_value(SubId{3})) << "absent: every message wakes";
  // The three sets are independent, and here just the first, for values, is present. The other two
  // stay absent, which is why the trace check further down still wakes for a connection that was
  // never listed.
  shared.set_wake_sets({std::unordered_set<std::uint32_t>{}, std::nullopt, std::nullopt});
  EXPECT_TRUE(shared.state.change.take()) << "a new set wakes the front end";
  EXPECT_FALSE(shared.wakes_value(SubId{3})) << "present and empty: nothing";
  shared.set_wake_sets({std::unordered_set<std::uint32_t>{3}, std::nullopt, std::nullopt});
  EXPECT_TRUE(shared.wakes_value(SubId{3}));
  EXPECT_TRUE(shared.wakes_trace(ConnId{9}));
  // Clears the wake left by the set before, so that the next check sees just what the repeated
  // call does.
  shared.state.change.take();
  shared.set_wake_sets({std::unordered_set<std::uint32_t>{3}, std::nullopt, std::nullopt});
  EXPECT_FALSE(shared.state.change.take()) << "the same sets wake nothing";
}

// Request ids and subscription ids are counted separately, and the handle gives them out without
// the engine. Here read, refresh and write get requests 1, 2 and 3, and the two subscriptions get
// 1 and 2, although the last of each comes after the stop.
TEST(EngineHandle, IdsKeepComingAfterTheEngineStopped) {
  EngineFixture f;
  EXPECT_EQ(f.handle->read(ConnId{1}, {}, {}), RequestId{1});
  EXPECT_EQ(f.handle->create_subscription(ConnId{1}, 100, {}), SubId{1});
  EXPECT_EQ(f.handle->condition_refresh(ConnId{1}, SubId{1}), RequestId{2});
  f.handle->stop();
  const RequestId after = f.handle->write(ConnId{1}, NodeId::numeric(2, 5), VariantValue::null(), std::nullopt, false);
  EXPECT_EQ(after, RequestId{3});
  EXPECT_EQ(f.handle->create_subscription_with_counts(ConnId{1}, 100, 0, 0, {}), SubId{2});
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(f.result(after)) << "no result is ever stored for a dropped command";
}

// The budget covers the sessions together. Waiting 1200 ms for one after the other would take 2400
// ms, well past the upper bound, and the warning is expected once, not once per session.
TEST(EngineShutdown, ASessionThatNeverEndsIsAbandonedAfterTheBudget) {
  TestLog::get().since_mark();
  FakeSessions sessions;
  sessions.never_end = true;
  EngineFixture f(sessions.tasks());
  f.handle->post(cmd::Connect{ConnId{1}, profile()});
  f.handle->post(cmd::Connect{ConnId{2}, profile()});
  ASSERT_TRUE(korv_test::wait_until([&] { return sessions.started == 2; }, 5000ms));
  const auto start = std::chrono::steady_clock::now();
  f.handle->stop();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 1200ms);
  // This bound is also below the 2 s after which the engine thread itself is given up, so the stop
  // returned because the thread had ended.
  EXPECT_LT(took, 1400ms);
  const std::string log = TestLog::get().since_mark();
  EXPECT_EQ(count_of(log, "some connections did not close within the shutdown budget; abandoning them"), 1u) << log;
  EXPECT_EQ(count_of(log, "did not stop within 2 s"), 0u) << log;
}

TEST(EngineShutdown, NoConnectionsNoWait) {
  EngineFixture f;
  const auto start = std::chrono::steady_clock::now();
  f.handle->stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 300ms);
}

// Runs the thread body directly on a queue that is filled beforehand, so what lies before and
// after the stop message does not depend on timing.
TEST(EngineShutdown, StopHandlesWhatCameBeforeItAndDropsTheRest) {
  auto shared = std::make_shared<EngineShared>();
  korv_test::TempDir dir("opc-engine-stop");
  auto pki = make_pki_store(dir / "pki", "h");
  auto queue = std::make_shared<korv::CommandQueue<EngineMessage>>();
  std::atomic<int> released{0};
  {
    // The deleter counts releases, so the test can tell when the last owner of the control is
    // gone.
    std::shared_ptr<SimControl> control(new SimControl, [&](SimControl* p) {
      ++released;
      delete p;
    });
    queue->send(EngineMessage{OpcEngineCommand{cmd::SetSimFault{SimFault::SensorFailure, true}}});
    queue->send(EngineMessage{EngineStop{}});
    queue->send(EngineMessage{OpcEngineCommand{cmd::SetSimFault{SimFault::ReviseSampling, true}}});
    // The control is moved in, which leaves the queue as its sole owner once the block ends.
    queue->send(EngineMessage{OpcEngineCommand{cmd::AttachSimulator{std::move(control)}}});
  }
  EXPECT_EQ(released, 0);
  auto done = std::make_shared<EngineDone>();
  std::thread engine([&] { engine_thread_body(shared, [] {}, pki, queue, std::make_shared<EngineTasks>(), done); });
  EXPECT_TRUE(done->wait_for(2000ms));
  engine.join();
  // The test still holds the queue here, so the release comes from the engine emptying it and not
  // from the queue's destruction.
  EXPECT_EQ(released, 1) << "the unhandled AttachSimulator released its control once";
  shared->read([](const EngineModel& m) {
    // One event for two fault switches: the one queued after the stop was dropped without a
    // report.
    ASSERT_EQ(m.events.size(), 1u);
    EXPECT_EQ(m.events[0].error.message, "no simulator is attached, so sensor-failure was not changed");
  });
  // A closed channel without Stop ends the engine the same way.
  auto queue2 = std::make_shared<korv::CommandQueue<EngineMessage>>();
  queue2->close();
  auto done2 = std::make_shared<EngineDone>();
  std::thread engine2([&] { engine_thread_body(shared, [] {}, pki, queue2, std::make_shared<EngineTasks>(), done2); });
  EXPECT_TRUE(done2->wait_for(2000ms));
  engine2.join();
}

TEST(EngineShutdown, RecordingFeedsGoBeforeStop) {
  FakeSessions sessions;
  auto tasks = sessions.tasks();
  // Starts at -1 so that a session that never saw the stop signal is not taken for one that found
  // no feeds.
  std::atomic<int> feeds_seen_at_stop{-1};
  // A copy of the fake session is taken before the member is replaced. Calling tasks->session from
  // inside the new function would call itself.
  auto inner = tasks->session;
  tasks->session = [&, inner](SessionTaskArgs args) -> asio::awaitable<void> {
    if (args.conn == ConnId{1}) {
      // Watches the stop signal and counts the feeds still there when it turns true.
      auto shared = args.shared;
      asio::steady_timer timer(co_await asio::this_coro::executor);
      args.shared->write([&](EngineModel& m, std::uint64_t) { m.find(args.conn)->set_state(state_connected); });
      ++sessions.started;
      while (!args.stop->get()) {
        timer.expires_after(2ms);
        co_await timer.async_wait(asio::use_awaitable);
      }
      // Both connections are counted, so 0 means that the feeds were gone before the signal turned
      // true, including the one of the session that does not watch it.
      feeds_seen_at_stop = (lookup_shared_by_id(*shared, ConnId{1}) ? 1 : 0) + (lookup_shared_by_id(*shared, ConnId{2}) ? 1 : 0);
      co_return;
    }
    co_await inner(std::move(args));
  };
  EngineFixture f(tasks);
  f.handle->post(cmd::Connect{ConnId{1}, profile()});
  f.handle->post(cmd::Connect{ConnId{2}, profile()});
  ASSERT_TRUE(korv_test::wait_until([&] { return sessions.started == 2; }, 5000ms));
  f.handle->post(cmd::StartRecording{ConnId{1}, f.dir.path(), "a", "s", {}});
  f.handle->post(cmd::StartRecording{ConnId{2}, f.dir.path(), "b", "s", {}});
  ASSERT_TRUE(korv_test::wait_until([&] {
    return lookup_shared_by_id(*f.shared, ConnId{1}) && lookup_shared_by_id(*f.shared, ConnId{2});
  }, 2000ms));
  auto shared = f.shared;
  f.handle.reset();
  EXPECT_EQ(feeds_seen_at_stop, 0);
  std::lock_guard lock(shared->recordings_mutex);
  // The entries stay in the map after their recorders have ended, so the thread, the status and
  // the manifest can be checked for both recordings.
  for (auto& [conn, entry] : shared->recordings) {
    EXPECT_FALSE(entry.thread.holds()) << "joined at exit";
    EXPECT_EQ(recording_status_snapshot(*entry.status).state, 3u);
    // The handle's release lets each recorder write its final manifest.
    auto manifest = read_manifest(korv_test::read_file(entry.status->folder().value() / "recording.json"));
    ASSERT_TRUE(manifest.has_value()) << manifest.error();
    EXPECT_EQ(manifest->state, RecordingState::Complete);
    EXPECT_TRUE(manifest->ended_ms.has_value());
  }
}

TEST(EngineShutdown, AWedgedEngineIsDetachedAfterTwoSecondsWithTheRecordersFinished) {
  TestLog::get().since_mark();
  // The flag belongs to the process, so one left by an earlier test would make the check below
  // pass for the wrong reason.
  korv::reset_threads_left_at_exit();
  FakeSessions sessions;
  EngineFixture f(sessions.tasks());
  f.handle->post(cmd::Connect{ConnId{1}, profile()});
  ASSERT_TRUE(korv_test::wait_until([&] { return sessions.started == 1; }, 5000ms));
  f.handle->post(cmd::StartRecording{ConnId{1}, f.dir.path(), "a", "s", {}});
  ASSERT_TRUE(korv_test::wait_until([&] { return lookup_shared_by_id(*f.shared, ConnId{1}) != nullptr; }, 2000ms));
  std::shared_ptr<RecordingStatus> status = lookup_shared_by_id(*f.shared, ConnId{1})->status;
  // The next session holds the engine thread for 3 s.
  sessions.wedge = 3000ms;
  f.handle->post(cmd::Connect{ConnId{2}, profile()});
  // The count goes up right before the sleep, so the measured stop begins near the start of the 3
  // s hold.
  ASSERT_TRUE(korv_test::wait_until([&] { return sessions.started == 2; }, 5000ms));
  const auto start = std::chrono::steady_clock::now();
  f.handle.reset();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 1950ms);
  EXPECT_LT(took, 2600ms);
  // The recorder has to finish although the engine thread is blocked and cannot handle a stop
  // message.
  EXPECT_EQ(recording_status_snapshot(*status).state, 3u) << "finished before the thread handle was released";
  const std::string log = TestLog::get().since_mark();
  EXPECT_EQ(count_of(log, "the engine thread did not stop within 2 s; detaching it"), 1u) << log;
  EXPECT_TRUE(korv::threads_left_at_exit());
  // Let the detached engine end before the test does.
  std::this_thread::sleep_for(2000ms);
  korv::reset_threads_left_at_exit();
}

// The first profile leaves an adjustment note and the second does not. One record with the new
// name and no notes shows that the old one was replaced, neither kept beside it nor merged.
TEST(EngineDispatch, ConnectAfterTheSessionEndedReplacesTheRecord) {
  FakeSessions sessions;
  sessions.end_at_once = true;
  EngineFixture f(sessions.tasks());
  f.handle->post(cmd::Connect{ConnId{7}, profile(5000)});
  ASSERT_TRUE(korv_test::wait_until([&] { return sessions.started == 1; }, 5000ms));
  std::this_thread::sleep_for(30ms);
  ConnectionProfile second = profile();
  second.name = "Line 4";
  f.handle->post(cmd::TestConnect{ConnId{7}, second});
  ASSERT_TRUE(korv_test::wait_until([&] { return sessions.started == 2; }, 5000ms));
  f.shared->read([](const EngineModel& m) {
    ASSERT_EQ(m.connections.size(), 1u);
    EXPECT_EQ(m.connections[0].name, "Line 4");
    EXPECT_TRUE(m.connections[0].adjustments.empty());
  });
  EXPECT_TRUE(f.events().empty());
}

TEST(EngineDispatch, GetEndpointsRunsItsJobWithTheIdentity) {
  auto tasks = std::make_shared<EngineTasks>();
  std::optional<GetEndpointsArgs> seen;
  tasks->get_endpoints = [&](GetEndpointsArgs args) -> asio::awaitable<void> {
    // Stored before args is moved away below, because the result is built from its fields.
    store_result(*args.shared, args.request, ConnId{0}, OutcomeFailed{{"fake " + args.url, std::nullopt}});
    seen = std::move(args);
    co_return;
  };
  EngineFixture f(tasks);
  f.shared->write([](EngineModel& m, std::uint64_t) {
    m.own_certificate = CertificateSummary{};
    m.own_certificate->sha1_thumbprint = "AA:BB";
  });
  const RequestId id = f.handle->ids()->new_request();
  f.handle->post(cmd::GetEndpoints{id, "opc.tcp://127.0.0.1:4840"});
  ASSERT_TRUE(korv_test::wait_until([&] { return f.result(id).has_value(); }, 2000ms));
  // The job stores its result before it fills seen, so waiting for the result is not enough.
  // Stopping the engine makes sure that its thread is done with the variable.
  f.handle.reset();
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->own_thumbprint, "AA:BB");
  EXPECT_EQ(seen->identity.application_uri, "urn:testhost:korvel");
  EXPECT_EQ(seen->identity.certificate_path, f.pki->root / "own" / "cert.der");
  EXPECT_EQ(seen->identity.private_key_path, f.pki->root / "own" / "private" / "key.pem");
}

TEST(EngineDispatch, AFailedRenewalKeepsTheOldSummary) {
  // A file where the store's folder should be: the layout cannot be made.
  EngineFixture f(std::make_shared<EngineTasks>(), [](EngineFixture& f) {
    // The fixture has already made the folders under the first root. Pointing the store at a new
    // path here, before the engine's thread runs, means that the engine sees just the blocked one.
    f.pki->root = f.dir / "blocked";
    korv_test::write_file(f.pki->root, "not a folder");
  });
  CertificateSummary old;
  old.sha1_thumbprint = "OLD";
  f.shared->write([&](EngineModel& m, std::uint64_t) { m.own_certificate = old; });
  f.handle->post(cmd::RenewOwnCertificate{});
  ASSERT_TRUE(f.wait_events(1));
  // Compared by its beginning, because what follows the path is the system's own error text, which
  // differs between platforms.
  const std::string message = f.events()[0].error.message;
  EXPECT_TRUE(message.starts_with("the own certificate was not renewed: cannot create the PKI folders under " +
                                  f.pki->root.string() + ": "))
      << message;
  EXPECT_EQ(f.shared->read([](const EngineModel& m) { return m.own_certificate->sha1_thumbprint; }), "OLD");
}
