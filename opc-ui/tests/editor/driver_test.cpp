// The editor's flows against a fake engine port: the endpoint request with its busy texts,
// answers and follow-ups, the test followed through states 0 to 5 while Running and Closing,
// the saved-password read before a test, and Cancel or a dropped editor ending a running test.
#include <gtest/gtest.h>

#include "opc/engine/endpoints.hpp"
#include "opc/ui/dialogs/new_conn/driver.hpp"

namespace opc::ui {
namespace {

using namespace std::chrono_literals;

// Stands in for the engine by recording what it is given and answering nothing on its own. A test
// puts results or connection states into the model and then calls the editor's take or follow
// function, so each step happens when the test says so.
struct FakePort final : EditorPort {
  bool is_fixture = false, running = true;
  EngineModel model;
  std::vector<OpcEngineCommand> posted;
  std::vector<SecretJob> secret_jobs;
  std::map<std::uint32_t, std::optional<std::string>> tests;
  // Both counters are raised before use: the first request is 101 and the first connection is 8.
  // The tests below rely on 8, 9 and 10.
  std::uint64_t next_request = 100;
  std::uint32_t next_conn = 7;
  // Shared so that the ender callback can hold the list itself and does not depend on the port
  // still being there.
  std::shared_ptr<std::vector<ConnId>> ended = std::make_shared<std::vector<ConnId>>();

  bool fixture() const override { return is_fixture; }
  bool engine_running() const override { return running; }
  RequestId new_request() override { return RequestId{++next_request}; }
  ConnId new_conn() override { return ConnId{++next_conn}; }
  void post(OpcEngineCommand command) override { posted.push_back(std::move(command)); }
  // With the engine not running the reader is not called at all, so a caller cannot count on its
  // callback having run.
  void read(const std::function<void(const EngineModel&)>& reader) const override {
    if (running) reader(model);
  }
  void post_secret_job(SecretJob job) override { secret_jobs.push_back(std::move(job)); }
  void record_test(ConnId conn, std::optional<std::string> saved_id) override { tests[conn.value] = std::move(saved_id); }
  std::function<void(ConnId)> test_ender() override {
    // The capture copies the shared pointer, not this. Work that keeps the callback still writes
    // to the same list the test looks at.
    return [ended = ended](ConnId conn) { ended->push_back(conn); };
  }
  std::function<void()> repaint() override { return [] {}; }

  // Picks the posted commands of one type, in the order they were posted. The result is a copy, so
  // a caller can ask again after more commands and compare the counts.
  template <class C>
  std::vector<C> commands() const {
    std::vector<C> out;
    for (const auto& c : posted)
      if (const auto* x = std::get_if<C>(&c)) out.push_back(*x);
    return out;
  }
  // Files the outcome under the request's id, where the editor looks for it. A second answer to
  // the same request replaces the first.
  void answer(RequestId request, RequestOutcome outcome) { model.results[request] = ResultEntry{std::move(outcome), ConnId{}, {}}; }
  // Updates the record of the connection or adds one on first use. Policy and mode are fixed,
  // which is where "Aes256_Sha256_RsaPss" and "SignAndEncrypt" in the closing message of a
  // finished test come from.
  void connection_state(ConnId conn, std::uint32_t state, std::optional<FailureKind> failure = std::nullopt) {
    ConnectionRecord* r = model.find(conn);
    if (r == nullptr) {
      model.connections.emplace_back();
      // The pointer is taken after the new record is in place, because growing a vector can move
      // its elements.
      r = &model.connections.back();
      r->conn = conn;
    }
    r->state = state;
    r->failure = std::move(failure);
    r->policy = SecurityPolicy::Aes256Sha256RsaPss;
    r->mode = SecurityMode::SignAndEncrypt;
  }
};

// The default address has the host and port that the first endpoint answer uses. The form has no
// opened_from profile, so it counts as a new connection until a test sets one.
ConnectionEditor editor_for(std::string url = "opc.tcp://plc:4840") {
  ConnectionEditor e;
  *e.form = new_connection_form("");
  e.form->name = "Line 3 PLC";
  e.form->url = std::move(url);
  return e;
}

// The second number of each token pair is its policy. In the test below 0 reads back as "None",
// while 255 reads back as no policy at all.
std::shared_ptr<const RequestPayload> endpoints_answer(std::string url) {
  auto a = std::make_shared<opc::DiscoveredEndpoints>();
  a->url = std::move(url);
  a->endpoints = {{"opc.tcp://plc:4840", {{0, 255}}, 0, 0, 0},
                  {"opc.tcp://plc:4840", {{0, 255}, {1, 255}}, 2, 1, 3},
                  {"opc.tcp://plc:4840", {{1, 0}}, 2, 5, 8}};
  return a;
}

// std::get throws if the status is something other than a message, so a wrong kind of status fails
// the test and is not read as one.
const StatusMessage& message_of(const EditorWork& w) { return std::get<StatusMessage>(w.status); }

TEST(EditorDriver, EndpointRequestAnswersAndFollowUps) {
  FakePort port;
  ConnectionEditor editor = editor_for();
  EditorWork work;
  // The call posts the command and returns at once. The id it leaves in endpoint_request is what
  // ties the later answer to this work.
  fetch_endpoints(editor, work, port, EndpointPurpose::JustList);
  ASSERT_TRUE(work.endpoint_request);
  EXPECT_EQ(std::get<StatusBusy>(work.status).text, "Asking plc:4840 for its endpoints\xE2\x80\xA6");
  ASSERT_EQ(port.commands<cmd::GetEndpoints>().size(), 1u);
  EXPECT_EQ(port.commands<cmd::GetEndpoints>()[0].url, "opc.tcp://plc:4840");
  EXPECT_TRUE(editor_waiting(work));
  // With no result in the model this changes nothing, so it can be called repeatedly while the
  // request is open.
  take_endpoint_answer(editor, work, port);  // not there yet
  EXPECT_TRUE(work.endpoint_request);
  port.answer(*work.endpoint_request, endpoints_answer("opc.tcp://plc:4840"));
  take_endpoint_answer(editor, work, port);
  EXPECT_FALSE(work.endpoint_request);
  EXPECT_EQ(message_of(work), (StatusMessage{"3 endpoints", "preselected Aes256_Sha256_RsaPss \xC2\xB7 Sign & Encrypt", true}));
  ASSERT_TRUE(editor.form->discovered);
  EXPECT_EQ(editor.form->discovered->endpoints[2].token_policies[0].policy, "None");
  EXPECT_FALSE(editor.form->discovered->endpoints[1].token_policies[1].policy);
  // A plain listing has no follow-up; the other purposes leave an action for the caller to carry
  // out.
  EXPECT_FALSE(work.action);

  // For a test: "Getting endpoints…", then the test is asked for again.
  ConnectionEditor second = editor_for("opc.tcp://plc:4841");
  EditorWork w2;
  // True means the caller has to wait for endpoints, and false means it may go on.
  EXPECT_TRUE(ensure_endpoints(second, w2, port, EndpointPurpose::ThenTest));
  EXPECT_EQ(std::get<StatusBusy>(w2.status).text, "Getting endpoints\xE2\x80\xA6");
  EXPECT_TRUE(ensure_endpoints(second, w2, port, EndpointPurpose::ThenSave));  // only the purpose changes
  // One request came from the first editor and one from this one, so the second ensure_endpoints
  // sent nothing.
  EXPECT_EQ(port.commands<cmd::GetEndpoints>().size(), 2u);
  port.answer(*w2.endpoint_request, endpoints_answer("opc.tcp://plc:4841"));
  take_endpoint_answer(second, w2, port);
  // The request started for a test, but the later purpose replaced that, so the answer leads to
  // Save.
  EXPECT_EQ(w2.action, EditorAction::Save);
  // The answer was for the address still in the form, so no new request is needed.
  EXPECT_FALSE(ensure_endpoints(second, w2, port, EndpointPurpose::ThenSave));  // current now

  // A failed request of a plain Save lets the save go on without endpoints.
  ConnectionEditor third = editor_for("opc.tcp://plc:4842");
  EditorWork w3;
  ASSERT_TRUE(ensure_endpoints(third, w3, port, EndpointPurpose::ThenSave));
  port.answer(*w3.endpoint_request, OutcomeFailedWithKind{FailureKind{FailureKindCode::Unreachable, 0, "refused"}, 0});
  take_endpoint_answer(third, w3, port);
  EXPECT_EQ(message_of(w3).title, "Unreachable");
  // The action and the unchecked mark belong together. The repeated save calls ensure_endpoints
  // again, and without the mark it would ask the unreachable server once more and never reach the
  // save.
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
  // A wrong address sends nothing. The editor switches to the section that holds the field, so the
  // error is visible.
  EXPECT_EQ(bad.section, EditorSection::Endpoint);
  ASSERT_EQ(w4.errors.size(), 1u);
  EXPECT_EQ(w4.errors[0].field, FormField::Url);
  ConnectionEditor saved = editor_for();
  // The form equals the profile it was opened from. A saved address that has not been changed may
  // be tested without a list, though none was fetched.
  saved.form->opened_from = profile_from_form(*saved.form, "line-3-plc");
  EXPECT_FALSE(ensure_endpoints(saved, w4, port, EndpointPurpose::ThenTest));
}

TEST(EditorDriver, TestPhasesForEveryState) {
  // Time is passed in as an argument, so the durations below are exact and nothing has to sleep.
  const auto start = std::chrono::steady_clock::now();
  // The same state means different things in the two phases. Closed during Running is a stopped
  // test, because the certificate was not trusted. Closed during Closing is the expected end of a
  // successful one.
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
    // The word is a marker. Rows that expect "before" show that the status was left alone, as when
    // a closing test still reports connecting or connected.
    work.status = StatusBusy{"before"};
    const ConnId conn{42};
    // The 123 ms are stored when the session is activated and carried through Closing, to appear
    // as "Session activated in 123 ms" once the connection is closed.
    if (c.closing) work.test = TestClosing{conn, start, 123};
    else work.test = TestRunning{conn, start};
    port.connection_state(conn, c.state, c.failure);
    follow_test(editor, work, port, start + 250ms);
    EXPECT_EQ(std::holds_alternative<TestIdle>(work.test), c.idle_after) << "row " << row;
    // A failed row is checked by title alone, so its entry in the table is just an empty status. A
    // refused login also moves the editor to the Identity section, where the login is entered.
    if (c.state == state_failed) {
      EXPECT_EQ(message_of(work).title, "Login refused") << "row " << row;
      EXPECT_EQ(editor.section, EditorSection::Identity);
    } else {
      EXPECT_EQ(work.status, c.status) << "row " << row;
    }
    // Reaching connected while Running is the one case that posts a Disconnect. The test started
    // at start and is followed at start + 250 ms, so the activation time is 250.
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
  // Unlike a refused login, this failure leaves the editor on the section it was showing.
  EXPECT_EQ(editor.section, EditorSection::General);
}

TEST(EditorDriver, TestStartSavedPasswordReadAndRefusals) {
  FakePort port;
  // A saved UserName connection with an empty password reads it first.
  ConnectionEditor saved = editor_for();
  saved.form->login_kind = LoginKind::UserName;
  saved.form->user = "operator";
  saved.form->policy = "Basic256Sha256";
  // The profile is taken after the login and policy are set, so form and saved profile agree. The
  // test is then not held up by an endpoint request, and the id "line-3-plc" says whose password
  // to read.
  saved.form->opened_from = profile_from_form(*saved.form, "line-3-plc");
  EditorWork work;
  test_connection(saved, work, port);
  EXPECT_EQ(std::get<StatusBusy>(work.status).text, "Reading the saved password\xE2\x80\xA6");
  ASSERT_EQ(port.secret_jobs.size(), 1u);
  ASSERT_TRUE(work.secret_read);
  // The connect has to wait for the password; sent now, it would go out with an empty one.
  EXPECT_TRUE(port.commands<cmd::TestConnect>().empty());
  // The worker's answer starts the test.
  SavedSecrets secrets(std::make_shared<korv::MemorySecrets>());
  // The id and kind must match what the queued job asks for, or the job would find no password.
  ASSERT_TRUE(secrets.save_saved_secret("line-3-plc", SecretKind::Password, "Zq8"));
  // Calling the job by hand plays the part of the secret worker. Its answer waits until
  // take_secret_read collects it and starts the test.
  port.secret_jobs[0](secrets);
  take_secret_read(work, port, std::chrono::steady_clock::now());
  ASSERT_EQ(port.commands<cmd::TestConnect>().size(), 1u);
  // 8 is the first connection number the port hands out. The saved id is recorded with it, so the
  // test can be traced back to its profile.
  EXPECT_EQ(port.tests[8], "line-3-plc");
  EXPECT_EQ(std::get<StatusBusy>(work.status).text, "Connecting\xE2\x80\xA6");
  EXPECT_EQ(work.last_test_url, "opc.tcp://plc:4840");

  // A new connection never reads the store; the clear-text guard and the fixture refuse.
  FakePort second;
  ConnectionEditor fresh = editor_for();
  fresh.form->login_kind = LoginKind::UserName;
  fresh.form->user = "operator";
  // An empty list whose asked_url equals the form's address counts as current. Without it the test
  // would ask for endpoints first and post no TestConnect.
  fresh.form->discovered = DiscoveredList{};
  fresh.form->discovered->asked_url = "opc.tcp://plc:4840";
  EditorWork w2;
  test_connection(fresh, w2, second);
  // With no opened_from there is no saved id to look under, so the connect goes out directly.
  EXPECT_TRUE(second.secret_jobs.empty());
  EXPECT_EQ(second.commands<cmd::TestConnect>().size(), 1u);
  // Policy and mode None leave the channel unencrypted. Together with a user name login that makes
  // the editor refuse before anything is posted, and the count of TestConnect commands stays at
  // one.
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
  // The name matches no known policy, so the profile cannot be turned into a connect command and
  // the failure is reported as a message.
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
    // The result is false here and for idle work, and true when the third argument says that a
    // save waits. Ending the test is a separate effect.
    EXPECT_FALSE(cancel_editor(work, port, false));
    EXPECT_EQ(*port.ended, std::vector<ConnId>{ConnId{8}});
  }
  // The work has gone out of scope by now. Cancel already ended the test, so its destruction must
  // not add connection 8 again.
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
    // Waiting for trust keeps the test in Running. Destroying the work at the end of this block is
    // therefore what ends connection 9.
    follow_test(editor, work, port, now);
  }
  EXPECT_EQ(*port.ended, (std::vector<ConnId>{ConnId{8}, ConnId{9}}));
  {
    // A test that ended on its own leaves nothing to end.
    EditorWork work;
    start_test(work, port, Profile::make_default(), "", "", std::nullopt, now);
    port.connection_state(ConnId{10}, state_failed, FailureKind{FailureKindCode::Unreachable, 0, "x"});
    ConnectionEditor editor = editor_for();
    // The failure returns the work to TestIdle. Its destruction then has no connection to end, and
    // the list keeps its two entries, 8 and 9, without 10.
    follow_test(editor, work, port, now);
    EXPECT_TRUE(std::holds_alternative<TestIdle>(work.test));
  }
  EXPECT_EQ(port.ended->size(), 2u);
}

}  // namespace
}  // namespace opc::ui
