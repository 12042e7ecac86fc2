// The engine against node-opcua through opc_probe: GetEndpoints as the front end will show it.
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/conn/namespaces.hpp"
#include "korv_test/ua_peer.hpp"
#include "silent_listener.hpp"
#include "opc/engine/shared.hpp"
#include "ua/discovery.hpp"
#include "ua/session.hpp"

namespace {

using nlohmann::json;
using ua_peer::probe;
using ua_peer::UaServer;

// The server is dialled through server.url() but told to call itself plc-test. The result must
// keep both: url is the address asked for, advertised_host the differing name found in the
// endpoints.
TEST(SessionsPeer, GetEndpointsShowsTheAdvertisedHostAndTokenPolicies) {
  UaServer server({"--hostname", "plc-test", "--plain-username", "--user", "alice:alice-pw"});
  ASSERT_TRUE(server.ready());
  korv_test::TempDir dir("probe");
  const json state = probe(dir, {"endpoints=" + server.url()});
  // state is const, and operator[] on a const json needs the key to exist, so this check has to
  // come before the lookup.
  ASSERT_TRUE(state.contains("results"));
  const json& found = state["results"]["1"]["endpoints"];
  ASSERT_TRUE(found.is_object()) << state["results"].dump();
  EXPECT_EQ(found["advertised_host"], "plc-test");
  EXPECT_EQ(found["url"], server.url());
  EXPECT_EQ(found["server_product_uri"], "NodeOPCUA-Server");
  ASSERT_EQ(found["endpoints"].size(), 3u);
  std::vector<std::string> seen;
  for (const auto& e : found["endpoints"]) {
    // Policy and mode are joined into one string, for example "Basic256Sha256" and "Sign" into
    // "Basic256Sha256/Sign", so the comparison after the loop checks pairing and order together.
    seen.push_back(e["policy"].get<std::string>() + "/" + e["mode"].get<std::string>());
    // Endpoint URLs keep the advertised host and are not rewritten to the dialled one.
    EXPECT_EQ(e["url"], "opc.tcp://plc-test:" + std::to_string(server.port()));
    // The plain UserName policy heads every list.
    EXPECT_EQ(e["user_tokens"][0], json::array({"UserName", "None"}));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"None/None", "Basic256Sha256/Sign", "Basic256Sha256/SignAndEncrypt"}));
  EXPECT_TRUE(found["certificate"].is_object());
  EXPECT_GT(found["certificate"]["der_bytes"].get<int>(), 0);
  EXPECT_TRUE(std::filesystem::is_empty(dir / "runtime"));
}

TEST(SessionsPeer, GetEndpointsOfANameTheServerAdvertisesAsTyped) {
  UaServer server({});
  ASSERT_TRUE(server.ready());
  korv_test::TempDir dir("probe");
  const json state = probe(dir, {"endpoints=" + server.url()});
  const json& found = state["results"]["1"]["endpoints"];
  ASSERT_TRUE(found.is_object()) << state["results"].dump();
  // Null means there is no differing host name to show.
  EXPECT_TRUE(found["advertised_host"].is_null());
  ASSERT_EQ(found["endpoints"].size(), 1u);
  // A token entry is a pair of type and policy. Here the policy is null, where the first test's
  // UserName entry carries the string "None".
  EXPECT_EQ(found["endpoints"][0]["user_tokens"][0], json::array({"Anonymous", nullptr}));
}

TEST(SessionsPeer, GetEndpointsOfAClosedPortIsAClassifiedFailure) {
  const int port = korv_test::free_port();
  korv_test::TempDir dir("probe");
  const json state = probe(dir, {"endpoints=opc.tcp://127.0.0.1:" + std::to_string(port)});
  // A failed request reports under failed_with_kind, where a successful one has endpoints.
  const json& failed = state["results"]["1"]["failed_with_kind"];
  ASSERT_TRUE(failed.is_object()) << state["results"].dump();
  EXPECT_EQ(failed["kind"], 0);  // unreachable
  EXPECT_FALSE(failed["advice"].get<std::string>().empty());
  // The request's working folder is gone.
  EXPECT_TRUE(std::filesystem::is_empty(dir / "runtime"));
}

// A server that acknowledges the Hello and never answers OpenSecureChannel was reached: the
// advice says what came and what did not, where a closed port keeps the unreachable words.
TEST(SessionsPeer, GetEndpointsOfAServerThatLeavesTheChannelUnopenedSaysWhatCame) {
  opc_test::AcknowledgingListener listener;
  ASSERT_NE(listener.port(), 0);
  korv_test::TempDir dir("probe");
  const json state = probe(dir, {"endpoints=opc.tcp://127.0.0.1:" + std::to_string(listener.port())});
  const json& failed = state["results"]["1"]["failed_with_kind"];
  ASSERT_TRUE(failed.is_object()) << state["results"].dump();
  // Must differ from kind 0, which the closed port gives.
  EXPECT_EQ(failed["kind"], 21);
  EXPECT_EQ(failed["status"], "Bad_Timeout");
  // The whole sentence is compared, including the 10000 ms limit, so a change to that timeout or
  // to the wording has to be repeated here.
  EXPECT_EQ(failed["advice"],
            "The server acknowledged the Hello but never answered the OpenSecureChannel request (Bad_Timeout: no "
            "OpenSecureChannel response within 10000 ms). Check that the server is not stalled, and that it accepts "
            "this security policy and mode.");
  // A lower bound, so more than one connection attempt is accepted.
  EXPECT_GE(listener.acknowledged(), 1);

  const int closed = korv_test::free_port();
  const json refused = probe(dir, {"endpoints=opc.tcp://127.0.0.1:" + std::to_string(closed)});
  const std::string advice = refused["results"]["1"]["failed_with_kind"]["advice"];
  // Only the prefix is fixed; the status name after "Bad_" may vary.
  EXPECT_TRUE(advice.starts_with("Could not reach the server (Bad_")) << advice;
}

TEST(SessionsPeer, NamespaceTableReachesTheRecordAndTheSession) {
  UaServer server({});
  ASSERT_TRUE(server.ready());
  korv_test::TempDir dir("session");
  auto shared = std::make_shared<opc::EngineShared>();
  const opc::ConnId conn{3};
  // The record has to exist before the table is loaded, because the result is looked up by this id
  // and the pointer from find(conn) is dereferenced at the end.
  shared->write([&](opc::EngineModel& m, std::uint64_t) {
    opc::ConnectionRecord r;
    r.conn = conn;
    m.connections.push_back(std::move(r));
  });
  asio::io_context io;
  ua::ClientConfig config;
  config.pki_folder = dir.path();
  std::vector<std::string> installed;
  bool connected = false;
  // The lambda itself is passed, not the awaitable it returns, so co_spawn keeps the closure alive
  // while the coroutine runs. Its results come back through the captured locals.
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        auto endpoints = co_await ua::fetch_endpoints(config, server.url());
        // Each early co_return leaves connected false, which the assertion after the run turns
        // into a failure.
        if (!endpoints || endpoints->empty()) co_return;
        auto made = ua::Session::create(io, config, endpoints->front());
        if (!made) co_return;
        auto session = std::make_shared<ua::Session>(std::move(*made));
        while (auto event = co_await session->next_event()) {
          if (event->kind == ua::SessionEvent::Kind::Connected) break;
          if (event->kind == ua::SessionEvent::Kind::Ended) co_return;
        }
        connected = true;
        co_await opc::load_namespace_table(shared, session, conn);
        co_await opc::load_namespace_table(shared, session, opc::ConnId{99});  // no record: nothing changes
        installed = session->decoding_context().namespaces();
        co_await session->disconnect();
        // Remaining events are drained until none is left, so the coroutine finishes after the
        // session has wound down.
        while (co_await session->next_event()) {
        }
      },
      asio::detached);
  // Thirty seconds is an upper limit; run_for returns sooner once no work is left.
  io.run_for(std::chrono::seconds(30));
  ASSERT_TRUE(connected);
  const auto namespaces = shared->read([&](const opc::EngineModel& m) { return m.find(conn)->namespaces; });
  // Three entries are needed because index 2 is read below.
  ASSERT_GE(namespaces.size(), 3u);
  EXPECT_EQ(namespaces[0], "http://opcfoundation.org/UA/");
  EXPECT_EQ(namespaces[2], "urn:korvel:test:plant");
  EXPECT_EQ(installed, namespaces);
  // Neither load, including the one for the unknown id 99, may leave an error on this record.
  EXPECT_FALSE(shared->read([&](const opc::EngineModel& m) { return m.find(conn)->last_error.has_value(); }));
}

}  // namespace
