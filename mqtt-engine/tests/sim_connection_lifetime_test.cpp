// The bench broker's connections over loopback sockets: a connection's channel and kick live in
// its own allocation, which its session may hold past the connection's end, and connection,
// session and subscription blocks come back from their pools for the next clients. Taken-over
// and reconnecting sessions go on delivering, freed blocks serve new clients without stale
// routes, a reader far behind gets everything once it reads, and a broker whose event loop is
// dropped with clients connected lets all of it go.
#include <fmt/format.h>

#include "harness/sim_loopback.hpp"
#include "korv_test/process.hpp"

namespace mqtt::engine::sim {
namespace {

using namespace std::chrono_literals;
using test::RawClient;
using test::text;

struct ConnectionLifetime : test::LoopbackBroker {};

TEST_F(ConnectionLifetime, ATakenOverSessionDeliversThroughEachNewConnection) {
  RawClient publisher(port);
  ASSERT_TRUE(connect(publisher, "life-pub", true));
  auto current = std::make_unique<RawClient>(port);
  ASSERT_EQ(connect(*current, "twin", true, 300), false);
  ASSERT_TRUE(subscribe(*current, "life/twin"));
  for (int round = 1; round <= 5; ++round) {
    auto next = std::make_unique<RawClient>(port);
    ASSERT_EQ(connect(*next, "twin", false, 300), true) << "round " << round;
    // The connection taken over is told so and closed; its session goes on for the new one.
    auto told = current->next_of<Disconnect>();
    ASSERT_TRUE(told) << "round " << round;
    EXPECT_EQ(told->reason, 0x8E);
    EXPECT_FALSE(current->next()) << "round " << round;
    const std::string payload = "round-" + std::to_string(round);
    ASSERT_TRUE(publish(publisher, "life/twin", payload, static_cast<std::uint16_t>(round)));
    EXPECT_EQ(receive(*next), payload);
    current = std::move(next);
  }
  const auto rows = sim_status_snapshot(*sim).clients;
  auto twin = std::find_if(rows.begin(), rows.end(), [](const SimClientRow& r) { return r.client_id == "twin"; });
  ASSERT_NE(twin, rows.end());
  EXPECT_EQ(twin->subscriptions, 1u);
}

TEST_F(ConnectionLifetime, FreedBlocksServeNewClientsWithoutStaleRoutes) {
  RawClient publisher(port);
  ASSERT_TRUE(connect(publisher, "life-pub", true));
  auto keeper = std::make_unique<RawClient>(port);
  ASSERT_EQ(connect(*keeper, "keeper", true, 300), false);
  ASSERT_TRUE(subscribe(*keeper, "life/keep"));
  std::uint16_t pid = 0;
  for (int round = 1; round <= 10; ++round) {
    // The keeper vanishes; its session waits with its subscription.
    keeper->close_now();
    ASSERT_TRUE(korv_test::wait_until([&] { return connected_clients() == 1; }, 60s)) << "round " << round;
    // Short-lived clients take and free connection, session and subscription blocks.
    for (int i = 0; i < 8; ++i) {
      RawClient brief(port);
      ASSERT_TRUE(connect(brief, fmt::format("brief-{}-{}", round, i), true));
      ASSERT_TRUE(subscribe(brief, fmt::format("life/brief/{}", i)));
    }
    const std::string payload = "while-away-" + std::to_string(round);
    ASSERT_TRUE(publish(publisher, "life/keep", payload, ++pid));
    keeper = std::make_unique<RawClient>(port);
    ASSERT_EQ(connect(*keeper, "keeper", false, 300), true) << "round " << round;
    EXPECT_EQ(receive(*keeper), payload) << "round " << round;
  }
  // Every brief client has gone: their subscriptions route nothing, a new one's routes it all.
  ASSERT_TRUE(korv_test::wait_until([&] { return connected_clients() == 2; }, 60s));
  RawClient watcher(port);
  ASSERT_TRUE(connect(watcher, "watcher", true));
  ASSERT_TRUE(subscribe(watcher, "life/brief/+"));
  ASSERT_TRUE(publish(publisher, "life/brief/3", "to-the-watcher", ++pid));
  EXPECT_EQ(receive(watcher), "to-the-watcher");
  ASSERT_TRUE(publish(publisher, "life/keep", "to-the-keeper", ++pid));
  EXPECT_EQ(receive(*keeper), "to-the-keeper");
}

TEST_F(ConnectionLifetime, AReaderFallenBehindGetsEveryMessageWholeAndInOrderWhileOthersAreServed) {
  RawClient publisher(port), slow(port), quick(port);
  ASSERT_TRUE(connect(publisher, "behind-pub", true));
  ASSERT_TRUE(connect(slow, "behind-slow", true));
  ASSERT_TRUE(subscribe(slow, "life/behind"));
  // More than loopback's socket buffers hold while `slow` reads nothing: the broker's writes
  // to it stop part way through a frame and go on as it reads.
  constexpr int count = 1200;
  const std::string filler(16 * 1024 + 7, 'x');
  for (int i = 0; i < count; ++i)
    ASSERT_TRUE(publish(publisher, "life/behind", fmt::format("{:04}", i) + filler, static_cast<std::uint16_t>(i + 1)))
        << i;
  ASSERT_TRUE(connect(quick, "behind-quick", true));
  ASSERT_TRUE(subscribe(quick, "life/quick"));
  ASSERT_TRUE(publish(publisher, "life/quick", "meanwhile", static_cast<std::uint16_t>(count + 1)));
  EXPECT_EQ(receive(quick), "meanwhile");
  for (int i = 0; i < count; ++i) {
    const auto got = receive(slow);
    ASSERT_TRUE(got) << i;
    EXPECT_EQ(got->substr(0, 4), fmt::format("{:04}", i));
    EXPECT_EQ(got->size(), 4 + filler.size()) << i;
  }
}

TEST_F(ConnectionLifetime, DroppingTheEventLoopWithClientsConnectedLetsEverythingGo) {
  RawClient a(port), b(port);
  ASSERT_TRUE(connect(a, "drop-a", true, 300));
  ASSERT_TRUE(subscribe(a, "life/drop"));
  ASSERT_TRUE(connect(b, "drop-b", true));
  ASSERT_TRUE(subscribe(b, "life/drop"));
  ASSERT_TRUE(publish(b, "life/drop", "once", 1));
  EXPECT_EQ(receive(a), "once");
  EXPECT_EQ(receive(b), "once");
  // The loop stops with both connections waiting to read; their sessions hold their channels.
  io->stop();
  loop.join();
  const std::weak_ptr<BrokerState> state = sim->broker;
  sim->tasks.reset();
  sim.reset();
  io.reset();
  EXPECT_TRUE(state.expired());
}

}  // namespace
}  // namespace mqtt::engine::sim
