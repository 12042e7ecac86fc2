// The session driver over a fake engine: the restore, the item-details pass and its decoding,
// the discovery below the Objects folder (with a failed Objects Browse), and the browse
// bookkeeping, names and search steps it runs first.
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "engine_fake.hpp"
#include "actions/browse_book.hpp"
#include "actions/session_driver.hpp"
#include "actions/walk.hpp"
#include "model/texts.hpp"

namespace opc::ui {
namespace {

using testing::attribute;
using testing::cache_node;
using testing::FakeEngine;
using testing::read_values;

const NodeId speed = NodeId::string(2, "Line1.P101.Speed");
const NodeId speed_range = NodeId::string(2, "Line1.P101.Speed.EURange");
const NodeId speed_units = NodeId::string(2, "Line1.P101.Speed.EngineeringUnits");

VariantValue extension(std::vector<std::uint8_t> body) {
  ExtensionObject object;
  object.type_id = NodeId::numeric(0, 886);
  object.body = ExtensionObject::Body::Binary;
  object.bytes = std::move(body);
  return VariantValue::scalar(WireValue::make<WireValue::ExtensionObject>(std::move(object)));
}

std::vector<std::uint8_t> doubles(double low, double high, std::size_t keep = 16) {
  std::vector<std::uint8_t> out;
  for (double d : {low, high}) {
    const auto bits = std::bit_cast<std::uint64_t>(d);
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
  }
  out.resize(keep);
  return out;
}

std::vector<std::uint8_t> eu_information(std::string_view unit) {
  std::vector<std::uint8_t> out;
  auto int32 = [&](std::int32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
  };
  auto string = [&](std::string_view s) {
    int32(static_cast<std::int32_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
  };
  string("http://www.opcfoundation.org/UA/units/un/cefact");
  int32(5066068);
  out.push_back(0x02);
  string(unit);
  out.push_back(0x00);
  return out;
}

LiveSession live_session() {
  LiveSession s;
  s.conn = ConnId{1};
  s.profile_id = "line1";
  return s;
}

SessionDrive with_speed() {
  SessionDrive d;
  d.saved.push_back({"Pump", {{"Speed", speed, 250, 2}}, 1000});
  return d;
}

TEST(OpcFrontendDriver, ASessionWithoutSubscriptionsReachesDone) {
  FakeEngine e;
  e.connection(1, state_connecting);
  LiveSession s = live_session();
  SessionDrive d;
  for (int frame = 0; frame < 3; ++frame) EXPECT_FALSE(sync_live_session(s, d, e.port, e.model));
  EXPECT_TRUE(e.posted.empty());
  EXPECT_EQ(d.phase, DetailsPhase::Restore);

  e.model.connections[0].state = state_connected;
  EXPECT_TRUE(sync_live_session(s, d, e.port, e.model));
  auto events = e.taken<cmd::CreateEventSubscription>();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(e.posted.size(), 1u);
  EXPECT_EQ(events[0].notifier, NodeId::numeric(0, 2253));
  EXPECT_EQ(events[0].publishing_ms, 500.0);
  EXPECT_EQ(events[0].filter.fields.size(), 19u);
  EXPECT_EQ(events[0].filter.fields.back(), EventField::HighLimit);
  EXPECT_EQ(events[0].filter.of_types,
            (std::vector<NodeId>{NodeId::numeric(0, 2915), NodeId::numeric(0, 2787), NodeId::numeric(0, 2788)}));
  EXPECT_EQ(d.events.state, EventRequest::Requested);
  EXPECT_EQ(d.events.id, events[0].sub.value);
  EXPECT_EQ(d.phase, DetailsPhase::Locate);

  EXPECT_TRUE(sync_live_session(s, d, e.port, e.model));
  EXPECT_EQ(d.phase, DetailsPhase::Properties);
  sync_live_session(s, d, e.port, e.model);
  EXPECT_EQ(d.phase, DetailsPhase::Reading);
  EXPECT_TRUE(sync_live_session(s, d, e.port, e.model));
  EXPECT_EQ(d.phase, DetailsPhase::Done);
  EXPECT_EQ(e.posted.size(), 1u);  // no Browse, no Read
}

TEST(OpcFrontendDriver, RestoreCreatesTheSavedSubscriptionsWithoutCounts) {
  FakeEngine e;
  e.connection(1);
  LiveSession s = live_session();
  SessionDrive d = with_speed();
  d.saved.push_back({"Second", {{"Speed", speed, -1, 1}}, 500});
  sync_live_session(s, d, e.port, e.model);
  auto created = e.taken<cmd::CreateSubscription>();
  ASSERT_EQ(created.size(), 2u);
  EXPECT_EQ(created[0].publishing_ms, 1000.0);
  EXPECT_FALSE(created[0].keep_alive_count.has_value());
  EXPECT_FALSE(created[0].lifetime_count.has_value());
  ASSERT_EQ(created[0].items.size(), 1u);
  EXPECT_EQ(created[0].items[0].sampling_ms, 250.0);
  EXPECT_EQ(created[0].items[0].queue_size, 2u);
  EXPECT_NE(created[0].items[0].handle, created[1].items[0].handle);
  ASSERT_EQ(s.subscriptions.size(), 2u);
  EXPECT_EQ(s.subscriptions[0].name, "Pump");
  EXPECT_EQ(s.subscriptions[1].sub, created[1].sub);
  // Two subscriptions on one node: it is located and read once.
  EXPECT_EQ(details_nodes(d), std::vector<NodeId>{speed});
}

struct DetailsCase {
  const char* name;
  VariantValue range;
  VariantValue access;
  std::optional<std::pair<double, double>> want_range;
  bool want_writable;
};

// Answers the Browse of Speed: its EURange and EngineeringUnits properties in the cache.
void answer_speed_browse(FakeEngine& e, ConnectionRecord& r, RequestId request) {
  cache_node(r, speed_range, NodeClass::Variable, std::nullopt, "EURange");
  cache_node(r, speed_units, NodeClass::Variable, std::nullopt, "EngineeringUnits");
  cache_node(r, speed, NodeClass::Variable, std::vector<NodeId>{speed_range, speed_units});
  auto done = std::make_shared<Browsed>();
  done->node = speed;
  e.answer(request, done);
  e.clear();
}

// Runs a whole details pass for Speed with these property and access values.
NodeDetail details_after(const VariantValue& range, const VariantValue& access) {
  FakeEngine e;
  ConnectionRecord& r = e.connection(1);
  cache_node(r, speed, NodeClass::Variable);
  LiveSession s = live_session();
  SessionDrive d = with_speed();
  sync_live_session(s, d, e.port, e.model);  // restore
  sync_live_session(s, d, e.port, e.model);  // located at once
  EXPECT_EQ(d.phase, DetailsPhase::Properties);
  e.clear();
  sync_live_session(s, d, e.port, e.model);  // browses Speed
  auto browses = e.taken<cmd::Browse>();
  EXPECT_EQ(browses.size(), 1u);
  if (browses.empty()) return {};
  EXPECT_EQ(browses[0].node, speed);
  answer_speed_browse(e, r, browses[0].request);
  sync_live_session(s, d, e.port, e.model);  // the two Reads, beside the DisplayName Read
  auto reads = e.taken<cmd::Read>();
  std::erase_if(reads, [](const cmd::Read& r) { return r.attributes == std::vector<AttributeId>{4}; });
  EXPECT_EQ(reads.size(), 2u);
  if (reads.size() != 2) return {};
  EXPECT_EQ(reads[0].nodes, std::vector<NodeId>{speed});
  EXPECT_EQ(reads[0].attributes, (std::vector<AttributeId>{5, 18}));
  EXPECT_EQ(reads[1].nodes, (std::vector<NodeId>{speed_range, speed_units}));
  EXPECT_EQ(reads[1].attributes, std::vector<AttributeId>{13});
  EXPECT_EQ(d.phase, DetailsPhase::Reading);
  EXPECT_FALSE(sync_live_session(s, d, e.port, e.model));  // nothing answered yet
  const LocalizedText description{std::nullopt, std::string("Shaft speed from the drive.")};
  e.answer(reads[0].request,
           read_values({attribute(speed, 5, VariantValue::scalar(WireValue::make<WireValue::LocalizedText>(description))),
                        attribute(speed, 18, access)}));
  e.answer(reads[1].request, read_values({attribute(speed_range, 13, range),
                                          attribute(speed_units, 13, extension(eu_information("r/min")))}));
  const std::uint64_t generation = s.generation;
  EXPECT_TRUE(sync_live_session(s, d, e.port, e.model));
  EXPECT_EQ(d.phase, DetailsPhase::Done);
  EXPECT_GT(s.generation, generation);
  return s.node_details->nodes[speed];
}

TEST(OpcFrontendDriver, ItemDetailsTable) {
  const double inf = std::numeric_limits<double>::infinity();
  const VariantValue byte3 = VariantValue::scalar(WireValue::make<WireValue::Byte>(std::uint8_t{3}));
  const DetailsCase cases[] = {
      {"range and CurrentWrite", extension(doubles(0, 2000)), byte3, std::pair{0.0, 2000.0}, true},
      {"15-byte body", extension(doubles(0, 2000, 15)), byte3, std::nullopt, true},
      {"infinite high", extension(doubles(0, inf)), byte3, std::nullopt, true},
      {"NaN low", extension(doubles(std::nan(""), 1)), byte3, std::nullopt, true},
      {"not an ExtensionObject", VariantValue::scalar(WireValue::make<WireValue::Double>(5.0)), byte3, std::nullopt, true},
      {"CurrentRead only", extension(doubles(0, 10)),
       VariantValue::scalar(WireValue::make<WireValue::Byte>(std::uint8_t{1})), std::pair{0.0, 10.0}, false},
      {"Int32 3", extension(doubles(0, 10)),
       VariantValue::scalar(WireValue::make<WireValue::Int32>(std::int32_t{3})), std::pair{0.0, 10.0}, false},
  };
  for (const DetailsCase& c : cases) {
    SCOPED_TRACE(c.name);
    const NodeDetail detail = details_after(c.range, c.access);
    EXPECT_EQ(detail.eu_range, c.want_range);
    EXPECT_EQ(detail.writable, c.want_writable);
    EXPECT_EQ(detail.description, "Shaft speed from the drive.");
    EXPECT_EQ(detail.unit, "r/min");
  }
}

TEST(OpcFrontendDriver, AnEUInformationThatEndsEarlyGivesNoUnit) {
  auto body = eu_information("r/min");
  body.resize(body.size() - 4);
  EXPECT_EQ(eu_information_display_name(extension(body)), "");
  EXPECT_EQ(eu_information_display_name(extension(eu_information("°C"))), "°C");
  EXPECT_EQ(eu_information_display_name(VariantValue::null()), "");
}

TEST(OpcFrontendDriver, DiscoveryBrowsesObjectsOutsideNamespaceZero) {
  FakeEngine e;
  ConnectionRecord& r = e.connection(1);
  LiveSession s = live_session();
  SessionDrive d = with_speed();
  sync_live_session(s, d, e.port, e.model);
  e.clear();
  sync_live_session(s, d, e.port, e.model);
  auto first = e.taken<cmd::Browse>();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].node, objects_folder());
  const NodeId line1 = NodeId::string(2, "Line1"), server = NodeId::numeric(0, 2253);
  const NodeId variable = NodeId::string(2, "Loose");
  cache_node(r, line1, NodeClass::Object);
  cache_node(r, server, NodeClass::Object);
  cache_node(r, variable, NodeClass::Variable);
  cache_node(r, objects_folder(), NodeClass::Object, std::vector<NodeId>{server, line1, variable});
  e.answer(first[0].request, std::make_shared<Browsed>());
  e.clear();
  sync_live_session(s, d, e.port, e.model);
  auto second = e.taken<cmd::Browse>();
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].node, line1);
  EXPECT_EQ(d.phase, DetailsPhase::Locate);
  // Line1 fails: nothing more to discover, and the pass goes on without Speed.
  e.fail(second[0].request);
  e.clear();
  sync_live_session(s, d, e.port, e.model);
  EXPECT_TRUE(d.failed_browses.contains(line1));
  EXPECT_FALSE(d.requested_browses.contains(line1));
  EXPECT_EQ(d.phase, DetailsPhase::Properties);
  EXPECT_TRUE(e.taken<cmd::Browse>().empty());
}

// Discovery that finds nothing (a failed Objects Browse, asked once) still reads the node's
// details: the node is browsed by itself, as the node page reads a node typed by its NodeId,
// and its Description and UserAccessLevel are read whether or not that Browse worked.
TEST(OpcFrontendDriver, AFailedObjectsBrowseIsNotAskedAgainAndTheNodeIsReadAllTheSame) {
  FakeEngine e;
  e.connection(1);
  LiveSession s = live_session();
  SessionDrive d = with_speed();
  sync_live_session(s, d, e.port, e.model);
  sync_live_session(s, d, e.port, e.model);
  auto browses = e.taken<cmd::Browse>();
  ASSERT_EQ(browses.size(), 1u);
  e.fail(browses[0].request);
  for (int frame = 0; frame < 10; ++frame) sync_live_session(s, d, e.port, e.model);
  browses = e.taken<cmd::Browse>();
  ASSERT_EQ(browses.size(), 2u);
  EXPECT_EQ(browses[1].node, speed);
  EXPECT_TRUE(d.failed_browses.contains(objects_folder()));
  e.fail(browses[1].request);
  for (int frame = 0; frame < 10; ++frame) sync_live_session(s, d, e.port, e.model);
  EXPECT_EQ(e.taken<cmd::Browse>().size(), 2u);
  auto reads = e.taken<cmd::Read>();
  std::erase_if(reads, [](const cmd::Read& r) { return r.attributes != std::vector<AttributeId>{5, 18}; });
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].nodes, std::vector<NodeId>{speed});
  e.answer(reads[0].request,
           read_values({attribute(speed, 18, VariantValue::scalar(WireValue::make<WireValue::Byte>(std::uint8_t{3})))}));
  sync_live_session(s, d, e.port, e.model);
  EXPECT_EQ(d.phase, DetailsPhase::Done);
  ASSERT_TRUE(s.node_details);
  EXPECT_TRUE(s.node_details->nodes[speed].writable);
}

// A node the discovery does not reach (added by its NodeId) is browsed by itself, so its
// EURange and EngineeringUnits are found and read like those of a located node.
TEST(OpcFrontendDriver, AnAddedNodeOutsideTheCacheGetsItsProperties) {
  FakeEngine e;
  ConnectionRecord& r = e.connection(1);
  cache_node(r, objects_folder(), NodeClass::Object, std::vector<NodeId>{});
  LiveSession s = live_session();
  SessionDrive d;
  d.added_nodes = {speed};
  sync_live_session(s, d, e.port, e.model);  // restore
  for (int frame = 0; frame < 3 && d.phase != DetailsPhase::Properties; ++frame) {
    sync_live_session(s, d, e.port, e.model);
    for (const cmd::Browse& b : e.taken<cmd::Browse>()) e.answer(b.request, std::make_shared<Browsed>());
    e.clear();
  }
  ASSERT_EQ(d.phase, DetailsPhase::Properties);
  sync_live_session(s, d, e.port, e.model);
  auto browses = e.taken<cmd::Browse>();
  ASSERT_EQ(browses.size(), 1u);
  EXPECT_EQ(browses[0].node, speed);
  answer_speed_browse(e, r, browses[0].request);
  sync_live_session(s, d, e.port, e.model);
  auto reads = e.taken<cmd::Read>();
  std::erase_if(reads, [](const cmd::Read& x) { return x.attributes == std::vector<AttributeId>{4}; });
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[0].nodes, std::vector<NodeId>{speed});
  EXPECT_EQ(reads[1].nodes, (std::vector<NodeId>{speed_range, speed_units}));
  e.answer(reads[0].request,
           read_values({attribute(speed, 18, VariantValue::scalar(WireValue::make<WireValue::Byte>(std::uint8_t{3})))}));
  // Each answer is held by the pass from the frame it is seen, so the engine lets it go then,
  // while the pass waits for the other.
  sync_live_session(s, d, e.port, e.model);
  EXPECT_EQ(d.phase, DetailsPhase::Reading);
  EXPECT_EQ(d.taken, std::vector<RequestId>{reads[0].request});
  e.answer(reads[1].request, read_values({attribute(speed_range, 13, extension(doubles(0, 100))),
                                          attribute(speed_units, 13, extension(eu_information("%")))}));
  sync_live_session(s, d, e.port, e.model);
  EXPECT_EQ(d.phase, DetailsPhase::Done);
  EXPECT_EQ(d.taken, (std::vector<RequestId>{reads[0].request, reads[1].request}));
  const NodeDetail& detail = s.node_details->nodes[speed];
  EXPECT_TRUE(detail.writable);
  EXPECT_EQ(detail.unit, "%");
  EXPECT_EQ(detail.eu_range, (std::pair{0.0, 100.0}));
}

// A details pass over a plant-sized list asks, once it ends, for the heap its requests and
// answers used to be handed back; a small one does not.
TEST(OpcFrontendDriver, APlantSizedDetailsPassEndsWithTheHeapHandedBack) {
  for (const std::size_t count : {std::size_t{1}, SessionDrive::nodes_worth_trimming}) {
    FakeEngine e;
    ConnectionRecord& r = e.connection(1);
    cache_node(r, objects_folder(), NodeClass::Object, std::vector<NodeId>{});
    LiveSession s = live_session();
    SessionDrive d;
    SavedSubscription saved{"Plant", {}, 1000};
    for (std::size_t i = 0; i < count; ++i)
      saved.items.push_back({"", NodeId::numeric(2, static_cast<std::uint32_t>(i)), 250, 2});
    d.saved.push_back(std::move(saved));
    for (std::size_t frame = 0; frame < 1000; ++frame) {
      sync_live_session(s, d, e.port, e.model);
      if (d.phase == DetailsPhase::Done) break;
      EXPECT_FALSE(d.trim_due) << count << " nodes, frame " << frame;
      for (const cmd::Browse& b : e.taken<cmd::Browse>()) e.answer(b.request, std::make_shared<Browsed>());
      for (const cmd::Read& x : e.taken<cmd::Read>()) e.answer(x.request, read_values({}));
      e.clear();
    }
    EXPECT_EQ(d.phase, DetailsPhase::Done) << count << " nodes";
    EXPECT_EQ(d.trim_due, count >= SessionDrive::nodes_worth_trimming) << count << " nodes";
  }
}

// The engine keeps only its latest answers, and answers as fast as the server does: however
// many nodes a list has, every Browse the pass asks for is answered, once, and read before the
// engine lets it go, with every answer given between two frames.
TEST(OpcFrontendDriver, APassOverMoreNodesThanTheEngineKeepsAnswersReadsEveryBrowse) {
  FakeEngine e;
  ConnectionRecord& r = e.connection(1);
  cache_node(r, objects_folder(), NodeClass::Object, std::vector<NodeId>{});
  LiveSession s = live_session();
  SessionDrive d;
  const std::size_t count = 3 * e.model.result_limit;
  SavedSubscription saved{"Plant", {}, 1000};
  for (std::size_t i = 0; i < count; ++i)
    saved.items.push_back({"", NodeId::numeric(2, static_cast<std::uint32_t>(i)), 250, 2});
  d.saved.push_back(std::move(saved));
  std::unordered_map<NodeId, int, NodeIdHash> browsed;
  const std::size_t frames = 8 + count;
  for (std::size_t frame = 0; frame < frames && d.phase != DetailsPhase::Done; ++frame) {
    sync_live_session(s, d, e.port, e.model);
    // Nodes the server does not have fail, as most of a list made on another plant do.
    for (const cmd::Browse& b : e.taken<cmd::Browse>()) {
      ++browsed[b.node];
      if (b.node.namespace_index == 0 || b.node.numeric_id().value_or(0) % 3 == 0) e.answer(b.request, std::make_shared<Browsed>());
      else e.fail(b.request);
    }
    for (const cmd::Read& x : e.taken<cmd::Read>()) e.answer(x.request, read_values({}));
    e.clear();
  }
  EXPECT_EQ(d.phase, DetailsPhase::Done);
  EXPECT_TRUE(d.pending_browses.empty());
  for (std::size_t i = 0; i < count; ++i)
    EXPECT_EQ(browsed[NodeId::numeric(2, static_cast<std::uint32_t>(i))], 1) << "node " << i;
}

// The browse sets of a plant-sized pass get their room while they are small, made on a worker:
// however many of its nodes the server lacks, neither set is rehashed once it holds more than
// twice the Browses sampled, nor given much more room than it ends up holding.
TEST(OpcFrontendDriver, APlantSizedPassNeverRehashesALargeBrowseSet) {
  struct Case {
    const char* what;
    std::uint32_t answered_every;  // one node in this many is on the server; 0: none is
  };
  for (const Case c : {Case{"every node known", 1}, Case{"two in three unknown", 3}, Case{"one in fifty known", 50},
                       Case{"no node known", 0}}) {
    FakeEngine e;
    ConnectionRecord& r = e.connection(1);
    cache_node(r, objects_folder(), NodeClass::Object, std::vector<NodeId>{});
    LiveSession s = live_session();
    SessionDrive d;
    const std::size_t count = 40'000;
    SavedSubscription saved{"Plant", {}, 1000};
    for (std::size_t i = 0; i < count; ++i)
      saved.items.push_back({"", NodeId::numeric(2, static_cast<std::uint32_t>(i)), 250, 2});
    d.saved.push_back(std::move(saved));
    struct Watched {
      const char* name;
      const std::unordered_set<NodeId, NodeIdHash>* set;
      std::size_t buckets = 0;
      std::size_t largest_rehashed = 0;  // the most nodes a set held before a frame that rehashed it
      std::size_t judged_buckets = 0;    // after the frame that judged the room to make
    };
    std::array<Watched, 2> sets{{{"answered", &d.requested_browses}, {"failed", &d.failed_browses}}};
    for (Watched& w : sets) w.buckets = w.set->bucket_count();
    for (std::size_t frame = 0; frame < 4 * count && d.phase != DetailsPhase::Done; ++frame) {
      std::array<std::size_t, 2> held{sets[0].set->size(), sets[1].set->size()};
      const bool judged = d.browse_room_made;
      sync_live_session(s, d, e.port, e.model);
      if (!judged && d.browse_room_made)
        for (Watched& w : sets) w.judged_buckets = w.set->bucket_count();
      // A room made on a worker is taken in by the next frame; the server answers meanwhile.
      for (const auto* room : {&d.answered_room, &d.failed_room})
        while (*room && !(*room)->ready.load()) std::this_thread::yield();
      for (std::size_t k = 0; k < sets.size(); ++k) {
        if (sets[k].set->bucket_count() == sets[k].buckets) continue;
        sets[k].buckets = sets[k].set->bucket_count();
        sets[k].largest_rehashed = std::max(sets[k].largest_rehashed, held[k]);
      }
      for (const cmd::Browse& b : e.taken<cmd::Browse>()) {
        const std::uint32_t id = b.node.numeric_id().value_or(0);
        const bool known = b.node.namespace_index == 0 || (c.answered_every != 0 && id % c.answered_every == 0);
        if (known) e.answer(b.request, std::make_shared<Browsed>());
        else e.fail(b.request);
      }
      for (const cmd::Read& x : e.taken<cmd::Read>()) e.answer(x.request, read_values({}));
      e.clear();
    }
    ASSERT_EQ(d.phase, DetailsPhase::Done) << c.what;
    for (const Watched& w : sets) {
      EXPECT_LE(w.largest_rehashed, 2 * SessionDrive::browses_sampled) << c.what << ", " << w.name;
      EXPECT_LE(w.set->bucket_count(), 2 * std::max(w.set->size(), 2 * SessionDrive::browses_sampled))
          << c.what << ", " << w.name << " holds " << w.set->size();
      // A large room is made on a worker, not in the frame that judged it: a frame after takes it.
      if (w.set->bucket_count() > 4 * SessionDrive::browses_sampled) {
        EXPECT_LT(w.judged_buckets, w.set->bucket_count()) << c.what << ", " << w.name;
      }
    }
  }
}

// The names pass and the listing of a plant-sized list share the frame's time: a frame whose
// names pass spent it lists no more than the least a frame lists, and the next lists on.
TEST(OpcFrontendDriver, TheNamesPassAndTheListingShareTheFramesTime) {
  FakeEngine e;
  ConnectionRecord& r = e.connection(1);
  // A cache whose names pass outlasts the frame's time, which allows it a pass whole.
  for (std::uint32_t i = 0; i < 200'000; ++i) cache_node(r, NodeId::numeric(3, i), NodeClass::Variable);
  LiveSession s = live_session();
  SessionDrive d;
  d.phase = DetailsPhase::Locate;
  d.listing_time = std::chrono::microseconds{500};
  d.name_scan_time = std::chrono::seconds{60};
  SavedSubscription saved{"Plant", {}, 1000};
  const std::size_t count = 4 * SessionDrive::listed_whole_below;
  for (std::size_t i = 0; i < count; ++i)
    saved.items.push_back({"", NodeId::numeric(2, static_cast<std::uint32_t>(i)), 250, 2});
  d.saved.push_back(std::move(saved));
  sync_live_session(s, d, e.port, e.model);  // a pass whole; the list is listed from the next frame
  // The cache changes once its last pass is long past: the next frame passes it whole again.
  cache_node(r, NodeId::numeric(3, 200'000), NodeClass::Variable);
  d.name_pass_started = {};
  sync_live_session(s, d, e.port, e.model);
  ASSERT_FALSE(d.name_scan.has_value());  // the pass was made whole
  EXPECT_LT(d.details_listed.nodes.size(), 512u);
  EXPECT_FALSE(d.work_until.has_value());
  const std::size_t listed = d.details_listed.nodes.size();
  sync_live_session(s, d, e.port, e.model);  // no names pass: the listing has the frame's time
  EXPECT_GT(d.details_listed.nodes.size(), listed);
}

// A list comes with its subscription, whose first rows and page are drawn in the frame that sees
// it: a plant-sized list is listed from the next frame on, however much time the frame has; a
// shorter one at once.
TEST(OpcFrontendDriver, APlantSizedListIsListedFromTheFrameAfterItCame) {
  for (const std::size_t count : {SessionDrive::listed_whole_below - 1, SessionDrive::listed_whole_below,
                                  4 * SessionDrive::listed_whole_below}) {
    FakeEngine e;
    e.connection(1);
    LiveSession s = live_session();
    SessionDrive d;
    d.phase = DetailsPhase::Locate;
    d.listing_time = std::chrono::seconds{60};
    SavedSubscription saved{"Plant", {}, 1000};
    for (std::size_t i = 0; i < count; ++i)
      saved.items.push_back({"", NodeId::numeric(2, static_cast<std::uint32_t>(i)), 250, 2});
    d.saved.push_back(std::move(saved));
    const bool at_once = count < SessionDrive::listed_whole_below;
    // A whole listing takes the place of the saved copy, which is let go of.
    auto listed = [&] { return d.saved.empty() ? d.subscribed_nodes.size() : d.details_listed.nodes.size(); };
    sync_live_session(s, d, e.port, e.model);
    EXPECT_EQ(listed(), at_once ? count : 0) << count;
    EXPECT_EQ(drive_unfinished(d), !at_once) << count;  // the next frame is asked for
    sync_live_session(s, d, e.port, e.model);
    EXPECT_TRUE(d.saved.empty()) << count;
    EXPECT_EQ(listed(), count) << count;
  }
}

// A plant-sized pass asks for its Reads a window of nodes at a time with few unanswered, and
// applies their values over several frames: every node still gets its description, access and
// range, though the engine's answers turn over between frames long before the last is applied.
TEST(OpcFrontendDriver, APlantSizedPassReadsInWindowsAndEveryNodeGetsItsDetails) {
  FakeEngine e;
  ConnectionRecord& r = e.connection(1);
  cache_node(r, objects_folder(), NodeClass::Object, std::vector<NodeId>{});
  LiveSession s = live_session();
  SessionDrive d;
  d.listing_time = std::chrono::microseconds{0};  // every slice as small as the budget allows
  const std::size_t count = SessionDrive::listed_whole_below + 500;
  auto node = [](std::size_t i) { return NodeId::numeric(2, static_cast<std::uint32_t>(i)); };
  auto range = [](std::size_t i) { return NodeId::numeric(3, static_cast<std::uint32_t>(i)); };
  SavedSubscription saved{"Plant", {}, 1000};
  for (std::size_t i = 0; i < count; ++i) {
    saved.items.push_back({"", node(i), 250, 2});
    std::vector<NodeId> children;
    if (i % 3 == 0) {
      cache_node(r, range(i), NodeClass::Variable, std::nullopt, "EURange");
      children.push_back(range(i));
    }
    cache_node(r, node(i), NodeClass::Variable, children);
  }
  d.saved.push_back(std::move(saved));

  auto answer_read = [&](const cmd::Read& read) {
    std::vector<AttributeValue> values;
    for (const NodeId& n : read.nodes) {
      const std::uint32_t i = *n.numeric_id();
      if (n.namespace_index == 3) {
        values.push_back(attribute(n, 13, extension(doubles(0, i))));
        continue;
      }
      const LocalizedText text{std::nullopt, fmt::format("Tag {}", i)};
      values.push_back(attribute(n, 5, VariantValue::scalar(WireValue::make<WireValue::LocalizedText>(text))));
      values.push_back(attribute(n, 18, VariantValue::scalar(WireValue::make<WireValue::Byte>(std::uint8_t(i % 2 ? 3 : 1)))));
    }
    e.answer(read.request, read_values(std::move(values)));
  };
  std::vector<cmd::Read> waiting;  // asked in the frame before, answered after the next
  std::size_t item_nodes_read = 0, most_unanswered = 0;
  for (std::size_t frame = 0; frame < 20 * count && d.phase != DetailsPhase::Done; ++frame) {
    sync_live_session(s, d, e.port, e.model);
    // Every answer seen so far is pushed out of the engine's keeping.
    for (std::size_t k = 0; k < e.model.result_limit; ++k) e.answer(e.ids.new_request(), read_values({}));
    for (const cmd::Read& read : waiting) answer_read(read);
    waiting.clear();
    for (const cmd::Browse& b : e.taken<cmd::Browse>()) e.answer(b.request, std::make_shared<Browsed>());
    for (const cmd::Read& read : e.taken<cmd::Read>()) {
      if (read.attributes == std::vector<AttributeId>{4}) continue;  // the DisplayNames
      EXPECT_LE(read.nodes.size(), SessionDrive::details_read_window) << "frame " << frame;
      if (read.attributes.size() == 2) item_nodes_read += read.nodes.size();
      waiting.push_back(read);
    }
    most_unanswered = std::max(most_unanswered, waiting.size());
    e.clear();
  }
  ASSERT_EQ(d.phase, DetailsPhase::Done);
  EXPECT_EQ(item_nodes_read, count);
  EXPECT_LE(most_unanswered, SessionDrive::details_reads_in_flight);
  ASSERT_TRUE(s.node_details);
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const NodeDetail& detail = s.node_details->nodes[node(i)];
    const auto want_range = i % 3 == 0 ? std::optional(std::pair{0.0, double(i)}) : std::nullopt;
    if (detail.description != fmt::format("Tag {}", i) || detail.writable != (i % 2 == 1) ||
        detail.eu_range != want_range)
      ++wrong;
  }
  EXPECT_EQ(wrong, 0u) << "of " << count << " nodes";
}

// Once the saved subscriptions are made and their nodes listed, their copy is let go of; the
// pass after a subscription added still covers their nodes, in their order.
TEST(OpcFrontendDriver, TheSavedCopyIsLetGoOnceListedAndItsNodesStayInThePass) {
  FakeEngine e;
  ConnectionRecord& r = e.connection(1);
  cache_node(r, objects_folder(), NodeClass::Object, std::vector<NodeId>{});
  LiveSession s = live_session();
  SessionDrive d = with_speed();
  const NodeId a = NodeId::string(2, "A"), b = NodeId::string(2, "B"), c = NodeId::string(2, "C");
  d.saved.push_back({"Second", {{"", a, -1, 1}, {"", speed, -1, 1}, {"", b, -1, 1}}, 500});
  auto pass = [&] {
    std::vector<NodeId> read;
    for (int frame = 0; frame < 50 && d.phase != DetailsPhase::Done; ++frame) {
      sync_live_session(s, d, e.port, e.model);
      for (const cmd::Browse& x : e.taken<cmd::Browse>()) e.answer(x.request, std::make_shared<Browsed>());
      for (const cmd::Read& x : e.taken<cmd::Read>()) {
        if (x.attributes.size() == 2) read.insert(read.end(), x.nodes.begin(), x.nodes.end());
        e.answer(x.request, read_values({}));
      }
      e.clear();
    }
    EXPECT_EQ(d.phase, DetailsPhase::Done);
    return read;
  };
  sync_live_session(s, d, e.port, e.model);
  ASSERT_EQ(e.taken<cmd::CreateSubscription>().size(), 2u);
  EXPECT_EQ(pass(), (std::vector<NodeId>{speed, a, b}));
  EXPECT_TRUE(d.saved.empty());
  EXPECT_FALSE(d.let_go.empty());
  EXPECT_EQ(details_nodes(d), (std::vector<NodeId>{speed, a, b}));

  d.let_go.clear();
  d.saved.push_back({"Third", {{"", c, -1, 1}, {"", a, -1, 1}}, 500});
  refresh_item_details(s, d);
  EXPECT_EQ(pass(), (std::vector<NodeId>{speed, a, b, c}));
  EXPECT_TRUE(d.saved.empty());
  EXPECT_FALSE(d.let_go.empty());
}

TEST(OpcFrontendDriver, ASubscriptionAddedWhileReadingStartsAnotherPass) {
  LiveSession s = live_session();
  SessionDrive d;
  const struct {
    DetailsPhase before;
    DetailsPhase after;
    bool rerun;
  } cases[] = {{DetailsPhase::Restore, DetailsPhase::Restore, false},
               {DetailsPhase::Locate, DetailsPhase::Locate, true},
               {DetailsPhase::Reading, DetailsPhase::Reading, true},
               {DetailsPhase::Done, DetailsPhase::Locate, false}};
  for (const auto& c : cases) {
    d.phase = c.before;
    d.rerun = false;
    const std::uint64_t generation = s.generation;
    refresh_item_details(s, d);
    EXPECT_EQ(d.phase, c.after);
    EXPECT_EQ(d.rerun, c.rerun);
    EXPECT_EQ(s.generation, generation + 1);
  }
  // The answers of the running pass land, then the pass starts over.
  FakeEngine e;
  e.connection(1);
  d.phase = DetailsPhase::Reading;
  d.rerun = true;
  sync_live_session(s, d, e.port, e.model);
  EXPECT_EQ(d.phase, DetailsPhase::Locate);
  EXPECT_FALSE(d.rerun);
}

TEST(OpcFrontendBrowseBook, OutcomesAndNames) {
  FakeEngine e;
  ConnectionRecord& r = e.connection(1);
  LiveSession s = live_session();
  SessionDrive d;
  const NodeId a = NodeId::string(2, "A"), b = NodeId::string(2, "B");
  request_browse(d, e.port, r.conn, a);
  request_browse(d, e.port, r.conn, b);
  request_browse(d, e.port, r.conn, a);  // asked before: nothing
  auto browses = e.taken<cmd::Browse>();
  ASSERT_EQ(browses.size(), 2u);
  e.fail(browses[0].request);
  e.answer(browses[1].request, std::make_shared<Browsed>());
  browse_outcomes_step(d, e.model);
  EXPECT_TRUE(d.pending_browses.empty());
  EXPECT_TRUE(d.failed_browses.contains(a));
  EXPECT_FALSE(d.requested_browses.contains(a));
  EXPECT_TRUE(d.requested_browses.contains(b));

  // Two cache changes before the first names Read is answered: the second asks only the new node.
  e.clear();
  cache_node(r, a, NodeClass::Object);
  new_node_names_step(d, e.port, r);
  new_node_names_step(d, e.port, r);  // same stamp: nothing
  cache_node(r, b, NodeClass::Object);
  new_node_names_step(d, e.port, r);
  auto reads = e.taken<cmd::Read>();
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[0].nodes, std::vector<NodeId>{a});
  EXPECT_EQ(reads[1].nodes, std::vector<NodeId>{b});
  EXPECT_EQ(reads[1].attributes, std::vector<AttributeId>{4});
  EXPECT_EQ(d.name_passes, 2u);

  EXPECT_FALSE(name_reads_step(s, d, e.model));
  const LocalizedText label{std::string("en"), std::string("Pump A")};
  e.answer(reads[0].request,
           read_values({attribute(a, 4, VariantValue::scalar(WireValue::make<WireValue::LocalizedText>(label)))}));
  e.fail(reads[1].request);
  EXPECT_TRUE(name_reads_step(s, d, e.model));
  EXPECT_EQ(s.display_names.at(a), "Pump A");
  EXPECT_FALSE(s.display_names.contains(b));
  EXPECT_TRUE(d.pending_names.empty());
}

// A large cache is passed over several frames, one Read at the pass's end: every node is
// asked for once, and a node the cache gains during the pass is asked for by the next one,
// which waits for its time.
TEST(OpcFrontendBrowseBook, ALargeCacheIsNamedOverSeveralFrames) {
  FakeEngine e;
  ConnectionRecord& r = e.connection(1);
  SessionDrive d;
  d.name_scan_time = std::chrono::microseconds(0);  // each frame does the least it may
  const std::uint32_t count = 2 * SessionDrive::names_timed_from;
  for (std::uint32_t i = 0; i < count; ++i) cache_node(r, NodeId::numeric(2, i), NodeClass::Variable);
  const NodeId late = NodeId::numeric(3, 1);
  std::unordered_map<NodeId, int, NodeIdHash> asked;
  std::size_t frames = 0;
  std::size_t reads = 0;
  auto take_reads = [&] {
    for (const cmd::Read& x : e.taken<cmd::Read>()) {
      ++reads;
      for (const NodeId& n : x.nodes) ++asked[n];
    }
    e.clear();
  };
  bool held = false;
  for (; frames < 100'000; ++frames) {
    new_node_names_step(d, e.port, r);
    if (frames == 1) cache_node(r, late, NodeClass::Variable);
    take_reads();
    if (!d.name_scan && d.cache_stamp == r.nodes.change_counter) break;
    if (d.names_due) {
      // The cache changed since the pass started: the next waits for its time, then starts.
      EXPECT_EQ(*d.names_due, d.name_pass_started + SessionDrive::large_names_every);
      held = true;
      d.name_pass_started -= SessionDrive::large_names_every;
    }
  }
  EXPECT_TRUE(held);
  EXPECT_GT(frames, 2u);
  EXPECT_LE(reads, 2u) << "one Read a pass";
  EXPECT_EQ(d.name_passes, 2u);
  EXPECT_EQ(asked.size(), count + 1);
  for (const auto& [n, times] : asked) EXPECT_EQ(times, 1) << node_index_text(n);
  new_node_names_step(d, e.port, r);  // nothing changed since
  EXPECT_TRUE(e.taken<cmd::Read>().empty());
  EXPECT_EQ(d.name_passes, 2u);
}

TEST(OpcFrontendSearch, NamespaceZeroChildrenAreVisitedNotExpanded) {
  FakeEngine e;
  ConnectionRecord& r = e.connection(1);
  SessionDrive d;
  ASSERT_TRUE(start_node_search(d, r));
  EXPECT_FALSE(start_node_search(d, r));  // one runs already
  search_step(d, e.port, r, e.model);
  auto browses = e.taken<cmd::Browse>();
  ASSERT_EQ(browses.size(), 1u);
  const NodeId server = NodeId::numeric(0, 2253), types = NodeId::numeric(0, 86);
  cache_node(r, server, NodeClass::Object);
  cache_node(r, types, NodeClass::Object);
  cache_node(r, objects_folder(), NodeClass::Object, std::vector<NodeId>{server, types});
  e.answer(browses[0].request, std::make_shared<Browsed>());
  EXPECT_TRUE(search_step(d, e.port, r, e.model));
  EXPECT_EQ(d.search->state, SearchState::Complete);
  EXPECT_EQ(d.search->walk.seen.size(), 3u);
  EXPECT_EQ(d.search->walk.deepest, 1u);
  EXPECT_EQ(e.taken<cmd::Browse>().size(), 1u);
}

TEST(OpcFrontendSearch, AtMostFourBrowsesInFlight) {
  // Few nodes go in one request; more than four requests' worth wait for an answer.
  struct Case {
    int folders;
    std::size_t requests;
  };
  for (const Case c : {Case{10, 1}, Case{300, 5}}) {
    SCOPED_TRACE(c.folders);
    FakeEngine e;
    ConnectionRecord& r = e.connection(1);
    std::vector<NodeId> folders;
    for (int i = 0; i < c.folders; ++i) {
      folders.push_back(NodeId::string(2, "F" + std::to_string(i)));
      cache_node(r, folders.back(), NodeClass::Object);
    }
    cache_node(r, objects_folder(), NodeClass::Object, folders);
    SessionDrive d;
    start_node_search(d, r);
    std::vector<NodeId> browsed;
    std::size_t requests = 0;
    for (int frame = 0; frame < 20 && d.search->state == SearchState::Running; ++frame) {
      search_step(d, e.port, r, e.model);
      EXPECT_LE(d.search->in_flight.size(), 4u);
      EXPECT_TRUE(e.taken<cmd::Browse>().empty());
      for (const cmd::BrowseNodes& b : e.taken<cmd::BrowseNodes>()) {
        ++requests;
        EXPECT_LE(b.nodes.size(), NodeSearch::nodes_per_request);
        for (const NodeId& n : b.nodes) {
          cache_node(r, n, NodeClass::Object, std::vector<NodeId>{});
          browsed.push_back(n);
        }
        e.answer(b.request, std::make_shared<BrowsedNodes>());
      }
      e.clear();
    }
    EXPECT_EQ(browsed, folders);  // each once, in the walk's order
    EXPECT_EQ(requests, c.requests);
    EXPECT_EQ(d.search->state, SearchState::Complete);
    EXPECT_EQ(d.search->walk.seen.size(), folders.size() + 1);
  }
}

TEST(OpcFrontendSearch, AFailedBatchLeavesItsNodesUnexpanded) {
  FakeEngine e;
  ConnectionRecord& r = e.connection(1);
  const NodeId a = NodeId::string(2, "A"), b = NodeId::string(2, "B"), below = NodeId::string(2, "B.1");
  cache_node(r, a, NodeClass::Object);
  cache_node(r, b, NodeClass::Object);
  cache_node(r, objects_folder(), NodeClass::Object, std::vector<NodeId>{a, b});
  SessionDrive d;
  start_node_search(d, r);
  search_step(d, e.port, r, e.model);
  auto batches = e.taken<cmd::BrowseNodes>();
  e.clear();
  ASSERT_EQ(batches.size(), 1u);
  ASSERT_EQ(batches[0].nodes, (std::vector<NodeId>{a, b}));
  cache_node(r, below, NodeClass::Object);
  cache_node(r, b, NodeClass::Object, std::vector<NodeId>{below});  // b's children came, a's did not
  BrowsedNodes outcome;
  outcome.browsed = {b};
  outcome.failed.emplace_back(a, EngineError{"Browse failed for the node", 0x80340000u});
  e.answer(batches[0].request, std::make_shared<BrowsedNodes>(outcome));
  search_step(d, e.port, r, e.model);
  EXPECT_EQ(d.search->walk.seen.size(), 4u);
  batches = e.taken<cmd::BrowseNodes>();
  e.clear();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].nodes, std::vector<NodeId>{below});
  e.fail(batches[0].request);
  search_step(d, e.port, r, e.model);
  EXPECT_EQ(d.search->state, SearchState::Complete);
  EXPECT_TRUE(e.posted.empty());
}

TEST(OpcFrontendSearch, StopsAtFiveThousandNodes) {
  FakeEngine e;
  ConnectionRecord& r = e.connection(1);
  const NodeId big = NodeId::string(2, "Big");
  std::vector<NodeId> children;
  for (int i = 0; i < 6000; ++i) children.push_back(NodeId::string(2, "Big." + std::to_string(i)));
  cache_node(r, big, NodeClass::Object, children);
  cache_node(r, objects_folder(), NodeClass::Object, std::vector<NodeId>{big});
  SessionDrive d;
  start_node_search(d, r);
  EXPECT_TRUE(search_step(d, e.port, r, e.model));
  EXPECT_EQ(d.search->walk.seen.size(), 5000u);
  EXPECT_TRUE(d.search->walk.truncated);
  EXPECT_EQ(d.search->state, SearchState::Truncated);
  EXPECT_TRUE(e.posted.empty());  // everything was cached
}

TEST(OpcFrontendSearch, ADroppedConnectionStopsTheSearch) {
  FakeEngine e;
  ConnectionRecord& r = e.connection(1);
  SessionDrive d;
  start_node_search(d, r);
  search_step(d, e.port, r, e.model);
  EXPECT_EQ(d.search->in_flight.size(), 1u);
  r.state = state_reconnecting;
  EXPECT_TRUE(search_step(d, e.port, r, e.model));
  EXPECT_EQ(d.search->state, SearchState::Disconnected);
  EXPECT_TRUE(d.search->in_flight.empty());
  EXPECT_TRUE(d.search->walk.queue.empty());
  EXPECT_FALSE(start_node_search(d, r));  // not connected
}

TEST(OpcFrontendWalk, ExpandTable) {
  NodeTable cache;
  auto put = [&](const NodeId& n, NodeClass c, std::optional<std::vector<NodeId>> kids = std::nullopt) {
    AddressNode& a = cache.nodes[n];
    a.node_id = n;
    a.node_class = c;
    if (kids) {
      a.children = *kids;
      a.browsed = true;
    }
  };
  const NodeId root = NodeId::string(2, "Root"), obj = NodeId::string(2, "Obj"), var = NodeId::string(2, "Var");
  const NodeId view = NodeId::string(2, "View"), ns0 = NodeId::numeric(0, 2253), unknown = NodeId::string(2, "Unknown");
  put(root, NodeClass::Object, std::vector<NodeId>{obj, var, view, ns0, unknown});
  put(obj, NodeClass::Object);
  put(var, NodeClass::Variable);
  put(view, NodeClass::View);
  put(ns0, NodeClass::Object);

  {
    AddressWalk w;
    walk_expand(w, root, 0, cache);
    EXPECT_EQ(w.seen.size(), 5u);
    ASSERT_EQ(w.queue.size(), 2u);  // the Object and the View
    EXPECT_EQ(w.queue[0].first, obj);
    EXPECT_EQ(w.queue[1].first, view);
    EXPECT_EQ(w.queue[0].second, 1u);
    EXPECT_EQ(w.deepest, 1u);
    EXPECT_FALSE(w.truncated);
    walk_expand(w, root, 0, cache);  // all seen: nothing changes
    EXPECT_EQ(w.queue.size(), 2u);
  }
  {
    AddressWalk w;
    w.node_limit = 0;
    walk_expand(w, root, 0, cache);
    EXPECT_TRUE(w.truncated);
    EXPECT_TRUE(w.seen.empty());
  }
  {
    AddressWalk w;
    w.depth_limit = 1;  // children at depth 1 are not queued
    walk_expand(w, root, 0, cache);
    EXPECT_TRUE(w.truncated);
    EXPECT_TRUE(w.queue.empty());
    EXPECT_EQ(w.seen.size(), 5u);
  }
  {
    AddressWalk w;
    walk_expand(w, obj, 0, cache);  // not browsed: nothing
    EXPECT_TRUE(w.seen.empty());
    EXPECT_FALSE(cached_children(cache, obj).has_value());
  }
}

}  // namespace
}  // namespace opc::ui
