// What the bench broker holds, through its own socket: a hundred sessions away while ten
// thousand one-byte messages arrive keep the broker's resident memory within its queue limit
// (each queued entry counted at what it takes), and a session past the broker's session limit
// ends the session away longest, or is refused while every session is connected.
#include <fmt/format.h>

#include <fstream>

#include "harness/sim_loopback.hpp"
#include "harness/sim_serve.hpp"
#include "korv_test/process.hpp"

namespace mqtt::engine::sim {
namespace {

using namespace std::chrono_literals;
using test::RawClient;

// The resident memory of a process, from its status file.
std::uint64_t resident_bytes(pid_t pid) {
  std::ifstream in(fmt::format("/proc/{}/status", pid));
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("VmRSS:")) return std::stoull(line.substr(6)) * 1024;
  return 0;
}

struct MemoryLimits : ::testing::Test, test::RawSteps {
  std::size_t connected(korv_test::SimServe& broker) { return broker.status()["clients"].size(); }
};

TEST_F(MemoryLimits, SessionsAwayQueueWithinTheBrokersLimitCountingWhatEachEntryTakes) {
  constexpr std::uint64_t queue_limit = 16u << 20;
  constexpr int away_count = 100;
  constexpr int message_count = 10000;
  constexpr int window = 50;  // within the broker's Receive Maximum of 100
  // The address sanitizer keeps no freed blocks aside in the broker: what is measured is what
  // the broker holds.
  const char* asan = std::getenv("ASAN_OPTIONS");
  korv_test::SimServe broker({"--queue-bytes", std::to_string(queue_limit), "--session-queue-bytes", "1048576"},
                             {{"ASAN_OPTIONS", std::string(asan ? asan : "") + ":quarantine_size_mb=0"}});
  ASSERT_TRUE(broker.ready());
  for (int i = 0; i < away_count; ++i) {
    RawClient away(broker.port());
    ASSERT_EQ(connect(away, fmt::format("away-{}", i), true, 600), false) << i;
    ASSERT_TRUE(subscribe(away, "mem/t")) << i;
    away.close_now();
  }
  ASSERT_TRUE(korv_test::wait_until([&] { return connected(broker) == 0; }, 60s));
  RawClient publisher(broker.port());
  ASSERT_EQ(connect(publisher, "mem-pub", true), false);
  const std::uint64_t before = resident_bytes(broker.pid());
  ASSERT_GT(before, 0u);

  // One-byte QoS 1 messages, a window of them at a time, each window acknowledged.
  std::uint16_t pid = 0;
  for (int sent = 0; sent < message_count; sent += window) {
    for (int k = 0; k < window; ++k) {
      Publish p;
      p.topic = "mem/t";
      p.payload = test::text("x");
      p.qos = QoS::AtLeastOnce;
      p.pid = ++pid;
      ASSERT_TRUE(publisher.send(MqttPacket(std::move(p)))) << sent + k;
    }
    for (int k = 0; k < window; ++k) ASSERT_TRUE(publisher.next_of<PubAck>()) << sent + k;
  }

  const auto status = broker.status();
  const std::uint64_t grown = resident_bytes(broker.pid()) - before;
  const auto queued = status["queued_bytes"].get<std::uint64_t>();
  const auto drops = status["queue_drops"].get<std::uint64_t>();
  EXPECT_LE(queued, queue_limit);
  EXPECT_GT(drops, 0u) << "a million entries do not fit in 16 MiB";
  // Within the limit and a fixed margin (counting only topics and payloads it grew by 600 MB).
  // Under the thread sanitizer the broker's resident memory also holds the shadow of every
  // byte it touches, several times what it holds itself.
#if defined(__SANITIZE_THREAD__)
  constexpr std::uint64_t shadow_factor = 8;
#else
  constexpr std::uint64_t shadow_factor = 1;
#endif
  EXPECT_LE(grown, shadow_factor * (queue_limit + (16u << 20)))
      << "queued " << queued << " bytes, dropped " << drops;

  // A session coming back is sent the newest of what it missed, all within its queue.
  RawClient back(broker.port());
  ASSERT_EQ(connect(back, "away-7", false, 600), true);
  auto first = back.next_of<Publish>();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->topic, "mem/t");
}

TEST_F(MemoryLimits, ASessionPastTheLimitEndsTheOneAwayLongestOrIsRefused) {
  constexpr int limit = 20;
  korv_test::SimServe broker({"--max-sessions", std::to_string(limit)});
  ASSERT_TRUE(broker.ready());
  for (int i = 0; i < limit; ++i) {
    RawClient away(broker.port());
    ASSERT_EQ(connect(away, fmt::format("old-{}", i), true, 600), false) << i;
    away.close_now();
  }
  ASSERT_TRUE(korv_test::wait_until([&] { return connected(broker) == 0; }, 60s));

  // A new session makes room by ending the one made first; the others stay.
  {
    RawClient fresh(broker.port());
    ASSERT_EQ(connect(fresh, "new-0", true, 600), false);
  }
  EXPECT_EQ(broker.status()["session_drops"], 1);
  {
    RawClient newest(broker.port());
    EXPECT_EQ(connect(newest, fmt::format("old-{}", limit - 1), false, 600), true);
  }
  {
    RawClient first(broker.port());
    EXPECT_EQ(connect(first, "old-0", false, 600), false) << "the session away longest gave way";
  }
  ASSERT_TRUE(korv_test::wait_until([&] { return connected(broker) == 0; }, 60s));
  EXPECT_EQ(broker.status()["session_drops"], 2);

  // With every session connected, one more is refused, and a known one still connects.
  std::vector<std::unique_ptr<RawClient>> held;
  for (int i = 0; i < limit; ++i) {
    held.push_back(std::make_unique<RawClient>(broker.port()));
    ASSERT_TRUE(connect(*held.back(), fmt::format("live-{}", i), true)) << i;
  }
  RawClient extra(broker.port());
  auto refused = connect_answer(extra, "one-more", true);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->code, 0x97);
  ASSERT_EQ(refused->props.size(), 1u);
  EXPECT_EQ(*refused->props[0].string_value(), "the broker holds its limit of 20 sessions");
  EXPECT_EQ(broker.status()["session_drops"], 2 + limit);
  EXPECT_FALSE(extra.next()) << "the refused connection is closed";
  held.back()->close_now();
  held.pop_back();
  ASSERT_TRUE(korv_test::wait_until([&] { return connected(broker) == limit - 1; }, 60s));
  RawClient again(broker.port());
  EXPECT_TRUE(connect(again, fmt::format("live-{}", limit - 1), true));
}

}  // namespace
}  // namespace mqtt::engine::sim
