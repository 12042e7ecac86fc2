// A session's life against node-opcua: a connection cut by a relay comes back with the same
// session (also under Basic256Sha256 SignAndEncrypt), a killed server is retried with back-off
// and gives a new session after its restart, the reconnect switch, a frozen server found by
// the keep-alive, and a disconnect abandoned at the caller's deadline. Run as root, tshark
// counts the services on the wire.
#include <gtest/gtest.h>

#include <signal.h>

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <fstream>
#include <thread>

#include "harness/session_end.hpp"
#include "korv_test/ua_run.hpp"
#include "peer/lossy_proxy.hpp"
#include "peer/peer_session.hpp"
#include "peer/peer_support.hpp"
#include "ua/codec/message.hpp"
#include "ua/pki/certificate.hpp"
#include "ua/pki/maker.hpp"

namespace ua_test {
namespace {

using namespace ua;
using namespace std::chrono_literals;
using Kind = SessionEvent::Kind;
using Clock = std::chrono::steady_clock;

// The own pair from the stack's maker and a PKI folder that trusts the server's certificate.
struct SecuredClient {
  // The certificate, key and PKI paths set in the constructor all point into this folder. The
  // tests keep the object alive while a session works with a copy of config.
  korv_test::TempDir dir{"ua-lifecycle-client"};
  ClientConfig config;
  // Failures use EXPECT with a plain return, because the ASSERT macros of GoogleTest do not
  // compile in a constructor. After a failed make, config keeps its default paths.
  SecuredClient() {
    CertificateRequest r;
    r.key_bits = 2048;
    r.common_name = "korvel-lifecycle";
    // OPC UA servers compare the URI in the certificate with the one the client states in
    // CreateSession, so both come from the same config.
    r.application_uri = config.application_uri;
    r.hosts = {"127.0.0.1"};
    auto made = make_self_signed_certificate(r);
    EXPECT_TRUE(made) << (made ? "" : made.error().message());
    if (!made) return;
    config.certificate_path = dir / "own.der";
    config.private_key_path = dir / "own.key";
    config.pki_folder = dir / "pki";
    // Creates the PKI folder and its subfolder in one go; std::ofstream creates no folders, so
    // this has to come before any file is written there.
    std::filesystem::create_directories(config.pki_folder / "trusted");
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before anything reads it. DER is binary, while the key below is written as PEM text.
    std::ofstream(config.certificate_path, std::ios::binary)
        .write(reinterpret_cast<const char*>(made->certificate.der().data()),
               static_cast<std::streamsize>(made->certificate.der().size()));
    std::ofstream(config.private_key_path) << made->key.pem();
  }
  // Call it before connecting with the certificate. It writes into the PKI folder and leaves
  // config alone, so copies of config taken earlier point to the same folder and need no update.
  void trust(const ByteString& der) const {
    std::ofstream(trusted_certificate_path(config.pki_folder, der.bytes()), std::ios::binary)
        .write(reinterpret_cast<const char*>(der.bytes().data()), static_cast<std::streamsize>(der.size()));
  }
};

// The policy string also becomes the test name suffix, so it has to be unique and hold only
// characters GoogleTest accepts in names.
struct CutCase {
  const char* policy;
  MessageSecurityMode mode;
};

class CutConnection : public ::testing::TestWithParam<CutCase> {};

// Checks the reconnection from three sides: the session's events, the messages its tap records
// and, where possible, the packets on the wire. The unsecured case runs with a default config, the
// secured one with the client's own certificate.
TEST_P(CutConnection, GivesConnectionLostAndTheSameSessionBack) {
  const auto param = GetParam();
  OwnServer server({"--policies", "None,Basic256Sha256", "--children", "10"});
  ASSERT_TRUE(server.ready()) << server.log();
  LossyProxy proxy(server.port());
  ASSERT_TRUE(proxy.ready()) << proxy.output();
  std::optional<LiveCapture> capture;
  // Under SignAndEncrypt the service ids are encrypted on the wire, so a capture could not count
  // them; it also needs root.
  if (running_as_root() && param.mode == MessageSecurityMode::None) capture.emplace(proxy.port());
  SecuredClient client;
  const ClientConfig config = param.mode == MessageSecurityMode::None ? ClientConfig() : client.config;
  // Declared ahead of the io_context and outside the coroutine, so the record outlives the session
  // that writes to it through the tap.
  SentServices sent;
  asio::io_context io;
  run(io, [&]() -> asio::awaitable<void> {
    auto endpoint = co_await endpoint_of(url_of(proxy.port()), param.policy, param.mode);
    CO_ASSERT_TRUE(endpoint);
    // Through the relay, whatever address the server gives for itself.
    endpoint->endpoint_url = String(url_of(proxy.port()));
    if (param.mode != MessageSecurityMode::None) client.trust(endpoint->server_certificate);
    auto session = co_await connected_session(io, config, *endpoint, sent.tap());
    CO_ASSERT_TRUE(session);
    auto before = co_await session->read(read_one(NodeId::numeric(2258)));
    CO_ASSERT_TRUE(before) << before.error().message();
    // Both values are taken before the cut, as the marks that later tell the new channel and its
    // messages from the old ones.
    const auto first_channel = session->secure_channel_id();
    const auto sent_before = sent.services.size();

    proxy.cut();
    // Events have to be taken in the order they happen: ConnectionLost, Connecting, Connected.
    // Each is checked for presence before its kind is read.
    auto lost = co_await session->next_event();
    CO_ASSERT_TRUE(lost);
    EXPECT_EQ(lost->kind, Kind::ConnectionLost) << lost->error.message();
    auto connecting = co_await session->next_event();
    CO_ASSERT_TRUE(connecting);
    EXPECT_EQ(connecting->kind, Kind::Connecting);
    auto back = co_await session->next_event();
    CO_ASSERT_TRUE(back);
    CO_ASSERT_EQ(back->kind, Kind::Connected) << back->error.message();
    EXPECT_NE(session->secure_channel_id(), first_channel);

    // The same session reactivated on the new channel: an ActivateSession, no CreateSession.
    std::vector<std::uint32_t> after_cut;
    // Entries from sent_before on came after the cut. With 5 recorded before, the loop starts at
    // index 5, and each later message must carry the new channel id.
    for (std::size_t i = sent_before; i < sent.services.size(); ++i) {
      after_cut.push_back(sent.services[i].second);
      EXPECT_EQ(sent.services[i].first, session->secure_channel_id());
    }
    CO_ASSERT_FALSE(after_cut.empty());
    EXPECT_EQ(after_cut.front(), ActivateSessionRequest::binary_encoding_id);
    // These counts span the whole test: the first connection sends one CreateSession and one
    // ActivateSession, the reconnection only a second ActivateSession.
    EXPECT_EQ(sent.count(CreateSessionRequest::binary_encoding_id), 1u);
    EXPECT_EQ(sent.count(ActivateSessionRequest::binary_encoding_id), 2u);

    // Node 2258 is the server's CurrentTime, so a DateTime value shows that the reactivated
    // session really serves reads.
    auto again = co_await session->read(read_one(NodeId::numeric(2258)));
    CO_ASSERT_TRUE(again) << again.error().message();
    EXPECT_TRUE(again->results.at(0).value && again->results[0].value->type == BuiltinType::DateTime);
    co_await session->disconnect();
    CO_ASSERT_TRUE(co_await expect_end(*session, status::Good, true));
  }, 90s);
  // The relay's own output confirms that it made the cut, so the events above are not due to some
  // other loss.
  EXPECT_NE(proxy.output().find("cut 1"), std::string::npos) << proxy.output();
  if (!capture) {
    // Only the unsecured case could have been captured, so only there is the missing capture
    // announced. The test still passes on the tap's counts.
    if (param.mode == MessageSecurityMode::None) std::cout << live_capture_skip << "\n";
    return;
  }
  ASSERT_TRUE(capture->finish()) << capture->problem();
  // The same counts as from the tap, this time taken from the packets through the relay,
  // independent of the client's own records.
  EXPECT_EQ(wire_count(*capture, proxy.port(), CreateSessionRequest::binary_encoding_id), 1u);
  EXPECT_EQ(wire_count(*capture, proxy.port(), ActivateSessionRequest::binary_encoding_id), 2u);
}

INSTANTIATE_TEST_SUITE_P(Policies, CutConnection,
                         ::testing::Values(CutCase{"None", MessageSecurityMode::None},
                                           CutCase{"Basic256Sha256", MessageSecurityMode::SignAndEncrypt}),
                         [](const auto& info) { return std::string(info.param.policy); });

// Follows the pauses of 1, 2 and 4 s by the clock while the server is down, then restarts it
// within the fourth pause, of 8 s.
TEST(Lifecycle, AKilledServerIsRetriedWithBackOffAndGivesANewSessionAfterItsRestart) {
  OwnServer server({"--children", "10"}, {}, restart_ports);
  ASSERT_TRUE(server.ready()) << server.log();
  SentServices sent;
  const int pauses[] = {1, 2, 4};
  asio::io_context io;
  run(io, [&]() -> asio::awaitable<void> {
    auto endpoint = co_await endpoint_of(url_of(server.port()), "None", MessageSecurityMode::None);
    CO_ASSERT_TRUE(endpoint);
    const ClientConfig config;
    auto session = co_await connected_session(io, config, *endpoint, sent.tap());
    CO_ASSERT_TRUE(session);
    // SIGKILL cannot be caught, so the server closes no session; the kernel closes its sockets,
    // and that is how the client notices.
    server.signal(SIGKILL);
    auto lost = co_await session->next_event();
    CO_ASSERT_TRUE(lost);
    CO_ASSERT_EQ(lost->kind, Kind::ConnectionLost);
    EXPECT_EQ(lost->retry_in_ms, 1000u) << "the event tells when the first attempt comes";
    auto last = Clock::now();
    // Each failed attempt announces twice the pause that led to it: after 1 s it gives 2000 ms,
    // after 2 s 4000 ms and after 4 s 8000 ms.
    for (int seconds : pauses) {
      auto connecting = co_await session->next_event();
      CO_ASSERT_TRUE(connecting && connecting->kind == Kind::Connecting);
      auto failed = co_await session->next_event();
      CO_ASSERT_TRUE(failed);
      CO_ASSERT_EQ(failed->kind, Kind::ReconnectFailed) << failed->error.message();
      EXPECT_TRUE(failed->error.message().starts_with("Bad_CommunicationError: cannot connect to 127.0.0.1:"))
          << failed->error.message();
      EXPECT_EQ(failed->retry_in_ms, 2000u * static_cast<unsigned>(seconds)) << "the pause before the next attempt";
      const auto now = Clock::now();
      // Measured from the previous event, so it holds the pause and the attempt itself, which a
      // closed local port refuses quickly. For the 4 s pause the bounds are 3.6 s and 6 s.
      const double took = std::chrono::duration<double>(now - last).count();
      EXPECT_GE(took, 0.9 * seconds) << "pause of " << seconds << " s";
      EXPECT_LE(took, 1.5 * seconds) << "pause of " << seconds << " s";
      last = now;
    }
    // The next attempt comes 8 s later; the server is back by then, with the same certificate
    // but without the session.
    CO_ASSERT_TRUE(server.restart(false)) << server.log();
    auto connecting = co_await session->next_event();
    CO_ASSERT_TRUE(connecting && connecting->kind == Kind::Connecting);
    auto back = co_await session->next_event();
    CO_ASSERT_TRUE(back);
    CO_ASSERT_EQ(back->kind, Kind::Connected) << back->error.message();
    // The restarted server does not know the old session, so a second CreateSession has to follow
    // the first.
    EXPECT_EQ(sent.count(CreateSessionRequest::binary_encoding_id), 2u);
    CO_ASSERT_FALSE(sent.services.empty());
    auto r = co_await session->read(read_one(NodeId::numeric(2258)));
    EXPECT_TRUE(r) << r.error().message();
    co_await session->disconnect();
    CO_ASSERT_TRUE(co_await expect_end(*session, status::Good, true));
  }, 120s);
}

// A changed server certificate is a final error: it must arrive as Ended, neither retried nor
// accepted.
TEST(Lifecycle, AServerWithANewCertificateEndsTheReconnectionForGood) {
  OwnServer server({"--policies", "None,Basic256Sha256", "--children", "10"}, {}, restart_ports);
  ASSERT_TRUE(server.ready()) << server.log();
  SecuredClient client;
  const ClientConfig config = client.config;
  asio::io_context io;
  ByteString old_certificate;
  run(io, [&]() -> asio::awaitable<void> {
    auto endpoint = co_await endpoint_of(url_of(server.port()), "Basic256Sha256", MessageSecurityMode::SignAndEncrypt);
    CO_ASSERT_TRUE(endpoint);
    // Kept outside the coroutine for the comparison with the rejected file at the end.
    old_certificate = endpoint->server_certificate;
    client.trust(endpoint->server_certificate);
    auto session = co_await connected_session(io, config, *endpoint);
    CO_ASSERT_TRUE(session);
    // Back on its port with a new PKI folder, so a new certificate.
    CO_ASSERT_TRUE(server.restart(true)) << server.log();
    auto lost = co_await session->next_event();
    CO_ASSERT_TRUE(lost && lost->kind == Kind::ConnectionLost);
    // Attempts while the server was away may fail as a down server does; the first attempt
    // that reaches it ends the stream.
    int attempts = 0;
    std::optional<SessionEvent> end;
    // Runs until next_event gives nothing, which also shows that the stream closes. The number of
    // attempts depends on how long the restart takes, so only a minimum is checked.
    while (auto e = co_await session->next_event()) {
      if (e->kind == Kind::Connecting) ++attempts;
      if (e->kind == Kind::Connected) co_return ADD_FAILURE() << "reconnected to a changed server";
      if (e->kind == Kind::ReconnectFailed) {
        // A certificate mismatch reported as one more failed attempt would be caught here, since a
        // retry may only stem from an unreachable server.
        EXPECT_EQ(e->error.status, status::BadCommunicationError) << e->error.message();
      }
      if (e->kind == Kind::Ended) end = e;
    }
    CO_ASSERT_TRUE(end);
    EXPECT_EQ(end->error.message(),
              "Bad_CertificateUntrusted: the server's certificate has changed since its endpoint was fetched");
    EXPECT_GE(attempts, 1);
  }, 90s);
  // The new certificate is filed for the user to review, the old one is still the trusted one.
  std::size_t rejected = 0;
  std::error_code ec;
  // With the error code overload a missing folder gives an empty range instead of an exception;
  // the count stays 0 and the check below reports it.
  for (const auto& entry : std::filesystem::directory_iterator(config.pki_folder / "rejected", ec)) {
    ++rejected;
    EXPECT_NE(korv_test::read_file(entry.path()),
              std::string(reinterpret_cast<const char*>(old_certificate.bytes().data()), old_certificate.size()));
  }
  EXPECT_EQ(rejected, 1u);
}

TEST(Lifecycle, WithTheSwitchOffACutEndsTheStreamAtOnce) {
  OwnServer server({"--children", "10"});
  ASSERT_TRUE(server.ready()) << server.log();
  LossyProxy proxy(server.port());
  ASSERT_TRUE(proxy.ready()) << proxy.output();
  asio::io_context io;
  run(io, [&]() -> asio::awaitable<void> {
    auto endpoint = co_await endpoint_of(url_of(proxy.port()), "None", MessageSecurityMode::None);
    CO_ASSERT_TRUE(endpoint);
    endpoint->endpoint_url = String(url_of(proxy.port()));
    ClientConfig config;
    config.reconnect = false;
    auto session = co_await connected_session(io, config, *endpoint);
    CO_ASSERT_TRUE(session);
    proxy.cut();
    // The first retry would come after 1 s, as the back-off test shows, so a stream that waited
    // for it would miss the limit below.
    const auto start = Clock::now();
    auto lost = co_await session->next_event();
    CO_ASSERT_TRUE(lost);
    EXPECT_EQ(lost->kind, Kind::ConnectionLost);
    // The end repeats the status of the loss, so the caller still learns the cause from the last
    // event.
    CO_ASSERT_TRUE(co_await expect_end(*session, lost->error.status, true));
    EXPECT_LT(Clock::now() - start, 1s);
  }, 60s);
}

TEST(Lifecycle, AFrozenServerIsLostByTheKeepAliveAndADisconnectKeepsItsDeadline) {
  using namespace asio::experimental::awaitable_operators;
  OwnServer server({"--children", "10"});
  ASSERT_TRUE(server.ready()) << server.log();
  // Two contexts let each session run by itself: the second one makes no progress while the first
  // waits for its keep-alive to fail.
  asio::io_context io, other;
  std::optional<Session> abandoned;
  // The tap adds the bool to this counter, so a chunk counts 0 until returned is set and 1 from
  // then on.
  std::size_t taps_after = 0;
  bool returned = false;
  // A second session, whose disconnect meets a frozen server later, on its own io_context.
  run(other, [&]() -> asio::awaitable<void> {
    auto endpoint = co_await endpoint_of(url_of(server.port()), "None", MessageSecurityMode::None);
    CO_ASSERT_TRUE(endpoint);
    const ClientConfig config;
    abandoned = co_await connected_session(other, config, *endpoint, [&](const TapChunk&) { taps_after += returned; });
  }, 60s);
  ASSERT_TRUE(abandoned);

  run(io, [&]() -> asio::awaitable<void> {
    auto endpoint = co_await endpoint_of(url_of(server.port()), "None", MessageSecurityMode::None);
    CO_ASSERT_TRUE(endpoint);
    ClientConfig config;
    config.request_timeout_ms = 1500;
    config.session_timeout_ms = 30'000;
    auto session = co_await connected_session(io, config, *endpoint);
    CO_ASSERT_TRUE(session);
    // A stopped process keeps its connections open in the kernel, so no socket error arrives; only
    // an unanswered request can reveal the loss.
    server.signal(SIGSTOP);
    const auto start = Clock::now();
    auto lost = co_await session->next_event();
    CO_ASSERT_TRUE(lost);
    EXPECT_EQ(lost->kind, Kind::ConnectionLost);
    EXPECT_EQ(lost->error.message(), "Bad_Timeout: the server did not answer the keep-alive read within 1500 ms");
    const auto took = Clock::now() - start;
    // With 1.5 s of the time spent on the timeout, these bounds put the sending of the keep-alive
    // read between 8.5 and 11.5 s after the freeze.
    EXPECT_GE(took, 10s);
    EXPECT_LE(took, 13s);
    co_await session->disconnect();
    // The disconnect comes while the session may be reconnecting, so other events can still
    // precede the end. They are passed over, and Ended must carry Good although the server never
    // answered.
    while (auto e = co_await session->next_event()) {
      if (e->kind == Kind::Ended) {
        EXPECT_EQ(e->error.status, status::Good);
      }
    }
  }, 60s);

  // The other session's CloseSession meets the frozen server: the deadline wins, the socket is
  // dropped at once and nothing is left on its io_context.
  Clock::time_point deadline_passed;
  run(other, [&]() -> asio::awaitable<void> {
    asio::steady_timer deadline(other);
    // The || operator completes when one side does and cancels the other. CloseSession gets no
    // answer, so the timer wins, and the 200 ms on top of its 2 s leave room for the cancelled
    // disconnect to unwind.
    deadline.expires_after(2s);
    const auto start = Clock::now();
    (void)co_await (abandoned->disconnect() || deadline.async_wait(asio::use_awaitable));
    deadline_passed = Clock::now();
    EXPECT_LT(deadline_passed - start, 2200ms);
    // Set as soon as the disconnect has been given up, so that chunks reaching the tap from here
    // on are counted.
    returned = true;
  }, 30s);
  // An io_context that has run out of work stays stopped until restart. After it, run_for returns
  // early only if nothing is pending; a leftover timer or read would hold it for up to 5 s and
  // break the 100 ms limit.
  other.restart();
  other.run_for(5s);
  EXPECT_LT(Clock::now() - deadline_passed, 100ms) << "work was left on the io_context";

  // The woken server may now answer what had queued up while it was frozen. After a wait for that,
  // run_for must execute 0 handlers, as the abandoned session should have nothing left to receive
  // with.
  server.signal(SIGCONT);
  std::this_thread::sleep_for(500ms);
  other.restart();
  EXPECT_EQ(other.run_for(500ms), 0u);
  EXPECT_EQ(taps_after, 0u) << "the abandoned session's chunks reached its tap";
}

}  // namespace
}  // namespace ua_test
