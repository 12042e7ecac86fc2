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
  using enum PacketGroup;
  // The index is the MQTT packet type. Types 4 to 7 plus SUBACK (9) and UNSUBACK (11) are acks,
  // while the requests they answer, SUBSCRIBE (8) and UNSUBSCRIBE (10), count as session.
  const PacketGroup expected[16] = {session, session, session, publish, acks,    acks,    acks,    acks,
                                    session, acks,    session, acks,    session, session, session, session};
  for (int t = 0; t < 16; ++t) EXPECT_EQ(packet_group(static_cast<std::uint8_t>(t)), expected[t]) << t;
  // A packet type has four bits, but the parameter is a whole byte, so values above 15 need an
  // answer too.
  EXPECT_EQ(packet_group(200), session);
}

TEST(PacketFilterRule, TopicsGroupsProblemsAndPause) {
  struct Case {
    const char* name;
    std::uint64_t paused_at;  // 0: not paused
    const char* topic;        // null: no topic filter
    bool problems_only;
    PacketGroup group;
    RecordedPacket entry;
    bool matches;
  };
  // Same type, number and topic as the packet in the row before it, so the flag alone decides
  // between the two results.
  auto with_problem = packet(3, 5, "plant/x");
  with_problem.problem = true;
  // Each row sets one condition and leaves the others open. A topic filter that ends in "/"
  // matches by prefix, and one without it must equal the whole topic. An empty filter is still a
  // filter: it keeps packets whose topic is empty or absent.
  const Case cases[] = {
      {"prefix filter keeps a topic under it", 0, "plant/", false, PacketGroup::all, packet(3, 1, "plant/x"), true},
      {"prefix filter keeps its own text", 0, "plant/", false, PacketGroup::all, packet(3, 1, "plant/"), true},
      {"prefix filter drops the bare level", 0, "plant/", false, PacketGroup::all, packet(3, 1, "plant"), false},
      {"exact filter keeps only itself", 0, "plant", false, PacketGroup::all, packet(3, 1, "plant"), true},
      {"exact filter drops a deeper topic", 0, "plant", false, PacketGroup::all, packet(3, 1, "plant/x"), false},
      {"exact filter is byte for byte", 0, "Plant", false, PacketGroup::all, packet(3, 1, "plant"), false},
      {"empty filter keeps no topic", 0, "", false, PacketGroup::all, packet(12, 1), true},
      {"empty filter keeps an empty topic", 0, "", false, PacketGroup::all, packet(3, 1, ""), true},
      {"empty filter drops a topic", 0, "", false, PacketGroup::all, packet(3, 1, "a"), false},
      {"a topic filter drops a packet without topic", 0, "a", false, PacketGroup::all, packet(12, 1), false},
      {"acks drops a SUBSCRIBE", 0, nullptr, false, PacketGroup::acks, packet(8, 1), false},
      {"acks keeps a SUBACK", 0, nullptr, false, PacketGroup::acks, packet(9, 1), true},
      {"session keeps a CONNECT", 0, nullptr, false, PacketGroup::session, packet(1, 1), true},
      {"publish drops a PUBACK", 0, nullptr, false, PacketGroup::publish, packet(4, 1), false},
      {"problems only drops a clean packet", 0, nullptr, true, PacketGroup::all, packet(3, 5, "plant/x"), false},
      {"problems only keeps a problem", 0, nullptr, true, PacketGroup::all, with_problem, true},
      {"pause keeps its own packet", 5, nullptr, false, PacketGroup::all, packet(3, 5), true},
      {"pause drops a newer packet", 5, nullptr, false, PacketGroup::all, packet(3, 6), false},
  };
  for (const auto& c : cases) {
    PacketFilter filter;
    // Zero leaves the optional unset, which means not paused; a stored 0 would be a pause before
    // packet 1.
    if (c.paused_at) filter.paused_at = c.paused_at;
    // This tests the pointer and not the text, so "" is set as a filter and stays distinct from no
    // filter.
    if (c.topic) filter.topic = c.topic;
    filter.problems_only = c.problems_only;
    filter.group = c.group;
    EXPECT_EQ(packet_matches(c.entry, filter), c.matches) << c.name;
  }
}

TEST(NextMatchingPacket, WalksNewestFirstAndStopsAtTheStart) {
  std::deque<RecordedPacket> log;
  // Odd numbers become PUBLISH (3) and even ones PUBACK (4), so a filter on publish has to skip
  // every second entry.
  for (std::uint64_t n = 1; n <= 6; ++n) log.push_back(packet(n % 2 ? 3 : 4, n, "t"));
  // The cursor keeps its place between calls, so each call goes on below the packet returned last
  // and the loop visits an entry once.
  PacketCursor cursor(log);
  PacketFilter publishes;
  publishes.group = PacketGroup::publish;
  std::vector<std::uint64_t> seen;
  while (const auto* p = next_matching_packet(cursor, publishes)) seen.push_back(p->number);
  EXPECT_EQ(seen, (std::vector<std::uint64_t>{5, 3, 1}));
  // `left` counts log entries still to be looked at, not matches, so it reaches zero even when the
  // last entries are skipped.
  EXPECT_EQ(cursor.left, 0u);
  EXPECT_EQ(next_matching_packet(cursor, publishes), nullptr) << "an exhausted cursor stays exhausted";
  // A pause at 4 hides 5 and 6 and leaves 4, 3, 2, 1, newest first.
  const auto visible = visible_packets(log, PacketFilter{4, std::nullopt, false, PacketGroup::all});
  ASSERT_EQ(visible.size(), 4u);
  EXPECT_EQ(visible.front()->number, 4u);
  // Packet 4 sits at index 3. The result holds pointers, so it is valid only while those entries
  // stay in the log.
  EXPECT_EQ(visible.front(), &log[3]) << "references into the log, not copies";
}

}  // namespace
}  // namespace mqtt::ui
