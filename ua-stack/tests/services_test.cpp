// Index ranges, checked arrays, the Write, Call and HistoryRead answers, and the session's life
// (keep-alive, reconnection, the reconnect switch) against the server-role harness.
#include <gtest/gtest.h>

#include <asio/experimental/awaitable_operators.hpp>
#include <functional>

#include "harness/session_end.hpp"
#include "korv_test/ua_connected.hpp"
#include "korv_test/ua_run.hpp"
#include "korv_test/ua_script_server.hpp"
#include "session/lifecycle.hpp"
#include "ua/codec/binary_reader.hpp"
#include "ua/codec/binary_writer.hpp"
#include "ua/codec/message.hpp"
#include "ua/numeric_range.hpp"
#include "ua/session.hpp"
#include "ua/types/data_value.hpp"
#include "ua/types/extension_registry.hpp"

namespace ua_test {
namespace {

using namespace ua;
using namespace std::chrono_literals;
using Kind = SessionEvent::Kind;
using Clock = std::chrono::steady_clock;

// A range is decimal numbers with no sign and no space, one dimension per comma, and a pair must
// rise strictly. So "2:2" is refused and the single index has to be written "2". 4294967296 is
// 2^32, one more than a 32-bit bound can hold.
TEST(NumericRangeText, RefusesEverythingButTheExactForm) {
  for (const char* text : {"", "a", "1:", ":3", "3:1", "2:2", "-1", "4294967296", "1:3,", " 1", ",", "1::3", "+1"}) {
    auto r = NumericRange::parse(text);
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error().status, status::BadIndexRangeInvalid) << text;
    // The detail quotes the whole input, not the dimension at fault, so "1:3," is reported with
    // its trailing comma.
    EXPECT_EQ(r.error().detail, "`" + std::string(text) + "` is not a NumericRange");
  }
}

// A single index is stored with both bounds equal, as {0, 0} for "0". text() has to fold equal
// bounds back into one number, because "0:0" would be refused when parsed again. 4294967295 is the
// largest bound that fits.
TEST(NumericRangeText, ReadsEachDimensionAndWritesItBack) {
  using D = NumericRange::Dimension;
  const std::pair<const char*, std::vector<D>> cases[] = {
      {"0", {{0, 0}}},
      {"1:3", {{1, 3}}},
      {"0:1,2:3", {{0, 1}, {2, 3}}},
      {"1,2", {{1, 1}, {2, 2}}},
      {"7:4294967295", {{7, 4294967295u}}},
  };
  for (const auto& [text, dims] : cases) {
    auto r = NumericRange::parse(text);
    ASSERT_TRUE(r) << text << ": " << r.error().message();
    EXPECT_EQ(r->dimensions, dims) << text;
    EXPECT_EQ(r->text(), text);
    // Parsing the written text again shows that text() produces a form parse() accepts, and that
    // no dimension is lost on the way.
    auto again = NumericRange::parse(r->text());
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *r);
  }
}

// Element i holds the value i, and each element is a scalar Variant that carries its own Double
// type, which is what make_array compares.
std::vector<Variant> doubles(std::size_t n) {
  std::vector<Variant> out;
  for (std::size_t i = 0; i < n; ++i) out.emplace_back(BuiltinType::Double, static_cast<double>(i));
  return out;
}

TEST(CheckedArray, ChecksTheDimensionsFirstThenEachElement) {
  // Both faults at once: the dimensions are judged first.
  auto mixed = doubles(5);
  // Element 2 has the wrong type, and the list has 5 elements where 2 x 3 asks for 6. The first
  // call must report the count; the second, without dimensions, gets as far as the type.
  mixed[2] = Variant(BuiltinType::Int32, std::int32_t{4});
  auto both = make_array(BuiltinType::Double, mixed, std::vector<std::uint32_t>{2, 3});
  ASSERT_FALSE(both);
  EXPECT_EQ(both.error().message(), "Bad_InvalidArgument: dimensions 2 x 3 make 6 elements, the array has 5");

  auto typed = make_array(BuiltinType::Double, mixed);
  ASSERT_FALSE(typed);
  EXPECT_EQ(typed.error().message(), "Bad_InvalidArgument: element 2 is Int32, the array holds Double");

  // DateTime and Int64 share one C++ type; the element's own type tells them apart.
  auto times = make_array(BuiltinType::DateTime, {Variant(BuiltinType::Int64, std::int64_t{1})});
  ASSERT_FALSE(times);
  EXPECT_EQ(times.error().detail, "element 0 is Int64, the array holds DateTime");

  // Passing an empty dimension list differs from passing none. One element with {} is refused
  // here, while the empty array with {} is accepted at the end of this test.
  auto empty_dims = make_array(BuiltinType::Double, doubles(1), std::vector<std::uint32_t>{});
  ASSERT_FALSE(empty_dims);
  EXPECT_EQ(empty_dims.error().status, status::BadInvalidArgument);

  auto matrix = make_array(BuiltinType::Double, doubles(6), std::vector<std::uint32_t>{2, 3});
  ASSERT_TRUE(matrix) << matrix.error().message();
  EXPECT_TRUE(matrix->is_array);
  EXPECT_EQ(matrix->type, BuiltinType::Double);
  EXPECT_EQ(matrix->values.size(), 6u);
  // Dimensions are given as unsigned numbers and kept in the Variant as signed ones, hence the
  // other element type in the comparison.
  EXPECT_EQ(matrix->dimensions, (std::vector<std::int32_t>{2, 3}));

  // An empty list passes the element check whatever the type, and has product 0.
  EXPECT_TRUE(make_array(BuiltinType::StatusCode, {}));
  // 0 x 4 makes 0 elements, which agrees with the empty list, so a zero dimension is not an error
  // in itself.
  EXPECT_TRUE(make_array(BuiltinType::StatusCode, {}, std::vector<std::uint32_t>{0, 4}));
  EXPECT_TRUE(make_array(BuiltinType::StatusCode, {}, std::vector<std::uint32_t>{}));
}

// Builds the bytes a server would send, then decodes them with the standard registry. The bodies
// go in as raw bytes and must come out as typed Argument objects.
TEST(MethodArguments, InputArgumentsDecodeIntoArguments) {
  // As a server sends the InputArguments property: an array of ExtensionObjects with raw bodies.
  std::vector<Scalar> bodies;
  for (const char* name : {"a", "b"}) {
    Argument a;
    a.name = String(name);
    a.data_type = NodeId::numeric(6);
    a.value_rank = -1;
    a.description.text = String(std::string("the ") + name);
    ExtensionObject e;
    // The type id names the binary encoding of Argument, not the data type. It is the key by which
    // the decoder can tell what the raw body holds.
    e.type_id = NodeId::numeric(Argument::binary_encoding_id);
    e.encoding = ExtensionObject::Encoding::Binary;
    e.raw = ByteString(encode_to_bytes(a));
    bodies.emplace_back(std::move(e));
  }
  DataValue value;
  value.value = Variant::array(BuiltinType::ExtensionObject, std::move(bodies));
  const auto wire = encode_to_bytes(value);

  const auto& registry = ExtensionRegistry::standard();
  // The reader gets the registry by pointer and consults it while decoding. The check on
  // as<Argument>() below fails if a body was left as raw bytes.
  BinaryReader r(wire, &registry);
  DataValue back;
  decode(r, back);
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_TRUE(back.value);
  ASSERT_EQ(back.value->values.size(), 2u);
  const char* names[] = {"a", "b"};
  for (std::size_t i = 0; i < 2; ++i) {
    // get_if gives null when the element holds another alternative, so a wrong element type fails
    // the assertion instead of throwing.
    const auto* e = std::get_if<ExtensionObject>(&back.value->values[i]);
    ASSERT_TRUE(e);
    const auto* a = e->as<Argument>();
    ASSERT_TRUE(a) << "element " << i << " stayed raw";
    EXPECT_EQ(a->name.str(), names[i]);
    EXPECT_EQ(a->data_type, NodeId::numeric(6));
    EXPECT_EQ(a->value_rank, -1);
    EXPECT_TRUE(a->array_dimensions.empty());
  }
}

// The harness overload takes the config by reference. Awaiting it here, rather than returning its
// awaitable, keeps the local config alive in this coroutine's frame until the connection is made.
asio::awaitable<std::optional<Session>> connected(asio::io_context& io, const ScriptServer& server) {
  const ClientConfig config;
  co_return co_await connected(io, server, config);
}

// A Read of one node, which the harness answers.
ReadRequest one_read() {
  // The string node id in namespace 2 keeps this read apart from the keep-alive: is_keep_alive
  // looks for numeric node 2259, with the same attribute 13. Tests can therefore send it without
  // adding to their keep-alive count.
  ReadRequest r;
  ReadValueId id;
  id.node_id = NodeId(2, String("x"));
  id.attribute_id = 13;
  r.nodes_to_read.push_back(id);
  return r;
}

// The script stores the body of each request it sees and answers three services itself; returning
// false leaves the rest, such as creating the session, to the harness. The calls run one after
// another, so requests.back() is the request whose answer has just arrived.
TEST(Services, WriteCallAndHistoryReadCarryTheirResults) {
  asio::io_context io;
  ScriptServer server(io);
  std::vector<std::vector<std::uint8_t>> requests;
  server.set_script([&](SecureChannel& ch, std::uint32_t id, const SecureChannel::Message& m) {
    const auto tid = read_message_type(m.body);
    const auto handle = request_header_of(m).request_handle;
    requests.push_back(m.body);
    if (tid.id == WriteRequest::binary_encoding_id) {
      WriteResponse r;
      r.response_header.request_handle = handle;
      // One good and one bad code under a good service result. The call as a whole must succeed
      // and hand the bad code over in its place in the results.
      r.results = Array<StatusCode>({status::Good, 0x803B0000});
      respond(ch, id, r);
      return true;
    }
    if (tid.id == CallRequest::binary_encoding_id) {
      CallResponse r;
      r.response_header.request_handle = handle;
      // Two methods are called but one result goes back. The test expects the call to succeed with
      // that one result, so the client passes on what the server sent.
      CallMethodResult result;
      result.input_argument_results = Array<StatusCode>({status::Good, status::Good});
      result.output_arguments.push_back(Variant(BuiltinType::Int32, std::int32_t{5}));
      r.results.push_back(result);
      respond(ch, id, r);
      return true;
    }
    if (tid.id == HistoryReadRequest::binary_encoding_id) {
      HistoryReadResponse r;
      r.response_header.request_handle = handle;
      HistoryReadResult result;
      result.continuation_point = ByteString(std::vector<std::uint8_t>{1, 2, 3});
      HistoryData data;
      DataValue v;
      v.value = Variant(BuiltinType::Double, 1.5);
      data.data_values.push_back(v);
      result.history_data = ExtensionObject::from(data);
      r.results.push_back(result);
      HistoryReadResult empty;
      // A zero-length continuation point is not a null one: the binary encoding writes length 0
      // for the first and -1 for the second. The checks on results[1] below make sure the
      // difference survives decoding.
      empty.continuation_point = ByteString(std::vector<std::uint8_t>{});
      r.results.push_back(empty);
      respond(ch, id, r);
      return true;
    }
    return false;
  });
  run(io, [&]() -> asio::awaitable<void> {
    auto session = co_await connected(io, server);
    CO_ASSERT_TRUE(session);

    WriteRequest w;
    for (int i = 0; i < 2; ++i) {
      WriteValue v;
      v.node_id = NodeId(2, String("Arr"));
      v.attribute_id = 13;
      // "1:3" spans three elements while the value below has one. Both must reach the server as
      // given, which the comparison with sent_write confirms.
      v.index_range = String("1:3");
      DataValue dv;
      dv.value = *make_array(BuiltinType::Int32, {Variant(BuiltinType::Int32, std::int32_t{7})});
      v.value = dv;
      w.nodes_to_write.push_back(v);
    }
    // The copy is taken before the call, so the comparison does not depend on what write() does
    // with the request object.
    const auto sent_write = w.nodes_to_write;
    auto wr = co_await session->write(w);
    CO_ASSERT_TRUE(wr) << wr.error().message();
    EXPECT_EQ(wr->results, (Array<StatusCode>({status::Good, 0x803B0000})));
    // body_start is the offset just past the message's type id, where the request's own fields
    // begin. Decoding from 0 would read the type id as part of the header.
    auto seen_write = decode_message_body<WriteRequest>(requests.back(), read_message_type(requests.back()).body_start);
    CO_ASSERT_TRUE(seen_write);
    EXPECT_EQ(seen_write->nodes_to_write, sent_write);

    CallRequest c;
    CallMethodRequest null_args, empty_args;
    null_args.object_id = NodeId(2, String("Methods"));
    null_args.method_id = NodeId(2, String("Methods.Add"));
    null_args.input_arguments = Array<Variant>::null_array();
    empty_args = null_args;
    // A default-constructed Array is empty but not null. The two requests differ in nothing else,
    // and the server's side must still see one null and one empty argument list.
    empty_args.input_arguments = Array<Variant>();
    c.methods_to_call = {null_args, empty_args};
    auto cr = co_await session->call_methods(c);
    CO_ASSERT_TRUE(cr) << cr.error().message();
    CO_ASSERT_EQ(cr->results.size(), 1u);
    EXPECT_EQ(cr->results[0].output_arguments[0], Variant(BuiltinType::Int32, std::int32_t{5}));
    auto seen_call = decode_message_body<CallRequest>(requests.back(), read_message_type(requests.back()).body_start);
    CO_ASSERT_TRUE(seen_call);
    CO_ASSERT_EQ(seen_call->methods_to_call.size(), 2u);
    EXPECT_TRUE(seen_call->methods_to_call[0].input_arguments.is_null);
    EXPECT_FALSE(seen_call->methods_to_call[1].input_arguments.is_null);

    HistoryReadRequest h;
    ReadRawModifiedDetails raw;
    raw.num_values_per_node = 1000;
    h.history_read_details = ExtensionObject::from(raw);
    h.release_continuation_points = true;
    HistoryReadValueId node;
    node.node_id = NodeId(2, String("Hist.Level"));
    node.continuation_point = ByteString(std::vector<std::uint8_t>{9});
    h.nodes_to_read.push_back(node);
    auto hr = co_await session->history_read(h);
    CO_ASSERT_TRUE(hr) << hr.error().message();
    CO_ASSERT_EQ(hr->results.size(), 2u);
    EXPECT_EQ(hr->results[0].continuation_point.bytes(), (std::vector<std::uint8_t>{1, 2, 3}));
    const auto* data = hr->results[0].history_data.as<HistoryData>();
    CO_ASSERT_TRUE(data);
    EXPECT_EQ(data->data_values.size(), 1u);
    EXPECT_FALSE(hr->results[1].continuation_point.is_null());
    EXPECT_EQ(hr->results[1].continuation_point.size(), 0u);
    auto seen_history =
        decode_message_body<HistoryReadRequest>(requests.back(), read_message_type(requests.back()).body_start);
    CO_ASSERT_TRUE(seen_history);
    EXPECT_TRUE(seen_history->release_continuation_points);
    EXPECT_TRUE(seen_history->history_read_details.as<ReadRawModifiedDetails>());
    co_await session->disconnect();
  });
}

// Each case answers a CallRequest in a way the client must turn into an error, with a fresh server
// and session so that one case cannot affect the next.
TEST(Services, RefusedAndWrongAnswersGiveTheLandedTexts) {
  struct Case {
    const char* name;
    std::function<void(SecureChannel&, std::uint32_t, std::uint32_t handle)> answer;
    std::string message;  // its start
  };
  const Case cases[] = {
      {"a bad ServiceResult",
       [](SecureChannel& ch, std::uint32_t id, std::uint32_t handle) {
         CallResponse r;
         r.response_header.request_handle = handle;
         // The response has the expected type and decodes well; the bad service result in its
         // header alone makes the call fail. The message names the request that was refused.
         r.response_header.service_result = 0x80100000;
         respond(ch, id, r);
       },
       "Bad_TooManyOperations: the server refused the CallRequest"},
      {"another type",
       [](SecureChannel& ch, std::uint32_t id, std::uint32_t handle) {
         // Request id and handle are the right ones, so the answer reaches the waiting call and
         // the type is the one thing that does not fit.
         WriteResponse r;
         r.response_header.request_handle = handle;
         respond(ch, id, r);
       },
       "Bad_UnknownResponse: expected CallResponse, got WriteResponse"},
      {"cut short",
       [](SecureChannel& ch, std::uint32_t id, std::uint32_t handle) {
         CallResponse r;
         r.response_header.request_handle = handle;
         r.results.push_back(CallMethodResult{});
         auto body = encode_message(r);
         // The response ends in an array length of four bytes. Taking 3 away leaves one byte of
         // it, so decoding runs out of data at the very end.
         body.resize(body.size() - 3);
         (void)ch.send(MessageType::Message, id, body);
       },
       "Bad_DecodingError: the CallResponse cannot be decoded: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    asio::io_context io;
    ScriptServer server(io);
    server.set_script([&](SecureChannel& ch, std::uint32_t id, const SecureChannel::Message& m) {
      if (read_message_type(m.body).id != CallRequest::binary_encoding_id) return false;
      c.answer(ch, id, request_header_of(m).request_handle);
      return true;
    });
    run(io, [&]() -> asio::awaitable<void> {
      auto session = co_await connected(io, server);
      CO_ASSERT_TRUE(session);
      // An empty request is enough, as the scripted answers look at its id and handle and not at
      // its content.
      CallRequest request;
      auto r = co_await session->call_methods(request);
      CO_ASSERT_FALSE(r);
      // Only the start is compared, because the decoding case ends in ": " followed by the
      // decoder's own text.
      EXPECT_TRUE(r.error().message().starts_with(c.message)) << r.error().message();
      co_await session->disconnect();
    });
  }
}

// Recognises the keep-alive by its shape: a Read of exactly one node, numeric 2259, attribute 13.
// A body that cannot be decoded counts as no keep-alive.
bool is_keep_alive(const SecureChannel::Message& m) {
  const auto tid = read_message_type(m.body);
  if (tid.id != ReadRequest::binary_encoding_id) return false;
  auto req = decode_message_body<ReadRequest>(m.body, tid.body_start);
  return req && req->nodes_to_read.size() == 1 && req->nodes_to_read[0].node_id == NodeId::numeric(2259) &&
         req->nodes_to_read[0].attribute_id == 13;
}

// Three phases on one session: idle, where keep-alive reads must appear; busy, where they must
// not; and silent, where an unanswered one must end the connection.
TEST(KeepAlive, AnIdleSessionReadsTheServerStateAndASilentServerIsLost) {
  asio::io_context io;
  ScriptServer server(io);
  server.set_revised_session_timeout(900);  // keep-alive every 300 ms
  std::vector<Clock::time_point> reads;
  bool silent = false;
  server.set_script([&](SecureChannel&, std::uint32_t, const SecureChannel::Message& m) {
    if (!is_keep_alive(m)) return false;
    reads.push_back(Clock::now());
    // False lets the harness answer the read. True claims it as handled though nothing was sent,
    // which is how the server falls silent.
    return silent;
  });
  ClientConfig config;
  config.request_timeout_ms = 400;
  // With reconnection off, the loss is followed directly by the end of the stream, which the last
  // check relies on.
  config.reconnect = false;
  run(io, [&]() -> asio::awaitable<void> {
    const auto start = Clock::now();
    auto session = co_await connected(io, server, config);
    CO_ASSERT_TRUE(session);
    std::size_t taps = 0;
    // Adds 1 for each sent chunk and 0 for each received one. The tap is set after connecting, so
    // the handshake is not counted.
    session->set_tap([&](const TapChunk& c) { taps += c.direction == TapDirection::Sent; });
    co_await sleep_for(1000ms);
    // About every 300 ms while nothing else is answered.
    EXPECT_GE(reads.size(), 2u);
    EXPECT_LE(reads.size(), 4u);
    CO_ASSERT_FALSE(reads.empty());
    // start was taken before connecting, so the measured time includes the handshake and only a
    // lower bound makes sense. 280 ms leaves 20 ms for timer precision.
    EXPECT_GE(reads.front() - start, 280ms);
    EXPECT_GE(taps, reads.size()) << "keep-alive reads reach the tap";

    // Answers of the caller's own requests put the keep-alive off.
    const auto before = reads.size();
    // Eight reads with 100 ms after each cover about 800 ms, more than two keep-alive periods.
    // Were the timer not put off by each answer, the count would have grown.
    for (int i = 0; i < 8; ++i) {
      auto r = one_read();
      (void)co_await session->read(r);
      co_await sleep_for(100ms);
    }
    EXPECT_EQ(reads.size(), before);

    silent = true;
    const auto quiet = Clock::now();
    auto lost = co_await session->next_event();
    CO_ASSERT_TRUE(lost);
    EXPECT_EQ(lost->kind, Kind::ConnectionLost);
    EXPECT_EQ(lost->error.message(), "Bad_Timeout: the server did not answer the keep-alive read within 400 ms");
    const auto took = Clock::now() - quiet;
    // The last answer came up to 100 ms before: 300 ms of quiet, then the 400 ms read.
    EXPECT_GE(took, 550ms);
    EXPECT_LE(took, 1200ms);
    CO_ASSERT_TRUE(co_await expect_end(*session, status::BadTimeout, true));
  });
}

TEST(Reconnect, TheRefusalsThatEndItAndThoseThatAreRetried) {
  // True means the status ends reconnection, false that another attempt follows. 0x801A0123 is
  // 0x801A0000 with low bits set and must be judged the same, so the low 16 bits have to be
  // ignored.
  const std::pair<StatusCode, bool> cases[] = {
      {0x80130000, true},  {0x801A0000, true},  {0x80170000, true},  {0x80140000, true},  {0x80150000, true},
      {0x801F0000, true},  {0x80200000, true},  {0x80210000, true},  {0x80570000, true},  {0x80550000, true},
      {0x80830000, true},  {0x80120000, true},  {0x80160000, true},  {0x80180000, true},  {0x801A0123, true},
      {0x800A0000, false}, {0x800E0000, false}, {0x80050000, false}, {0x80860000, false}, {0x808A0000, false},
      {0x80AE0000, false}, {0x80560000, false}, {0x80230000, false}, {0x80820000, false}, {0x80250000, false},
      {0x80010000, false},
  };
  for (auto [code, ends] : cases) EXPECT_EQ(ends_reconnection(code), ends) << status_name(code);
  // These statuses ask for a new session instead of an end: 0x80250000 is also in the table above,
  // as one that does not end reconnection.
  for (StatusCode code : {0x80250000u, 0x80260000u, 0x80270000u}) EXPECT_TRUE(needs_new_session(code));
  EXPECT_FALSE(needs_new_session(0x80210000));
}

TEST(Reconnect, ADownServerIsRetriedWithDoublingPausesUpToTheLongest) {
  asio::io_context io;
  ScriptServer server(io);
  ClientConfig config;
  config.reconnect_initial_ms = 100;
  config.reconnect_max_ms = 500;
  run(io, [&]() -> asio::awaitable<void> {
    auto session = co_await connected(io, server, config);
    CO_ASSERT_TRUE(session);
    // Stopping the server cuts the connection and also leaves nothing to connect to, so each later
    // attempt fails.
    server.stop();
    auto lost = co_await session->next_event();
    CO_ASSERT_TRUE(lost && lost->kind == Kind::ConnectionLost);
    auto last = Clock::now();
    // 100 doubles to 200 and 400; the next step would be 800 and is held at 500, and stays there.
    for (int expected : {100, 200, 400, 500, 500}) {
      auto connecting = co_await session->next_event();
      CO_ASSERT_TRUE(connecting);
      EXPECT_EQ(connecting->kind, Kind::Connecting);
      auto failed = co_await session->next_event();
      CO_ASSERT_TRUE(failed);
      CO_ASSERT_EQ(failed->kind, Kind::ReconnectFailed);
      EXPECT_EQ(failed->error.status, status::BadCommunicationError) << failed->error.message();
      EXPECT_TRUE(failed->error.detail.starts_with("cannot connect to 127.0.0.1:")) << failed->error.detail;
      const auto now = Clock::now();
      // Measured from one failure to the next, so it includes the attempt itself, which is short
      // on loopback. For 200 ms the accepted window is 180 to 300 ms.
      const auto pause = std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count();
      EXPECT_GE(pause, expected * 9 / 10) << "pause " << expected;
      EXPECT_LE(pause, expected * 15 / 10) << "pause " << expected;
      last = now;
      // Meanwhile calls fail at once with the loss's status, not the last attempt's.
      auto r = one_read();
      auto read = co_await session->read(r);
      CO_ASSERT_FALSE(read);
      EXPECT_EQ(read.error(), lost->error);
    }
    // The caller's disconnect ends the pauses and the stream without error.
    co_await session->disconnect();
    CO_ASSERT_TRUE(co_await expect_end(*session, status::Good, true));
  });
}

// With Good the old session is simply activated on the new channel. The three session refusals
// lead to a new session, and the rejected identity token ends the stream.
TEST(Reconnect, ACutConnectionReactivatesTheSameSessionOrMakesANewOne) {
  for (StatusCode refusal : {status::Good, status::BadSessionIdInvalid, status::BadSessionClosed,
                             status::BadSessionNotActivated, status::BadIdentityTokenRejected}) {
    SCOPED_TRACE(std::string(status_name(refusal)));
    asio::io_context io;
    ScriptServer server(io);
    int activations = 0;
    server.set_script([&](SecureChannel& ch, std::uint32_t id, const SecureChannel::Message& m) {
      // Activation 1 belongs to the first connect, 2 follows the cut, and 3 follows the new
      // CreateSession. The counter below rises before the refusal is looked at, so it counts in
      // the Good case too.
      if (read_message_type(m.body).id != ActivateSessionRequest::binary_encoding_id) return false;
      // The first activation after the cut is refused when the case says so.
      if (++activations != 2 || refusal == status::Good) return false;
      ServiceFault f;
      f.response_header.request_handle = request_header_of(m).request_handle;
      f.response_header.service_result = refusal;
      respond(ch, id, f);
      return true;
    });
    ClientConfig config;
    config.reconnect_initial_ms = 50;
    run(io, [&]() -> asio::awaitable<void> {
      auto session = co_await connected(io, server, config);
      CO_ASSERT_TRUE(session);
      const auto first_channel = session->secure_channel_id();
      std::vector<std::pair<std::uint32_t, std::string>> sent;  // channel id, message type
      // Set after the first connect, so the list begins with the chunks of the new channel. The
      // message type is copied into a string that outlives the callback.
      session->set_tap([&](const TapChunk& c) {
        if (c.direction == TapDirection::Sent) sent.emplace_back(c.secure_channel_id, std::string(c.message_type));
      });
      const auto seen_before = server.seen().size();
      server.channel()->drop(Error{status::BadConnectionClosed, "cut"});
      auto lost = co_await session->next_event();
      CO_ASSERT_TRUE(lost && lost->kind == Kind::ConnectionLost);
      auto connecting = co_await session->next_event();
      CO_ASSERT_TRUE(connecting && connecting->kind == Kind::Connecting);
      auto result = co_await session->next_event();
      CO_ASSERT_TRUE(result);
      // Copies the requests seen since the cut now, before the read and the disconnect below add
      // their own.
      std::vector<std::uint32_t> after(server.seen().begin() + static_cast<std::ptrdiff_t>(seen_before),
                                       server.seen().end());
      if (refusal == status::BadIdentityTokenRejected) {
        EXPECT_EQ(result->kind, Kind::Ended);
        EXPECT_EQ(result->error.message(), "Bad_IdentityTokenRejected: the server refused ActivateSession");
        // The stream has ended, so there is no connection left to read from or to disconnect.
        co_return;
      }
      CO_ASSERT_EQ(result->kind, Kind::Connected) << result->error.message();
      std::vector<std::uint32_t> expected{ActivateSessionRequest::binary_encoding_id};
      if (refusal != status::Good)
        expected = {ActivateSessionRequest::binary_encoding_id, CreateSessionRequest::binary_encoding_id,
                    ActivateSessionRequest::binary_encoding_id};
      EXPECT_EQ(after, expected);
      // The same tap saw the new channel's chunks, with the new channel's id.
      CO_ASSERT_FALSE(sent.empty());
      EXPECT_EQ(sent.front().second, "HEL");
      EXPECT_NE(session->secure_channel_id(), 0u);
      // Starts at 2 because the hello and the open request go out before the server has assigned
      // the new channel its id.
      for (std::size_t i = 2; i < sent.size(); ++i) EXPECT_EQ(sent[i].first, session->secure_channel_id());
      (void)first_channel;
      auto r = one_read();
      auto read = co_await session->read(r);
      EXPECT_TRUE(read) << read.error().message();
      co_await session->disconnect();
      CO_ASSERT_TRUE(co_await expect_end(*session, status::Good, true));
    });
  }
}

TEST(Reconnect, WithTheSwitchOffALostConnectionEndsTheStream) {
  asio::io_context io;
  ScriptServer server(io);
  run(io, [&]() -> asio::awaitable<void> {
    auto session = co_await connected(io, server);
    CO_ASSERT_TRUE(session);
    // The switch is turned off on a live session, before the cut. No Connecting event may follow
    // the loss, and the end carries the status of the loss.
    session->set_reconnect(false);
    server.channel()->drop(Error{status::BadConnectionClosed, "cut"});
    auto lost = co_await session->next_event();
    CO_ASSERT_TRUE(lost && lost->kind == Kind::ConnectionLost);
    EXPECT_EQ(lost->error.status, status::BadConnectionClosed);
    CO_ASSERT_TRUE(co_await expect_end(*session, status::BadConnectionClosed, true));
  });
}

TEST(Reconnect, TurningTheSwitchOffDuringAPauseEndsTheStreamAndCallsFailAtOnce) {
  asio::io_context io;
  ScriptServer server(io);
  ClientConfig config;
  // The pause is far longer than the test should last, so the switch is sure to be turned off in
  // the middle of it.
  config.reconnect_initial_ms = 5000;
  run(io, [&]() -> asio::awaitable<void> {
    auto session = co_await connected(io, server, config);
    CO_ASSERT_TRUE(session);
    server.stop();
    auto lost = co_await session->next_event();
    CO_ASSERT_TRUE(lost && lost->kind == Kind::ConnectionLost);
    // Nothing is queued for later: a call while the connection is down fails at once.
    const auto start = Clock::now();
    auto r = one_read();
    auto read = co_await session->read(r);
    CO_ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), lost->error);
    session->set_reconnect(false);
    CO_ASSERT_TRUE(co_await expect_end(*session, lost->error.status, true));
    // Well under the 5000 ms pause: turning the switch off must wake the waiting session, not wait
    // for its timer to run out.
    EXPECT_LT(Clock::now() - start, 1000ms);
  });
}

TEST(Disconnect, ACancelledDisconnectDropsTheSocketAndLeavesNoWork) {
  using namespace asio::experimental::awaitable_operators;
  asio::io_context io;
  ScriptServer server(io);
  server.set_script([&](SecureChannel&, std::uint32_t, const SecureChannel::Message& m) {
    return read_message_type(m.body).id == CloseSessionRequest::binary_encoding_id;  // never answered
  });
  // The session is moved out of the coroutine so that it is still alive during the later checks.
  // Leftover work then cannot vanish merely because the session was destroyed.
  std::optional<Session> kept;
  Clock::time_point returned;
  run(io, [&]() -> asio::awaitable<void> {
    auto session = co_await connected(io, server);
    CO_ASSERT_TRUE(session);
    asio::steady_timer deadline(io);
    // The || operator cancels the slower side and waits for it to finish. CloseSession is not
    // answered, so the timer wins at 300 ms, and the disconnect must then yield quickly for the
    // 400 ms limit to hold.
    deadline.expires_after(300ms);
    const auto asked = Clock::now();
    (void)co_await (session->disconnect() || deadline.async_wait(asio::use_awaitable));
    returned = Clock::now();
    EXPECT_LT(returned - asked, 400ms) << "the disconnect held the caller past its deadline";
    EXPECT_FALSE(session->is_connected());
    kept = std::move(session);
  });
  // Checks that run() itself returned soon after the coroutine had its result.
  EXPECT_LT(Clock::now() - returned, 100ms);
  // The server's side of the channel still holds io work; once it is gone, nothing of ours is.
  server.stop();
  const auto start = Clock::now();
  // An io_context that has run out of work or was stopped returns from run_for at once until it is
  // restarted, which would make the check below pass without testing anything.
  io.restart();
  // run_for returns early when no work is left. A forgotten timer or socket operation would hold
  // it, for up to 2 s, and break the 500 ms limit.
  io.run_for(2s);
  EXPECT_LT(Clock::now() - start, 500ms) << "the io_context kept work after the abandoned disconnect";
}

}  // namespace
}  // namespace ua_test
