// Secured channels against node-opcua: every policy and mode with each kind of user, 4,096-bit
// pairs, refused users and passwords, a server whose certificate changed, token renewal, and
// what the tap and the wire show of a secured session.
#include <gtest/gtest.h>
#include <signal.h>

#include <asio/io_context.hpp>
#include <chrono>
#include <fstream>

#include "korv_test/ua_run.hpp"
#include "peer/peer_support.hpp"
#include "ua/discovery.hpp"
#include "ua/pki/maker.hpp"
#include "ua/session.hpp"

namespace ua_test {
#ifdef UA_TEST_WITH_DISSECTOR
// Declared outside the unnamed namespace, because in there it would have internal linkage and
// could not be defined in another translation unit. Each string returned is one problem, so an
// empty vector is a pass.
std::vector<std::string> dissect_problems(const std::vector<TappedChunk>& tapped);
#endif

namespace {

using namespace ua;
using namespace std::chrono_literals;

// A Node.js switch that brings back RSA decryption with PKCS#1 v1.5 padding, which Basic128Rsa15
// needs. It goes only to the server that offers all the policies.
const std::vector<std::string> revert = {"--security-revert=CVE-2023-46809"};
// None plus five secured policies. EveryPolicyAndModeWithEveryKindOfUser counts on this list, so a
// change here changes its expected number of rows.
const std::string all_policies = "None,Basic128Rsa15,Basic256,Basic256Sha256,Aes128_Sha256_RsaOaep,Aes256_Sha256_RsaPss";
// find_endpoint puts this before the short policy name, so tests can say "Basic256Sha256" instead
// of the full URI.
constexpr std::string_view prefix = "http://opcfoundation.org/UA/SecurityPolicy#";

// Replaces a file that already exists. Binary mode keeps DER bytes as they are, and the temporary
// stream closes at the end of its statement, so the file can be read as soon as this returns.
void write_file(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A failed command marks the test as failed but does not stop it: the caller still gets whatever
// was printed.
std::string openssl(std::vector<std::string> args) {
  args.insert(args.begin(), "openssl");
  auto r = korv_test::run_capture(args, {}, 120s);
  EXPECT_TRUE(r.status.exited && r.status.code == 0) << r.err;
  return r.out;
}

// The files the runs share: our own pairs from the maker, the X.509 user from openssl (its key
// as written, PKCS#8, and as PKCS#1) and a second openssl user the server does not know.
struct Files {
  // The first member, so the folder exists before the constructor body writes into it, and it is
  // destroyed after all the paths that point into it.
  korv_test::TempDir dir{"ua-security-peer"};
  std::filesystem::path own_cert, own_key, big_cert, big_key;
  std::filesystem::path user_der, user_key, user_key_pkcs1, stranger_der, stranger_key;
  std::filesystem::path server_pem, server_key;

  // The function-local static is built on the first call and then kept until the process ends, so
  // the slow RSA key generation happens once. Client's constructor calls this too, so every test
  // here depends on it.
  static const Files& get() {
    static const Files files;
    return files;
  }
  Files() {
    // Makes one self-signed pair and fills in the two path arguments. On failure it records a test
    // failure and leaves both paths empty, and the remaining files are still made.
    auto own = [&](int bits, const std::string& name, std::filesystem::path& cert, std::filesystem::path& key) {
      CertificateRequest r;
      r.key_bits = bits;
      r.common_name = "korvel-" + name;
      // Client leaves application_uri at the same default, so the URI in the certificate agrees
      // with the one in the configuration. Changing one without the other would break that match,
      // which OPC UA servers may check.
      r.application_uri = ClientConfig().application_uri;
      r.hosts = {"127.0.0.1", "localhost"};
      auto made = make_self_signed_certificate(r);
      if (!made) {
        ADD_FAILURE() << made.error().message();
        return;
      }
      cert = dir / (name + ".der");
      key = dir / (name + ".key");
      write_file(cert, std::string_view(reinterpret_cast<const char*>(made->certificate.der().data()),
                                        made->certificate.der().size()));
      write_file(key, made->key.pem());
    };
    own(2048, "own", own_cert, own_key);
    own(4096, "own4096", big_cert, big_key);
    // Two openssl runs for each user: the first writes the key and a PEM certificate, the second
    // converts that certificate to DER, the form given to both --user-cert and x509_user.
    auto user = [&](const std::string& name, std::filesystem::path& der, std::filesystem::path& key) {
      key = dir / (name + ".key");
      const auto pem = dir / (name + ".pem");
      der = dir / (name + ".der");
      // With -noenc the key file has no passphrase, so x509_user can load it from the path alone.
      openssl({"req", "-x509", "-newkey", "rsa:2048", "-noenc", "-keyout", key.string(), "-out", pem.string(),
               "-subj", "/CN=" + name, "-days", "30"});
      openssl({"x509", "-in", pem.string(), "-outform", "der", "-out", der.string()});
    };
    user("korvel-user", user_der, user_key);
    user("korvel-stranger", stranger_der, stranger_key);
    user_key_pkcs1 = dir / "user-pkcs1.key";
    // The same key in another encoding, so it still belongs to user_der and the server needs no
    // second --user-cert for it.
    openssl({"rsa", "-in", user_key.string(), "-traditional", "-out", user_key_pkcs1.string()});
    server_key = dir / "server4096.key";
    server_pem = dir / "server4096.pem";
    openssl({"req", "-x509", "-newkey", "rsa:4096", "-noenc", "-keyout", server_key.string(), "-out",
             server_pem.string(), "-subj", "/CN=korvel-test-server", "-days", "30"});
  }
};

std::string read_text(const std::filesystem::path& p) { return korv_test::read_file(p); }

// Gives null after a recorded failure when either file does not load. Both results are checked
// before they are dereferenced and moved into the identity.
std::shared_ptr<const Identity> x509_user(const std::filesystem::path& der, const std::filesystem::path& key) {
  auto c = load_certificate_file(der);
  auto k = load_private_key_file(key);
  EXPECT_TRUE(c && k);
  if (!c || !k) return nullptr;
  return std::make_shared<X509Identity>(std::move(*c), std::move(*k));
}

std::string url_of(std::uint16_t port) { return "opc.tcp://127.0.0.1:" + std::to_string(port); }

// A label for failure messages, such as "Basic256Sha256/Sign". A URI without '#' is kept whole,
// since npos + 1 wraps to 0. Any mode other than None and Sign is shown as SignAndEncrypt.
std::string name_of(const EndpointDescription& e) {
  const auto uri = e.security_policy_uri.str();
  const std::string mode = e.security_mode == MessageSecurityMode::None   ? "None"
                           : e.security_mode == MessageSecurityMode::Sign ? "Sign"
                                                                          : "SignAndEncrypt";
  return uri.substr(uri.find('#') + 1) + "/" + mode;
}

// A client configuration with the own pair and a PKI folder of its own.
struct Client {
  // A fresh folder for each Client, so certificates trusted or rejected in one test cannot affect
  // another.
  korv_test::TempDir pki{"ua-client-pki"};
  ClientConfig config;
  explicit Client(bool big = false) {
    const auto& f = Files::get();
    config.certificate_path = big ? f.big_cert : f.own_cert;
    config.private_key_path = big ? f.big_key : f.own_key;
    config.pki_folder = pki.path();
  }
  // Call this before connecting to a secured endpoint, or the client refuses the server with
  // Bad_CertificateUntrusted. The file's path is derived from the certificate's bytes, so trusting
  // the same one again just rewrites the file.
  void trust(const ByteString& der) const {
    write_file(trusted_certificate_path(pki.path(), der.bytes()),
               std::string_view(reinterpret_cast<const char*>(der.bytes().data()), der.size()));
  }
};

// Asks with a default configuration, without the client pair. A failed fetch is recorded and gives
// an empty list, so callers must check that they found an endpoint and not rely on a loop having
// run.
asio::awaitable<std::vector<EndpointDescription>> endpoints_of(std::uint16_t port) {
  auto endpoints = co_await fetch_endpoints(ClientConfig(), url_of(port));
  EXPECT_TRUE(endpoints) << (endpoints ? "" : endpoints.error().message());
  co_return endpoints ? *endpoints : std::vector<EndpointDescription>{};
}

// Returns a copy of the first match, because several callers pass a temporary list that is gone
// once the statement ends.
std::optional<EndpointDescription> find_endpoint(const std::vector<EndpointDescription>& all, std::string_view policy,
                                                 MessageSecurityMode mode) {
  for (const auto& e : all)
    if (e.security_policy_uri.str() == std::string(prefix) + std::string(policy) && e.security_mode == mode) return e;
  return std::nullopt;
}

// Asks for one value with both timestamps. connect_and_read expects exactly one result, holding a
// DateTime.
ReadRequest clock_read() {
  ReadRequest r;
  r.timestamps_to_return = TimestampsToReturn::Both;
  ReadValueId id;
  id.node_id = NodeId::numeric(2258);
  id.attribute_id = 13;
  r.nodes_to_read.push_back(id);
  return r;
}

// Connects, reads the server's clock and disconnects; the error when the session ends first.
asio::awaitable<std::optional<Error>> connect_and_read(asio::io_context& io, const ClientConfig& config,
                                                       const EndpointDescription& endpoint,
                                                       std::shared_ptr<const Identity> identity,
                                                       TapCallback tap = {}) {
  auto session = Session::create(io, config, endpoint, std::move(identity));
  if (!session) co_return session.error();
  // Set before any event is awaited. The tap test compares the number of tapped chunks with the
  // messages on the wire, so chunks missed at the start would break that count.
  if (tap) session->set_tap(std::move(tap));
  (void)co_await session->next_event();  // Connecting
  // The second event decides: Connected, or a failure that carries the error. No event at all
  // means the session ended without saying why, which gets an error of its own.
  auto event = co_await session->next_event();
  if (!event) co_return Error{status::BadUnexpectedError, "no event"};
  if (event->kind != SessionEvent::Kind::Connected) {
    // The end follows the failure; its error is the connect's.
    while (auto more = co_await session->next_event()) {}
    co_return event->error;
  }
  auto r = co_await session->read(clock_read());
  // Problems are kept here instead of returned at once, so the disconnect below still runs. The
  // checks go in order: the value must exist and be a DateTime before its integer is taken out.
  // DateTime counts 100 ns ticks, so 5 * 10,000,000 ticks are 5 s.
  std::optional<Error> out;
  if (!r) out = r.error();
  else if (r->results.size() != 1 || !r->results[0].value || r->results[0].value->type != BuiltinType::DateTime)
    out = Error{status::BadUnexpectedError, "the clock is not a DateTime"};
  else if (std::llabs(std::get<std::int64_t>(r->results[0].value->scalar()) - now_as_date_time()) > 5LL * 10'000'000)
    out = Error{status::BadUnexpectedError, "the server's clock is more than 5 s away"};
  co_await session->disconnect();
  // Reads events until there are none left, so the session has finished before it is destroyed.
  while (auto more = co_await session->next_event()) {}
  co_return out;
}

TEST(SecuredPeer, EveryPolicyAndModeWithEveryKindOfUser) {
  const auto& f = Files::get();
  OwnServer server({"--policies", all_policies, "--user", "alice:alice-pw", "--user-cert", f.user_der.string()}, revert);
  ASSERT_TRUE(server.ready()) << server.log();
  asio::io_context io;
  Client client;
  struct Who {
    std::string name;
    std::shared_ptr<const Identity> identity;
  };
  // Both X.509 rows use the one certificate the server was given and differ only in how the key
  // file is encoded.
  const std::vector<Who> users = {{"Anonymous", anonymous_identity()},
                                  {"alice", std::make_shared<UserNameIdentity>("alice", "alice-pw")},
                                  {"X.509 PKCS#8", x509_user(f.user_der, f.user_key)},
                                  {"X.509 PKCS#1", x509_user(f.user_der, f.user_key_pkcs1)}};
  // Counts the attempts. Without it, an empty endpoint list would skip both loops and the test
  // would pass having tried nothing.
  int rows = 0;
  run(io, [&]() -> asio::awaitable<void> {
    auto endpoints = co_await endpoints_of(server.port());
    for (const auto& e : endpoints) {
      // An endpoint may come without a certificate, and then there is nothing to file as trusted.
      if (e.server_certificate.size()) client.trust(e.server_certificate);
      for (const auto& u : users) {
        auto problem = co_await connect_and_read(io, client.config, e, u.identity);
        // The message is only evaluated when the check fails, so the empty optional of a good run
        // is never dereferenced.
        EXPECT_FALSE(problem) << name_of(e) << " " << u.name << ": " << problem->message();
        ++rows;
      }
    }
  }, 600s);
  // None gives one endpoint and the five other policies two each, Sign and SignAndEncrypt: 1 + 5 *
  // 2 = 11, times four users is 44 rows.
  EXPECT_EQ(rows, 11 * 4) << "the server offers None and five policies in two modes";
}

TEST(SecuredPeer, FourThousandNinetySixBitPairsOnBothSides) {
  const auto& f = Files::get();
  OwnServer server({"--policies", "None,Basic256Sha256,Aes256_Sha256_RsaPss", "--cert", f.server_pem.string(), "--key",
                    f.server_key.string()});
  ASSERT_TRUE(server.ready()) << server.log();
  asio::io_context io;
  // Picks the 4,096-bit client pair; the server gets its own through --cert and --key.
  Client client(true);
  run(io, [&]() -> asio::awaitable<void> {
    auto endpoints = co_await endpoints_of(server.port());
    for (auto policy : {"Basic256Sha256", "Aes256_Sha256_RsaPss"}) {
      auto e = find_endpoint(endpoints, policy, MessageSecurityMode::SignAndEncrypt);
      CO_ASSERT_TRUE(e) << policy;
      auto c = Certificate::from_der(e->server_certificate.bytes());
      CO_ASSERT_TRUE(c);
      // Shows that the server really presents the large key, so the connection below does test
      // 4,096 bits on both sides.
      EXPECT_EQ(c->key_bits(), 4096);
      client.trust(e->server_certificate);
      auto problem = co_await connect_and_read(io, client.config, *e, anonymous_identity());
      EXPECT_FALSE(problem) << policy << ": " << problem->message();
    }
  }, 120s);
}

TEST(SecuredPeer, RefusedUsersEndWithTheServersStatus) {
  const auto& f = Files::get();
  OwnServer server({"--policies", "None,Basic256Sha256", "--user", "alice:alice-pw", "--user-cert", f.user_der.string()});
  ASSERT_TRUE(server.ready()) << server.log();
  asio::io_context io;
  Client client;
  run(io, [&]() -> asio::awaitable<void> {
    auto endpoints = co_await endpoints_of(server.port());
    auto e = find_endpoint(endpoints, "Basic256Sha256", MessageSecurityMode::SignAndEncrypt);
    CO_ASSERT_TRUE(e);
    client.trust(e->server_certificate);
    // The stranger's certificate and key belong together, but this certificate was not passed to
    // --user-cert, so it is the server that has to refuse it.
    auto stranger = co_await connect_and_read(io, client.config, *e, x509_user(f.stranger_der, f.stranger_key));
    CO_ASSERT_TRUE(stranger);
    EXPECT_EQ(stranger->message(), "Bad_IdentityTokenRejected: the server refused ActivateSession");
    auto wrong = co_await connect_and_read(io, client.config, *e, std::make_shared<UserNameIdentity>("alice", "wrong"));
    CO_ASSERT_TRUE(wrong);
    // The login group: the server's refusal of the user.
    EXPECT_TRUE(wrong->status == 0x801F0000u || wrong->status == status::BadIdentityTokenRejected ||
                wrong->status == status::BadIdentityTokenInvalid)
        << wrong->message();
    // The status alone could come from another step. The detail ties the refusal to
    // ActivateSession, after the secure channel was already open.
    EXPECT_EQ(wrong->detail, "the server refused ActivateSession");
  }, 120s);
}

TEST(SecuredPeer, AServerWithANewCertificateIsRefusedAndFiled) {
  OwnServer server({"--policies", "None,Basic256Sha256"}, {}, restart_ports);
  ASSERT_TRUE(server.ready()) << server.log();
  asio::io_context io;
  Client client;
  // Kept outside the coroutines because the second run uses the endpoint found in the first, and
  // the checks at the end need the new certificate.
  std::optional<EndpointDescription> before, after;
  run(io, [&]() -> asio::awaitable<void> {
    before = find_endpoint(co_await endpoints_of(server.port()), "Basic256Sha256", MessageSecurityMode::SignAndEncrypt);
    CO_ASSERT_TRUE(before);
    client.trust(before->server_certificate);
    auto first = co_await connect_and_read(io, client.config, *before, anonymous_identity());
    EXPECT_FALSE(first) << first->message();
  }, 60s);
  // What follows relies on the server coming back with a different certificate, while the client
  // still trusts only the old one.
  ASSERT_TRUE(server.restart(true)) << server.log();
  const auto rejected = client.pki.path() / "rejected";
  run(io, [&]() -> asio::awaitable<void> {
    // The old endpoint: encrypted for a key the server no longer has.
    auto old = co_await connect_and_read(io, client.config, *before, anonymous_identity());
    CO_ASSERT_TRUE(old);
    EXPECT_EQ(old->status, 0x80820000u) << old->message();  // Bad_TcpInternalError
    // The rejected folder may be absent or empty, but must hold no file: the client did not refuse
    // a certificate in this attempt.
    EXPECT_FALSE(std::filesystem::exists(rejected) && !std::filesystem::is_empty(rejected));
    after = find_endpoint(co_await endpoints_of(server.port()), "Basic256Sha256", MessageSecurityMode::SignAndEncrypt);
    CO_ASSERT_TRUE(after);
    // This endpoint carries the new certificate, which was never passed to trust(), so the client
    // itself must refuse it. ErrorSide::Here below confirms that.
    auto fresh = co_await connect_and_read(io, client.config, *after, anonymous_identity());
    CO_ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->message(), "Bad_CertificateUntrusted: the server's certificate is not one the client trusts");
    EXPECT_EQ(fresh->side, ErrorSide::Here);
  }, 60s);
  // CO_ASSERT_TRUE leaves only the coroutine, so the test body goes on after it and has to check
  // again before using the endpoint.
  ASSERT_TRUE(after);
  const auto der = client.pki.path() / "now.der";
  write_file(der, std::string_view(reinterpret_cast<const char*>(after->server_certificate.bytes().data()),
                                   after->server_certificate.size()));
  // openssl works out the SHA-1 fingerprint separately, so the file name is not checked with the
  // client's own code.
  auto fp = openssl({"x509", "-inform", "der", "-in", der.string(), "-noout", "-fingerprint", "-sha1"});
  std::string hex;
  // Takes the text after '=' and keeps only its hex digits in lower case, so "AB:CD:0F" becomes
  // "abcd0f". Colons and the final newline drop out.
  for (char c : fp.substr(fp.find('=') + 1))
    if (std::isxdigit(static_cast<unsigned char>(c))) hex += static_cast<char>(std::tolower(c));
  const auto filed = rejected / (hex + ".der");
  ASSERT_TRUE(std::filesystem::exists(filed)) << filed;
  EXPECT_EQ(read_text(filed), read_text(der));
  // The mask leaves just the permission bits, which must be exactly read and write for the owner
  // and nothing for group or others.
  EXPECT_EQ(std::filesystem::status(filed).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(SecuredPeer, AServerThatRejectsUnknownClientsAnswersTheOpenWithAnError) {
  OwnServer server({"--policies", "None,Basic256Sha256", "--reject-unknown-certs"});
  ASSERT_TRUE(server.ready()) << server.log();
  asio::io_context io;
  Client client;
  run(io, [&]() -> asio::awaitable<void> {
    auto e = find_endpoint(co_await endpoints_of(server.port()), "Basic256Sha256", MessageSecurityMode::SignAndEncrypt);
    CO_ASSERT_TRUE(e);
    // The client trusts the server here, so the only refusal left is the server's own, of a client
    // certificate it does not know.
    client.trust(e->server_certificate);
    auto refused = co_await connect_and_read(io, client.config, *e, anonymous_identity());
    CO_ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, status::BadSecurityChecksFailed) << refused->message();
    EXPECT_EQ(refused->side, ErrorSide::Peer) << "the server's refusal, not a check of ours";
  }, 60s);
  // node-opcua files our certificate among its rejected ones (a moment after it answers).
  const bool filed = korv_test::wait_until(
      [&] {
        std::error_code ec;
        // With the error code, a folder that does not exist yet gives an empty loop instead of an
        // exception, so wait_until can go on polling.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(server.pki() / "rejected", ec))
          if (entry.is_regular_file()) return true;
        return false;
      },
      10s);
  EXPECT_TRUE(filed);
}

TEST(SecuredPeer, TheChannelRenewsWithRisingTokenIds) {
  OwnServer server({"--policies", "None,Basic256Sha256"});
  ASSERT_TRUE(server.ready()) << server.log();
  asio::io_context io;
  Client client;
  // Short enough for several renewals within the 12 s of reading below.
  client.config.channel_lifetime_ms = 4000;
  std::vector<std::uint32_t> tokens;
  run(io, [&]() -> asio::awaitable<void> {
    auto e = find_endpoint(co_await endpoints_of(server.port()), "Basic256Sha256", MessageSecurityMode::SignAndEncrypt);
    CO_ASSERT_TRUE(e);
    client.trust(e->server_certificate);
    auto session = Session::create(io, client.config, *e, anonymous_identity());
    CO_ASSERT_TRUE(session) << session.error().message();
    session->set_tap([&](const TapChunk& t) {
      // Notes a token id only when it differs from the last one noted, so sent chunks with ids 1,
      // 1, 2, 2, 3 leave 1, 2, 3. Received chunks and those without a token id are ignored.
      if (t.direction == TapDirection::Sent && t.token_id && (tokens.empty() || tokens.back() != *t.token_id))
        tokens.push_back(*t.token_id);
    });
    (void)co_await session->next_event();
    auto connected = co_await session->next_event();
    CO_ASSERT_TRUE(connected && connected->kind == SessionEvent::Kind::Connected)
        << (connected ? connected->error.message() : "");
    const auto until = std::chrono::steady_clock::now() + 12s;
    int reads = 0;
    while (std::chrono::steady_clock::now() < until) {
      // Steady reads give the tap sent chunks under each new token, and they show that requests
      // keep working while the channel renews.
      auto r = co_await session->read(clock_read());
      CO_ASSERT_TRUE(r) << "read " << reads << ": " << r.error().message();
      ++reads;
      co_await sleep_for(100ms);
    }
    co_await session->disconnect();
  }, 60s);
  // The first token plus at least two renewals makes three ids.
  ASSERT_GE(tokens.size(), 3u) << "12 s at a 4 s lifetime renews at least twice";
  for (std::size_t i = 1; i < tokens.size(); ++i) EXPECT_GT(tokens[i], tokens[i - 1]);
}

TEST(SecuredPeer, TheTapShowsPlaintextChunksAndTheWireNoPassword) {
  OwnServer server({"--policies", "None,Basic256Sha256", "--user", "alice:alice-pw"});
  ASSERT_TRUE(server.ready()) << server.log();
  asio::io_context io;
  Client client;
  const bool root = running_as_root();
  struct Run {
    const char* policy;
    MessageSecurityMode mode;
  };
  for (const auto& r : {Run{"None", MessageSecurityMode::None}, Run{"Basic256Sha256", MessageSecurityMode::Sign},
                        Run{"Basic256Sha256", MessageSecurityMode::SignAndEncrypt}}) {
    SCOPED_TRACE(std::string(r.policy) + " " + std::to_string(static_cast<int>(r.mode)));
    std::optional<EndpointDescription> e;
    // The endpoint is fetched before the capture starts, so the discovery traffic is not among the
    // messages counted at the end.
    run(io, [&]() -> asio::awaitable<void> {
      e = find_endpoint(co_await endpoints_of(server.port()), r.policy, r.mode);
    });
    ASSERT_TRUE(e);
    if (e->server_certificate.size()) client.trust(e->server_certificate);
    std::optional<LiveCapture> capture;
    // Only root can capture. Otherwise the optional stays empty and must not be touched, which the
    // continue further down ensures.
    if (root) capture.emplace(server.port());
    std::vector<TappedChunk> tapped;
    auto tap = [&](const TapChunk& t) {
      // The values go in by position, so their order must match the members of TappedChunk. The
      // bytes are copied so they can be checked after the session has ended.
      tapped.push_back({t.direction, std::string(t.message_type), t.chunk_type, t.request_id, t.token_id,
                        t.sequence_number, std::vector<std::uint8_t>(t.chunk.begin(), t.chunk.end()), t.body_start,
                        t.body_end});
    };
    run(io, [&]() -> asio::awaitable<void> {
      auto problem = co_await connect_and_read(io, client.config, *e,
                                               std::make_shared<UserNameIdentity>("alice", "alice-pw"), tap);
      EXPECT_FALSE(problem) << problem->message();
    });
    ASSERT_FALSE(tapped.empty());
    for (const auto& t : tapped) {
      std::uint32_t size;
      // Bytes 4 to 7 of an OPC UA chunk hold its whole length, header included, as a little-endian
      // number: a chunk of 132 bytes has 84 00 00 00 there. The copy reads it in host order, so
      // this expects a little-endian machine.
      std::memcpy(&size, t.bytes.data() + 4, 4);
      EXPECT_EQ(size, t.bytes.size()) << describe(t);
      // The body must reach the end of the tapped chunk, so no padding or signature may follow it,
      // even in the secured modes.
      EXPECT_EQ(t.body_end, t.bytes.size()) << describe(t);
    }
#ifdef UA_TEST_WITH_DISSECTOR
    for (const auto& p : dissect_problems(tapped)) ADD_FAILURE() << p;
#endif
    if (!root) continue;
    ASSERT_TRUE(capture->running());
    ASSERT_TRUE(capture->finish()) << capture->problem();
    if (r.mode != MessageSecurityMode::SignAndEncrypt) {
      // Chunks are not encrypted in None and Sign, so the password must be hidden by the user
      // token itself. grep runs without the openssl helper's exit check because it exits with 1
      // when it finds nothing. With -a it searches the binary capture as text.
      auto grep = korv_test::run_capture({"grep", "-c", "-a", "alice-pw", capture->file().string()});
      EXPECT_EQ(grep.out, "0\n") << "the password is readable in the capture";
    } else {
      // Encrypted traffic would hide the password anyway, so this mode compares counts instead:
      // one tapped chunk for each message on the wire.
      EXPECT_EQ(tapped.size(), capture->messages().size()) << capture->log();
    }
  }
  // Skips only at the end, after the chunk checks have run for every mode. A failure recorded
  // earlier still makes the test fail.
  if (!root) GTEST_SKIP() << live_capture_skip;
}

}  // namespace
}  // namespace ua_test
