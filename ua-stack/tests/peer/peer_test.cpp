// The stack against node-opcua: discovery, a session's life, Read, Browse with continuation,
// many requests in flight, small buffers, the message tap (with tshark as a second view of the
// wire when run as root), request timeouts, channel renewal and a lost server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <signal.h>

#include <algorithm>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "harness/session_end.hpp"
#include "korv_test/ports.hpp"
#include "korv_test/ua_run.hpp"
#include "peer/peer_support.hpp"
#include "ua/codec/message.hpp"
#include "ua/discovery.hpp"
#include "ua/session.hpp"

namespace ua_test {
#ifdef UA_TEST_WITH_DISSECTOR
// Drives client sessions against a node-opcua server, either the shared one or an OwnServer that a
// test may freeze or kill. Each test runs a coroutine on its own io_context; most go through
// connect(), which picks the None endpoint, consumes the first two session events and hands over
// the session for requests and a disconnect. Taps copy what they see into locals outside the
// session, so that chunks, times and token ids can be checked once run() has returned. Where a
// LiveCapture is used, it has to start before the first connection.
std::vector<std::string> dissect_problems(const std::vector<TappedChunk>& tapped);
#endif

namespace {

using namespace ua;
using namespace std::chrono_literals;

// A fresh default configuration (kept out of the coroutine bodies, where GCC 12 mishandles
// aggregate temporaries with string member initializers).
ClientConfig defaults() { return ClientConfig(); }

std::string url_of(std::uint16_t port) { return "opc.tcp://127.0.0.1:" + std::to_string(port); }

// Attribute 13 is Value in OPC UA, so a caller that names no attribute reads the node's value.
ReadValueId value_of(NodeId id, std::uint32_t attribute = 13) {
  ReadValueId r;
  r.node_id = std::move(id);
  r.attribute_id = attribute;
  return r;
}

// A Read answers in the order of its ids, one result per entry; the tests rely on this when they
// index the results.
ReadRequest read_of(std::vector<ReadValueId> ids) {
  ReadRequest r;
  r.timestamps_to_return = TimestampsToReturn::Both;
  for (auto& id : ids) r.nodes_to_read.push_back(std::move(id));
  return r;
}
// Without a braced list: GCC 12 mishandles initializer lists inside coroutine bodies.
ReadRequest read_of(ReadValueId a) {
  std::vector<ReadValueId> v;
  v.push_back(std::move(a));
  return read_of(std::move(v));
}
ReadRequest read_of(ReadValueId a, ReadValueId b) {
  std::vector<ReadValueId> v;
  v.push_back(std::move(a));
  v.push_back(std::move(b));
  return read_of(std::move(v));
}

// Fetches the endpoints and makes a session for the None endpoint; the coroutine then waits
// for Connecting and Connected.
asio::awaitable<std::optional<Session>> connect(asio::io_context& io, std::uint16_t port, ClientConfig config,
                                                TapCallback tap = {}) {
  // Discovery uses a connection of its own before the session exists, so the tap does not see it.
  // LiveCapture::finish() matches this by keeping only the last TCP stream.
  auto endpoints = co_await fetch_endpoints(config, url_of(port));
  // EXPECT_TRUE records the failure and goes on; the plain if then leaves with nullopt. The
  // ASSERT_ macros of gtest contain a bare return, which a coroutine does not allow.
  EXPECT_TRUE(endpoints) << (endpoints ? "" : endpoints.error().message());
  if (!endpoints) co_return std::nullopt;
  std::optional<EndpointDescription> none;
  // There is no break, so the last None endpoint wins if a server lists several.
  for (const auto& e : *endpoints)
    if (e.security_mode == MessageSecurityMode::None) none = e;
  EXPECT_TRUE(none);
  if (!none) co_return std::nullopt;
  auto session = Session::create(io, config, *none);
  EXPECT_TRUE(session) << (session ? "" : session.error().message());
  if (!session) co_return std::nullopt;
  // The tap is set before the first wait on the session, so that it gets the HEL and ACK that the
  // tap test expects as its first two chunks.
  if (tap) session->set_tap(tap);
  // Exactly two events are consumed here. A test that calls next_event() later therefore starts
  // with what follows Connected, such as ConnectionLost.
  auto a = co_await session->next_event();
  auto b = co_await session->next_event();
  EXPECT_TRUE(a && a->kind == SessionEvent::Kind::Connecting);
  EXPECT_TRUE(b && b->kind == SessionEvent::Kind::Connected) << (b ? b->error.message() : "no event");
  if (!b || b->kind != SessionEvent::Kind::Connected) co_return std::nullopt;
  co_return std::move(*session);
}

// The fixture's server; the test is skipped when the fixture did not run.
#define SHARED_SERVER_OR_SKIP()                                           \
  const std::uint16_t port = shared_server_port();                        \
  if (port == 0) GTEST_SKIP() << "the ua-server fixture did not run";     \
  asio::io_context io

TEST(SharedServer, FetchEndpointsListsTheNoneEndpoint) {
  SHARED_SERVER_OR_SKIP();
  run(io, [&]() -> asio::awaitable<void> {
    auto endpoints = co_await fetch_endpoints(defaults(), url_of(port));
    CO_ASSERT_TRUE(endpoints) << endpoints.error().message();
    CO_ASSERT_FALSE(endpoints->empty());
    // front() checks the position too: the None endpoint must come first, whereas connect()
    // searches the whole list.
    const auto& e = endpoints->front();
    EXPECT_EQ(e.security_mode, MessageSecurityMode::None);
    EXPECT_EQ(e.security_policy_uri.str(), "http://opcfoundation.org/UA/SecurityPolicy#None");
    EXPECT_FALSE(e.server.application_uri.str().empty());
    bool anonymous = false;
    for (const auto& t : e.user_identity_tokens) anonymous |= t.token_type == UserTokenType::Anonymous;
    EXPECT_TRUE(anonymous);
    EXPECT_EQ(e.transport_profile_uri.str(), "http://opcfoundation.org/UA-Profile/Transport/uatcp-uasc-uabinary");

    // The ApplicationUri is the server's own: ServerArray (i=2254) starts with it.
    auto session = co_await connect(io, port, defaults());
    CO_ASSERT_TRUE(session);
    auto r = co_await session->read(read_of(value_of(NodeId::numeric(2254))));
    CO_ASSERT_TRUE(r) << r.error().message();
    const auto& v = r->results.at(0).value;
    // A missing value, a scalar or an empty array stops the test here, before values[0] is
    // touched.
    CO_ASSERT_TRUE(v && v->is_array && !v->values.empty());
    EXPECT_EQ(std::get<String>(v->values[0]).str(), e.server.application_uri.str());
    co_await session->disconnect();
  });
}

TEST(SharedServer, ASessionReadsTheClockAndTheNamespacesAndDisconnects) {
  SHARED_SERVER_OR_SKIP();
  run(io, [&]() -> asio::awaitable<void> {
    auto session = co_await connect(io, port, defaults());
    CO_ASSERT_TRUE(session);
    // In namespace 0, node 2258 is the server's CurrentTime and 2255 its NamespaceArray, so the
    // clock is results[0] and the array results[1].
    auto r = co_await session->read(read_of(value_of(NodeId::numeric(2258)), value_of(NodeId::numeric(2255))));
    CO_ASSERT_TRUE(r) << r.error().message();
    CO_ASSERT_EQ(r->results.size(), 2u);
    const auto& clock = r->results[0].value;
    CO_ASSERT_TRUE(clock && clock->type == BuiltinType::DateTime);
    const auto ticks = std::get<std::int64_t>(clock->scalar());
    // A DateTime counts ticks of 100 ns, 10,000,000 to the second, so the two clocks must be less
    // than 50,000,000 ticks or 5 s apart, in either direction.
    EXPECT_LT(std::llabs(ticks - now_as_date_time()), 5LL * 10'000'000);
    const auto& ns = r->results[1].value;
    CO_ASSERT_TRUE(ns && ns->is_array);
    bool found = false;
    // The URI has to sit at index 2, because the string node ids of these tests use namespace 2.
    // Each match overwrites found, so a match at index 3 gives false just as a missing URI does.
    for (std::size_t i = 0; i < ns->values.size(); ++i)
      if (std::get<String>(ns->values[i]).str() == "urn:korvel:test:plant") found = i == 2;
    EXPECT_TRUE(found);

    // The space and the semicolon are part of the identifier; the NodeId is built from its parts,
    // so no text form is parsed here.
    auto speed = co_await session->read(read_of(value_of(NodeId(2, String("Pump 1;Speed")))));
    CO_ASSERT_TRUE(speed) << speed.error().message();
    EXPECT_TRUE(speed->results[0].value && speed->results[0].value->type == BuiltinType::Double);

    co_await session->disconnect();
    // A disconnect the client asked for has to end the stream with Good; the test of the killed
    // server expects BadConnectionClosed instead.
    CO_ASSERT_TRUE(co_await expect_end(*session, status::Good, true));
  });
}

TEST(SharedServer, BrowseGivesTheChildrenInServerOrderOverContinuationPoints) {
  SHARED_SERVER_OR_SKIP();
  run(io, [&]() -> asio::awaitable<void> {
    auto session = co_await connect(io, port, defaults());
    CO_ASSERT_TRUE(session);
    BrowseRequest req;
    // With 2500 children and at most 1000 in each answer, one Browse and two BrowseNext calls are
    // needed: 1000 + 1000 + 500. This is the 3 that calls is compared with.
    req.requested_max_references_per_node = 1000;
    BrowseDescription d;
    d.node_id = NodeId(2, String("Folder2500"));
    d.browse_direction = BrowseDirection::Forward;
    d.reference_type_id = NodeId::numeric(33);  // HierarchicalReferences
    d.include_subtypes = true;
    // 63 sets all six bits of the result mask, so every field of a reference is asked for, among
    // them the browse name compared below.
    d.result_mask = 63;
    req.nodes_to_browse.push_back(d);
    auto first = co_await session->browse(req);
    CO_ASSERT_TRUE(first) << first.error().message();
    CO_ASSERT_EQ(first->results.size(), 1u);
    std::vector<std::string> names;
    int calls = 1;
    // Names are appended as they arrive and not sorted, so the comparison at the end also checks
    // the order across answers.
    auto take = [&](const BrowseResult& r) {
      for (const auto& ref : r.references) names.push_back(ref.browse_name.name.str());
    };
    take(first->results[0]);
    EXPECT_EQ(first->results[0].references.size(), 1000u);
    ByteString cp = first->results[0].continuation_point;
    // A null or empty continuation point means the server has no more references. The limit of 10
    // calls ends the loop even if the server keeps returning one.
    while (!cp.is_null() && cp.size() > 0 && calls < 10) {
      BrowseNextRequest next;
      next.continuation_points.push_back(cp);
      auto more = co_await session->browse_next(next);
      CO_ASSERT_TRUE(more) << more.error().message();
      ++calls;
      // at() throws on an empty result list, so the plain index on the next line is in range.
      take(more->results.at(0));
      cp = more->results[0].continuation_point;
    }
    EXPECT_EQ(calls, 3);
    CO_ASSERT_EQ(names.size(), 2500u);
    // The names count from 1 with five digits: index 0 is Child00001 and index 2499 is Child02500.
    // A reference lost or repeated between two answers would shift the names after it.
    for (std::size_t i = 0; i < names.size(); ++i) {
      char expected[32];
      std::snprintf(expected, sizeof expected, "Child%05zu", i + 1);
      EXPECT_EQ(names[i], expected);
    }
    co_await session->disconnect();
  });
}

TEST(SharedServer, FiftyReadsInFlightEachGetTheirOwnResult) {
  SHARED_SERVER_OR_SKIP();
  run(io, [&]() -> asio::awaitable<void> {
    auto session = co_await connect(io, port, defaults());
    CO_ASSERT_TRUE(session);
    // A read that fails leaves its entry empty, which cannot pass for the 0.0 expected of Var0.
    std::vector<std::optional<double>> got(50);
    int done = 0;
    for (int i = 0; i < 50; ++i) {
      // i is copied because the loop moves on while the reads are pending. co_spawn keeps the
      // lambda, and with it the captures, until its coroutine ends.
      asio::co_spawn(
          io,
          [&, i]() -> asio::awaitable<void> {
            auto r = co_await session->read(read_of(value_of(NodeId(2, String("Var" + std::to_string(i))))));
            if (r && r->results.size() == 1 && r->results[0].value) {
              if (auto* d = r->results[0].value->get<double>()) got[i] = *d;
            }
            // Failed reads count as well, so they show up as a wrong value below and not as a read
            // that never finished.
            ++done;
          },
          asio::detached);
    }
    // Waits at most 500 × 10 ms = 5 s. Each co_await hands the io_context back, which the spawned
    // reads need to make progress.
    for (int i = 0; i < 500 && done < 50; ++i) co_await sleep_for(10ms);
    CO_ASSERT_EQ(done, 50);
    // Every variable has a value of its own, so a mixed-up answer is noticed: Var7 must give 3.5
    // and Var8 must give 4.0.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(got[i], i * 0.5) << i;
    co_await session->disconnect();
  });
}

TEST(SharedServer, SmallBuffersCarryLargeRequestsAndResponses) {
  SHARED_SERVER_OR_SKIP();
  run(io, [&]() -> asio::awaitable<void> {
    ClientConfig config = defaults();
    // Both directions have to split their messages at this size: 1,000 node ids of roughly 25
    // bytes each exceed 8,192 bytes on the way out, and the 1 MiB value does on the way back.
    config.receive_buffer_size = 8192;
    config.send_buffer_size = 8192;
    auto session = co_await connect(io, port, config);
    CO_ASSERT_TRUE(session);
    std::vector<ReadValueId> ids;
    // i % 100 goes through Var0 to Var99 ten times; a repeated node still gets a result for each
    // entry, hence 1000 results.
    for (int i = 0; i < 1000; ++i) ids.push_back(value_of(NodeId(2, String("Var" + std::to_string(i % 100)))));
    auto many = co_await session->read(read_of(ids));
    CO_ASSERT_TRUE(many) << many.error().message();
    EXPECT_EQ(many->results.size(), 1000u);
    auto big = co_await session->read(read_of(value_of(NodeId(2, String("BigValue")))));
    CO_ASSERT_TRUE(big) << big.error().message();
    // The pointer stays null when the result has no value, and the assertion then stops the test
    // before size() is called.
    const auto* bytes = big->results.at(0).value ? big->results[0].value->get<ByteString>() : nullptr;
    CO_ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 1024u * 1024u);
    co_await session->disconnect();
  });
}

// On a server of its own, so that the capture on its port holds this test's connections only.
TEST(OwnServer, TheTapShowsEveryChunkBeforeItsResponseIsAwaited) {
  OwnServer server;
  ASSERT_TRUE(server.ready()) << server.log();
  asio::io_context io;
  std::vector<TappedChunk> tapped;
  int finals_received = 0;
  std::optional<LiveCapture> capture;
  // Started before any connection, so that the capture holds the stream from its first segment;
  // the comparison places the wire bytes by their relative sequence number.
  if (running_as_root()) capture.emplace(server.port());
  run(io, [&]() -> asio::awaitable<void> {
    auto tap = [&](const TapChunk& t) {
      // t.chunk is only a view, so its bytes are copied to be kept beyond the callback.
      tapped.push_back({t.direction, std::string(t.message_type), t.chunk_type, t.request_id, t.token_id,
                        t.sequence_number, std::vector<std::uint8_t>(t.chunk.begin(), t.chunk.end()), t.body_start,
                        t.body_end});
      // A response split into many chunks has one final chunk, marked F, so each answered request
      // adds exactly 1 whatever its size.
      if (t.direction == TapDirection::Received && t.chunk_type == 'F' && t.message_type == "MSG") ++finals_received;
    };
    ClientConfig config = defaults();
    config.receive_buffer_size = 8192;
    auto session = co_await connect(io, server.port(), config, tap);
    CO_ASSERT_TRUE(session);
    for (int i = 0; i < 3; ++i) {
      const int before = finals_received;
      // One large response in many chunks, then small ones.
      auto request = i == 0 ? read_of(value_of(NodeId::numeric(2258)), value_of(NodeId(2, String("BigValue"))))
                            : read_of(value_of(NodeId::numeric(2258)));
      auto r = co_await session->read(std::move(request));
      CO_ASSERT_TRUE(r) << r.error().message();
      EXPECT_EQ(finals_received, before + 1) << "the response reached its awaiter before the tap";
    }
    co_await session->disconnect();
  }, 60s);
  // 1,048,576 / 8,192 = 128, and the headers take a part of each chunk, so the bound of 100 leaves
  // room.
  ASSERT_GT(tapped.size(), 100u);  // the 1 MiB value alone comes in more than 100 chunks of 8,192 bytes
  EXPECT_EQ(tapped.front().message_type, "HEL");
  EXPECT_EQ(tapped[1].message_type, "ACK");
  // CloseSecureChannel gets no response, so the client's own CLO is the last chunk of the session.
  EXPECT_EQ(tapped.back().message_type, "CLO");
  for (const auto& t : tapped) {
    // With security mode None neither padding nor a signature follows the body, so it reaches to
    // the end of the chunk.
    EXPECT_EQ(t.body_end, t.bytes.size());
    // Only MSG and CLO carry the symmetric security header with a token id; HEL, ACK and OPN have
    // none.
    EXPECT_EQ(t.token_id.has_value(), t.message_type == "MSG" || t.message_type == "CLO");
  }
#ifdef UA_TEST_WITH_DISSECTOR
  EXPECT_EQ(dissect_problems(tapped), std::vector<std::string>{});
#endif
  // The skip comes after the checks on the tap, so a failure there still counts when the test does
  // not run as root.
  if (!capture) GTEST_SKIP() << live_capture_skip;
  // The same messages in the same order, and the tapped chunks are the wire bytes.
  EXPECT_EQ(compare_with_capture(tapped, *capture), "");
}

TEST(OwnServer, AFrozenServerGivesBadTimeoutAndItsLateAnswerIsDropped) {
  OwnServer server;
  ASSERT_TRUE(server.ready()) << server.log();
  asio::io_context io;
  std::vector<std::uint32_t> sent_ids, received_ids;
  auto tap = [&](const TapChunk& t) {
    if (t.message_type != "MSG" || !t.request_id) return;
    (t.direction == TapDirection::Sent ? sent_ids : received_ids).push_back(*t.request_id);
  };
  run(io, [&]() -> asio::awaitable<void> {
    auto session = co_await connect(io, server.port(), defaults(), tap);
    CO_ASSERT_TRUE(session);
    // A stopped process keeps its sockets open in the kernel, so the client meets silence and not
    // a closed connection.
    server.signal(SIGSTOP);
    const auto start = std::chrono::steady_clock::now();
    CallOptions quick;
    quick.timeout_ms = 1500;
    auto r = co_await session->read(read_of(value_of(NodeId::numeric(2258))), quick);
    const auto took = std::chrono::steady_clock::now() - start;
    // The last id sent is taken as that of the timed-out Read, so it has to be picked before the
    // next Read adds its own.
    const std::uint32_t late_id = sent_ids.back();
    server.signal(SIGCONT);
    CO_ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "Bad_Timeout: no response within 1500 ms");
    // The call may not give up early, and may be at most 300 ms late.
    EXPECT_GE(took, 1500ms);
    EXPECT_LE(took, 1800ms);
    // The late answer comes and is dropped: the next Read gets its own result (an array, not
    // the clock's DateTime), and the session goes on.
    auto next = co_await session->read(read_of(value_of(NodeId::numeric(2255))));
    CO_ASSERT_TRUE(next) << next.error().message();
    EXPECT_TRUE(next->results.at(0).value && next->results[0].value->is_array);
    // The tap reports the late answer although no awaiter takes it, which makes its arrival
    // visible here. The loop waits at most 200 × 10 ms = 2 s for it.
    auto arrived = [&] { return std::find(received_ids.begin(), received_ids.end(), late_id) != received_ids.end(); };
    for (int i = 0; i < 200 && !arrived(); ++i) co_await sleep_for(10ms);
    EXPECT_TRUE(arrived()) << "the server never answered the timed-out Read";
    // The Read before this one may have finished ahead of the late answer; this one is sent after
    // the wait for it, and so shows that the session still works.
    auto again = co_await session->read(read_of(value_of(NodeId::numeric(2258))));
    CO_ASSERT_TRUE(again) << again.error().message();
    EXPECT_TRUE(again->results.at(0).value && again->results[0].value->type == BuiltinType::DateTime);
    co_await session->disconnect();
  }, 60s);
}

TEST(OwnServer, TheChannelRenewsAtThreeQuartersOfItsRevisedLifetime) {
  OwnServer server;
  ASSERT_TRUE(server.ready()) << server.log();
  asio::io_context io;
  // One OPN chunk with the time the tap saw it. Both directions share one list, with sent to tell
  // them apart; bytes holds the whole chunk, headers included.
  struct Opn {
    std::chrono::steady_clock::time_point when;
    bool sent;
    std::vector<std::uint8_t> bytes;
    std::size_t body_start;
  };
  std::vector<Opn> opens;
  std::vector<std::uint32_t> msg_tokens;
  std::vector<TappedChunk> tapped;
  int failed = 0, reads = 0;
  std::optional<LiveCapture> capture;
  if (running_as_root()) capture.emplace(server.port());
  run(io, [&]() -> asio::awaitable<void> {
    ClientConfig config = defaults();
    // If the server grants the 4000 ms, a renewal is due 3000 ms after each response, so 12 s of
    // reads have room for the two renewals required below.
    config.channel_lifetime_ms = 4000;
    auto tap = [&](const TapChunk& t) {
      tapped.push_back({t.direction, std::string(t.message_type), t.chunk_type, t.request_id, t.token_id,
                        t.sequence_number, std::vector<std::uint8_t>(t.chunk.begin(), t.chunk.end()), t.body_start,
                        t.body_end});
      if (t.message_type == "OPN")
        opens.push_back({std::chrono::steady_clock::now(), t.direction == TapDirection::Sent,
                         std::vector<std::uint8_t>(t.chunk.begin(), t.chunk.end()), t.body_start});
      if (t.message_type == "MSG" && t.direction == TapDirection::Sent && t.token_id) msg_tokens.push_back(*t.token_id);
    };
    auto session = co_await connect(io, server.port(), config, tap);
    CO_ASSERT_TRUE(session);
    const auto until = std::chrono::steady_clock::now() + 12s;
    // The reads go on across the renewals, so a request that suffers from a token change is
    // counted as failed. A pause of 100 ms allows up to about 120 reads in 12 s, well above the 50
    // demanded.
    while (std::chrono::steady_clock::now() < until) {
      auto r = co_await session->read(read_of(value_of(NodeId::numeric(2258))));
      ++reads;
      if (!r) ++failed;
      co_await sleep_for(100ms);
    }
    co_await session->disconnect();
  }, 60s);
  EXPECT_EQ(failed, 0);
  EXPECT_GT(reads, 50);
  // Each OPN response carries the revised lifetime; the next request follows at 75 % of it.
  std::vector<std::pair<std::chrono::steady_clock::time_point, std::uint32_t>> responses;
  std::vector<std::chrono::steady_clock::time_point> requests;
  std::vector<std::uint32_t> tokens;
  for (const auto& o : opens) {
    if (o.sent) {
      requests.push_back(o.when);
      continue;
    }
    // The span borrows o.bytes and starts after the chunk's headers; read_message_type() then
    // tells where the response itself begins behind its type id.
    std::span<const std::uint8_t> body(o.bytes.data() + o.body_start, o.bytes.size() - o.body_start);
    auto tid = read_message_type(body);
    auto resp = decode_message_body<OpenSecureChannelResponse>(body, tid.body_start);
    // ASSERT_TRUE can be used here because this part belongs to the plain test function, not to
    // the coroutine.
    ASSERT_TRUE(resp) << resp.error();
    responses.emplace_back(o.when, resp->security_token.revised_lifetime);
    tokens.push_back(resp->security_token.token_id);
  }
  ASSERT_GE(responses.size(), 3u) << "expected at least two renewals in 12 s";
  // requests[0] opens the channel and renews nothing, so request i is paired with response i - 1.
  // A revised lifetime of 4000 ms calls for a gap of 3000 ms, give or take 150. The second bound
  // allows for requests left without a response.
  for (std::size_t i = 1; i < requests.size() && i - 1 < responses.size(); ++i) {
    const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(requests[i] - responses[i - 1].first).count();
    const double expected = responses[i - 1].second * 0.75;
    EXPECT_NEAR(static_cast<double>(gap), expected, 150.0) << "renewal " << i;
  }
  // Each renewal must bring a larger token id. The MSG chunks may repeat an id but must not go
  // back to an older one.
  for (std::size_t i = 1; i < tokens.size(); ++i) EXPECT_GT(tokens[i], tokens[i - 1]);
  for (std::size_t i = 1; i < msg_tokens.size(); ++i) EXPECT_GE(msg_tokens[i], msg_tokens[i - 1]);
  // The requests must also have moved on to the newest token; the checks above would pass if they
  // had stayed on the first.
  EXPECT_EQ(msg_tokens.back(), tokens.back());
#ifdef UA_TEST_WITH_DISSECTOR
  EXPECT_EQ(dissect_problems(tapped), std::vector<std::string>{});
#endif

  if (!capture) {
    // The renewal itself was checked on the tap; only the second view of the wire is left out.
    std::printf("%s (the tap alone was checked)\n", live_capture_skip);
    // A plain return lets the test count as passed, unlike the GTEST_SKIP of the tap test.
    return;
  }
  EXPECT_EQ(compare_with_capture(tapped, *capture), "");
  // tshark reads the same token ids: issued in the OPN responses, then used by the MSGs.
  std::vector<std::uint32_t> wire_tokens, wire_msg_tokens;
  for (const auto& m : capture->messages()) {
    if (m.issued_token_id) wire_tokens.push_back(*m.issued_token_id);
    // The same filter as the tap uses for msg_tokens, client MSG chunks with a token id, so the
    // two lists can be compared entry by entry.
    if (m.message_type == "MSG" && !m.from_server && m.token_id) wire_msg_tokens.push_back(*m.token_id);
  }
  EXPECT_EQ(wire_tokens, tokens);
  EXPECT_EQ(wire_msg_tokens, msg_tokens);
}

TEST(OwnServer, AKilledServerGivesConnectionLostAndEndsTheStream) {
  OwnServer server;
  ASSERT_TRUE(server.ready()) << server.log();
  asio::io_context io;
  run(io, [&]() -> asio::awaitable<void> {
    auto session = co_await connect(io, server.port(), defaults());
    CO_ASSERT_TRUE(session);
    // Without reconnection; with it, the stream goes on to Connecting (the lifecycle tests).
    session->set_reconnect(false);
    // SIGKILL leaves the server no chance to close the channel; the kernel closes its socket, and
    // the client has to notice the loss from that.
    server.signal(SIGKILL);
    auto lost = co_await session->next_event();
    CO_ASSERT_TRUE(lost);
    EXPECT_EQ(lost->kind, SessionEvent::Kind::ConnectionLost);
    EXPECT_EQ(lost->error.status, status::BadConnectionClosed);
    CO_ASSERT_TRUE(co_await expect_end(*session, status::BadConnectionClosed, true));
    // A Read on the ended session has to fail with the reason of the loss, not with a timeout.
    auto r = co_await session->read(read_of(value_of(NodeId::numeric(2258))));
    CO_ASSERT_FALSE(r);
    EXPECT_EQ(r.error().status, status::BadConnectionClosed);
  }, 60s);
}

TEST(OwnServer, AUserNameSessionEncryptsItsPasswordAndAWrongOneIsRefused) {
  OwnServer server({"--user", "operator:s3cret"});
  ASSERT_TRUE(server.ready()) << server.log();
  asio::io_context io;
  run(io, [&]() -> asio::awaitable<void> {
    const ClientConfig config = defaults();
    // connect() does not fit here: it passes no identity and treats anything but Connected as a
    // failure, which the second case expects.
    auto endpoints = co_await fetch_endpoints(config, url_of(server.port()));
    CO_ASSERT_TRUE(endpoints) << endpoints.error().message();
    std::optional<EndpointDescription> none;
    for (const auto& e : *endpoints)
      if (e.security_mode == MessageSecurityMode::None) none = e;
    CO_ASSERT_TRUE(none);
    const auto endpoint = *none;
    // Token types and their policies, collected only for the message shown when a session cannot
    // be created.
    std::string offered;
    for (const auto& t : endpoint.user_identity_tokens)
      offered += std::to_string(static_cast<int>(t.token_type)) + ":" + t.security_policy_uri.str() + " ";
    // Declared ahead of the loop because the taps of both sessions append to it; the search at the
    // end thus covers both passwords.
    std::vector<std::uint8_t> token_bytes;
    // Each pair is a password and whether the server is expected to accept it.
    for (const auto& [password, good] : {std::pair{"s3cret", true}, std::pair{"wrong", false}}) {
      auto identity = std::make_shared<const UserNameIdentity>("operator", password);
      auto session = Session::create(io, config, endpoint, identity);
      CO_ASSERT_TRUE(session) << session.error().message() << " offered: " << offered;
      session->set_tap([&](const TapChunk& t) {
        if (t.direction == TapDirection::Sent) token_bytes.insert(token_bytes.end(), t.chunk.begin(), t.chunk.end());
      });
      (void)co_await session->next_event();
      auto second = co_await session->next_event();
      CO_ASSERT_TRUE(second);
      if (good) {
        EXPECT_EQ(second->kind, SessionEvent::Kind::Connected) << second->error.message();
        auto r = co_await session->read(read_of(value_of(NodeId::numeric(2258))));
        EXPECT_TRUE(r);
        co_await session->disconnect();
      } else {
        // The refusal takes the place of Connected as the second event after Connecting.
        EXPECT_EQ(second->kind, SessionEvent::Kind::ReconnectFailed);
        EXPECT_EQ(second->error.detail, "the server refused ActivateSession");
      }
    }
    // The password never went out in the clear.
    const std::string wire(token_bytes.begin(), token_bytes.end());
    // The chunks of a None channel are not encrypted, so a password sent as plain text would be
    // found in these bytes.
    EXPECT_EQ(wire.find("s3cret"), std::string::npos);
    EXPECT_EQ(wire.find("wrong"), std::string::npos);
  }, 60s);
}

TEST(Connect, UnreachableAndUnresolvableServersGiveTheirTexts) {
  asio::io_context io;
  run(io, [&]() -> asio::awaitable<void> {
    // A port that was bound a moment ago and closed again: nothing listens there.
    const std::string closed = "127.0.0.1:" + std::to_string(korv_test::free_port());
    auto refused = co_await fetch_endpoints(defaults(), "opc.tcp://" + closed);
    CO_ASSERT_FALSE(refused);
    // Only the start is compared, because what follows the last colon is the reason for the
    // failure and can differ between systems.
    EXPECT_TRUE(refused.error().message().starts_with("Bad_CommunicationError: cannot connect to " + closed + ": "))
        << refused.error().message();
    auto bad = co_await fetch_endpoints(defaults(), "http://plc:4840");
    CO_ASSERT_FALSE(bad);
    // The URL is refused for its form, and the whole text can be compared.
    EXPECT_EQ(bad.error().message(), "Bad_TcpEndpointUrlInvalid: `http://plc:4840` is not an opc.tcp URL with a host");
    // The top-level name .invalid is reserved and does not resolve, so the result does not hang on
    // the names known to the local network.
    auto unknown = co_await fetch_endpoints(defaults(), "opc.tcp://plc9.invalid:4840");
    CO_ASSERT_FALSE(unknown);
    EXPECT_TRUE(unknown.error().message().starts_with("Bad_CommunicationError: cannot resolve `plc9.invalid`: "))
        << unknown.error().message();
  });
}

}  // namespace
}  // namespace ua_test
