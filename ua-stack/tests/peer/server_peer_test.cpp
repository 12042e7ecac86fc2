// node-opcua's client against this stack's server: ua_test_server started per case on a free
// loopback port, tests/peers/ua-server-check.mjs running one suite against it.
#include <gtest/gtest.h>

#include "peer/server_suite.hpp"

namespace {

using namespace std::chrono_literals;
using namespace ua_server_suite;

class ServerPeer : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(credentials().ok) << "openssl could not make the test credentials"; }
};

TEST_F(ServerPeer, EndpointsCarryTheAdvertisedPortAndLevels) {
  auto args = user_args();
  args.insert(args.end(), {"--advertised-port", "48999"});
  TestServer server(args);
  ASSERT_NE(server.port(), 0) << server.log();
  auto r = run_suite(server, "endpoints", {"--user", "alice:alice-pw", "--advertised-port", "48999"});
  EXPECT_TRUE(r.ok) << r.out;
}

TEST_F(ServerPeer, EveryPolicyReadsAsEveryUser) {
  TestServer server(user_args());
  ASSERT_NE(server.port(), 0) << server.log();
  auto r = run_suite(server, "policies", suite_user_args(), true);
  EXPECT_TRUE(r.ok) << r.out << server.log();
  EXPECT_TRUE(server.running());
}

TEST_F(ServerPeer, A4096BitServerPairServesTheSha256Policies) {
  auto args = user_args();
  args.insert(args.end(), {"--cert", credentials().big_cert.string(), "--key", credentials().big_key.string()});
  TestServer server(args);
  ASSERT_NE(server.port(), 0) << server.log();
  auto extra = suite_user_args();
  extra.insert(extra.end(), {"--only", "Basic256Sha256,Aes256_Sha256_RsaPss", "--modes", "SignAndEncrypt"});
  auto r = run_suite(server, "policies", extra);
  EXPECT_TRUE(r.ok) << r.out << server.log();
}

TEST_F(ServerPeer, SessionsRefuseAWrongPassword) {
  TestServer server(user_args());
  ASSERT_NE(server.port(), 0) << server.log();
  auto r = run_suite(server, "sessions", {"--user", "alice:alice-pw"});
  EXPECT_TRUE(r.ok) << r.out;
}

TEST_F(ServerPeer, AnUnknownClientCertificateIsRefusedAndFiled) {
  auto args = user_args();
  args.push_back("--reject-unknown-certs");
  TestServer server(args);
  ASSERT_NE(server.port(), 0) << server.log();
  auto r = run_suite(server, "sessions", {"--server-pki", server.pki().string()});
  EXPECT_TRUE(r.ok) << r.out;
  for (const auto& e : std::filesystem::directory_iterator(server.pki() / "rejected" / "certs"))
    EXPECT_EQ(std::filesystem::status(e.path()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(ServerPeer, BrowseReadWriteAndCall) {
  TestServer server(user_args());
  ASSERT_NE(server.port(), 0) << server.log();
  for (const char* suite : {"browse", "read", "write", "call"}) {
    auto r = run_suite(server, suite);
    EXPECT_TRUE(r.ok) << suite << ":\n" << r.out;
  }
}

TEST_F(ServerPeer, HistoryPagesAndAggregates) {
  auto args = user_args();
  args.insert(args.end(), {"--history", "3600"});
  TestServer server(args);
  ASSERT_NE(server.port(), 0) << server.log();
  auto r = run_suite(server, "history");
  EXPECT_TRUE(r.ok) << r.out;
}

TEST_F(ServerPeer, TokensAreCappedAndRenewed) {
  auto args = user_args();
  args.insert(args.end(), {"--token-lifetime-max", "10000"});
  TestServer server(args);
  ASSERT_NE(server.port(), 0) << server.log();
  auto r = run_suite(server, "tokens");
  EXPECT_TRUE(r.ok) << r.out;
}

TEST_F(ServerPeer, TheOwnCertificateNamesTheApplicationAndHost) {
  TestServer server(user_args());
  ASSERT_NE(server.port(), 0) << server.log();
  auto r = korv_test::run_capture({"openssl", "x509", "-inform", "der", "-in", (server.pki() / "own" / "cert.der").string(),
                                   "-noout", "-ext", "subjectAltName"});
  EXPECT_NE(r.out.find("URI:urn:korvel:test:plant-server"), std::string::npos) << r.out << r.err;
  EXPECT_NE(r.out.find("127.0.0.1"), std::string::npos) << r.out;
  auto modes = korv_test::run_capture({"stat", "-c", "%a", (server.pki() / "private").string(),
                                       (server.pki() / "private" / "key.pem").string()});
  EXPECT_EQ(modes.out, "700\n600\n");
}

}  // namespace
