// The engine's service calls against the stack's scripted server, for the answers node-opcua
// will not give: a Browse that never stops paging, an empty continuation point, result lists
// of the wrong length or empty.
#include <gtest/gtest.h>

#include "korv_test/temp_dir.hpp"
#include "korv_test/ua_connected.hpp"
#include "korv_test/ua_run.hpp"
#include "korv_test/ua_script_server.hpp"
#include "engine/conn/requests.hpp"
#include "stack/connect.hpp"
#include "stack/services.hpp"
#include "stack/teardown.hpp"
#include "ua/codec/message.hpp"
#include "ua/session.hpp"
#include "ua/types/extension_registry.hpp"

namespace {

using namespace opc;
using ua::SecureChannel;
using ua_test::connected;
using ua_test::respond;
using ua_test::run;
using ua_test::ScriptServer;

// The number appears in both the node id and the browse name, so a test can tell from a result
// which page a reference came from.
ua::ReferenceDescription child(int n) {
  ua::ReferenceDescription r;
  r.reference_type_id = ua::NodeId::numeric(35);
  r.is_forward = true;
  r.node_id = ua::NodeId(2, ua::String("Child" + std::to_string(n)));
  r.browse_name = ua::QualifiedName{2, ua::String("Child" + std::to_string(n))};
  r.node_class = ua::NodeClass::Object;
  return r;
}

// A server whose Browse and BrowseNext answers the test shapes.
struct BrowseServer {
  // io has to be declared before server, which is built on it. Set browse before browse_all_of
  // runs, and next as well if a page carries a continuation point: calling an empty std::function
  // throws.
  asio::io_context io;
  ScriptServer server{io};
  std::function<ua::BrowseResult()> browse;
  std::function<std::optional<ua::BrowseResult>(const ua::BrowseNextRequest&)> next;
  std::uint32_t nexts = 0, releases = 0;

  // The script returns true for the messages it has answered and false for those it leaves alone.
  // It captures this, so the object must not move once constructed.
  BrowseServer() {
    server.set_script([this](SecureChannel& ch, std::uint32_t id, const SecureChannel::Message& m) {
      const auto type = ua::read_message_type(m.body);
      // The handle is copied into the response header, as a client expects a response to carry the
      // handle of its request.
      const auto handle = ua_test::request_header_of(m).request_handle;
      if (type.id == ua::BrowseRequest::binary_encoding_id) {
        ua::BrowseResponse r;
        r.response_header.request_handle = handle;
        r.results.push_back(browse());
        respond(ch, id, r);
        return true;
      }
      if (type.id == ua::BrowseNextRequest::binary_encoding_id) {
        auto request = ua::decode_message_body<ua::BrowseNextRequest>(m.body, type.body_start);
        ua::BrowseNextResponse r;
        r.response_header.request_handle = handle;
        // A BrowseNext that releases its point is counted apart from one that asks for a page.
        // Both still go through next, so a test's next must be able to answer a release too.
        if (request->release_continuation_points) ++releases;
        else ++nexts;
        // With no value from next the response goes out with an empty result list, although the
        // service itself succeeded.
        if (auto result = next(*request)) r.results.push_back(std::move(*result));
        respond(ch, id, r);
        return true;
      }
      return false;
    });
  }

  // Connects, browses the one folder and disconnects, then hands back what browse_all gave.
  // Without limits from the test, the defaults of BrowseLimits apply, which stop after 10,000
  // BrowseNext pages.
  std::expected<std::vector<ua::ReferenceDescription>, EngineError> browse_all_of(BrowseLimits limits = {}) {
    // Starts as an error, so a connection that fails inside the coroutine cannot be taken for a
    // finished browse.
    std::expected<std::vector<ua::ReferenceDescription>, EngineError> out = std::unexpected(EngineError{});
    run(io, [&]() -> asio::awaitable<void> {
      const ua::ClientConfig config;
      const NodeId folder = NodeId::string(2, "Folder");
      auto session = co_await connected(io, server, config);
      CO_ASSERT_TRUE(session);
      out = co_await browse_all(*session, folder, hierarchical_references,
                                ua::BrowseDirection::Forward, limits);
      co_await session->disconnect();
    }, std::chrono::seconds(90));
    return out;
  }
};

// Three cases differ here: no point gives a null byte string, an empty vector gives a byte string
// of length 0, and a filled vector gives a point to continue from. The wire format keeps null and
// empty apart, so both have to be tested.
ua::BrowseResult page(std::vector<int> children, std::optional<std::vector<std::uint8_t>> point) {
  ua::BrowseResult r;
  for (int n : children) r.references.push_back(child(n));
  r.continuation_point = point ? ua::ByteString(*point) : ua::ByteString::null();
  return r;
}

TEST(ServicesHarness, ABrowseThatNeverEndsIsStoppedAndReleased) {
  BrowseServer s;
  // Every page hands out the same point again, so nothing in the answers ends the paging and the
  // client's own page limit has to.
  s.browse = [] { return page({1}, std::vector<std::uint8_t>{1}); };
  s.next = [](const ua::BrowseNextRequest&) { return page({2}, std::vector<std::uint8_t>{1}); };
  auto got = s.browse_all_of();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), (EngineError{"too many BrowseNext pages", 0x80100000}));
  // The Browse itself is not part of this count. After the 10,000th BrowseNext the client gives up
  // and sends one more request, which releases the point the server still holds.
  EXPECT_EQ(s.nexts, 10'000u);
  EXPECT_EQ(s.releases, 1u);
}

TEST(ServicesHarness, TheReferenceLimitCountsOnlyWhilePagesRemain) {
  // With a limit of 3: 3 references and a point left go on; 4 and a point left stop; 4 on the
  // last page is the answer.
  BrowseServer s;
  s.browse = [] { return page({1, 2, 3}, std::vector<std::uint8_t>{1}); };
  s.next = [](const ua::BrowseNextRequest&) { return page({4}, std::nullopt); };
  // The limits are 10 pages and 3 references. One BrowseNext stays far below 10, so the reference
  // limit decides alone.
  auto last = s.browse_all_of({10, 3});
  ASSERT_TRUE(last) << last.error().message;
  EXPECT_EQ(last->size(), 4u);
  // The last page had no point, so the server holds nothing that would need a release.
  EXPECT_EQ(s.releases, 0u);

  BrowseServer more;
  more.browse = [] { return page({1, 2, 3}, std::vector<std::uint8_t>{1}); };
  // After this page there are 4 references, above the limit of 3, and a point is still open. That
  // combination is the error, and the open point is released.
  more.next = [](const ua::BrowseNextRequest&) { return page({4}, std::vector<std::uint8_t>{2}); };
  auto stopped = more.browse_all_of({10, 3});
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), (EngineError{"too many references", 0x80100000}));
  EXPECT_EQ(more.nexts, 1u);
  EXPECT_EQ(more.releases, 1u);
}

TEST(ServicesHarness, AnEmptyContinuationPointOrNoBrowseNextResultEndsThePaging) {
  BrowseServer empty;
  empty.browse = [] { return page({1, 2}, std::vector<std::uint8_t>{1}); };
  // The point has length 0 but is not null. It counts as the end of the paging, just as a null
  // point does.
  empty.next = [](const ua::BrowseNextRequest&) { return page({3}, std::vector<std::uint8_t>{}); };
  auto got = empty.browse_all_of();
  ASSERT_TRUE(got) << got.error().message;
  ASSERT_EQ(got->size(), 3u);
  EXPECT_EQ((*got)[2].node_id, ua::NodeId(2, ua::String("Child3")));
  // The third child came with this one BrowseNext.
  EXPECT_EQ(empty.nexts, 1u) << "no BrowseNext with the empty point";

  BrowseServer none;
  none.browse = [] { return page({1}, std::vector<std::uint8_t>{9}); };
  // The first page offers a point, but the answer to it has no result at all. What was received so
  // far is returned as the complete list instead of an error.
  none.next = [](const ua::BrowseNextRequest&) { return std::optional<ua::BrowseResult>(); };
  auto ended = none.browse_all_of();
  ASSERT_TRUE(ended) << ended.error().message;
  EXPECT_EQ(ended->size(), 1u);
}

TEST(ServicesHarness, BadBrowseResults) {
  BrowseServer bad;
  // The service call succeeds and the bad status sits inside the single result. The client has to
  // look there, and it passes the status on unchanged.
  bad.browse = [] {
    ua::BrowseResult r;
    r.status_code = 0x80340000;  // Bad_NodeIdUnknown
    return r;
  };
  auto got = bad.browse_all_of();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), (EngineError{"Browse failed for the node", 0x80340000}));

  BrowseServer bad_next;
  // The first page is good and offers a point, so the failure comes from the second call. The
  // reference already received is not returned; the whole browse fails.
  bad_next.browse = [] { return page({1}, std::vector<std::uint8_t>{1}); };
  bad_next.next = [](const ua::BrowseNextRequest&) {
    ua::BrowseResult r;
    r.status_code = 0x804A0000;  // Bad_ContinuationPointInvalid
    return std::optional(r);
  };
  auto next = bad_next.browse_all_of();
  ASSERT_FALSE(next);
  EXPECT_EQ(next.error(), (EngineError{"BrowseNext failed", 0x804A0000}));
}

// A server whose Read, Write and HistoryRead answers are given by the test.
struct AnswerServer {
  asio::io_context io;
  ScriptServer server{io};
  // The number of nodes in each Read that the script answered, in order of arrival. It keeps
  // growing over several sessions on the same server.
  std::vector<std::size_t> read_sizes;
  // The result counts are sent whatever the request asked for, so 0 gives a good response with an
  // empty list. read_shortfall is the number of results cut from the end of a Read's answer.
  std::size_t write_results = 1, history_results = 1, read_shortfall = 0;
  std::size_t faulted_read = 0;  // the Read (counted from 1) answered with a ServiceFault; 0: none
  std::uint32_t writes = 0, calls = 0;

  AnswerServer() {
    server.set_script([this](SecureChannel& ch, std::uint32_t id, const SecureChannel::Message& m) {
      const auto type = ua::read_message_type(m.body);
      const auto handle = ua_test::request_header_of(m).request_handle;
      if (type.id == ua::ReadRequest::binary_encoding_id) {
        auto request = ua::decode_message_body<ua::ReadRequest>(m.body, type.body_start);
        // A Read of node 2255 alone is left to the server, so that read_sizes lists just the Reads
        // the test itself causes.
        if (request->nodes_to_read.size() == 1 && request->nodes_to_read[0].node_id == ua::NodeId::numeric(2255))
          return false;
        // Recorded before the fault check, so a refused Read is listed too and the size of the
        // vector is the number of the current Read. It is at least 1 here, so a faulted_read of 0
        // matches nothing.
        read_sizes.push_back(request->nodes_to_read.size());
        if (read_sizes.size() == faulted_read) {
          // The refusal is a fault for the whole request with the status in its header, unlike the
          // bad statuses that the Write and HistoryRead answers carry per result.
          ua::ServiceFault f;
          f.response_header.request_handle = handle;
          f.response_header.service_result = 0x80100000;  // Bad_TooManyOperations
          respond(ch, id, f);
          return true;
        }
        ua::ReadResponse r = ScriptServer::read_answer(*request);
        // The min keeps the unsigned subtraction from wrapping: 3 results with a shortfall of 1
        // leave 2, and 1 result with a shortfall of 1 leaves none.
        r.results.resize(r.results.size() - std::min(r.results.size(), read_shortfall));
        r.response_header.request_handle = handle;
        respond(ch, id, r);
        return true;
      }
      if (type.id == ua::WriteRequest::binary_encoding_id) {
        ++writes;
        ua::WriteResponse r;
        r.response_header.request_handle = handle;
        for (std::size_t i = 0; i < write_results; ++i) r.results.push_back(0x803B0000);
        respond(ch, id, r);
        return true;
      }
      if (type.id == ua::HistoryReadRequest::binary_encoding_id) {
        ua::HistoryReadResponse r;
        r.response_header.request_handle = handle;
        for (std::size_t i = 0; i < history_results; ++i) {
          ua::HistoryReadResult result;
          result.status_code = 0x80710000;  // Bad_HistoryOperationUnsupported
          // The point is empty rather than null, so the client has to take an empty point here as
          // nothing more to read.
          result.continuation_point = ua::ByteString(std::vector<std::uint8_t>{});
          r.results.push_back(result);
        }
        respond(ch, id, r);
        return true;
      }
      return false;
    });
  }

  // Runs body between connect and disconnect on a session of its own, so one server can be used
  // for several calls. Results leave through the variables body captures, and these keep their old
  // values if the connection fails.
  template <class F>
  void with_session(F body) {
    run(io, [&]() -> asio::awaitable<void> {
      const ua::ClientConfig config;
      auto session = co_await connected(io, server, config);
      CO_ASSERT_TRUE(session);
      co_await body(*session);
      co_await session->disconnect();
    });
  }
};

TEST(ServicesHarness, ReadsGoOutInChunksOf500AndRefuseAShortAnswer) {
  AnswerServer s;
  std::vector<ReadPair> pairs;
  // One pair more than a single Read takes, so the split gives 500 and 1.
  for (int i = 0; i < 501; ++i) pairs.emplace_back(NodeId::numeric(2, static_cast<std::uint32_t>(i + 1)), 13);
  std::expected<std::vector<DataValue>, EngineError> got = std::unexpected(EngineError{});
  s.with_session([&](ua::Session& session) -> asio::awaitable<void> { got = co_await stack_read(session, pairs); });
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(s.read_sizes, (std::vector<std::size_t>{500, 1}));
  ASSERT_EQ(got->size(), 501u);
  // The harness answers each node with its index in the Read: the second chunk starts again.
  EXPECT_EQ(*(*got)[499].value, VariantValue::scalar(WireValue::make<WireValue::Double>(499.0)));
  EXPECT_EQ(*(*got)[500].value, VariantValue::scalar(WireValue::make<WireValue::Double>(0.0)));

  AnswerServer short_answer;
  // Three pairs come back with two results. A missing result cannot be assigned to its pair, so
  // the read fails instead of returning two values.
  short_answer.read_shortfall = 1;
  std::vector<ReadPair> three(pairs.begin(), pairs.begin() + 3);
  short_answer.with_session([&](ua::Session& session) -> asio::awaitable<void> { got = co_await stack_read(session, three); });
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), (EngineError{"Read returned a different number of results than nodes", 0x80090000}));

  // Put back to an error first, so the success below must come from this call. The shortfall is
  // still set but has no effect, because no Read is sent.
  got = std::unexpected(EngineError{});
  const std::vector<ReadPair> none;
  short_answer.with_session([&](ua::Session& session) -> asio::awaitable<void> { got = co_await stack_read(session, none); });
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->empty());
  // The 1 is the Read of three pairs from before.
  EXPECT_EQ(short_answer.read_sizes.size(), 1u) << "no Read for no pairs";

  // A second chunk refused by the server fails the whole read: nothing of the first is kept.
  AnswerServer second_refused;
  second_refused.faulted_read = 2;
  second_refused.with_session([&](ua::Session& session) -> asio::awaitable<void> { got = co_await stack_read(session, pairs); });
  // Both Reads went out, so the failure comes from the second one, after the first had been
  // answered in full.
  EXPECT_EQ(second_refused.read_sizes, (std::vector<std::size_t>{500, 1}));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().status, std::optional<std::uint32_t>(0x80100000u));
  EXPECT_FALSE(got.error().message.empty());

  // Value by value: each Read's values are handed on in pair order as its answer comes, those
  // of the Read before a refused one included.
  AnswerServer each_refused;
  each_refused.faulted_read = 2;
  std::vector<std::size_t> taken;
  std::expected<void, EngineError> each = std::unexpected(EngineError{});
  each_refused.with_session([&](ua::Session& session) -> asio::awaitable<void> {
    // The index counts over all pairs, while the harness numbers each Read from 0. The two agree
    // here because just the first Read's values arrive.
    each = co_await stack_read_each(session, pairs, [&](std::size_t i, DataValue value) {
      EXPECT_EQ(*value.value, VariantValue::scalar(WireValue::make<WireValue::Double>(static_cast<double>(i))));
      taken.push_back(i);
    });
  });
  ASSERT_FALSE(each);
  EXPECT_EQ(each.error().status, std::optional<std::uint32_t>(0x80100000u));
  // The count with its first and last index shows that the whole first Read was handed over before
  // the error came back.
  ASSERT_EQ(taken.size(), 500u);
  EXPECT_EQ(taken.front(), 0u);
  EXPECT_EQ(taken.back(), 499u);
}

TEST(ServicesHarness, WritesAndHistoryReadsWithoutResults) {
  AnswerServer s;
  s.write_results = 0;
  s.history_results = 0;
  // Starts as a success, so the error expected below must come from the call. The history starts
  // as an error and is replaced in the same way.
  std::expected<std::uint32_t, EngineError> written = 0u;
  std::expected<HistoryAnswer, EngineError> history = std::unexpected(EngineError{});
  DataValue read_back;
  // The read-back is a Read of one value, so a shortfall of 1 empties its answer.
  s.read_shortfall = 1;
  // (GCC 12 destroys temporaries inside a co_await expression twice: the arguments are named.)
  const NodeId arr = NodeId::string(2, "Arr"), read_only = NodeId::string(2, "ReadOnly");
  const HistoryCursor cursor{NodeId::string(2, "H"), HistoryRaw{}, {}};
  // An empty range, which means the value is written and read back as a whole.
  const std::optional<ua::NumericRange> whole;
  s.with_session([&](ua::Session& session) -> asio::awaitable<void> {
    ua::Variant nothing;
    written = co_await stack_write(session, arr, nothing, whole);
    history = co_await stack_history_read(session, cursor, false);
    read_back = co_await read_back_value(session, arr, whole);
  });
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), (EngineError{"Write returned no result", 0x80090000}));
  ASSERT_FALSE(history);
  EXPECT_EQ(history.error(), (EngineError{"HistoryRead returned no result", 0x80090000}));
  // read_back_value returns a plain DataValue and not an expected, so a failure has to appear as
  // its status, with no value and no timestamps.
  EXPECT_EQ(read_back, (DataValue{std::nullopt, 0x80090000u, {}, {}, {}, {}})) << "an empty read-back is only a status";

  // A bad status inside the result is the page's status, not a failure.
  AnswerServer bad;
  // This server keeps the defaults of one result per Write and per HistoryRead.
  bad.with_session([&](ua::Session& session) -> asio::awaitable<void> {
    ua::Variant nothing;
    written = co_await stack_write(session, read_only, nothing, whole);
    history = co_await stack_history_read(session, cursor, false);
  });
  ASSERT_TRUE(written);
  // The refusal of the node is the answer of a Write that worked as a call, so it arrives as the
  // value and not as the error.
  EXPECT_EQ(*written, 0x803B0000u);
  ASSERT_TRUE(history) << history.error().message;
  EXPECT_EQ(history->status, 0x80710000u);
  EXPECT_TRUE(history->values.empty());
  EXPECT_TRUE(history->continuation_point.empty());

  // A read-back the server refuses keeps only the refusal's status.
  AnswerServer refused_read;
  // The Read-back is the first Read counted, so it is the one answered with the fault.
  refused_read.faulted_read = 1;
  refused_read.with_session([&](ua::Session& session) -> asio::awaitable<void> {
    read_back = co_await read_back_value(session, arr, whole);
  });
  EXPECT_EQ(read_back, (DataValue{std::nullopt, 0x80100000u, {}, {}, {}, {}}));
}

TEST(ServicesHarness, AReadRequestPastOneReadKeepsEachValueBesideItsPair) {
  // 301 nodes of two attributes: 602 pairs, two Reads; the harness answers each pair with its
  // index in its Read, so the second Read's values start again from 0.
  AnswerServer s;
  korv_test::TempDir dir("read-request");
  auto shared = std::make_shared<EngineShared>();
  const ConnId conn{1};
  // The record for the connection has to exist before the request runs, since the time of its last
  // read is checked on it at the end.
  shared->write([&](EngineModel& m, std::uint64_t) {
    ConnectionRecord r;
    r.conn = conn;
    r.state = state_connected;
    m.connections.push_back(std::move(r));
  });
  // The request gets its session through this watch, which is why the handle is published before
  // read_request is called.
  auto state = std::make_shared<Watch<SessionState>>();
  std::vector<NodeId> nodes;
  for (std::uint32_t i = 0; i < 301; ++i) nodes.push_back(NodeId::numeric(2, i + 1));
  run(s.io, [&]() -> asio::awaitable<void> {
    const ua::ClientConfig config;
    auto session = co_await connected(s.io, s.server, config);
    CO_ASSERT_TRUE(session);
    auto handle = std::make_shared<SessionHandle>(WorkDirGuard(dir / "work"),
                                                  std::make_shared<ua::Session>(std::move(*session)), nullptr);
    state->publish(handle);
    // Pairs are formed node by node with the attributes in this order, so pair i belongs to node i
    // / 2, with attribute 13 for even i and 4 for odd i.
    cmd::Read command{conn, RequestId{9}, nodes, std::vector<AttributeId>{13, 4}};
    RequestContext context{shared, conn, state, RequestId{9}};
    co_await read_request(std::move(context), std::move(command));
    state->close();
    co_await disconnect_session(std::move(handle));
  });
  // 602 pairs are split into 500 and 102. The split goes by pairs and not by nodes.
  EXPECT_EQ(s.read_sizes, (std::vector<std::size_t>{500, 102}));
  shared->read([&](const EngineModel& m) {
    // The answer is not returned by read_request; it is stored in the shared model under the id of
    // the request.
    auto it = m.results.find(RequestId{9});
    ASSERT_NE(it, m.results.end());
    // The outcome can hold something other than a payload, so the alternative and the pointer in
    // it are both checked before the cast to the Read's own type.
    const auto* payload = std::get_if<std::shared_ptr<const RequestPayload>>(&it->second.outcome);
    ASSERT_TRUE(payload && *payload);
    const auto* read = dynamic_cast<const ReadValues*>(payload->get());
    ASSERT_TRUE(read);
    ASSERT_EQ(read->values.size(), 602u);
    // The indexes lie at the ends and around the split. For example, 501 is node 250 with
    // attribute 4 and the value 1, and 601 is node 300 with attribute 4 and the value 101.
    for (std::size_t i : {0u, 1u, 499u, 500u, 501u, 601u}) {
      EXPECT_EQ(read->values[i].node, nodes[i / 2]) << i;
      EXPECT_EQ(read->values[i].attribute, i % 2 == 0 ? 13 : 4) << i;
      EXPECT_EQ(read->values[i].value.value,
                VariantValue::scalar(WireValue::make<WireValue::Double>(static_cast<double>(i % 500))))
          << i;
    }
    EXPECT_TRUE(m.find(conn)->last_read_ms);
  });
}

TEST(ServicesHarness, ADisconnectedSessionKeepsItsFolderWhileSomeoneHoldsIt) {
  AnswerServer s;
  korv_test::TempDir dir("teardown-holder");
  const std::filesystem::path work = dir / "work";
  // The subfolder gives the work folder some content, so its removal has to cover a folder that is
  // not empty.
  std::filesystem::create_directories(work / "pki");
  std::shared_ptr<SessionHandle> held;
  run(s.io, [&]() -> asio::awaitable<void> {
    const ua::ClientConfig config;
    auto session = co_await connected(s.io, s.server, config);
    CO_ASSERT_TRUE(session);
    // The guard inside the handle ties the folder to the handle's lifetime: the folder goes when
    // the last shared pointer to the handle does.
    auto handle = std::make_shared<SessionHandle>(WorkDirGuard(work), std::make_shared<ua::Session>(std::move(*session)),
                                                  nullptr);
    // A second owner beside the one moved into disconnect_session. The disconnect can therefore
    // end the session but cannot destroy the handle.
    held = handle;
    co_await disconnect_session(std::move(handle));
  });
  EXPECT_TRUE(std::filesystem::exists(work / "pki")) << "another holder still has the session";
  held.reset();
  EXPECT_FALSE(std::filesystem::exists(work)) << "the last holder takes the folder with it";
}

}  // namespace
