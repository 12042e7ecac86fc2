// The bench broker's queues over loopback sockets: sessions that stay away while a publisher
// sends share each message's payload, queue within their byte limit and the broker's, give
// up their oldest QoS 1 messages first (counted), and a subscriber that reads keeps being served.
#include <fmt/format.h>

#include "harness/sim_loopback.hpp"
#include "korv_test/process.hpp"

namespace mqtt::engine::sim {
namespace {

using namespace std::chrono_literals;
using test::RawClient;
using test::text;
using test::text_of;

constexpr std::uint64_t session_limit = 64u << 10;
constexpr std::uint64_t broker_limit = 160u << 10;
constexpr int away_count = 3;
constexpr int message_count = 200;

struct QueueLimits : test::LoopbackBroker {
  QueueLimits() {
    options.session_queue_bytes = session_limit;
    options.queue_bytes = broker_limit;
  }

  // Message `n`: "<n>:" padded to 1 KiB, so that its number leads it.
  static std::string payload(int n) {
    std::string p = fmt::format("{}:", n);
    p.resize(1024, '.');
    return p;
  }
  static int number_of(const std::string& payload) { return std::stoi(payload.substr(0, payload.find(':'))); }

  template <class F>
  auto locked(F f) {
    std::lock_guard lock(sim->broker->lock);
    return f(*sim->broker);
  }
};

TEST_F(QueueLimits, AbsentSessionsShareTheirPayloadsAndQueueWithinTheLimitsOldestQosOneFirst) {
  // Three sessions subscribe at QoS 2 and vanish; their sessions wait for five minutes.
  for (int i = 0; i < away_count; ++i) {
    RawClient away(port);
    ASSERT_EQ(connect(away, fmt::format("away-{}", i), true, 300), false);
    ASSERT_TRUE(subscribe(away, "q/m", 2));
    away.close_now();
  }
  ASSERT_TRUE(korv_test::wait_until([&] { return connected_clients() == 0; }, 60s));
  RawClient publisher(port), reader(port);
  ASSERT_TRUE(connect(publisher, "q-pub", true));
  ASSERT_TRUE(connect(reader, "q-reader", true));
  ASSERT_TRUE(subscribe(reader, "q/m"));

  // Message 0 goes at QoS 2, the rest at QoS 1; the reader takes each one as it comes.
  ASSERT_TRUE(publish(publisher, "q/m", payload(0), 1, 2));
  ASSERT_EQ(receive(reader), payload(0));
  for (int n = 1; n < message_count; ++n) {
    ASSERT_TRUE(publish(publisher, "q/m", payload(n), static_cast<std::uint16_t>(n + 1))) << n;
    ASSERT_EQ(receive(reader), payload(n)) << n;
    const auto queued = locked([](BrokerState& b) { return b.queued_bytes; });
    ASSERT_LE(queued, broker_limit) << n;
  }

  struct Away {
    std::vector<int> numbers;
    std::uint64_t bytes = 0;
    const Bytes* first_kept_payload = nullptr;
  };
  const auto [away, queued_bytes, drops] = locked([](BrokerState& b) {
    std::vector<Away> rows;
    for (int i = 0; i < away_count; ++i) {
      BrokerSession& s = b.sessions.at(fmt::format("away-{}", i));
      Away a;
      a.bytes = s.queued_bytes;
      std::uint64_t sum = 0;
      for (std::size_t k = s.queue.size(); k > 0; --k) {
        QueuedMessage q = std::move(s.queue.front());
        s.queue.pop_front();
        a.numbers.push_back(number_of(text_of(*q.payload)));
        if (a.numbers.back() == message_count - 1) a.first_kept_payload = q.payload.get();
        sum += q.bytes();
        s.queue.push_back(std::move(q));
      }
      EXPECT_EQ(sum, s.queued_bytes) << s.client_id();
      rows.push_back(std::move(a));
    }
    return std::tuple(rows, b.queued_bytes, b.queue_drops);
  });

  std::uint64_t held = 0, kept = 0;
  for (int i = 0; i < away_count; ++i) {
    const Away& a = away[static_cast<std::size_t>(i)];
    SCOPED_TRACE(fmt::format("away-{}", i));
    EXPECT_LE(a.bytes, session_limit);
    held += a.bytes;
    kept += a.numbers.size();
    // The QoS 2 message stays; the QoS 1 messages kept are the newest, in order.
    ASSERT_GE(a.numbers.size(), 2u);
    EXPECT_EQ(a.numbers.front(), 0);
    for (std::size_t k = 2; k < a.numbers.size(); ++k) EXPECT_EQ(a.numbers[k], a.numbers[k - 1] + 1);
    EXPECT_EQ(a.numbers.back(), message_count - 1);
    // Every queue holds the one payload of the newest message.
    EXPECT_EQ(a.first_kept_payload, away[0].first_kept_payload);
  }
  EXPECT_EQ(held, queued_bytes);
  EXPECT_LE(queued_bytes, broker_limit);
  EXPECT_GT(queued_bytes, broker_limit - 2048);
  EXPECT_EQ(drops, std::uint64_t{away_count} * message_count - kept);
  const auto status = sim_status_snapshot(*sim);
  EXPECT_EQ(status.queued_bytes, queued_bytes);
  EXPECT_EQ(status.queue_drops, drops);

  // A returning session is sent what its queue kept, in order, and the count lets it go.
  RawClient back(port);
  ASSERT_EQ(connect(back, "away-1", false, 300), true);
  for (int expected : away[1].numbers) {
    auto p = back.next_of<Publish>();
    ASSERT_TRUE(p);
    EXPECT_EQ(number_of(text_of(p->payload)), expected);
  }
  EXPECT_EQ(locked([](BrokerState& b) { return b.queued_bytes; }), queued_bytes - away[1].bytes);
}

}  // namespace
}  // namespace mqtt::engine::sim
