// The secure channel and the session against the server-role harness on loopback.
#include <gtest/gtest.h>

#include <asio/experimental/awaitable_operators.hpp>
#include <functional>

#include "harness/session_end.hpp"
#include "korv_test/ua_run.hpp"
#include "korv_test/ua_script_server.hpp"
#include "ua/codec/message.hpp"
#include "ua/service_result.hpp"
#include "ua/session.hpp"

namespace ua_test {
namespace {

using namespace ua;
using namespace std::chrono_literals;

// Runs a client SecureChannel or a whole Session against a scripted server on a loopback port,
// with both ends on one io_context, and checks error texts, statuses and what still works
// afterwards. A test builds the io_context and the server, installs a script, and then lets `run`
// drive its coroutine. The script sees a request first: returning true means it has dealt with it,
// even by staying silent, while false leaves the answer to the harness. Scripts and coroutines
// capture the test's locals by reference, so those locals have to outlive `run`. Channel tests
// read through `Client`, and session tests take events in order, Connecting before Connected.
ReadRequest read_of(std::size_t nodes) {
  ReadRequest r;
  for (std::size_t i = 0; i < nodes; ++i) {
    ReadValueId id;
    id.node_id = NodeId(2, String("Var" + std::to_string(i)));
    id.attribute_id = 13;
    r.nodes_to_read.push_back(id);
  }
  return r;
}

// A client channel on the harness, and a Read through it checked like a service call.
struct Client {
  std::shared_ptr<SecureChannel> channel;
  // Sends one Read and returns either the decoded response or the channel's own error, unchanged.
  // A timeout, an abort or a closed connection therefore reaches the test with the text and side
  // the channel gave it.
  asio::awaitable<std::expected<ReadResponse, Error>> read(std::size_t nodes, std::uint32_t timeout_ms = 5000) {
    auto req = read_of(nodes);
    // The handle has to be set before encoding, because the encoded body carries it. The same
    // value goes to `decode_response` below, which can then tell an answer meant for another
    // request.
    req.request_header.request_handle = channel->next_request_handle();
    // The one timeout is used twice: here as the hint the server can read, and in `request` as the
    // time the client itself waits.
    req.request_header.timeout_hint = timeout_ms;
    auto body = encode_message(req);
    auto raw = co_await channel->request(std::move(body), timeout_ms);
    if (!raw) co_return std::unexpected(raw.error());
    co_return decode_response<ReadResponse>(raw->body, req.request_header.request_handle, "ReadRequest",
                                            ExtensionRegistry::standard());
  }
};

// Returned by value, so a test can tighten the buffer or the limits on its own copy before the
// channel is opened with it.
ChannelSettings client_settings(const ScriptServer& server) {
  ChannelSettings s;
  s.endpoint_url = server.url();
  s.request_timeout_ms = 5000;
  return s;
}

// Opens a channel that is expected to succeed. A failure is recorded and the client is still
// returned, since GoogleTest's ASSERT macros use a plain `return`, which a coroutine does not
// allow. `server` is held by reference and must outlive the awaitable.
asio::awaitable<Client> open_client(ScriptServer& server, ChannelSettings s) {
  // Taking the executor of the running coroutine puts the channel on the io_context that also
  // drives the server, so one `run` moves both ends.
  auto executor = co_await asio::this_coro::executor;
  Client c;
  c.channel = std::make_shared<SecureChannel>(executor, s, make_policy_none());
  const EndpointAddress address{"127.0.0.1", server.port(), ""};
  auto opened = co_await c.channel->open(address);
  EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error().message());
  co_return c;
}

// A ReadResponse of about `bytes` bytes: one ByteString result.
ReadResponse big_answer(const SecureChannel::Message& m, std::size_t bytes) {
  ReadResponse r;
  // The request's own handle is echoed, so a refusal of this answer comes from its size or its
  // request id and not from a handle mismatch.
  r.response_header.request_handle = request_header_of(m).request_handle;
  DataValue v;
  v.value = Variant(BuiltinType::ByteString, ByteString(std::vector<std::uint8_t>(bytes, 0x5A)));
  r.results.push_back(v);
  return r;
}

TEST(ScriptedServer, OpensTheChannelAndReadsWithManyRequestsInFlight) {
  asio::io_context io;
  ScriptServer server(io);
  run(io, [&]() -> asio::awaitable<void> {
    auto c = co_await open_client(server, client_settings(server));
    EXPECT_EQ(c.channel->channel_id(), 1u);
    EXPECT_EQ(c.channel->token_id(), 1u);
    using namespace asio::experimental::awaitable_operators;
    // `&&` starts both reads and resumes when both are done. Each failure is a value in its
    // `expected`, not an exception, so one failed read does not cancel the other. The different
    // sizes, 3 and 5, would show answers handed to the wrong request.
    auto [a, b] = co_await (c.read(3) && c.read(5));
    CO_ASSERT_TRUE(a && b);
    EXPECT_EQ(a->results.size(), 3u);
    EXPECT_EQ(b->results.size(), 5u);
    co_await c.channel->close();
  });
}

TEST(ScriptedServer, AnErrorMessageGivesItsStatusAndReason) {
  asio::io_context io;
  ScriptServer server(io);
  server.set_script([](SecureChannel& ch, std::uint32_t, const SecureChannel::Message&) {
    // An Error message concerns the connection and carries no request id. The read under way fails
    // with its status and reason, and the channel is closed afterwards, unlike with the abort of a
    // single response.
    ch.send_error(0x80AB0000, "no such thing");
    return true;
  });
  run(io, [&]() -> asio::awaitable<void> {
    auto c = co_await open_client(server, client_settings(server));
    auto r = co_await c.read(1);
    CO_ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "Bad_InvalidArgument: the server sent Error: no such thing");
    EXPECT_EQ(r.error().side, ErrorSide::Peer) << "the server reported it";
    EXPECT_FALSE(c.channel->is_open());
  });
}

TEST(ScriptedServer, AnAbortChunkFailsOnlyItsRequest) {
  asio::io_context io;
  ScriptServer server(io);
  int seen = 0;
  server.set_script([&](SecureChannel& ch, std::uint32_t id, const SecureChannel::Message&) {
    // Only the first request is aborted. Later ones return false and get the harness's normal
    // answer, which is how the second read can show that the channel survived.
    if (++seen != 1) return false;
    ch.send_abort(id, 0x80B90000, "the answer is too large");
    return true;
  });
  run(io, [&]() -> asio::awaitable<void> {
    auto c = co_await open_client(server, client_settings(server));
    auto first = co_await c.read(1);
    CO_ASSERT_FALSE(first);
    EXPECT_EQ(first.error().message(), "Bad_ResponseTooLarge: the server aborted the response: the answer is too large");
    EXPECT_EQ(first.error().side, ErrorSide::Peer);
    // An abort names one request id, so the failure stays with that request and the connection is
    // kept.
    EXPECT_TRUE(c.channel->is_open());
    auto second = co_await c.read(2);
    CO_ASSERT_TRUE(second) << second.error().message();
    EXPECT_EQ(second->results.size(), 2u);
  });
}

TEST(ScriptedServer, SilenceGivesBadTimeoutAndTheLateAnswerIsDropped) {
  asio::io_context io;
  ScriptServer server(io);
  std::optional<std::pair<std::uint32_t, SecureChannel::Message>> held;
  server.set_script([&](SecureChannel&, std::uint32_t id, const SecureChannel::Message& m) {
    // The first request is stored and reported as handled, so no answer leaves. Once `held` is
    // filled, later requests fall through to the harness.
    if (held) return false;
    // The id and a copy of the message are kept, because the answer is built only after the client
    // has given up.
    held.emplace(id, m);
    return true;
  });
  run(io, [&]() -> asio::awaitable<void> {
    auto c = co_await open_client(server, client_settings(server));
    const auto start = std::chrono::steady_clock::now();
    auto r = co_await c.read(1, 300);
    const auto took = std::chrono::steady_clock::now() - start;
    CO_ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "Bad_Timeout: no response within 300 ms");
    // The lower bound proves that the full 300 ms were waited. The upper one leaves 300 ms of
    // slack for a slow machine while still catching a fall back to the 5000 ms default.
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 600ms);
    // The late answer arrives and nobody takes it; the channel goes on.
    auto req = decode_message_body<ReadRequest>(held->second.body, read_message_type(held->second.body).body_start);
    // Sent from outside the script under the original request id, so the client receives a
    // well-formed answer whose request has already timed out.
    respond(*server.channel(), held->first, ScriptServer::read_answer(*req));
    auto next = co_await c.read(4);
    CO_ASSERT_TRUE(next) << next.error().message();
    EXPECT_EQ(next->results.size(), 4u);
    // Zero shows that the timed-out request gave up its entry and that the late answer did not
    // leave one behind.
    EXPECT_EQ(c.channel->pending_count(), 0u);
  });
}

TEST(ScriptedServer, AResponseOverTheLimitsIsRefusedBeforeItIsHeld) {
  struct Case {
    std::uint32_t max_message_size;
    std::uint32_t max_chunk_count;
    std::size_t answer_bytes;
    std::string message;
  };
  // In both cases the other limit is 0, meaning none. With 8192-byte chunks and 24 bytes of
  // headers a chunk carries 8168 bytes of body. Eight chunks make 65344, within 65536, and the
  // ninth would make 73512, the figure in the text. The 50000-byte answer needs seven chunks, so
  // the fifth is the one over the limit of 4.
  const Case cases[] = {
      {65536, 0, 200000, "Bad_TcpMessageTooLarge: the message of 73512 bytes exceeds the limit of 65536 bytes"},
      {0, 4, 50000, "Bad_EncodingLimitsExceeded: the message has more than 4 chunks"},
  };
  for (const auto& k : cases) {
    asio::io_context io;
    ServerChannelOptions faulty;
    // A server that honours the limits the client announced would not send such a message at all,
    // so the harness has to be told to ignore them for the client's own check to be reached.
    faulty.ignore_peer_limits = true;
    ScriptServer server(io, faulty);
    int seen = 0;
    server.set_script([&](SecureChannel& ch, std::uint32_t id, const SecureChannel::Message& m) {
      // Only the first answer is oversized; the read after it has to succeed on the same
      // connection.
      if (++seen != 1) return false;
      respond(ch, id, big_answer(m, k.answer_bytes));
      return true;
    });
    run(io, [&]() -> asio::awaitable<void> {
      auto s = client_settings(server);
      s.receive_buffer_size = 8192;
      s.max_message_size = k.max_message_size;
      s.max_chunk_count = k.max_chunk_count;
      auto c = co_await open_client(server, s);
      std::size_t most_held = 0;
      // The tap samples the stored bytes as chunks pass, which catches a peak that would be gone
      // by the time the read returns.
      c.channel->set_tap([&](const TapChunk&) { most_held = std::max(most_held, c.channel->held_bytes()); });
      auto r = co_await c.read(1);
      CO_ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message(), k.message);
      // With a size limit, the stored bytes must stay within it. In the case without one the bound
      // comes from the chunk count: 4 chunks of 8192 are 32768 bytes, and the four bodies kept are
      // 32672.
      EXPECT_LE(most_held, k.max_message_size ? k.max_message_size : 4u * 8192u);
      // The rest of the refused message is skipped and the channel goes on.
      auto next = co_await c.read(2);
      CO_ASSERT_TRUE(next) << next.error().message();
    });
  }
}

TEST(ScriptedServer, AChunkOverTheReceiveBufferClosesTheConnection) {
  asio::io_context io;
  ScriptServer server(io);
  server.set_script([](SecureChannel& ch, std::uint32_t, const SecureChannel::Message&) {
    // The size field is little-endian: 0x28, 0x23 is 0x2328, which is 9000. The vector is then
    // resized to match, so the header tells the truth and only the client's buffer of 8192 is
    // exceeded.
    std::vector<std::uint8_t> chunk = {'M', 'S', 'G', 'F', 0x28, 0x23, 0, 0};  // 9000 bytes
    chunk.resize(9000);
    ch.send_raw(chunk);
    return true;
  });
  run(io, [&]() -> asio::awaitable<void> {
    auto s = client_settings(server);
    s.receive_buffer_size = 8192;
    auto c = co_await open_client(server, s);
    auto r = co_await c.read(1);
    CO_ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(),
              "Bad_TcpMessageTooLarge: a chunk of 9000 bytes exceeds the receive buffer of 8192 bytes");
    // The chunk is refused from its header, before its body is read, and the channel ends there.
    // This differs from a message over the message limits, whose remaining chunks are skipped.
    EXPECT_FALSE(c.channel->is_open());
  });
}

TEST(ScriptedServer, AnUnknownMessageTypeClosesTheConnection) {
  asio::io_context io;
  ScriptServer server(io);
  server.set_script([](SecureChannel& ch, std::uint32_t, const SecureChannel::Message&) {
    // The size of 8 is right for a bare header, which leaves the type as the one thing wrong with
    // this chunk.
    ch.send_raw({'X', 'Y', 'Z', 'F', 8, 0, 0, 0});
    return true;
  });
  run(io, [&]() -> asio::awaitable<void> {
    auto c = co_await open_client(server, client_settings(server));
    auto r = co_await c.read(1);
    CO_ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "Bad_TcpMessageTypeInvalid: `XYZ` is not a UA TCP message type");
  });
}

TEST(ScriptedServer, AnAcknowledgeWithASmallBufferIsRefused) {
  asio::io_context io;
  ServerChannelOptions options;
  options.ack_receive_buffer = 4096;
  ScriptServer server(io, options);
  run(io, [&]() -> asio::awaitable<void> {
    auto executor = co_await asio::this_coro::executor;
    // The channel is made by hand because `open_client` would record the refused open as a test
    // failure.
    auto ch = std::make_shared<SecureChannel>(executor, client_settings(server), make_policy_none());
    const EndpointAddress address{"127.0.0.1", server.port(), ""};
    auto opened = co_await ch->open(address);
    CO_ASSERT_FALSE(opened);
    // The refusal comes out of `open` itself, with both the offered value, 4096, and the minimum,
    // 8192, in the text.
    EXPECT_EQ(opened.error().message(),
              "Bad_CommunicationError: the server's Acknowledge is not valid: receive buffer 4096 is below 8192");
  });
}

TEST(ScriptedServer, AClosedSocketFailsEveryPendingRequest) {
  asio::io_context io;
  ScriptServer server(io);
  int seen = 0;
  server.set_script([&](SecureChannel& ch, std::uint32_t, const SecureChannel::Message&) {
    // The first two requests are swallowed and the connection is dropped at the third, so all
    // three are still waiting when the socket closes. Dropping at the first would leave the other
    // two untested as pending requests.
    if (++seen == 3) ch.drop(Error{status::BadConnectionClosed, "test"});
    return true;
  });
  run(io, [&]() -> asio::awaitable<void> {
    auto c = co_await open_client(server, client_settings(server));
    using namespace asio::experimental::awaitable_operators;
    auto [a, b, d] = co_await (c.read(1) && c.read(1) && c.read(1));
    for (auto* r : {&a, &b, &d}) {
      CO_ASSERT_FALSE(*r);
      // The client reports the closed connection in its own words; the reason "test" given to
      // `drop` on the server's side does not appear.
      EXPECT_EQ(r->error().message(), "Bad_ConnectionClosed: the server closed the connection");
      EXPECT_EQ(r->error().side, ErrorSide::Peer);
    }
  });
}

TEST(ScriptedServer, AResponseForAnUnknownRequestIdIsDroppedUnheld) {
  asio::io_context io;
  ScriptServer server(io);
  server.set_script([](SecureChannel& ch, std::uint32_t id, const SecureChannel::Message& m) {
    auto req = decode_message_body<ReadRequest>(m.body, read_message_type(m.body).body_start);
    // A stray answer in several chunks under a request id nobody waits for, then the real one.
    respond(ch, id + 1000, big_answer(m, 30000));
    // The real answer has to go second. The read returns as soon as it arrives, so stray chunks
    // sent after it might not reach the tap in time to be counted.
    respond(ch, id, ScriptServer::read_answer(*req));
    return true;
  });
  run(io, [&]() -> asio::awaitable<void> {
    auto s = client_settings(server);
    s.receive_buffer_size = 8192;
    auto c = co_await open_client(server, s);
    std::size_t most_held = 0;
    int stray_chunks = 0;
    c.channel->set_tap([&](const TapChunk& t) {
      // Sampled at sent and received chunks alike, so stray bytes that were stored would show at
      // the latest when the tap sees the next chunk.
      most_held = std::max(most_held, c.channel->held_bytes());
      if (t.direction == TapDirection::Received && t.chunk_type == 'C') ++stray_chunks;
    });
    auto r = co_await c.read(3);
    CO_ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->results.size(), 3u);
    // At 8168 body bytes per chunk, the stray answer of a little over 30000 bytes takes four
    // chunks: three of type 'C' and a final 'F', which is not counted here.
    EXPECT_GE(stray_chunks, 3);
    // Even a single stored stray chunk would make this nonzero. An answer to an unknown id is
    // dropped chunk by chunk and not collected first and thrown away at the end.
    EXPECT_EQ(most_held, 0u);
  });
}

TEST(ScriptedServer, SequenceNumbersRollOverInBothDirections) {
  asio::io_context io;
  ChannelSettings server_settings;
  // Each side numbers what it sends, so the server needs this start as well as the client;
  // otherwise only one direction would reach the wrap.
  server_settings.first_sequence_number = 4'294'966'270u;
  ScriptServer server(io, {}, server_settings);
  std::vector<std::uint32_t> sent, received;
  run(io, [&]() -> asio::awaitable<void> {
    auto s = client_settings(server);
    s.first_sequence_number = 4'294'966'270u;
    auto c = co_await open_client(server, s);
    // Set after the open, so the OPN exchange is not recorded. A chunk without a sequence number
    // would be noted as 0 and break the comparison below.
    c.channel->set_tap([&](const TapChunk& t) {
      (t.direction == TapDirection::Sent ? sent : received).push_back(t.sequence_number.value_or(0));
    });
    for (int i = 0; i < 4; ++i) {
      auto r = co_await c.read(1);
      CO_ASSERT_TRUE(r) << r.error().message();
    }
  });
  // The OPN exchange took 4,294,966,270 in each direction.
  const std::vector<std::uint32_t> expected = {4'294'966'271u, 1, 2, 3};
  // Four reads of one chunk each way give four numbers: 4,294,966,271 is the last before the wrap,
  // then counting restarts at 1. The channel is not closed inside the test, since a close message
  // would add a number.
  EXPECT_EQ(sent, expected);
  EXPECT_EQ(received, expected);
}

TEST(ScriptedServer, RequestIdsAndHandlesWrapAndSkipZero) {
  asio::io_context io;
  ScriptServer server(io);
  std::vector<std::uint32_t> ids, handles;
  server.set_script([&](SecureChannel& ch, std::uint32_t id, const SecureChannel::Message& m) {
    const auto tid = read_message_type(m.body);
    auto req = decode_message_body<ReadRequest>(m.body, tid.body_start);
    // Anything but a readable ReadRequest is left to the harness, so the lists hold the reads
    // alone.
    if (tid.id != ReadRequest::binary_encoding_id || !req) return false;
    ids.push_back(id);
    handles.push_back(req->request_header.request_handle);
    respond(ch, id, ScriptServer::read_answer(*req));
    return true;
  });
  run(io, [&]() -> asio::awaitable<void> {
    auto c = co_await open_client(server, client_settings(server));
    // Set after the open, which has used up ids of its own. The counters move before they are
    // used: from 0xFFFFFFFE the first read gets 0xFFFFFFFF, the next skips 0 and gets 1, and the
    // third gets 2.
    c.channel->set_counters(0xFFFFFFFEu, 0xFFFFFFFEu);
    for (int i = 0; i < 3; ++i) {
      auto r = co_await c.read(1);
      CO_ASSERT_TRUE(r) << r.error().message();
    }
  });
  const std::vector<std::uint32_t> expected = {0xFFFFFFFFu, 1, 2};
  EXPECT_EQ(ids, expected);
  EXPECT_EQ(handles, expected);
}

TEST(ScriptedServer, AWrongRequestHandleIsRefused) {
  asio::io_context io;
  ScriptServer server(io);
  server.set_script([](SecureChannel& ch, std::uint32_t id, const SecureChannel::Message& m) {
    // The session also sends requests to create, activate and close itself. These must reach the
    // harness, or the session would not get as far as the read.
    if (read_message_type(m.body).id != ReadRequest::binary_encoding_id) return false;
    auto req = decode_message_body<ReadRequest>(m.body, read_message_type(m.body).body_start);
    auto answer = ScriptServer::read_answer(*req);
    // The request id stays right, so the answer is delivered to the waiting read, and only the
    // handle inside the response header disagrees.
    answer.response_header.request_handle += 1;
    respond(ch, id, answer);
    return true;
  });
  run(io, [&]() -> asio::awaitable<void> {
    ClientConfig config;
    auto session = Session::create(io, config, server.endpoint());
    CO_ASSERT_TRUE(session) << session.error().message();
    auto e1 = co_await session->next_event();
    auto e2 = co_await session->next_event();
    // Both events are checked for presence before either is dereferenced.
    CO_ASSERT_TRUE(e1 && e2);
    EXPECT_EQ(e1->kind, SessionEvent::Kind::Connecting);
    CO_ASSERT_EQ(e2->kind, SessionEvent::Kind::Connected) << e2->error.message();
    auto r = co_await session->read(read_of(1));
    CO_ASSERT_FALSE(r);
    EXPECT_EQ(r.error().status, status::BadUnknownResponse);
    // Only part of the detail is compared, as the rest of the text is not what this test fixes.
    EXPECT_NE(r.error().detail.find("answers request handle"), std::string::npos) << r.error().detail;
    co_await session->disconnect();
    CO_ASSERT_TRUE(co_await expect_end(*session, status::Good, true));
  });
  // Looked at after `run` has returned. The last request the server saw being CloseSession shows
  // that the refused answer left the session able to close itself in the regular way.
  EXPECT_EQ(server.seen().back(), CloseSessionRequest::binary_encoding_id);
}

// A connected session on the harness, for the service checks.
asio::awaitable<std::optional<Session>> connected_session(asio::io_context& io, const ScriptServer& server) {
  ClientConfig config;
  auto session = Session::create(io, config, server.endpoint());
  EXPECT_TRUE(session) << (session ? "" : session.error().message());
  // This coroutine returns a value, so failures are recorded with EXPECT and passed on as an empty
  // optional, on which the caller has to stop.
  if (!session) co_return std::nullopt;
  (void)co_await session->next_event();
  // The event before this one, Connecting, is taken and ignored. Events come in order, so this one
  // tells whether the connect succeeded.
  auto connected = co_await session->next_event();
  EXPECT_TRUE(connected && connected->kind == SessionEvent::Kind::Connected);
  if (!connected || connected->kind != SessionEvent::Kind::Connected) co_return std::nullopt;
  co_return std::move(*session);
}

TEST(ScriptedServer, AnswersThatAreNotTheReadResponseGiveTheirTexts) {
  using Answer = std::function<void(SecureChannel&, std::uint32_t, const ReadRequest&)>;
  struct Case {
    const char* name;
    Answer answer;
    std::string message;  // the whole message, or its start when it ends in ": "
  };
  const Case cases[] = {
      {"a ServiceFault",
       [](SecureChannel& ch, std::uint32_t id, const ReadRequest& req) {
         // A fault has the same handle as the request, so it is accepted as that request's answer
         // and its status becomes the error.
         ServiceFault f;
         f.response_header.request_handle = req.request_header.request_handle;
         f.response_header.service_result = 0x80340000;
         respond(ch, id, f);
       },
       "Bad_NodeIdUnknown: the server refused the ReadRequest"},
      {"a bad ServiceResult",
       [](SecureChannel& ch, std::uint32_t id, const ReadRequest& req) {
         // The body is a complete ReadResponse with results. The bad status in its header alone
         // must make the read fail, without the results being handed out.
         auto r = ScriptServer::read_answer(req);
         r.response_header.service_result = 0x80100000;
         respond(ch, id, r);
       },
       "Bad_TooManyOperations: the server refused the ReadRequest"},
      {"a response of another type",
       [](SecureChannel& ch, std::uint32_t id, const ReadRequest& req) {
         BrowseResponse b;
         b.response_header.request_handle = req.request_header.request_handle;
         respond(ch, id, b);
       },
       "Bad_UnknownResponse: expected ReadResponse, got BrowseResponse"},
      {"a response cut short",
       [](SecureChannel& ch, std::uint32_t id, const ReadRequest& req) {
         // The message is encoded first and then loses its last 5 bytes. The type id and the
         // response header sit at the front and survive, so the failure comes from decoding the
         // body. It goes out through `send`, because `respond` takes a message and not bytes.
         auto bytes = encode_message(ScriptServer::read_answer(req));
         bytes.resize(bytes.size() - 5);
         (void)ch.send(MessageType::Message, id, bytes);
       },
       "Bad_DecodingError: the ReadResponse cannot be decoded: "},
  };
  // A new io_context and server for each case keep one odd answer from affecting the next case;
  // SCOPED_TRACE names the case in a failure.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    asio::io_context io;
    ScriptServer server(io);
    server.set_script([&](SecureChannel& ch, std::uint32_t id, const SecureChannel::Message& m) {
      const auto tid = read_message_type(m.body);
      if (tid.id != ReadRequest::binary_encoding_id) return false;
      auto req = decode_message_body<ReadRequest>(m.body, tid.body_start);
      if (!req) return false;
      k.answer(ch, id, *req);
      return true;
    });
    run(io, [&]() -> asio::awaitable<void> {
      auto session = co_await connected_session(io, server);
      CO_ASSERT_TRUE(session);
      auto r = co_await session->read(read_of(2));
      CO_ASSERT_FALSE(r);
      // The decoder adds its own position and reason after the colon, so for such a case only the
      // start is compared, and the size check then makes sure that something follows.
      if (k.message.ends_with(": ")) {
        EXPECT_TRUE(r.error().message().starts_with(k.message)) << r.error().message();
        EXPECT_GT(r.error().message().size(), k.message.size()) << "the text says where decoding stopped";
      } else {
        EXPECT_EQ(r.error().message(), k.message);
      }
      // The session goes on.
      EXPECT_TRUE(session->is_connected());
      co_await session->disconnect();
    });
  }
}

TEST(ScriptedServer, ARefusedSessionGivesTheServersStatus) {
  // The same status is returned at two stages. In the second round CreateSession is answered
  // normally, since the script declines it, and only ActivateSession is refused; the expected text
  // names the step.
  for (const auto refused : {CreateSessionRequest::binary_encoding_id, ActivateSessionRequest::binary_encoding_id}) {
    asio::io_context io;
    ScriptServer server(io);
    server.set_script([&](SecureChannel& ch, std::uint32_t id, const SecureChannel::Message& m) {
      if (read_message_type(m.body).id != refused) return false;
      ServiceFault f;
      f.response_header.request_handle = request_header_of(m).request_handle;
      f.response_header.service_result = 0x80560000;
      respond(ch, id, f);
      return true;
    });
    run(io, [&]() -> asio::awaitable<void> {
      auto session = Session::create(io, ClientConfig{}, server.endpoint());
      CO_ASSERT_TRUE(session);
      (void)co_await session->next_event();
      auto failed = co_await session->next_event();
      CO_ASSERT_TRUE(failed);
      EXPECT_EQ(failed->kind, SessionEvent::Kind::ReconnectFailed);
      EXPECT_EQ(failed->retry_in_ms, 0u);  // a first connect is not retried
      EXPECT_EQ(failed->error.message(), refused == CreateSessionRequest::binary_encoding_id
                                             ? "Bad_TooManySessions: the server refused CreateSession"
                                             : "Bad_TooManySessions: the server refused ActivateSession");
      // The refusal ends the session, with the same status the server sent, 0x80560000, that the
      // event before it reported.
      CO_ASSERT_TRUE(co_await expect_end(*session, 0x80560000u, false));
    });
  }
}

TEST(ScriptedServer, ALostConnectionEndsTheSessionWithItsStatus) {
  asio::io_context io;
  ScriptServer server(io);
  run(io, [&]() -> asio::awaitable<void> {
    ClientConfig config;
    // With reconnecting off, the loss is final: the ConnectionLost event announces no retry, and
    // the end of the session follows with the same status.
    config.reconnect = false;
    auto session = Session::create(io, config, server.endpoint());
    CO_ASSERT_TRUE(session);
    (void)co_await session->next_event();
    auto connected = co_await session->next_event();
    CO_ASSERT_TRUE(connected && connected->kind == SessionEvent::Kind::Connected);
    // Stopped only after Connected has been seen, so the test covers the loss of a working session
    // and not a failed first connect.
    server.stop();
    auto lost = co_await session->next_event();
    CO_ASSERT_TRUE(lost);
    EXPECT_EQ(lost->kind, SessionEvent::Kind::ConnectionLost);
    EXPECT_EQ(lost->error.message(), "Bad_ConnectionClosed: the server closed the connection");
    EXPECT_EQ(lost->error.side, ErrorSide::Peer);
    EXPECT_EQ(lost->retry_in_ms, 0u);  // reconnect is off
    CO_ASSERT_TRUE(co_await expect_end(*session, status::BadConnectionClosed, false));
  });
}

TEST(ScriptedServer, ASessionChecksItsEndpointWithoutIo) {
  asio::io_context io;
  ScriptServer server(io);
  auto endpoint = server.endpoint();
  endpoint.security_policy_uri = String("http://opcfoundation.org/UA/SecurityPolicy#Aes512");
  // `io` is not run anywhere in this test, so the refusal has to come straight from `create`, from
  // the endpoint description alone.
  auto a = Session::create(io, ClientConfig{}, endpoint);
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error().message(),
            "Bad_SecurityPolicyRejected: the stack does not speak SecurityPolicy http://opcfoundation.org/UA/SecurityPolicy#Aes512");
  // Taken afresh from the server to undo the changed policy; otherwise the second `create` would
  // be refused for the same reason as the first.
  endpoint = server.endpoint();
  endpoint.user_identity_tokens.clear();
  auto b = Session::create(io, ClientConfig{}, endpoint);
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().message(), "Bad_IdentityTokenInvalid: the endpoint offers no Anonymous user token policy");
}

}  // namespace
}  // namespace ua_test
