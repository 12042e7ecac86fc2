// The server's facilities in process: the namespace table, the type tree, Variant conversion,
// routing, and the services over the test plant's in-memory node manager.
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/write.hpp>
#include <cstring>
#include <mutex>

#include "channel/secure_channel.hpp"
#include "crypto/crypto.hpp"
#include "korv_test/temp_dir.hpp"
#include "ua/codec/message.hpp"
#include "ua/types/extension_registry.hpp"
#include "korv/write_file.hpp"
#include "server/activation.hpp"
#include "server/plant_manager.hpp"
#include "server/routing.hpp"
#include "server/services/services.hpp"
#include "ua/pki/maker.hpp"
#include "ua/server/builder.hpp"
#include "ua/server/status_codes.hpp"
#include "ua/server/variant_conversion.hpp"

namespace {

using namespace ua;
using namespace ua::server;

// Runs one coroutine to its end on the calling thread and returns its value. The wrapper puts the
// result in out by reference, so this frame has to outlive it, which the loop below sees to. T
// cannot be void, and the task must be able to finish on this io_context, as out is dereferenced
// without a check.
template <class T>
T run(asio::io_context& io, asio::awaitable<T> task) {
  std::optional<T> out;
  asio::co_spawn(io, [&]() -> asio::awaitable<void> {
    auto value = co_await std::move(task);
    out = std::move(value);
  }, asio::detached);
  // A context that ran out of work in an earlier call stays stopped, and run_one would then return
  // 0 at once without starting the task.
  io.restart();
  // One handler at a time, so the loop ends as soon as out is set. A plain run() would not return
  // while a server accepts on the same context; the server's handlers advance inside this loop
  // too.
  while (!out && io.run_one() != 0) {
  }
  return std::move(*out);
}

// The stack's server built with the test plant, and an activated anonymous session.
class ServerFixture : public ::testing::Test {
 protected:
  void SetUp() override { build(); }
  // The hook runs after the None endpoint and the plant are added and before the server is built,
  // so a test can add tokens, endpoints or settings. A failed ASSERT leaves this function early,
  // with core_ and session_ still null.
  void build(std::function<void(ServerBuilder&)> more = {}) {
    ServerBuilder builder;
    builder.pki_folder(dir_.path() / "pki").port(4840);
    builder.add_endpoint({"none", "", std::string(security_policy_none_uri), MessageSecurityMode::None,
                          {std::string(anonymous_token_id)}, std::nullopt});
    ua_test::PlantOptions options;
    // The tests count on these sizes: 25 children plus a type definition make browse pages of 10,
    // 10 and 6, and 30 history values outlast two pages of 10.
    options.children = 25;
    options.vars = 3;
    options.history = 30;
    // The factory also keeps the manager in plant_, through which tests reach the node store and
    // the history bounds directly.
    builder.add_node_manager([this, options](const ServerContext& c) {
      plant_ = std::make_shared<ua_test::PlantManager>(c, options);
      return plant_;
    });
    if (more) more(builder);
    auto built = builder.build(io_.get_executor());
    ASSERT_TRUE(built) << built.error();
    built_ = std::move(*built);
    // A plain pointer into the core that the handle in built_ owns, so it is valid for as long as
    // built_ is.
    core_ = built_.handle->core().get();
    // The session goes straight into the table with a 60 s timeout and is marked activated by
    // hand, so service functions can be called without a channel or a handshake. It has no
    // diagnostics right until a test sets it.
    session_ = *core_->sessions.create(60000);
    session_->activated = true;
    session_->context.user_key = std::string(anonymous_token_id);
  }

  // Sends a single WriteValue through the Write service and returns its status. An empty range
  // leaves index_range unset instead of sending an empty string, and a nullopt value sends a
  // DataValue that holds no value.
  StatusCode write(const NodeId& node, std::uint32_t attribute, std::optional<Variant> value, std::string range = "",
                   bool server_timestamp = false) {
    WriteRequest req;
    WriteValue w;
    w.node_id = node;
    w.attribute_id = attribute;
    if (!range.empty()) w.index_range = String(range);
    w.value.value = std::move(value);
    if (server_timestamp) w.value.server_timestamp = now_as_date_time();
    req.nodes_to_write.push_back(w);
    auto resp = run(io_, serve_write(*core_, *session_, req));
    // at() throws if the service returned no result, which fails the test instead of reading past
    // the end.
    return resp.results.at(0);
  }
  // Attribute 13 is Value, the default for most reads here. Both timestamps are asked for, and the
  // whole DataValue comes back so that a test can look at the status as well as the value.
  DataValue read(const NodeId& node, std::uint32_t attribute = 13, std::string range = "") {
    ReadRequest req;
    ReadValueId r;
    r.node_id = node;
    r.attribute_id = attribute;
    if (!range.empty()) r.index_range = String(range);
    req.nodes_to_read.push_back(r);
    req.timestamps_to_return = TimestampsToReturn::Both;
    return run(io_, serve_read(*core_, *session_, req)).results.at(0);
  }
  // By default calls the plant's Add method on its Methods object. Tests pass another object or
  // method to reach the refusals.
  CallMethodResult call(std::vector<Variant> args, NodeId object = NodeId(2, String("Methods")),
                        NodeId method = NodeId(2, String("Methods.Add"))) {
    CallRequest req;
    CallMethodRequest c;
    c.object_id = object;
    c.method_id = method;
    c.input_arguments = Array<Variant>(std::move(args));
    req.methods_to_call.push_back(c);
    return run(io_, serve_call(*core_, *session_, req)).results.at(0);
  }
  // A max of 0 sets no page size on the client's side. With a positive max the result may hold a
  // continuation point, to be passed to browse_next.
  BrowseResult browse(BrowseDescription d, std::uint32_t max = 0) {
    BrowseRequest req;
    req.requested_max_references_per_node = max;
    req.nodes_to_browse.push_back(d);
    return run(io_, serve_browse(*core_, *session_, req)).results.at(0);
  }
  // With release set, the point is given up instead of being read on from.
  BrowseResult browse_next(const ByteString& point, bool release = false) {
    BrowseNextRequest req;
    req.release_continuation_points = release;
    req.continuation_points.push_back(point);
    return run(io_, serve_browse_next(*core_, *session_, req)).results.at(0);
  }
  // A browse from the node along its forward references, with no reference type named. The mask
  // 0x3F has all six result bits set, so tests narrow the description from here.
  static BrowseDescription forward(NodeId node) {
    BrowseDescription d;
    d.node_id = node;
    d.browse_direction = BrowseDirection::Forward;
    d.include_subtypes = true;
    d.result_mask = 0x3F;
    return d;
  }

  // Members are destroyed in reverse order: the server in built_ goes before the io_context whose
  // executor it was built with, and the folder that holds its PKI files goes last.
  korv_test::TempDir dir_{"ua-server-test"};
  asio::io_context io_;
  BuiltServer built_;
  ServerCore* core_ = nullptr;
  std::shared_ptr<ua_test::PlantManager> plant_;
  std::shared_ptr<Session> session_;
};

// Namespace 2 is the plant's; the namespace array read in a later test shows its URI at that
// index.
const NodeId var0(2, String("Var0"));
const NodeId arr(2, String("Arr"));

Variant dbl(double v) { return Variant(BuiltinType::Double, v); }
Variant i32(std::int32_t v) { return Variant(BuiltinType::Int32, v); }
// Each int32 is widened to a Scalar by the range constructor, as Variant::array takes scalars
// together with their builtin type.
Variant ints(std::vector<std::int32_t> v) {
  std::vector<Scalar> s(v.begin(), v.end());
  return Variant::array(BuiltinType::Int32, std::move(s));
}

// Indexes 0 and 1 are taken from the start by the OPC UA namespace and the application. Adding a
// known URI returns its index and does not grow the table.
TEST(NamespaceTable, AUriKeepsItsIndexAndANewOneTakesOneMoreThanTheHighest) {
  NamespaceTable t("urn:app");
  EXPECT_EQ(t.find(std::string(opc_ua_namespace_uri)), 0);
  EXPECT_EQ(t.find("urn:app"), 1);
  EXPECT_EQ(t.add("urn:first"), 2);
  EXPECT_EQ(t.add("urn:app"), 1);
  EXPECT_EQ(t.add("urn:first"), 2);
  // Setting index 5 leaves 3 and 4 without a URI. The index then cannot be set to another URI, the
  // next add gives 6, not 3, and uris() spans 0 to 6 with the gap, hence 7.
  EXPECT_TRUE(t.set(5, "urn:five"));
  EXPECT_FALSE(t.set(5, "urn:other"));
  EXPECT_EQ(t.add("urn:next"), 6);
  EXPECT_EQ(t.uris().size(), 7u);
}

// Table of conversions where nullopt means refused. Values out of range are refused, not clamped
// or wrapped: 300 does not become a Byte, nor -1 a UInt32. Doubles round to the nearest integer,
// so 2.6 gives 3, while -2.5 gives -2, so this half is not rounded away from zero. An integer
// becomes a Boolean just for 0 and 1.
TEST(VariantConversion, TheStandardConversionsAndTheirLimits) {
  struct Case {
    Variant from;
    BuiltinType to;
    std::optional<Variant> expected;
  };
  const std::vector<Case> cases = {
      {i32(200), BuiltinType::Byte, Variant(BuiltinType::Byte, std::uint8_t{200})},
      {i32(300), BuiltinType::Byte, std::nullopt},
      {i32(-1), BuiltinType::UInt32, std::nullopt},
      {i32(70000), BuiltinType::UInt16, std::nullopt},
      {i32(65535), BuiltinType::UInt16, Variant(BuiltinType::UInt16, std::uint16_t{65535})},
      {dbl(2.6), BuiltinType::Int32, i32(3)},
      {dbl(-2.5), BuiltinType::Int32, i32(-2)},
      {dbl(1e10), BuiltinType::Int32, std::nullopt},
      {Variant(BuiltinType::Float, 1.5f), BuiltinType::Double, dbl(1.5)},
      {dbl(1e300), BuiltinType::Float, std::nullopt},
      {Variant(BuiltinType::String, String("42")), BuiltinType::Int32, i32(42)},
      {Variant(BuiltinType::String, String("4.5")), BuiltinType::Double, dbl(4.5)},
      {Variant(BuiltinType::String, String("a")), BuiltinType::Int32, std::nullopt},
      {Variant(BuiltinType::String, String("")), BuiltinType::Int32, std::nullopt},
      {Variant(BuiltinType::Boolean, true), BuiltinType::Int32, i32(1)},
      {i32(1), BuiltinType::Boolean, Variant(BuiltinType::Boolean, true)},
      {i32(0), BuiltinType::Boolean, Variant(BuiltinType::Boolean, false)},
      {i32(2), BuiltinType::Boolean, std::nullopt},
      {Variant(BuiltinType::String, String("true")), BuiltinType::Boolean, Variant(BuiltinType::Boolean, true)},
      {i32(-7), BuiltinType::String, Variant(BuiltinType::String, String("-7"))},
      {Variant(BuiltinType::ByteString, ByteString::from_text("x")), BuiltinType::Int32, std::nullopt},
      {ints({1, 2}), BuiltinType::Byte, [] {
         // Arrays convert element by element: {1, 2} fits Byte, while in the next case the 999
         // refuses the whole array, though its 1 would fit.
         auto v = Variant::array(BuiltinType::Byte, {std::uint8_t{1}, std::uint8_t{2}});
         return v;
       }()},
      {ints({1, 999}), BuiltinType::Byte, std::nullopt},
  };
  // Presence is compared before the values, so a case that wrongly converts or wrongly refuses is
  // reported without dereferencing an empty optional. The index names the failing row.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto got = convert_variant(cases[i].from, cases[i].to);
    EXPECT_EQ(got.has_value(), cases[i].expected.has_value()) << "case " << i;
    if (got && cases[i].expected) {
      EXPECT_TRUE(*got == *cases[i].expected) << "case " << i;
    }
  }
}

TEST_F(ServerFixture, TheHandleFindsAManagerByItsTypeAndSessionsTimeOut) {
  // The lookup goes by C++ type and returns the very instance that the factory made, compared here
  // by pointer.
  EXPECT_EQ(built_.handle->find_node_manager<ua_test::PlantManager>(), plant_);
  EXPECT_NE(built_.handle->find_node_manager<CoreNodeManager>(), nullptr);
  EXPECT_EQ(built_.handle->find_node_manager<DiagnosticsNodeManager>()->name(), "diagnostics");
  // Core and diagnostics managers are there without being added, and the plant comes last at index
  // 2. The ASSERT guards that index.
  ASSERT_EQ(built_.handle->node_managers().size(), 3u);
  EXPECT_EQ(built_.handle->node_managers()[2]->name(), "korvel-test-plant");
  // The fixture's session (60 s) outlives 30 s without a request, not 61 s.
  const auto now = std::chrono::steady_clock::now();
  // expire takes the time as an argument and returns how many sessions it removed, so a minute
  // passes here without waiting. The earlier time has to be tried first, since 61 s removes the
  // session from the table.
  EXPECT_EQ(core_->sessions.expire(now + std::chrono::seconds(30)), 0u);
  EXPECT_EQ(core_->sessions.expire(now + std::chrono::seconds(61)), 1u);
  EXPECT_EQ(built_.handle->session_count(), 0u);
}

// The tree covers data types, reference types, object and variable types and event types alike; a
// query gives the candidate first and the supposed ancestor second.
TEST_F(ServerFixture, TheTypeTreeAnswersSubtypeQueries) {
  const auto& t = *core_->types;
  EXPECT_TRUE(t.is_subtype(NodeId::numeric(6), NodeId::numeric(26)));   // Int32 is a Number
  EXPECT_TRUE(t.is_subtype(NodeId::numeric(290), NodeId::numeric(11)));  // Duration is a Double
  EXPECT_FALSE(t.is_subtype(NodeId::numeric(11), NodeId::numeric(27)));  // Double is no Integer
  EXPECT_TRUE(t.is_subtype(NodeId::numeric(47), NodeId::numeric(33)));   // HasComponent is hierarchical
  EXPECT_FALSE(t.is_subtype(NodeId::numeric(40), NodeId::numeric(33)));  // HasTypeDefinition is not
  EXPECT_TRUE(t.is_subtype(NodeId::numeric(61), NodeId::numeric(58)));   // FolderType
  EXPECT_TRUE(t.is_subtype(NodeId::numeric(2368), NodeId::numeric(63)));  // AnalogItemType
  EXPECT_TRUE(t.is_event_type(NodeId::numeric(2915)));                    // AlarmConditionType
  EXPECT_FALSE(t.is_event_type(NodeId::numeric(61)));
  // The result reaches through all levels and includes the starting type itself: the three
  // condition types and the five added ones make 8.
  const auto below = t.subtypes(NodeId::numeric(2782));
  // Condition, Acknowledgeable, Alarm, and the alarm types the server adds for its event
  // structures: Limit, ExclusiveLimit, ExclusiveLevel, Discrete and OffNormal.
  EXPECT_EQ(below.size(), 8u);
  EXPECT_TRUE(t.is_subtype(NodeId::numeric(9482), NodeId::numeric(2915)));  // ExclusiveLevelAlarmType
  EXPECT_TRUE(t.is_subtype(NodeId::numeric(2787), NodeId::numeric(2041)));  // RefreshStartEventType
  // A property added to a type is found from its subtypes.
  EXPECT_EQ(t.find_property(NodeId::numeric(2915), {"Severity"}), NodeId::numeric(2051));
  // A second, writable name for the same tree that t refers to, so a property added through w is
  // visible to the lookups through t.
  TypeTree& w = *core_->types;
  // A property is keyed by its path of browse names, here two steps long. It is found from 2915,
  // which lies below 2782, but not from 2041, which lies above it: the search goes up the tree,
  // never down.
  w.add_property(NodeId::numeric(2782), {"EnabledState", "Id"}, NodeId::numeric(9012));
  EXPECT_EQ(t.find_property(NodeId::numeric(2915), {"EnabledState", "Id"}), NodeId::numeric(9012));
  EXPECT_EQ(t.find_property(NodeId::numeric(2041), {"EnabledState", "Id"}), std::nullopt);
}

// Rows run in order against one plant. The refused writes come first and the two that apply come
// last, so the reads at the end show the array changed in elements 1 to 3 alone.
TEST_F(ServerFixture, WritesAreValidatedBeforeTheyApply) {
  struct Case {
    const char* what;
    NodeId node;
    std::uint32_t attribute;
    std::optional<Variant> value;
    std::string range;
    bool server_timestamp;
    StatusCode expected;
  };
  // Write does not convert: a Float is refused for a Double variable, where Call would convert an
  // argument. The order of checks shows too: DisplayName without a range is BadNotWritable, but
  // with a range it is BadIndexRangeInvalid, so the range is judged first. An attribute that
  // exists for other node classes gets the same status as an unknown one.
  const std::vector<Case> cases = {
      {"unknown node", NodeId(2, String("No.Such")), 13, dbl(1), "", false, status::BadNodeIdUnknown},
      {"unknown namespace", NodeId(9, String("x")), 13, dbl(1), "", false, status::BadNodeIdUnknown},
      {"read-only value", NodeId(2, String("ReadOnly")), 13, dbl(1), "", false, status::BadUserAccessDenied},
      {"no value", var0, 13, std::nullopt, "", false, status::BadTypeMismatch},
      {"Float to a Double", var0, 13, Variant(BuiltinType::Float, 1.5f), "", false, status::BadTypeMismatch},
      {"array to a scalar", var0, 13, Variant::array(BuiltinType::Double, {1.0, 2.0}), "", false,
       status::BadTypeMismatch},
      {"DisplayName", var0, 4, Variant(BuiltinType::LocalizedText, LocalizedText{String(), String("x")}), "", false,
       status::BadNotWritable},
      {"no such attribute", var0, 99, dbl(1), "", false, status::BadAttributeIdInvalid},
      {"Executable of a Variable", var0, 21, Variant(BuiltinType::Boolean, true), "", false,
       status::BadAttributeIdInvalid},
      {"a server timestamp", var0, 13, dbl(1), "", true, status::BadWriteNotSupported},
      {"a range the wrong way round", arr, 13, ints({1, 2, 3}), "3:1", false, status::BadIndexRangeInvalid},
      {"a range of a scalar", var0, 13, Variant::array(BuiltinType::Double, {1.0}), "0", false,
       status::BadIndexRangeInvalid},
      {"fewer values than the range", arr, 13, ints({1, 2}), "1:3", false, status::BadIndexRangeInvalid},
      {"a range past the end", arr, 13, ints({1, 2, 3, 4}), "8:11", false, status::BadIndexRangeNoData},
      {"a range on DisplayName", var0, 4, Variant(BuiltinType::LocalizedText, LocalizedText{}), "0", false,
       status::BadIndexRangeInvalid},
      {"a Double", var0, 13, dbl(7.5), "", false, status::Good},
      {"a range", arr, 13, ints({11, 12, 13}), "1:3", false, status::Good},
  };
  // Comparing names instead of codes makes a failure print readable statuses, and the row's text
  // says which case it was.
  for (const auto& c : cases)
    EXPECT_EQ(status_name(write(c.node, c.attribute, c.value, c.range, c.server_timestamp)), status_name(c.expected))
        << c.what;
  // The array starts as 0 to 9. The range 1:3 is zero-based and includes both ends, so 11, 12 and
  // 13 replace elements 1, 2 and 3. Elements 8 and 9 are intact after the refused write to 8:11.
  EXPECT_TRUE(*read(arr).value == ints({0, 11, 12, 13, 4, 5, 6, 7, 8, 9}));
  EXPECT_TRUE(*read(var0).value == dbl(7.5));
}

TEST_F(ServerFixture, ReadsHonourIndexRangesAndAttributes) {
  // Both ends count, so 2:4 gives three elements. A read that runs past the end is cut to what
  // exists, 8:20 giving {8, 9}, whereas a write past the end is refused. A range that starts
  // beyond the array has no data, and one that does not parse is invalid.
  EXPECT_TRUE(*read(arr, 13, "2:4").value == ints({2, 3, 4}));
  EXPECT_TRUE(*read(arr, 13, "8:20").value == ints({8, 9}));
  EXPECT_EQ(read(arr, 13, "20:21").status, status::BadIndexRangeNoData);
  EXPECT_EQ(read(arr, 13, "x").status, status::BadIndexRangeInvalid);
  EXPECT_EQ(read(var0, 21).status, status::BadAttributeIdInvalid);
  // Attribute 14 answers with the data type's node, 11, which is Double.
  EXPECT_TRUE(*read(var0, 14).value == Variant(BuiltinType::NodeId, NodeId::numeric(11)));
  // An access byte of 1 has just the read bit set, in line with the BadUserAccessDenied that a
  // write to this node gets.
  EXPECT_TRUE(*read(NodeId(2, String("ReadOnly")), 18).value == Variant(BuiltinType::Byte, std::uint8_t{1}));
  const auto ns = read(NodeId::numeric(2255));
  // Stops the test before values[2] is read from a missing or shorter array.
  ASSERT_TRUE(ns.value && ns.value->values.size() == 3);
  EXPECT_EQ(std::get<String>(ns.value->values[2]).str(), "urn:korvel:test:plant");
  // Diagnostics are for users with the right.
  EXPECT_EQ(read(NodeId::numeric(2275)).status, status::BadUserAccessDenied);
  // The right is looked up in the session's context on each read, so setting the flag takes effect
  // on the next request without a new activation.
  session_->context.diagnostics = true;
  EXPECT_EQ(read(NodeId::numeric(2275)).status, status::Good);
}

// Checks the plant's Add method from argument count to types. Arguments are converted to the
// declared type, so the string 4 and the Double 3.0 add up to the Int32 7.
TEST_F(ServerFixture, CallsAreValidatedAndConverted) {
  auto sum = call({i32(2), i32(3)});
  EXPECT_EQ(sum.status_code, status::Good);
  ASSERT_EQ(sum.output_arguments.size(), 1u);
  EXPECT_TRUE(sum.output_arguments[0] == i32(5));
  auto converted = call({Variant(BuiltinType::String, String("4")), dbl(3.0)});
  EXPECT_EQ(converted.status_code, status::Good);
  EXPECT_TRUE(converted.output_arguments.at(0) == i32(7));
  EXPECT_EQ(call({i32(2)}).status_code, status::BadArgumentsMissing);
  EXPECT_EQ(call({i32(1), i32(2), i32(3)}).status_code, status::BadTooManyArguments);
  // A value that cannot be converted fails the whole call, and input_argument_results tells which
  // one: the first is a type mismatch, the second is Good though it was not used.
  auto bad = call({Variant(BuiltinType::String, String("a")), i32(3)});
  EXPECT_EQ(bad.status_code, status::BadInvalidArgument);
  EXPECT_EQ(bad.input_argument_results, (Array<StatusCode>{status::BadTypeMismatch, status::Good}));
  // The method exists, but not on object 85. The object must have the method, even if both ids are
  // known.
  EXPECT_EQ(call({i32(1), i32(2)}, NodeId::numeric(85)).status_code, status::BadMethodInvalid);
  EXPECT_EQ(call({}, NodeId(2, String("Methods")), NodeId(2, String("No.Method"))).status_code, status::BadMethodInvalid);
  // No manager owns namespace 7, and the answer is the same as for an unknown method in the
  // plant's namespace.
  EXPECT_EQ(call({}, NodeId(2, String("Methods")), NodeId(7, String("x"))).status_code, status::BadMethodInvalid);
}

// A manager that owns a namespace and records what it was handed.
class RecordingManager : public NodeManager {
 public:
  // The namespaces given here decide what the manager claims, and the name shows up in its read
  // results.
  RecordingManager(std::string name, std::vector<std::uint16_t> namespaces)
      : name_(std::move(name)), namespaces_(std::move(namespaces)) {}
  // Ownership goes by namespace index alone, so it claims nodes that were never created. That lets
  // a routing test use made-up identifiers.
  bool owns_node(const NodeId& id) const override {
    return std::find(namespaces_.begin(), namespaces_.end(), id.namespace_index) != namespaces_.end();
  }
  std::string name() const override { return name_; }
  // Answers are written in place through the item's result pointer. The value is the manager's own
  // name, which tells a reader of the response who served it.
  asio::awaitable<void> read(const RequestContext&, double, TimestampsToReturn, std::span<ReadItem> items) override {
    for (auto& i : items) {
      read_seen.push_back(i.request->node_id);
      i.result->value = Variant(BuiltinType::String, String(name_));
    }
    // Without a co_return the body would not be a coroutine and would have to return an awaitable
    // itself.
    co_return;
  }
  // Takes each call as good and records the method id, without looking at the object or the
  // arguments.
  asio::awaitable<void> call(const RequestContext&, std::span<CallItem> items) override {
    for (auto& i : items) {
      call_seen.push_back(i.request->method_id);
      i.result->status_code = status::Good;
    }
    co_return;
  }
  // Public so that a test can compare exactly which ids reached this manager, and in which order.
  std::vector<NodeId> read_seen, call_seen;

 private:
  std::string name_;
  std::vector<std::uint16_t> namespaces_;
};

// Registering gives back the same ids in the same order. Nodes are not checked for existence, as
// the id in namespace 9, which has no owner, comes back as well. An empty list is refused as a
// whole.
TEST_F(ServerFixture, RegisterNodesGivesTheNodesBackAndUnregisterAcceptsThem) {
  RegisterNodesRequest req;
  req.nodes_to_register = Array<NodeId>({var0, NodeId::numeric(2258), NodeId(9, String("x"))});
  auto resp = run(io_, serve_register(*core_, *session_, req));
  EXPECT_EQ(resp.response_header.service_result, status::Good);
  EXPECT_EQ(resp.registered_node_ids, req.nodes_to_register);
  UnregisterNodesRequest un;
  un.nodes_to_unregister = resp.registered_node_ids;
  EXPECT_EQ(run(io_, serve_unregister(*core_, *session_, un)).response_header.service_result, status::Good);
  EXPECT_EQ(run(io_, serve_register(*core_, *session_, RegisterNodesRequest{})).response_header.service_result,
            status::BadNothingToDo);
}

TEST_F(ServerFixture, ItemsGoToTheFirstOwnerAndACallByItsMethodId) {
  // Both managers claim namespace 5, and just the second claims 6. Inserted at the front, they are
  // asked before the built-in managers, first before second.
  auto first = std::make_shared<RecordingManager>("first", std::vector<std::uint16_t>{5});
  auto second = std::make_shared<RecordingManager>("second", std::vector<std::uint16_t>{5, 6});
  core_->managers.insert(core_->managers.begin(), {first, second});
  ReadRequest req;
  // Namespace 8 has no owner, so its item is answered by the service itself with BadNodeIdUnknown.
  for (std::uint16_t ns : {5, 6, 8}) {
    ReadValueId r;
    r.node_id = NodeId(ns, String("n"));
    r.attribute_id = 13;
    req.nodes_to_read.push_back(r);
  }
  auto resp = run(io_, serve_read(*core_, *session_, req));
  // The overlap on 5 goes to the first manager alone; the second never sees that item. Results
  // still line up with the request although the items were split between managers.
  EXPECT_EQ(first->read_seen, std::vector<NodeId>{NodeId(5, String("n"))});
  EXPECT_EQ(second->read_seen, std::vector<NodeId>{NodeId(6, String("n"))});
  EXPECT_EQ(resp.results[2].status, status::BadNodeIdUnknown);
  // The object is of the second manager, the method of the first: the first answers.
  EXPECT_EQ(call({}, NodeId(6, String("object")), NodeId(5, String("method"))).status_code, status::Good);
  // Routing by the object would have left this list empty and filled the second manager's instead.
  EXPECT_EQ(first->call_seen, std::vector<NodeId>{NodeId(5, String("method"))});
  EXPECT_TRUE(second->call_seen.empty());
}

TEST_F(ServerFixture, BrowseFiltersMasksAndPages) {
  // Objects lists the plant's nodes, whose references the plant's manager holds, and Server.
  auto objects = browse(forward(NodeId::numeric(85)));
  // Collects browse names, as the check is that these nodes are among the results, whatever else
  // Objects holds.
  std::vector<std::string> names;
  for (const auto& r : objects.references) names.push_back(r.browse_name.name.str());
  for (const char* n : {"Server", "Pump 1 Speed", "Folder2500", "Arr"})
    EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;

  // The class mask filters the references by the class of their target node.
  auto only_variables = forward(NodeId::numeric(85));
  only_variables.node_class_mask = static_cast<std::uint32_t>(NodeClass::Variable);
  for (const auto& r : browse(only_variables).references) EXPECT_EQ(r.node_class, NodeClass::Variable);

  // A zero mask means that optional fields are not filled in, so the name and the reference type
  // stay null while the references are still listed.
  auto bare = forward(var0);
  bare.result_mask = 0;
  for (const auto& r : browse(bare).references) {
    EXPECT_TRUE(r.browse_name.name.is_null());
    EXPECT_TRUE(r.reference_type_id.is_null());
  }

  // Inverse browsing leaves out the forward type definition, so the parent folder is the single
  // result, and it is marked as not forward.
  auto up = forward(var0);
  up.browse_direction = BrowseDirection::Inverse;
  auto parents = browse(up);
  ASSERT_EQ(parents.references.size(), 1u);
  EXPECT_EQ(parents.references[0].node_id, NodeId(2, String("Bench")));
  EXPECT_FALSE(parents.references[0].is_forward);

  // The references below Server are of types derived from HasChild, none of HasChild itself. With
  // subtypes there are at least five, without them none.
  auto children = forward(NodeId::numeric(2253));
  children.reference_type_id = NodeId::numeric(34);  // HasChild
  EXPECT_GE(browse(children).references.size(), 5u);
  children.include_subtypes = false;
  EXPECT_EQ(browse(children).references.size(), 0u);

  auto wrong = forward(var0);
  // A value outside the enumeration, as a client could send it, has to be refused rather than
  // treated as one of the directions.
  wrong.browse_direction = static_cast<BrowseDirection>(7);
  EXPECT_EQ(browse(wrong).status_code, status::BadBrowseDirectionInvalid);
  // Starts afresh from a valid description, so that the unknown reference type is the one thing
  // wrong.
  wrong = forward(var0);
  wrong.reference_type_id = NodeId::numeric(99999);
  EXPECT_EQ(browse(wrong).status_code, status::BadReferenceTypeIdInvalid);
  EXPECT_EQ(browse(forward(NodeId(2, String("No.Such")))).status_code, status::BadNodeIdUnknown);

  // 25 children and a type definition in pages of 10.
  const auto folder = forward(NodeId(2, String("Folder2500")));
  // 25 + 1 = 26 references come as 10, 10 and 6. A page that leaves something over carries a
  // 16-byte point; the last page carries an empty one.
  auto page1 = browse(folder, 10);
  ASSERT_EQ(page1.references.size(), 10u);
  ASSERT_EQ(page1.continuation_point.size(), 16u);
  auto page2 = browse_next(page1.continuation_point);
  EXPECT_EQ(page2.references.size(), 10u);
  auto page3 = browse_next(page2.continuation_point);
  EXPECT_EQ(page3.references.size(), 6u);
  EXPECT_EQ(page3.continuation_point.size(), 0u);
  // A point is good for one use: fetching page 3 consumed it.
  EXPECT_EQ(browse_next(page2.continuation_point).status_code, status::BadContinuationPointInvalid);
  // Releasing a point makes it unknown at once. It also leaves the session without open points, so
  // the ten browses that follow all fit.
  auto again = browse(folder, 10);
  EXPECT_EQ(browse_next(again.continuation_point, true).status_code, status::Good);
  EXPECT_EQ(browse_next(again.continuation_point).status_code, status::BadContinuationPointInvalid);
  // At most ten points per session.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(browse(folder, 10).status_code, status::Good);
  EXPECT_EQ(browse(folder, 10).status_code, status::BadNoContinuationPoints);
  // The refused eleventh browse stored nothing and drove out none of the ten.
  EXPECT_EQ(session_->browse_points.size(), 10u);
}

TEST_F(ServerFixture, TranslateBrowsePathsFindsOneOrTwoTargets) {
  {
    // The store is shared with the services, so it is changed under its lock, and the enclosing
    // block ends the lock before the Translate request runs.
    std::unique_lock lock(plant_->store()->mutex);
    auto& store = plant_->store()->store;
    for (const char* id : {"Twin.A", "Twin.B"}) {
      Node n;
      n.id = NodeId(2, String(id));
      n.browse_name = QualifiedName{2, String("Twin")};
      // The twins carry just a reference back to their parent, Bench. The path from Bench down to
      // Twin below still finds them, so no reference has to be added on the parent by hand.
      n.references.push_back({NodeId::numeric(35), false, NodeId(2, String("Bench"))});
      ASSERT_EQ(store.insert(std::move(n)), NodeStore::Insert::Inserted);
    }
    // A node with an id already in the store is reported as taken and the first one stays.
    Node taken;
    taken.id = NodeId(2, String("Twin.A"));
    EXPECT_EQ(store.insert(std::move(taken)), NodeStore::Insert::NodeIdTaken);
  }
  // Builds a path whose steps follow hierarchical references of any subtype and match browse names
  // in namespace 2. An empty name list gives a path without elements.
  auto path = [](NodeId start, std::vector<std::string> names) {
    BrowsePath p;
    p.starting_node = start;
    for (const auto& n : names) {
      RelativePathElement e;
      e.reference_type_id = NodeId::numeric(33);
      e.include_subtypes = true;
      e.target_name = QualifiedName{2, String(n)};
      p.relative_path.elements.push_back(e);
    }
    return p;
  };
  TranslateBrowsePathsToNodeIdsRequest req;
  // Five paths with different outcomes share one request: a failing path gets its own status and
  // does not spoil its neighbours.
  req.browse_paths.push_back(path(NodeId::numeric(85), {"Pump 1 Speed"}));
  req.browse_paths.push_back(path(NodeId::numeric(85), {"Bench", "Twin"}));
  req.browse_paths.push_back(path(NodeId::numeric(85), {"Bench", "Nothing"}));
  req.browse_paths.push_back(path(NodeId(2, String("No.Such")), {"Bench"}));
  req.browse_paths.push_back(path(NodeId::numeric(85), {}));
  auto resp = run(io_, serve_translate(*core_, *session_, req));
  ASSERT_EQ(resp.results.size(), 5u);
  EXPECT_EQ(resp.results[0].status_code, status::Good);
  ASSERT_EQ(resp.results[0].targets.size(), 1u);
  // The name on the path has a space and the node's identifier a semicolon, which shows that steps
  // match the browse name and not the id.
  EXPECT_EQ(resp.results[0].targets[0].target_id.node_id, NodeId(2, String("Pump 1;Speed")));
  // Two siblings share a browse name, so both are returned as targets instead of the first one
  // found.
  EXPECT_EQ(resp.results[1].targets.size(), 2u);
  EXPECT_EQ(resp.results[2].status_code, status::BadNoMatch);
  EXPECT_EQ(resp.results[3].status_code, status::BadNodeIdUnknown);
  EXPECT_EQ(resp.results[4].status_code, status::BadNothingToDo);
}

// Derives from the common cursor base but is known to no history handler, to stand in for a point
// that belongs to someone else.
struct ForeignCursor : HistoryCursor {};

TEST_F(ServerFixture, HistoryContinuationPointsAreTypedAndLimited) {
  // Reads raw history over the plant's whole span, 10 values at a time. An empty point starts from
  // the beginning; a point from an earlier result goes on from there.
  auto raw_request = [&](NodeId node, ByteString point) {
    HistoryReadRequest req;
    ReadRawModifiedDetails d;
    d.start_time = plant_->history_first();
    d.end_time = plant_->history_last();
    d.num_values_per_node = 10;
    req.history_read_details = ExtensionObject::from(d);
    HistoryReadValueId v;
    v.node_id = node;
    v.continuation_point = point;
    req.nodes_to_read.push_back(v);
    return run(io_, serve_history_read(*core_, *session_, req)).results.at(0);
  };
  const NodeId level(2, String("Hist.Level"));
  auto first = raw_request(level, ByteString());
  ASSERT_EQ(first.status_code, status::Good);
  ASSERT_EQ(first.history_data.as<HistoryData>()->data_values.size(), 10u);
  auto second = raw_request(level, first.continuation_point);
  EXPECT_EQ(second.history_data.as<HistoryData>()->data_values.size(), 10u);
  // Strictly less: the second page starts after the last value of the first, so the value at the
  // boundary is not repeated.
  EXPECT_LT(*first.history_data.as<HistoryData>()->data_values.back().source_timestamp,
            *second.history_data.as<HistoryData>()->data_values.front().source_timestamp);
  // Another handler's cursor is not this handler's.
  const std::vector<std::uint8_t> token(16, 0xAB);
  // Put straight into the session's table under a made-up 16-byte token, so the lookup succeeds
  // and the refusal comes from the cursor's type.
  session_->history_points[token] = std::make_shared<ForeignCursor>();
  EXPECT_EQ(raw_request(level, ByteString(token)).status_code, status::BadContinuationPointInvalid);
  // Asking again gives the same refusal, so the answer does not depend on the first attempt.
  EXPECT_EQ(raw_request(level, ByteString(token)).status_code, status::BadContinuationPointInvalid);
  EXPECT_EQ(raw_request(var0, ByteString()).status_code, status::BadHistoryOperationUnsupported);
  // Ten points at most.
  session_->history_points.clear();
  // Each first page returns 10 of 30 values and so leaves a point behind. The table was emptied
  // above because earlier reads had left entries in it, which would count towards the ten.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(raw_request(level, ByteString()).status_code, status::Good);
  EXPECT_EQ(raw_request(level, ByteString()).status_code, status::BadNoContinuationPoints);
}

// Each block has its own builder with one thing wrong, and the text of the error is checked
// because it is what tells an operator which setting to correct.
TEST(ServerBuilder, RefusesSettingsItCannotUse) {
  korv_test::TempDir dir("ua-server-builder");
  asio::io_context io;
  // An endpoint without security that accepts the given user token ids.
  auto none = [](std::vector<std::string> tokens) {
    return EndpointConfig{"none", "", std::string(security_policy_none_uri), MessageSecurityMode::None, tokens,
                          std::nullopt};
  };
  {
    ServerBuilder b;
    // ANONYMOUS needs no definition, while certuser has to be defined with add_user_token before
    // an endpoint may name it.
    b.pki_folder(dir.path() / "pki").add_endpoint(none({"ANONYMOUS", "certuser"}));
    auto built = b.build(io.get_executor());
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error(), "the endpoint none names user token certuser, which no user token defines");
  }
  {
    ServerBuilder b;
    b.pki_folder(dir.path() / "pki").add_endpoint(none({"ANONYMOUS"}));
    // The files do not exist in the new folder. The message quotes the path as configured; what
    // follows the colon is the reason for the failed read and is left out of the comparison.
    b.certificate_files("own/expired-cert.pem", "private/expired-key.pem");
    auto built = b.build(io.get_executor());
    ASSERT_FALSE(built);
    EXPECT_TRUE(built.error().starts_with("the certificate `own/expired-cert.pem` cannot be read: ")) << built.error();
  }
  {
    ServerBuilder b;
    b.pki_folder(dir.path() / "pki").add_endpoint({"odd", "", "http://opcfoundation.org/UA/SecurityPolicy#Nope",
                                                   MessageSecurityMode::Sign, {"ANONYMOUS"}, std::nullopt});
    auto built = b.build(io.get_executor());
    ASSERT_FALSE(built);
    EXPECT_NE(built.error().find("which the stack does not speak"), std::string::npos);
  }
  {
    ServerBuilder b;
    b.add_endpoint(none({"ANONYMOUS"}));
    EXPECT_EQ(b.build(io.get_executor()).error(), "the server needs a PKI folder");
  }
}

// An expired certificate given by file is used as it is: the server still builds and does not put
// a new one in its place.
TEST(ServerBuilder, AnExpiredPemPairIsLoadedAndPresented) {
  korv_test::TempDir dir("ua-server-expired");
  CertificateRequest r;
  r.common_name = "expired";
  r.application_uri = "urn:korvel:server";
  r.hosts = {"127.0.0.1"};
  // The validity ended on 1 January 2021, so the certificate is expired whenever the test runs.
  r.not_before = std::chrono::sys_days(std::chrono::year(2020) / 1 / 1);
  r.not_after = std::chrono::sys_days(std::chrono::year(2021) / 1 / 1);
  auto made = make_self_signed_certificate(r);
  ASSERT_TRUE(made);
  const auto& der = made->certificate.der();
  // Written below the PKI folder because certificate_files takes its paths relative to that
  // folder.
  ASSERT_TRUE(korv::write_text_file(dir.path() / "pki" / "own" / "expired-cert.pem", pem_text("CERTIFICATE", der)));
  // Mode 0600 lets just the owner read and write the private key.
  ASSERT_TRUE(korv::write_text_file(dir.path() / "pki" / "private" / "expired-key.pem", made->key.pem(),
                                    korv::WriteOptions{.mode = 0600}));
  asio::io_context io;
  ServerBuilder b;
  b.pki_folder(dir.path() / "pki")
      .certificate_files("own/expired-cert.pem", "private/expired-key.pem")
      .add_endpoint({"none", "", std::string(security_policy_none_uri), MessageSecurityMode::None, {"ANONYMOUS"},
                     std::nullopt});
  auto built = b.build(io.get_executor());
  ASSERT_TRUE(built) << built.error();
  GetEndpointsRequest req;
  auto endpoints = get_endpoints(*built->handle->core(), req);
  ASSERT_EQ(endpoints.endpoints.size(), 1u);
  // Equal DER bytes show that the pair from the files is the one presented, after the round trip
  // through PEM.
  EXPECT_EQ(endpoints.endpoints[0].server_certificate.bytes(), der);
}

TEST(ServerBuilder, ServingAClosedListenerEndsAtOnce) {
  korv_test::TempDir dir("ua-server-closed");
  asio::io_context io;
  ServerBuilder b;
  b.pki_folder(dir.path() / "pki").add_endpoint({"none", "", std::string(security_policy_none_uri),
                                                 MessageSecurityMode::None, {"ANONYMOUS"}, std::nullopt});
  auto built = b.build(io.get_executor());
  ASSERT_TRUE(built) << built.error();
  // Constructed without being opened or bound, so it is closed from the start. serve has to return
  // an error for it instead of waiting for connections.
  asio::ip::tcp::acceptor closed(io);
  auto stop = std::make_shared<StopSource>();
  auto served = run(io, built->server->serve(closed, stop));
  ASSERT_FALSE(served);
  EXPECT_EQ(served.error(), "the listener is closed");
  // A listener that serves until stopped carries its port into the endpoint URLs.
  asio::ip::tcp::acceptor open(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  // Binding to port 0 lets the system choose a free port, which is read back here to compare with
  // the handle's.
  const auto port = open.local_endpoint().port();
  stop->request_stop();
  auto stopped = std::make_shared<StopSource>();
  // The stop is requested before serve starts, so serve returns without a client. The port is
  // taken over from the listener all the same.
  stopped->request_stop();
  auto result = run(io, built->server->serve(open, stopped));
  EXPECT_TRUE(result);
  EXPECT_EQ(built->handle->port(), port);
  EXPECT_EQ(built->handle->endpoint_urls().at(0), "opc.tcp://127.0.0.1:" + std::to_string(port));
  // Endpoint URLs are made from the current port, so a later set_port shows in the next call.
  built->handle->set_port(4999);
  EXPECT_EQ(built->handle->endpoint_urls().at(0), "opc.tcp://127.0.0.1:4999");
}

// The server on a loopback listener and a raw client channel, for the session handshake and
// the service faults.
class ServingFixture : public ServerFixture {
 protected:
  // Does not build here, as the base does, so that each test can pass its own settings to serve().
  void SetUp() override {}
  void serve(std::function<void(ServerBuilder&)> more = {}) {
    build(std::move(more));
    // Each server gets a free port of its own, so tests do not collide on a fixed one.
    acceptor_.emplace(io_, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    // Accepting goes on in the background and advances whenever run() or run_for() drives the
    // context. The coroutine uses built_ and acceptor_ through this, so it must end before the
    // fixture does, which TearDown arranges.
    asio::co_spawn(io_, [this]() -> asio::awaitable<void> {
      auto stopper = stop_;
      auto served = co_await built_.server->serve(*acceptor_, std::move(stopper));
      (void)served;
    }, asio::detached);
  }
  // The order matters: the channel is closed while the server still runs to answer, then the
  // server is told to stop, and then the context runs on so that the coroutines can finish before
  // their members are destroyed.
  void TearDown() override {
    // The channel is a parameter, not a capture, because parameters are copied into the
    // coroutine's frame and keep it alive there. The bool is there as run() needs a value to
    // store. Tests that never call open() have no channel.
    if (channel_) run(io_, [](std::shared_ptr<SecureChannel> c) -> asio::awaitable<bool> {
      co_await c->close();
      co_return true;
    }(channel_));
    stop_->request_stop();
    io_.restart();
    // Bounded, so a coroutine that does not finish cannot hang the teardown.
    io_.run_for(std::chrono::milliseconds(200));
  }
  // Opens the client channel to the listener, so serve() has to come first. A max_message_size
  // other than 0 limits what this client accepts in one response.
  void open(std::unique_ptr<SecurityPolicy> policy = make_policy_none(), std::uint32_t max_message_size = 0) {
    ChannelSettings settings;
    settings.max_message_size = max_message_size;
    settings.endpoint_url = "opc.tcp://127.0.0.1:" + std::to_string(acceptor_->local_endpoint().port());
    channel_ = std::make_shared<SecureChannel>(io_.get_executor(), settings, std::move(policy));
    // Needed for secured policies: it splits the sender's chain and hands back its leaf, or the
    // parse error. No trust list is consulted on the client side.
    channel_->set_sender_check([](const ByteString& sender) -> std::expected<Certificate, Error> {
      auto chain = split_chain(sender.bytes());
      if (!chain) return std::unexpected(chain.error());
      return chain->leaf;
    });
    auto opened = run(io_, [](std::shared_ptr<SecureChannel> c, std::uint16_t port) -> asio::awaitable<std::expected<void, Error>> {
      const EndpointAddress address{"127.0.0.1", port, ""};
      auto r = co_await c->open(address);
      co_return r;
    }(channel_, acceptor_->local_endpoint().port()));
    ASSERT_TRUE(opened) << opened.error().detail;
  }
  // The response of type Resp, or the ServiceFault's status.
  template <class Resp, class Req>
  std::expected<Resp, StatusCode> request(Req req) {
    // The header is filled here, replacing what the caller put in. Before create() the token is
    // null, which the server answers with BadSessionIdInvalid.
    req.request_header.authentication_token = token_;
    req.request_header.request_handle = ++handle_;
    return raw<Resp>(encode_message(req));
  }
  // Sends an already encoded body, so tests can send broken or unserved requests. The error holds
  // the channel's own status if no reply came, the fault's service result if one did, and
  // BadDecodingError for a reply of another type.
  template <class Resp>
  std::expected<Resp, StatusCode> raw(std::vector<std::uint8_t> body) {
    auto reply = run(io_, [](std::shared_ptr<SecureChannel> c, std::vector<std::uint8_t> b)
                              -> asio::awaitable<std::expected<SecureChannel::Message, Error>> {
      auto r = co_await c->request(std::move(b), 5000);
      co_return r;
    }(channel_, std::move(body)));
    if (!reply) return std::unexpected(reply.error().status);
    const auto tid = read_message_type(reply->body);
    // Faults are recognised before decoding as Resp, since they can answer a request of any type.
    if (tid.id == ServiceFault::binary_encoding_id) {
      auto f = decode_message_body<ServiceFault>(reply->body, tid.body_start);
      return std::unexpected(f ? f->response_header.service_result : status::BadDecodingError);
    }
    auto r = decode_message_body<Resp>(reply->body, tid.body_start, &ExtensionRegistry::standard());
    if (tid.id != Resp::binary_encoding_id || !r) return std::unexpected(status::BadDecodingError);
    return std::move(*r);
  }
  // Keeps the new session's token in token_, so the requests that follow belong to the latest
  // session. A failed create leaves the earlier token in place.
  std::expected<CreateSessionResponse, StatusCode> create(double timeout = 60000) {
    CreateSessionRequest req;
    req.requested_session_timeout = timeout;
    req.client_nonce = ByteString(std::vector<std::uint8_t>(32, 1));
    auto r = request<CreateSessionResponse>(req);
    if (r) token_ = r->authentication_token;
    return r;
  }
  // Sends no signatures, which suffices on an endpoint without security. The secured test builds
  // its own request.
  std::expected<ActivateSessionResponse, StatusCode> activate(ExtensionObject token) {
    ActivateSessionRequest req;
    req.user_identity_token = std::move(token);
    return request<ActivateSessionResponse>(req);
  }
  // Reads one value, node 2258, as the simplest request that needs an active session; tests use it
  // to probe whether the session and the channel still work.
  std::expected<ReadResponse, StatusCode> read_time() {
    ReadRequest req;
    ReadValueId r;
    r.node_id = NodeId::numeric(2258);
    r.attribute_id = 13;
    req.nodes_to_read.push_back(r);
    return request<ReadResponse>(req);
  }
  static ExtensionObject anonymous() {
    AnonymousIdentityToken t;
    t.policy_id = String("anonymous");
    return ExtensionObject::from(t);
  }

  std::shared_ptr<StopSource> stop_ = std::make_shared<StopSource>();
  // Optional because the listener is not bound until serve() is called.
  std::optional<asio::ip::tcp::acceptor> acceptor_;
  std::shared_ptr<SecureChannel> channel_;
  NodeId token_;
  std::uint32_t handle_ = 0;
};

// Follows one session through its states: no session, created, activated, closed. The same read
// gives a different status in each.
TEST_F(ServingFixture, ASessionServesOnlyOnceActivatedAndUntilClosed) {
  serve();
  open();
  EXPECT_EQ(read_time().error(), status::BadSessionIdInvalid);
  // The requested 1 ms is raised to the lower limit of 10,000 ms. At the end of the test 1e12 ms
  // is cut to the upper limit of 3,600,000 ms, one hour.
  auto created = create(1);
  ASSERT_TRUE(created);
  EXPECT_EQ(created->revised_session_timeout, 10'000);
  EXPECT_EQ(created->server_nonce.size(), 32u);
  EXPECT_FALSE(created->server_endpoints.empty());
  EXPECT_EQ(read_time().error(), status::BadSessionNotActivated);
  auto activated = activate(anonymous());
  ASSERT_TRUE(activated);
  EXPECT_EQ(activated->server_nonce.size(), 32u);
  auto time = read_time();
  ASSERT_TRUE(time);
  EXPECT_EQ(time->results.at(0).value->type, BuiltinType::DateTime);
  CloseSessionRequest close;
  EXPECT_TRUE(request<CloseSessionResponse>(close));
  // The client still sends the old token, but the session is gone, so the status is again the one
  // from before it was created.
  EXPECT_EQ(read_time().error(), status::BadSessionIdInvalid);
  EXPECT_EQ(create(1e12)->revised_session_timeout, 3'600'000);
}

TEST_F(ServingFixture, IdentityTokensTheEndpointDoesNotAcceptAreRefused) {
  // Defines a user with a password. Her id is then added to the built endpoint's list, so that the
  // UserName refusals below are not due to a missing user.
  serve([](ServerBuilder& b) { b.add_user_token({"alice", "alice", std::string("secret"), std::nullopt, false}); });
  // The fixture's endpoint lists only ANONYMOUS.
  core_->settings.endpoints.front().user_token_ids.push_back("alice");
  open();
  ASSERT_TRUE(create());
  // A token type that no endpoint here offers is rejected, while the malformed or unmatched tokens
  // further on count as invalid.
  IssuedIdentityToken issued;
  issued.policy_id = String("issued");
  EXPECT_EQ(activate(ExtensionObject::from(issued)).error(), status::BadIdentityTokenRejected);
  UserNameIdentityToken clear;
  clear.policy_id = String("username");
  clear.user_name = String("alice");
  clear.password = ByteString::from_text("secret");
  // The None endpoint's UserName policy names Basic256Sha256: a password in clear is refused.
  EXPECT_EQ(activate(ExtensionObject::from(clear)).error(), status::BadIdentityTokenInvalid);
  // Same user and password, but a policy id that the endpoint did not announce.
  UserNameIdentityToken wrong_policy = clear;
  wrong_policy.policy_id = String("no-such-policy");
  EXPECT_EQ(activate(ExtensionObject::from(wrong_policy)).error(), status::BadIdentityTokenInvalid);
  // The endpoint lists no certificate user, so it offers no policy for this token either.
  X509IdentityToken x509;
  x509.policy_id = String("x509");
  EXPECT_EQ(activate(ExtensionObject::from(x509)).error(), status::BadIdentityTokenInvalid);
  // The refusals did not end the session: it can still be activated with a token the endpoint
  // accepts.
  EXPECT_TRUE(activate(anonymous()));
}

TEST_F(ServingFixture, AChunkOverTheLimitGetsAnErrAndTheConnectionCloses) {
  serve();
  // A bare socket, because SecureChannel would not send such a chunk. With no channel_ set,
  // TearDown skips the close.
  asio::ip::tcp::socket raw(io_);
  raw.connect(acceptor_->local_endpoint());
  Hello hello;
  hello.receive_buffer_size = 65535;
  hello.send_buffer_size = 65535;
  hello.endpoint_url = String("opc.tcp://127.0.0.1");
  auto bytes = tcp_message(MessageType::Hello, encode_to_bytes(hello));
  // The header of a final MSG chunk that announces 0x00FFFFFF = 16,777,215 bytes, low byte first,
  // against buffers of 65,535. No body follows, so the server has to refuse on the header alone
  // instead of waiting for the rest.
  const std::uint8_t oversized[] = {'M', 'S', 'G', 'F', 0xFF, 0xFF, 0xFF, 0x00};
  bytes.insert(bytes.end(), std::begin(oversized), std::end(oversized));
  asio::write(raw, asio::buffer(bytes));
  io_.restart();
  // Client and server share this thread, so the server sees the bytes and answers during this
  // call. After it, reading what is available does not block.
  io_.run_for(std::chrono::milliseconds(500));
  std::vector<std::uint8_t> got(4096);
  asio::error_code ec;
  std::size_t n = 0;
  while (raw.available(ec) > 0 && n < got.size()) n += raw.read_some(asio::buffer(got.data() + n, got.size() - n), ec);
  got.resize(n);
  const std::string text(got.begin(), got.end());
  const auto err = text.find("ERRF");
  ASSERT_NE(text.find("ACKF"), std::string::npos);
  ASSERT_NE(err, std::string::npos);
  // An error message has 8 bytes of header, then the 4-byte status code, so 12 bytes must be there
  // before the code is copied out.
  ASSERT_GE(got.size(), err + 12);
  std::uint32_t code = 0;
  // Copied rather than cast, as the offset may be unaligned. The code is little-endian on the
  // wire, which this takes to be the host's order too.
  std::memcpy(&code, got.data() + err + 8, 4);
  EXPECT_EQ(status_name(code), status_name(status::BadTcpMessageTooLarge));
  io_.run_for(std::chrono::milliseconds(100));
  char one = 0;
  // End of file shows that the server closed the connection after the error and sent nothing more.
  raw.read_some(asio::buffer(&one, 1), ec);
  EXPECT_EQ(ec, asio::error::eof);
}

// A secured session with a certificate user needs two signatures, from the application's key and
// from the user's. Each is first made with the wrong key to see its own status.
TEST_F(ServingFixture, SignaturesOfTheClientAndTheUserAreVerified) {
  CertificateRequest wanted;
  wanted.common_name = "client";
  wanted.application_uri = "urn:korvel:test:client";
  auto client = make_self_signed_certificate(wanted);
  // The request is reused, so the user's certificate differs from the client's in its common name
  // and its key pair.
  wanted.common_name = "certuser";
  auto user = make_self_signed_certificate(wanted);
  ASSERT_TRUE(client && user);
  const auto user_file = dir_.path() / "user.der";
  const auto& user_der = user->certificate.der();
  // DER is binary and may hold zero bytes, so the view is given its length explicitly.
  ASSERT_TRUE(korv::write_text_file(user_file, std::string_view(reinterpret_cast<const char*>(user_der.data()), user_der.size())));
  const std::string policy_uri = "http://opcfoundation.org/UA/SecurityPolicy#Basic256Sha256";
  serve([&](ServerBuilder& b) {
    b.add_user_token({"certuser", "certuser", std::nullopt, user_file, false});
    b.add_endpoint({"secured", "", policy_uri, MessageSecurityMode::SignAndEncrypt, {"ANONYMOUS", "certuser"}, std::nullopt});
  });
  // The client's side of the policy: its own certificate and key, and the server's certificate to
  // encrypt to and verify with.
  auto policy = make_security_policy(policy_uri, MessageSecurityMode::SignAndEncrypt,
                                     {client->certificate, client->key, core_->own.certificate});
  ASSERT_TRUE(policy);
  open(std::move(*policy));
  // Built by hand instead of with create(), which sends no client certificate. The nonce of 32
  // bytes of 5 is checked again below.
  CreateSessionRequest create_request;
  create_request.client_nonce = ByteString(std::vector<std::uint8_t>(32, 5));
  create_request.client_certificate = ByteString(client->certificate.der());
  create_request.requested_session_timeout = 60000;
  auto created = request<CreateSessionResponse>(create_request);
  ASSERT_TRUE(created);
  token_ = created->authentication_token;
  // The ServerSignature covers our certificate and nonce.
  std::vector<std::uint8_t> signed_data = client->certificate.der();
  // The signed data is the client certificate's DER followed by the 32 nonce bytes, in that order;
  // the signature would not verify otherwise.
  signed_data.insert(signed_data.end(), 32, 5);
  EXPECT_TRUE(rsa_verify(core_->own.certificate.public_key(), RsaSignature::Pkcs1Sha256, signed_data,
                         created->server_signature.signature.bytes()));
  // Signs the server certificate's bytes followed by the server's nonce, the mirror image of what
  // the server signed. The same data serves for both the client and the user signature; just the
  // key differs.
  auto sign = [&](const PrivateKey& key, const ByteString& nonce) {
    std::vector<std::uint8_t> data = core_->own_der.bytes();
    data.insert(data.end(), nonce.bytes().begin(), nonce.bytes().end());
    SignatureData out;
    out.algorithm = String(rsa_signature_uri(RsaSignature::Pkcs1Sha256));
    out.signature = ByteString(*rsa_sign(key.key(), RsaSignature::Pkcs1Sha256, data));
    return out;
  };
  X509IdentityToken x509;
  x509.policy_id = String("x509");
  x509.certificate_data = ByteString(user_der);
  ActivateSessionRequest activate_request;
  activate_request.user_identity_token = ExtensionObject::from(x509);
  // Signed with the user's key instead of the client's.
  activate_request.client_signature = sign(user->key, created->server_nonce);
  EXPECT_EQ(request<ActivateSessionResponse>(activate_request).error(), status::BadApplicationSignatureInvalid);
  // The client signature is now right, so the check moves on to the user's, which is made with the
  // client's key and therefore fails.
  activate_request.client_signature = sign(client->key, created->server_nonce);
  activate_request.user_token_signature = sign(client->key, created->server_nonce);
  EXPECT_EQ(request<ActivateSessionResponse>(activate_request).error(), status::BadUserSignatureInvalid);
  // The same server nonce is still accepted: the two refused attempts neither ended the session
  // nor used up the nonce.
  activate_request.user_token_signature = sign(user->key, created->server_nonce);
  auto activated = request<ActivateSessionResponse>(activate_request);
  ASSERT_TRUE(activated) << status_name(activated.error());
  // The session is tied to the configured user, found by the certificate.
  EXPECT_EQ(core_->sessions.find(token_)->context.user_key, "certuser");
  EXPECT_TRUE(read_time());
}

// A response the client's MaxMessageSize cannot take is answered with Bad_ResponseTooLarge, at
// once and on the same channel, in place of a silence until the client's timeout.
TEST_F(ServingFixture, AResponseOverTheClientsLimitIsAnsweredWithBadResponseTooLarge) {
  serve();
  // The client accepts at most 8192 bytes per message.
  open(make_policy_none(), 8192);
  ASSERT_TRUE(create());
  ASSERT_TRUE(activate(anonymous()));
  ReadRequest big;
  // Each result holds a DateTime of 8 bytes, so 2000 of them take more than 16,000 bytes, about
  // twice the limit or more.
  big.nodes_to_read.resize(2000);
  for (ReadValueId& r : big.nodes_to_read) {
    r.node_id = NodeId::numeric(2258);
    r.attribute_id = 13;
  }
  EXPECT_EQ(request<ReadResponse>(big).error(), status::BadResponseTooLarge);
  EXPECT_TRUE(read_time()) << "the channel goes on";
}

TEST_F(ServingFixture, FaultsAnswerTheRequestAndTheChannelGoesOn) {
  // Three: the fixture's in-process session, this test's and one more. The in-process session
  // has no channel, so it gives way to the next; the sessions on this live channel never do.
  serve([](ServerBuilder& b) { b.settings().max_sessions = 3; });
  open();
  ASSERT_TRUE(create());
  ASSERT_TRUE(activate(anonymous()));
  // A ReadRequest whose body stops short.
  ReadRequest short_read;
  // raw() sends the body unchanged, so the token has to be set here; otherwise the missing session
  // could be what is refused.
  short_read.request_header.authentication_token = token_;
  auto body = encode_message(short_read);
  // The request ends with the 4-byte length of an empty node list. Cutting 3 bytes leaves the
  // length incomplete, so decoding has to fail at the very end.
  body.resize(body.size() - 3);
  EXPECT_EQ(raw<ReadResponse>(body).error(), status::BadDecodingError);
  // AddNodes, which this server does not serve.
  BinaryWriter w;
  // A hand-made message: the type id, a request header with a valid token and an empty list. The
  // response type given to raw() does not matter, as a fault comes back.
  encode(w, NodeId::numeric(488));
  RequestHeader h;
  h.authentication_token = token_;
  encode(w, h);
  encode(w, std::int32_t{0});
  EXPECT_EQ(raw<ReadResponse>(std::move(w).take()).error(), status::BadServiceUnsupported);
  EXPECT_TRUE(read_time());
  EXPECT_EQ(request<ReadResponse>(ReadRequest{}).error(), status::BadNothingToDo);
  // With the in-process session the table held two. This create makes three; the next needs room
  // and pushes out the session without a channel.
  ASSERT_TRUE(create());
  ASSERT_TRUE(create());
  // session_ still points to the removed object, so its token can be read to show that the table
  // no longer knows it.
  EXPECT_EQ(core_->sessions.find(session_->authentication_token), nullptr);
  // The three sessions left all belong to the live channel, so none gives way and the new one is
  // refused.
  const auto refused = create();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), status::BadTooManySessions);
}

}  // namespace
