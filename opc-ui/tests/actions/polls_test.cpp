// The polls of Read now, ModifySubscription and the CSV writer against a fake result table, and
// the Read-now rows laid over their page.
#include <gtest/gtest.h>

#include "fake_engine.hpp"
#include "model/job_polls.hpp"
#include "model/read_now_overlay.hpp"
#include "views/common/read_over.hpp"

namespace opc::ui {
namespace {

using testing::data_value;
using testing::FakeEngine;
using testing::scalar_of;

// Builds the answer to a Read of n Int32 values counting up from 0. The first `bad` of them carry
// status 0x80000000 and the rest none, so values(4, 1) is one Bad value followed by three without
// a status.
ReadValues values(int n, int bad = 0) {
  ReadValues read;
  for (int i = 0; i < n; ++i) {
    DataValue v = data_value(scalar_of<WireValue::Int32>(i), i < bad ? std::optional<std::uint32_t>(0x80000000u) : std::nullopt);
    // 50000 ticks of 100 ns past the Unix epoch are 5 ms. The row is expected to give 5 for
    // source_ms as well as server_ms, so the server time has to stand in for the source time that
    // is absent.
    if (i == 0) v.server_timestamp = 116444736000000000 + 50000;  // server time only
    read.values.push_back({NodeId{}, 13, v});
  }
  return read;
}

// Row count is the smaller of handles asked and values answered: 3 handles with 5 values give 3
// rows, 3 with 2 give 2. One Bad value changes the notice's second text but not its title, and its
// row is kept.
TEST(ReadNow, RowsAndNotices) {
  struct Case {
    std::size_t handles;
    int values, bad;
    std::size_t rows;
    FrontEndNotice notice;
  };
  const Case cases[] = {
      {3, 5, 0, 3, {"Read 3 values in 12 ms", "One Read, MaxAge 0, TimestampsToReturn Both", "refresh-cw"}},
      {3, 2, 0, 2, {"Read 2 values in 12 ms", "One Read, MaxAge 0, TimestampsToReturn Both", "refresh-cw"}},
      {4, 4, 1, 4, {"Read 4 values in 12 ms", "1 of them Bad; the grid shows their status", "refresh-cw"}},
  };
  for (const Case& c : cases) {
    FakeEngine engine;
    engine.answer(RequestId{1}, values(c.values, c.bad));
    auto& entry = engine.model.results[RequestId{1}];
    // The read is dated back from the stored answer's own time, so the 12 ms in the notice comes
    // from these two time points and not from how fast the test runs.
    PendingRead pending{"line1", {}, entry.when.at - std::chrono::milliseconds(12), RequestId{1}, 9};
    // Handles pair with values by position: the first value must come back under handle 100.
    for (std::size_t h = 0; h < c.handles; ++h) pending.handles.push_back(static_cast<std::uint32_t>(100 + h));
    NoticeList notices;
    std::vector<ReadNowResult> results;
    EXPECT_EQ(poll_read_now(pending, engine.model, notices, results), Poll::Done);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].rows.size(), c.rows);
    EXPECT_EQ(results[0].subscription, 9u);
    EXPECT_EQ(results[0].rows[0].handle, 100u);
    EXPECT_EQ(results[0].rows[0].source_ms, 5);
    EXPECT_EQ(results[0].rows[0].server_ms, 5);
    EXPECT_EQ(notices, NoticeList{c.notice});
  }
  FakeEngine engine;
  NoticeList notices;
  std::vector<ReadNowResult> results;
  // No answer is stored for request 7, so the poll keeps waiting and adds no notice. The same
  // pending read ends once a failure is filed under that number.
  PendingRead waiting{"line1", {1}, {}, RequestId{7}, 1};
  EXPECT_EQ(poll_read_now(waiting, engine.model, notices, results), Poll::Keep);
  engine.fail(RequestId{7}, "gone", 0x80AE0000u);
  EXPECT_EQ(poll_read_now(waiting, engine.model, notices, results), Poll::Done);
  EXPECT_EQ(notices.at(0).title, "Read now failed");
}

TEST(ReadNow, RowsLaidOverTheirPage) {
  views::SubscriptionPageStore store;
  // This reference is used again after take_read_now has added a second page, so the store must
  // not move its entries when one is inserted.
  auto& page = store.state_for({"line1", 9});
  // An older read of the same handle, with value 1 and time 1.0. The checks below want 7 and 12.5,
  // so the entry has to be replaced as a whole.
  page.read_over[100] = views::ReadOverEntry{100, scalar_of<WireValue::Int32>(1), 0, 0, 0, 3, 1.0};
  // Both results name line1 and both hold handle 100. Only the subscription number, 9 or 4, keeps
  // them on separate pages.
  std::vector<ReadNowResult> results{
      {"line1", {{scalar_of<WireValue::Int32>(7), 2000, 2001, 100, 0}, {scalar_of<WireValue::Int32>(8), 3000, 3001, 101, 0x80000000u}}, 9},
      {"line1", {{scalar_of<WireValue::Int32>(9), 0, 0, 100, 0}}, 4},  // a page never drawn
  };
  take_read_now(results, store, 12.5);
  // The results are used up by the call, so a later frame cannot lay the same read down again with
  // a newer time.
  EXPECT_TRUE(results.empty());
  // A page never drawn gets its state, holding the read until the page shows it.
  ASSERT_TRUE(store.pages.contains({"line1", 4}));
  EXPECT_EQ(store.pages.at({"line1", 4}).read_over.size(), 1u);
  ASSERT_EQ(page.read_over.size(), 2u);
  // The newer read replaces the older entry and waits for the page to learn the item's revision.
  const views::ReadOverEntry& first = page.read_over.at(100);
  EXPECT_EQ(first.value, scalar_of<WireValue::Int32>(7));
  EXPECT_EQ(first.source_ms, 2000);
  EXPECT_EQ(first.server_ms, 2001);
  EXPECT_FALSE(first.seen_seq);
  // The time of receipt is the clock value passed to take_read_now, not one of the read's own
  // timestamps.
  EXPECT_EQ(first.received_at, 12.5);
  EXPECT_EQ(page.read_over.at(101).status, 0x80000000u);

  // The page's next frame shows the read values over the live ones.
  SubscriptionModel sub;
  sub.id = 9;
  for (std::uint32_t handle : {100u, 101u}) {
    SubscriptionRow row;
    row.handle = handle;
    // The entries have seen no revision yet, so revision 4 is the first they meet. It must count
    // as the starting point and not as a newer live value, or the live 0 would win over the read
    // 7.
    row.revision = 4;
    row.value = scalar_of<WireValue::Int32>(0);
    sub.rows.push_back(row);
  }
  const views::ReadOverFrame frame = views::apply_read_over(sub, page.read_over, 13.0);
  EXPECT_EQ(frame.sub.rows[0].value, scalar_of<WireValue::Int32>(7));
  // The live row was given no status, so this one can only come from the read.
  EXPECT_EQ(frame.sub.rows[1].status, 0x80000000u);
  EXPECT_TRUE(frame.repaint);
}

struct ModifyTest : ::testing::Test {
  FakeEngine engine;
  NoticeList notices;
  // Makes subscription 5 on connection 1 at first use and returns the same one afterwards. The
  // reference points into the connection's vector and ends when that vector is cleared.
  SubscriptionRecord& sub() {
    auto& c = engine.connection(1);
    if (c.subscriptions.empty()) {
      SubscriptionRecord s;
      s.sub = {5};
      c.subscriptions.push_back(s);
    }
    return c.subscriptions[0];
  }
  // Files an engine error under a time the test chooses, so which error is newer does not hang on
  // the clock. An empty conn stands for an error that belongs to no connection.
  void event(std::optional<ConnId> conn, std::string message, std::chrono::steady_clock::time_point at) {
    EngineEvent e;
    e.error = {std::move(message), 0x80000000u};
    e.conn = conn;
    e.when.at = at;
    engine.model.events.push_back(e);
  }
};

TEST_F(ModifyTest, AppliedAndRevised) {
  const std::pair<double, FrontEndNotice> cases[] = {
      {250, {"Publishing interval 250 ms", "ModifySubscription", "activity"}},
      {1000, {"Publishing interval 1 s", "requested 250 ms, the server revised it to 1 s", "activity"}},
  };
  for (const auto& [revised, notice] : cases) {
    // The stored requested interval equal to the pending 250 is what tells the poll that the
    // change was taken. The revised interval then picks the text: 250 is plain success, 1000 names
    // the revision.
    sub().requested_publishing_ms = 250;
    sub().revised_publishing_ms = revised;
    notices.clear();
    EXPECT_EQ(poll_modify_subscription({"Subscription 1", 250, {}, ConnId{1}, SubId{5}}, engine.model, notices), Poll::Done);
    EXPECT_EQ(notices, NoticeList{notice});
  }
}

TEST_F(ModifyTest, RefusalsAreThisConnectionsNewerErrors) {
  const auto t = std::chrono::steady_clock::now();
  // 1000 differs from the pending 250, so the change does not count as applied and only an error
  // can end the wait.
  sub().requested_publishing_ms = 1000;
  event(ConnId{1}, "old", t);
  // The mark is taken after the "old" error is filed. Taken before it, that error would pass for
  // the refusal of this change.
  const PendingModify pending{"Subscription 1", 250, error_mark(engine.model), ConnId{1}, SubId{5}};
  EXPECT_EQ(poll_modify_subscription(pending, engine.model, notices), Poll::Keep);
  // Both of these errors are newer than the mark, so only the connection check keeps them from
  // ending the wait.
  event(ConnId{2}, "another connection", t + std::chrono::seconds(1));
  event(std::nullopt, "the engine's own", t + std::chrono::seconds(1));
  EXPECT_EQ(poll_modify_subscription(pending, engine.model, notices), Poll::Keep);
  event(ConnId{1}, "too fast", t + std::chrono::seconds(2));
  EXPECT_EQ(poll_modify_subscription(pending, engine.model, notices), Poll::Done);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].title, "Subscription 1 keeps its interval");
  EXPECT_EQ(notices[0].text, "ModifySubscription was refused: Bad (0x80000000): too fast");
  // The subscription deleted meanwhile: silent.
  engine.connection(1).subscriptions.clear();
  notices.clear();
  EXPECT_EQ(poll_modify_subscription(pending, engine.model, notices), Poll::Done);
  EXPECT_TRUE(notices.empty());
}

// The three blocks share one notice list, which is compared at the end. That also proves that the
// waiting poll added nothing.
TEST(CsvWriter, Outcomes) {
  NoticeList notices;
  {
    auto [tx, rx] = make_channel<ItemsOutcome>();
    // The sender is alive and has sent nothing, which means the writer is still at work.
    EXPECT_EQ(poll_csv_writer(rx, notices), Poll::Keep);
    tx.send(ItemsOutcome{ItemsWritten{"/tmp/out/pumps.csv", 1200}});
    EXPECT_EQ(poll_csv_writer(rx, notices), Poll::Done);
  }
  {
    auto [tx, rx] = make_channel<ItemsOutcome>();
    { auto gone = std::move(tx); }
    // A channel closed without an outcome ends the poll too; otherwise it would wait forever for a
    // writer that is gone.
    EXPECT_EQ(poll_csv_writer(rx, notices), Poll::Done);
  }
  {
    auto [tx, rx] = make_channel<ItemsOutcome>();
    // The outcome is either the written file or an error string, and the string becomes the
    // notice's text unchanged.
    tx.send(ItemsOutcome{std::string("Permission denied")});
    EXPECT_EQ(poll_csv_writer(rx, notices), Poll::Done);
  }
  EXPECT_EQ(notices, (NoticeList{{"Exported pumps.csv", "1200 rows", "download"},
                                 {"The CSV file was not written", "The writer stopped.", "alert-triangle"},
                                 {"The CSV file was not written", "Permission denied", "alert-triangle"}}));
}

}  // namespace
}  // namespace opc::ui
