// The topics page's index against the page's rules worked out from the whole table: after
// every message, new topic, removal, segment and filter change the index lists the same rows
// in the same order, counts the same segments, settles on the same selection and adds up the
// same rate.
#include <gtest/gtest.h>

#include <random>

#include <fmt/format.h>

#include "mqtt/engine/queries.hpp"
#include "mqtt/engine/records.hpp"
#include "views/topics/topic_index.hpp"

namespace mqtt::ui {
namespace {

constexpr std::int64_t start = 1'700'000'000'000;

// Receives a message the way the session does: the topic table, the arrivals ring and a
// recorded packet naming the topic.
void receive(mqtt::engine::MqttSessionRecord& s, const std::string& name, std::string_view payload, bool retain,
             std::int64_t now) {
  auto& t = s.topics[name];
  t.name = name;
  ++t.messages;
  if (t.arrivals.size() >= mqtt::engine::topic_arrivals_kept) t.arrivals.pop_front();
  t.arrivals.push_back(now);
  if (retain) t.retained_present = !payload.empty();
  else if (payload.empty()) t.retained_present = false;
  mqtt::engine::LastMessage last;
  last.payload.assign(payload.begin(), payload.end());
  last.time_ms = now;
  t.last = std::move(last);
  mqtt::engine::RecordedPacket p;
  p.number = ++s.packet_counter;
  p.topic = name;
  s.packets.push_back(std::move(p));
  while (s.packets.size() > s.packet_limit) s.packets.pop_front();
}

void expect_same(const TopicIndex& index, const mqtt::engine::MqttSessionRecord& s, const TopicsPageState& state,
                 std::int64_t now) {
  const std::vector<TopicRef> rows = topic_rows(s.topics, state.segment, state.filter);
  ASSERT_EQ(index.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) ASSERT_EQ(index.row(i), rows[i]) << "row " << i;
  EXPECT_EQ(index.counts(), segment_counts(s.topics));
  EXPECT_NEAR(index.rate(now), mqtt::engine::topic_rate_per_s(s, now), 1e-9);
  TopicsPageState a = state, b = state;
  const std::optional<std::size_t> at = index.settle(a);
  TopicRef expected = settle_topic_selection(b, rows);
  EXPECT_EQ(at ? index.row(*at) : nullptr, expected);
  EXPECT_EQ(a.selected, b.selected);
}

TEST(TopicIndex, FollowsMessagesNewTopicsRemovalsSegmentsAndFilters) {
  mqtt::engine::MqttSessionRecord s;
  s.packet_limit = 400;
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back(fmt::format("site/line{}/t{:02}", i % 3, i));
  for (const char* n : {"$SYS/broker/uptime", "$SYS/broker/clients", "spBv1.0/G1/DDATA/N1/cold-room-1",
                        "spBv1.0/G1/DDATA/N2/cold-room-1", "spBv1.0/G1/NBIRTH/N1", "a", "#odd", "site/Line1/\xC3\x84"})
    names.emplace_back(n);
  const std::vector<std::string> payloads = {"{\"v\":1}", "21.5", "", "[1,2]", std::string("\xFF\x00", 2)};
  const std::vector<std::string> filters = {"", "line1", "site/+/t01", "#", "LINE", "\xC3\xA4", "a/#/b", "cold"};
  std::mt19937 rng(87);
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  TopicIndex index;
  TopicsPageState state;
  std::int64_t now = start;
  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE(step);
    now += static_cast<std::int64_t>(pick(400));
    const std::size_t op = pick(100);
    if (op < 80) {
      // A busy topic fills its ring; most topics stay quiet.
      const std::string& name = pick(4) == 0 ? names[0] : names[pick(names.size())];
      receive(s, name, payloads[pick(payloads.size())], pick(3) == 0, now);
    } else if (op < 85) {
      if (!s.topics.empty()) s.topics.erase(std::next(s.topics.begin(), static_cast<std::ptrdiff_t>(pick(s.topics.size()))));
    } else if (op < 90) {
      state.segment = static_cast<std::uint8_t>(pick(5));
    } else if (op < 95) {
      state.filter = filters[pick(filters.size())];
    } else if (op < 98) {
      state.selected = names[pick(names.size())];
    } else {
      for (int i = 0; i < 300; ++i) receive(s, names[pick(names.size())], payloads[pick(payloads.size())], false, now);
    }
    index.follow(s, state.segment, state.filter);
    expect_same(index, s, state, now);
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(TopicIndex, ATableReplacedWithoutPacketsIsReadAgain) {
  // The same count of topics and of packets, other names: the index does not keep the old rows.
  mqtt::engine::MqttSessionRecord s;
  receive(s, "site/a", "1", false, start);
  TopicIndex index;
  TopicsPageState state;
  index.follow(s, state.segment, state.filter);
  expect_same(index, s, state, start);
  s.topics.clear();
  mqtt::engine::TopicEntry t;
  t.name = "site/b";
  s.topics.emplace(t.name, t);
  index.follow(s, state.segment, state.filter);
  expect_same(index, s, state, start);
  EXPECT_EQ(index.row(0)->name, "site/b");
}

}  // namespace
}  // namespace mqtt::ui
