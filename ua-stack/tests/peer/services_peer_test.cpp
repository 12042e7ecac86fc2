// Write, Call and HistoryRead against node-opcua, with node-opcua's own client reading back
// what was written and the processed history it computes.
#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <nlohmann/json.hpp>
#include <sstream>

#include "korv_test/ua_run.hpp"
#include "peer/peer_session.hpp"
#include "peer/peer_support.hpp"
#include "ua/numeric_range.hpp"
#include "ua/types/data_value.hpp"

namespace ua_test {
namespace {

using namespace ua;
using namespace std::chrono_literals;

// One server for the whole program, with the array, the method and an hour of history.
class Plant : public ::testing::Environment {
 public:
  // Null until SetUp runs and again after TearDown, and not null but possibly not ready in
  // between. PLANT_OR_FAIL therefore checks both before a test uses it.
  static OwnServer* server;
  // Both stay empty when the server did not start or printed no "history" word. The two history
  // tests assert that first is not empty before they turn the texts into times.
  static std::string first, last;  // the prefilled history's ends, ISO text
  void SetUp() override {
    // A server that fails to start is kept instead of deleted, so that each test can print its log
    // through PLANT_OR_FAIL.
    server = new OwnServer({"--int32-array", "--method-add", "--history", "3600", "--children", "10"});
    if (!server->ready()) return;
    std::istringstream out(server->output());
    std::string word;
    // Reads the output word by word: after the word "history" the next two words are taken as the
    // ends, and all other words are skipped.
    while (out >> word)
      if (word == "history") out >> first >> last;
  }
  void TearDown() override {
    delete server;
    server = nullptr;
  }
};
OwnServer* Plant::server = nullptr;
std::string Plant::first, Plant::last;
// Registration happens while static objects are initialised, before main can run the tests.
// googletest takes ownership of the Plant, so nothing here deletes it; the variable exists only to
// make the call happen.
[[maybe_unused]] auto* const plant = ::testing::AddGlobalTestEnvironment(new Plant);

// A macro and not a function, because ASSERT_TRUE has to return from the test itself and because
// url and io are declared in the test's own scope. The last declaration lacks its semicolon, which
// the use supplies.
#define PLANT_OR_FAIL()                                                         \
  ASSERT_TRUE(Plant::server && Plant::server->ready()) << (Plant::server ? Plant::server->log() : ""); \
  const std::string url = url_of(Plant::server->port());                        \
  asio::io_context io

// Yields nullopt when the server offers no None endpoint, so each caller asserts on the result
// before using the session.
asio::awaitable<std::optional<Session>> plant_session(asio::io_context& io, const std::string& url) {
  auto endpoint = co_await endpoint_of(url, "None", MessageSecurityMode::None);
  if (!endpoint) co_return std::nullopt;
  ClientConfig config;
  co_return co_await connected_session(io, config, *endpoint);
}

WriteRequest write_of(NodeId node, std::string range, Variant value) {
  WriteRequest w;
  WriteValue v;
  v.node_id = std::move(node);
  v.attribute_id = 13;
  // An empty range text stands for a write of the whole value, as for the ReadOnly variable below.
  v.index_range = range.empty() ? String() : String(range);
  DataValue dv;
  dv.value = std::move(value);
  v.value = dv;
  w.nodes_to_write.push_back(std::move(v));
  return w;
}

// Each number first becomes a scalar Variant, then make_array joins them into one: {7, 8, 9} gives
// a single Variant holding three Int32 elements.
Variant int32s(const std::vector<std::int32_t>& values) {
  std::vector<Variant> elements;
  for (auto v : values) elements.emplace_back(BuiltinType::Int32, v);
  return *make_array(BuiltinType::Int32, elements);
}

TEST(PeerServices, AWriteOfARangeLandsWhereNodeOpcuaReadsIt) {
  PLANT_OR_FAIL();
  run(io, [&]() -> asio::awaitable<void> {
    auto session = co_await plant_session(io, url);
    CO_ASSERT_TRUE(session);
    auto range = NumericRange::parse("1:3");
    CO_ASSERT_TRUE(range);
    // The range is sent as the parsed object's own text, so parsing "1:3" and writing it out again
    // are covered too. Both ends are included, so it takes exactly three values.
    auto w = write_of(NodeId(2, String("Arr")), range->text(), int32s({7, 8, 9}));
    auto r = co_await session->write(std::move(w));
    CO_ASSERT_TRUE(r) << r.error().message();
    CO_ASSERT_EQ(r->results.size(), 1u);
    EXPECT_EQ(r->results[0], status::Good) << status_name(r->results[0]);

    // The read-only variable refuses, and results come back in request order.
    auto both = write_of(NodeId(2, String("ReadOnly")), "", Variant(BuiltinType::Double, 1.0));
    // The second write is built as a request of its own and its only entry is moved over, so one
    // call carries a write that must fail and one that must succeed. The call as a whole still
    // succeeds; the refusal shows only in results[0].
    auto again = write_of(NodeId(2, String("Arr")), "0", int32s({0}));
    both.nodes_to_write.push_back(again.nodes_to_write[0]);
    auto refused = co_await session->write(std::move(both));
    CO_ASSERT_TRUE(refused) << refused.error().message();
    CO_ASSERT_EQ(refused->results.size(), 2u);
    EXPECT_TRUE(is_bad(refused->results[0])) << status_name(refused->results[0]);
    EXPECT_EQ(refused->results[1], status::Good) << status_name(refused->results[1]);
    co_await session->disconnect();
  }, 60s);
  // Read in a separate process after the session has closed, so the values come from the server
  // and not from this client. Index 0 holds the 0 of the second write, indexes 1 to 3 hold 7, 8
  // and 9, and the rest is untouched. With exceptions off, bad JSON gives a discarded value, which
  // the next line catches.
  const auto read = nlohmann::json::parse(node_script("ua-read.mjs", {url, "ns=2;s=Arr"}), nullptr, false);
  ASSERT_FALSE(read.is_discarded());
  EXPECT_EQ(read["value"], nlohmann::json::parse("[0,7,8,9,4,5,6,7,8,9]")) << read.dump();
  EXPECT_EQ(read["dataType"], "Int32");
}

// Without braced lists at the call: GCC 12 mishandles initializer lists inside coroutine bodies.
CallRequest add_of(std::vector<std::int32_t> args) {
  CallRequest c;
  CallMethodRequest m;
  m.object_id = NodeId(2, String("Methods"));
  m.method_id = NodeId(2, String("Methods.Add"));
  for (auto a : args) m.input_arguments.push_back(Variant(BuiltinType::Int32, a));
  c.methods_to_call.push_back(std::move(m));
  return c;
}
CallRequest add_of(std::int32_t a, std::int32_t b) {
  std::vector<std::int32_t> args(2);
  args[0] = a;
  args[1] = b;
  return add_of(std::move(args));
}
// Builds on the two-argument call and adds one argument more than Add takes, for the refusal in
// the test below.
CallRequest add_of(std::int32_t a, std::int32_t b, std::int32_t c) {
  auto call = add_of(a, b);
  call.methods_to_call[0].input_arguments.push_back(Variant(BuiltinType::Int32, c));
  return call;
}

// Follows only forward references of the property type. The caller picks a property by its browse
// name, so the result mask has to ask for that field.
BrowseRequest properties_of(NodeId node) {
  BrowseRequest b;
  BrowseDescription d;
  d.node_id = std::move(node);
  d.browse_direction = BrowseDirection::Forward;
  d.reference_type_id = NodeId::numeric(46);  // HasProperty
  d.include_subtypes = true;
  d.result_mask = 0x3F;
  b.nodes_to_browse.push_back(std::move(d));
  return b;
}

TEST(PeerServices, AddIsCalledAndItsArgumentsDecode) {
  PLANT_OR_FAIL();
  run(io, [&]() -> asio::awaitable<void> {
    auto session = co_await plant_session(io, url);
    CO_ASSERT_TRUE(session);
    auto sum = co_await session->call_methods(add_of(2, 3));
    CO_ASSERT_TRUE(sum) << sum.error().message();
    CO_ASSERT_EQ(sum->results.size(), 1u);
    const auto& result = sum->results[0];
    EXPECT_EQ(result.status_code, status::Good) << status_name(result.status_code);
    CO_ASSERT_EQ(result.input_argument_results.size(), 2u);
    EXPECT_EQ(result.input_argument_results[0], status::Good);
    EXPECT_EQ(result.input_argument_results[1], status::Good);
    CO_ASSERT_EQ(result.output_arguments.size(), 1u);
    EXPECT_EQ(result.output_arguments[0], Variant(BuiltinType::Int32, std::int32_t{5}));

    // The surplus argument does not fail the service call: the response arrives as usual and the
    // error is in the status of that one method's result.
    auto three = co_await session->call_methods(add_of(2, 3, 4));
    CO_ASSERT_TRUE(three) << three.error().message();
    CO_ASSERT_EQ(three->results.size(), 1u);
    EXPECT_EQ(three->results[0].status_code, 0x80E50000u) << status_name(three->results[0].status_code);

    auto props = co_await session->browse(properties_of(NodeId(2, String("Methods.Add"))));
    CO_ASSERT_TRUE(props) << props.error().message();
    CO_ASSERT_EQ(props->results.size(), 1u);
    // The node id of the property is found by browsing, so the test does not depend on how the
    // server numbers it. It stays empty if no reference has that name.
    std::optional<NodeId> inputs;
    for (const auto& ref : props->results[0].references)
      if (ref.browse_name.name.str() == "InputArguments") inputs = ref.node_id;
    CO_ASSERT_TRUE(inputs) << "Add has no InputArguments property";
    auto value = co_await session->read(read_one(*inputs));
    CO_ASSERT_TRUE(value) << value.error().message();
    CO_ASSERT_TRUE(value->results.at(0).value);
    const auto& args = value->results[0].value->values;
    CO_ASSERT_EQ(args.size(), 2u);
    // The property's value is an array with one extension object per argument. as<Argument>()
    // gives null when the body was not decoded into that type, so each step is asserted before the
    // pointer is used.
    for (std::size_t i = 0; i < 2; ++i) {
      const auto* e = std::get_if<ExtensionObject>(&args[i]);
      CO_ASSERT_TRUE(e);
      const auto* a = e->as<Argument>();
      CO_ASSERT_TRUE(a) << "argument " << i << " did not decode";
      EXPECT_EQ(a->name.str(), i == 0 ? "a" : "b");
      EXPECT_EQ(a->data_type, NodeId::numeric(6));  // Int32
    }
    co_await session->disconnect();
  }, 60s);
}

// 100 ns ticks since 1601 from an ISO text "2026-12-27T05:59:13.000Z".
DateTime ticks_of(const std::string& iso) {
  // Parsing stops after the seconds, so ".000Z" is left unread and a fraction would be dropped.
  // timegm reads the fields as UTC whatever the machine's time zone. 11,644,473,600 is the number
  // of seconds from 1601 to 1970: "1970-01-01T00:00:00.000Z" gives 0 seconds and so
  // 116,444,736,000,000,000 ticks.
  std::tm tm{};
  std::istringstream in(iso);
  in >> std::get_time(&tm, "%Y-%m-%dT%H:%M:%S");
  const auto seconds = static_cast<std::int64_t>(timegm(&tm));
  return (seconds + 11644473600LL) * 10'000'000;
}

// Every page repeats the same node and time span; only the continuation point differs. An empty
// point starts a new read, the point of the previous answer goes on from there, and release set to
// true gives the point back instead of fetching data.
HistoryReadRequest raw_read(DateTime start, DateTime end, ByteString continuation, bool release) {
  HistoryReadRequest h;
  ReadRawModifiedDetails d;
  d.start_time = start;
  d.end_time = end;
  d.num_values_per_node = 1000;
  h.history_read_details = ExtensionObject::from(d);
  h.timestamps_to_return = TimestampsToReturn::Source;
  h.release_continuation_points = release;
  HistoryReadValueId node;
  node.node_id = NodeId(2, String("Hist.Level"));
  node.continuation_point = std::move(continuation);
  h.nodes_to_read.push_back(std::move(node));
  return h;
}

TEST(PeerServices, ARawReadPagesThroughAnHourWithContinuationPoints) {
  PLANT_OR_FAIL();
  ASSERT_FALSE(Plant::first.empty()) << Plant::server->output();
  const DateTime start = ticks_of(Plant::first), end = ticks_of(Plant::last);
  run(io, [&]() -> asio::awaitable<void> {
    auto session = co_await plant_session(io, url);
    CO_ASSERT_TRUE(session);
    std::vector<DateTime> times;
    std::vector<std::size_t> pages;
    ByteString continuation;
    int reads = 0;
    // The first read has no continuation point, so the condition can only be tested after it. An
    // empty point in the answer ends the paging, and the limit of 10 reads stops the loop if the
    // server never sends one.
    do {
      auto r = co_await session->history_read(raw_read(start, end, continuation, false));
      ++reads;
      CO_ASSERT_TRUE(r) << r.error().message();
      CO_ASSERT_EQ(r->results.size(), 1u);
      const auto& result = r->results[0];
      CO_ASSERT_FALSE(is_bad(result.status_code)) << status_name(result.status_code);
      const auto* data = result.history_data.as<HistoryData>();
      CO_ASSERT_TRUE(data) << "the body stayed raw";
      pages.push_back(data->data_values.size());
      // A value without a source timestamp is recorded as 0, which then fails the checks of the
      // ends or of the order below.
      for (const auto& v : data->data_values) times.push_back(v.source_timestamp.value_or(0));
      continuation = result.continuation_point;
    } while (continuation.size() != 0 && reads < 10);
    EXPECT_EQ(reads, 4);
    // 3,600 values at no more than 1,000 per page make three full pages and one of 600, hence four
    // reads.
    EXPECT_EQ(pages, (std::vector<std::size_t>{1000, 1000, 1000, 600}));
    CO_ASSERT_EQ(times.size(), 3600u);
    EXPECT_EQ(times.front(), start);
    EXPECT_EQ(times.back(), end);
    // Strictly rising times show that no value was repeated or swapped where one page ends and the
    // next begins.
    for (std::size_t i = 1; i < times.size(); ++i)
      if (times[i] <= times[i - 1]) co_return ADD_FAILURE() << "out of order or repeated at " << i;

    // Releasing the point of a first page is answered Good.
    auto first = co_await session->history_read(raw_read(start, end, ByteString(), false));
    CO_ASSERT_TRUE(first) << first.error().message();
    // One page cannot hold the 3,600 values, so the first answer must carry a point that can be
    // released.
    auto point = first->results.at(0).continuation_point;
    CO_ASSERT_TRUE(point.size() != 0);
    auto released = co_await session->history_read(raw_read(start, end, point, true));
    CO_ASSERT_TRUE(released) << released.error().message();
    CO_ASSERT_EQ(released->results.size(), 1u);
    EXPECT_EQ(released->results[0].status_code, status::Good) << status_name(released->results[0].status_code);
    co_await session->disconnect();
  }, 120s);
}

TEST(PeerServices, AProcessedAverageMatchesNodeOpcuasOwn) {
  PLANT_OR_FAIL();
  ASSERT_FALSE(Plant::first.empty()) << Plant::server->output();
  const DateTime start = ticks_of(Plant::first), end = ticks_of(Plant::last);
  // Filled inside the coroutine and compared after it has finished. Each entry pairs the
  // interval's value, empty if there is none, with its status.
  std::vector<std::pair<std::optional<double>, StatusCode>> ours;
  run(io, [&]() -> asio::awaitable<void> {
    auto session = co_await plant_session(io, url);
    CO_ASSERT_TRUE(session);
    HistoryReadRequest h;
    ReadProcessedDetails d;
    d.start_time = start;
    d.end_time = end;
    // In milliseconds, and the same interval that is handed to ua-history.mjs as "60000" below;
    // the two must change together.
    d.processing_interval = 60'000;
    d.aggregate_type.push_back(NodeId::numeric(2342));  // Average
    // What node-opcua's client asks for by default.
    d.aggregate_configuration.use_server_capabilities_defaults = true;
    d.aggregate_configuration.treat_uncertain_as_bad = true;
    d.aggregate_configuration.percent_data_bad = 100;
    d.aggregate_configuration.percent_data_good = 100;
    h.history_read_details = ExtensionObject::from(d);
    h.timestamps_to_return = TimestampsToReturn::Both;
    HistoryReadValueId node;
    node.node_id = NodeId(2, String("Hist.Level"));
    h.nodes_to_read.push_back(std::move(node));
    auto r = co_await session->history_read(std::move(h));
    CO_ASSERT_TRUE(r) << r.error().message();
    CO_ASSERT_EQ(r->results.size(), 1u);
    const auto* data = r->results[0].history_data.as<HistoryData>();
    CO_ASSERT_TRUE(data);
    for (const auto& v : data->data_values) {
      std::optional<double> value;
      // Anything that is not a double is left empty, which matches a null in the script's JSON. A
      // missing status counts as Good.
      if (v.value && v.value->get<double>()) value = *v.value->get<double>();
      ours.emplace_back(value, v.status.value_or(status::Good));
    }
    co_await session->disconnect();
  }, 60s);
  const auto theirs = nlohmann::json::parse(
      node_script("ua-history.mjs", {url, "ns=2;s=Hist.Level", Plant::first, Plant::last, "Average", "60000"}),
      nullptr, false);
  ASSERT_FALSE(theirs.is_discarded());
  const auto& values = theirs["values"];
  // One hour in steps of 60 s gives 60 intervals. The second size check has to be an ASSERT,
  // because the loop indexes both lists with the same i.
  EXPECT_EQ(ours.size(), 60u);
  ASSERT_EQ(ours.size(), values.size()) << theirs.dump();
  for (std::size_t i = 0; i < ours.size(); ++i) {
    SCOPED_TRACE("interval " + std::to_string(i));
    EXPECT_EQ(ours[i].second, values[i]["statusCode"].get<StatusCode>());
    if (values[i]["value"].is_null()) {
      EXPECT_FALSE(ours[i].first);
    } else {
      ASSERT_TRUE(ours[i].first);
      // Compared exactly, without a tolerance: both averages must be the same double.
      EXPECT_EQ(*ours[i].first, values[i]["value"].get<double>());
    }
  }
}

}  // namespace
}  // namespace ua_test
