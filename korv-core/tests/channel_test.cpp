// The unbounded channel: what a sender learns when the receiver is gone, when the receiver sees
// the end, its wake-up, and a worker waiting for items sent from another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "korv/channel.hpp"

namespace korv {
namespace {

using StringChannel = Channel<std::string>;

TEST(Channel, EndsOnlyWhenEverySenderIsGoneAndNothingIsLeft) {
  auto [tx, rx] = StringChannel::make();
  StringChannel::Sender second = tx;
  EXPECT_TRUE(tx.send("a"));
  tx.reset();
  std::optional<std::string> out;
  EXPECT_EQ(rx.poll(out), StringChannel::Poll::ready);
  EXPECT_EQ(out, "a");
  EXPECT_EQ(rx.poll(out), StringChannel::Poll::waiting);  // the copy still sends
  EXPECT_FALSE(rx.ended());
  EXPECT_TRUE(second.send("b"));
  second.reset();
  EXPECT_TRUE(rx.ready());
  EXPECT_FALSE(rx.ended());  // "b" is still queued
  EXPECT_EQ(rx.try_pop(), "b");
  EXPECT_TRUE(rx.ended());
  EXPECT_EQ(rx.poll(out), StringChannel::Poll::closed);
}

TEST(Channel, ASendAfterTheReceiverIsGoneFailsAndQueuedItemsAreDropped) {
  auto [tx, rx] = StringChannel::make();
  EXPECT_TRUE(tx.send("queued"));
  EXPECT_FALSE(tx.closed());
  rx.reset();
  EXPECT_TRUE(tx.closed());
  EXPECT_FALSE(tx.send("late"));
  // Empty ends, as a default-made one is, neither send nor wait.
  StringChannel::Sender none;
  EXPECT_FALSE(none.send("x"));
  StringChannel::Receiver nobody;
  EXPECT_EQ(nobody.receive(), std::nullopt);
  EXPECT_TRUE(nobody.ended());
}

TEST(Channel, TheWakeUpRunsForEachItemAndForTheLastSender) {
  auto [tx, rx] = StringChannel::make();
  int wakes = 0;
  rx.set_wake([&] {
    ++wakes;
    // Called outside the lock: the receiver may look at once.
    (void)rx.ready();
  });
  tx.send("1");
  tx.send("2");
  EXPECT_EQ(wakes, 2);
  tx.reset();
  EXPECT_EQ(wakes, 3);
}

TEST(Channel, AWaitingWorkerGetsEveryItemInOrderThenTheEnd) {
  auto [tx, rx] = Channel<int>::make();
  std::vector<int> got;
  std::thread worker([&, r = std::move(rx)]() mutable {
    while (auto v = r.receive()) got.push_back(*v);
  });
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(tx.send(i));
  tx.reset();
  worker.join();
  ASSERT_EQ(got.size(), 1000u);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(got[static_cast<std::size_t>(i)], i);
}

}  // namespace
}  // namespace korv
