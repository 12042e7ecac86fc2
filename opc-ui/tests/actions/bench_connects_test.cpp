// The bench start outcome and the deferred connects as the frame update finishes them: each
// kind of message (and a worker or start-up that ended without one), the texts the user sees,
// the commands the engine gets, the order of the list, and nothing polled without an engine.
#include <gtest/gtest.h>

#include <thread>

#include "korv/secrets.hpp"
#include "korv_test/process.hpp"
#include "actions/bench_connects.hpp"
#include "model/live_link.hpp"
#include "vantry/kit_fonts.hpp"

namespace opc::ui {
namespace {

using namespace std::chrono_literals;

// The icon expected in each failure notice, looked up once so that whole notices can be compared.
const std::string circle_x(vantry::icon_glyph("circle-x").view());

// What the channel carries in a case: nothing yet, a message, or its end without one.
enum class Sent { nothing, message, ended };

// A bench start receiver whose start-up has sent `sent` (`result` when a message).
Receiver<BenchOutcome> bench_channel(Sent sent, BenchOutcome result, std::optional<Sender<BenchOutcome>>& keep) {
  // The sender's lifetime makes the three states. With a message, it sends and is then destroyed
  // on return, leaving the message to be read. With nothing, it moves into `keep`, which holds the
  // channel open, so `keep` must outlive the polling. Otherwise it is destroyed unused, and the
  // receiver sees the end.
  auto [tx, rx] = make_channel<BenchOutcome>();
  if (sent == Sent::message) tx.send(std::move(result));
  if (sent == Sent::nothing) keep.emplace(std::move(tx));
  // A structured binding is not moved implicitly by return, so the receiver goes through a local.
  Receiver<BenchOutcome> out = std::move(rx);
  return out;
}

BenchOutcome started(const std::string& url, std::shared_ptr<SimControl> control) {
  return sim::BenchStarted{url, std::move(control)};
}

TEST(OpcFrontendBench, StartOutcomes) {
  struct Case {
    const char* name;
    Sent sent;
    std::optional<std::string> failure;  // the start error's text; none: started
    bool taken;
    std::optional<std::string> error;    // the start-up error text afterwards
  };
  const Case cases[] = {
      {"nothing yet", Sent::nothing, std::nullopt, false, std::nullopt},
      {"up", Sent::message, std::nullopt, true, std::nullopt},
      {"failed", Sent::message, "simulator could not start: host is empty", true,
       "The bench simulator did not start: simulator could not start: host is empty"},
      {"ended silently", Sent::ended, std::nullopt, true,
       "The bench simulator did not start: the simulator's start-up task ended"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto control = std::make_shared<SimControl>();
    control->url = "opc.tcp://127.0.0.1:4841/korvel";
    LiveLink link;
    std::optional<Sender<BenchOutcome>> keep;
    // Built for each case but sent only for Sent::message; the other two cases drop it.
    BenchOutcome result = c.failure ? BenchOutcome(std::unexpected(*c.failure)) : started(control->url, control);
    link.bench_results.emplace(bench_channel(c.sent, std::move(result), keep));
    // Shared by both calls below, so a command added by the second one would break the count of
    // one.
    BenchConnectsStep step;
    EXPECT_EQ(take_bench_start(link, step), c.taken);
    EXPECT_EQ(link.bench_error, c.error);
    // A failed or silent start counts as a change just like a successful one; only the case still
    // waiting leaves the counter at 0.
    EXPECT_EQ(link.change_counter, c.taken ? 1u : 0u);
    // Taken once: the receiver is gone and a second frame does nothing.
    EXPECT_EQ(link.bench_results.has_value(), !c.taken);
    if (c.taken) {
      EXPECT_FALSE(take_bench_start(link, step));
    }
    // Only a start that delivered a control fills both handles and the endpoint and attaches the
    // simulator. In the other cases all three stay empty and no command goes out.
    const bool up = c.taken && !c.failure && c.sent == Sent::message;
    EXPECT_EQ(link.bench_handle, up ? control : nullptr);
    EXPECT_EQ(link.bench_model_handle, up ? control : nullptr);
    EXPECT_EQ(link.bench_endpoint, up ? std::optional<std::string>(control->url) : std::nullopt);
    ASSERT_EQ(step.commands.size(), up ? 1u : 0u);
    if (up) {
      EXPECT_EQ(std::get<cmd::AttachSimulator>(step.commands[0]).control, control);
    }
    // A failed start is reported through bench_error alone, not through a notice as a failed
    // connect is.
    EXPECT_TRUE(step.notices.empty());
  }
}

TEST(OpcFrontendBench, AStartThatComesUpReplacesAnEarlierHandle) {
  LiveLink link;
  auto earlier = std::make_shared<SimControl>();
  // Watches the earlier control without owning it.
  std::weak_ptr<SimControl> earlier_weak = earlier;
  link.bench_handle = earlier;
  // Moved rather than copied, so the link's two fields are the only owners left. The weak pointer
  // can then expire only if both fields were replaced; one stale handle would keep the control
  // alive.
  link.bench_model_handle = std::move(earlier);
  auto control = std::make_shared<SimControl>();
  std::optional<Sender<BenchOutcome>> keep;
  link.bench_results.emplace(bench_channel(Sent::message, started("opc.tcp://127.0.0.1:40001/korvel", control), keep));
  BenchConnectsStep step;
  ASSERT_TRUE(take_bench_start(link, step));
  EXPECT_TRUE(earlier_weak.expired());
  EXPECT_EQ(link.bench_handle, control);
  EXPECT_EQ(link.bench_endpoint, "opc.tcp://127.0.0.1:40001/korvel");
}

LiveSession session(std::uint32_t conn, std::string id) {
  LiveSession s;
  s.conn = ConnId{conn};
  s.profile_id = std::move(id);
  return s;
}

Profile saved(std::string id, std::string name) {
  Profile p;
  p.id = std::move(id);
  p.name = std::move(name);
  p.url = "opc.tcp://127.0.0.1:4840";
  p.policy = "None";
  p.mode = SecurityMode::None;
  // The profile carries only the user name; the password has to come from the secret store.
  p.login = UserNameLogin{"operator"};
  return p;
}

ConnectionProfile engine_profile(std::string url) {
  ConnectionProfile p;
  p.endpoint_url = std::move(url);
  return p;
}

// The sessions' connection numbers in list order, so one comparison shows which were removed and
// that the rest kept their places.
std::vector<std::uint32_t> session_conns(const LiveLink& link) {
  std::vector<std::uint32_t> out;
  for (const auto& s : link.sessions) out.push_back(s.conn.value);
  return out;
}

TEST(OpcFrontendBench, DeferredConnectsFinishInListOrder) {
  LiveLink link;
  // "ghost" gets a session below but no profile here, so its notice can only name it by id.
  link.store.profiles = {saved("line1", "Line 1 bench"), saved("line2", "Line 2 edge")};
  link.sessions = {session(1, "line1"), session(2, "line2"), session(3, "ghost"), session(4, "line1"),
                   session(5, "line2")};
  struct Entry {
    const char* id;
    std::uint32_t conn;
    Sent sent;
    std::optional<ConnectOutcome> outcome;
  };
  std::vector<Entry> entries = {
      {"line1", 1, Sent::message, ConnectOutcome(engine_profile("opc.tcp://127.0.0.1:4840"))},
      {"line2", 2, Sent::message, ConnectOutcome(std::unexpected("The saved secret could not be read: locked"))},
      {"ghost", 3, Sent::ended, std::nullopt},
      {"line1", 4, Sent::nothing, std::nullopt},
      {"line2", 5, Sent::ended, std::nullopt},
  };
  // Keeps the sender of the unanswered entry alive past the loop; otherwise its channel would end
  // and the entry would fail instead of waiting.
  std::vector<Sender<ConnectOutcome>> waiting;
  for (auto& e : entries) {
    // Sender and receiver are made anew for each entry. An entry marked ended does nothing with
    // its sender, which closes the channel at the end of the iteration.
    auto [tx, rx] = make_channel<ConnectOutcome>();
    if (e.sent == Sent::message) tx.send(std::move(*e.outcome));
    if (e.sent == Sent::nothing) waiting.push_back(std::move(tx));
    link.pending_connects.push_back({std::move(rx), e.id, ConnId{e.conn}});
  }

  BenchConnectsStep step;
  // One call goes through all five entries: 1 becomes a command, 2, 3 and 5 fail, and 4 stays
  // pending.
  take_pending_connects(link, step);
  // The profile became a Connect under the entry's number.
  ASSERT_EQ(step.commands.size(), 1u);
  const auto& connect = std::get<cmd::Connect>(step.commands[0]);
  EXPECT_EQ(connect.conn.value, 1u);
  EXPECT_EQ(connect.profile.endpoint_url, "opc.tcp://127.0.0.1:4840");
  // Each failure: its session gone, the saved name (or the id) and the reason in the notice.
  EXPECT_EQ(step.notices,
            (std::vector<WorkbenchNotice>{
                {"Could not connect", "Line 2 edge: The saved secret could not be read: locked", circle_x},
                {"Could not connect", "ghost: The background work failed", circle_x},
                {"Could not connect", "Line 2 edge: The background work failed", circle_x},
            }));
  // A finished connect keeps its session, since the engine goes on using that number; the waiting
  // one keeps its session too.
  EXPECT_EQ(session_conns(link), (std::vector<std::uint32_t>{1, 4}));
  // The unanswered one waits; every finished one counted as a change.
  ASSERT_EQ(link.pending_connects.size(), 1u);
  EXPECT_EQ(link.pending_connects[0].conn.value, 4u);
  // One connect and three failures make 4; the entry still waiting adds nothing.
  EXPECT_EQ(link.change_counter, 4u);

  // Its worker answers later: the next frame posts it.
  waiting[0].send(ConnectOutcome(engine_profile("opc.tcp://127.0.0.1:4841")));
  // A fresh step, so the single command expected below can only come from this second pass.
  BenchConnectsStep next;
  take_pending_connects(link, next);
  ASSERT_EQ(next.commands.size(), 1u);
  EXPECT_EQ(std::get<cmd::Connect>(next.commands[0]).conn.value, 4u);
  EXPECT_TRUE(link.pending_connects.empty());
  EXPECT_EQ(session_conns(link), (std::vector<std::uint32_t>{1, 4}));
}

TEST(OpcFrontendBench, NothingIsPolledWhileTheEngineIsNotRunning) {
  LiveLink link;
  link.store.profiles = {saved("line1", "Line 1 bench")};
  link.sessions = {session(1, "line1")};
  std::optional<Sender<BenchOutcome>> keep;
  // Both channels are already ended, the state that gives an error or a notice when polled.
  // Unchanged fields below therefore show that neither was looked at.
  link.bench_results.emplace(bench_channel(Sent::ended, BenchOutcome(std::unexpected(std::string())), keep));
  auto [tx, rx] = make_channel<ConnectOutcome>();
  tx.reset();
  link.pending_connects.push_back({std::move(rx), "line1", ConnId{1}});
  // Goes through the outer function, since the check for a running engine is made there; the two
  // take functions are called directly elsewhere without an engine.
  const std::vector<WorkbenchNotice> notices = finish_bench_connects(link);
  EXPECT_TRUE(notices.empty());
  EXPECT_TRUE(link.bench_results.has_value());
  EXPECT_FALSE(link.bench_error.has_value());
  EXPECT_EQ(link.pending_connects.size(), 1u);
  EXPECT_EQ(link.sessions.size(), 1u);
  EXPECT_EQ(link.change_counter, 0u);
}

// The worker reads the saved password into the engine's profile; without a secret store the
// job never runs and the connect fails with the silent worker's reason.
TEST(OpcFrontendBench, TheSecretWorkerAnswersAPendingConnect) {
  auto backend = std::make_shared<korv::MemorySecrets>();
  // Stored under the key made from the profile's id and the kind of secret, matching the id and
  // kind passed to start_pending_connect.
  ASSERT_TRUE(backend->write(secret_storage_key("line1", SecretKind::Password), "Zq8-bench-pw"));
  LiveLink link;
  link.store.secrets = std::make_shared<SavedSecrets>(backend);
  link.store.profiles = {saved("line1", "Line 1 bench")};
  link.sessions = {session(7, "line1")};
  start_pending_connect(link, ConnId{7}, link.store.profiles[0], SecretKind::Password);
  BenchConnectsStep step;
  // The answer comes from background work at an unknown moment, so the entry is polled for up to
  // 10 seconds. The same step is passed each time and keeps the command from whichever poll finds
  // it.
  ASSERT_TRUE(korv_test::wait_until(
      [&] {
        take_pending_connects(link, step);
        return link.pending_connects.empty();
      },
      10s));
  // If the connect failed instead, the assertion prints the reason from its notice.
  ASSERT_EQ(step.commands.size(), 1u) << (step.notices.empty() ? "" : step.notices[0].text);
  const auto& connect = std::get<cmd::Connect>(step.commands[0]);
  EXPECT_EQ(connect.conn.value, 7u);
  const auto* login = std::get_if<LoginUserName>(&connect.profile.identity);
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(login->user, "operator");
  EXPECT_EQ(login->password, "Zq8-bench-pw");

  LiveLink bare;
  bare.store.profiles = {saved("line1", "Line 1 bench")};
  bare.sessions = {session(8, "line1")};
  start_pending_connect(bare, ConnId{8}, bare.store.profiles[0], SecretKind::Password);
  BenchConnectsStep failed;
  // One poll without waiting is enough here: with no store, the channel has already ended when
  // start_pending_connect returns.
  take_pending_connects(bare, failed);
  EXPECT_TRUE(failed.commands.empty());
  EXPECT_EQ(failed.notices,
            (std::vector<WorkbenchNotice>{{"Could not connect", "Line 1 bench: The background work failed", circle_x}}));
  EXPECT_TRUE(bare.sessions.empty());
}

}  // namespace
}  // namespace opc::ui
