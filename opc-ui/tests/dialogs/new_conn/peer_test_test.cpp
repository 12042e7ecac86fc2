// Test connection through the real engine against node-opcua: an Anonymous test that activates
// and closes one session, a wrong password, a password refused before it could travel in clear
// text, a server that does not trust us (our thumbprint in the advice), and a test whose editor
// is dropped while it waits for a trust decision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "../../actions/flows_peer.hpp"
#include "editor_steps.hpp"
#include "dialogs/new_conn/live_port.hpp"
#include "dialogs/new_conn/window.hpp"

namespace opc::ui {
namespace {

using namespace std::chrono_literals;
using opc::ui::testing::WorkbenchRun;

// Extra options go behind the common ones, so each test states only what makes its server special.
std::vector<std::string> server_args(std::vector<std::string> more = {}) {
  std::vector<std::string> args{"--policies", "None,Basic256Sha256,Aes256_Sha256_RsaPss", "--user", "operator:Zq8-peer-secret"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// One server, engine and editor per test. The member order matters: port is built from run.link,
// and editor and work are references into steps, so run and steps have to come before them.
struct Tester {
  WorkbenchRun run;
  LinkEditorPort port{run.link, false, {}};
  testing::EditorSteps steps;
  ConnectionEditor& editor = steps.editor;
  EditorWork& work = steps.work;

  // The server is started in the initialiser list, so its address is known when the body fills in
  // the form.
  explicit Tester(std::vector<std::string> more = {}) : run(server_args(std::move(more))) {
    *editor.form = new_connection_form("");
    editor.form->name = "Line 3 PLC";
    editor.form->url = run.server.url();
  }
  // Copies the state out of the model inside the read callback, so no pointer to a record is kept
  // after it. Empty means that the model has no record of the connection.
  std::optional<std::uint32_t> state_of(ConnId conn) const {
    std::optional<std::uint32_t> state;
    run.link.engine.state()->read([&](const EngineModel& m, std::uint64_t) {
      if (const ConnectionRecord* r = m.find(conn)) state = r->state;
    });
    return state;
  }
  // Frames until the test has ended; the server's certificate is trusted for the session at
  // each review when `trust` is set.
  bool test(bool trust = true) {
    // The callback looks at the running test each time it is called and answers only while the
    // connection waits for trust. Without that answer the connection stays at the question, which
    // is what a false `trust` is for.
    return steps.run(port, EditorAction::TestConnection, [&] {
      if (const auto* running = std::get_if<TestRunning>(&work.test); running && trust &&
          state_of(running->conn) == state_waiting_for_trust)
        port.post(cmd::TrustCertificate{running->conn, false});
    });
  }
  // Throws if the status is not a message, for example while it is still busy, so call it once the
  // test has ended.
  const StatusMessage& message() const { return std::get<StatusMessage>(work.status); }
};

// Reduces a thumbprint to bare upper-case digits: "ab:1F\n" becomes "AB1F". Letters a to f of
// ordinary words stay too, so cut a label off first or search for the digits within the result.
std::string hex_only(std::string text) {
  std::erase_if(text, [](char c) { return !std::isxdigit(static_cast<unsigned char>(c)); });
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

TEST(EditorPeerTest, AnonymousActivatesAndClosesOneSession) {
  Tester t;
  ASSERT_TRUE(t.run.server.ready()) << t.run.server.output();
  ASSERT_TRUE(t.test()) << status_text(t.work.status);
  EXPECT_TRUE(t.message().ok) << status_text(t.work.status);
  EXPECT_TRUE(t.message().title.starts_with("Session activated in ")) << t.message().title;
  EXPECT_EQ(t.message().detail, "Aes256_Sha256_RsaPss \xC2\xB7 SignAndEncrypt \xC2\xB7 session closed");
  // The close is waited for because the editor may report its result before the server's log shows
  // the request. The activation comes before it in the session, so its count can then be read
  // directly.
  EXPECT_TRUE(korv_test::wait_until([&] { return t.run.log("request", "CloseSession").size() == 1; }, 5s));
  EXPECT_EQ(t.run.log("request", "ActivateSession").size(), 1u);
  EXPECT_TRUE(t.run.link.store.profiles.empty());  // nothing saved
}

TEST(EditorPeerTest, WrongPasswordIsALoginRefusedOnIdentity) {
  Tester t;
  ASSERT_TRUE(t.run.server.ready()) << t.run.server.output();
  t.editor.form->login_kind = LoginKind::UserName;
  t.editor.form->user = "operator";
  // The user name is one the server knows, so the password alone causes the refusal.
  t.editor.form->password = "wrong";
  ASSERT_TRUE(t.test()) << status_text(t.work.status);
  EXPECT_EQ(t.message().title, "Login refused") << status_text(t.work.status);
  EXPECT_EQ(t.editor.section, EditorSection::Identity);
}

TEST(EditorPeerTest, APasswordInClearTextIsNotSent) {
  Tester t({"--plain-username"});
  ASSERT_TRUE(t.run.server.ready()) << t.run.server.output();
  t.editor.form->login_kind = LoginKind::UserName;
  t.editor.form->user = "operator";
  t.editor.form->password = "Zq8-peer-secret";
  // The endpoints first, then the None endpoint, whose first UserName token has no encryption.
  ASSERT_TRUE(t.steps.run(t.port, EditorAction::FetchEndpoints, {}, 20s));
  // The choice below is an index into the discovered rows, so the fetch has to have filled them.
  ASSERT_TRUE(t.editor.form->discovered);
  const auto& rows = t.editor.form->discovered->endpoints;
  const auto none = std::find_if(rows.begin(), rows.end(), [](const EndpointEntry& e) { return e.policy == "None"; });
  // Without a None row the subtraction below would give an index one past the last row.
  ASSERT_NE(none, rows.end());
  select_endpoint(*t.editor.form, static_cast<std::size_t>(none - rows.begin()));
  // Called directly instead of through steps.run: the refusal is decided within the call, so the
  // message is there and the test is idle as soon as it returns.
  test_connection(t.editor, t.work, t.port);
  EXPECT_EQ(t.message().title, "Not sent: a password in clear text");
  EXPECT_EQ(t.editor.section, EditorSection::Identity);
  EXPECT_TRUE(std::holds_alternative<TestIdle>(t.work.test));
  // An absent request cannot be waited for, so a stray one gets 300 ms to reach the log before the
  // log is checked.
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(t.run.log("request", "ActivateSession").empty());
}

TEST(EditorPeerTest, NotTrustedByTheServerNamesOurThumbprint) {
  Tester t({"--reject-unknown-certs"});
  ASSERT_TRUE(t.run.server.ready()) << t.run.server.output();
  ASSERT_TRUE(t.test()) << status_text(t.work.status);
  EXPECT_EQ(t.message().title, "Not trusted by the server") << status_text(t.work.status);
  EXPECT_TRUE(t.work.server_distrusts_us);
  // openssl works out the thumbprint from the certificate file itself, so the expected value does
  // not come from the code under test.
  const auto openssl = korv_test::run_capture({"openssl", "x509", "-inform", "der", "-in",
                                               (t.run.dir.path() / "pki" / "own" / "cert.der").string(), "-noout",
                                               "-fingerprint", "-sha1"});
  ASSERT_EQ(openssl.status.code, 0) << openssl.err;
  // The label before "=" contains hex letters too, so it is cut off first. Without a "=" the
  // position wraps round to 0, the whole output is taken, and the length check below catches it:
  // SHA-1 has 20 bytes, hence 40 digits.
  const std::string fingerprint = hex_only(openssl.out.substr(openssl.out.find('=') + 1));
  ASSERT_EQ(fingerprint.size(), 40u);
  // Both sides lose their separators and case, so the advice may group the digits as it likes.
  EXPECT_NE(hex_only(t.message().detail).find(fingerprint), std::string::npos) << t.message().detail;
}

TEST(EditorPeerTest, ADroppedEditorEndsItsWaitingTest) {
  Tester t;
  ASSERT_TRUE(t.run.server.ready()) << t.run.server.output();
  std::optional<ConnId> conn;
  // Stepped by hand because the test has to be left halfway; steps.run would go on until it ended.
  t.work.action = EditorAction::TestConnection;
  ASSERT_TRUE(korv_test::wait_until([&] {
    t.steps.step(t.port);
    // The id is kept outside work, since work is about to be replaced and the connection still has
    // to be looked up afterwards.
    if (const auto* running = std::get_if<TestRunning>(&t.work.test)) conn = running->conn;
    return conn && t.state_of(*conn) == state_waiting_for_trust;
  }, 30s)) << status_text(t.work.status);
  // The host replaces the editor by another dialog.
  t.work = EditorWork{};
  // A connection counts as ended when its record has gone from the model or is in one of the two
  // final states, whichever is seen first.
  const auto gone = [&] {
    const auto state = t.state_of(*conn);
    return !state || *state == state_closed || *state == state_failed;
  };
  EXPECT_TRUE(korv_test::wait_until(gone, 2s));
}

}  // namespace
}  // namespace opc::ui
