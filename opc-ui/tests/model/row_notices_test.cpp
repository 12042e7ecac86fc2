// The notices of a subscription's rows come from the counts the rows' build made, and they are
// the notices a look at every row gives.
#include <gtest/gtest.h>

#include "model/caches.hpp"
#include "model/notices.hpp"
#include "model/subscription_rows.hpp"

namespace opc::ui {
namespace {

using W = WireValue;

// Builds one-connection models from hand-made item records and asks connection_notices for their
// notices twice, first with the notice_rows that subscription_models filled in, then after
// resetting it. The two lists must match in order and wording, and their length must equal the
// case's number, so two equally wrong lists still fail.
constexpr std::int64_t unix_ms_ticks = 10'000;

// The server time is 1'000'000 ms after 1970, the same instant the test passes to
// subscription_models. A source_ahead_ms of -9000 puts the source time 90'000'000 ticks behind it;
// at 0 the two times are equal and clock_skew_ms stays unset.
ItemRecord item(std::uint32_t handle, std::uint32_t status, std::int64_t source_ahead_ms = 0) {
  ItemRecord i;
  i.handle = ItemHandle{handle};
  i.node = NodeId::numeric(2, handle);
  i.label = "I" + std::to_string(handle);
  i.sampling_ms = 100;
  i.value.value = VariantValue::scalar(W::make<W::Double>(1.0));
  i.value.status = status;
  i.value.server_timestamp = ticks_1601_to_1970 + 1'000'000 * unix_ms_ticks;
  i.value.source_timestamp = *i.value.server_timestamp + source_ahead_ms * unix_ms_ticks;
  if (source_ahead_ms != 0) i.clock_skew_ms = source_ahead_ms;
  i.updates = 1;
  i.version = 1;
  return i;
}

// Keeps the order of the notices, so comparing two results also checks their order.
std::vector<std::string> texts(const std::vector<ConnectionNotice>& notices) {
  std::vector<std::string> out;
  for (const ConnectionNotice& n : notices) out.push_back(n.title + " | " + n.source + " | " + n.text);
  return out;
}

TEST(LiveRowNotices, FromTheBuildsCountsAsFromEveryRow) {
  struct Case {
    const char* name;
    std::vector<ItemRecord> items;
    std::size_t notices;
  };
  // Every third handle up to 12 is Bad, so 3, 6, 9 and 12, spread among good rows; 13 is Uncertain
  // and 14 is good but 5000 ms ahead.
  std::vector<ItemRecord> many_bad;
  for (std::uint32_t h = 1; h <= 12; ++h) many_bad.push_back(item(h, h % 3 == 0 ? 0x80340000u : 0u));
  many_bad.push_back(item(13, 0x40000000u));
  many_bad.push_back(item(14, 0u, 5000));
  const Case cases[] = {
      {"all good", {item(1, 0), item(2, 0)}, 0},
      {"an uncertain row before the bad ones", {item(1, 0x40000000u), item(2, 0x80340000u), item(3, 0x408F0000u)}, 2},
      {"a skewed row first, then one behind", {item(1, 0, 3000), item(2, 0, -9000), item(3, 0x80340000u)}, 2},
      {"a small skew is no notice", {item(1, 0, 1500), item(2, 0x80340000u)}, 1},
      // Four Bad: three named and one counted; the Uncertain one; the skewed one.
      {"more bad rows than are named", many_bad, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConnectionRecord record;
    record.conn = ConnId{1};
    record.state = state_connected;
    SubscriptionRecord sub;
    sub.sub = SubId{1};
    sub.requested_publishing_ms = 100;
    sub.items = c.items;
    record.subscriptions.push_back(std::move(sub));
    LiveSession session;
    session.conn = ConnId{1};
    session.profile_id = "p";
    session.subscriptions.push_back({SubId{1}, "Line", false});
    LiveCaches caches;
    LiveConnection connection;
    connection.id = "p";
    connection.state = StateCode::Connected;
    connection.host = "plc";
    connection.port = 4840;
    connection.subscriptions =
        subscription_models(caches, session, record, 1'000'000, std::chrono::steady_clock::now());
    // Without the counts, both calls below would get the same input and the comparison would prove
    // nothing.
    ASSERT_TRUE(connection.subscriptions.at(0).notice_rows.has_value());
    const auto counted = texts(connection_notices({connection}));
    connection.subscriptions[0].notice_rows.reset();
    const auto looked = texts(connection_notices({connection}));
    EXPECT_EQ(counted, looked);
    EXPECT_EQ(counted.size(), c.notices);
  }
}

}  // namespace
}  // namespace opc::ui
