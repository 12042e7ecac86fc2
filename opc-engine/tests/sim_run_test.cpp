// The bench simulator running, as tables: options from the environment, the shared records and
// the fault switch, the supervisor over a stand-in launch, the front's framing and rewrite, the
// generator and alarm tasks, and the server configuration.
#include <gtest/gtest.h>
#include <netdb.h>
#include <sys/stat.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include <atomic>
#include <fstream>
#include <future>
#include <thread>

#include "korv_test/temp_dir.hpp"
#include "opc/engine/sim/bench.hpp"
#include "opc/engine/sim/clear_policy.hpp"
#include "opc/engine/sim/condition_event.hpp"
#include "opc/engine/sim/front.hpp"
#include "opc/engine/sim/plant_node_manager.hpp"
#include "opc/engine/sim/server_config.hpp"
#include "opc/engine/sim/simulator.hpp"
#include "ua/codec/message.hpp"
#include "ua/server/server.hpp"
#include "ua/types/extension_registry.hpp"

namespace {

using namespace opc::sim;
using namespace std::chrono_literals;
using opc::SimControl;
using opc::SimFault;
using opc::SimStatus;
using opc::SupervisorCommand;

// With this token an awaited operation returns its error code as the first tuple element instead
// of throwing it, so the socket loops below end on a plain check of that code.
constexpr auto use_tuple = asio::experimental::as_tuple(asio::use_awaitable);

// Runs the loop until `done` holds or `limit` passes.
template <class P>
bool run_until(asio::io_context& io, P done, std::chrono::milliseconds limit = 3000ms) {
  // The loop runs on the calling thread in slices of 2 ms and `done` is read between slices, so a
  // predicate can read state that handlers write without a lock. `done` is asked once more after
  // the limit, so a condition met in the last slice still counts.
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end) {
    // A context that has run out of work is left stopped, and `run_for` would then return at once
    // without running work queued since. The restart clears that state before each slice.
    io.restart();
    io.run_for(2ms);
  }
  return done();
}

// This is a limit on the time spent, not a fixed sleep: the call returns early when the context
// has no work left.
void run_for(asio::io_context& io, std::chrono::milliseconds d) {
  io.restart();
  io.run_for(d);
}

// ---- Environment ----

TEST(SimEnvironment, FaultsAndEndpointsAsTheyAreWritten) {
  // An empty `text` stands for an unset variable, which is a different case from a variable set to
  // an empty string.
  struct Case {
    std::optional<std::string> text;
    std::uint16_t mask;
  };
  // Names are trimmed and compared with their case; an empty or unknown entry is skipped and the
  // rest still counts, so "sensor-failure,,x" gives 0x1. Text that is not valid UTF-8 is refused
  // as a whole: the last three rows start with a good name and still give 0.
  const Case faults[] = {
      {" sensor-failure , lose-publish ", 0x1 | 0x8},
      {"SENSOR-FAILURE", 0},
      {"sensor-failure,,x", 0x1},
      {"", 0},
      {std::nullopt, 0},
      {"reject-clients,expired-certificate", 0x40 | 0x20},
      {"\xff\xfe", 0},
      // Not Unicode although each byte sequence has the shape of UTF-8: an overlong form, a
      // surrogate, a code point past U+10FFFF.
      {"sensor-failure,\xC0\xAF", 0},
      {"sensor-failure,\xED\xA0\x80", 0},
      {"sensor-failure,\xF4\x90\x80\x80", 0},
  };
  // The parser takes an optional view, so each stored string is wrapped by hand. The view points
  // into the table row, which outlives the call.
  for (const auto& c : faults)
    EXPECT_EQ(faults_from_text(c.text ? std::optional<std::string_view>(*c.text) : std::nullopt), c.mask)
        << (c.text ? *c.text : "(unset)");
  struct EndpointCase {
    std::optional<std::string> text;
    SimEndpoints choice;
  };
  // The match is exact here, without the trimming that fault names get: " none" with its leading
  // blank falls back to All, as do "NONE" and an unset variable.
  const EndpointCase endpoints[] = {
      {"none", SimEndpoints::NoneOnly}, {"encrypted", SimEndpoints::EncryptedOnly}, {" none", SimEndpoints::All},
      {"NONE", SimEndpoints::All},      {"all", SimEndpoints::All},                 {std::nullopt, SimEndpoints::All},
  };
  for (const auto& c : endpoints)
    EXPECT_EQ(endpoints_from_text(c.text ? std::optional<std::string_view>(*c.text) : std::nullopt), c.choice)
        << (c.text ? *c.text : "(unset)");
  // A missing or unusable text gives the default 4841. A leading plus is accepted, and 0 is kept
  // as a real choice instead of being replaced by the default. 65536 is one past the largest
  // 16-bit port, and "12ab" is refused whole instead of being read as 12.
  EXPECT_EQ(bench_port_from_text(nullptr), 4841);
  EXPECT_EQ(bench_port_from_text("+4850"), 4850);
  EXPECT_EQ(bench_port_from_text("0"), 0);
  EXPECT_EQ(bench_port_from_text("65536"), 4841);
  EXPECT_EQ(bench_port_from_text("12ab"), 4841);
}

// ---- Records ----

std::vector<SupervisorCommand> drain(SimControl& c) {
  // Takes commands until the queue reports empty, without waiting. Since the queue is left empty,
  // the next call returns just the commands sent after this one.
  std::vector<SupervisorCommand> out;
  while (auto m = c.supervisor->try_take()) out.push_back(*m);
  return out;
}

// The generation number, the status change count and the command queue move together, and just
// when a bit really changes. Setting a fault to the state it already has leaves all three alone,
// so the second call below adds nothing.
TEST(SimRecords, SwitchFaultCountsEffectiveSwitchesOnly) {
  SimControl c;
  switch_fault(c, SimFault::SensorFailure, true);
  switch_fault(c, SimFault::SensorFailure, true);
  auto sent = drain(c);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].tag, SupervisorCommand::FaultSwitch);
  EXPECT_EQ(sent[0].value, 1u);
  EXPECT_EQ(c.fault_generation.load(), 1u);
  EXPECT_EQ(c.status->get().changes, 1u);

  // Quick on and off: two switches with consecutive numbers.
  switch_fault(c, SimFault::LosePublishResponse, true);
  // The bit is back where it was, yet both switches were numbered 2 and 3 and both were sent. The
  // supervisor is told of the change itself, not just of a different end state, and the mask keeps
  // the 0x1 from the first switch.
  switch_fault(c, SimFault::LosePublishResponse, false);
  sent = drain(c);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].value, 2u);
  EXPECT_EQ(sent[1].value, 3u);
  EXPECT_EQ(c.faults->bits.load(), 0x1);

  // After the simulator stopped, switches still count but nothing is sent.
  c.supervisor->close();
  // The closed queue refuses the command, but the generation and the change count still go from 3
  // to 4.
  switch_fault(c, SimFault::ReviseSampling, true);
  EXPECT_EQ(c.fault_generation.load(), 4u);
  EXPECT_EQ(c.status->get().changes, 4u);
  EXPECT_EQ(c.supervisor->size(), 0u);
}

// The switch-on time is written on the change from off to on. Repeating "on" must not move it,
// while off followed by on must take a new one.
TEST(SimRecords, FrozenTimestampsKeepsItsFirstSwitchOnTime) {
  SimControl c;
  switch_fault(c, SimFault::FrozenTimestamps, true);
  const auto first = c.faults->frozen_at_ms.load();
  EXPECT_GT(first, 0u);
  // The time is kept in whole steps of 50 ms.
  EXPECT_EQ(first % 50, 0u);
  // 60 ms is longer than one 50 ms step, so a stamp taken again after the sleep could not equal
  // the first one. With a shorter sleep the equality check below could pass by rounding alone.
  std::this_thread::sleep_for(60ms);
  switch_fault(c, SimFault::FrozenTimestamps, true);
  EXPECT_EQ(c.faults->frozen_at_ms.load(), first);
  switch_fault(c, SimFault::FrozenTimestamps, false);
  std::this_thread::sleep_for(60ms);
  switch_fault(c, SimFault::FrozenTimestamps, true);
  EXPECT_GT(c.faults->frozen_at_ms.load(), first);
}

TEST(SimRecords, StopServerOnAnEmptySlotAndWaitingOnAClosedCount) {
  SimControl c;
  // No server has been put into the control's slot yet. The stop must still mark the status as
  // stopped and count one change, instead of requiring a server to be there.
  stop_server(c);
  EXPECT_TRUE(c.status->get().stopped);
  EXPECT_EQ(c.status->get().changes, 1u);

  asio::io_context io;
  auto front = new_front_state();
  bool done = false;
  // The completion handler sets the flag whether the wait returns or throws, so the test sees just
  // that the wait has ended.
  asio::co_spawn(io, wait_for_client(front), [&](std::exception_ptr) { done = true; });
  run_for(io, 20ms);
  EXPECT_FALSE(done);
  // Closing the count ends the wait although the count is still zero. A task that waits for its
  // first client would otherwise hang once the front is gone.
  front->client_count.close();
  EXPECT_TRUE(run_until(io, [&] { return done; }));

  // A client already relayed completes the wait at once.
  auto busy = new_front_state();
  // The count is published before the wait begins, so the wait has to look at the current value
  // first and not just at later changes.
  busy->client_count.publish(1);
  bool at_once = false;
  asio::co_spawn(io, wait_for_client(busy), [&](std::exception_ptr) { at_once = true; });
  EXPECT_TRUE(run_until(io, [&] { return at_once; }, 100ms));
}

// ---- Supervisor over a stand-in launch ----

struct FakeLaunches {
  // Counts launches begun, including those that fail or are still in their delay. A test can
  // therefore wait for a launch that is in progress.
  int launches = 0;
  // The number of coming launches that shall fail; each failure takes one off, and the launches
  // after that succeed.
  int fail_next = 0;
  // How long a launch takes. A delay above zero opens a window in which a test can send switches
  // while a restart is under way.
  std::chrono::milliseconds delay{0};
  // One entry per launch begun, in order, so index 2 is the build asked for by the third launch.
  std::vector<Tuning> tunings;
};

// Stands in for a server's main task: it looks at the stop source every 2 ms and ends soon after a
// stop is requested. The source is passed by value, so the coroutine frame keeps it alive on its
// own.
asio::awaitable<void> serve_until_stopped(std::shared_ptr<ua::server::StopSource> stop) {
  auto executor = co_await asio::this_coro::executor;
  asio::steady_timer t(executor);
  while (!stop->stop_requested()) {
    t.expires_after(2ms);
    co_await t.async_wait(use_tuple);
  }
}

asio::awaitable<LaunchResult> fake_launch_body(std::shared_ptr<FakeLaunches> f, std::shared_ptr<const SimConfig> config,
                                               Tuning tuning) {
  auto executor = co_await asio::this_coro::executor;
  // Count and tuning are recorded before the delay, which lets a test see that the launch has
  // begun before it has an outcome.
  ++f->launches;
  f->tunings.push_back(tuning);
  if (f->delay.count() > 0) {
    asio::steady_timer t(executor, f->delay);
    co_await t.async_wait(use_tuple);
  }
  // The failure comes after the delay and before any part exists, so a failed launch leaves no
  // server task behind.
  if (f->fail_next > 0) {
    --f->fail_next;
    co_return std::unexpected(opc::StartError(opc::StartSimulatorFailed{"the server did not start"}));
  }
  ServerParts parts;
  auto stop = std::make_shared<ua::server::StopSource>();
  // Nothing listens here. The port comes from the launch number, 40001 for the first and 40002 for
  // the second, so each launch publishes an address of its own.
  parts.address = asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), static_cast<std::uint16_t>(40000 + f->launches));
  parts.server_task = spawn_sim_task(executor, serve_until_stopped(stop));
  parts.handles = std::make_shared<ServerHandles>();
  // The handles share the stop source and the task of the coroutine spawned above. Whoever holds
  // them can request the stop and then watch that same task end; a separate source here would
  // leave the server running.
  parts.handles->stop = stop;
  parts.handles->task = parts.server_task;
  parts.handles->executor = executor;
  parts.front = config->front;
  parts.nodes = 90;
  parts.tuning = tuning;
  co_return parts;
}

LaunchFn fake_launch(std::shared_ptr<FakeLaunches> f) {
  // The lambda is a plain function that returns the coroutine, and `f` goes in as a by-value
  // parameter. The frame thus owns its copy; a lambda that was itself a coroutine would reach `f`
  // through the lambda object, which must then outlive it.
  return [f](std::shared_ptr<const SimConfig> config, std::shared_ptr<FaultState>, Tuning tuning) {
    return fake_launch_body(f, std::move(config), tuning);
  };
}

struct SupervisorFixture {
  // Declared first and so destroyed last: coroutine frames still waiting in the loop go after the
  // other members of the fixture.
  asio::io_context io;
  std::shared_ptr<FakeLaunches> fake = std::make_shared<FakeLaunches>();
  std::shared_ptr<SimConfig> config = std::make_shared<SimConfig>();
  std::shared_ptr<SimControl> bench = std::make_shared<SimControl>();
  TaskRef task;
  korv_test::TempDir dir{"sim-supervisor"};

  SupervisorFixture() {
    // The config and the bench control must hold the same front. The tests notify arrivals and
    // read the address through the config's pointer, while the control carries the other one.
    config->front = new_front_state();
    config->pki_dir = dir.path();
    bench->front = config->front;
  }
  // Without a running server the supervisor starts empty and the first client's arrival brings the
  // launch. With one it takes over the given parts, as after an eager start.
  void start(std::optional<ServerParts> running = std::nullopt) {
    task = spawn_sim_task(io.get_executor(), supervise_server(config, bench, std::move(running), fake_launch(fake)));
  }
  SimStatus status() const { return bench->status->get(); }
  // A server of the plain build, as an eager start launches it.
  std::optional<LaunchResult> launch_now() {
    // The outer optional tells a launch that has not finished from one that finished with an
    // error. The coroutine makes progress just while `run_until` drives the loop.
    std::optional<LaunchResult> launched;
    asio::co_spawn(io, fake_launch_body(fake, config, Tuning{}),
                   [&](std::exception_ptr, LaunchResult r) { launched = std::move(r); });
    run_until(io, [&] { return launched.has_value(); });
    return launched;
  }
  // Gives the loop up to 30 ms more, so that a surplus launch or restart would show in the
  // counters checked next. The result carries no information.
  bool idle() {
    run_for(io, 30ms);
    return true;
  }
};

// Two arrivals before the server exists must cost one launch. Once it succeeds the address is
// published, the pending mark is cleared and the server stands in the control's slot.
TEST(SimSupervisor, LaunchesOnceForTwoEarlyClients) {
  SupervisorFixture f;
  f.config->front->start_pending = true;
  f.start();
  f.config->front->arrival.notify();
  f.config->front->arrival.notify();
  ASSERT_TRUE(run_until(f.io, [&] { return f.config->front->server_address.get().has_value(); }));
  // The address appears with the first launch; a wrong second one would come after it, so the loop
  // is given more time before the count is read.
  f.idle();
  EXPECT_EQ(f.fake->launches, 1);
  EXPECT_FALSE(f.config->front->start_pending.load());
  EXPECT_FALSE(f.status().last_error.has_value());
  // The slot is guarded by this mutex and is read under it here as well.
  std::lock_guard lock(f.bench->server_mutex);
  EXPECT_NE(f.bench->server, nullptr);
}

TEST(SimSupervisor, AFailedFirstLaunchIsTriedAgainWithTheNextClient) {
  SupervisorFixture f;
  f.config->front->start_pending = true;
  f.fake->fail_next = 1;
  f.start();
  f.config->front->arrival.notify();
  ASSERT_TRUE(run_until(f.io, [&] { return f.status().last_error.has_value(); }));
  EXPECT_EQ(*f.status().last_error, "simulator could not start: the server did not start");
  // The mark has to survive the failure: with it still set and no address published, the next
  // arrival is a reason to launch again.
  EXPECT_TRUE(f.config->front->start_pending.load());
  EXPECT_FALSE(f.config->front->server_address.get().has_value());
  f.config->front->arrival.notify();
  ASSERT_TRUE(run_until(f.io, [&] { return f.config->front->server_address.get().has_value(); }));
  EXPECT_EQ(f.fake->launches, 2);
  // A successful launch clears the error left by the failed one.
  EXPECT_FALSE(f.status().last_error.has_value());
}

// Launches are traced as follows: number 1 is the eager start, number 2 the restart for switch 1,
// and number 3 the one restart for switches 2 to 4, which arrive while number 2 is still in its
// delay.
TEST(SimSupervisor, SwitchesDuringARestartAreFoldedIntoOneMore) {
  SupervisorFixture f;
  // The delay holds the second launch open long enough for three more switches to arrive during
  // it.
  f.fake->delay = 100ms;
  // An eager start: a server of the plain build runs.
  std::optional<LaunchResult> launched = f.launch_now();
  ASSERT_TRUE(launched && launched->has_value());
  LaunchResult& first = *launched;
  f.start(std::move(*first));
  switch_fault(*f.bench, SimFault::ReviseSampling, true);     // 1: a restart
  // The counter reaches 2 at the beginning of the launch, so the switches below are sent while it
  // is still waiting out its 100 ms.
  ASSERT_TRUE(run_until(f.io, [&] { return f.fake->launches == 2; }));
  switch_fault(*f.bench, SimFault::ShortTokenLifetime, true);  // 2
  switch_fault(*f.bench, SimFault::SensorFailure, true);       // 3
  switch_fault(*f.bench, SimFault::LosePublishResponse, true); // 4
  // The applied number jumps to the newest switch that the restart took in. Waiting for 4 shows
  // that all the folded switches count as applied.
  ASSERT_TRUE(run_until(f.io, [&] { return f.status().applied_switch == 4; }));
  f.idle();
  EXPECT_EQ(f.fake->launches, 3) << "the three switches cost one restart";
  // The eager start was not made by the supervisor, so three launches are two restarts.
  EXPECT_EQ(f.status().restarts, 2u);
  ASSERT_EQ(f.fake->tunings.size(), 3u);
  // The third build carries the bit from switch 1 as well as that from switch 2: a tuning is taken
  // from the whole fault state, not just from what changed since the last build.
  EXPECT_TRUE(f.fake->tunings[2].revise_sampling);
  EXPECT_TRUE(f.fake->tunings[2].short_token);
  EXPECT_EQ(tuning_debug_text(f.fake->tunings[2]),
            "Tuning { revise_sampling: true, short_token: true, expired_certificate: false, reject_clients: false }");

  // A switch that keeps the build costs no restart.
  switch_fault(*f.bench, SimFault::FrozenTimestamps, true);
  // This fault is not part of the tuning, so the switch is marked as applied while the launch
  // count stays at 3.
  ASSERT_TRUE(run_until(f.io, [&] { return f.status().applied_switch == 5; }));
  EXPECT_EQ(f.fake->launches, 3);
}

// Both commands are in the queue before the supervisor first runs, so it meets the switch with the
// shutdown already behind it. Restarting for that switch would build a server just to stop it
// again.
TEST(SimSupervisor, ShutdownBehindAQueuedSwitchEndsWithoutARestart) {
  SupervisorFixture f;
  std::optional<LaunchResult> launched = f.launch_now();
  ASSERT_TRUE(launched && launched->has_value());
  LaunchResult& first = *launched;
  // Copied before the parts are moved into the supervisor, because the test still has to see this
  // task end.
  TaskRef server_task = first->server_task;
  switch_fault(*f.bench, SimFault::ReviseSampling, true);
  f.bench->supervisor->send(SupervisorCommand{SupervisorCommand::Shutdown, 0});
  f.start(std::move(*first));
  ASSERT_TRUE(run_until(f.io, [&] { return f.task->done; }));
  // The single launch is the one made by `launch_now`.
  EXPECT_EQ(f.fake->launches, 1);
  EXPECT_TRUE(f.status().stopped);
  EXPECT_EQ(f.status().restarts, 0u);
  // Ending the supervisor is not enough; the server it took over must have been told to stop too.
  EXPECT_TRUE(run_until(f.io, [&] { return server_task->done; }));
  // The address is withdrawn, so the front has no server left to relay to.
  EXPECT_FALSE(f.config->front->server_address.get().has_value());

  // A switch after the end still counts, but nothing is queued for the ended supervisor.
  switch_fault(*f.bench, SimFault::SensorFailure, true);
  EXPECT_EQ(f.bench->fault_generation.load(), 2u);
  EXPECT_EQ(f.bench->supervisor->size(), 0u);
}

// Clearing covers the files directly in `rejected` and in `rejected/certs`. It does not go down
// into further folders and does not remove the folders themselves.
TEST(SimSupervisor, TheRejectedFoldersLoseTheirFilesOnly) {
  korv_test::TempDir dir("sim-rejected");
  namespace fs = std::filesystem;
  fs::create_directories(dir.path() / "rejected" / "certs" / "keep");
  std::ofstream(dir.path() / "rejected" / "a.der") << "a";
  std::ofstream(dir.path() / "rejected" / "certs" / "b.der") << "b";
  std::ofstream(dir.path() / "rejected" / "certs" / "keep" / "c.der") << "c";
  std::ofstream(dir.path() / "elsewhere.der") << "d";
  // A link is removed as an entry of the folder and is not followed, so the file it points to,
  // outside the rejected folders, has to stay.
  fs::create_symlink(dir.path() / "elsewhere.der", dir.path() / "rejected" / "certs" / "link.der");
  clear_rejected_folders(dir.path());
  EXPECT_FALSE(fs::exists(dir.path() / "rejected" / "a.der"));
  EXPECT_FALSE(fs::exists(dir.path() / "rejected" / "certs" / "b.der"));
  EXPECT_FALSE(fs::is_symlink(dir.path() / "rejected" / "certs" / "link.der"));
  EXPECT_TRUE(fs::exists(dir.path() / "rejected" / "certs" / "keep" / "c.der"));
  EXPECT_TRUE(fs::is_directory(dir.path() / "rejected" / "certs"));
  EXPECT_TRUE(fs::exists(dir.path() / "elsewhere.der"));
  clear_rejected_folders(dir.path() / "missing");  // nothing to do, no failure
}

// ---- Front ----

std::vector<std::uint8_t> chunk(std::string_view type, std::vector<std::uint8_t> after_header) {
  // `type` must be four characters, three for the message and one for the chunk kind, because the
  // size field has to begin at byte 4. The size is little-endian and includes the 8 header bytes:
  // 16 bytes after the header give 24.
  std::vector<std::uint8_t> out(type.begin(), type.end());
  const auto size = static_cast<std::uint32_t>(8 + after_header.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
  out.insert(out.end(), after_header.begin(), after_header.end());
  return out;
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  // The lowest byte goes first, as the binary encoding wants it: 7 becomes 07 00 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// An OPN response opening a channel with the given policy URI.
std::vector<std::uint8_t> open_chunk(std::string_view policy) {
  std::vector<std::uint8_t> b;
  // Channel id 7 comes first, then the policy URI as a string with its length in front. A length
  // of 0xFFFFFFFF is -1, the encoding of a null string. The sequence number and the request id
  // close the headers; no message body follows, as the framer decides by the policy.
  put32(b, 7);
  put32(b, static_cast<std::uint32_t>(policy.size()));
  b.insert(b.end(), policy.begin(), policy.end());
  put32(b, 0xFFFFFFFF);  // no certificate
  put32(b, 0xFFFFFFFF);  // no thumbprint
  put32(b, 1);
  put32(b, 1);
  return chunk("OPNF", b);
}

// Builds a whole chunk around a real encoded response. `sequence` must be at least 1, because
// `sequence - 1` is listed as available too and would wrap at 0. Equal arguments give equal bytes,
// since the publish time is fixed, which is what lets tests compare output with input.
std::vector<std::uint8_t> publish_chunk(std::uint32_t sequence, std::uint32_t request, bool with_data,
                                        const char* type = "MSGF") {
  ua::PublishResponse r;
  r.subscription_id = 17;
  r.available_sequence_numbers = ua::Array<std::uint32_t>(std::vector<std::uint32_t>{sequence - 1, sequence});
  r.notification_message.sequence_number = sequence;
  r.notification_message.publish_time = 133'000'000'000'000'000LL;
  // Without notifications the response is a keep-alive, which the loss fault has to leave alone.
  if (with_data) {
    ua::DataChangeNotification d;
    ua::MonitoredItemNotification item;
    item.client_handle = 5;
    item.value.value = ua::Variant(ua::BuiltinType::Double, 7.05);
    d.monitored_items.push_back(item);
    r.notification_message.notification_data.push_back(ua::ExtensionObject::from(d));
  }
  std::vector<std::uint8_t> b;
  put32(b, 7);   // SecureChannelId
  put32(b, 1);   // TokenId
  // The offset keeps the chunk's sequence number apart from the notification's, so a mix-up of the
  // two would show.
  put32(b, sequence + 100);
  put32(b, request);
  const auto body = ua::encode_message(r);
  b.insert(b.end(), body.begin(), body.end());
  return chunk(type, b);
}

std::expected<ua::PublishResponse, std::string> decode_publish(std::span<const std::uint8_t> c) {
  // The body begins after the 8-byte header and four 32-bit fields, 8 + 16 = 24. The caller must
  // pass a chunk at least that long.
  const auto body = c.subspan(24);
  const auto type = ua::read_message_type(body);
  // The encoding id is checked first, so that bytes of another message type are reported instead
  // of being decoded as the wrong structure.
  if (type.id != ua::PublishResponse::binary_encoding_id) return std::unexpected(std::string("not a PublishResponse"));
  return ua::decode_message_body<ua::PublishResponse>(body, type.body_start, &ua::ExtensionRegistry::standard());
}

TEST(SimFront, ChunksThatDoNotFrameTurnTheChannelIntoABytePipe) {
  // The sizes lie just outside the accepted range: 7 is less than the header's own 8 bytes, and
  // 16,777,217 is 2^24 + 1, one past 16 MiB.
  for (std::uint32_t size : {7u, 16'777'217u}) {
    opc::FaultSet faults;
    ChunkFramer framer;
    std::vector<std::uint8_t> bytes = {'M', 'S', 'G', 'F'};
    put32(bytes, size);
    bytes.insert(bytes.end(), {1, 2, 3});
    std::vector<std::uint8_t> out;
    framer.feed(bytes, faults, out);
    EXPECT_EQ(framer.mode(), ChannelMode::pass_through) << size;
    // The bytes gathered before the decision come out unchanged and in full, so the peer sees the
    // stream as it was sent.
    EXPECT_EQ(out, bytes) << size;
    out.clear();
    // Two bytes could not form a chunk header. They come out at once, which shows that nothing is
    // held back after the switch to pass-through.
    framer.feed(std::vector<std::uint8_t>{9, 9}, faults, out);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{9, 9}));
  }
  // A secured channel is decided at its OPN and relayed as it comes.
  opc::FaultSet faults;
  ChunkFramer framer;
  std::vector<std::uint8_t> out;
  framer.feed(open_chunk("http://opcfoundation.org/UA/SecurityPolicy#Basic256Sha256"), faults, out);
  EXPECT_EQ(framer.mode(), ChannelMode::pass_through);
  // With the policy None the messages stay readable, so the framer goes on inspecting the chunks.
  // `out` still holds earlier bytes here, which does not matter as just the mode is checked.
  ChunkFramer none;
  none.feed(open_chunk("http://opcfoundation.org/UA/SecurityPolicy#None"), faults, out);
  EXPECT_EQ(none.mode(), ChannelMode::inspect);
}

// Loss hits each fifth response that carries data. Four whole ones pass untouched and raise the
// count to 4; the next is then fed in three pieces to show that it is gathered completely before
// it is rewritten.
TEST(SimFront, APublishResponseInSegmentsGoesOutWholeAndTheFifthLosesItsData) {
  opc::FaultSet faults;
  faults.bits = 0x8;  // LosePublishResponse
  ChunkFramer framer;
  std::vector<std::uint8_t> out;
  framer.feed(open_chunk("http://opcfoundation.org/UA/SecurityPolicy#None"), faults, out);
  // The OPN was relayed into `out`; it is removed so that the comparisons below see a single
  // chunk.
  out.clear();
  for (std::uint32_t n = 1; n <= 4; ++n) {
    const auto c = publish_chunk(n, n, true);
    framer.feed(c, faults, out);
    EXPECT_EQ(out, c) << n;
    out.clear();
  }
  // A keep-alive is never counted.
  const auto keep_alive = publish_chunk(4, 50, false);
  framer.feed(keep_alive, faults, out);
  EXPECT_EQ(out, keep_alive);
  out.clear();
  // The count lives in the fault set. It stands at 4 after four responses with data, and the
  // keep-alive in between has not moved it.
  EXPECT_EQ(faults.second_word.load(), 4u);

  const auto fifth = publish_chunk(5, 55, true);
  // The first cut at 10 lies just past the 8-byte header, when the size is known but the content
  // is not. The second at 40 lies inside the encoded body. Neither piece may release any output.
  const std::size_t a = 10, b = 40;
  framer.feed(std::span(fifth).first(a), faults, out);
  EXPECT_TRUE(out.empty());
  framer.feed(std::span(fifth).subspan(a, b - a), faults, out);
  EXPECT_TRUE(out.empty());
  // Everything received so far is held, both pieces together.
  EXPECT_EQ(framer.held(), b);
  framer.feed(std::span(fifth).subspan(b), faults, out);
  ASSERT_FALSE(out.empty());
  EXPECT_NE(out, fifth);
  // Every header and field is kept; only the notifications are gone.
  EXPECT_TRUE(std::equal(fifth.begin() + 8, fifth.begin() + 24, out.begin() + 8));
  const auto sent = decode_publish(out);
  const auto original = decode_publish(fifth);
  ASSERT_TRUE(sent.has_value()) << sent.error();
  ASSERT_TRUE(original.has_value()) << original.error();
  EXPECT_EQ(sent->subscription_id, 17u);
  // The sequence number stays listed as available although its data is gone, so to the client the
  // response looks regular apart from the empty notification.
  EXPECT_EQ(sent->available_sequence_numbers, original->available_sequence_numbers);
  EXPECT_EQ(sent->notification_message.sequence_number, 5u);
  EXPECT_EQ(sent->notification_message.publish_time, original->notification_message.publish_time);
  EXPECT_TRUE(sent->notification_message.notification_data.empty());
  EXPECT_FALSE(original->notification_message.notification_data.empty());
  std::uint32_t size = 0;
  // The size field has to be written anew for the shorter body. If it kept the old value, the
  // receiver would wait for bytes that never come.
  std::memcpy(&size, out.data() + 4, 4);
  EXPECT_EQ(size, out.size());
  EXPECT_FALSE(publish_response_has_notifications(out));
  EXPECT_TRUE(publish_response_has_notifications(fifth));
}

// A chunk marked C holds just a part of a message, so it cannot be decoded or rewritten alone. It
// passes as it is and leaves the count at 4, even though its bytes here would form a complete
// response.
TEST(SimFront, AnIntermediateChunkPassesUnaltered) {
  opc::FaultSet faults;
  faults.bits = 0x8;
  faults.second_word = 4;  // the next candidate would be rewritten
  ChunkFramer framer;
  std::vector<std::uint8_t> out;
  framer.feed(open_chunk("http://opcfoundation.org/UA/SecurityPolicy#None"), faults, out);
  out.clear();
  const auto part = publish_chunk(9, 9, true, "MSGC");
  framer.feed(part, faults, out);
  EXPECT_EQ(out, part);
  EXPECT_EQ(faults.second_word.load(), 4u);
  EXPECT_FALSE(drop_notification_data(part).has_value());
}

// The count belongs to the shared fault set, not to a framer. Odd responses go through `one` and
// even ones through `two`, so the fifth is emptied by the first relay and the tenth by the second.
// With a count per framer each would see just five.
TEST(SimFront, TwoRelaysShareOnePublishCount) {
  opc::FaultSet faults;
  faults.bits = 0x8;
  ChunkFramer one, two;
  std::vector<std::uint8_t> out;
  one.feed(open_chunk("http://opcfoundation.org/UA/SecurityPolicy#None"), faults, out);
  two.feed(open_chunk("http://opcfoundation.org/UA/SecurityPolicy#None"), faults, out);
  std::vector<int> emptied;
  for (std::uint32_t n = 1; n <= 10; ++n) {
    const auto c = publish_chunk(n, n, true);
    out.clear();
    (n % 2 ? one : two).feed(c, faults, out);
    if (out != c) emptied.push_back(static_cast<int>(n));
  }
  EXPECT_EQ(emptied, (std::vector<int>{5, 10}));
  // Off, the count stands still; on again, it goes on from there.
  faults.bits = 0;
  out.clear();
  // The response carries data, but with the fault off it is not counted and the value stays at 10.
  one.feed(publish_chunk(11, 11, true), faults, out);
  EXPECT_EQ(faults.second_word.load(), 10u);
}

asio::awaitable<void> echo(asio::ip::tcp::socket socket) {
  std::array<std::uint8_t, 256> b{};
  for (;;) {
    auto [re, n] = co_await socket.async_read_some(asio::buffer(b), use_tuple);
    // A closed connection arrives as an error as well, so end of stream and failure both end the
    // coroutine. The socket lives in the frame and closes with it.
    if (re) co_return;
    co_await asio::async_write(socket, asio::buffer(b.data(), n), use_tuple);
  }
}

// The acceptor is taken by reference, so it must outlive this coroutine. Each accepted socket
// moves into an `echo` of its own, which lets several clients be served at once.
asio::awaitable<void> echo_server(asio::ip::tcp::acceptor& acceptor) {
  for (;;) {
    auto [e, s] = co_await acceptor.async_accept(use_tuple);
    if (e) co_return;
    asio::co_spawn(acceptor.get_executor(), echo(std::move(s)), asio::detached);
  }
}

// Answers with everything it got, once its client has finished sending.
asio::awaitable<void> answer_after_end(asio::ip::tcp::acceptor& server) {
  // Serves a single connection. The answer is written after reading has ended, so a relay that
  // closes both directions on the client's end of sending would lose it.
  auto [e, s] = co_await server.async_accept(use_tuple);
  if (e) co_return;
  std::vector<std::uint8_t> got;
  std::array<std::uint8_t, 64> b{};
  for (;;) {
    auto [re, n] = co_await s.async_read_some(asio::buffer(b), use_tuple);
    if (re) break;
    got.insert(got.end(), b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
  }
  co_await asio::async_write(s, asio::buffer(got), use_tuple);
}

asio::awaitable<void> read_to_end(asio::ip::tcp::socket& client, std::string& answer, bool& ended) {
  std::array<char, 64> b{};
  for (;;) {
    auto [re, n] = co_await client.async_read_some(asio::buffer(b), use_tuple);
    if (re) {
      // End of stream is the expected finish. Another error replaces the collected text, so that
      // the comparison in the test fails and shows the reason.
      if (re != asio::error::eof) answer = "error: " + re.message();
      break;
    }
    answer.append(b.data(), n);
  }
  // Set last, so the answer is complete when the test sees the flag.
  ended = true;
}

// The front on a loopback port, in front of a stand-in server on another.
struct FrontRig {
  asio::io_context io;
  std::shared_ptr<FrontState> front = new_front_state();
  std::shared_ptr<opc::FaultSet> faults = opc::sim_faults_from_mask(0);
  // Port 0 lets the system choose a free one, so tests running side by side do not collide.
  asio::ip::tcp::acceptor server{io, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0)};
  asio::ip::tcp::endpoint public_endpoint;
  TaskRef task;

  FrontRig() {
    asio::ip::tcp::acceptor listener(io, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    // The endpoint is read while the listener is still here; the next statement moves it into the
    // front's task.
    public_endpoint = listener.local_endpoint();
    task = spawn_sim_task(io.get_executor(), run_front(std::move(listener), front, faults));
  }
};

// The count rises with a relay that reaches a server and falls when that relay ends, whether its
// client closes or the front's task is aborted.
TEST(SimFront, TheClientCountFollowsTheRelaysAndNeverGoesBelowZero) {
  FrontRig rig;
  asio::io_context& io = rig.io;
  auto& front = rig.front;
  TaskRef task = rig.task;
  asio::co_spawn(io, echo_server(rig.server), asio::detached);

  // No server and no start pending: closed at once, never counted.
  asio::ip::tcp::socket early(io);
  // This blocking connect succeeds before the loop runs, because the system completes the
  // connection for a listening socket by itself.
  early.connect(rig.public_endpoint);
  run_for(io, 50ms);
  EXPECT_EQ(front->client_count.get(), 0u);
  std::array<std::uint8_t, 4> byte{};
  asio::error_code ec;
  // Without this the read would block the test for good if the front had left the connection open.
  // End of stream is the proof that it was closed.
  early.non_blocking(true);
  early.read_some(asio::buffer(byte), ec);
  EXPECT_EQ(ec, asio::error::eof);

  front->server_address.publish(rig.server.local_endpoint());
  asio::ip::tcp::socket a(io), b(io);
  a.connect(rig.public_endpoint);
  b.connect(rig.public_endpoint);
  ASSERT_TRUE(run_until(io, [&] { return front->client_count.get() == 2; }));
  a.close();
  ASSERT_TRUE(run_until(io, [&] { return front->client_count.get() == 1; }));
  // Client b is still connected when the front is aborted. Its relay has to end too and give its
  // count back, from 1 to 0.
  abort_task(task);
  ASSERT_TRUE(run_until(io, [&] { return task->done && front->client_count.get() == 0; }));
  // A little more time, so that a second decrement for a relay already counted out would show.
  run_for(io, 20ms);
  EXPECT_EQ(front->client_count.get(), 0u);
}

TEST(SimFront, AHalfClosedClientStillGetsTheAnswer) {
  FrontRig rig;
  asio::io_context& io = rig.io;
  asio::co_spawn(io, answer_after_end(rig.server), asio::detached);
  rig.front->server_address.publish(rig.server.local_endpoint());
  asio::ip::tcp::socket client(io);
  client.connect(rig.public_endpoint);
  asio::write(client, asio::buffer(std::string("HELLO")));
  // Ends just the sending direction. The front has to pass this end on to the server, which
  // answers only then, and keep the way back open until the answer is through.
  client.shutdown(asio::socket_base::shutdown_send);
  std::string answer;
  bool ended = false;
  asio::co_spawn(io, read_to_end(client, answer, ended), asio::detached);
  ASSERT_TRUE(run_until(io, [&] { return ended; }));
  EXPECT_EQ(answer, "HELLO");
}

// ---- Tasks ----

struct PlantFixture {
  asio::io_context io;
  korv_test::TempDir dir{"sim-tasks"};
  std::shared_ptr<SimConfig> config = std::make_shared<SimConfig>();
  std::shared_ptr<opc::FaultSet> faults = opc::sim_faults_from_mask(0);
  // Stays empty when the build fails, which is why each test asserts it before use.
  std::optional<SimServer> server;

  // Time on this clock stands where it is put until a test advances it, so waiting in real time
  // does not bring a step closer.
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1'780'000'000'000);

  PlantFixture() {
    config->clock = clock;
    config->front = new_front_state();
    // The board takes the config's clock, so the clock must be set before this line.
    config->board = new_alarm_board(AlarmMode::FollowsLevel, config->clock);
    config->pki_dir = dir.path();
    config->url_host = "127.0.0.1";
    config->url = "opc.tcp://127.0.0.1:4841/korvel";
    config->bound_port = 4841;
    auto built = build_sim_server(*config, faults, Tuning{}, io.get_executor());
    if (built) server = std::move(*built);
  }
  std::int64_t history_mark() {
    PlantModel& m = server->plant->model();
    // The generator writes the live values under this mutex, so the mark is read under it too.
    std::lock_guard lock(m.live_mutex);
    return m.live.history_mark_ms;
  }
};

// Two conditions are kept apart here: a step is overdue by the clock, yet it may not happen until
// a client is there.
TEST(SimTasks, TheGeneratorWaitsForAClientThenStepsAtOnce) {
  PlantFixture f;
  ASSERT_TRUE(f.server.has_value());
  auto stop = std::make_shared<ua::server::StopSource>();
  const auto before = f.history_mark();
  TaskRef task = spawn_sim_task(f.io.get_executor(), run_value_generator(f.server->plant, f.config->front, stop, f.config->clock));
  // Moves the clock far enough to make a step due before the loop runs. If the mark still stands
  // after 200 ms, the missing client is the reason and not the time.
  f.clock->advance(5000);
  run_for(f.io, 200ms);
  EXPECT_EQ(f.history_mark(), before) << "no client: no step";
  f.config->front->client_count.publish(1);
  // The short limit of 40 ms is the point of the check: the client's arrival itself must wake the
  // task, not some later regular tick.
  ASSERT_TRUE(run_until(f.io, [&] { return f.history_mark() != before; }, 40ms)) << "the first client: a step at once";
  stop->request_stop();
  EXPECT_TRUE(run_until(f.io, [&] { return task->done; }, 500ms));
}

TEST(SimTasks, TheAlarmTaskIsIdleWithoutAClient) {
  PlantFixture f;
  ASSERT_TRUE(f.server.has_value());
  auto stop = std::make_shared<ua::server::StopSource>();
  // A level far above the limit: the first evaluation activates the row.
  f.config->board->level_tag.generator = Constant{8.0};
  {
    std::lock_guard lock(f.config->board->mutex);
    // The row has to start as normal; if it were already active, the task's first evaluation would
    // leave nothing to see.
    f.config->board->rows[0].active = false;
  }
  TaskRef task = spawn_sim_task(f.io.get_executor(),
                                run_alarm_task(f.config->board, f.server->built.handle, f.config->front, stop));
  run_for(f.io, 300ms);
  auto active = [&] {
    std::lock_guard lock(f.config->board->mutex);
    return f.config->board->rows[0].active;
  };
  EXPECT_FALSE(active());
  f.config->front->client_count.publish(1);
  // After 300 ms without effect, the first client brings the evaluation within 100 ms.
  EXPECT_TRUE(run_until(f.io, active, 100ms));
  stop->request_stop();
  EXPECT_TRUE(run_until(f.io, [&] { return task->done; }, 500ms));
}

TEST(SimTasks, TheLevelAlarmsHysteresis) {
  struct Step {
    double level;
    bool active_after;
    bool event;
  };
  // From normal: 7.0 stays normal; above it activates; between the limits it stays active;
  // exactly 6.98 releases.
  const Step steps[] = {
      {7.0, false, false}, {7.001, true, true}, {6.99, true, false}, {7.5, true, false},
      {6.98, false, true}, {6.99, false, false}, {7.2, true, true},
  };
  // The steps run on one board in order and each starts from the state the last one left. That is
  // why 6.99 appears twice with different results: active after 7.001, normal after 6.98.
  auto board = new_alarm_board(AlarmMode::FollowsLevel);
  {
    std::lock_guard lock(board->mutex);
    board->rows[0].active = false;
  }
  int events = 0;
  // Counts the events and checks that each is raised on the tank's node with a real event object.
  const auto raise = [&](const ua::NodeId& node, std::shared_ptr<ConditionEvent> e) {
    ++events;
    EXPECT_EQ(node, ua::NodeId(2, ua::String("Storage.T301")));
    EXPECT_NE(e, nullptr);
  };
  opc::sim::EventId last{};
  for (const auto& s : steps) {
    board->level_tag.generator = Constant{s.level};
    const int before = events;
    // The return value and the number of raised events must agree. At 7.5 the row is already
    // active, so a higher level raises nothing new.
    EXPECT_EQ(evaluate_level_alarm(*board, raise), s.event) << s.level;
    EXPECT_EQ(events - before, s.event ? 1 : 0) << s.level;
    std::lock_guard lock(board->mutex);
    const AlarmRow& row = board->rows[0];
    EXPECT_EQ(row.active, s.active_after) << s.level;
    if (s.event) {
      // Each change of state takes a new event id, the release as well as the activation. `last`
      // starts as a zero-filled id, so the first event is compared with that.
      EXPECT_NE(row.event_id, last);
      last = row.event_id;
      // An activation starts the condition afresh: not acknowledged, retained, and with the limit
      // in its message.
      if (row.active) {
        EXPECT_FALSE(row.acked);
        EXPECT_TRUE(row.retain);
        EXPECT_NE(row.message.find("(limit 7.00 m)"), std::string::npos) << row.message;
      }
    }
  }
  // A row that does not follow the level never changes.
  auto fixed = new_alarm_board(AlarmMode::AlwaysActive);
  fixed->level_tag.generator = Constant{1.0};
  // The level 1.0 lies far below the release point and would end an active alarm in a row that
  // follows the level.
  EXPECT_FALSE(evaluate_level_alarm(*fixed, raise));
}

// ---- Configuration ----

SimConfig config_for(SimOptions o, const std::filesystem::path& pki) {
  SimConfig c;
  c.options = std::move(o);
  c.url_host = "127.0.0.1";
  c.url = "opc.tcp://127.0.0.1:4855/korvel";
  c.pki_dir = pki;
  // The port matches the one in `url`. The advertised address is built from it when another host
  // name is given, so all the expected URLs carry 4855.
  c.bound_port = 4855;
  c.front = new_front_state();
  c.board = new_alarm_board(AlarmMode::FollowsLevel);
  return c;
}

TEST(SimConfiguration, EndpointsByTheChoice) {
  korv_test::TempDir dir("sim-config");
  struct Case {
    SimEndpoints choice;
    std::vector<std::string> keys;
  };
  // The order of the keys is part of the check, since whole vectors are compared. The last row
  // casts a number outside the enumeration, which has to fall back to the single unsecured
  // endpoint.
  const Case cases[] = {
      {SimEndpoints::All, {"none", "basic256sha256_sign", "basic256sha256_sign_encrypt"}},
      {SimEndpoints::NoneOnly, {"none"}},
      {SimEndpoints::EncryptedOnly, {"basic256sha256_sign_encrypt"}},
      {static_cast<SimEndpoints>(7), {"none"}},
  };
  for (const auto& c : cases) {
    SimOptions o;
    o.endpoints = c.choice;
    auto b = sim_server_builder(config_for(o, dir.path()), opc::sim_faults_from_mask(0), Tuning{});
    ASSERT_TRUE(b.has_value());
    std::vector<std::string> keys;
    for (const auto& e : b->settings().endpoints) {
      keys.push_back(e.key);
      EXPECT_EQ(e.path, "/korvel");
    }
    EXPECT_EQ(keys, c.keys) << static_cast<int>(c.choice);
  }
}

TEST(SimConfiguration, AdvertisedHosts) {
  korv_test::TempDir dir("sim-config");
  struct Case {
    std::optional<std::string> host;
    std::string url;
  };
  // An unset or blank host leaves the config's own URL in place. Otherwise the host is trimmed and
  // put in front of the bound port, and an IPv6 literal gets brackets unless it already has them.
  const Case cases[] = {
      {std::nullopt, "opc.tcp://127.0.0.1:4855/korvel"},
      {"   ", "opc.tcp://127.0.0.1:4855/korvel"},
      {"::1", "opc.tcp://[::1]:4855/korvel"},
      {"[fe80::1]", "opc.tcp://[fe80::1]:4855/korvel"},
      {"  bench.example  ", "opc.tcp://bench.example:4855/korvel"},
  };
  for (const auto& c : cases) {
    SimOptions o;
    o.advertised_host = c.host;
    const SimConfig config = config_for(o, dir.path());
    EXPECT_EQ(advertised_url(config), c.url);
    auto b = sim_server_builder(config, opc::sim_faults_from_mask(0), Tuning{});
    ASSERT_TRUE(b.has_value());
    // The advertised URL is the single discovery URL; the address the server is bound to is not
    // listed beside it.
    EXPECT_EQ(b->settings().discovery_urls, std::vector<std::string>{c.url});
  }
}

TEST(SimConfiguration, UsersFloorsAndSwitches) {
  korv_test::TempDir dir("sim-config");
  SimOptions o;
  o.operator_password = "Zq8-bench-pw";
  auto plain = sim_server_builder(config_for(o, dir.path()), opc::sim_faults_from_mask(0), Tuning{});
  ASSERT_TRUE(plain.has_value());
  const auto& s = plain->settings();
  // Two token ids but one user token below: anonymous access is named on the endpoint and has no
  // entry with a password.
  EXPECT_EQ(s.endpoints[0].user_token_ids, (std::vector<std::string>{"ANONYMOUS", "operator"}));
  ASSERT_EQ(s.user_tokens.size(), 1u);
  EXPECT_EQ(s.user_tokens[0].password, "Zq8-bench-pw");
  EXPECT_EQ(s.min_sampling_interval_ms, 10);
  EXPECT_EQ(s.min_publishing_interval_ms, 250);
  EXPECT_EQ(s.max_monitored_items_per_subscription, 0u);
  EXPECT_EQ(s.max_monitored_items_per_call, 1000u);
  EXPECT_FALSE(s.max_token_lifetime_ms.has_value());
  EXPECT_TRUE(s.trust_unknown_client_certificates);
  EXPECT_EQ(s.application_uri, "urn:korvel:simulator");
  EXPECT_EQ(s.build_info.product_name.str(), "Korvel simulator");
  EXPECT_EQ(s.build_info.software_version.str(), "0.2.0");

  // No such file is written here, and the builder still succeeds: the path alone adds the third
  // user, "certuser", to the endpoints.
  o.certuser_cert = (dir.path() / "user.der").string();
  Tuning all;
  // Each switch moves one setting away from the plain values checked above: the sampling floor
  // goes from 10 to 1000 ms, a token lifetime limit of 10,000 ms appears, and unknown client
  // certificates are no longer trusted.
  all.revise_sampling = all.short_token = all.reject_clients = true;
  auto tuned = sim_server_builder(config_for(o, dir.path()), opc::sim_faults_from_mask(0), all);
  ASSERT_TRUE(tuned.has_value());
  const auto& t = tuned->settings();
  for (const auto& e : t.endpoints)
    EXPECT_EQ(e.user_token_ids, (std::vector<std::string>{"ANONYMOUS", "operator", "certuser"}));
  EXPECT_EQ(t.min_sampling_interval_ms, 1000);
  EXPECT_EQ(t.max_token_lifetime_ms, 10'000u);
  EXPECT_FALSE(t.trust_unknown_client_certificates);
}

TEST(SimConfiguration, ClearPolicyNamesNoneWhereThePasswordPolicyIsNone) {
  korv_test::TempDir dir("sim-config");
  SimOptions o;
  o.clear_password_policy = true;
  auto b = sim_server_builder(config_for(o, dir.path()), opc::sim_faults_from_mask(0), Tuning{});
  ASSERT_TRUE(b.has_value());
  ua::server::UserToken op;
  op.key = op.user_name = "operator";
  op.password = "lanterns";
  // The policy object is made directly and asked about the endpoints that the builder produced, so
  // no server has to run.
  auto policy = ClearPolicy::make({op}, dir.path());
  ASSERT_TRUE(policy.has_value());
  const std::string none = "http://opcfoundation.org/UA/SecurityPolicy#None";
  std::map<std::string, std::string> by_endpoint;
  for (const auto& e : b->settings().endpoints) {
    for (const auto& p : (*policy)->user_token_policies(e)) {
      // Collected by endpoint key, because the expected URI differs between endpoints that offer
      // the same user name token.
      if (p.token_type == ua::UserTokenType::UserName) by_endpoint[e.key] = p.security_policy_uri.str();
      if (p.token_type == ua::UserTokenType::Anonymous) {
        // An anonymous token carries no secret to protect, so it names no policy on these
        // endpoints.
        EXPECT_TRUE(p.security_policy_uri.str().empty());
      }
    }
  }
  EXPECT_EQ(by_endpoint["none"], none);
  // On the endpoint that signs without encrypting, None is not named. An empty URI means that the
  // endpoint's own policy applies to the password.
  EXPECT_EQ(by_endpoint["basic256sha256_sign"], "");
  EXPECT_EQ(by_endpoint["basic256sha256_sign_encrypt"], none);
}

// ---- Start and stop ----

TEST(SimStart, BadHostsAndTheStopRemovesTheTemporaryFolder) {
  asio::io_context io;
  korv_test::TempDir blocked("opc-sim-pki-blocked");
  { std::ofstream(blocked / "file") << "not a folder"; }
  struct Case {
    std::string host;
    std::string error;
    std::optional<std::filesystem::path> pki_dir;
  };
  const Case cases[] = {
      {"   ", "simulator could not start: host is empty", std::nullopt},
      {"192.0.2.1", "simulator I/O error while binding the listening socket: ", std::nullopt},
      // A label past 63 characters fails in the resolver itself, before any query is sent.
      {std::string(70, 'a') + ".example",
       "simulator I/O error while resolving the host name: " + std::string(::gai_strerror(EAI_NONAME)), std::nullopt},
      {"127.0.0.1", "simulator I/O error while creating the PKI directory: " + std::make_error_code(std::errc::not_a_directory).message(),
       blocked / "file" / "pki"},
  };
  for (const auto& c : cases) {
    SimOptions o;
    o.host = c.host;
    o.pki_dir = c.pki_dir;
    std::optional<std::string> error;
    asio::co_spawn(io, start_simulator(o), [&](std::exception_ptr, std::expected<Simulator, opc::StartError> r) {
      // A start that succeeds against expectation is turned into text too, so the row fails on the
      // comparison instead of on the time limit.
      error = r ? std::string("started") : opc::engine_start_error_text(r.error());
    });
    ASSERT_TRUE(run_until(io, [&] { return error.has_value(); }));
    EXPECT_TRUE(error->starts_with(c.error)) << *error;
  }

  SimOptions o;
  o.host = "[::1]";
  std::optional<std::expected<Simulator, opc::StartError>> started;
  asio::co_spawn(io, start_simulator(o), [&](std::exception_ptr, std::expected<Simulator, opc::StartError> r) {
    started = std::move(r);
  });
  ASSERT_TRUE(run_until(io, [&] { return started.has_value(); }));
  // A machine without an IPv6 loopback cannot run the rest, so the test is skipped there instead
  // of failing.
  if (!*started) GTEST_SKIP() << "no IPv6 loopback here";
  Simulator s = std::move(**started);
  // The brackets of the given host appear once in the URL, and the port is the one the simulator
  // reports.
  EXPECT_EQ(s.url, "opc.tcp://[::1]:" + std::to_string(s.port) + "/korvel");
  // Copied because the simulator is moved into its stop below, and the folder has to be checked
  // after that.
  const auto pki = s.pki_dir;
  EXPECT_TRUE(pki.filename().string().starts_with("opc-sim-pki-"));
  EXPECT_TRUE(std::filesystem::is_directory(pki));
  bool stopped = false;
  asio::co_spawn(io, stop_simulator(std::move(s)), [&](std::exception_ptr) { stopped = true; });
  ASSERT_TRUE(run_until(io, [&] { return stopped; }));
  EXPECT_FALSE(std::filesystem::exists(pki));
}

// Without a PKI folder of its own the simulator makes a private one (0700) in
// $XDG_RUNTIME_DIR/korvel; when it cannot, the start fails with the system's reason.
TEST(SimStart, TemporaryPkiFolderIsPrivateOrTheSystemsReason) {
  korv_test::TempDir runtime("sim-runtime");
  { std::ofstream(runtime / "file") << "not a folder"; }
  const char* before = std::getenv("XDG_RUNTIME_DIR");
  // The value is copied into a string, since the pointer from `getenv` may no longer be valid
  // after the variable is set.
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  auto first = default_pki_dir();
  auto second = default_pki_dir();
  ASSERT_TRUE(first && second) << (first ? second.error() : first.error());
  // Each call makes a new folder, so two simulators of the same user do not share their keys.
  EXPECT_NE(*first, *second);
  // The parent folder `korvel` is checked with the two new ones: it was created on the way and has
  // to be closed to other users as well.
  for (const auto& folder : {*first, *second, runtime / "korvel"}) {
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
  }
  EXPECT_EQ(first->parent_path(), runtime / "korvel");
  EXPECT_TRUE(first->filename().string().starts_with("opc-sim-pki-"));

  ::setenv("XDG_RUNTIME_DIR", (runtime / "file").c_str(), 1);
  // The variable now names a regular file, so no folder can be created below it. The system's
  // reason must come back; there is no fallback to another place.
  const auto refused = default_pki_dir();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), std::make_error_code(std::errc::not_a_directory).message());
  asio::io_context io;
  SimOptions o;
  o.host = "127.0.0.1";
  std::optional<std::string> error;
  asio::co_spawn(io, start_simulator(o), [&](std::exception_ptr, std::expected<Simulator, opc::StartError> r) {
    error = r ? std::string("started") : opc::engine_start_error_text(r.error());
  });
  const bool answered = run_until(io, [&] { return error.has_value(); });
  // The variable is put back before the next assertion, which leaves the test when it fails. Other
  // tests in this process read the same environment.
  if (saved) ::setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
  else ::unsetenv("XDG_RUNTIME_DIR");
  ASSERT_TRUE(answered);
  EXPECT_EQ(*error, "simulator I/O error while creating the PKI directory: " + refused.error());
}

// ---- Signals from other threads ----

// Threads that keep signalling a task's wake-up while its runtime ends and is dropped: the
// signal never holds the wake-up, so its timer always goes with the runtime, on the runtime's
// thread, and the signals after that do nothing.
TEST(SimTasks, SignalsFromOtherThreadsNeverOutliveTheRuntime) {
  // What is tested depends on how the threads happen to interleave, so the round is repeated many
  // times.
  for (int round = 0; round < 200; ++round) {
    // Carries the signal out of the task, since the wake-up has to be created inside it, on the
    // runtime's thread.
    std::promise<std::function<void()>> handed;
    auto signal = handed.get_future();
    std::atomic<bool> woken{false}, ended{false};
    std::thread runtime([&] {
      auto io = std::make_shared<asio::io_context>(1);
      asio::co_spawn(
          *io,
          [&, raw = io.get()]() -> asio::awaitable<void> {
            auto wake = std::make_shared<Wakeup>(co_await asio::this_coro::executor);
            handed.set_value(wake->signaller());
            // The 10 s are just a bound, so that a wake-up that fails to arrive ends the round
            // instead of hanging it.
            co_await wake->wait_until(std::chrono::steady_clock::now() + 10s);
            woken = true;
            // A raw pointer is enough here, as the context is running this very task. A shared
            // pointer in the frame would let the context keep itself alive, and the reset below
            // would not destroy it.
            raw->stop();
          },
          asio::detached);
      io->run();
      // The context is destroyed on this thread, and `ended` is set after that. The senders
      // therefore keep signalling through the whole destruction, and their last 100 signals find
      // the runtime gone.
      io.reset();
      ended = true;
    });
    auto send = signal.get();
    std::vector<std::thread> senders;
    for (int i = 0; i < 3; ++i)
      senders.emplace_back([&, send] {
        while (!ended) send();
        for (int n = 0; n < 100; ++n) send();
      });
    // The senders loop until `ended` is set, so the runtime's thread is joined first. The
    // assertion follows all the joins, because leaving the round with a joinable thread would
    // terminate the program.
    runtime.join();
    for (auto& t : senders) t.join();
    ASSERT_TRUE(woken) << "round " << round;
  }
}

// A runtime dropped while its tasks still wait, as after a stop abandoned at its deadline:
// the frames go in any order, and a task's abort from another frame's end (a simulator
// released there) finds the task done instead of a wait that is gone.
asio::awaitable<void> wait_for_ever() {
  // The wake-up belongs to this frame and no signal is taken from it, so the wait ends just when
  // the frame is destroyed.
  auto wake = std::make_shared<Wakeup>(co_await asio::this_coro::executor);
  co_await wake->wait_until(std::chrono::steady_clock::time_point::max());
}

struct AbortAtEnd {
  // A pointer to the variable instead of a copy of the reference: in one of the two orders this
  // task is spawned before `waiting` has been assigned, and the value is wanted at the end.
  const TaskRef* task;
  ~AbortAtEnd() { abort_task(*task); }
};

asio::awaitable<void> abort_when_dropped(const TaskRef* task) {
  // A local of the coroutine, so its destructor runs when the waiting frame is dropped and calls
  // the abort from the middle of the runtime's destruction.
  AbortAtEnd at_end{task};
  co_await wait_for_ever();
}

TEST(SimTasks, TasksDroppedWithTheirRuntimeCanBeAbortedFromAnotherFrame) {
  // Both spawn orders are tried, so that neither frame can rely on the other still being there
  // when it is destroyed.
  for (bool waiter_first : {true, false}) {
    SCOPED_TRACE(waiter_first ? "the waiting task spawned first" : "the aborting task spawned first");
    auto io = std::make_shared<asio::io_context>(1);
    TaskRef waiting;
    if (waiter_first) {
      waiting = spawn_sim_task(io->get_executor(), wait_for_ever());
      spawn_sim_task(io->get_executor(), abort_when_dropped(&waiting));
    } else {
      spawn_sim_task(io->get_executor(), abort_when_dropped(&waiting));
      waiting = spawn_sim_task(io->get_executor(), wait_for_ever());
    }
    // Lets both tasks run up to their waits. A coroutine that has not started yet would have no
    // `AbortAtEnd` to destroy.
    io->run_for(50ms);
    ASSERT_FALSE(waiting->done);
    io.reset();
    // The task did not finish by itself; dropping its frame must mark it as done and record a
    // failure, so whoever holds the reference is not left waiting.
    EXPECT_TRUE(waiting->done);
    EXPECT_TRUE(waiting->failure.has_value());
    // Aborting after the runtime is gone must find the finished mark and leave the destroyed
    // context alone.
    abort_task(waiting);
  }
}

// The bench's stop as the program sends it at exit (the send, then the sender's drop), from the
// GUI thread and another one at once, while the bench stops the simulator and its thread drops
// the runtime: many times over, with nothing left behind on either side.
TEST(SimStart, TheBenchStoppedWhileItsBodyEndsEndsCleanlyEveryTime) {
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    auto stop = std::make_shared<BenchStop>();
    std::promise<BenchResult> result;
    auto started = result.get_future();
    BenchInputs inputs;
    // Port 0 gives each round a free port, so 200 starts in a row do not depend on an earlier port
    // being released.
    inputs.port = 0;
    inputs.stop = stop;
    // The promise is captured by reference; it lives in the round's scope, and the bench thread is
    // joined before that scope ends.
    inputs.send_result = [&result](BenchResult r) {
      result.set_value(std::move(r));
      return true;
    };
    std::atomic<bool> ended{false};
    std::thread bench([&ended, inputs = std::move(inputs)]() mutable {
      auto runtime = std::make_shared<asio::io_context>(1);
      run_bench(*runtime, std::move(inputs));
      // The runtime is dropped on the bench's own thread and `ended` is set afterwards, so the
      // other thread goes on sending stops while the runtime is being destroyed.
      runtime.reset();
      ended = true;
    });
    // Waits until the bench has reported its start, so the stops below meet a running simulator.
    auto r = started.get();
    ASSERT_TRUE(r) << r.error();
    std::thread other([&] {
      while (!ended) stop->send();
    });
    {
      // The inner scope ends the sender right after its send and before the joins, so its drop
      // also falls into the time in which the bench is stopping.
      BenchStopSender sender(stop);
      sender.send();
    }
    // The bench is joined first because `other` loops until that thread has set `ended`.
    bench.join();
    other.join();
  }
}

}  // namespace
