// TLS against a mosquitto listener that requires a client certificate: the summary agrees
// with openssl's own view, name checks, version limits, system roots and a broker restart.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fmt/format.h>

#include "korv_test/mosquitto.hpp"
#include "korv_test/mqtt_engine_probe.hpp"
#include "korv_test/ports.hpp"
#include "korv_test/temp_dir.hpp"
#include "mqtt/engine/summary.hpp"

using namespace mqtt;
using namespace mqtt::engine;
using namespace mqtt::engine::probe;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The list goes to s_client below, where -ciphersuites covers TLS 1.3 only. Its order counts: a
// server that follows the client's preference takes the first suite it shares, so a reordered list
// could make the reference connection settle on another suite than the engine did.
constexpr const char* tls13_suites = "TLS_AES_256_GCM_SHA384:TLS_AES_128_GCM_SHA256:TLS_CHACHA20_POLY1305_SHA256";

// Runs in cwd, so relative names in args are read and written there. A failed ASSERT returns from
// this helper alone: the failure is recorded with openssl's error output, but the caller goes on
// to its next statement.
void openssl(std::vector<std::string> args, const fs::path& cwd) {
  args.insert(args.begin(), "openssl");
  korv_test::SpawnOptions o;
  o.cwd = cwd;
  auto r = korv_test::run_capture(args, o, 60s);
  ASSERT_EQ(r.status.code, 0) << r.err;
}

// A CA, a server certificate for localhost and 127.0.0.1, and a client certificate.
struct Pki {
  // Must stay the first member: members are initialised in declaration order and the paths below
  // are built from it. It is also destroyed last.
  korv_test::TempDir dir{"mqtt-engine-tls"};
  // These are only names at this point; the constructor body creates the files behind them.
  fs::path ca = dir / "ca.crt", server = dir / "server.crt", server_key = dir / "server.key", client = dir / "client.crt",
           client_key = dir / "client.key";
  Pki() {
    const fs::path d = dir.path();
    // The subject is written CN first, then O. RFC 2253 prints names in reverse, which is why the
    // summary test expects the issuer as "O=Korvel,CN=Korvel Test CA". With -nodes the key is
    // stored without a pass phrase, so no step stops to prompt for one.
    openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", "ca.key", "-out", "ca.crt",
             "-days", "2", "-subj", "/CN=Korvel Test CA/O=Korvel"},
            d);
    korv_test::write_file(d / "server.ext", "subjectAltName=DNS:localhost,IP:127.0.0.1\n");
    for (const std::string who : {"server", "client"}) {
      openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", who + ".key", "-out", who + ".csr",
               "-subj", who == "server" ? "/CN=localhost/O=Korvel Broker" : "/CN=engine-client"},
              d);
      // -CAcreateserial makes the CA's serial number file when there is none yet, so the first
      // signing needs no separate preparation.
      std::vector<std::string> sign = {"x509", "-req", "-in", who + ".csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial",
                                       "-out", who + ".crt", "-days", "2"};
      // The names are given at signing because x509 -req does not by default carry extensions over
      // from the request. The client certificate gets none: the broker asks for a certificate from
      // this CA, not for a host name.
      if (who == "server") sign.insert(sign.end(), {"-extfile", "server.ext"});
      openssl(sign, d);
    }
  }
  // tls_version sets the lowest version the listener takes, not the only one, so the default still
  // lets both sides settle on TLS 1.3. A test that needs an upper limit has to set it by other
  // means, as the TLS 1.2 test does through OPENSSL_CONF.
  std::string listener(const std::string& version = "tlsv1.2") const {
    return "allow_anonymous true\ncafile " + ca.string() + "\ncertfile " + server.string() + "\nkeyfile " + server_key.string() +
           "\nrequire_certificate true\ntls_version " + version + "\n";
  }
  // The baseline that is expected to connect: the CA, a matching client pair and ALPN "mqtt", with
  // server_name and verify left at their defaults. Tests take a copy and spoil or change single
  // fields, so a refusal can be traced to that change.
  MqttSessionConfig config(int port, const std::string& id) const {
    auto c = broker_config(port, id, true);
    TlsOptions t;
    t.alpn.push_back(Bytes{'m', 'q', 't', 't'});
    t.ca = PemFile{ca};
    t.client_cert = PemFile{client};
    t.client_key = PemFile{client_key};
    c.tls = t;
    return c;
  }
};

// Gives the rest of the line behind the first occurrence of marker: in "Protocol version:
// TLSv1.3\nCiphersuite: X" the marker "Protocol version: " yields "TLSv1.3". A last line without a
// newline is taken to its end; a missing marker gives an empty string.
std::string after(const std::string& text, const std::string& marker) {
  const auto pos = text.find(marker);
  if (pos == std::string::npos) return {};
  auto end = text.find('\n', pos);
  return text.substr(pos + marker.size(), end == std::string::npos ? std::string::npos : end - pos - marker.size());
}

}  // namespace

TEST(MqttEngineTls, TheSummaryAgreesWithOpenssl) {
  Pki pki;
  korv_test::Mosquitto broker(pki.dir / "broker", pki.listener());
  ASSERT_TRUE(broker.ready());
  EngineProbe probe;
  probe.send(cmd::Connect{"t", pki.config(broker.port(), "tls-client")});
  // Waiting for either outcome lets a failed connection end the wait at once, and the assertion
  // below then prints its error instead of a bare time-out.
  ASSERT_TRUE(probe.wait_record("t", [](auto& r) { return phase_is(r, PhaseTag::Connected) || phase_is(r, PhaseTag::Failed); }));
  auto r = probe.record("t");
  ASSERT_TRUE(phase_is(*r, PhaseTag::Connected)) << (r->last_error ? r->last_error->text : "");
  EXPECT_EQ(r->url, fmt::format("mqtts://127.0.0.1:{}", broker.port()));
  ASSERT_TRUE(r->tls_summary);
  const TlsSummary& t = *r->tls_summary;

  // The reference connection uses the same broker, CA, client pair and ALPN offer as the engine,
  // so the version and suite it reports can be compared with the summary.
  auto s = korv_test::run_capture({"openssl", "s_client", "-brief", "-alpn", "mqtt", "-ciphersuites", tls13_suites, "-connect",
                                   fmt::format("127.0.0.1:{}", broker.port()), "-CAfile", pki.ca.string(), "-cert", pki.client.string(),
                                   "-key", pki.client_key.string()},
                                  {}, 30s);
  // Both streams are searched, so it does not matter to which of them s_client writes its brief
  // report.
  const std::string out = s.out + s.err;
  std::string version = after(out, "Protocol version: ");
  // Brings openssl's spelling to the summary's: "TLSv1.3" loses its first four characters and
  // becomes "TLS 1.3".
  if (version.starts_with("TLSv")) version = "TLS " + version.substr(4);
  EXPECT_EQ(t.version, version) << out;
  EXPECT_EQ(t.cipher_suite.value_or(""), after(out, "Ciphersuite: ")) << out;
  EXPECT_FALSE(t.verification_off);
  EXPECT_FALSE(t.alpn);  // offered, and the broker selects none
  ASSERT_GE(t.peer_certificates.size(), 1u);
  auto fp = korv_test::run_capture({"openssl", "x509", "-noout", "-fingerprint", "-sha256", "-in", pki.server.string()});
  // openssl prints a label, "=", then the digest as upper-case hex pairs with colons, the form the
  // summary must have too.
  EXPECT_EQ(t.peer_certificates[0].sha256_fingerprint, after(fp.out, "="));
  // One stray byte after the certificate: no names and no times, the fingerprint over every byte.
  Bytes stray = t.peer_certificates[0].der;
  // The DER structure states its own length, so the added byte lies outside the certificate. That
  // must stop the parse, yet the byte still has to enter the digest and the stored der.
  stray.push_back(0x00);
  const fs::path stray_file = pki.dir / "stray.der";
  korv_test::write_file(stray_file, std::string(stray.begin(), stray.end()));
  const CertificateInfo odd = certificate_fingerprint_text(stray);
  auto digest = korv_test::run_capture({"openssl", "dgst", "-sha256", "-c", stray_file.string()});
  // dgst prints the file name before the digest, hence the marker "= " and not the start of the
  // line. Its hex is lower case, so it is raised before the comparison.
  std::string hex = after(digest.out, "= ");
  // toupper is undefined for negative values other than EOF, and plain char may be signed, hence
  // the cast to unsigned char first.
  for (char& ch : hex) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(odd.sha256_fingerprint, hex);
  // SHA-256 has 32 bytes: 64 hex digits and 31 colons between the pairs make 95.
  EXPECT_EQ(odd.sha256_fingerprint.size(), 95u);
  EXPECT_TRUE(odd.subject.empty() && odd.issuer.empty());
  EXPECT_EQ(odd.not_before_ms, 0);
  EXPECT_EQ(odd.not_after_ms, 0);
  EXPECT_EQ(odd.der, stray);
  auto subject = korv_test::run_capture({"openssl", "x509", "-noout", "-subject", "-nameopt", "RFC2253", "-in", pki.server.string()});
  EXPECT_EQ(t.peer_certificates[0].subject, after(subject.out, "subject="));
  EXPECT_EQ(t.peer_certificates[0].issuer, "O=Korvel,CN=Korvel Test CA");
  EXPECT_GT(t.peer_certificates[0].not_after_ms, t.peer_certificates[0].not_before_ms);
  // The broker's own record of the session: protocol 5, clean start 1 and keep-alive 60 s.
  EXPECT_TRUE(broker.wait_log("as tls-client (p5, c1, k60)"));
}

TEST(MqttEngineTls, NamesVersionsAndTrust) {
  Pki pki;
  korv_test::Mosquitto broker(pki.dir / "broker", pki.listener());
  ASSERT_TRUE(broker.ready());
  EngineProbe probe;
  {
    auto c = pki.config(broker.port(), "by-name");
    // Changes the name that is verified, while the TCP connection still goes to the broker's
    // loopback address.
    c.tls->server_name = "localhost";
    probe.send(cmd::Connect{"name", c});
    EXPECT_TRUE(probe.wait_record("name", [](auto& r) { return phase_is(r, PhaseTag::Connected); }));
  }
  {
    auto c = pki.config(broker.port(), "wrong-name");
    c.tls->server_name = "broker.example";
    probe.send(cmd::Connect{"wrong", c});
    ASSERT_TRUE(probe.wait_record("wrong", [](auto& r) { return phase_is(r, PhaseTag::Failed); }));
    auto r = probe.record("wrong");
    // Only the prefix and the word "certificate" are pinned, which leaves the wording in between
    // free. no_retry matters here: another attempt would meet the same certificate and the same
    // name.
    EXPECT_TRUE(r->last_error->text.starts_with("TLS handshake: ")) << r->last_error->text;
    EXPECT_NE(r->last_error->text.find("certificate"), std::string::npos) << r->last_error->text;
    EXPECT_TRUE(r->last_error->no_retry);
    EXPECT_EQ(r->last_error->kind, SessionErrorKind::Tls);
  }
  {
    auto c = pki.config(broker.port(), "bad name");
    c.tls->server_name = "bad name";
    probe.send(cmd::Connect{"space", c});
    ASSERT_TRUE(probe.wait_record("space", [](auto& r) { return phase_is(r, PhaseTag::Failed); }));
    // The whole text is compared, and it lacks the "TLS handshake: " prefix: a malformed name is
    // reported as such, not as a failed verification.
    EXPECT_EQ(probe.record("space")->last_error->text, "\"bad name\" is not a valid TLS server name");
  }
  {
    // No client certificate: the broker refuses the handshake.
    auto c = pki.config(broker.port(), "anonymous");
    // The certificate stays set and only its key goes. Half a pair is reported with the engine's
    // own message rather than treated as a client without a certificate.
    c.tls->client_key.reset();
    probe.send(cmd::Connect{"half", c});
    ASSERT_TRUE(probe.wait_record("half", [](auto& r) { return phase_is(r, PhaseTag::Failed); }));
    EXPECT_EQ(probe.record("half")->last_error->text, "mutual TLS needs both a client certificate and its key");
  }
  // A key kept under a pass phrase cannot be used (nothing supplies the phrase): it is passed
  // over like a section of another kind, in PKCS #8 form and in the legacy form alike.
  const std::vector<std::vector<std::string>> encrypted_keys = {
      {"pkcs8", "-topk8", "-in", "client.key", "-out", "client-enc.key", "-passout", "pass:phrase"},
      {"pkey", "-in", "client.key", "-traditional", "-aes128", "-out", "client-enc.key", "-passout", "pass:phrase"},
  };
  // Both rounds write the same client-enc.key, the second over the first, so a round has to reach
  // its outcome before the next one starts. The connection ids differ (enc-0, enc-1), so the
  // second wait cannot be met by the first record.
  for (std::size_t i = 0; i < encrypted_keys.size(); ++i) {
    openssl(encrypted_keys[i], pki.dir.path());
    auto c = pki.config(broker.port(), "encrypted-key");
    c.tls->client_key = PemFile{pki.dir / "client-enc.key"};
    const std::string conn = fmt::format("enc-{}", i);
    probe.send(cmd::Connect{conn, c});
    ASSERT_TRUE(probe.wait_record(conn, [](auto& r) { return phase_is(r, PhaseTag::Failed); }));
    EXPECT_EQ(probe.record(conn)->last_error->text, "client key: not a PEM private key (no items found)") << encrypted_keys[i][0];
  }
  // Refused by this client's configuration for good, before the broker sees the client.
  auto refused_locally = [&](const std::string& conn, const MqttSessionConfig& c, const std::string& prefix) {
    probe.send(cmd::Connect{conn, c});
    ASSERT_TRUE(probe.wait_record(conn, [](auto& r) { return phase_is(r, PhaseTag::Failed); }));
    auto r = probe.record(conn);
    EXPECT_TRUE(r->last_error->text.starts_with(prefix)) << r->last_error->text;
    EXPECT_EQ(r->last_error->kind, SessionErrorKind::Local);
    EXPECT_TRUE(r->last_error->no_retry);
    // Proves the refusal came before the broker knew of the client. It depends on a client id that
    // no other connection in this test uses; an id shared with a connected session would be found
    // in the log.
    EXPECT_EQ(broker.log().find(c.client_id), std::string::npos);
  };
  {
    // A key of another certificate: the pair is refused before any byte is sent.
    auto c = pki.config(broker.port(), "mismatched-key");
    // The server's key is well formed, so it loads without error; it can fail only when it is
    // compared with the client certificate.
    c.tls->client_key = PemFile{pki.server_key};
    refused_locally("pair", c, "client certificate and key: ");
  }
  {
    auto c = pki.config(broker.port(), "no-verify");
    c.tls->verify = false;
    // The CA file does not exist and the name does not match, yet the session must connect: with
    // verify off neither may count. The client pair stays in place because the broker still
    // demands it.
    c.tls->ca = PemFile{pki.dir / "missing.crt"};
    c.tls->server_name = "broker.example";
    probe.send(cmd::Connect{"any", c});
    ASSERT_TRUE(probe.wait_record("any", [](auto& r) { return phase_is(r, PhaseTag::Connected); }));
    auto r = probe.record("any");
    EXPECT_TRUE(r->tls_summary->verification_off);
    EXPECT_EQ(r->notes, std::vector<std::string>{"TLS verification is off: any server certificate is accepted"});
  }
  {
    // The second certificate of the CA file does not parse: the first one counts for nothing.
    const fs::path bad_ca = pki.dir / "ca-and-junk.crt";
    // The valid CA stays first in the file and would be enough to verify the broker. A loader that
    // stopped after it, or skipped the bad block, would connect and fail this check.
    korv_test::write_file(bad_ca, korv_test::read_file(pki.ca) + "-----BEGIN CERTIFICATE-----\naGVsbG8=\n-----END CERTIFICATE-----\n");
    auto c = pki.config(broker.port(), "junk-ca");
    c.tls->ca = PemFile{bad_ca};
    refused_locally("junk", c, "CA certificate: ");
  }
  {
    // The system roots: SSL_CERT_FILE names the CA.
    ::setenv("SSL_CERT_FILE", pki.ca.c_str(), 1);
    // Two connections run in one process with different values of SSL_CERT_FILE. The second must
    // fail after the first succeeded, so the roots may not be kept from one connection to the
    // next. The variable is process-wide and is removed at the end, so that later tests do not
    // inherit it.
    auto c = pki.config(broker.port(), "system-roots");
    c.tls->ca.reset();
    probe.send(cmd::Connect{"roots", c});
    EXPECT_TRUE(probe.wait_record("roots", [](auto& r) { return phase_is(r, PhaseTag::Connected) || phase_is(r, PhaseTag::Failed); }));
    EXPECT_TRUE(phase_is(*probe.record("roots"), PhaseTag::Connected));
    ::setenv("SSL_CERT_FILE", (pki.dir / "missing.pem").c_str(), 1);
    probe.send(cmd::Connect{"noroots", c});
    EXPECT_TRUE(probe.wait_record("noroots", [](auto& r) { return phase_is(r, PhaseTag::Failed); }));
    EXPECT_TRUE(probe.record("noroots")->last_error->no_retry);
    ::unsetenv("SSL_CERT_FILE");
  }
}

TEST(MqttEngineTls, AMinimumVersionAgainstABrokerLimitedToTls12) {
  Pki pki;
  korv_test::write_file(pki.dir / "tls12.cnf",
                        "openssl_conf = default_conf\n[default_conf]\nssl_conf = ssl_sect\n[ssl_sect]\nsystem_default = "
                        "system_default_sect\n[system_default_sect]\nMaxProtocol = TLSv1.2\n");
  // The configuration is handed to the broker's environment alone, so the cap at TLS 1.2 does not
  // bind the engine in this process.
  korv_test::Mosquitto broker(pki.dir / "broker", pki.listener(), 0, {{"OPENSSL_CONF", (pki.dir / "tls12.cnf").string()}});
  ASSERT_TRUE(broker.ready());
  EngineProbe probe;
  auto c = pki.config(broker.port(), "min13");
  // The lowest version the client takes, 1.3, is above the highest the broker offers, 1.2, so no
  // common version exists.
  c.tls->min_version = "1.3";
  probe.send(cmd::Connect{"min", c});
  ASSERT_TRUE(probe.wait_record("min", [](auto& r) { return phase_is(r, PhaseTag::Failed); }));
  EXPECT_TRUE(probe.record("min")->last_error->text.starts_with("TLS handshake: ")) << probe.record("min")->last_error->text;
  // The control: the same broker accepts a client without the minimum, so the failure above came
  // from min_version and not from the broker's setup.
  probe.send(cmd::Connect{"any", pki.config(broker.port(), "any-version")});
  ASSERT_TRUE(probe.wait_record("any", [](auto& r) { return phase_is(r, PhaseTag::Connected); }));
  EXPECT_EQ(probe.record("any")->tls_summary->version, "TLS 1.2");
  // The summary uses the IANA name; openssl itself calls this suite ECDHE-ECDSA-AES256-GCM-SHA384.
  // The ECDSA part follows from the server's P-256 key.
  EXPECT_EQ(probe.record("any")->tls_summary->cipher_suite, std::optional<std::string>("TLS_ECDHE_ECDSA_WITH_AES_256_GCM_SHA384"));
}

TEST(MqttEngineTls, ABrokerKilledAndRestartedIsReconnected) {
  Pki pki;
  korv_test::Mosquitto broker(pki.dir / "broker", pki.listener());
  ASSERT_TRUE(broker.ready());
  EngineProbe probe;
  probe.send(cmd::Connect{"t", pki.config(broker.port(), "survivor")});
  auto unverified = pki.config(broker.port(), "unverified");
  unverified.tls->verify = false;
  probe.send(cmd::Connect{"u", unverified});
  ASSERT_TRUE(probe.wait_record("t", [](auto& r) { return phase_is(r, PhaseTag::Connected); }));
  ASSERT_TRUE(probe.wait_record("u", [](auto& r) { return phase_is(r, PhaseTag::Connected); }));
  // Both sessions are up before the kill, so the restart hits established connections. The waits
  // after it look at reconnects as well, since a phase of Connected alone could still date from
  // before the restart.
  ASSERT_TRUE(broker.kill_and_restart());
  // The unverified session notes so once, however often it reconnects.
  ASSERT_TRUE(probe.wait_record("u", [](auto& r) { return r.reconnects >= 1 && phase_is(r, PhaseTag::Connected); }, 15s));
  EXPECT_EQ(probe.record("u")->notes, std::vector<std::string>{"TLS verification is off: any server certificate is accepted"});
  ASSERT_TRUE(probe.wait_record("t", [](auto& r) { return r.reconnects >= 1 || phase_is(r, PhaseTag::Failed); }, 15s));
  auto r = probe.record("t");
  ASSERT_TRUE(r->last_error || phase_is(*r, PhaseTag::Connected));
  EXPECT_TRUE(phase_is(*r, PhaseTag::Connected)) << (r->last_error ? r->last_error->text : "");
  EXPECT_EQ(r->reconnects, 1u);
  // The close without close_notify is an end of stream, retried; it shows among the packets
  // only as the new CONNECT.
  std::size_t connects = 0;
  // Packet type 1 is CONNECT, and the comparison adds 1 or 0. Two are expected: the first
  // session's and the one after the restart. Attempts made while the broker was down never got as
  // far as sending one.
  for (const auto& p : r->packets) connects += p.packet_type == 1;
  EXPECT_EQ(connects, 2u);
}

// A listener that takes the TCP connection (the kernel's backlog) but never speaks TLS: the
// handshake is cut by the connect time-out, whose text it gives, not a TLS one; a time-out of
// 0 counts as 1 ms.
TEST(MqttEngineTls, AStalledHandshakeEndsAtTheConnectTimeout) {
  korv_test::SilentListener listener;
  const int port = listener.port();
  ASSERT_NE(port, 0);
  EngineProbe probe;
  for (const std::uint64_t timeout : {400u, 0u}) {
    const std::string conn = fmt::format("t{}", timeout);
    auto config = broker_config(port, conn, true);
    // Fresh options without any certificate are enough, since the handshake never gets a reply;
    // verify is off, so no trust store has a part in the outcome.
    config.tls = TlsOptions{};
    config.tls->verify = false;
    config.connect_timeout_ms = timeout;
    probe.send(cmd::Connect{conn, config});
    ASSERT_TRUE(probe.wait_record(conn, [](auto& r) { return phase_is(r, PhaseTag::Failed); }, 10s));
    auto r = probe.record(conn);
    ASSERT_TRUE(r && r->last_error);
    // For 400 the text ends in "400 ms"; for 0 the maximum with 1 gives "1 ms".
    EXPECT_EQ(r->last_error->text, fmt::format("127.0.0.1:{}: no connection in {} ms", port, std::max<std::uint64_t>(timeout, 1)));
    EXPECT_EQ(r->last_error->kind, SessionErrorKind::Timeout);
    // Unlike a bad certificate or name, a stalled peer may answer later, so the session may try
    // again.
    EXPECT_FALSE(r->last_error->no_retry);
  }
}
