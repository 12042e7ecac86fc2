// The editor's flows against a fake engine port: the endpoint request with its busy texts,
// answers and follow-ups, the test followed through states 0 to 5 while Running and Closing,
// the saved-password read before a test, and Cancel or a dropped editor ending a running test.
#include <gtest/gtest.h>

#include <set>

#include "korv_test/temp_dir.hpp"
#include "opc/engine/endpoints.hpp"
#include "fake_port.hpp"
#include "dialogs/new_conn/driver.hpp"
#include "dialogs/new_conn/window.hpp"
#include "dialogs/new_conn/live_port.hpp"
#include "dialogs/trust/trust_decisions.hpp"
#include "vantry/headless.hpp"

#include <GLFW/glfw3.h>

namespace opc::ui {
namespace {

using namespace std::chrono_literals;

ConnectionEditor editor_for(std::string url = "opc.tcp://plc:4840") {
  ConnectionEditor e;
  *e.form = new_connection_form("");
  e.form->name = "Line 3 PLC";
  e.form->url = std::move(url);
  return e;
}

std::shared_ptr<const RequestPayload> endpoints_answer(std::string url) {
  auto a = std::make_shared<opc::DiscoveredEndpoints>();
  a->url = std::move(url);
  using K = UserTokenKind;
  a->endpoints = {
      {"opc.tcp://plc:4840", {{K::Anonymous, std::nullopt}}, SecurityMode::None, SecurityPolicy::None, 0},
      {"opc.tcp://plc:4840", {{K::Anonymous, std::nullopt}, {K::UserName, std::nullopt}}, SecurityMode::SignAndEncrypt,
       SecurityPolicy::Basic256Sha256, 3},
      {"opc.tcp://plc:4840", {{K::UserName, SecurityPolicy::None}}, SecurityMode::SignAndEncrypt,
       SecurityPolicy::Aes256Sha256RsaPss, 8}};
  return a;
}

const StatusMessage& message_of(const EditorWork& w) { return std::get<StatusMessage>(w.status); }

TEST(EditorDriver, EndpointRequestAnswersAndFollowUps) {
  FakePort port;
  ConnectionEditor editor = editor_for();
  EditorWork work;
  fetch_endpoints(editor, work, port, EndpointPurpose::JustList);
  ASSERT_TRUE(work.endpoint_request);
  EXPECT_EQ(std::get<StatusBusy>(work.status).text, "Asking plc:4840 for its endpoints\xE2\x80\xA6");
  ASSERT_EQ(port.commands<cmd::GetEndpoints>().size(), 1u);
  EXPECT_EQ(port.commands<cmd::GetEndpoints>()[0].url, "opc.tcp://plc:4840");
  EXPECT_TRUE(editor_waiting(work));
  take_endpoint_answer(editor, work, port);  // not there yet
  EXPECT_TRUE(work.endpoint_request);
  port.answer(*work.endpoint_request, endpoints_answer("opc.tcp://plc:4840"));
  take_endpoint_answer(editor, work, port);
  EXPECT_FALSE(work.endpoint_request);
  EXPECT_EQ(message_of(work), (StatusMessage{"3 endpoints", "preselected Aes256_Sha256_RsaPss \xC2\xB7 Sign & Encrypt", true}));
  ASSERT_TRUE(editor.form->discovered);
  EXPECT_EQ(editor.form->discovered->endpoints[2].token_policies[0].policy, "None");
  EXPECT_FALSE(editor.form->discovered->endpoints[1].token_policies[1].policy);
  EXPECT_FALSE(work.action);

  // For a test: "Getting endpoints…", then the test is asked for again.
  ConnectionEditor second = editor_for("opc.tcp://plc:4841");
  EditorWork w2;
  EXPECT_TRUE(ensure_endpoints(second, w2, port, EndpointPurpose::ThenTest));
  EXPECT_EQ(std::get<StatusBusy>(w2.status).text, "Getting endpoints\xE2\x80\xA6");
  EXPECT_TRUE(ensure_endpoints(second, w2, port, EndpointPurpose::ThenSave));  // only the purpose changes
  EXPECT_EQ(port.commands<cmd::GetEndpoints>().size(), 2u);
  port.answer(*w2.endpoint_request, endpoints_answer("opc.tcp://plc:4841"));
  take_endpoint_answer(second, w2, port);
  EXPECT_EQ(w2.action, EditorAction::Save);
  EXPECT_FALSE(ensure_endpoints(second, w2, port, EndpointPurpose::ThenSave));  // current now

  // A failed request of a plain Save lets the save go on without endpoints.
  ConnectionEditor third = editor_for("opc.tcp://plc:4842");
  EditorWork w3;
  ASSERT_TRUE(ensure_endpoints(third, w3, port, EndpointPurpose::ThenSave));
  port.answer(*w3.endpoint_request, OutcomeFailedWithKind{FailureKind{FailureKindCode::Unreachable, 0, "refused"}, 0});
  take_endpoint_answer(third, w3, port);
  EXPECT_EQ(message_of(w3).title, "Unreachable");
  EXPECT_EQ(w3.action, EditorAction::Save);
  EXPECT_TRUE(w3.endpoints_unchecked);
  EXPECT_FALSE(ensure_endpoints(third, w3, port, EndpointPurpose::ThenSave));  // skipped once

  // No engine, a bad URL, a saved address.
  FakePort fixture;
  fixture.is_fixture = true;
  EditorWork w4;
  fetch_endpoints(editor, w4, fixture, EndpointPurpose::JustList);
  EXPECT_EQ(message_of(w4), (StatusMessage{"No engine", "this run has no engine to ask (OPC_UI_FIXTURE)", false}));
  ConnectionEditor bad = editor_for("http://plc");
  fetch_endpoints(bad, w4, port, EndpointPurpose::JustList);
  EXPECT_EQ(bad.section, EditorSection::Endpoint);
  ASSERT_EQ(w4.errors.size(), 1u);
  EXPECT_EQ(w4.errors[0].field, FormField::Url);
  ConnectionEditor saved = editor_for();
  saved.form->opened_from = profile_from_form(*saved.form, "line-3-plc");
  EXPECT_FALSE(ensure_endpoints(saved, w4, port, EndpointPurpose::ThenTest));
}

TEST(EditorDriver, TestPhasesForEveryState) {
  const auto start = std::chrono::steady_clock::now();
  const struct {
    bool closing;
    std::uint32_t state;
    std::optional<FailureKind> failure;
    StatusLine status;
    bool idle_after;
  } cases[] = {
      {false, state_connecting, std::nullopt, StatusBusy{"Connecting\xE2\x80\xA6"}, false},
      {false, state_waiting_for_trust, std::nullopt, StatusBusy{"Waiting for your decision on the server's certificate\xE2\x80\xA6"}, false},
      {false, state_connected, std::nullopt, StatusBusy{"Closing the test session\xE2\x80\xA6"}, false},
      {false, state_reconnecting, std::nullopt, StatusBusy{"Connecting\xE2\x80\xA6"}, false},
      {false, state_failed, FailureKind{FailureKindCode::LoginRefused, 0, ""}, StatusLine{}, true},
      {false, state_closed, std::nullopt,
       StatusMessage{"Test stopped", "the certificate was not trusted; nothing was written \xC2\xB7 session closed", false}, true},
      {true, state_connecting, std::nullopt, StatusBusy{"before"}, false},
      {true, state_waiting_for_trust, std::nullopt, StatusBusy{"Waiting for your decision on the server's certificate\xE2\x80\xA6"}, false},
      {true, state_connected, std::nullopt, StatusBusy{"before"}, false},
      {true, state_closed, std::nullopt,
       StatusMessage{"Session activated in 123 ms", "Aes256_Sha256_RsaPss \xC2\xB7 SignAndEncrypt \xC2\xB7 session closed", true}, true},
  };
  int row = 0;
  for (const auto& c : cases) {
    FakePort port;
    ConnectionEditor editor = editor_for();
    EditorWork work;
    work.status = StatusBusy{"before"};
    const ConnId conn{42};
    if (c.closing) work.test = TestClosing{conn, start, 123};
    else work.test = TestRunning{conn, start};
    port.connection_state(conn, c.state, c.failure);
    follow_test(editor, work, port, start + 250ms);
    EXPECT_EQ(std::holds_alternative<TestIdle>(work.test), c.idle_after) << "row " << row;
    if (c.state == state_failed) {
      EXPECT_EQ(message_of(work).title, "Login refused") << "row " << row;
      EXPECT_EQ(editor.section, EditorSection::Identity);
    } else {
      EXPECT_EQ(work.status, c.status) << "row " << row;
    }
    if (!c.closing && c.state == state_connected) {
      ASSERT_EQ(port.commands<cmd::Disconnect>().size(), 1u);
      EXPECT_EQ(std::get<TestClosing>(work.test).activation_ms, 250u);
    } else {
      EXPECT_TRUE(port.commands<cmd::Disconnect>().empty()) << "row " << row;
    }
    ++row;
  }
  // Not trusted by the server: the callout's mark; a key pass phrase stays on its section.
  FakePort port;
  ConnectionEditor editor = editor_for();
  EditorWork work;
  work.test = TestRunning{ConnId{5}, start};
  port.connection_state(ConnId{5}, state_failed, FailureKind{FailureKindCode::NotTrustedByServer, 0, ""});
  follow_test(editor, work, port, start);
  EXPECT_TRUE(work.server_distrusts_us);
  EXPECT_EQ(message_of(work).title, "Not trusted by the server");
  EXPECT_EQ(editor.section, EditorSection::General);
}

// A server that does not accept the policy: the status names the failure with the engine's
// advice and the callout offers what the server lists, at once when the list is current or
// after asking for it.
TEST(EditorDriver, SecurityNotOfferedNamesTheFailureAndOffersTheServersEndpoints) {
  const auto start = std::chrono::steady_clock::now();
  for (const bool current : {true, false}) {
    SCOPED_TRACE(current ? "list current" : "list asked for");
    FakePort port;
    ConnectionEditor editor = editor_for();
    if (current) {
      port.answer(RequestId{900}, endpoints_answer("opc.tcp://plc:4840"));
      editor.form->discovered.reset();
      EditorWork asked;
      asked.endpoint_request = RequestId{900};
      take_endpoint_answer(editor, asked, port);
      ASSERT_TRUE(endpoints_current(*editor.form));
    }
    editor.form->policy = "Basic256";
    editor.form->mode = SecurityMode::Sign;
    EditorWork work;
    work.test = TestRunning{ConnId{9}, start};
    port.connection_state(ConnId{9}, state_failed, FailureKind{FailureKindCode::PolicyRejected, 0, ""});
    follow_test(editor, work, port, start);
    EXPECT_TRUE(std::holds_alternative<TestIdle>(work.test));
    EXPECT_EQ(message_of(work).title, "Security not offered");
    EXPECT_FALSE(message_of(work).detail.empty());
    if (!current) {
      EXPECT_FALSE(work.hint);
      ASSERT_TRUE(work.endpoint_request);
      port.answer(*work.endpoint_request, endpoints_answer("opc.tcp://plc:4840"));
      take_endpoint_answer(editor, work, port);
    }
    ASSERT_TRUE(work.hint);
    EXPECT_EQ(work.hint->label, "Use Aes256_Sha256_RsaPss \xC2\xB7 Sign & Encrypt");
  }
}

// The activation time of a test leaves out the time the server's certificate waited for the
// user: 100 ms to the trust window, 20 s in it, 150 ms after it.
TEST(EditorDriver, TheActivationTimeLeavesOutTheTrustWindow) {
  const auto start = std::chrono::steady_clock::now();
  FakePort port;
  ConnectionEditor editor = editor_for();
  EditorWork work;
  const ConnId conn{7};
  work.test = TestRunning{conn, start};
  port.connection_state(conn, state_waiting_for_trust, std::nullopt);
  follow_test(editor, work, port, start + 100ms);
  follow_test(editor, work, port, start + 10100ms);
  port.connection_state(conn, state_connecting, std::nullopt);
  follow_test(editor, work, port, start + 20100ms);
  port.connection_state(conn, state_connected, std::nullopt);
  follow_test(editor, work, port, start + 20250ms);
  ASSERT_TRUE(std::holds_alternative<TestClosing>(work.test));
  EXPECT_EQ(std::get<TestClosing>(work.test).activation_ms, 250u);
}

TEST(EditorDriver, TestStartSavedPasswordReadAndRefusals) {
  FakePort port;
  // A saved UserName connection with an empty password reads it first.
  ConnectionEditor saved = editor_for();
  saved.form->login_kind = LoginKind::UserName;
  saved.form->user = "operator";
  saved.form->policy = "Basic256Sha256";
  saved.form->opened_from = profile_from_form(*saved.form, "line-3-plc");
  EditorWork work;
  test_connection(saved, work, port);
  EXPECT_EQ(std::get<StatusBusy>(work.status).text, "Reading the saved password\xE2\x80\xA6");
  ASSERT_EQ(port.secret_jobs.size(), 1u);
  ASSERT_TRUE(work.secret_read);
  EXPECT_TRUE(port.commands<cmd::TestConnect>().empty());
  // The worker's answer starts the test.
  SavedSecrets secrets(std::make_shared<korv::MemorySecrets>());
  ASSERT_TRUE(secrets.save_saved_secret("line-3-plc", SecretKind::Password, "Zq8"));
  port.secret_jobs[0](secrets);
  take_secret_read(work, port, std::chrono::steady_clock::now());
  ASSERT_EQ(port.commands<cmd::TestConnect>().size(), 1u);
  EXPECT_EQ(port.tests[8], "line-3-plc");
  EXPECT_EQ(std::get<StatusBusy>(work.status).text, "Connecting\xE2\x80\xA6");
  EXPECT_EQ(work.last_test_url, "opc.tcp://plc:4840");

  // A new connection never reads the store; the clear-text guard and the fixture refuse.
  FakePort second;
  ConnectionEditor fresh = editor_for();
  fresh.form->login_kind = LoginKind::UserName;
  fresh.form->user = "operator";
  fresh.form->discovered = DiscoveredList{};
  fresh.form->discovered->asked_url = "opc.tcp://plc:4840";
  EditorWork w2;
  test_connection(fresh, w2, second);
  EXPECT_TRUE(second.secret_jobs.empty());
  EXPECT_EQ(second.commands<cmd::TestConnect>().size(), 1u);
  fresh.form->policy = "None";
  fresh.form->mode = SecurityMode::None;
  EditorWork w3;
  test_connection(fresh, w3, second);
  EXPECT_EQ(message_of(w3).title, "Not sent: a password in clear text");
  EXPECT_TRUE(message_of(w3).detail.starts_with("the password would travel"));
  EXPECT_EQ(fresh.section, EditorSection::Identity);
  EXPECT_EQ(second.commands<cmd::TestConnect>().size(), 1u);
  FakePort fixture;
  fixture.is_fixture = true;
  EditorWork w4;
  start_test(w4, fixture, Profile::make_default(), "", "", std::nullopt, std::chrono::steady_clock::now());
  EXPECT_EQ(message_of(w4), (StatusMessage{"No engine", "this run has no engine to connect with (OPC_UI_FIXTURE)", false}));
  Profile unknown = Profile::make_default();
  unknown.policy = "Basic512";
  start_test(w4, second, unknown, "", "", std::nullopt, std::chrono::steady_clock::now());
  EXPECT_EQ(message_of(w4).title, "Could not start the test");
}

TEST(EditorDriver, CancelAndADroppedEditorEndTheTest) {
  FakePort port;
  const auto now = std::chrono::steady_clock::now();
  {
    EditorWork work;
    start_test(work, port, Profile::make_default(), "", "", std::nullopt, now);
    ASSERT_TRUE(std::holds_alternative<TestRunning>(work.test));
    EXPECT_FALSE(cancel_editor(work, port, false));
    EXPECT_EQ(*port.ended, std::vector<ConnId>{ConnId{8}});
  }
  EXPECT_EQ(port.ended->size(), 1u);  // not a second time when the work goes
  {
    EditorWork idle;
    EXPECT_FALSE(cancel_editor(idle, port, false));
    EXPECT_TRUE(cancel_editor(idle, port, true));  // a save waits
  }
  EXPECT_EQ(port.ended->size(), 1u);
  {
    // The host drops the editor for another dialog while the test waits for a trust decision.
    EditorWork work;
    start_test(work, port, Profile::make_default(), "", "", std::nullopt, now);
    port.connection_state(ConnId{9}, state_waiting_for_trust);
    ConnectionEditor editor = editor_for();
    follow_test(editor, work, port, now);
  }
  EXPECT_EQ(*port.ended, (std::vector<ConnId>{ConnId{8}, ConnId{9}}));
  {
    // A test that ended on its own leaves nothing to end.
    EditorWork work;
    start_test(work, port, Profile::make_default(), "", "", std::nullopt, now);
    port.connection_state(ConnId{10}, state_failed, FailureKind{FailureKindCode::Unreachable, 0, "x"});
    ConnectionEditor editor = editor_for();
    follow_test(editor, work, port, now);
    EXPECT_TRUE(std::holds_alternative<TestIdle>(work.test));
  }
  EXPECT_EQ(port.ended->size(), 2u);
}

// A port whose store writes into a temporary folder, with a secret worker run by hand.
struct SavePort {
  korv_test::TempDir dir{"opc-editor-save"};
  FakePort port;
  std::shared_ptr<korv::MemorySecrets> backend = std::make_shared<korv::MemorySecrets>();
  SavePort() {
    port.connections.path = dir.path() / "workspace.json";
    port.connections.secrets = std::make_shared<SavedSecrets>(backend);
    port.connections.sites = {"Unsorted"};
  }
  // Runs the posted secret jobs in order, as the worker does.
  void run_worker() {
    for (SecretJob& job : port.secret_jobs) job(*port.connections.secrets);
    port.secret_jobs.clear();
  }
};

ConnectionEditor line3(LoginKind login = LoginKind::UserName) {
  ConnectionEditor e = editor_for();
  e.form->site = "Plant A";
  e.form->login_kind = login;
  e.form->user = "operator";
  e.form->discovered = DiscoveredList{};
  e.form->discovered->asked_url = "opc.tcp://plc:4840";
  return e;
}

TEST(EditorSave, SecretsFirstThenTheProfileAndItsNotice) {
  SavePort s;
  ConnectionEditor editor = line3();
  editor.form->password = "Zq8-peer-secret";
  EditorWork work;
  EXPECT_FALSE(save_connection(editor, work, s.port, false));
  EXPECT_EQ(std::get<StatusBusy>(work.status).text, "Saving\xE2\x80\xA6");
  EXPECT_TRUE(s.port.connections.profiles.empty());  // not before the secret is written
  EXPECT_FALSE(save_connection(editor, work, s.port, false));  // one save at a time
  EXPECT_EQ(s.port.secret_jobs.size(), 1u);
  EXPECT_FALSE(take_save_answer(editor, work, s.port));  // no answer yet
  s.run_worker();
  ASSERT_TRUE(take_save_answer(editor, work, s.port));
  ASSERT_EQ(s.port.connections.profiles.size(), 1u);
  const Profile& p = s.port.connections.profiles[0];
  EXPECT_EQ(p.id, "line-3-plc");
  EXPECT_FALSE(p.password_missing);
  EXPECT_EQ(s.backend->read("opcua/line-3-plc/password").value(), "Zq8-peer-secret");
  EXPECT_EQ(s.port.connections.sites, (std::vector<std::string>{"Unsorted", "Plant A"}));
  EXPECT_EQ(s.port.notices, (std::vector<std::pair<std::string, std::string>>{{"Connection saved", "Line 3 PLC \xC2\xB7 Plant A"}}));
  EXPECT_EQ(s.port.revealed, std::vector<std::string>{"line-3-plc"});
  EXPECT_EQ(korv_test::read_file(*s.port.connections.path).find("Zq8"), std::string::npos);

  // Saved and open, saved again without a password: the secret stays, the notice says to reconnect.
  ConnectionEditor again = line3();
  again.form->opened_from = p;
  s.port.open.insert("line-3-plc");
  EditorWork w2;
  EXPECT_TRUE(save_connection(again, w2, s.port, false));
  EXPECT_EQ(s.port.notices.back().second, "Line 3 PLC \xC2\xB7 Plant A \xC2\xB7 reconnect to apply the changes");
  EXPECT_EQ(s.port.connections.profiles.size(), 1u);
  s.run_worker();
  EXPECT_TRUE(s.backend->read("opcua/line-3-plc/password").value());

  // Anonymous removes the saved password and completes at once.
  ConnectionEditor anonymous = line3(LoginKind::Anonymous);
  anonymous.form->opened_from = p;
  EditorWork w3;
  EXPECT_TRUE(save_connection(anonymous, w3, s.port, false));
  s.run_worker();
  EXPECT_FALSE(s.backend->read("opcua/line-3-plc/password").value());
}

// The editor over a save port, drawn a frame at a time as the dialog host draws it.
struct SaveFrames {
  SavePort s;
  ConnectionEditor editor;
  EditorWork work;
  vantry::HeadlessUi ui{{900, 700}};
  bool open = true;
  explicit SaveFrames(ConnectionEditor e) : editor(std::move(e)) {}
  void frame() {
    ui.raw_frame([&] { open = connection_editor_frame(editor, work, s.port, {}, std::chrono::steady_clock::now()); });
  }
};

// Escape while the save waits for its secret: the editor stays open; once the secret is written
// the next frame saves, closes the editor and shows the notice.
TEST(EditorSave, EscapeWhileTheSecretIsWrittenKeepsTheEditorUntilTheSaveEnds) {
  SaveFrames f(line3());
  f.editor.form->password = "Zq8-peer-secret";
  f.work.action = EditorAction::Save;
  f.frame();
  ASSERT_TRUE(f.work.save_job);
  f.ui.key(GLFW_KEY_ESCAPE);
  f.frame();
  f.frame();
  EXPECT_TRUE(f.open);
  EXPECT_TRUE(f.s.port.connections.profiles.empty());
  EXPECT_TRUE(f.s.port.notices.empty());
  f.s.run_worker();
  f.frame();
  EXPECT_FALSE(f.open);
  ASSERT_EQ(f.s.port.connections.profiles.size(), 1u);
  ASSERT_EQ(f.s.port.notices.size(), 1u);
  EXPECT_EQ(f.s.port.notices[0].first, "Connection saved");
}

// A server that cannot be reached: a plain Save goes on without endpoints and its notice says
// so; Save and connect saves nothing and leaves the editor open with the failure.
TEST(EditorSave, AnUnreachableServerLetsOnlyAPlainSaveThrough) {
  for (const bool connect : {false, true}) {
    SCOPED_TRACE(connect ? "save and connect" : "save");
    SaveFrames f(line3(LoginKind::Anonymous));
    f.editor.form->discovered.reset();
    f.work.action = connect ? EditorAction::SaveAndConnect : EditorAction::Save;
    f.frame();
    ASSERT_TRUE(f.work.endpoint_request);
    f.s.port.answer(*f.work.endpoint_request,
                    OutcomeFailedWithKind{FailureKind{FailureKindCode::Unreachable, 0, "refused"}, 0});
    for (int i = 0; i < 3 && f.open; ++i) f.frame();
    if (connect) {
      EXPECT_TRUE(f.open);
      EXPECT_TRUE(f.s.port.connections.profiles.empty());
      EXPECT_TRUE(f.s.port.notices.empty());
      EXPECT_EQ(message_of(f.work).title, "Unreachable");
    } else {
      EXPECT_FALSE(f.open);
      ASSERT_EQ(f.s.port.connections.profiles.size(), 1u);
      EXPECT_EQ(f.s.port.notices, (std::vector<std::pair<std::string, std::string>>{
                                      {"Connection saved", "Line 3 PLC \xC2\xB7 Plant A \xC2\xB7 endpoints not checked"}}));
    }
  }
}

TEST(EditorSave, FailuresLeaveTheStoreAsItWas) {
  SavePort s;
  korv_test::write_file(s.dir.path() / "blocked", "a file");
  s.port.connections.path = s.dir.path() / "blocked" / "workspace.json";
  ConnectionEditor editor = line3(LoginKind::Anonymous);
  EditorWork work;
  EXPECT_FALSE(save_connection(editor, work, s.port, false));
  ASSERT_TRUE(work.save_error);
  EXPECT_TRUE(work.save_error->starts_with("Could not save the connection: ")) << *work.save_error;
  EXPECT_TRUE(s.port.connections.profiles.empty());
  EXPECT_EQ(s.port.connections.sites, std::vector<std::string>{"Unsorted"});
  // The retry, once the folder is there, takes the id of the name once.
  std::filesystem::remove(s.dir.path() / "blocked");
  std::filesystem::create_directories(s.dir.path() / "blocked");
  EXPECT_TRUE(save_connection(editor, work, s.port, false));
  ASSERT_EQ(s.port.connections.profiles.size(), 1u);
  EXPECT_EQ(s.port.connections.profiles[0].id, "line-3-plc");

  // A secret store that fails, and a worker that never ran the job.
  SavePort f;
  ConnectionEditor typed = line3();
  typed.form->password = "pw";
  EditorWork w2;
  save_connection(typed, w2, f.port, false);
  f.port.secret_jobs.clear();  // dropped unrun: the reply channel closes
  EXPECT_FALSE(take_save_answer(typed, w2, f.port));
  EXPECT_EQ(w2.save_error, "The background work failed");
  EXPECT_TRUE(f.port.connections.profiles.empty());

  // The fixture saves nothing.
  FakePort fixture;
  fixture.is_fixture = true;
  EditorWork w3;
  ConnectionEditor fx = line3(LoginKind::Anonymous);
  EXPECT_FALSE(save_connection(fx, w3, fixture, false));
  EXPECT_EQ(w3.save_error, "This run shows the fixture (OPC_UI_FIXTURE): connections are not saved.");
}

TEST(EditorSave, SaveAndConnectTrustFromTheTestAndTheClearTextGuard) {
  SavePort s;
  ConnectionEditor editor = line3(LoginKind::Anonymous);
  EditorWork work;
  // Trusted permanently in the first test; the second test of the same server asked nothing.
  work.tests = {{ConnId{8}, "opc.tcp://plc:4840"}, {ConnId{9}, "opc.tcp://plc:4840"}};
  work.last_test_conn = ConnId{9};
  work.last_test_url = "opc.tcp://plc:4840";
  s.port.thumbprints[8] = "AB:CD:EF";
  s.port.connect_error = "The engine is not running.";
  EXPECT_TRUE(save_connection(editor, work, s.port, true));
  const Profile& p = s.port.connections.profiles.at(0);
  EXPECT_EQ(p.last_trusted_thumbprint, "AB:CD:EF");
  EXPECT_EQ(p.last_trusted_on, utc_date_text(std::chrono::system_clock::now()));
  ASSERT_EQ(s.port.commands<cmd::PersistTestTrust>().size(), 1u);
  EXPECT_EQ(s.port.commands<cmd::PersistTestTrust>()[0].thumbprint_sha1, "AB:CD:EF");
  EXPECT_EQ(s.port.connected, std::vector<std::string>{"line-3-plc"});
  EXPECT_EQ(s.port.notices, (std::vector<std::pair<std::string, std::string>>{{"Could not connect", "The engine is not running."}}));

  // Another URL since the test takes no thumbprint; Save and connect refuses a password in clear.
  ConnectionEditor moved = line3(LoginKind::Anonymous);
  moved.form->name = "Line 4";
  moved.form->url = "opc.tcp://plc:4841";
  moved.form->discovered->asked_url = moved.form->url;
  EXPECT_TRUE(save_connection(moved, work, s.port, false));
  EXPECT_FALSE(s.port.connections.profiles.at(1).last_trusted_thumbprint);
  ConnectionEditor clear = line3();
  clear.form->policy = "None";
  clear.form->mode = SecurityMode::None;
  EditorWork w2;
  EXPECT_FALSE(save_connection(clear, w2, s.port, true));
  EXPECT_EQ(std::get<StatusMessage>(w2.status).title, "Not sent: a password in clear text");
  EXPECT_EQ(s.port.connections.profiles.size(), 2u);
  EXPECT_EQ(utc_date_text(std::chrono::sys_days{std::chrono::year{2026} / 10 / 13} + 23h), "2026-10-13");
}

}  // namespace
}  // namespace opc::ui

namespace opc::ui {
namespace {

// The live port with no secret worker to run its jobs: a typed password cannot be stored, so
// the save fails with "The background work failed" and saves nothing; without one the
// connection is saved at once, as the removals were never needed.
TEST(EditorSave, ASecretWorkerThatCannotRunFailsOnlyASaveWithATypedPassword) {
  korv_test::TempDir dir{"opc-editor-noworker"};
  LiveLink link;
  link.store.path = dir.path() / "workspace.json";
  link.store.sites = {"Unsorted"};
  std::vector<std::string> notices;
  EditorHooks hooks;
  hooks.notice = [&](std::string title, std::string, std::string_view) { notices.push_back(std::move(title)); };
  LinkEditorPort port(link, false, std::move(hooks));

  ConnectionEditor typed = line3();
  typed.form->password = "Zq8-typed";
  EditorWork work;
  EXPECT_FALSE(save_connection(typed, work, port, false));
  ASSERT_TRUE(work.save_job);
  EXPECT_FALSE(take_save_answer(typed, work, port));
  EXPECT_EQ(work.save_error, "The background work failed");
  EXPECT_TRUE(link.store.profiles.empty());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "workspace.json"));

  ConnectionEditor plain = line3();
  EditorWork w2;
  EXPECT_TRUE(save_connection(plain, w2, port, false));
  EXPECT_FALSE(w2.save_error);
  ASSERT_EQ(link.store.profiles.size(), 1u);
  EXPECT_EQ(link.store.profiles[0].id, "line-3-plc");
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "workspace.json"));
  EXPECT_EQ(notices, std::vector<std::string>{"Connection saved"});
}

}  // namespace
}  // namespace opc::ui
