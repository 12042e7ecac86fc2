// Creating and deleting a live session's subscriptions, and the subscription dialog's opening
// state, against the step tests' fake engine.
#include <gtest/gtest.h>

#include "engine_fake.hpp"
#include "model/entry/subscriptions.hpp"

namespace opc::ui {
namespace {

TEST(LiveSubscriptions, CreateRecordsItAndRemembersItsItems) {
  testing::FakeEngine fake;
  LiveSession session;
  // Set before the call because the posted command carries the session's connection number.
  session.conn = ConnId{4};
  SessionDrive drive;
  const std::vector<NodeId> nodes = {NodeId::string(2, "Tank.Level"), NodeId::numeric(2, 7)};
  // The arguments after the name are the publishing interval, 250, and the sampling interval, 100.
  // The id returned is the one in the posted command, so the caller can use it to refer to the
  // subscription.
  const SubId sub = create_live_subscription(session, drive, fake.port, "Tanks", 250, 100, nodes);
  const auto posted = fake.taken<cmd::CreateSubscription>();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].conn, ConnId{4});
  EXPECT_EQ(posted[0].sub, sub);
  EXPECT_EQ(posted[0].publishing_ms, 250);
  ASSERT_EQ(posted[0].items.size(), 2u);
  EXPECT_EQ(posted[0].items[0].node, nodes[0]);
  EXPECT_EQ(posted[0].items[1].sampling_ms, 100);
  // The call takes no queue size, so 2 is what each item gets by default; the saved copy below has
  // the same value.
  EXPECT_EQ(posted[0].items[1].queue_size, 2u);
  // Handles have to differ within a subscription, since a client tells by the handle which item a
  // value belongs to.
  EXPECT_NE(posted[0].items[0].handle, posted[0].items[1].handle);
  ASSERT_EQ(session.subscriptions.size(), 1u);
  EXPECT_EQ(session.subscriptions[0].name, "Tanks");
  EXPECT_EQ(session.subscriptions[0].sampling_ms, 100);
  // The drive's saved list is separate from the session's list: the session records what exists
  // now, the drive what to create again.
  ASSERT_EQ(drive.saved.size(), 1u);
  EXPECT_EQ(drive.saved[0].publishing_ms, 250);
  EXPECT_EQ(drive.saved[0].items[1].node, nodes[1]);
  EXPECT_EQ(drive.saved[0].items[1].queue_size, 2u);
  // One creation moves the generation to 1.
  EXPECT_EQ(session.generation, 1u);

  // Without nodes the subscription is recorded, and nothing is remembered for the next start.
  const SubId empty = create_live_subscription(session, drive, fake.port, "Empty", 1000, -1, {});
  EXPECT_NE(empty, sub);
  EXPECT_EQ(session.subscriptions.size(), 2u);
  EXPECT_EQ(drive.saved.size(), 1u);
}

TEST(LiveSubscriptions, DeleteOnlyWhatTheSessionHolds) {
  testing::FakeEngine fake;
  LiveSession session;
  session.conn = ConnId{4};
  SessionDrive drive;
  const SubId a = create_live_subscription(session, drive, fake.port, "A", 500, -1, {});
  const SubId b = create_live_subscription(session, drive, fake.port, "B", 500, -1, {});
  const SubId c = create_live_subscription(session, drive, fake.port, "C", 500, -1, {});
  // The three creations posted commands of their own. Without this the check below for an empty
  // queue would fail.
  fake.clear();
  // An id the session does not hold returns false, and nothing is posted to the engine.
  EXPECT_FALSE(delete_live_subscription(session, fake.port, SubId{999}));
  EXPECT_TRUE(fake.posted.empty());
  // The middle one of three is deleted, so the checks below also show that the others keep their
  // order. The session's record goes with the call itself, without an answer from the engine.
  EXPECT_TRUE(delete_live_subscription(session, fake.port, b));
  const auto deleted = fake.taken<cmd::DeleteSubscription>();
  ASSERT_EQ(deleted.size(), 1u);
  EXPECT_EQ(deleted[0].sub, b);
  ASSERT_EQ(session.subscriptions.size(), 2u);
  EXPECT_EQ(session.subscriptions[0].sub, a);
  EXPECT_EQ(session.subscriptions[1].sub, c);
}

TEST(LiveSubscriptions, DialogStateTexts) {
  struct Case {
    std::uint32_t publishing;
    double sampling;
    std::string publishing_text, sampling_text;
  };
  // Intervals become plain text that can be edited: whole numbers have no decimal point, so 50.0
  // reads "50", a fraction keeps its digits as in "0.5", and a day in milliseconds is written out
  // in full.
  const Case cases[] = {{500, -1, "500", "-1"}, {100, 50, "100", "50"}, {86400000, 0.5, "86400000", "0.5"}};
  for (const Case& c : cases) {
    const auto d = new_subscription_dialog_state(SubscriptionDialogMode::Modify, 7, "line1", "Line 1", "Tanks",
                                                 c.publishing, c.sampling);
    EXPECT_EQ(d.publishing_text, c.publishing_text);
    EXPECT_EQ(d.sampling_text, c.sampling_text);
    EXPECT_EQ(d.mode, SubscriptionDialogMode::Modify);
    EXPECT_EQ(d.subscription, 7u);
    EXPECT_EQ(d.connection, "line1");
    EXPECT_EQ(d.server_name, "Line 1");
    // The dialog opens with no items and no error even in Modify mode; the arguments carry
    // neither.
    EXPECT_TRUE(d.items.empty());
    EXPECT_FALSE(d.error.has_value());
  }
}

}  // namespace
}  // namespace opc::ui
