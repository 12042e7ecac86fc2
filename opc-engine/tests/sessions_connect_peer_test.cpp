// Connections through opc_probe against node-opcua: every policy and mode with each login, the
// refusals before anything is sent, the trust decisions, the pinned certificate, the masked
// trace, the lost connection and the teardown bound.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "korv_test/ua_peer.hpp"
#include "silent_listener.hpp"

namespace {

using nlohmann::json;
using ua_peer::probe;
using ua_peer::probe_run;
using ua_peer::read_text;
using ua_peer::ServerOptions;
using ua_peer::UaServer;
using ua_peer::WireCapture;
using ua_peer::running_as_root;

// Shared by the tests that capture live traffic; they skip instead of failing when not run as
// root.
constexpr const char* no_root = "skipped: live capture on lo needs root";

// Server arguments that switch on every policy the matrix test connects with, the two old ones
// included.
const std::vector<std::string> all_policies = {"--policies",
                                               "None,Basic256Sha256,Aes128_Sha256_RsaOaep,Aes256_Sha256_RsaPss,Basic256,"
                                               "Basic128Rsa15"};
// A Node.js option that allows private-key decryption with PKCS #1 v1.5 padding again.
// Basic128Rsa15 encrypts its OpenSecureChannel messages with that padding, so its row in the
// matrix depends on this.
const std::string revert = "--security-revert=CVE-2023-46809";

// A fatal assertion returns from this function only. The caller's test is marked as failed but
// runs on, so later steps may work on files that were not made.
void run_ok(std::vector<std::string> argv) {
  auto r = korv_test::run_capture(std::move(argv));
  ASSERT_TRUE(r.status.exited && r.status.code == 0) << r.err;
}

// A user certificate (DER) and its key under PBES2 with the passphrase "user-pp".
struct UserCertificate {
  std::filesystem::path der, key;
};
// The steps build on each other: the first makes an unencrypted key and a self-signed certificate,
// the second turns the certificate into DER, the third wraps the key with a passphrase. That
// passphrase must stay equal to OPC_PROBE_PASSPHRASE in `secrets`, or the certificate logins
// cannot open the key.
UserCertificate make_user_certificate(const korv_test::TempDir& dir) {
  const auto plain = dir / "user.key", pem = dir / "user.pem";
  UserCertificate u{dir / "user.der", dir / "user-pbes2.pem"};
  run_ok({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", plain.string(), "-out", pem.string(),
          "-subj", "/CN=alice", "-days", "30", "-addext",
          "keyUsage=digitalSignature,nonRepudiation,keyEncipherment,dataEncipherment"});
  run_ok({"openssl", "x509", "-in", pem.string(), "-outform", "DER", "-out", u.der.string()});
  run_ok({"openssl", "pkcs8", "-topk8", "-v2", "aes-128-cbc", "-v2prf", "hmacWithSHA512", "-in", plain.string(), "-out",
          u.key.string(), "-passout", "pass:user-pp"});
  return u;
}

// The probe gets these through its environment. The login step names just the user or the files,
// so the secrets do not appear among the probe's steps.
const std::map<std::string, std::string> secrets = {{"OPC_PROBE_PASSWORD", "alice-pw"},
                                                    {"OPC_PROBE_PASSPHRASE", "user-pp"}};

// Builds one comma-separated probe step, for example
// connect=1,url=...,policy=None,mode=None,login=anonymous. `extra` is appended as it is, so it
// must bring its own leading comma. Callers put "test-" in front to get a test connect.
std::string connect_step(int n, const std::string& url, const std::string& policy, const std::string& mode,
                         const std::string& login, const std::string& extra = "") {
  return "connect=" + std::to_string(n) + ",url=" + url + ",policy=" + policy + ",mode=" + mode + ",login=" + login +
         extra;
}

// Returns a reference into `state`, which must therefore outlive the result; do not pass a
// temporary. The const operator[] of nlohmann::json adds nothing, so the key and the index must
// exist.
const json& connection(const json& state, std::size_t i = 0) { return state["connections"][i]; }

// The probe started in `run`, its state written to out.json and its errors to err.txt.
korv_test::Process start_probe(const korv_test::TempDir& run, const std::vector<std::string>& argv) {
  std::filesystem::create_directories(run / "runtime");
  korv_test::SpawnOptions options;
  options.env["XDG_RUNTIME_DIR"] = (run / "runtime").string();
  options.stdout_file = run / "out.json";
  options.stderr_file = run / "err.txt";
  return korv_test::Process(argv, options);
}

// This stack's test server on `port` with its store and output in `dir`, once it said it is
// ready (or has ended: the caller checks it runs).
korv_test::Process start_stack_server(const korv_test::TempDir& dir, int port, const std::vector<std::string>& extra) {
  korv_test::SpawnOptions options;
  options.stdout_file = dir / "out.txt";
  options.stderr_file = dir / "err.txt";
  std::vector<std::string> argv = {std::string(KORVEL_BINARY_DIR) + "/bin/ua_test_server", "--port", std::to_string(port),
                                   "--pki", (dir / "pki").string()};
  argv.insert(argv.end(), extra.begin(), extra.end());
  korv_test::Process server(argv, options);
  // The result of the wait is not used: the loop also ends when the server dies or 30 s pass. That
  // is why the caller has to check running() itself, with err.txt for the reason.
  korv_test::wait_until(
      [&] { return !server.running() || read_text(dir / "out.txt").find("ready " + std::to_string(port)) != std::string::npos; },
      std::chrono::seconds(30));
  return server;
}

// Cuts the record to 1500 characters so that a failure message stays readable; a record also holds
// the whole trace.
std::string describe(const json& c) {
  return c.is_object() ? c.dump().substr(0, 1500) : std::string("no connection");
}

// Seven policy and mode pairs with three logins make 21 connections to one server. Each has its
// own run folder, and with it an empty trust store, so no earlier decision carries over.
TEST(SessionsConnectPeer, EveryPolicyAndModeWithEachLogin) {
  korv_test::TempDir dir("matrix");
  const auto user = make_user_certificate(dir);
  std::vector<std::string> args = all_policies;
  for (std::string a : {"--user", "alice:alice-pw", "--user-cert"}) args.push_back(a);
  args.push_back(user.der.string());
  // The fields go by position: server arguments, Node.js options, port, certificate folder and a
  // command to put in front. No port is named here, so the tests take the address from
  // server.url().
  UaServer server(ServerOptions{args, {revert}, 0, {}, {}});
  ASSERT_TRUE(server.ready());
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"None", "None"},
      {"Basic256Sha256", "Sign"},
      {"Basic256Sha256", "SignAndEncrypt"},
      {"Aes128_Sha256_RsaOaep", "SignAndEncrypt"},
      {"Aes256_Sha256_RsaPss", "SignAndEncrypt"},
      {"Basic256", "Sign"},
      {"Basic128Rsa15", "SignAndEncrypt"},
  };
  const std::vector<std::string> logins = {"anonymous", "user:alice",
                                           "cert:" + user.der.string() + ":" + user.key.string()};
  for (const auto& [policy, mode] : rows) {
    for (const auto& login : logins) {
      // Ten characters are enough to tell the logins apart: "user:alice" fits exactly, and the
      // certificate login is cut before its long paths.
      SCOPED_TRACE(policy + "/" + mode + " " + login.substr(0, 10));
      korv_test::TempDir run("run");
      // Only an anonymous login on None needs no server certificate. With a password or a user
      // certificate the probe asks for trust even on an unsecured channel, as the certificate is
      // then relied on for the login.
      const bool reviewed = !(policy == "None" && login == "anonymous");
      std::vector<std::string> steps = {connect_step(1, server.url(), policy, mode, login)};
      if (reviewed) {
        // In these tests state 1 is waiting for a trust decision, 2 connected, 3 connection lost
        // and reconnecting, 4 failed and 5 closed.
        steps.push_back("wait=conn-1:state=1,timeout=20s");
        // A note copies the state at this moment into the output. It has to come before the trust
        // step, since the final record shows only the connected state.
        steps.push_back("note=1");
        steps.push_back("trust=1");
      }
      steps.push_back("wait=conn-1:state=2,timeout=20s");
      steps.push_back("sleep=300");
      // Writes each traced chunk to a file of its own, which the password search below goes
      // through.
      steps.push_back("trace=1," + (run / "trace").string());
      auto r = probe_run(run, steps, secrets);
      if (login == "user:alice") {
        for (const auto& f : std::filesystem::directory_iterator(run / "trace"))
          EXPECT_EQ(read_text(f.path()).find("alice-pw"), std::string::npos) << f.path();
      }
      EXPECT_EQ(r.code, 0) << r.err << describe(connection(r.state));
      const json& c = connection(r.state);
      ASSERT_TRUE(c.is_object());
      EXPECT_EQ(c["state"], 2) << describe(c);
      if (reviewed) {
        EXPECT_EQ(r.state["notes"][0]["state"], 1);
      }
      // Namespace 0 is OPC UA's own and 1 the server's, so the test model's namespace is expected
      // at index 2 and at least three entries must have been read.
      ASSERT_GE(c["namespaces"].size(), 3u) << describe(c);
      EXPECT_EQ(c["namespaces"][2], "urn:korvel:test:plant");
      EXPECT_TRUE(c["session_id"].is_string());
      EXPECT_TRUE(c["channel_token"].is_object());
      // What the tap read from the handshake: the name the session was created with, the
      // server's revised timeout and its clock.
      EXPECT_TRUE(c["session_name"].is_string() && !c["session_name"].get<std::string>().empty()) << describe(c);
      EXPECT_TRUE(c["revised_session_timeout"].is_number()) << describe(c);
      EXPECT_TRUE(c["server_clock_offset_ms"].is_number()) << describe(c);
      // A dropped chunk would leave a gap in the trace, and the search for the password would then
      // have missed something.
      EXPECT_EQ(c["trace"]["tap_dropped"], 0);
    }
  }
}

TEST(SessionsConnectPeer, RefusalsBeforeTheSessionWithTheirTextsAndKinds) {
  // With --plain-username the server offers a user token policy None, which is what makes the two
  // password rows a refusal.
  UaServer server({"--user", "alice:alice-pw", "--plain-username"});
  ASSERT_TRUE(server.ready());
  struct Case {
    std::string policy, mode, login, message, status;
    std::optional<unsigned> kind;
  };
  // The first two rows break the rule between policy and mode, the third asks for an endpoint that
  // is not offered, and the last two would send the password unencrypted. Kind 8 covers the wrong
  // choices and kind 14 the password.
  const std::vector<Case> cases = {
      {"Basic256Sha256", "None", "anonymous",
       "SecurityPolicy None goes with MessageSecurityMode None, and any other policy with Sign or SignAndEncrypt",
       "Bad_SecurityPolicyRejected", 8},
      {"None", "Sign", "anonymous",
       "SecurityPolicy None goes with MessageSecurityMode None, and any other policy with Sign or SignAndEncrypt",
       "Bad_SecurityPolicyRejected", 8},
      {"Aes256_Sha256_RsaPss", "SignAndEncrypt", "anonymous",
       "the server offers no Aes256_Sha256_RsaPss/SignAndEncrypt endpoint (offered: None/None, Basic256Sha256/Sign, "
       "Basic256Sha256/SignAndEncrypt)",
       "Bad_SecurityPolicyRejected", 8},
      {"None", "None", "user:alice",
       "the password would be sent unencrypted: SecurityPolicy None and a user token policy None",
       "Bad_SecurityPolicyRejected", 14},
      {"Basic256Sha256", "Sign", "user:alice",
       "the password would be sent unencrypted: MessageSecurityMode Sign and a user token policy None",
       "Bad_SecurityPolicyRejected", 14},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.policy + "/" + c.mode + " " + c.login);
    korv_test::TempDir run("refusal");
    // There is no trust step. If the probe asked about the certificate before refusing, it would
    // stay in state 1 and the wait for state 4 would fail.
    auto r = probe_run(run, {connect_step(1, server.url(), c.policy, c.mode, c.login), "wait=conn-1:state=4"}, secrets);
    EXPECT_EQ(r.code, 0) << r.err;
    const json& rec = connection(r.state);
    ASSERT_TRUE(rec.is_object());
    EXPECT_EQ(rec["state"], 4);
    EXPECT_EQ(rec["last_error"]["message"], c.message);
    EXPECT_EQ(rec["last_error"]["status"], c.status);
    if (c.kind) {
      EXPECT_EQ(rec["failure"]["kind"], *c.kind) << describe(rec);
    }
    EXPECT_TRUE(std::filesystem::is_empty(run / "runtime")) << "the working folder is gone";
  }
}

// A relay towards a node-opcua server that changes one byte of every secured OpenSecureChannel
// answer (`part` as ua_flip_proxy.py takes it). The server advertises the relay, so every
// connection of the client passes it.
class FlipRelay {
 public:
  // Relay and server each need the other's port. The server's is picked in advance so that the
  // relay can start first; the relay then reports its own, and the server starts last because it
  // has to advertise that one.
  explicit FlipRelay(const std::string& part)
      : server_port_(korv_test::free_port()),
        dir_("flip"),
        relay_({"/usr/bin/python3", std::string(KORVEL_SOURCE_DIR) + "/tests/peers/ua_flip_proxy.py", "--target",
                std::to_string(server_port_), "--part", part, "--lifetime", "120"},
               spawn_options(dir_)) {
    korv_test::wait_until(
        [&] {
          // The file is read anew on each poll. "ready " is six characters long, so the port
          // number starts at offset 6. The loop also ends if the relay has died, which leaves the
          // port at 0.
          const std::string out = read_text(dir_ / "out.txt");
          if (out.starts_with("ready ")) relay_port_ = std::atoi(out.c_str() + 6);
          return relay_port_ > 0 || !relay_.running();
        },
        std::chrono::seconds(30));
    // Without a relay port there is nothing to advertise, so no server is started and ready()
    // reports false.
    if (relay_port_ > 0)
      server_.emplace(ServerOptions{{"--user", "alice:alice-pw", "--advertise", url()}, {}, server_port_, {}, {}});
  }
  // The server goes first, while the relay it advertises is still there; the relay then gets up to
  // two seconds to end.
  ~FlipRelay() {
    server_.reset();
    relay_.stop(std::chrono::milliseconds(2000));
  }
  bool ready() const { return relay_port_ > 0 && server_ && server_->ready(); }
  // The relay's error output, for the message when ready() is false.
  std::string problem() const { return read_text(dir_ / "err.txt"); }
  std::string url() const { return "opc.tcp://127.0.0.1:" + std::to_string(relay_port_); }
  // Read from the file at each call, so it includes what the relay has written since the start,
  // such as its count of changed answers.
  std::string output() const { return read_text(dir_ / "out.txt"); }

 private:
  // Static because it runs while the members are still being initialised; it relies on nothing but
  // the folder it is given.
  static korv_test::SpawnOptions spawn_options(const korv_test::TempDir& dir) {
    korv_test::SpawnOptions options;
    options.stdout_file = dir / "out.txt";
    options.stderr_file = dir / "err.txt";
    return options;
  }
  // Members are initialised in the order declared here. relay_ uses the port and the folder, so
  // both must stay above it.
  int server_port_;
  korv_test::TempDir dir_;
  korv_test::Process relay_;
  // 0 means that the relay has not reported a port.
  int relay_port_ = 0;
  // Optional because it can be built only after the relay's port is known, in the constructor's
  // body.
  std::optional<UaServer> server_;
};

// Connects through a relay that changes `part` of the server's secured OpenSecureChannel
// answer, in Sign and in SignAndEncrypt, trusts the server when asked, and checks the failure
// with `check` (given the connection's record); the relay must have changed both answers.
template <class Check>
void connect_through_tampering_relay(const std::string& part, const Check& check) {
  // One relay serves both modes, so its count runs on across the two connections and must reach 2
  // at the end.
  FlipRelay relay(part);
  ASSERT_TRUE(relay.ready()) << relay.problem();
  for (const std::string mode : {"Sign", "SignAndEncrypt"}) {
    SCOPED_TRACE(mode);
    korv_test::TempDir run("tampered-" + part);
    // The trust question still comes, because the relay leaves the unsecured endpoint query alone.
    // The change strikes only after trust=1, when the secured channel is opened, so the connection
    // goes from state 1 to 4.
    auto r = probe_run(run, {connect_step(1, relay.url(), "Basic256Sha256", mode, "anonymous"),
                             "wait=conn-1:state=1,timeout=30s", "trust=1", "wait=conn-1:state=4,timeout=30s"});
    EXPECT_EQ(r.code, 0) << r.err;
    const json& rec = connection(r.state);
    ASSERT_TRUE(rec.is_object()) << r.err;
    EXPECT_EQ(rec["state"], 4) << describe(rec);
    EXPECT_EQ(rec["failure"]["kind"], 19u) << describe(rec);
    check(rec);
  }
  // Without this the test could pass on some other failure while the relay had changed nothing.
  EXPECT_NE(relay.output().find("flipped 2"), std::string::npos) << relay.output();
}

// The relay changes the last byte of the secured OpenSecureChannel answer: the check that fails
// is ours, on the server's answer, and the failure says so instead of blaming the server's
// trust in this client.
TEST(SessionsConnectPeer, ATamperedSecuredAnswerFailsOurOwnCheck) {
  // Only the start of the advice is compared, since the rest depends on which check noticed the
  // change. The second search makes sure that the user is not sent to fix the server's trust in
  // this client.
  connect_through_tampering_relay("last", [](const json& rec) {
    EXPECT_EQ(rec["last_error"]["status"], "Bad_SecurityChecksFailed") << describe(rec);
    const std::string advice = rec["failure"]["advice"].is_string() ? rec["failure"]["advice"].get<std::string>() : "";
    EXPECT_TRUE(advice.starts_with("the server's answer failed its security check: ")) << advice;
    EXPECT_EQ(advice.find("does not trust"), std::string::npos) << advice;
  });
}

// A byte changed inside the certificate of the server's OpenSecureChannel answer: the
// certificate the user trusted is no longer the one presented, our own check refuses it, and
// the failure is that check's, in the stack's words, not the server's distrust of this client.
TEST(SessionsConnectPeer, ATamperedServerCertificateIsRefusedByOurCheckNotBlamedOnTheServer) {
  // Here the failing check is known, so the whole advice is compared and the status is
  // Bad_CertificateUntrusted.
  connect_through_tampering_relay("certificate", [](const json& rec) {
    EXPECT_EQ(rec["last_error"]["status"], "Bad_CertificateUntrusted") << describe(rec);
    EXPECT_EQ(rec["failure"]["advice"],
              "the server's answer failed its security check: the server's certificate is not one the client trusts")
        << describe(rec);
  });
}

TEST(SessionsConnectPeer, TrustIsAskedAgainUntilItIsPermanentAndARejectionSticks) {
  UaServer server({"--user", "alice:alice-pw"});
  ASSERT_TRUE(server.ready());
  korv_test::TempDir run("trust");
  // All runs below use this same step. What differs is the trust store, which stays in the run
  // folder from one probe to the next.
  const std::string step = connect_step(1, server.url(), "Basic256Sha256", "SignAndEncrypt", "anonymous");
  // The first secured connect waits with six review lines; trust=1 connects.
  auto first = probe_run(run, {step, "wait=conn-1:state=1", "note=1", "wait=events>=0", "trust=1",
                               "wait=conn-1:state=2,timeout=20s"});
  EXPECT_EQ(first.code, 0) << first.err;
  EXPECT_EQ(first.state["notes"][0]["state"], 1);
  {
    // The review's six lines are in the record while it waits.
    auto waiting = probe_run(run, {step, "wait=conn-1:state=1"});
    const json& review = connection(waiting.state)["trust_review"];
    ASSERT_TRUE(review.is_object()) << "a new run asks again";
    for (const char* line : {"validity", "host", "application_uri", "key", "chain", "usage"})
      EXPECT_FALSE(review[line]["text"].get<std::string>().empty()) << line;
  }
  // A second trust without a pending review is refused.
  auto twice = probe_run(run, {step, "wait=conn-1:state=1", "trust=1", "wait=conn-1:state=2,timeout=20s", "trust=1",
                               "wait=events>=1"});
  EXPECT_EQ(twice.code, 0) << twice.err;
  EXPECT_EQ(twice.state["events"][0]["message"], "the connection is not waiting for a trust decision");
  // trust=1,permanent writes trusted/certs/<CN> [<SHA-1>].der; the next run connects unasked.
  auto permanent = probe_run(run, {step, "wait=conn-1:state=1", "trust=1,permanent", "wait=conn-1:state=2,timeout=20s"});
  EXPECT_EQ(permanent.code, 0) << permanent.err;
  std::vector<std::string> trusted;
  for (const auto& e : std::filesystem::directory_iterator(run / "pki" / "trusted" / "certs"))
    trusted.push_back(e.path().filename().string());
  // Fatal, because the next checks read the first entry. One file also shows that the plain trusts
  // before it left nothing behind.
  ASSERT_EQ(trusted.size(), 1u);
  EXPECT_TRUE(trusted[0].ends_with("].der")) << trusted[0];
  EXPECT_NE(trusted[0].find(" ["), std::string::npos) << trusted[0];
  // There is no trust step here: a probe that still asked would stay in state 1 until the wait for
  // state 2 ran out.
  auto unasked = probe_run(run, {step, "note=1", "wait=conn-1:state=2,timeout=20s", "note=1"});
  EXPECT_EQ(unasked.code, 0) << unasked.err;
  EXPECT_TRUE(connection(unasked.state)["trust_review"].is_null());

  // reject=1 in a store of its own: state 4, kind 2, the file in rejected/certs; then refused at once.
  korv_test::TempDir other("reject");
  auto rejected = probe_run(other, {step, "wait=conn-1:state=1", "reject=1", "wait=conn-1:state=4"});
  EXPECT_EQ(rejected.code, 0) << rejected.err;
  EXPECT_EQ(connection(rejected.state)["failure"]["kind"], 2);
  EXPECT_FALSE(std::filesystem::is_empty(other / "pki" / "rejected" / "certs"));
  // No reject step this time. The connection must go straight to state 4 from the stored
  // rejection, and without a review.
  auto again = probe_run(other, {step, "wait=conn-1:state=4", "note=1"});
  EXPECT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(connection(again.state)["failure"]["kind"], 2);
  EXPECT_TRUE(connection(again.state)["trust_review"].is_null());
}

TEST(SessionsConnectPeer, ATestConnectTrustIsSavedOnlyWhenPersisted) {
  UaServer server({"--user", "alice:alice-pw"});
  ASSERT_TRUE(server.ready());
  korv_test::TempDir run("test-connect");
  // Turns the step into test-connect=1,..., a connection made to try the settings out.
  const std::string step = "test-" + connect_step(1, server.url(), "Basic256Sha256", "Sign", "anonymous");
  auto tested = probe_run(run, {step, "wait=conn-1:state=1", "trust=1,permanent", "wait=conn-1:state=2,timeout=20s"});
  EXPECT_EQ(tested.code, 0) << tested.err;
  // Taken from this run's record but used in a later one, which works because the server keeps the
  // same certificate throughout the test.
  const std::string thumbprint = connection(tested.state)["server_certificate"]["sha1_thumbprint"];
  EXPECT_TRUE(std::filesystem::is_empty(run / "pki" / "trusted" / "certs")) << "a test stores nothing on disk";
  // Within one run the next test of the same server is not asked again (it connects with no
  // trust step), while a connection of its own still asks; nothing is on disk yet.
  const std::string second = "test-" + connect_step(2, server.url(), "Basic256Sha256", "Sign", "anonymous");
  // conn-2 has no trust step, so it reaches state 2 only if the first test's trust is remembered
  // within the run. conn-3 is an ordinary connection and must stop at state 1, which shows that
  // the remembered trust counts for tests alone.
  auto retested = probe_run(run, {step, "wait=conn-1:state=1", "trust=1,permanent", "wait=conn-1:state=2,timeout=20s",
                                  second, "wait=conn-2:state=2,timeout=20s",
                                  connect_step(3, server.url(), "Basic256Sha256", "Sign", "anonymous"),
                                  "wait=conn-3:state=1,timeout=20s"});
  EXPECT_EQ(retested.code, 0) << retested.err << describe(connection(retested.state, 1));
  EXPECT_TRUE(std::filesystem::is_empty(run / "pki" / "trusted" / "certs"));
  // Within one run the test's trust is saved by PersistTestTrust.
  auto persisted = probe_run(run, {step, "wait=conn-1:state=1", "trust=1,permanent", "wait=conn-1:state=2,timeout=20s",
                                   "persist-test-trust=" + thumbprint, "sleep=300"});
  EXPECT_EQ(persisted.code, 0) << persisted.err;
  EXPECT_FALSE(std::filesystem::is_empty(run / "pki" / "trusted" / "certs"));
}

TEST(SessionsConnectPeer, AServerBackWithAnotherCertificateFailsThePinnedSession) {
  struct Case {
    std::string policy, mode, login, message;
  };
  // Unsecured, the new session's CreateSession response shows the new certificate; secured, the
  // stack refuses the new channel's certificate and files it.
  const std::vector<Case> cases = {
      {"None", "None", "user:alice",
       "the server changed its certificate: the CreateSession response carries another certificate"},
      {"Basic256Sha256", "SignAndEncrypt", "anonymous",
       "the server changed its certificate: the OpenSecureChannel response carries another certificate"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.policy + "/" + c.mode);
    korv_test::TempDir pki("pki");
    // Both servers use this port, so the client's reconnect finds the second one at the address of
    // the first. Their different certificate folders give them different certificates.
    const int port = korv_test::free_port();
    // Held by pointer so that it can be ended in the middle of the loop.
    auto first = std::make_unique<UaServer>(ServerOptions{{"--user", "alice:alice-pw"}, {}, port, pki / "one", {}});
    ASSERT_TRUE(first->ready());
    korv_test::TempDir run("pinned");
    // The probe creates this file once it is connected. The server must not be replaced earlier,
    // or there would be no session to come back.
    const auto marker = run / "connected";
    // The reconnect delays of 200 to 500 ms make the probe try again soon after the swap. The last
    // step then waits up to 40 s for the final failure.
    std::vector<std::string> argv = {std::string(KORVEL_BINARY_DIR) + "/bin/opc_probe", "--dir", run.path().string(),
                                     "--log", (run / "log.txt").string(),
                                     connect_step(1, first->url(), c.policy, c.mode, c.login,
                                                  ",reconnect-initial-ms=200,reconnect-max-ms=500"),
                                     "wait=conn-1:state=1,timeout=20s", "trust=1", "wait=conn-1:state=2,timeout=20s",
                                     "touch=" + marker.string(), "wait=conn-1:state=4,timeout=40s"};
    std::filesystem::create_directories(run / "runtime");
    // Set up here rather than by start_probe, since the password row needs OPC_PROBE_PASSWORD in
    // the environment.
    korv_test::SpawnOptions options;
    options.env["XDG_RUNTIME_DIR"] = (run / "runtime").string();
    options.env["OPC_PROBE_PASSWORD"] = "alice-pw";
    options.stdout_file = run / "out.json";
    options.stderr_file = run / "err.txt";
    korv_test::Process probe_process(argv, options);
    ASSERT_TRUE(korv_test::wait_until([&] { return std::filesystem::exists(marker); }, std::chrono::seconds(30)))
        << read_text(run / "err.txt");
    // The first server must be gone before the second starts, as both listen on the same port.
    first.reset();
    UaServer second(ServerOptions{{"--user", "alice:alice-pw"}, {}, port, pki / "two", {}});
    ASSERT_TRUE(second.ready());
    // Longer than the 40 s of the probe's last wait, so a connection that does not fail shows up
    // as the probe's own error.
    auto status = probe_process.wait_for(std::chrono::seconds(60));
    ASSERT_TRUE(status && status->exited && status->code == 0) << read_text(run / "err.txt");
    // The last argument turns off exceptions: broken output gives a discarded value instead of
    // ending the test program.
    const json state = json::parse(read_text(run / "out.json"), nullptr, false);
    const json& rec = connection(state);
    EXPECT_EQ(rec["state"], 4);
    EXPECT_EQ(rec["failure"]["kind"], 3) << describe(rec);
    EXPECT_EQ(rec["last_error"]["message"], c.message);
  }
}

// The user token policy is None, so the password stands in plain form inside the encrypted
// channel. The trace sees chunks before encryption and has to mask it by itself.
TEST(SessionsConnectPeer, TheTraceMasksThePasswordAndSizesEncryptedChunks) {
  UaServer server({"--user", "alice:alice-pw", "--plain-username"});
  ASSERT_TRUE(server.ready());
  korv_test::TempDir run("trace");
  auto r = probe_run(run, {connect_step(1, server.url(), "Basic256Sha256", "SignAndEncrypt", "user:alice"),
                           "wait=conn-1:state=1,timeout=20s", "trust=1", "wait=conn-1:state=2,timeout=20s", "sleep=300",
                           "trace=1," + (run / "trace").string()},
                     secrets);
  EXPECT_EQ(r.code, 0) << r.err;
  const json& c = connection(r.state);
  ASSERT_EQ(c["state"], 2) << describe(c);
  // Counts from 1, as the trace's file names do, so 0 can mean that the request was not found.
  std::size_t activate = 0;
  const json& details = c["trace"]["details"];
  ASSERT_GT(details.size(), 8u);
  for (std::size_t i = 0; i < details.size(); ++i) {
    const json& e = details[i];
    const std::string service = e["service"];
    const std::uint64_t size = e["size"];
    if (service == "OPN") {
      EXPECT_TRUE(e["wire_size"].is_null());
    }
    if (service.starts_with("MSG") && size >= 16) {
      // Basic256Sha256 encrypts in blocks of 16 bytes and signs with 32. Padding always adds at
      // least one byte, so a full block is added even when the size already fits: 100 becomes 112
      // + 32 = 144, and 112 becomes 128 + 32 = 160.
      EXPECT_EQ(e["wire_size"], ((size | 15) + 1) + 32) << service;
    }
    // i=467 is the binary encoding id of ActivateSessionRequest, the request that carries the
    // login.
    if (service == "MSG i=467") {
      activate = i + 1;
      EXPECT_TRUE(e["redacted"].get<bool>());
    }
  }
  ASSERT_GT(activate, 0u);
  char name[48];
  std::snprintf(name, sizeof name, "%05zu-sent.bin", activate);
  const std::string copy = read_text(run / "trace" / name);
  EXPECT_EQ(copy.find("alice-pw"), std::string::npos);
  // A string in OPC UA is a four-byte little-endian length and then the text. The length 8 stays
  // and the eight characters become asterisks, so the chunk keeps its size. The explicit 12 is
  // needed because the literal contains zero bytes.
  EXPECT_NE(copy.find(std::string("\x08\x00\x00\x00********", 12)), std::string::npos);
  for (const auto& f : std::filesystem::directory_iterator(run / "trace"))
    EXPECT_EQ(read_text(f.path()).find("alice-pw"), std::string::npos) << f.path();
}

TEST(SessionsConnectPeer, ALostConnectionReconnectsAndReadsTheNamespacesAgain) {
  // The server lists its endpoints under the relay's port too, so that the session goes through it.
  const int port = korv_test::free_port();
  UaServer server({"--advertise", "opc.tcp://127.0.0.1:" + std::to_string(port)});
  ASSERT_TRUE(server.ready());
  korv_test::TempDir run("lossy");
  korv_test::SpawnOptions proxy_options;
  proxy_options.stdout_file = run / "proxy.txt";
  korv_test::Process proxy({korv_test::node_program(), std::string(KORVEL_SOURCE_DIR) + "/tests/peers/lossy-proxy.mjs", "--listen",
                            std::to_string(port), "--to", "127.0.0.1:" + std::to_string(server.port())},
                           proxy_options);
  ASSERT_TRUE(korv_test::wait_until([&] { return read_text(run / "proxy.txt").find("ready") != std::string::npos; },
                                    std::chrono::seconds(10)));
  // Two files keep test and probe in step: the probe creates `marker` when it is connected, and
  // the test creates `cut` when the connection has been told to break.
  const auto marker = run / "connected", cut = run / "cut";
  // The three notes record the state before the loss, during it and after the reconnect. The probe
  // is held at wait-file, so it does not look for state 3 before the proxy has been signalled.
  std::vector<std::string> argv = {
      std::string(KORVEL_BINARY_DIR) + "/bin/opc_probe", "--dir", run.path().string(),
      connect_step(1, "opc.tcp://127.0.0.1:" + std::to_string(port), "None", "None", "anonymous",
                   ",reconnect-initial-ms=300,reconnect-max-ms=600"),
      "wait=conn-1:state=2,timeout=20s", "sleep=300", "note=1", "touch=" + marker.string(),
      "wait-file=" + cut.string(), "wait=conn-1:state=3,timeout=10s", "note=1", "wait=conn-1:state=2,timeout=20s",
      "sleep=500", "note=1"};
  korv_test::Process probe_process = start_probe(run, argv);
  ASSERT_TRUE(korv_test::wait_until([&] { return std::filesystem::exists(marker); }, std::chrono::seconds(30)))
      << read_text(run / "err.txt");
  ::kill(proxy.pid(), SIGUSR1);
  // Written after the signal to the proxy; the other way round the probe's 10 s for state 3 would
  // begin before there was a loss.
  std::ofstream(cut.string()).put('\n');
  auto status = probe_process.wait_for(std::chrono::seconds(60));
  ASSERT_TRUE(status && status->exited && status->code == 0) << read_text(run / "err.txt");
  const json state = json::parse(read_text(run / "out.json"), nullptr, false);
  const json& notes = state["notes"];
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0]["state"], 2);
  EXPECT_EQ(notes[1]["state"], 3);
  // In a note last_error is the bare message, while the connection's full record has an object
  // with message and status.
  EXPECT_EQ(notes[1]["last_error"], "the connection to the server was lost");
  EXPECT_EQ(notes[2]["state"], 2);
  // i=631 is the encoding id of ReadRequest. Two outgoing reads mean one per session: the list of
  // namespaces is read again and not kept from before the loss.
  int reads = 0;
  for (const auto& e : connection(state)["trace"]["details"])
    if (e["service"] == "MSG i=631" && e["outgoing"].get<bool>()) ++reads;
  EXPECT_EQ(reads, 2);
}

// A stopped process still has its connections held open by the kernel. The client therefore sees
// no close and gets no answer, and only its own time limit can end the teardown. One server serves
// both rounds, so it is continued after each.
TEST(SessionsConnectPeer, DisconnectAndStopAreBoundedWhenTheServerIsStopped) {
  UaServer server({});
  ASSERT_TRUE(server.ready());
  for (const bool by_stop : {false, true}) {
    SCOPED_TRACE(by_stop ? "engine stop" : "disconnect");
    korv_test::TempDir run("teardown");
    const auto marker = run / "connected", stopped = run / "stopped";
    std::vector<std::string> argv = {std::string(KORVEL_BINARY_DIR) + "/bin/opc_probe", "--dir", run.path().string(),
                                     "--log", (run / "log.txt").string(),
                                     connect_step(1, server.url(), "None", "None", "anonymous"),
                                     "wait=conn-1:state=2,timeout=20s", "touch=" + marker.string(),
                                     "wait-file=" + stopped.string()};
    if (by_stop) {
      argv.push_back("stop");
    } else {
      // The second note is taken 1.5 s after the disconnect, inside the 2 s limit, and the wait
      // for state 5 then covers the end of it.
      argv.push_back("disconnect=1");
      argv.push_back("note=1");
      argv.push_back("sleep=1500");
      argv.push_back("note=1");
      argv.push_back("wait=conn-1:state=5,timeout=5s");
    }
    korv_test::Process probe_process = start_probe(run, argv);
    ASSERT_TRUE(korv_test::wait_until([&] { return std::filesystem::exists(marker); }, std::chrono::seconds(30)));
    ::kill(server.pid(), SIGSTOP);
    // Created after SIGSTOP, so the teardown is sure to start against a server that no longer
    // answers.
    std::ofstream(stopped.string()).put('\n');
    const auto began = std::chrono::steady_clock::now();
    auto status = probe_process.wait_for(std::chrono::seconds(30));
    // Measured before the server is continued. SIGCONT itself comes ahead of the assertions, so a
    // failed one does not leave the server frozen.
    const auto took = std::chrono::steady_clock::now() - began;
    ::kill(server.pid(), SIGCONT);
    ASSERT_TRUE(status && status->exited && status->code == 0) << read_text(run / "err.txt");
    const json state = json::parse(read_text(run / "out.json"), nullptr, false);
    if (by_stop) {
      // The shutdown budget, with room for a loaded machine.
      EXPECT_LT(state["stop_ms"].get<int>(), 2500);
    } else {
      // Still closing 1.5 s after the Disconnect, closed once the 2 s are up.
      EXPECT_EQ(state["notes"][1]["state"], 2);
      EXPECT_EQ(connection(state)["state"], 5);
      EXPECT_NE(read_text(run / "log.txt").find("disconnect did not finish within 2 s; dropping the session"),
                std::string::npos);
      // The 1.5 s pause and the 2 s limit come to far less than 8 s; the rest is room for a slow
      // machine.
      EXPECT_LT(took, std::chrono::seconds(8));
    }
  }
}

TEST(SessionsConnectPeer, ADisconnectTheServerNeverHeardIsLogged) {
  struct Case {
    const char* what;
    bool server_gone;  // the server ends before the Disconnect: no channel is left to close on
  };
  // The server is started inside the loop because the second case ends it.
  for (const Case c : {Case{"server answers CloseSession", false}, Case{"server already gone", true}}) {
    SCOPED_TRACE(c.what);
    UaServer server({});
    ASSERT_TRUE(server.ready());
    korv_test::TempDir run("teardown-error");
    const auto marker = run / "connected", gone = run / "gone";
    // Reconnect delays of 5 s keep the probe from trying again too early, so the disconnect falls
    // into state 3 when the server is gone.
    std::vector<std::string> argv = {std::string(KORVEL_BINARY_DIR) + "/bin/opc_probe", "--dir", run.path().string(),
                                     "--log", (run / "log.txt").string(),
                                     connect_step(1, server.url(), "None", "None", "anonymous",
                                                  ",reconnect-initial-ms=5000,reconnect-max-ms=5000"),
                                     "wait=conn-1:state=2,timeout=20s", "touch=" + marker.string(),
                                     "wait-file=" + gone.string()};
    // Waits until the loss has been noticed. A disconnect before that would still believe in an
    // open channel and take another path.
    if (c.server_gone) argv.push_back("wait=conn-1:state=3,timeout=20s");
    for (std::string step : {"disconnect=1", "wait=conn-1:state=5,timeout=10s"}) argv.push_back(step);
    korv_test::Process probe_process = start_probe(run, argv);
    ASSERT_TRUE(korv_test::wait_until([&] { return std::filesystem::exists(marker); }, std::chrono::seconds(30)))
        << read_text(run / "err.txt");
    // Stopping comes before the file that releases the probe, so the server is gone when the probe
    // goes on.
    if (c.server_gone) server.stop();
    std::ofstream(gone.string()).put('\n');
    auto status = probe_process.wait_for(std::chrono::seconds(60));
    ASSERT_TRUE(status && status->exited && status->code == 0) << read_text(run / "err.txt");
    const std::string log = read_text(run / "log.txt");
    const auto line = log.find("disconnect reported an error");
    if (c.server_gone) {
      ASSERT_NE(line, std::string::npos) << log;
      // The search starts at the logged line, so the status must stand in or after it; one logged
      // earlier for the lost connection does not count.
      EXPECT_NE(log.find("Bad_SecureChannelClosed", line), std::string::npos) << log;
    } else {
      EXPECT_EQ(line, std::string::npos) << log;
    }
    // In neither case may the teardown reach its time limit: an answered close and a missing
    // channel both end it earlier.
    EXPECT_EQ(log.find("did not finish within 2 s"), std::string::npos) << log;
  }
}

TEST(SessionsConnectPeer, RefusalsSendNothingTheServerCouldRead) {
  if (!running_as_root()) GTEST_SKIP() << no_root;
  UaServer server({"--user", "alice:alice-pw", "--plain-username"});
  ASSERT_TRUE(server.ready());
  struct Case {
    std::string policy, mode, login;
    std::size_t connections;  // TCP connections the server saw: 0, or GetEndpoints' alone
  };
  // A wrong pair of policy and mode is refused before anything is dialled. The other three need
  // the list of endpoints first, which costs one connection.
  const std::vector<Case> cases = {
      {"Basic256Sha256", "None", "anonymous", 0},
      {"Aes256_Sha256_RsaPss", "SignAndEncrypt", "anonymous", 1},
      {"None", "None", "user:alice", 1},
      {"Basic256Sha256", "Sign", "user:alice", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.policy + "/" + c.mode + " " + c.login);
    // A new capture for each row, started before the probe, so the counts below belong to this row
    // alone.
    WireCapture capture(server.port());
    ASSERT_TRUE(capture.started());
    korv_test::TempDir run("refusal");
    auto r = probe_run(run, {connect_step(1, server.url(), c.policy, c.mode, c.login), "wait=conn-1:state=4"}, secrets);
    EXPECT_EQ(r.code, 0) << r.err;
    // The capture must be finished before its streams and chunks are read.
    ASSERT_TRUE(capture.finish());
    EXPECT_EQ(capture.streams.size(), c.connections);
    if (c.connections == 0) {
      EXPECT_EQ(capture.packets, 0);
    }
    // In an unsecured message 24 bytes of headers come before the type's node id: one encoding
    // byte, one namespace byte and the number in bytes 26 and 27, low byte first. CD 01 is 0x01CD,
    // or 461, the CreateSessionRequest. Shorter chunks cannot hold it.
    for (const auto& chunk : capture.client_chunks)
      EXPECT_FALSE(chunk.size() >= 28 && chunk[26] == 0xCD && chunk[27] == 0x01) << "no CreateSessionRequest";
  }
}

TEST(SessionsConnectPeer, TheTraceOfAnUnsecuredSessionIsItsWireWithTheSecretsMasked) {
  if (!running_as_root()) GTEST_SKIP() << no_root;
  UaServer server({});
  ASSERT_TRUE(server.ready());
  WireCapture capture(server.port());
  ASSERT_TRUE(capture.started());
  korv_test::TempDir run("wire");
  auto r = probe_run(run, {connect_step(1, server.url(), "None", "None", "anonymous"), "wait=conn-1:state=2,timeout=20s",
                           "sleep=500", "disconnect=1", "wait=conn-1:state=5", "trace=1," + (run / "trace").string()});
  EXPECT_EQ(r.code, 0) << r.err;
  ASSERT_TRUE(capture.finish());
  const json& c = connection(r.state);
  const json& details = c["trace"]["details"];
  // The trace must have seen as many chunks as went over the wire in both directions, or pairing
  // them below would make no sense.
  EXPECT_EQ(c["trace"]["chunks_seen"].get<std::size_t>(), capture.client_chunks.size() + capture.server_chunks.size());
  ASSERT_EQ(details.size(), c["trace"]["chunks_seen"].get<std::size_t>());
  // The trace mixes both directions in one list while the capture keeps two, so each direction has
  // its own position.
  std::size_t sent = 0, received = 0, masked = 0;
  for (std::size_t i = 0; i < details.size(); ++i) {
    const json& e = details[i];
    // Without encryption or signature nothing is added on the way, so both sizes agree.
    EXPECT_EQ(e["wire_size"], e["size"]);
    const bool outgoing = e["outgoing"];
    const auto& wire = outgoing ? capture.client_chunks : capture.server_chunks;
    std::size_t& n = outgoing ? sent : received;
    ASSERT_LT(n, wire.size());
    char name[48];
    std::snprintf(name, sizeof name, "%05zu-%s.bin", i + 1, outgoing ? "sent" : "received");
    const std::string copy = read_text(run / "trace" / name);
    const auto& chunk = wire[n++];
    ASSERT_EQ(copy.size(), chunk.size()) << name;
    std::size_t differ = 0;
    for (std::size_t k = 0; k < copy.size(); ++k) {
      // Bytes may differ only where the trace has an asterisk. The equal length checked above
      // rules out that masking moved or shortened anything.
      if (static_cast<std::uint8_t>(copy[k]) == chunk[k]) continue;
      ++differ;
      EXPECT_EQ(copy[k], '*') << name << " byte " << k;
    }
    // Holds both ways: a chunk marked as redacted must really differ from the wire, and one that
    // differs must be marked.
    EXPECT_EQ(differ > 0, e["redacted"].get<bool>()) << name << " " << e["service"];
    masked += differ > 0;
    // Every request after CreateSession carries the masked token.
    if (outgoing && e["service"] != "MSG i=461" && std::string(e["service"]).starts_with("MSG")) {
      EXPECT_TRUE(e["redacted"].get<bool>()) << name << " " << e["service"];
    }
  }
  EXPECT_GE(masked, 4u);
}

TEST(SessionsConnectPeer, AHostThatSwallowsSynsIsReportedWithinTheRequestTimeout) {
  if (!running_as_root()) GTEST_SKIP() << "skipped: a network namespace needs root";
  if (korv_test::run_capture({"sh", "-c", "command -v nft"}).status.code != 0) GTEST_SKIP() << "skipped: nft is missing";
  // The process id in the name keeps test programs that run side by side from using the same
  // namespace. The port is spread in the same way: id 12345 gives 48400 + 345 = 48745.
  const std::string ns = "uap" + std::to_string(::getpid());
  const int port = 48400 + ::getpid() % 1000;
  run_ok({"ip", "netns", "add", ns});
  // Deletes the namespace however the test ends, a failed assertion included. It is declared
  // before the server and so destroyed after it, when the server no longer runs in there.
  struct Drop {
    std::string ns;
    ~Drop() { korv_test::run_capture({"ip", "netns", "delete", ns}); }
  } drop{ns};
  // Loopback is down in a new network namespace, and nothing could connect before this.
  run_ok({"ip", "-n", ns, "link", "set", "lo", "up"});
  run_ok({"ip", "netns", "exec", ns, "nft", "add", "table", "inet", "t"});
  run_ok({"ip", "netns", "exec", ns, "nft", "add", "chain", "inet", "t", "input",
          "{ type filter hook input priority 0 ; }"});
  run_ok({"ip", "netns", "exec", ns, "nft", "add", "rule", "inet", "t", "input", "ip", "daddr", "127.0.0.2", "tcp",
          "dport", std::to_string(port), "drop"});
  UaServer server(ServerOptions{{"--hostname", "127.0.0.2"}, {}, port, {}, {"ip", "netns", "exec", ns}});
  ASSERT_TRUE(server.ready());
  korv_test::TempDir run("syn");
  // The probe has to run in the same namespace, since the loopback addresses outside it are
  // different ones.
  std::vector<std::string> argv = {"ip", "netns", "exec", ns, std::string(KORVEL_BINARY_DIR) + "/bin/opc_probe",
                                   "--dir", run.path().string(),
                                   connect_step(1, "opc.tcp://127.0.0.1:" + std::to_string(port), "None", "None",
                                                "anonymous", ",request-timeout-ms=1500"),
                                   "wait=conn-1:state=4,timeout=10s", "note=1"};
  std::filesystem::create_directories(run / "runtime");
  korv_test::SpawnOptions options;
  options.env["XDG_RUNTIME_DIR"] = (run / "runtime").string();
  auto out = korv_test::run_capture(argv, options, std::chrono::seconds(60));
  ASSERT_TRUE(out.status.exited && out.status.code == 0) << out.err;
  const json state = json::parse(out.out, nullptr, false);
  const json& c = connection(state);
  // The message gives whole seconds, so the 1500 ms limit reads as 2 s.
  EXPECT_EQ(c["last_error"]["message"], "127.0.0.2:" + std::to_string(port) + " did not answer within 2 s");
  EXPECT_EQ(c["last_error"]["status"], "Bad_Timeout");
  // The note follows right after state 4. At least 1500 ms shows that the limit was really waited
  // out, and at most 2500 ms that it was not used twice.
  const auto after = state["notes"][0]["since_connect_ms"].get<std::int64_t>();
  EXPECT_GE(after, 1500);
  EXPECT_LE(after, 2500);
}

// "Keep the address I typed" dials the typed host and port: a server that advertises another
// port (one nothing listens on, as behind a forward) is reached where it was typed.
TEST(SessionsConnectPeer, AKeptTypedAddressDialsTheTypedPort) {
  korv_test::TempDir dir("typed-port");
  // The server listens on the first port and names the second in its endpoints.
  const int port = korv_test::free_port(), advertised = korv_test::free_port();
  korv_test::Process server = start_stack_server(dir, port, {"--advertised-port", std::to_string(advertised)});
  ASSERT_TRUE(server.running()) << read_text(dir / "err.txt");
  const std::string url = "opc.tcp://127.0.0.1:" + std::to_string(port);
  korv_test::TempDir run("typed-port-run");
  // The typed URL has the real port. Without keep-typed-host the probe would dial the advertised
  // one, where nobody answers, so state 2 proves which was used.
  auto r = probe_run(run, {connect_step(1, url, "None", "None", "anonymous", ",keep-typed-host"),
                           "wait=conn-1:state=2,timeout=20s"});
  EXPECT_EQ(r.code, 0) << r.err;
  const json& c = connection(r.state);
  ASSERT_TRUE(c.is_object()) << r.err;
  EXPECT_EQ(c["state"], 2) << describe(c);
  EXPECT_TRUE(c["session_id"].is_string()) << describe(c);
  server.stop(std::chrono::milliseconds(2000));
}

// A server whose names and values are not UTF-8 (the stack's test server with --odd-text): the
// probe reads and browses them and writes its whole state, each bad sequence as U+FFFD.
TEST(SessionsConnectPeer, TextThatIsNotUtf8IsWrittenWithReplacementsAndTheProbeGoesOn) {
  korv_test::TempDir dir("odd-text");
  const int port = korv_test::free_port();
  korv_test::Process server = start_stack_server(dir, port, {"--children", "0", "--vars", "0", "--odd-text"});
  ASSERT_TRUE(server.running()) << read_text(dir / "err.txt");
  korv_test::TempDir run("odd-text-run");
  // Attribute 13 is a node's Value and i=85 the Objects folder. The read and the browse bring odd
  // text into the output by two ways, as a value and as a name, and each result is waited for
  // before going on.
  auto r = probe_run(run, {connect_step(1, "opc.tcp://127.0.0.1:" + std::to_string(port), "None", "None", "anonymous"),
                           "wait=conn-1:state=2,timeout=20s", "read=1,nodes=ns=2;s=OddText,attrs=13",
                           "wait=result:1,timeout=20s", "browse=1,node=i=85", "wait=result:2,timeout=20s"});
  server.stop(std::chrono::milliseconds(2000));
  // Fatal, because the checks below need the whole output; text that broke the JSON would already
  // show here.
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_TRUE(r.state.is_object()) << r.err;
  // U+FFFD written as UTF-8 bytes.
  const std::string replaced = "\xEF\xBF\xBD";
  // Results are stored under the number of their request as text, so "1" is the read above.
  const json& value = r.state["results"]["1"]["values"][0]["value"]["value"];
  ASSERT_TRUE(value.is_object()) << r.state["results"].dump();
  // The readable form of a string value includes its quotation marks.
  EXPECT_EQ(value["plain"], "\"bad " + replaced + " value " + replaced + "\"");
  const json& node = connection(r.state)["node_table"]["nodes"]["ns=2;s=OddText"];
  ASSERT_TRUE(node.is_object()) << connection(r.state)["node_table"].dump().substr(0, 2000);
  EXPECT_EQ(node["browse_name"], "Odd" + replaced + "t " + replaced + "name");
}

// A port that takes the connection (the kernel completes it; nobody accepts or answers) is a
// silent server, not an unreachable one; one that acknowledges the Hello and then leaves
// OpenSecureChannel unanswered says what came and what did not.
TEST(SessionsConnectPeer, AServerThatIsReachedButNeverOpensTheChannelIsNotUnreachable) {
  opc_test::SilentListener silent;
  opc_test::AcknowledgingListener acknowledging;
  // The two listeners stop at different points of the handshake and must get different kinds, 20
  // and 21. Only the start of the advice is given; in the first row it ends before the time, which
  // is therefore not checked.
  const struct {
    const char* name;
    int port;
    unsigned kind;
    std::string advice_start;
  } cases[] = {
      {"silent", silent.port(), 20,
       "The server accepted the connection but never answered (Bad_Timeout: no Acknowledge to the Hello within "},
      {"acknowledging", acknowledging.port(), 21,
       "The server acknowledged the Hello but never answered the OpenSecureChannel request (Bad_Timeout: no "
       "OpenSecureChannel response within 10000 ms)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Port 0 means that the listener could not be opened, and the probe would have nothing to
    // connect to.
    ASSERT_NE(c.port, 0);
    const std::string url = "opc.tcp://127.0.0.1:" + std::to_string(c.port);
    korv_test::TempDir run(c.name);
    // 30 s leaves room for the 10000 ms that the probe itself waits for an answer.
    auto r = probe_run(run, {connect_step(1, url, "None", "None", "anonymous"), "wait=conn-1:state=4,timeout=30s"});
    EXPECT_EQ(r.code, 0) << r.err;
    const json& rec = connection(r.state);
    ASSERT_TRUE(rec.is_object()) << r.err;
    EXPECT_EQ(rec["state"], 4) << describe(rec);
    EXPECT_EQ(rec["failure"]["kind"], c.kind) << describe(rec);
    const std::string advice = rec["failure"]["advice"].is_string() ? rec["failure"]["advice"].get<std::string>() : "";
    EXPECT_TRUE(advice.starts_with(c.advice_start)) << advice;
  }
  silent.close();
}

}  // namespace
