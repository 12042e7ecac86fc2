// The live model built from engine records and sessions: the node index, subscription rows and
// their cache, notices, the assembly and the refresh's signature.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "model/live_model_build.hpp"
#include "model/node_index.hpp"
#include "model/notices.hpp"
#include "model/refresh.hpp"
#include "model/subscription_rows.hpp"
#include "model/texts.hpp"
#include "live_records.hpp"
#include "model/text/value_text.hpp"

namespace opc::ui {
namespace {

using W = WireValue;

using test_records::node;
using test_records::put;

NodeId ns2(std::uint32_t id) { return NodeId::numeric(2, id); }
const NodeId objects = NodeId::numeric(0, 85);
const NodeId folder_type = NodeId::numeric(0, 61);

ConnectionRecord connected_record(std::uint32_t conn) {
  ConnectionRecord r;
  r.conn = ConnId{conn};
  r.state = state_connected;
  r.endpoint_url = "opc.tcp://127.0.0.1:4855";
  r.state_since.at = std::chrono::steady_clock::now();
  return r;
}

// An item with two chart samples.
ItemRecord item(std::uint32_t handle, const NodeId& n, std::string label, std::optional<VariantValue> value,
                std::uint64_t version = 1) {
  ItemRecord i = test_records::item(handle, n, std::move(label), std::move(value), version);
  i.samples.push({1000, 1.0}, i.sample_limit);
  i.samples.push({2000, 2.0}, i.sample_limit);
  return i;
}

SubscriptionRecord subscription(std::uint32_t id, std::vector<ItemRecord> items) {
  SubscriptionRecord s;
  s.sub = SubId{id};
  s.requested_publishing_ms = 100;
  s.revised_publishing_ms = 100;
  s.items = std::move(items);
  return s;
}

LiveSession session_for(std::uint32_t conn, std::string profile, std::vector<std::uint32_t> subs) {
  LiveSession s;
  s.conn = ConnId{conn};
  s.profile_id = std::move(profile);
  for (auto id : subs) s.subscriptions.push_back({SubId{id}, "sub-" + std::to_string(id), false});
  return s;
}

TEST(LiveNodeIndex, PathsCaptionsCyclesAndTheDepthCap) {
  ConnectionRecord r = connected_record(1);
  // Objects -> Plant (folder) -> Pump1 (a device object) -> Motor (folder) -> Speed
  //                           -> Shared (also below Pump1: two parents)
  put(r, node(objects, "Objects", NodeClass::Object, {ns2(1)}));
  put(r, node(ns2(1), "Plant", NodeClass::Object, {ns2(2), ns2(5)}, folder_type));
  put(r, node(ns2(2), "Pump1", NodeClass::Object, {ns2(3), ns2(5)}, ns2(100)));
  put(r, node(ns2(3), "Motor", NodeClass::Object, {ns2(4), ns2(1)}, folder_type));  // back to Plant: a cycle
  put(r, node(ns2(4), "Speed", NodeClass::Variable));
  put(r, node(ns2(5), "Shared", NodeClass::Variable));
  put(r, node(ns2(100), "PumpType", NodeClass::ObjectType));
  put(r, node(ns2(900), "Outside", NodeClass::Variable));  // not below the Objects folder
  LiveCaches caches;
  LiveSession session = session_for(1, "p", {});
  build_node_index(caches, session, r);
  const auto& entry = caches.indexes.at(1);
  const auto& paths = *entry.paths;
  ASSERT_TRUE(paths.contains(ns2(4)));
  EXPECT_EQ(paths.at(ns2(4)).path.size(), 4u);
  EXPECT_EQ(paths.at(ns2(4)).caption, "Pump1");  // below a non-folder object, through a folder
  EXPECT_EQ(paths.at(ns2(2)).caption, std::nullopt);
  EXPECT_EQ(paths.at(ns2(3)).caption, "Pump1");
  // Children listed later are explored first: Shared is reached through Plant before Pump1.
  EXPECT_EQ(paths.at(ns2(5)).path.size(), 2u);
  EXPECT_EQ(paths.at(ns2(5)).caption, std::nullopt);
  EXPECT_EQ(paths.at(ns2(1)).path.size(), 1u);  // the cycle does not give Plant a second path
  EXPECT_FALSE(paths.contains(ns2(900)));
  EXPECT_FALSE(paths.contains(objects));

  const NodeIndex& index = *entry.nodes;
  EXPECT_EQ(index.nodes.size(), 8u);
  EXPECT_EQ(index.nodes.at(objects).path, BrowsePath{});
  EXPECT_FALSE(index.nodes.at(ns2(900)).path.has_value());
  EXPECT_EQ(index.nodes.at(ns2(2)).type_name, "PumpType");
  EXPECT_EQ(index.build, 1u);

  // Unchanged stamps: nothing is rebuilt, the same index stays.
  const NodeIndex* before = entry.nodes.get();
  build_node_index(caches, session, r);
  EXPECT_EQ(caches.indexes.at(1).nodes.get(), before);
  EXPECT_EQ(caches.index_builds, 1u);
  // A new display name read by the session moves its generation: a new build.
  session.display_names[ns2(100)] = "Pump (type)";
  ++session.generation;
  build_node_index(caches, session, r);
  EXPECT_EQ(caches.indexes.at(1).nodes->build, 2u);
  EXPECT_EQ(caches.indexes.at(1).nodes->nodes.at(ns2(2)).type_name, "Pump (type)");
}

// A type definition is named by the name the session read for it, else by its browsed node,
// else, for a standard type of namespace 0, by the name every server gives it.
TEST(LiveNodeIndex, TypeNamesFromReadsBrowsedTypesAndTheStandardTypes) {
  ConnectionRecord r = connected_record(1);
  put(r, node(objects, "Objects", NodeClass::Object, {ns2(1), ns2(2), ns2(3), ns2(4), ns2(5), ns2(6)}));
  put(r, node(ns2(1), "Plant", NodeClass::Object, {}, folder_type));
  put(r, node(ns2(2), "Limit", NodeClass::Variable, {}, NodeId::numeric(0, 68)));
  put(r, node(ns2(3), "Pump1", NodeClass::Object, {}, ns2(100)));
  put(r, node(ns2(4), "Odd", NodeClass::Object, {}, NodeId::numeric(0, 2786)));
  put(r, node(ns2(5), "Vendor", NodeClass::Object, {}, NodeId::numeric(3, 61)));
  put(r, node(ns2(6), "Server", NodeClass::Object, {}, NodeId::numeric(0, 2004)));
  put(r, node(NodeId::numeric(0, 2004), "Server type", NodeClass::ObjectType));
  LiveCaches caches;
  LiveSession session = session_for(1, "p", {});
  build_node_index(caches, session, r);
  const struct {
    NodeId node;
    std::optional<std::string> type_name;
  } cases[] = {
      {objects, "FolderType"},       // no browse gives its type; it is a folder on every server
      {ns2(1), "FolderType"},
      {ns2(2), "PropertyType"},
      {ns2(3), std::nullopt},        // a server's own type, neither read nor browsed
      {ns2(4), std::nullopt},        // not a type every server names
      {ns2(5), std::nullopt},        // the same number in another namespace
      {ns2(6), "Server type"},       // the browsed node's own name
  };
  for (const auto& c : cases)
    EXPECT_EQ(caches.indexes.at(1).nodes->nodes.at(c.node).type_name, c.type_name) << node_index_text(c.node);

  // A name the session read wins over the standard one.
  session.display_names[folder_type] = "Ordner";
  ++session.generation;
  build_node_index(caches, session, r);
  EXPECT_EQ(caches.indexes.at(1).nodes->nodes.at(ns2(1)).type_name, "Ordner");
}

// While a server search runs, a table that grows every frame is indexed at most every 100 ms,
// and the frame after the search ends indexes what it found.
TEST(LiveNodeIndex, ARunningServerSearchIsIndexedAtIntervals) {
  ConnectionRecord r = connected_record(1);
  put(r, node(objects, "Objects", NodeClass::Object, {ns2(1)}));
  LiveCaches caches;
  LiveSession session = session_for(1, "p", {});
  session.search = AddressSearch{.visited = 1, .deepest = 0, .state = SearchState::Running};
  build_node_index(caches, session, r);
  ASSERT_EQ(caches.index_builds, 1u);
  put(r, node(ns2(1), "Plant", NodeClass::Object));
  build_node_index(caches, session, r);
  EXPECT_EQ(caches.index_builds, 1u) << "held while the search runs";
  EXPECT_FALSE(caches.indexes.at(1).nodes->nodes.contains(ns2(1)));
  caches.indexes.at(1).built_at -= std::chrono::milliseconds(101);
  build_node_index(caches, session, r);
  EXPECT_EQ(caches.index_builds, 2u) << "100 ms after the last build";
  EXPECT_TRUE(caches.indexes.at(1).nodes->nodes.contains(ns2(1)));

  put(r, node(ns2(2), "Line", NodeClass::Object));
  build_node_index(caches, session, r);
  EXPECT_EQ(caches.index_builds, 2u);
  session.search->state = SearchState::Complete;
  build_node_index(caches, session, r);
  EXPECT_EQ(caches.index_builds, 3u) << "at once when it ends";
  EXPECT_TRUE(caches.indexes.at(1).nodes->nodes.contains(ns2(2)));
  // Without a running search every change is indexed at once.
  put(r, node(ns2(3), "Tank", NodeClass::Object));
  build_node_index(caches, session, r);
  EXPECT_EQ(caches.index_builds, 4u);
}

TEST(LiveNodeIndex, PathsStopAtThirtyThreeElements) {
  ConnectionRecord r = connected_record(1);
  put(r, node(objects, "Objects", NodeClass::Object, {ns2(1)}));
  for (std::uint32_t i = 1; i <= 34; ++i)
    put(r, node(ns2(i), "N" + std::to_string(i), NodeClass::Object, {ns2(i + 1)}, folder_type));
  LiveCaches caches;
  build_node_index(caches, session_for(1, "p", {}), r);
  const auto& paths = *caches.indexes.at(1).paths;
  EXPECT_EQ(paths.at(ns2(33)).path.size(), 33u);
  EXPECT_FALSE(paths.contains(ns2(34)));
  EXPECT_FALSE(caches.indexes.at(1).nodes->nodes.at(ns2(34)).path.has_value());
  // A node without names is captioned by its NodeId.
  AddressNode bare;
  bare.node_id = ns2(1001);
  EXPECT_EQ(node_caption(bare), "ns=2;i=1001");
  bare.node_id = NodeId::numeric(0, 1001);
  EXPECT_EQ(node_caption(bare), "i=1001");
}

// A plant of `count` nodes: the Objects folder, one pump object and its variables.
ConnectionRecord plant_record(std::uint32_t count) {
  ConnectionRecord r = connected_record(1);
  std::vector<NodeId> variables;
  for (std::uint32_t i = 2; i < count; ++i) {
    variables.push_back(ns2(i));
    put(r, node(ns2(i), fmt::format("Tag{}", i), NodeClass::Variable));
  }
  put(r, node(objects, "Objects", NodeClass::Object, {ns2(1)}));
  put(r, node(ns2(1), "P101", NodeClass::Object, std::move(variables), ns2(0)));
  return r;
}

// A frame's build of a large table's index makes part of it and keeps the last whole index
// shown; the builds that follow end with the index an untimed build makes, and nodes the table
// gained meanwhile are indexed by the build after.
TEST(LiveNodeIndex, ALargeTableIsIndexedOverSeveralTimedBuilds) {
  ConnectionRecord r = plant_record(2 * LiveCaches::index_timed_from);
  const LiveSession session = session_for(1, "p", {});
  LiveCaches whole;
  build_node_index(whole, session, r);
  ASSERT_EQ(whole.index_builds, 1u);

  LiveCaches caches;
  caches.row_deadline = std::chrono::steady_clock::now();
  caches.index_build_time = std::chrono::microseconds(0);  // each build does the least it may
  std::size_t held = 0;
  auto build_until_whole = [&](std::uint64_t builds) {
    std::size_t frames = 0;
    while (caches.index_builds < builds && frames < 100'000) {
      caches.rows_pending = false;
      build_node_index(caches, session, r);
      ++frames;
      EXPECT_EQ(caches.rows_pending, caches.indexes.at(1).building.has_value()) << "frame " << frames;
      if (caches.index_due) {
        // A large table changed since its last build: the next waits for its time.
        IndexCache& cache = caches.indexes.at(1);
        EXPECT_EQ(*caches.index_due, cache.built_at + LiveCaches::large_index_every);
        ++held;
        cache.built_at -= LiveCaches::large_index_every;
        caches.index_due.reset();
      }
    }
    return frames;
  };
  EXPECT_GT(build_until_whole(1), 2u);
  ASSERT_EQ(caches.index_builds, 1u);
  const auto& made = caches.indexes.at(1);
  const auto& expected = whole.indexes.at(1);
  ASSERT_EQ(made.nodes->nodes.size(), expected.nodes->nodes.size());
  for (const auto& [id, want] : expected.nodes->nodes) {
    const auto found = made.nodes->nodes.find(id);
    ASSERT_NE(found, made.nodes->nodes.end()) << node_index_text(id);
    EXPECT_EQ(found->second.label, want.label);
    EXPECT_EQ(found->second.path, want.path) << node_index_text(id);
    EXPECT_EQ(found->second.children, want.children);
  }
  ASSERT_EQ(made.paths->size(), expected.paths->size());
  EXPECT_EQ(made.paths->at(ns2(5)).caption, std::optional<std::string>("P101"));

  // A change starts the next build; the table changes again before it ends.
  const std::shared_ptr<const NodeIndex> shown = made.nodes;
  put(r, node(ns2(0), "PumpType", NodeClass::ObjectType));
  build_node_index(caches, session, r);
  ASSERT_TRUE(caches.index_due) << "a large table is indexed again at most once a second";
  EXPECT_FALSE(caches.indexes.at(1).building);
  caches.indexes.at(1).built_at -= LiveCaches::large_index_every;
  caches.index_due.reset();
  build_node_index(caches, session, r);
  EXPECT_TRUE(caches.indexes.at(1).building);
  EXPECT_EQ(caches.indexes.at(1).nodes, shown) << "kept while the next is made";
  const NodeId late = NodeId::numeric(3, 1);
  put(r, node(late, "Late", NodeClass::Variable));
  build_until_whole(3);
  EXPECT_EQ(caches.index_builds, 3u);
  EXPECT_EQ(held, 1u) << "the third build waited for its time";
  EXPECT_TRUE(caches.indexes.at(1).nodes->nodes.contains(late));
  EXPECT_EQ(caches.indexes.at(1).nodes->nodes.at(ns2(1)).type_name, std::optional<std::string>("PumpType"));
  caches.rows_pending = false;
  build_node_index(caches, session, r);
  EXPECT_EQ(caches.index_builds, 3u) << "nothing changed since";
  EXPECT_FALSE(caches.rows_pending);
}

TEST(LiveRows, CachedWhileStampsHoldAndRebuiltOnceForTheChart) {
  ConnectionRecord r = connected_record(1);
  r.subscriptions.push_back(subscription(
      1, {item(1, ns2(1), "A", VariantValue::scalar(W::make<W::Double>(1.5))),
          item(2, ns2(2), "B", VariantValue::scalar(W::make<W::Double>(2.5))),
          item(3, ns2(3), "C", std::nullopt)}));
  LiveCaches caches;
  LiveSession session = session_for(1, "p", {1});
  const auto now = std::chrono::steady_clock::now();
  // Each build's rows go back to the cache before the next, as the refresh gives them back.
  std::vector<LiveConnection> held(1);
  held[0].id = "p";
  auto build = [&] {
    caches.keep_rows(held);
    held[0].subscriptions = subscription_models(caches, session, r, 0, now);
    return held[0].subscriptions;
  };
  auto models = build();
  ASSERT_EQ(models.size(), 1u);
  ASSERT_EQ(models[0].rows.size(), 3u);
  EXPECT_EQ(caches.rows_built, 3u);
  EXPECT_EQ(models[0].rows[2].status, bad_waiting_for_initial_data);
  EXPECT_EQ(models[0].rows[0].status, 0u);
  EXPECT_EQ(value_cell_text(models[0].rows[0]).text, "1.50");
  EXPECT_EQ(models[0].rows[0].history_count, 0u);

  // Unchanged stamps: no row is built afresh.
  build();
  EXPECT_EQ(caches.rows_built, 3u);
  // The chart opens: each row is built once with its history, then kept.
  session.subscriptions[0].chart_open = true;
  models = build();
  EXPECT_EQ(caches.rows_built, 6u);
  EXPECT_EQ(models[0].rows[0].history_count, 2u);
  build();
  EXPECT_EQ(caches.rows_built, 6u);
  // Closed again, the rows with history serve.
  session.subscriptions[0].chart_open = false;
  build();
  EXPECT_EQ(caches.rows_built, 6u);
  // One item's new revision (its subscription's with it, as the engine stamps both) rebuilds
  // that row only.
  r.subscriptions[0].items[1].version = 2;
  r.subscriptions[0].version = 2;
  build();
  EXPECT_EQ(caches.rows_built, 7u);
  EXPECT_FALSE(models[0].recreated);
  // Created again after the link was lost: the page's model says so, and why.
  r.subscriptions[0].recreated = true;
  r.subscriptions[0].recreated_after = SubscriptionRecreation::LinkLost;
  r.subscriptions[0].version = 3;
  const auto recreated = build();
  EXPECT_TRUE(recreated[0].recreated);
  EXPECT_EQ(recreated[0].recreated_after, SubscriptionRecreation::LinkLost);
  // A subscription the engine does not have is left out.
  session.subscriptions.push_back({SubId{9}, "gone", false});
  EXPECT_EQ(build().size(), 1u);
  // Rows the model did not give back are built again, never shown from a stale copy.
  const std::uint64_t before = caches.rows_built;
  subscription_models(caches, session, r, 0, now);
  EXPECT_EQ(caches.rows_built, before + 3);
}

// A plant-sized list is filled over several builds, and it gets filled even while every build
// sees the node details changed (a details pass answering): the rows built before are shown as
// they were until the rest are built, then brought up to date.
TEST(LiveRows, AListFillsWhileTheDetailsChangeEveryBuild) {
  constexpr std::uint32_t count = 1000;
  std::vector<ItemRecord> items;
  for (std::uint32_t i = 1; i <= count; ++i) items.push_back(item(i, ns2(i), "I" + std::to_string(i), std::nullopt));
  ConnectionRecord r = connected_record(1);
  r.subscriptions.push_back(subscription(1, std::move(items)));
  LiveCaches caches;
  LiveSession session = session_for(1, "p", {1});
  const auto now = std::chrono::steady_clock::now();
  // Each build is out of time after its first 64 rows.
  caches.row_deadline = now - std::chrono::seconds(1);
  std::vector<LiveConnection> held(1);
  held[0].id = "p";
  std::size_t shown = 0;
  int builds = 0;
  for (; builds < 40 && shown < count; ++builds) {
    caches.keep_rows(held);
    session.node_details->edit(ns2(1 + builds % count)).unit = "m" + std::to_string(builds);
    held[0].subscriptions = subscription_models(caches, session, r, 0, now);
    EXPECT_GE(held[0].subscriptions[0].rows.size(), shown) << "build " << builds;
    shown = held[0].subscriptions[0].rows.size();
  }
  ASSERT_EQ(shown, count) << "after " << builds << " builds";
  EXPECT_LE(builds, 20);
  // Filled, the rows left from before are built again with the details as they are now.
  caches.row_deadline.reset();
  caches.keep_rows(held);
  const std::uint64_t before = caches.rows_built;
  held[0].subscriptions = subscription_models(caches, session, r, 0, now);
  EXPECT_GT(caches.rows_built, before);
  caches.keep_rows(held);
  const std::uint64_t settled = caches.rows_built;
  held[0].subscriptions = subscription_models(caches, session, r, 0, now);
  EXPECT_EQ(caches.rows_built, settled);
  EXPECT_EQ(held[0].subscriptions[0].rows[count - 1].display_name, "I1000");
}

TEST(LiveRows, DecimalsSamplingStaleAndRate) {
  struct Case {
    std::optional<std::pair<double, double>> range;
    VariantValue value;
    std::uint8_t decimals;
  };
  const Case cases[] = {
      {std::pair{0.0, 100.0}, VariantValue::scalar(W::make<W::Double>(1.0)), 1},
      {std::pair{0.0, 5000.0}, VariantValue::scalar(W::make<W::Double>(1.0)), 0},
      {std::pair{0.0, 5.0}, VariantValue::scalar(W::make<W::Double>(1.0)), 2},
      {std::nullopt, VariantValue::scalar(W::make<W::Double>(1.0)), 2},
      {std::pair{0.0, 5.0}, VariantValue::scalar(W::make<W::Int32>(7)), 0},
  };
  for (const auto& c : cases) {
    ConnectionRecord r = connected_record(1);
    r.subscriptions.push_back(subscription(1, {item(1, ns2(1), "A", c.value)}));
    LiveSession session = session_for(1, "p", {1});
    session.node_details->nodes[ns2(1)] = NodeDetail{"desc", "m", true, c.range};
    LiveCaches caches;
    const auto rows = subscription_models(caches, session, r, 0, std::chrono::steady_clock::now())[0].rows;
    EXPECT_EQ(rows[0].decimals, c.decimals);
    EXPECT_EQ(rows[0].unit, "m");
    EXPECT_TRUE(rows[0].writable);
  }

  ConnectionRecord r = connected_record(1);
  ItemRecord uncertain = item(1, ns2(1), "U", VariantValue::scalar(W::make<W::Double>(1.0)));
  uncertain.value.status = 0x40000000u;
  uncertain.value.server_timestamp = ticks_1601_to_1970 + 10000 * 10000;  // 10 s after 1970
  uncertain.sampling_ms = -1;
  r.subscriptions.push_back(subscription(1, {uncertain}));
  r.subscriptions[0].requested_publishing_ms = 500;
  const auto now = std::chrono::steady_clock::now();
  for (int i = 0; i < 4; ++i) {
    MessageLogEntry e;
    e.received_mono = now - std::chrono::milliseconds(2000 - i * 500);
    e.value_count = 10;
    e.sequence_number = static_cast<std::uint32_t>(i + 1);
    r.subscriptions[0].message_log.push_back(e);
  }
  LiveCaches caches;
  LiveSession session = session_for(1, "p", {1});
  auto model = subscription_models(caches, session, r, 16000, now)[0];
  EXPECT_EQ(model.rows[0].gateway_last_change_ms, std::optional<std::int64_t>(6000));
  EXPECT_EQ(model.rows[0].requested_sampling_ms, 500u);
  EXPECT_EQ(model.rows[0].source_ms, 10000);
  EXPECT_FLOAT_EQ(model.values_per_second, 20.0f);
  EXPECT_EQ(model.last_sequence, 4u);
  // 5 s after the server timestamp is not stale yet.
  EXPECT_FALSE(subscription_models(caches, session, r, 15000, now)[0].rows[0].gateway_last_change_ms.has_value());
}

LiveConnection connected(std::string id, std::vector<SubscriptionModel> subs = {}) {
  LiveConnection c;
  c.id = std::move(id);
  c.state = StateCode::Connected;
  c.state_label = "Connected";
  c.host = "plc";
  c.port = 4840;
  c.session = std::make_shared<const SessionInfo>();
  c.subscriptions = std::move(subs);
  return c;
}

SubscriptionRow row(std::uint32_t status, std::int64_t source_ms = 0, std::int64_t server_ms = 0) {
  SubscriptionRow r;
  r.display_name = "Level";
  r.caption = "T301";
  r.status = status;
  r.source_ms = source_ms;
  r.server_ms = server_ms;
  if (server_ms != 0) r.clock_skew_ms = source_ms - server_ms;  // as if its source time just moved
  return r;
}

// A connected record with one subscription of `count` items, item i (from 1) on node
// 1 + i % `nodes` and valued i, every item stamped at version 1.
ConnectionRecord stamped_list(std::uint32_t count, std::uint32_t nodes) {
  std::vector<ItemRecord> items;
  for (std::uint32_t i = 1; i <= count; ++i)
    items.push_back(
        item(i, ns2(1 + i % nodes), "I" + std::to_string(i), VariantValue::scalar(W::make<W::Double>(i))));
  ConnectionRecord r = connected_record(1);
  r.subscriptions.push_back(subscription(1, std::move(items)));
  r.subscriptions[0].version = 1;
  r.subscriptions[0].stamp_all_items(1);
  return r;
}

// A list whose engine says which items took a version: a build looks only at those and at the
// rows whose age is shown, and what it shows, counts and names is what a build of every row
// shows.
TEST(LiveRows, ABuildLooksOnlyAtTheItemsThatChanged) {
  constexpr std::uint32_t count = 400;
  ConnectionRecord r = stamped_list(count, count);
  SubscriptionRecord& s = r.subscriptions[0];
  LiveCaches caches;
  LiveSession session = session_for(1, "p", {1});
  const auto now = std::chrono::steady_clock::now();
  std::vector<LiveConnection> held(1);
  held[0] = connected("p");
  std::int64_t now_ms = 100000;
  auto build = [&] {
    caches.keep_rows(held);
    held[0].subscriptions = subscription_models(caches, session, r, now_ms, now);
    return held[0].subscriptions[0];
  };
  build();
  EXPECT_EQ(caches.rows_visited, count);

  std::uint64_t seed = 7;
  auto next = [&] {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    return static_cast<std::size_t>(seed >> 33);
  };
  auto notice_texts = [](const SubscriptionModel& m) {
    std::vector<std::string> out;
    for (const ConnectionNotice& n : connection_notices({connected("p", {m})}))
      out.push_back(n.title + " | " + n.source + " | " + n.text);
    return out;
  };
  for (int round = 0; round < 80; ++round) {
    const std::uint64_t stamp = s.version + 1;
    const std::size_t changes = 1 + next() % 6;
    for (std::size_t c = 0; c < changes; ++c) {
      ItemRecord& it = s.items[next() % count];
      const std::size_t kind = next() % 4;  // Good, Bad, Uncertain with a server time, clocks apart
      it.value.status = kind == 1 ? std::optional<std::uint32_t>(0x80340000u)
                        : kind == 2 ? std::optional<std::uint32_t>(0x40000000u)
                                    : std::nullopt;
      it.value.server_timestamp = ticks_1601_to_1970 + (now_ms - static_cast<std::int64_t>(next() % 3) * 4000) * 10000;
      it.clock_skew_ms = kind == 3 ? std::optional<std::int64_t>(3000) : std::nullopt;
      it.value.value = VariantValue::scalar(W::make<W::Double>(static_cast<double>(round)));
      s.stamp_item(it, stamp);
    }
    s.version = stamp;
    now_ms += 1500;
    const std::uint64_t visited = caches.rows_visited;
    const SubscriptionModel shown = build();
    LiveCaches fresh;
    const SubscriptionModel whole = subscription_models(fresh, session, r, now_ms, now)[0];
    const auto aging = std::count_if(whole.rows.begin(), whole.rows.end(), [](const SubscriptionRow& row) {
      return (row.status >> 30) == 1 && row.server_ms != 0;
    });
    EXPECT_LE(caches.rows_visited - visited, changes + static_cast<std::size_t>(aging)) << "round " << round;
    ASSERT_EQ(shown.rows.size(), whole.rows.size());
    for (std::size_t i = 0; i < count; ++i) {
      const SubscriptionRow &a = shown.rows[i], &b = whole.rows[i];
      ASSERT_EQ(a.status, b.status) << "round " << round << " row " << i;
      ASSERT_EQ(value_cell_text(a).text, value_cell_text(b).text) << "round " << round << " row " << i;
      ASSERT_EQ(a.gateway_last_change_ms, b.gateway_last_change_ms) << "round " << round << " row " << i;
      ASSERT_EQ(a.clock_skew_ms, b.clock_skew_ms) << "round " << round << " row " << i;
    }
    ASSERT_TRUE(shown.not_good && whole.not_good);
    EXPECT_EQ(shown.not_good->count, whole.not_good->count) << "round " << round;
    EXPECT_EQ(shown.not_good->first, whole.not_good->first) << "round " << round;
    EXPECT_EQ(notice_texts(shown), notice_texts(whole)) << "round " << round;
  }
  // Items removed: the engine lays them out again and the next build looks at every row.
  s.items.pop_back();
  s.version += 1;
  s.stamp_all_items(s.version);
  const std::uint64_t visited = caches.rows_visited;
  EXPECT_EQ(build().rows.size(), count - 1);
  EXPECT_EQ(caches.rows_visited - visited, count - 1);
}

// A build out of time looks at a few rows and leaves the rest for the next builds, whatever
// moved (the items, a node's details, both at once), and once the builds have caught up the
// rows, their counts and notices are what a build of every row gives. A session change that
// no row shows (its generation) has no row looked at.
TEST(LiveRows, AnOutOfTimeBuildLooksAtAFewRowsAndTheRowsCatchUp) {
  constexpr std::uint32_t count = 3000;
  constexpr std::uint32_t nodes = 40;  // rows share nodes, as a plant's list does
  ConnectionRecord r = stamped_list(count, nodes);
  SubscriptionRecord& s = r.subscriptions[0];
  LiveCaches caches;
  LiveSession session = session_for(1, "p", {1});
  const auto now = std::chrono::steady_clock::now();
  std::vector<LiveConnection> held(1);
  held[0] = connected("p");
  const std::int64_t now_ms = 100000;
  auto build = [&] {
    caches.keep_rows(held);
    caches.rows_pending = false;
    held[0].subscriptions = subscription_models(caches, session, r, now_ms, now);
    return held[0].subscriptions[0];
  };
  build();
  ASSERT_FALSE(caches.rows_pending);
  std::uint64_t visited = caches.rows_visited;
  ++session.generation;
  build();
  EXPECT_EQ(caches.rows_visited, visited) << "the generation alone";

  std::uint64_t seed = 11;
  auto next = [&] {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    return static_cast<std::size_t>(seed >> 33);
  };
  // Each build is out of time after its first 64 rows.
  caches.row_deadline = now - std::chrono::seconds(1);
  constexpr std::uint64_t most = 64;
  for (int round = 0; round < 120; ++round) {
    const std::size_t what = next() % 4;  // items, details, both, nothing
    if (what == 0 || what == 2) {
      const std::uint64_t stamp = s.version + 1;
      for (std::size_t c = 0, changes = 1 + next() % 300; c < changes; ++c) {
        ItemRecord& it = s.items[next() % count];
        it.value.status = next() % 3 == 0 ? std::optional<std::uint32_t>(0x80340000u) : std::nullopt;
        it.value.value = VariantValue::scalar(W::make<W::Double>(static_cast<double>(round)));
        s.stamp_item(it, stamp);
      }
      s.version = stamp;
    }
    if (what == 1 || what == 2) {
      NodeDetail& detail = session.node_details->edit(ns2(1 + next() % nodes));
      detail.unit = "u" + std::to_string(round);
      detail.description = "d" + std::to_string(next() % 5);
      detail.writable = next() % 2 == 0;
    }
    visited = caches.rows_visited;
    build();
    EXPECT_LE(caches.rows_visited - visited, most) << "round " << round;
  }
  int catching_up = 0;
  do {
    visited = caches.rows_visited;
    build();
    EXPECT_LE(caches.rows_visited - visited, most);
  } while (caches.rows_pending && ++catching_up < 1000);
  ASSERT_FALSE(caches.rows_pending) << "after " << catching_up << " builds";

  caches.row_deadline.reset();
  const SubscriptionModel shown = build();
  LiveCaches fresh;
  const SubscriptionModel whole = subscription_models(fresh, session, r, now_ms, now)[0];
  ASSERT_EQ(shown.rows.size(), whole.rows.size());
  for (std::size_t i = 0; i < count; ++i) {
    const SubscriptionRow &a = shown.rows[i], &b = whole.rows[i];
    SCOPED_TRACE(i);
    ASSERT_EQ(a.status, b.status);
    ASSERT_EQ(value_cell_text(a).text, value_cell_text(b).text);
    ASSERT_EQ(a.unit, b.unit);
    ASSERT_EQ(a.description, b.description);
    ASSERT_EQ(a.writable, b.writable);
    ASSERT_EQ(a.display_name, b.display_name);
  }
  ASSERT_TRUE(shown.not_good && whole.not_good);
  EXPECT_EQ(shown.not_good->count, whole.not_good->count);
  EXPECT_EQ(shown.not_good->first, whole.not_good->first);
  ASSERT_TRUE(shown.notice_rows && whole.notice_rows);
  EXPECT_EQ(shown.notice_rows->bad, whole.notice_rows->bad);
  EXPECT_EQ(shown.notice_rows->first_bad, whole.notice_rows->first_bad);
}

TEST(LiveNotices, OrderedBySeverityKeepingTheirOrder) {
  LiveConnection reconnecting = connected("a");
  reconnecting.state = StateCode::Connecting;
  reconnecting.state_label = "Reconnecting";
  LiveConnection failed = connected("b");
  failed.state = StateCode::Failed;
  failed.state_label = "Unreachable";
  LiveConnection untrusted = connected("c");
  untrusted.state = StateCode::Untrusted;
  LiveConnection rejected = connected("d");
  rejected.state = StateCode::Rejected;
  rejected.state_label = "Rejected";
  rejected.failure = "You rejected the server's certificate.";
  const auto notices = connection_notices({reconnecting, failed, untrusted, rejected});
  ASSERT_EQ(notices.size(), 4u);
  EXPECT_EQ(notices[0].connection, "b");
  EXPECT_EQ(notices[0].text, "The engine will not retry until the connection is started again");
  EXPECT_EQ(notices[1].connection, "d");
  EXPECT_EQ(notices[1].text, "You rejected the server's certificate.");
  EXPECT_EQ(notices[2].title, "Certificate waits for review");
  EXPECT_EQ(notices[2].text, "Nothing was sent after GetEndpoints; trust or reject the server's certificate");
  EXPECT_EQ(notices[2].source, "plc:4840");
  EXPECT_EQ(notices[3].text, "The session is not active yet");
  EXPECT_EQ(notices[3].target, Page(ServerPage{"a"}));

  LiveConnection idle = connected("e");
  idle.state = StateCode::NotConnected;
  EXPECT_TRUE(connection_notices({idle}).empty());
  auto adjusted = std::make_shared<SessionInfo>();
  adjusted->adjustments = {"Session timeout raised to 10 s"};
  idle.session = adjusted;
  const auto one = connection_notices({idle});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].title, "Connection setting adjusted");
}

TEST(LiveNotices, SubscriptionAndRowNotices) {
  SubscriptionModel sub;
  sub.name = "Fast";
  sub.id = 3;
  sub.publishing_ms = 100;
  sub.revised_publishing_ms = 250;
  SubscriptionRow stale = row(0x40000000u, 1, 1);
  stale.gateway_last_change_ms = 6 * 60000;
  sub.rows = {row(0x80340000u), row(0x80340000u), stale, row(0x40000000u), row(0, 12001, 10000),
              row(0, 5000, 7600)};
  auto notices = connection_notices({connected("a", {sub})});
  ASSERT_EQ(notices.size(), 5u);
  EXPECT_EQ(notices[0].title, "Bad_NodeIdUnknown");
  EXPECT_EQ(notices[0].source, "T301 \u00b7 Level");
  EXPECT_EQ(notices[0].severity, korv::Severity::warning);
  EXPECT_EQ(notices[1].title, "Bad_NodeIdUnknown");
  EXPECT_EQ(notices[2].text, "No update for 6 min");  // one Uncertain notice for the subscription
  EXPECT_EQ(notices[3].title, "Publishing interval revised");
  EXPECT_EQ(notices[3].text, "Requested 100 ms, the server granted 250 ms");
  EXPECT_EQ(notices[3].target, Page(SubscriptionPage{"a", 3}));
  EXPECT_EQ(notices[4].title, "SourceTimestamp and ServerTimestamp differ");
  EXPECT_EQ(notices[4].text, "Source clock 2 s ahead of the server");  // one skew notice

  // A plant-sized list of unknown nodes: three are named, the rest counted in one notice.
  for (const auto& [bad, last] : std::vector<std::pair<std::size_t, std::string>>{
           {3, "Bad_NodeIdUnknown"}, {4, "1 more item is Bad"}, {60653, "60,650 more items are Bad"}}) {
    SubscriptionModel many;
    many.name = "Plant";
    many.id = 4;
    many.rows.assign(bad, row(0x80340000u));
    many.rows.push_back(row(0));
    const auto counted = connection_notices({connected("a", {many})});
    ASSERT_EQ(counted.size(), std::min<std::size_t>(bad, 4)) << bad;
    EXPECT_EQ(counted.back().title, last) << bad;
    EXPECT_EQ(counted.back().target, Page(SubscriptionPage{"a", 4})) << bad;
  }

  struct Skew {
    std::int64_t d;
    const char* text;
  };
  const Skew skews[] = {{2000, nullptr}, {2001, "Source clock 2 s ahead of the server"},
                        {-2600, "Source clock 3 s behind the server"}, {-2000, nullptr}};
  for (const auto& s : skews) {
    SubscriptionModel one;
    one.rows = {row(0, 100000 + s.d, 100000)};
    const auto got = connection_notices({connected("a", {one})});
    if (s.text == nullptr) {
      EXPECT_TRUE(got.empty()) << s.d;
    } else {
      ASSERT_EQ(got.size(), 1u) << s.d;
      EXPECT_EQ(got[0].text, s.text);
    }
  }
  // A steady value: its source time is its last change, so however far behind, no clock notice.
  SubscriptionModel steady;
  steady.rows = {row(0, 100000 - 60000, 100000)};
  steady.rows[0].clock_skew_ms.reset();
  EXPECT_TRUE(connection_notices({connected("a", {steady})}).empty());
  SubscriptionModel no_server_time;
  no_server_time.rows = {row(0, 90000, 0)};
  EXPECT_TRUE(connection_notices({connected("a", {no_server_time})}).empty());
  // Reconnecting: no subscription or row notices.
  LiveConnection reconnecting = connected("a", {sub});
  reconnecting.state = StateCode::Connecting;
  EXPECT_EQ(connection_notices({reconnecting}).size(), 1u);
}

Profile saved(std::string id, std::string site) {
  Profile p = Profile::make_default();
  p.id = std::move(id);
  p.name = "Line " + p.id;
  p.site = std::move(site);
  p.url = "opc.tcp://10.0.0.7:4841/UA";
  return p;
}

TEST(LiveAssembly, SitesOrderBenchAndCacheTrimming) {
  ConnectionStore store;
  store.sites = {"Plant", "--  --", "Tanks"};
  store.profiles = {saved("a", "Tanks"), saved("b", "Plant"), saved("c", "--  --"), saved("d", "Plant"),
                    saved("e", "nowhere")};
  store.profiles[2].login = CertificateLogin{"/keys/client.der", "/keys/k.pem"};
  EngineModel engine;
  engine.connections.push_back(connected_record(7));
  engine.connections.back().subscriptions.push_back(
      subscription(1, {item(1, ns2(1), "A", VariantValue::scalar(W::make<W::Double>(1.0)))}));
  std::vector<LiveSession> sessions{session_for(7, "b", {1})};
  LiveCaches caches;
  LiveBuildInputs in;
  in.sessions = &sessions;
  in.engine = &engine;
  in.store = &store;
  in.bench_in_use = true;
  in.bench_endpoint = "opc.tcp://127.0.0.1:4841";
  in.clock = {wall_clock_ms(), std::chrono::steady_clock::now()};
  LiveModel model = build_live_model(in, caches);
  ASSERT_EQ(model.sites.size(), 4u);
  EXPECT_EQ(model.sites[0].id, "bench");
  EXPECT_EQ(model.sites[2].id, "site");
  std::vector<std::string> ids;
  for (const auto& c : model.connections) ids.push_back(c.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"uasim", "e", "b", "d", "c", "a"}));
  EXPECT_EQ(model.connections[0].state_label, "Not connected");
  EXPECT_EQ(model.connections[0].port, 4841);
  EXPECT_EQ(model.connections[0].color, bench_color);
  EXPECT_EQ(model.connections[2].state_label, "Connected");
  EXPECT_EQ(model.connections[2].subscriptions.size(), 1u);
  EXPECT_EQ(model.connections[3].state_label, "Not connected");
  EXPECT_EQ(model.connections[3].host, "10.0.0.7");
  EXPECT_EQ(model.connections[3].policy, "Basic256Sha256");
  EXPECT_EQ(model.connections[4].login_text, "client.der");
  ASSERT_EQ(model.certificates.size(), 1u);
  EXPECT_EQ(model.certificates[0].subject, "CN=Korvel");
  EXPECT_EQ(model.certificates[0].detail, "urn:korvel:client");
  EXPECT_EQ(caches.rows.size(), 1u);
  EXPECT_TRUE(caches.indexes.contains(7));

  // The NamespaceArray answers after the session connected: the same state, a new table.
  const auto no_table = model.connections[2].namespaces;
  engine.connections.back().namespaces = {"http://opcfoundation.org/UA/", "urn:plant"};
  model = build_live_model(in, caches);
  ASSERT_TRUE(model.connections[2].namespaces);
  EXPECT_EQ(*model.connections[2].namespaces, engine.connections.back().namespaces);
  // Unchanged, the table is shared between builds.
  const auto table = model.connections[2].namespaces;
  EXPECT_EQ(build_live_model(in, caches).connections[2].namespaces, table);
  EXPECT_NE(table, no_table);

  // The engine record is gone: "Not connected" and the cached rows dropped.
  engine.connections.clear();
  model = build_live_model(in, caches);
  EXPECT_EQ(model.connections[2].state_label, "Not connected");
  EXPECT_TRUE(model.connections[2].subscriptions.empty());
  EXPECT_TRUE(caches.rows.empty());
  EXPECT_TRUE(caches.indexes.empty());
  EXPECT_TRUE(caches.sessions.empty());

  // A stored site named BENCH takes the bench connection; no connections, no certificate row.
  store.sites = {"Plant", "BENCH"};
  model = build_live_model(in, caches);
  EXPECT_EQ(model.sites.size(), 2u);
  ASSERT_EQ(model.connections.back().id, "uasim");
  EXPECT_EQ(model.connections.back().site, 1u);
  ConnectionStore empty;
  in.store = &empty;
  in.bench_in_use = false;
  EXPECT_TRUE(build_live_model(in, caches).certificates.empty());
}

// The inputs of a live build from these sessions, engine records and saved connections, now.
LiveBuildInputs inputs_of(const std::vector<LiveSession>& sessions, const EngineModel& engine, const ConnectionStore& store) {
  LiveBuildInputs in;
  in.sessions = &sessions;
  in.engine = &engine;
  in.store = &store;
  in.clock = {wall_clock_ms(), std::chrono::steady_clock::now()};
  return in;
}

// The store's rejected, trusted and issuer certificates are listed after the own one, each
// with its end of validity and thumbprint as the own row has them; a certificate the connection's session was sent, or the
// thumbprint a saved connection last trusted, names that connection.
TEST(LiveAssembly, TheStoresCertificatesWithTheirConnections) {
  ConnectionStore store;
  store.profiles = {saved("line1", "Plant"), saved("line2", "Plant")};
  EngineModel engine;
  engine.connections.push_back(connected_record(7));
  auto stored = [](CertificateStore where, std::string subject, std::uint8_t seed) {
    StoredCertificate c;
    c.store = where;
    c.summary.subject = std::move(subject);
    c.summary.der = Bytes(8, seed);
    c.summary.sha1_thumbprint = fmt::format("{:02X}:AA:BB:CC:DD:EE", seed);
    c.summary.not_after = 116'444'736'000'000'000 + 86'400'000'0000;  // 1970-01-02 in ticks since 1601
    return c;
  };
  engine.stored_certificates = {stored(CertificateStore::Rejected, "CN=Rogue", 1),
                                stored(CertificateStore::Trusted, "CN=Line 1", 2),
                                stored(CertificateStore::Trusted, "CN=Line 2", 3),
                                stored(CertificateStore::Issuers, "CN=Plant CA", 4)};
  engine.connections.back().server_certificate = engine.stored_certificates[1].summary;
  store.profiles[1].last_trusted_thumbprint = "03aabbccddee";
  std::vector<LiveSession> sessions{session_for(7, "line1", {})};
  LiveCaches caches;
  const LiveBuildInputs in = inputs_of(sessions, engine, store);
  const LiveModel model = build_live_model(in, caches);
  ASSERT_EQ(model.certificates.size(), 5u);
  EXPECT_EQ(model.certificates[0].kind, CertificateStore::Own);
  struct Row {
    CertificateStore kind;
    std::string subject;
    std::optional<std::string> connection;
    std::uint8_t flag;
  };
  const Row rows[] = {{CertificateStore::Rejected, "CN=Rogue", std::nullopt, 1},
                      {CertificateStore::Trusted, "CN=Line 1", "line1", 0},
                      {CertificateStore::Trusted, "CN=Line 2", "line2", 0},
                      {CertificateStore::Issuers, "CN=Plant CA", std::nullopt, 0}};
  for (std::size_t i = 0; i < 4; ++i) {
    const CertificateRow& r = model.certificates[i + 1];
    EXPECT_EQ(r.kind, rows[i].kind) << i;
    EXPECT_EQ(r.subject, rows[i].subject) << i;
    EXPECT_EQ(r.extra, rows[i].connection) << i;
    EXPECT_EQ(r.flag, rows[i].flag) << i;
  }
  EXPECT_EQ(model.certificates[2].detail, "to 1970-01-02 \u00b7 SHA-1 02:AA:BB:CC...");
}

// The certificate rows are made when the engine publishes a changed list, not on every rebuild;
// which connection a row names still follows the sessions.
TEST(LiveAssembly, TheCertificateRowsAreMadeOncePerPublishedList) {
  ConnectionStore store;
  store.profiles = {saved("line1", "Plant")};
  EngineModel engine;
  engine.connections.push_back(connected_record(7));
  StoredCertificate trusted;
  trusted.store = CertificateStore::Trusted;
  trusted.summary.subject = "CN=Line 1";
  trusted.summary.der = Bytes(8, 2);
  trusted.summary.sha1_thumbprint = "02:AA:BB:CC:DD:EE";
  engine.stored_certificates = {trusted};
  engine.stored_certificates_published = 1;
  std::vector<LiveSession> sessions{session_for(7, "line1", {})};
  LiveCaches caches;
  const LiveBuildInputs in = inputs_of(sessions, engine, store);
  auto stored_rows = [&] {
    LiveModel model = build_live_model(in, caches);
    model.certificates.erase(model.certificates.begin());
    return model.certificates;
  };
  ASSERT_EQ(stored_rows().size(), 1u);
  EXPECT_EQ(stored_rows()[0].extra, std::nullopt);
  EXPECT_EQ(caches.certificates.builds, 1u);
  // The session is sent that certificate: the row names its connection, without a new build.
  engine.connections.back().server_certificate = trusted.summary;
  auto rows = stored_rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].extra, "line1");
  EXPECT_EQ(caches.certificates.builds, 1u);
  // A new list published: its rows replace the old ones.
  StoredCertificate rejected = trusted;
  rejected.store = CertificateStore::Rejected;
  rejected.summary.subject = "CN=Rogue";
  rejected.summary.der = Bytes(8, 9);
  engine.stored_certificates.push_back(rejected);
  ++engine.stored_certificates_published;
  rows = stored_rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].subject, "CN=Rogue");
  EXPECT_EQ(rows[1].flag, 1);
  EXPECT_EQ(caches.certificates.builds, 2u);
}

TEST(LiveAssembly, AlarmsSubscriptionAndEventsSharedBetweenSnapshots) {
  ConnectionRecord r = connected_record(3);
  EventSubscriptionEntry events;
  events.sub = SubId{5};
  events.notifier = NodeId::numeric(0, 2253);
  events.publishing_ms = 500;
  events.status.kind = EventSubscriptionStatus::Creating;
  r.event_subscriptions.push_back(events);
  r.event_log_limit = 3;
  for (int i = 0; i < 3; ++i) {
    opc::EventRow e;
    e.message = "m" + std::to_string(i);
    r.event_log.push_back(e);
  }
  r.events_total = 3;
  r.events_stamp = 1;
  opc::ConditionRow acked, open, unknown;
  acked.acked = true;
  open.acked = false;
  r.conditions = {acked, open, unknown};
  LiveCaches caches;
  LiveSession session = session_for(3, "p", {});
  ConnectionFacts facts;
  facts.id = "p";
  const LiveClock clock{wall_clock_ms(), std::chrono::steady_clock::now()};
  auto c = live_connection_model(caches, &session, &r, facts, nullptr, clock);
  EXPECT_TRUE(c.subscriptions.empty());  // the event subscription is not up yet
  EXPECT_EQ(c.unacked, 1u);
  EXPECT_EQ(c.alarms->notifier_name, "Server");
  ASSERT_EQ(c.alarms->events.size(), 3u);
  EXPECT_EQ(c.alarms->events[0]->message, "m2");

  r.event_subscriptions[0].status.kind = EventSubscriptionStatus::Active;
  r.event_log.pop_front();
  opc::EventRow newest;
  newest.message = "m3";
  r.event_log.push_back(newest);
  r.events_total = 4;
  r.events_stamp = 2;
  const auto previous = c.alarms;
  c = live_connection_model(caches, &session, &r, facts, nullptr, clock);
  ASSERT_EQ(c.subscriptions.size(), 1u);
  EXPECT_EQ(c.subscriptions[0].name, "Alarms");
  EXPECT_TRUE(c.subscriptions[0].events);
  ASSERT_EQ(c.alarms->events.size(), 3u);
  EXPECT_EQ(c.alarms->events[0]->message, "m3");
  EXPECT_EQ(c.alarms->events[1].get(), previous->events[0].get());  // shared, not converted again
  EXPECT_EQ(c.alarms->events[2].get(), previous->events[1].get());

  r.event_subscriptions[0].status = {EventSubscriptionStatus::Failed, 0x80010000u};
  r.events_stamp = 3;
  c = live_connection_model(caches, &session, &r, facts, nullptr, clock);
  EXPECT_TRUE(c.subscriptions.empty());
  EXPECT_EQ(c.alarms->subscription_state.status_name, "Bad_UnexpectedError");
}

TEST(LiveAssembly, NamespacesReadAfterTheSessionIsUpReachTheModel) {
  ConnectionRecord r = connected_record(4);
  LiveCaches caches;
  LiveSession session = session_for(4, "p", {});
  ConnectionFacts facts;
  facts.id = "p";
  const LiveClock clock{wall_clock_ms(), std::chrono::steady_clock::now()};
  auto c = live_connection_model(caches, &session, &r, facts, nullptr, clock);
  ASSERT_TRUE(c.namespaces);
  EXPECT_TRUE(c.namespaces->empty());
  // Same state, same stamp: only the array moved.
  r.namespaces = {"http://opcfoundation.org/UA/", "urn:korvel:test:plant"};
  c = live_connection_model(caches, &session, &r, facts, nullptr, clock);
  ASSERT_TRUE(c.namespaces);
  EXPECT_EQ(*c.namespaces, r.namespaces);
  // Unchanged afterwards: the shared list is kept.
  const auto shared = c.namespaces;
  c = live_connection_model(caches, &session, &r, facts, nullptr, clock);
  EXPECT_EQ(c.namespaces.get(), shared.get());
}

TEST(LiveRefresh, SignaturePlaceholderAndTheSimulatorTick) {
  LiveLink link;
  LiveModelCache cache;
  link.bench_mode = BenchMode::Running;
  refresh_live_model(cache, link);
  EXPECT_EQ(cache.refresh_count, 1u);
  EXPECT_EQ(cache.model.message, "Starting the bench simulator...");
  EXPECT_TRUE(cache.model.connections.empty());
  refresh_live_model(cache, link);
  EXPECT_EQ(cache.refresh_count, 1u);
  // Once the bench is up it is no longer starting.
  link.bench_endpoint = "opc.tcp://127.0.0.1:4841/korvel";
  EXPECT_FALSE(placeholder_message(link).has_value());
  link.bench_endpoint.reset();
  // A save of the store forces a rebuild; so does the link's counter.
  link.store.save_count = 1;
  refresh_live_model(cache, link);
  EXPECT_EQ(cache.refresh_count, 2u);
  EXPECT_EQ(cache.model.signature, 1000003u);
  ++link.change_counter;
  refresh_live_model(cache, link);
  EXPECT_EQ(cache.refresh_count, 3u);

  link.store.profiles.push_back(saved("a", "Plant"));
  ++link.change_counter;
  refresh_live_model(cache, link);
  EXPECT_FALSE(cache.model.message.has_value());
  link.store.notice = "This system has no config folder: connections are not saved.";
  link.bench_error = "The bench simulator did not start: port taken";
  ++link.change_counter;
  refresh_live_model(cache, link);
  EXPECT_EQ(cache.model.message, "The bench simulator did not start: port taken");
  link.bench_error.reset();
  EXPECT_EQ(placeholder_message(link), link.store.notice);
  link.store.notice.reset();
  link.store.profiles.clear();
  link.bench_mode = BenchMode::None;
  EXPECT_FALSE(placeholder_message(link).has_value());

  // With the simulator page shown the signature moves with each 250 ms tick.
  link.simulator_page_active = true;
  EXPECT_EQ(live_signature(link, 1000) + 1, live_signature(link, 1250));
  EXPECT_EQ(live_signature(link, 1000), live_signature(link, 1249));
  refresh_live_model(cache, link);
  ASSERT_TRUE(cache.next_tick_ms.has_value());
  EXPECT_EQ(*cache.next_tick_ms % simulator_tick_ms, 0);
}

// A list's first rows are shown in the frame that draws its page for the first time: the first
// build of a plant-sized list makes only the least rows a build makes, whatever time the frame
// has, and the next build makes the rest; a smaller list is made whole at once.
TEST(LiveRefresh, APlantSizedListsFirstBuildMakesTheLeastRows) {
  struct Case {
    std::uint32_t items;
    bool whole_at_once;
  };
  for (const Case& c : {Case{9'999, true}, Case{10'000, false}, Case{40'000, false}}) {
    LiveLink link;
    link.engine = OpcEngineLink(OpcLinkHandle(), std::make_shared<EngineShared>());
    link.store.profiles.push_back(saved("a", "Plant"));
    link.engine.state()->write([&](EngineModel& m, std::uint64_t) {
      ConnectionRecord r = connected_record(1);
      std::vector<ItemRecord> items;
      for (std::uint32_t i = 1; i <= c.items; ++i)
        items.push_back(test_records::item(i, ns2(i), "item", VariantValue::scalar(W::make<W::Double>(1.0))));
      r.subscriptions.push_back(subscription(1, std::move(items)));
      m.connections.push_back(std::move(r));
    });
    link.sessions.push_back(session_for(1, "a", {1}));
    LiveModelCache cache;
    auto rows = [&] { return cache.model.connections.at(0).subscriptions.at(0).rows.size(); };
    // Frames with all the time there is for their work.
    cache.work_began = std::chrono::steady_clock::now() + std::chrono::hours(1);
    refresh_live_model(cache, link, 1000);
    if (c.whole_at_once) {
      EXPECT_EQ(rows(), c.items) << c.items;
      continue;
    }
    EXPECT_GT(rows(), 0u) << c.items;
    EXPECT_LE(rows(), 128u) << c.items;
    cache.work_began = std::chrono::steady_clock::now() + std::chrono::hours(1);
    refresh_live_model(cache, link, 1000);
    EXPECT_EQ(rows(), c.items) << c.items;
  }
}

}  // namespace
}  // namespace opc::ui
