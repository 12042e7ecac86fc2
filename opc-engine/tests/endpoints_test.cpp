// Endpoint discovery before a session: URLs split, hosts compared, the server's endpoints in the
// engine's codes, the private working folders, and GetEndpoints' deadline against a silent server.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <cstdlib>
#include <filesystem>

#include "korv_test/temp_dir.hpp"
#include "openssl_certs.hpp"
#include "opc/engine/endpoints.hpp"
#include "stack/client_config.hpp"
#include "stack/get_endpoints.hpp"

namespace {

using namespace opc;

// Follows the steps that come before a session. A typed URL is split into parts, its host is
// compared with the one the server advertises, and the server's answer is turned into the engine's
// own codes with one certificate picked from it; a working folder and a configuration are then
// prepared for the client. Those tests call the functions directly, while the last one runs the
// real request against a loopback socket on its own io_context. The folder test changes an
// environment variable of the whole process, so these tests should not share a process with
// parallel ones.
TEST(EndpointUrl, PartsOfTypedUrls) {
  struct Case {
    std::string_view url;
    bool splits;
    std::string_view scheme, host, path;
    std::optional<std::string_view> port;
  };
  // Brackets mark where an IPv6 host ends and are not part of the result; text after the closing
  // one that is no port is ignored. Without brackets the last colon starts the port, so
  // fe80::1:4840 gives fe80::1 and 4840. A missing scheme, host or closing bracket means no result
  // at all. "host:" gives an empty port while a URL without the colon gives none, and the two are
  // told apart.
  const std::vector<Case> cases = {
      {"opc.tcp://host:4840/path", true, "opc.tcp", "host", "/path", "4840"},
      {"opc.tcp://[fe80::1]:4840", true, "opc.tcp", "fe80::1", "", "4840"},
      {"opc.tcp://[fe80::1]", true, "opc.tcp", "fe80::1", "", std::nullopt},
      {"opc.tcp://[fe80::1]x", true, "opc.tcp", "fe80::1", "", std::nullopt},
      {"opc.tcp://[fe80::1", false, "", "", "", std::nullopt},
      {"opc.tcp://[]:4840", false, "", "", "", std::nullopt},
      {"opc.tcp://fe80::1:4840", true, "opc.tcp", "fe80::1", "", "4840"},
      {"opc.tcp:///path", false, "", "", "", std::nullopt},
      {"host:4840", false, "", "", "", std::nullopt},
      {"opc.tcp://host:", true, "opc.tcp", "host", "", ""},
      {"opc.tcp://:4840", false, "", "", "", std::nullopt},
      {"opc.tcp://PLC-1/a/b", true, "opc.tcp", "PLC-1", "/a/b", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.url));
    auto parts = parse_endpoint_url(c.url);
    ASSERT_EQ(parts.has_value(), c.splits);
    if (!parts) continue;
    EXPECT_EQ(parts->scheme, c.scheme);
    EXPECT_EQ(parts->host, c.host);
    EXPECT_EQ(parts->path, c.path);
    EXPECT_EQ(parts->port, c.port);
  }
}

TEST(EndpointUrl, SameHost) {
  struct Case {
    std::string_view a, b;
    bool same;
  };
  const std::vector<Case> cases = {
      {"PLC-1", "plc-1", true},           {"127.0.0.1", "localhost", false},
      {"::1", "0:0:0:0:0:0:0:1", true},   {"10.0.0.1", "::ffff:10.0.0.1", false},
      {"127.0.0.1", "127.0.0.1", true},   {"127.0.0.1", "127.0.0.2", false},
      {"plc-test", "127.0.0.1", false},   {"FE80::1", "fe80:0::1", true},
      {"127.1", "127.0.0.1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(same_host(c.a, c.b), c.same) << c.a << " vs " << c.b;
}

ua::EndpointDescription endpoint(std::string url, std::string policy, ua::MessageSecurityMode mode, std::uint8_t level,
                                 opc::Bytes certificate = {}) {
  ua::EndpointDescription e;
  e.endpoint_url = ua::String(std::move(url));
  e.security_policy_uri = ua::String(std::move(policy));
  e.security_mode = mode;
  e.security_level = level;
  if (!certificate.empty()) e.server_certificate = ua::ByteString(std::move(certificate));
  return e;
}

TEST(DiscoveredEndpoints, CodesSkipsCertificateAndAdvertisedHost) {
  korv_test::TempDir dir("discovered");
  opc_test::CertMaker maker(dir.path());
  const opc::Bytes low = maker.make({"low", "rsa:2048", "sha256", "/CN=Low"});
  const opc::Bytes first_high = maker.make({"first", "rsa:2048", "sha256", "/CN=First"});
  const opc::Bytes second_high = maker.make({"second", "rsa:2048", "sha256", "/CN=Second"});
  const std::string none = "http://opcfoundation.org/UA/SecurityPolicy#None";
  const std::string b256 = "http://opcfoundation.org/UA/SecurityPolicy#Basic256Sha256";

  std::vector<ua::EndpointDescription> found;
  // Its unknown policy keeps this endpoint out of the result despite level 250. It is still the
  // first in the answer, and the server's name and URI are expected from it.
  found.push_back(endpoint("opc.tcp://127.0.0.1:4840", "http://example.org/UA/SecurityPolicy#Other",
                           ua::MessageSecurityMode::SignAndEncrypt, 250, second_high));
  found.back().server.application_name.text = ua::String("Skipped first");
  found.back().server.application_uri = ua::String("urn:first");
  found.push_back(endpoint("opc.tcp://127.0.0.1:4840", none, ua::MessageSecurityMode::None, 0, low));
  ua::UserTokenPolicy token;
  token.token_type = ua::UserTokenType::UserName;
  token.security_policy_uri = ua::String(b256);
  found.back().user_identity_tokens.push_back(token);
  // push_back stores a copy, so the one token can be changed and added again. The null policy set
  // next has to arrive as nullopt.
  token.token_type = ua::UserTokenType::Anonymous;
  token.security_policy_uri = ua::String::null();
  found.back().user_identity_tokens.push_back(token);
  // A token type and a token policy this engine does not know.
  token.token_type = static_cast<ua::UserTokenType>(7);
  token.security_policy_uri = ua::String("http://example.org/UA/SecurityPolicy#Other");
  found.back().user_identity_tokens.push_back(token);
  // The policy is a known one, so the Invalid mode alone is what drops this endpoint.
  found.push_back(endpoint("opc.tcp://127.0.0.1:4840", b256, ua::MessageSecurityMode::Invalid, 100));
  found.push_back(endpoint("opc.tcp://plc-7:4840", b256, ua::MessageSecurityMode::Sign, 250, first_high));

  const auto d = discovered_endpoints("opc.tcp://127.0.0.1:4840", found);
  ASSERT_EQ(d.endpoints.size(), 2u);
  // An unknown token is kept, unlike an unknown endpoint: type 7 becomes IssuedToken, and its
  // foreign policy reads nullopt, just like a policy that was not given.
  EXPECT_EQ(d.endpoints[0], (DiscoveredEndpoint{"opc.tcp://127.0.0.1:4840",
                                                {{UserTokenKind::UserName, SecurityPolicy::Basic256Sha256},
                                                 {UserTokenKind::Anonymous, std::nullopt},
                                                 {UserTokenKind::IssuedToken, std::nullopt}},
                                                SecurityMode::None, SecurityPolicy::None, 0}));
  EXPECT_EQ(d.endpoints[1],
            (DiscoveredEndpoint{"opc.tcp://plc-7:4840", {}, SecurityMode::Sign, SecurityPolicy::Basic256Sha256, 250}));
  EXPECT_EQ(d.server_name, "Skipped first");
  EXPECT_EQ(d.server_application_uri, "urn:first");
  EXPECT_EQ(d.advertised_host, "plc-7");
  ASSERT_TRUE(d.certificate);  // of the two at level 250 the later one
  EXPECT_EQ(d.certificate->subject, "CN=First");

  // PLC-7 and plc-7 are the same host, so there is nothing to report. The next URL has no scheme
  // and cannot be split, and without a host to compare no difference is claimed.
  const auto same = discovered_endpoints("opc.tcp://PLC-7:4840", {found.back()});
  EXPECT_FALSE(same.advertised_host);
  const auto untyped = discovered_endpoints("plc-7:4840", {found.back()});
  EXPECT_FALSE(untyped.advertised_host);
  // These three bytes are no certificate. Discovery still succeeds and just leaves the certificate
  // out.
  found.back().server_certificate = ua::ByteString(opc::Bytes{1, 2, 3});
  EXPECT_FALSE(discovered_endpoints("opc.tcp://plc-7", {found.back()}).certificate);
  EXPECT_TRUE(discovered_endpoints("opc.tcp://x", {}).server_name.empty());
}

TEST(ClientWorkDir, PrivateFolderRemovedWithItsGuard) {
  korv_test::TempDir runtime("runtime");
  const char* before = std::getenv("XDG_RUNTIME_DIR");
  // Copied because a later setenv may invalidate the pointer from getenv; nullopt remembers that
  // the variable was not set.
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  std::filesystem::path made;
  {
    auto first = client_work_dir();
    auto second = client_work_dir();
    ASSERT_TRUE(first && second);
    // Only the path outlives the block. Both guards end at its closing brace, and the folder must
    // be gone by then.
    made = first->path();
    // Both guards are alive here, so a folder name built from the process alone would collide.
    EXPECT_NE(first->path(), second->path());
    EXPECT_EQ(made.parent_path(), runtime.path());
    EXPECT_TRUE(made.filename().string().starts_with("opc-vantry-stack-"));
    struct stat st {};
    ASSERT_EQ(::stat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(std::filesystem::is_directory(made / "trusted"));
    EXPECT_TRUE(std::filesystem::is_directory(made / "rejected"));
    // With a file inside, the folder can only go if the guard removes its contents too.
    korv_test::write_file(made / "trusted" / "x.der", "x");
  }
  EXPECT_FALSE(std::filesystem::exists(made));

  ::setenv("XDG_RUNTIME_DIR", (runtime.path() / "missing" / "deeper").c_str(), 1);
  // The parent of the new folder does not exist, and the call must report that path instead of
  // creating the missing levels.
  auto refused = client_work_dir();
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message.starts_with("cannot create the client's working folder " +
                                                  (runtime.path() / "missing" / "deeper").string()))
      << refused.error().message;
  EXPECT_EQ(refused.error().status, 0x80890000u);
  // Later tests in this process would otherwise inherit the missing path.
  if (saved) ::setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
  else ::unsetenv("XDG_RUNTIME_DIR");
}

TEST(ClientConfig, WhatTheEngineSets) {
  const ClientIdentity identity{"Korvel Workbench", "urn:host:korvel", "/p/own/cert.der", "/p/own/private/key.pem"};
  const auto config = client_config(identity, "/run/w");
  EXPECT_EQ(config.application_name, "Korvel Workbench");
  EXPECT_EQ(config.session_name, "Korvel Workbench");
  EXPECT_EQ(config.application_uri, "urn:host:korvel");
  EXPECT_TRUE(config.product_uri.starts_with("urn:"));
  EXPECT_EQ(config.certificate_path, "/p/own/cert.der");
  EXPECT_EQ(config.private_key_path, "/p/own/private/key.pem");
  EXPECT_EQ(config.pki_folder, "/run/w");
  // All problems go into one message, joined by "; ", so the user sees them together.
  EXPECT_EQ(invalid_client_config_error({"a is wrong", "b is missing"}),
            (EngineError{"invalid client configuration: a is wrong; b is missing", 0x80890000}));
}

TEST(FetchEndpoints, SilentServerTimesOutAndBadConfigIsRefused) {
  asio::io_context io;
  // Port 0 lets the system choose a free one, which is read back below to build the URL.
  asio::ip::tcp::acceptor silent(io, {asio::ip::make_address("127.0.0.1"), 0});
  asio::ip::tcp::socket accepted(io);
  // The accepted socket is declared outside the handler and stays open, so the client's wait ends
  // by its deadline and not by a closed connection.
  silent.async_accept(accepted, [](std::error_code) {});  // takes the connection, never answers
  const std::string url = "opc.tcp://127.0.0.1:" + std::to_string(silent.local_endpoint().port());
  // The outer optional shows whether the coroutine got as far as that call, the inner expected how
  // the call ended.
  std::optional<std::expected<std::vector<ua::EndpointDescription>, EngineError>> timed_out, refused;
  const ClientIdentity missing{"Korvel", "urn:k", "/nonexistent/cert.der", "/nonexistent/key.pem"};
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        // Empty certificate paths are accepted for this request, while the paths in missing name
        // files that do not exist and are refused before any waiting matters.
        const ClientIdentity bare{"Korvel", "urn:k", {}, {}};
        const std::filesystem::path folder = "/tmp";
        timed_out = co_await fetch_endpoints(bare, folder, url, std::chrono::milliseconds(300));
        refused = co_await fetch_endpoints(missing, folder, url, std::chrono::milliseconds(300));
      },
      asio::detached);
  const auto began = std::chrono::steady_clock::now();
  // Returns as soon as no work is left. The 10 s are a ceiling that keeps a lost deadline from
  // hanging the test; the 5 s check below then reports it, against an expected 300 ms.
  io.run_for(std::chrono::seconds(10));
  ASSERT_TRUE(timed_out && refused);
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
  ASSERT_FALSE(*timed_out);
  EXPECT_EQ(timed_out->error(), (EngineError{"the server did not answer GetEndpoints in time", 0x800A0000}));
  ASSERT_FALSE(*refused);
  EXPECT_TRUE(refused->error().message.starts_with("invalid client configuration: ")) << refused->error().message;
}

}  // namespace
