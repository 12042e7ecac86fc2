// The packet list's filter rule and its groups, walked newest first over a log.
#include <gtest/gtest.h>

#include "packet_fixture.hpp"
#include "views/common/packet_filter.hpp"
#include "views/packets/packets_model.hpp"

namespace mqtt::ui {
namespace {

using mqtt::engine::RecordedPacket;
using mqtt_ui_test::packet;

TEST(PacketGroup, NineTypesInTheTableAndTheRestSession) {
  const std::uint8_t expected[16] = {3, 3, 3, 1, 2, 2, 2, 2, 3, 2, 3, 2, 3, 3, 3, 3};
  for (int t = 0; t < 16; ++t) EXPECT_EQ(packet_group(static_cast<std::uint8_t>(t)), expected[t]) << t;
  EXPECT_EQ(packet_group(200), group_session);
}

TEST(PacketFilterRule, TopicsGroupsProblemsAndPause) {
  struct Case {
    const char* name;
    std::uint64_t paused_at;  // 0: not paused
    const char* topic;        // null: no topic filter
    bool problems_only;
    std::uint8_t group;
    RecordedPacket entry;
    bool matches;
  };
  auto with_problem = packet(3, 5, "plant/x");
  with_problem.problem = true;
  const Case cases[] = {
      {"prefix filter keeps a topic under it", 0, "plant/", false, 0, packet(3, 1, "plant/x"), true},
      {"prefix filter keeps its own text", 0, "plant/", false, 0, packet(3, 1, "plant/"), true},
      {"prefix filter drops the bare level", 0, "plant/", false, 0, packet(3, 1, "plant"), false},
      {"exact filter keeps only itself", 0, "plant", false, 0, packet(3, 1, "plant"), true},
      {"exact filter drops a deeper topic", 0, "plant", false, 0, packet(3, 1, "plant/x"), false},
      {"exact filter is byte for byte", 0, "Plant", false, 0, packet(3, 1, "plant"), false},
      {"empty filter keeps no topic", 0, "", false, 0, packet(12, 1), true},
      {"empty filter keeps an empty topic", 0, "", false, 0, packet(3, 1, ""), true},
      {"empty filter drops a topic", 0, "", false, 0, packet(3, 1, "a"), false},
      {"a topic filter drops a packet without topic", 0, "a", false, 0, packet(12, 1), false},
      {"group 2 drops a SUBSCRIBE", 0, nullptr, false, 2, packet(8, 1), false},
      {"group 2 keeps a SUBACK", 0, nullptr, false, 2, packet(9, 1), true},
      {"group 3 keeps a CONNECT", 0, nullptr, false, 3, packet(1, 1), true},
      {"group 1 drops a PUBACK", 0, nullptr, false, 1, packet(4, 1), false},
      {"problems only drops a clean packet", 0, nullptr, true, 0, packet(3, 5, "plant/x"), false},
      {"problems only keeps a problem", 0, nullptr, true, 0, with_problem, true},
      {"pause keeps its own packet", 5, nullptr, false, 0, packet(3, 5), true},
      {"pause drops a newer packet", 5, nullptr, false, 0, packet(3, 6), false},
  };
  for (const auto& c : cases) {
    PacketFilter filter;
    if (c.paused_at) filter.paused_at = c.paused_at;
    if (c.topic) filter.topic = c.topic;
    filter.problems_only = c.problems_only;
    filter.group = c.group;
    EXPECT_EQ(packet_matches(c.entry, filter), c.matches) << c.name;
  }
}

TEST(NextMatchingPacket, WalksNewestFirstAndStopsAtTheStart) {
  std::deque<RecordedPacket> log;
  for (std::uint64_t n = 1; n <= 6; ++n) log.push_back(packet(n % 2 ? 3 : 4, n, "t"));
  PacketCursor cursor(log);
  PacketFilter publishes;
  publishes.group = group_publish;
  std::vector<std::uint64_t> seen;
  while (const auto* p = next_matching_packet(cursor, publishes)) seen.push_back(p->number);
  EXPECT_EQ(seen, (std::vector<std::uint64_t>{5, 3, 1}));
  EXPECT_EQ(cursor.left, 0u);
  EXPECT_EQ(next_matching_packet(cursor, publishes), nullptr) << "an exhausted cursor stays exhausted";
  const auto visible = visible_packets(log, PacketFilter{4, std::nullopt, false, 0});
  ASSERT_EQ(visible.size(), 4u);
  EXPECT_EQ(visible.front()->number, 4u);
  EXPECT_EQ(visible.front(), &log[3]) << "references into the log, not copies";
}

}  // namespace
}  // namespace mqtt::ui
