// A subscription created from its dialog keeps the sampling interval it was made with: editing
// it, adding items to it and adding one node to it start from that interval, not from the
// publishing interval's -1.
#include <gtest/gtest.h>

#include "action_bench.hpp"

namespace opc::ui {
namespace {

using testing::ActionBench;
using testing::on_sub;

TEST(OpcuaActionsSubscriptionSampling, TheDialogsOfACreatedSubscriptionStartFromItsSampling) {
  ActionBench bench;
  action::CreateSubscription create;
  create.connection = "line1";
  create.name = "Fast trend";
  create.publishing_ms = 100;
  create.sampling_ms = 50;
  create.nodes = {NodeId::string(2, "Intake.P101.MotorCurrent")};
  bench.run(create);
  const auto created = bench.engine.taken<cmd::CreateSubscription>();
  ASSERT_EQ(created.size(), 1u);
  const std::uint32_t id = created[0].sub.value;

  // The next refresh lists it.
  SubscriptionModel listed;
  listed.name = "Fast trend";
  listed.id = id;
  listed.publishing_ms = 100;
  listed.revised_publishing_ms = 100;
  bench.model.connections[0].subscriptions.push_back(std::move(listed));

  bench.run(on_sub<action::EditSubscription>(id));
  const auto* modify = bench.dialog ? std::get_if<SubscriptionDialog>(&*bench.dialog) : nullptr;
  ASSERT_NE(modify, nullptr);
  EXPECT_EQ(modify->name, "Fast trend");
  EXPECT_EQ(modify->publishing_text, "100");
  EXPECT_EQ(modify->sampling_text, "50");

  bench.run(on_sub<action::OpenAddItems>(id));
  const auto* add = bench.dialog ? std::get_if<AddItemsDialog>(&*bench.dialog) : nullptr;
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->sampling_text, "50");

  // One made for the publishing interval keeps -1.
  create.name = "Slow";
  create.sampling_ms = -1;
  bench.run(create);
  const std::uint32_t slow = bench.engine.taken<cmd::CreateSubscription>().back().sub.value;
  SubscriptionModel slow_listed;
  slow_listed.name = "Slow";
  slow_listed.id = slow;
  bench.model.connections[0].subscriptions.push_back(std::move(slow_listed));
  bench.run(on_sub<action::EditSubscription>(slow));
  EXPECT_EQ(std::get<SubscriptionDialog>(*bench.dialog).sampling_text, "-1");
}

// One node added from its page or the address space is sampled as its subscription was made.
TEST(OpcuaActionsSubscriptionSampling, ANodeAddedToASubscriptionTakesItsSampling) {
  ActionBench bench;
  bench.sessions[0].subscriptions[0].sampling_ms = 250;
  auto add = on_sub<action::AddToSubscription>(4);
  add.node_text = "ns=2;s=Line1.P101.Speed";
  add.label = "Speed";
  bench.run(add);
  auto posted = bench.engine.taken<cmd::AddItems>();
  ASSERT_EQ(posted.size(), 1u);
  ASSERT_EQ(posted[0].items.size(), 1u);
  EXPECT_EQ(posted[0].items[0].sampling_ms, 250.0);
  EXPECT_EQ(posted[0].items[0].queue_size, 2u);
  EXPECT_EQ(posted[0].items[0].display_name, std::optional<std::string>("Speed"));

  // A subscription made in this run for the publishing interval keeps -1.
  bench.sessions[0].subscriptions[0].sampling_ms = -1;
  add.node_text = "ns=2;s=Line1.P101.Current";
  bench.run(add);
  posted = bench.engine.taken<cmd::AddItems>();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[1].items[0].sampling_ms, -1.0);
}

}  // namespace
}  // namespace opc::ui
