// The Project tags subscription over a fake engine: the sets of one run ("would be empty"
// included), and a session's subscription created, added to, trimmed and deleted as tags change.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "../actions/engine_fake.hpp"
#include "tags/project_tags.hpp"

namespace opc::ui {
namespace {

using testing::FakeEngine;

const NodeId speed = NodeId::string(2, "Line1.P101.Speed");
const NodeId sensor = NodeId::string(2, "Line1.P101.Sensor");
const NodeId running = NodeId::string(2, "Line1.P101.Running");

TEST(OpcFrontendProjectTags, PlanTable) {
  using Items = std::vector<std::pair<ItemHandle, NodeId>>;
  const struct {
    const char* name;
    NodeSet wanted;
    Items items;
    NodeSet elsewhere, pending;
    std::size_t add;
    std::vector<ItemHandle> remove;
    bool empty;
  } cases[] = {
      {"nothing wanted, nothing held", {}, {}, {}, {}, 0, {}, true},
      {"new node", {speed}, {}, {}, {}, 1, {}, false},
      {"held already", {speed}, {{ItemHandle{4}, speed}}, {}, {}, 0, {}, false},
      {"monitored elsewhere", {speed}, {}, {speed}, {}, 0, {}, true},
      {"still pending keeps it", {speed}, {}, {}, {speed}, 0, {}, false},
      {"one dropped", {speed}, {{ItemHandle{4}, speed}, {ItemHandle{5}, sensor}}, {}, {}, 0, {ItemHandle{5}}, false},
      {"all dropped", {}, {{ItemHandle{4}, speed}, {ItemHandle{5}, sensor}}, {}, {}, 0, {ItemHandle{4}, ItemHandle{5}},
       true},
      {"dropped and the rest elsewhere", {sensor}, {{ItemHandle{4}, speed}}, {sensor}, {}, 0, {ItemHandle{4}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProjectTagsPlan plan = project_tags_plan(c.wanted, c.items, c.elsewhere, c.pending);
    EXPECT_EQ(plan.add.size(), c.add);
    EXPECT_EQ(plan.remove, c.remove);
    EXPECT_EQ(plan.would_be_empty, c.empty);
  }
}

ItemRecord item_record(ItemHandle handle, const NodeId& node) {
  ItemRecord r;
  r.handle = handle;
  r.node = node;
  return r;
}

korv::Tag tag(std::string connection, std::string node) {
  korv::Tag t;
  t.id = node;
  t.connection = std::move(connection);
  t.address.value = korv::OpcUaAddress{std::move(node)};
  return t;
}

struct Rig {
  FakeEngine e;
  LiveSession session;
  SessionDrive drive;
  ProjectTagsState state;
  DeletedSubscriptions deleted;
  double now = 100;

  Rig() {
    drive.phase = DetailsPhase::Done;
    ConnectionRecord& r = e.connection(1);
    r.namespaces = {"http://opcfoundation.org/UA/", "urn:local", "urn:korvel:test:plant"};
    session.conn = ConnId{1};
    session.profile_id = "line1";
  }
  bool run(const std::vector<korv::Tag>& tags, double publishing_ms = 500, std::uint64_t revision = 0) {
    std::vector<TagSession> sessions{{&session, &drive, publishing_ms}};
    return project_tags_step(state, tags, revision, now, sessions, &e.port, &e.model, deleted);
  }
  // Steps a list known by its revision, a second apart, until one posts; how many it took.
  int steps_until_posted(const std::vector<korv::Tag>& tags, std::uint64_t revision) {
    for (int step = 1; step <= 64; ++step) {
      now += 1;
      if (run(tags, 500, revision)) return step;
    }
    return 0;
  }
  // The engine takes what was posted for Project tags.
  void confirm() {
    ConnectionRecord& r = e.model.connections[0];
    for (auto& c : e.posted) {
      if (auto* create = std::get_if<cmd::CreateSubscription>(&c)) {
        SubscriptionRecord sub;
        sub.sub = create->sub;
        for (auto& i : create->items) sub.items.push_back(item_record(i.handle, i.node));
        r.subscriptions.push_back(std::move(sub));
      } else if (auto* add = std::get_if<cmd::AddItems>(&c)) {
        for (auto& i : add->items) r.find_subscription(add->sub)->items.push_back(item_record(i.handle, i.node));
      } else if (auto* remove = std::get_if<cmd::RemoveItems>(&c)) {
        std::erase_if(r.find_subscription(remove->sub)->items, [&](const ItemRecord& i) {
          return std::find(remove->items.begin(), remove->items.end(), i.handle) != remove->items.end();
        });
      }
    }
    e.clear();
  }
};

TEST(OpcFrontendProjectTags, OneSubscriptionFollowsTheTags) {
  Rig rig;
  const std::vector<korv::Tag> both = {tag("line1", "nsu=urn:korvel:test:plant;s=Line1.P101.Speed"),
                                       tag("line1", "ns=2;s=Line1.P101.Sensor"),
                                       tag("line1", "ns=2;s=Line1.P101.Speed"),  // the same node twice
                                       tag("line1", "nsu=urn:other;s=X"),          // a URI the server lacks
                                       tag("other", "ns=2;s=Line1.P101.Running")};
  EXPECT_TRUE(rig.run(both, 750));
  auto created = rig.e.taken<cmd::CreateSubscription>();
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].publishing_ms, 750.0);
  EXPECT_FALSE(created[0].keep_alive_count.has_value());
  ASSERT_EQ(created[0].items.size(), 2u);
  for (const auto& item : created[0].items) {
    EXPECT_EQ(item.sampling_ms, -1.0);
    EXPECT_EQ(item.queue_size, 2u);
  }
  ASSERT_EQ(rig.session.subscriptions.size(), 1u);
  EXPECT_EQ(rig.session.subscriptions[0].name, "Project tags");
  const SubId sub = created[0].sub;
  // The details pass covers the tagged nodes too.
  EXPECT_EQ(rig.drive.tag_nodes.size(), 2u);
  EXPECT_EQ(rig.drive.phase, DetailsPhase::Locate);

  // Within 0.5 s and unchanged: nothing runs; pending nodes are never asked twice.
  rig.now += 0.2;
  EXPECT_FALSE(rig.run(both));
  rig.now += 0.4;
  EXPECT_FALSE(rig.run(both));
  EXPECT_EQ(rig.e.posted.size(), 1u);  // the create alone
  rig.confirm();

  // One tag dropped: RemoveItems of its handle.
  rig.now += 1;
  EXPECT_TRUE(rig.run({both[0]}));
  auto removed = rig.e.taken<cmd::RemoveItems>();
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0].sub, sub);
  ASSERT_EQ(removed[0].items.size(), 1u);
  rig.confirm();

  // A node another subscription of the session monitors is not added.
  SubscriptionRecord watch;
  watch.sub = SubId{90};
  watch.items.push_back(item_record(ItemHandle{91}, running));
  rig.e.model.connections[0].subscriptions.push_back(watch);
  rig.session.subscriptions.push_back({SubId{90}, "Watch", false});
  rig.now += 1;
  EXPECT_FALSE(rig.run({both[0], tag("line1", "ns=2;s=Line1.P101.Running")}));

  // Both gone: the subscription is deleted and its page loses its title.
  rig.now += 1;
  EXPECT_TRUE(rig.run({}));
  auto deleted = rig.e.taken<cmd::DeleteSubscription>();
  ASSERT_EQ(deleted.size(), 1u);
  EXPECT_EQ(deleted[0].sub, sub);
  EXPECT_TRUE(rig.deleted.contains({"line1", sub.value}));
  ASSERT_EQ(rig.session.subscriptions.size(), 1u);
  EXPECT_EQ(rig.session.subscriptions[0].name, "Watch");
  rig.confirm();
  rig.now += 1;
  EXPECT_FALSE(rig.run({}));  // never existed again: nothing to delete
}

// The nodes of a plant-sized subscription are gathered over several steps, a frame's time each,
// one step after the other, and the plan made once they are whole: the tagged node it monitors
// is not added, the other one is.
TEST(OpcFrontendProjectTags, APlantSizedSubscriptionsNodesAreGatheredOverSeveralSteps) {
  Rig rig;
  rig.drive.item_nodes_time = std::chrono::microseconds{0};  // every slice as small as it can be
  const std::uint32_t count = SessionDrive::listed_whole_below + 500;
  SubscriptionRecord plant;
  plant.sub = SubId{90};
  for (std::uint32_t i = 0; i < count; ++i) plant.items.push_back(item_record(ItemHandle{100 + i}, NodeId::numeric(2, i)));
  rig.e.model.connections[0].subscriptions.push_back(std::move(plant));
  rig.session.subscriptions.push_back({SubId{90}, "Plant", false});
  const std::vector<korv::Tag> tags = {tag("line1", "ns=2;i=" + std::to_string(count - 1)),
                                       tag("line1", "ns=2;s=Line1.P101.Speed")};
  // The clock stands still: a step runs again only while the nodes are being gathered.
  int steps = 1;
  while (!rig.run(tags) && steps < 1000) ++steps;
  EXPECT_GT(steps, 10);
  EXPECT_LT(steps, 1000);
  const auto created = rig.e.taken<cmd::CreateSubscription>();
  ASSERT_EQ(created.size(), 1u);
  ASSERT_EQ(created[0].items.size(), 1u);
  EXPECT_EQ(created[0].items[0].node, NodeId::string(2, "Line1.P101.Speed"));
  EXPECT_FALSE(rig.state.gathering);
  EXPECT_FALSE(rig.run(tags));
}

TEST(OpcFrontendProjectTags, ASessionNotConnectedGetsNothing) {
  Rig rig;
  rig.e.model.connections[0].state = state_reconnecting;
  EXPECT_FALSE(rig.run({tag("line1", "ns=2;s=Line1.P101.Speed")}));
  EXPECT_TRUE(rig.e.posted.empty());
  // Once it is connected the tags are taken on the next run, 0.5 s later.
  rig.e.model.connections[0].state = state_connected;
  rig.now += 0.5;
  EXPECT_TRUE(rig.run({tag("line1", "ns=2;s=Line1.P101.Speed")}));
}

// A plant-sized list, known by its revision, is gone over a slice a step, so no frame holds it
// whole; the sessions keep the last whole list's nodes meanwhile, a newer list starts the pass
// again, and an unchanged list is not gone over again.
TEST(OpcFrontendProjectTags, AKnownListIsTakenInSlicesAndAgainOnlyWhenItChanges) {
  Rig rig;
  const std::size_t slices = 3;
  std::vector<korv::Tag> plant(slices * tags_pass_slice - 5);
  for (std::size_t i = 0; i < plant.size(); ++i) {
    plant[i].id = "m" + std::to_string(i);
    plant[i].connection = "bench";  // Modbus tags, not this front end's
  }
  plant.push_back(tag("line1", "ns=2;s=Line1.P101.Speed"));
  EXPECT_EQ(rig.steps_until_posted(plant, 7), static_cast<int>(slices));
  ASSERT_EQ(rig.e.taken<cmd::CreateSubscription>().size(), 1u);
  rig.confirm();

  // The same revision again: nothing is read, so even a list that is not the one it names
  // changes nothing (the caller's revision is what says a list changed).
  plant.back() = tag("line1", "ns=2;s=Line1.P101.Sensor");
  EXPECT_EQ(rig.steps_until_posted(plant, 7), 0);

  // A newer list, then another before its pass ends: the pass starts again on the newest, and
  // until it ends the subscription keeps the node of the list before.
  rig.now += 1;
  EXPECT_FALSE(rig.run(plant, 500, 8));
  plant.back() = tag("line1", "ns=2;s=Line1.P101.Running");
  int steps = 0;
  for (; steps < 64; ++steps) {
    rig.now += 1;
    if (rig.run(plant, 500, 9)) break;
    EXPECT_TRUE(rig.e.posted.empty());
  }
  EXPECT_EQ(steps + 1, static_cast<int>(slices));
  auto added = rig.e.taken<cmd::AddItems>();
  ASSERT_EQ(added.size(), 1u);
  ASSERT_EQ(added[0].items.size(), 1u);
  EXPECT_EQ(added[0].items[0].node, running);
  ASSERT_EQ(rig.e.taken<cmd::RemoveItems>().size(), 1u);  // Speed, never Sensor
}

}  // namespace
}  // namespace opc::ui
