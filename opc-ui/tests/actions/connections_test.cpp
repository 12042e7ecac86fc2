// The connection and site actions against a fake engine: guards in order, posted commands,
// notices, the store writes that must come first, and the helpers behind them.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include <nlohmann/json.hpp>

#include "korv/secrets.hpp"
#include "korv/write_file.hpp"
#include "korv_test/process.hpp"
#include "korv_test/scripted_dialogs.hpp"
#include "korv_test/temp_dir.hpp"
#include "actions/handlers/connections.hpp"
#include "korv/file_dialog_job.hpp"
#include "model/live_link.hpp"
#include "model/store_edits.hpp"
#include "model/trust_api/checks.hpp"
#include "views/certificates/certificates_panel.hpp"
#include "views/recordings/loads.hpp"
#include "store/saved_secrets.hpp"

namespace opc::ui {
namespace {

// The engine as the connection actions see it: posted commands, a connection counter and the
// session states a test sets.
struct FakeConnections {
  // Kept in posting order. Refusal tests expect it to stay empty, since a refused action must not
  // reach the engine at all.
  std::vector<OpcEngineCommand> posted;
  // The last number handed out. new_conn increments before it returns, so a test's first
  // connection is 1, and a counter still at 1 after two clicks proves that the second click took
  // no new number.
  std::uint32_t next_conn = 0;
  // Keyed by connection number. A number without an entry reads as nullopt, which is how a test
  // plays an engine that has forgotten a connection.
  std::map<std::uint32_t, std::uint32_t> states;
  bool running = true;

  // The functions capture this, so the fake has to stay where it is for as long as an engine made
  // from it is in use. A stopped engine is one whose three functions are left empty.
  ConnectionEngine engine() {
    ConnectionEngine e;
    if (!running) return e;
    e.post = [this](OpcEngineCommand c) { posted.push_back(std::move(c)); };
    e.new_conn = [this] { return ConnId{++next_conn}; };
    e.state_of = [this](ConnId conn) -> std::optional<std::uint32_t> {
      auto it = states.find(conn.value);
      if (it == states.end()) return std::nullopt;
      return it->second;
    };
    return e;
  }
  // Copies the posted commands of one type in posting order and skips the rest, so a test can
  // count connects without caring about disconnects between them.
  template <class C>
  std::vector<C> taken() const {
    std::vector<C> out;
    for (const auto& c : posted)
      if (const auto* x = std::get_if<C>(&c)) out.push_back(*x);
    return out;
  }
};

// The login stays at its default, which needs no stored secret: Connect on such a profile posts
// its command at once. Tests that want the waiting path set a UserNameLogin on top.
Profile profile(std::string id, std::string name, std::string site = "Unsorted") {
  Profile p;
  p.id = std::move(id);
  p.name = std::move(name);
  p.site = std::move(site);
  p.url = "opc.tcp://127.0.0.1:4840";
  p.policy = "None";
  p.mode = SecurityMode::None;
  return p;
}

// Owns the state a ConnectionScope works on and is itself the hooks object. The state lives on
// between runs, so a test can click twice and check what the second click made of the first one's
// result.
struct Harness final : ConnectionHooks {
  LiveLink link;
  FakeConnections fake;
  bool fixture = false;
  std::map<std::uint32_t, SessionDrive> drives;
  std::set<std::string> expanded;
  std::vector<korv::WorkbenchRequest> requests;
  // Actions that a handler leaves for the next dispatch. The harness does not carry them out, so a
  // test that wants their effect has to run them itself.
  std::vector<OpcUiAction> next;
  LiveModel model;
  // Profile ids passed to before_disconnect, in call order.
  std::vector<std::string> recorded_stops;
  std::optional<OpcDialog> dialog;
  // Shared, so a worker that finishes late still has a counter to raise after the harness is gone,
  // and atomic, because the worker raises it while the test thread reads it.
  std::shared_ptr<std::atomic<int>> repaints = std::make_shared<std::atomic<int>>(0);  // asked by the workers

  // Built anew for each run, so a change to fixture, fake.running or the store between two actions
  // counts from the next action on.
  ConnectionScope scope() {
    return ConnectionScope{
        link,
        fake.engine(),
        fixture,
        drives,
        BenchLogin{"bench-secret", WriteGuard::ReadOnly},
        expanded,
        requests,
        next,
        {},
        *this,
        dialog,
    };
  }
  const LiveModel& refreshed_model() override { return model; }
  void before_disconnect(std::string_view id) override { recorded_stops.emplace_back(id); }
  // Captures the shared counter and not this. Capturing the harness would leave a slow worker with
  // a dangling pointer once the test has ended.
  std::function<void()> repaint_notifier() override {
    return [count = repaints] { ++*count; };
  }
  void run(const ConnectionAction& a) {
    ConnectionScope s = scope();
    carry_out_connection_action(s, a);
  }
  // Filters the requests, so index 0 is the first notice even when another request stands before
  // it. After a delete, requests[0] is ConnectionRemoved while notices()[0] is the text in
  // requests[1].
  std::vector<korv::request::Notice> notices() const {
    std::vector<korv::request::Notice> out;
    for (const auto& r : requests)
      if (const auto* n = std::get_if<korv::request::Notice>(&r)) out.push_back(*n);
    return out;
  }
  // Null both when no dialog is open and when the open one is of another kind.
  const ConnectionEditor* editor() const {
    return dialog ? std::get_if<ConnectionEditor>(&*dialog) : nullptr;
  }
  // Points into link.sessions. Ask again after an action that adds or removes sessions instead of
  // keeping the pointer.
  const LiveSession* session(std::string_view id) const {
    for (const auto& s : link.sessions)
      if (s.profile_id == id) return &s;
    return nullptr;
  }
};

TEST(ConnectActions, RefusalsComeInGuardOrderAndMakeNoSession) {
  struct Case {
    const char* name;
    bool engine;
    std::string id;
    std::string policy;
    std::string text;
  };
  // The first row breaks two guards at once, a stopped engine and an unknown id, and the engine's
  // text must win: that row pins the order. The bench row is refused because this harness sets no
  // bench endpoint.
  const Case cases[] = {
      {"no engine, unknown id", false, "nowhere", "None", "The engine is not running."},
      {"unknown id", true, "nowhere", "None", "That connection is not saved."},
      {"bench not up", true, "uasim", "None", "The bench simulator is not up."},
      {"unknown policy", true, "line1", "Basic999", "Korvel does not know the security policy Basic999."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.fake.running = c.engine;
    Profile p = profile("line1", "Line 1");
    p.policy = c.policy;
    // line1 is saved in every case, so "nowhere" is refused for its id and not because the store
    // is empty.
    h.link.store.profiles.push_back(p);
    h.run(action::Connect{c.id});
    ASSERT_EQ(h.notices().size(), 1u);
    EXPECT_EQ(h.notices()[0].title, "Could not connect");
    EXPECT_EQ(h.notices()[0].detail, c.text);
    EXPECT_TRUE(h.link.sessions.empty());
    EXPECT_TRUE(h.fake.posted.empty());
    // "c:" plus the connection id is the key of the connection's row in the tree. A refused
    // connect must not unfold it.
    EXPECT_FALSE(h.expanded.contains("c:" + c.id));
  }
}

// Two clicks on the same profile, with the engine's view of the first number set in between. A
// live or still connecting session swallows the second click, a failed or closed one is connected
// again under its old number, and a number the engine no longer knows is replaced by a new one.
TEST(ConnectActions, EngineNumberIsReusedOnlyAfterFailedOrClosed) {
  struct Case {
    const char* name;
    std::optional<std::uint32_t> state;  // the engine's state of the first number; none: forgotten
    std::size_t connects;                // Connect commands after the second click
    std::uint32_t second_conn;
  };
  // Traced for "failed": the first click posts Connect with number 1, the second finds
  // state_failed and posts again with 1, giving two commands and number 1. For "forgotten" the
  // second click draws number 2, so the last command and the session both carry 2.
  const Case cases[] = {
      {"connecting", state_connecting, 1, 1},   {"untrusted", state_waiting_for_trust, 1, 1},
      {"connected", state_connected, 1, 1},     {"reconnecting", state_reconnecting, 1, 1},
      {"failed", state_failed, 2, 1},           {"closed", state_closed, 2, 1},
      {"forgotten", std::nullopt, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.link.store.profiles.push_back(profile("line1", "Line 1"));
    h.run(action::Connect{"line1"});
    ASSERT_NE(h.session("line1"), nullptr);
    EXPECT_EQ(h.session("line1")->conn.value, 1u);
    // Left out for "forgotten": the fake starts without states, so number 1 is then unknown to the
    // engine.
    if (c.state) h.fake.states[1] = *c.state;
    h.run(action::Connect{"line1"});
    const auto connects = h.fake.taken<cmd::Connect>();
    ASSERT_EQ(connects.size(), c.connects);
    EXPECT_EQ(connects.back().conn.value, c.second_conn);
    // The retry updates the session of this profile. A second entry would leave two sessions with
    // the same profile id, and a lookup by id would find just the first.
    EXPECT_EQ(h.link.sessions.size(), 1u);
    EXPECT_EQ(h.session("line1")->conn.value, c.second_conn);
    EXPECT_TRUE(h.expanded.contains("c:line1"));
    EXPECT_TRUE(h.notices().empty());
  }
}

// With a user name login, Connect makes the session and takes its number at once, but holds the
// command back in pending_connects until the password has been read. The pending entry is what
// stops the second click.
TEST(ConnectActions, SecretLoginsWaitForTheWorkerAndASecondClickPostsNothing) {
  Harness h;
  Profile p = profile("plant", "Plant");
  p.login = UserNameLogin{"operator"};
  h.link.store.profiles.push_back(p);
  h.run(action::Connect{"plant"});
  ASSERT_NE(h.session("plant"), nullptr);
  ASSERT_EQ(h.link.pending_connects.size(), 1u);
  // The pending entry carries the session's own number, which ties the answer to the right
  // session.
  EXPECT_EQ(h.link.pending_connects[0].conn, h.session("plant")->conn);
  h.run(action::Connect{"plant"});
  EXPECT_EQ(h.link.pending_connects.size(), 1u);
  EXPECT_TRUE(h.fake.posted.empty());
  EXPECT_EQ(h.fake.next_conn, 1u);
  // Disconnect cancels the read; the session stays for a later connect.
  h.run(action::Disconnect{"plant"});
  EXPECT_TRUE(h.link.pending_connects.empty());
  // Disconnect is posted although no Connect ever went out, so the engine has to accept one for a
  // number it has not seen connect.
  EXPECT_EQ(h.fake.taken<cmd::Disconnect>().size(), 1u);
  EXPECT_NE(h.session("plant"), nullptr);
  EXPECT_EQ(h.recorded_stops, std::vector<std::string>{"plant"});
}

TEST(ConnectActions, ImportedUserNameWithoutPasswordOpensTheIdentitySection) {
  Harness h;
  Profile p = profile("plant", "Plant East");
  p.login = UserNameLogin{"operator"};
  // This flag is what turns the click into an editor. The same login without it goes to the
  // secrets worker, as in the test before, and leaves a session and a pending read behind. Neither
  // may exist here.
  p.password_missing = true;
  h.link.store.profiles.push_back(p);
  h.run(action::Connect{"plant"});
  ASSERT_NE(h.editor(), nullptr);
  EXPECT_EQ(h.editor()->section, EditorSection::Identity);
  EXPECT_EQ(h.editor()->opening_note,
            std::optional<std::string>("Enter the password for Plant East. It did not come with the imported file: "
                                       "passwords stay on the computer that saved them."));
  EXPECT_EQ(h.editor()->form->name, "Plant East");
  EXPECT_TRUE(h.link.sessions.empty());
  EXPECT_TRUE(h.link.pending_connects.empty());
}

// The store is empty in both passes: the bench is known by the id uasim, and its profile is built
// from bench_endpoint, bench_security and the BenchLogin in the scope.
TEST(ConnectActions, BenchConnectsWithItsProfileAndTwoSubscriptions) {
  for (bool secured : {false, true}) {
    SCOPED_TRACE(secured);
    Harness h;
    h.link.bench_endpoint = "opc.tcp://127.0.0.1:4841";
    h.link.bench_security = secured;
    h.run(action::Connect{"uasim"});
    const auto connects = h.fake.taken<cmd::Connect>();
    ASSERT_EQ(connects.size(), 1u);
    const ConnectionProfile& p = connects[0].profile;
    EXPECT_EQ(p.name, "OPC UA simulator");
    EXPECT_EQ(p.endpoint_url, "opc.tcp://127.0.0.1:4841");
    EXPECT_TRUE(p.keep_typed_host);
    EXPECT_EQ(p.advanced.publishing_ms, 1000u);
    EXPECT_EQ(p.advanced.max_message_size, 16777216u);
    if (secured) {
      EXPECT_EQ(p.policy, SecurityPolicy::Basic256Sha256);
      EXPECT_EQ(p.mode, SecurityMode::SignAndEncrypt);
      const auto* login = std::get_if<LoginUserName>(&p.identity);
      ASSERT_NE(login, nullptr);
      EXPECT_EQ(login->user, "operator");
      EXPECT_EQ(login->password, "bench-secret");
      // The password has to reach the engine inside the identity, but must not show up in the text
      // made from the profile for debugging.
      EXPECT_EQ(profile_debug_text(p).find("bench-secret"), std::string::npos);
    } else {
      EXPECT_EQ(p.policy, SecurityPolicy::None);
      EXPECT_TRUE(std::holds_alternative<LoginAnonymous>(p.identity));
    }
    ASSERT_NE(h.session("uasim"), nullptr);
    // The guard comes from the scope's BenchLogin, as there is no saved profile that could hold
    // one.
    EXPECT_EQ(h.session("uasim")->guard, std::optional<WriteGuard>(WriteGuard::ReadOnly));
    // Drives are keyed by the engine's connection number and not by profile id, so the number is
    // taken from the posted command.
    const auto& saved = h.drives.at(connects[0].conn.value).saved;
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].name, "Intake overview");
    EXPECT_EQ(saved[0].publishing_ms, 500);
    EXPECT_EQ(saved[0].items.size(), 12u);
    EXPECT_EQ(saved[0].items[7].node, NodeId::string(2, "Filtration.F202.Turbidity"));
    EXPECT_EQ(saved[1].name, "Fast trend");
    EXPECT_EQ(saved[1].publishing_ms, 100);
    ASSERT_EQ(saved[1].items.size(), 3u);
    // Sampling every 50 ms and publishing every 100 ms gives 100 / 50 = 2 values per publish, so a
    // queue of 4 holds two publishing intervals before values are dropped.
    EXPECT_EQ(saved[1].items[0].sampling_ms, 50);
    EXPECT_EQ(saved[1].items[0].queue_size, 4u);
    // In OPC UA a sampling interval of -1 asks for the publishing interval of the subscription,
    // here 100 ms.
    EXPECT_EQ(saved[1].items[1].sampling_ms, -1);
  }
}

// Connect, disconnect, duplicate and delete site are dropped silently in a fixture run. Edit is
// answered with a notice, because the user would otherwise wait for a dialog that does not open.
TEST(ConnectActions, FixtureRunConnectsNothingAndEditsNothing) {
  Harness h;
  h.fixture = true;
  h.link.store.profiles.push_back(profile("line1", "Line 1"));
  h.run(action::Connect{"line1"});
  h.run(action::Disconnect{"line1"});
  h.run(action::DuplicateConnection{"line1"});
  h.run(action::DeleteSite{"Unsorted"});
  EXPECT_TRUE(h.fake.posted.empty());
  EXPECT_TRUE(h.link.sessions.empty());
  EXPECT_TRUE(h.notices().empty());
  // save_count also counts saves that fail or have no path to write to, so zero proves that no
  // save was even asked for.
  EXPECT_EQ(h.link.store.save_count, 0u);
  h.run(action::EditConnection{"line1"});
  ASSERT_EQ(h.notices().size(), 1u);
  EXPECT_EQ(h.notices()[0].title, "Connections are not saved in a fixture run");
  EXPECT_EQ(h.notices()[0].detail, "Start without OPC_UI_FIXTURE to edit one.");
  EXPECT_FALSE(h.dialog.has_value());
}

TEST(ConnectActions, EditorOpensOnSavedProfilesOnly) {
  Harness h;
  h.link.store.profiles.push_back(profile("line1", "Line 1"));
  // The bench can be connected to but has no saved profile, so there is nothing to load into a
  // form. It gets a detail text of its own, and the dialog slot stays empty.
  h.run(action::EditConnection{"uasim"});
  ASSERT_EQ(h.notices().size(), 1u);
  EXPECT_EQ(h.notices()[0].title, "That connection is not saved");
  EXPECT_EQ(h.notices()[0].detail, "The bench simulator is built in and cannot be edited.");
  EXPECT_FALSE(h.dialog.has_value());
  h.run(action::EditConnection{"line1", EditorSection::Safety});
  ASSERT_NE(h.editor(), nullptr);
  EXPECT_EQ(h.editor()->saved->id, "line1");
  EXPECT_FALSE(h.editor()->is_new);
  EXPECT_EQ(h.editor()->section, EditorSection::Safety);
  // Without a secret store nothing is asked, and the form says nothing is saved.
  EXPECT_FALSE(h.editor()->secret_states_rx.has_value());
  EXPECT_EQ(h.editor()->form->password_state, SecretState::NotSaved);
}

// The secrets worker answers the editor on its own thread and then asks the module for the
// frame that shows the answer.
TEST(ConnectActions, TheEditorsSecretCheckAnswersThenAsksTheModuleForAFrame) {
  Harness h;
  h.link.store.secrets = std::make_shared<SavedSecrets>(std::make_shared<korv::MemorySecrets>());
  h.link.store.profiles.push_back(profile("line1", "Line 1"));
  h.run(action::EditConnection{"line1"});
  ASSERT_NE(h.editor(), nullptr);
  ASSERT_TRUE(h.editor()->secret_states_rx.has_value());
  // The wait is on the repaint and not on the answer. The worker sends its answer first and then
  // asks for the frame, so once the count is above zero a single try_pop must succeed. With the
  // opposite order in the worker this test would fail now and then.
  ASSERT_TRUE(korv_test::wait_until([&] { return h.repaints->load() > 0; }, std::chrono::seconds(30)));
  // The harness's editor() gives a const pointer, and taking the answer changes the receiver, so
  // the editor is fetched from the dialog directly.
  auto& editor = std::get<ConnectionEditor>(*h.dialog);
  const auto answer = editor.secret_states_rx->try_pop();
  ASSERT_TRUE(answer.has_value());
  // The secret store behind the worker is empty, so both answers are no. An answer still arrives:
  // "nothing saved" is a result and not a silence.
  EXPECT_FALSE(answer->password);
  EXPECT_FALSE(answer->passphrase);
  EXPECT_EQ(h.repaints->load(), 1);
}

// All these dialogs share one optional variant. Opening one destroys the dialog that was there,
// together with what had been entered in it.
TEST(ConnectActions, DialogsOpenInTheOneSlotAndTheLaterReplacesTheEarlier) {
  Harness h;
  h.link.store.profiles.push_back(profile("line1", "Line 1"));
  h.link.store.profiles.push_back(profile("line2", "Line 2"));
  h.run(action::NewSite{});
  ASSERT_TRUE(h.dialog.has_value());
  EXPECT_EQ(dialog_tag(*h.dialog), OpcDialogTag::SitePrompt);
  h.run(action::RenameSite{"Plant A"});
  const auto* prompt = std::get_if<SitePrompt>(&*h.dialog);
  ASSERT_NE(prompt, nullptr);
  // Both start out equal: old_name records which site is being renamed, while name is the prompt's
  // text.
  EXPECT_EQ(prompt->old_name, std::optional<std::string>("Plant A"));
  EXPECT_EQ(prompt->name, "Plant A");

  // This run replaces the variant's content, so prompt is dangling from here on. The same goes for
  // confirm and transfer after the runs that follow them.
  h.run(action::AskDeleteConnection{"line1"});
  const auto* confirm = std::get_if<ConfirmDialog>(&*h.dialog);
  ASSERT_NE(confirm, nullptr);
  EXPECT_EQ(confirm->title, "Delete Line 1?");
  EXPECT_EQ(confirm->button_label, "Delete connection");
  // The question carries the action that a yes would run. Asking deletes nothing by itself, which
  // is why both connections are still there for the export further down.
  EXPECT_EQ(confirm->action, OpcUiAction(action::DeleteConnection{std::string("line1")}));

  h.run(action::NewConnection{"Plant B"});
  ASSERT_NE(h.editor(), nullptr);
  EXPECT_TRUE(h.editor()->is_new);
  EXPECT_FALSE(h.editor()->saved.has_value());
  EXPECT_EQ(h.editor()->form->site, "Plant B");
  // A new connection's form comes from no profile, so it is titled and saved as new.
  EXPECT_FALSE(h.editor()->form->opened_from.has_value());

  h.run(action::ExportConnections{});
  const auto* transfer = std::get_if<TransferDialog>(&*h.dialog);
  ASSERT_NE(transfer, nullptr);
  // One row for each saved profile, in store order.
  ASSERT_EQ(transfer->export_rows.size(), 2u);
  EXPECT_EQ(transfer->export_rows[1].id, "line2");
  // The folder in front depends on the environment of the test run, so just the end of the path is
  // compared.
  EXPECT_TRUE(transfer->path.ends_with("opc-ui-connections.json"));

  h.run(action::ExportCertificate{});
  const auto* certificate = std::get_if<ExportCertificateState>(&*h.dialog);
  ASSERT_NE(certificate, nullptr);
  EXPECT_TRUE(certificate->path.ends_with("/opc-ui-client"));
  EXPECT_TRUE(h.notices().empty());
}

// Each refusal is tried with the other conditions met: the fixture run has a valid session and a
// running engine, and the stopped engine still has its session in the link.
TEST(ConnectActions, SessionForServerGuards) {
  Harness h;
  h.link.sessions.push_back(LiveSession{});
  h.link.sessions.back().profile_id = "line1";
  h.link.sessions.back().conn = ConnId{7};
  EXPECT_EQ(session_for_server(h.link, true, h.fake.engine(), "line1").error(),
            "This run shows the fixture: there is no session to ask.");
  EXPECT_EQ(session_for_server(h.link, false, h.fake.engine(), "other").error(), "That server has no connection.");
  // The fake holds no state for number 7, so success here shows that the session's own number is
  // returned without asking the engine how the connection is doing.
  EXPECT_EQ(session_for_server(h.link, false, h.fake.engine(), "line1").value(), ConnId{7});
  h.fake.running = false;
  EXPECT_EQ(session_for_server(h.link, false, h.fake.engine(), "line1").error(), "The engine is not running.");
}

// A store written into a temporary folder.
struct SavedStore {
  // Declared before file, whose initial value is built from it. Members are initialised in the
  // order of declaration, so swapping the two would read an unmade folder.
  korv_test::TempDir dir{"opc-actions"};
  // No test creates the opcua folder, so the first save has to make it.
  std::filesystem::path file = dir / "opcua" / "workspace.json";
  // Fill the store before calling this: it writes once, and later checks compare the file with
  // what was in it then. That write counts, so save_count is one higher afterwards. A failing
  // ASSERT leaves just this function and not the calling test, which goes on with a recorded
  // failure.
  void attach(ConnectionStore& store) {
    store.path = file;
    ASSERT_TRUE(save_connection_store(store).has_value());
  }
};

// Pins the order inside a delete: the file is written first, and the session, the Disconnect and
// the requests that close tabs follow only if that worked. Otherwise a failed write would cut the
// connection while its profile comes back at the next start.
TEST(DeleteConnection, FailedWriteChangesNothingAndALaterDeleteSucceeds) {
  Harness h;
  SavedStore saved;
  h.link.store.profiles.push_back(profile("line1", "Line 1"));
  h.link.store.profiles.push_back(profile("line2", "Line 2"));
  saved.attach(h.link.store);
  h.run(action::Connect{"line1"});
  const std::string before = korv_test::read_file(saved.file);
  // A folder in the way of the temporary file makes every write fail.
  const auto blocker = korv::temporary_path_for(saved.file);
  // The inner folder keeps the blocker from being empty, so it cannot be cleared away by removing
  // a single entry. The check further down makes sure the failed save did not delete it either.
  std::filesystem::create_directories(blocker / "inside");

  h.run(action::DeleteConnection{"line1"});
  ASSERT_EQ(h.notices().size(), 1u);
  EXPECT_EQ(h.notices()[0].title, "Could not delete Line 1");
  EXPECT_NE(h.notices()[0].detail.find("workspace.json"), std::string::npos);
  EXPECT_EQ(korv_test::read_file(saved.file), before);
  EXPECT_EQ(h.link.store.profiles.size(), 2u);
  EXPECT_NE(h.session("line1"), nullptr);
  EXPECT_TRUE(h.fake.taken<cmd::Disconnect>().empty());
  EXPECT_TRUE(std::filesystem::is_directory(blocker / "inside"));
  // ConnectionRemoved tells the workbench that the connection is gone, so sending it after a
  // failed delete would be wrong even though the notice is right.
  for (const auto& r : h.requests) EXPECT_FALSE(std::holds_alternative<korv::request::ConnectionRemoved>(r));

  std::filesystem::remove_all(blocker);
  // Drops the notice of the failed try, so that the indexes below count the second delete's
  // requests alone.
  h.requests.clear();
  h.run(action::DeleteConnection{"line1"});
  ASSERT_EQ(h.notices().size(), 1u);
  EXPECT_EQ(h.notices()[0].title, "Connection deleted");
  EXPECT_EQ(h.notices()[0].detail, "line1");
  ASSERT_EQ(h.requests.size(), 2u);
  // The removal comes before the notice that reports it, hence index 0 of 2.
  EXPECT_EQ(std::get<korv::request::ConnectionRemoved>(h.requests[0]).connection, "line1");
  EXPECT_EQ(h.session("line1"), nullptr);
  // One in total over both tries: the failed delete posted none.
  EXPECT_EQ(h.fake.taken<cmd::Disconnect>().size(), 1u);
  ASSERT_EQ(h.link.store.profiles.size(), 1u);
  // Read back from disk, since the list in memory alone would not show that the write went
  // through.
  const auto doc = nlohmann::json::parse(korv_test::read_file(saved.file));
  ASSERT_EQ(doc["profiles"].size(), 1u);
  EXPECT_EQ(doc["profiles"][0]["id"], "line2");
}

TEST(DeleteConnection, FixtureRunClosesTabsWithoutTouchingTheStore) {
  Harness h;
  h.fixture = true;
  h.link.store.profiles.push_back(profile("line1", "Line 1"));
  h.run(action::DeleteConnection{"line1"});
  EXPECT_EQ(h.link.store.profiles.size(), 1u);
  EXPECT_EQ(h.link.store.save_count, 0u);
  // The same two requests in the same order as a real delete, although the profile stays in the
  // store.
  ASSERT_EQ(h.requests.size(), 2u);
  EXPECT_EQ(std::get<korv::request::ConnectionRemoved>(h.requests[0]).connection, "line1");
  EXPECT_EQ(std::get<korv::request::Notice>(h.requests[1]).title, "Connection deleted");
}

TEST(SaveStore, FailedWriteLeavesNoTemporaryFile) {
  ConnectionStore store;
  korv_test::TempDir dir{"opc-actions"};
  // The target is a folder that is not empty: the rename over it fails after the temporary
  // file was written.
  store.path = dir / "workspace.json";
  std::filesystem::create_directories(dir / "workspace.json" / "kept");
  store.profiles.push_back(profile("line1", "Line 1"));
  auto saved = save_connection_store(store);
  ASSERT_FALSE(saved.has_value());
  EXPECT_FALSE(std::filesystem::exists(korv::temporary_path_for(*store.path)));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "workspace.json" / "kept"));
  // A failed save counts too. Other tests rely on this to tell "tried and failed" from "never
  // tried".
  EXPECT_EQ(store.save_count, 1u);
}

TEST(SaveStore, FileStartsWithVersionOne) {
  ConnectionStore store;
  SavedStore saved;
  store.sites = {"Plant A"};
  store.profiles.push_back(profile("line1", "Line 1", "Plant A"));
  saved.attach(store);
  const std::string text = korv_test::read_file(saved.file);
  // rfind with position 0 looks at the start of the text alone, so this means "starts with". It
  // has to be checked on the raw text: nlohmann::json sorts object keys by default, so the parsed
  // document no longer shows which key stood first.
  EXPECT_EQ(text.rfind("{\n  \"version\": 1,", 0), 0u) << text;
  const auto doc = nlohmann::json::parse(text);
  EXPECT_EQ(doc["sites"], nlohmann::json::array({"Plant A"}));
  EXPECT_FALSE(doc.contains("format"));
  // Without a path nothing is written, and the request still counts.
  ConnectionStore fixture;
  EXPECT_TRUE(save_connection_store(fixture).has_value());
  EXPECT_EQ(fixture.save_count, 1u);
}

TEST(DeleteSite, MovesProfilesAndSaysHowMany) {
  struct Case {
    const char* name;
    std::string site;
    std::string text;
    std::size_t sites_after;  // of Plant A, Plant B, Unsorted
  };
  // Unsorted is where the connections of a deleted site go, so it stays whatever case it is
  // written in: 3 sites remain. Plant B goes with nothing to move, 3 - 1 = 2. For Plant A, line1
  // moves to the Unsorted already in the list, so no name is added and 2 remain.
  const Case cases[] = {
      {"unsorted in any case", "unsorted", "It was empty", 3},
      {"empty site", "Plant B", "It was empty", 2},
      {"one connection", "Plant A", "1 connection moved to Unsorted", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    SavedStore saved;
    h.link.store.sites = {"Plant A", "Plant B", "Unsorted"};
    h.link.store.profiles.push_back(profile("line1", "Line 1", "Plant A"));
    saved.attach(h.link.store);
    h.run(action::DeleteSite{c.site});
    ASSERT_EQ(h.notices().size(), 1u);
    EXPECT_EQ(h.notices()[0].title, "Site " + c.site + " deleted");
    EXPECT_EQ(h.notices()[0].detail, c.text);
    EXPECT_EQ(h.link.store.sites.size(), c.sites_after);
  }
  // This store has no path, so its save succeeds without writing a file.
  ConnectionStore two;
  two.sites = {"Plant A"};
  // The site of a profile is compared exactly: a and b move, c is spelled "plant a" and keeps its
  // site. So the count is 2, not 3.
  two.profiles = {profile("a", "A", "Plant A"), profile("b", "B", "Plant A"), profile("c", "C", "plant a")};
  EXPECT_EQ(delete_site(two, "Plant A").value(), 2u);
  EXPECT_EQ(site_deleted_text(2), "2 connections moved to Unsorted");
  // Unsorted was not in the list before. It is added because the moved connections need a site to
  // stand under.
  EXPECT_EQ(two.sites, (std::vector<std::string>{"Unsorted"}));
  EXPECT_EQ(two.profiles[2].site, "plant a");
}

TEST(DeleteSite, FailedWriteLeavesTheStoreAsItWas) {
  Harness h;
  SavedStore saved;
  h.link.store.sites = {"Plant A"};
  h.link.store.profiles.push_back(profile("line1", "Line 1", "Plant A"));
  saved.attach(h.link.store);
  std::filesystem::create_directories(korv::temporary_path_for(saved.file) / "inside");
  h.run(action::DeleteSite{"Plant A"});
  ASSERT_EQ(h.notices().size(), 1u);
  EXPECT_EQ(h.notices()[0].title, "Could not save");
  // Both halves of the edit must be undone: Plant A is back, and no Unsorted has been left in the
  // list.
  EXPECT_EQ(h.link.store.sites, std::vector<std::string>{"Plant A"});
  EXPECT_EQ(h.link.store.profiles[0].site, "Plant A");
}

// A duplicate whose write fails leaves no copy in memory; once the write works again the next
// duplicate is the only copy, under the first free id.
TEST(Duplicate, FailedWriteLeavesNoCopyAndTheNextCopyIsTheOnlyOne) {
  Harness h;
  SavedStore saved;
  h.link.store.profiles.push_back(profile("line1", "Line 1", "Plant A"));
  saved.attach(h.link.store);
  const auto blocker = korv::temporary_path_for(saved.file);
  std::filesystem::create_directories(blocker / "inside");
  h.run(action::DuplicateConnection{"line1"});
  ASSERT_EQ(h.notices().size(), 1u);
  EXPECT_EQ(h.notices()[0].title, "Could not duplicate");
  ASSERT_EQ(h.link.store.profiles.size(), 1u);
  // A queued expansion would name a copy that does not exist.
  EXPECT_TRUE(h.next.empty());

  std::filesystem::remove_all(blocker);
  h.run(action::DuplicateConnection{"line1"});
  ASSERT_EQ(h.link.store.profiles.size(), 2u);
  EXPECT_EQ(h.link.store.profiles[1].id, "line-1-copy");
  const auto doc = nlohmann::json::parse(korv_test::read_file(saved.file));
  ASSERT_EQ(doc["profiles"].size(), 2u);
  EXPECT_EQ(doc["profiles"][1]["id"], "line-1-copy");
}

// Every edit of the saved connections leaves memory as it was when its write fails.
TEST(StoreEdits, FailedWriteLeavesMemoryAsItWas) {
  SavedStore saved;
  ConnectionStore base;
  base.sites = {"Plant A"};
  base.profiles.push_back(profile("line1", "Line 1", "Plant A"));
  base.profiles.push_back(profile("line2", "Line 2", "Plant A"));
  saved.attach(base);
  std::filesystem::create_directories(korv::temporary_path_for(saved.file) / "inside");
  // Changes the name and moves to a site that is not in the list yet, so this edit has both the
  // profile and the site list to put back.
  Profile changed = profile("line1", "Renamed", "Plant B");
  // Each entry reports whether its edit succeeded. Each would change the profiles or the sites if
  // its write went through, so an edit that forgets to restore memory is noticed.
  const std::pair<const char*, std::function<bool(ConnectionStore&)>> edits[] = {
      {"save a changed profile", [&](ConnectionStore& s) { return store_save_profile(s, changed).has_value(); }},
      {"save a new profile",
       [&](ConnectionStore& s) { return store_save_profile(s, profile("line3", "Line 3", "Plant C")).has_value(); }},
      {"duplicate", [](ConnectionStore& s) { return duplicate_saved_profile(s, "line2", {}).has_value(); }},
      {"delete", [](ConnectionStore& s) { return delete_saved_profile(s, "line2").has_value(); }},
      {"delete a site", [](ConnectionStore& s) { return delete_site(s, "Plant A").has_value(); }},
  };
  for (const auto& [name, edit] : edits) {
    // A new copy for each edit, so that leftovers of one cannot hide or cause a failure in the
    // next. The copy includes the path, and so runs into the same blocked file.
    ConnectionStore store = base;
    EXPECT_FALSE(edit(store)) << name;
    EXPECT_EQ(store.sites, base.sites) << name;
    // An ASSERT and not an EXPECT, because the loop below indexes both lists by one counter and
    // would read past the end of the shorter one.
    ASSERT_EQ(store.profiles.size(), base.profiles.size()) << name;
    for (std::size_t i = 0; i < store.profiles.size(); ++i) {
      EXPECT_EQ(store.profiles[i].id, base.profiles[i].id) << name;
      EXPECT_EQ(store.profiles[i].name, base.profiles[i].name) << name;
      EXPECT_EQ(store.profiles[i].site, base.profiles[i].site) << name;
    }
    // Exactly one save was asked for. Zero would mean the edit was refused before it reached the
    // write, and two would mean it saved again while undoing.
    EXPECT_EQ(store.save_count, base.save_count + 1) << name;
  }
}

TEST(Duplicate, CopiesGetFreshIdsNoTrustAndExpandAtTheNextDispatch) {
  Harness h;
  SavedStore saved;
  Profile p = profile("line-4", "Line 4", "Plant A");
  p.login = UserNameLogin{"operator"};
  p.last_trusted_thumbprint = "AB:CD";
  p.last_trusted_on = "2026-01-02";
  h.link.store.profiles.push_back(p);
  saved.attach(h.link.store);
  h.run(action::DuplicateConnection{"line-4"});
  h.run(action::DuplicateConnection{"line-4"});
  ASSERT_EQ(h.link.store.profiles.size(), 3u);
  // Taken after both duplicates, as another one may move the stored profiles and leave these
  // references dangling.
  const Profile& first = h.link.store.profiles[1];
  const Profile& second = h.link.store.profiles[2];
  EXPECT_EQ(first.id, "line-4-copy");
  EXPECT_EQ(second.id, "line-4-copy-2");
  EXPECT_EQ(second.name, "Line 4 copy");
  // Trust belongs to the connection that was reviewed. The copy starts without it, so its first
  // certificate review shows no earlier thumbprint.
  EXPECT_FALSE(first.last_trusted_thumbprint.has_value());
  EXPECT_FALSE(first.last_trusted_on.has_value());
  // The user name is copied without a password here. The flag makes a connect on the copy open the
  // identity section instead of looking for a password.
  EXPECT_TRUE(first.password_missing);
  ASSERT_EQ(h.notices().size(), 2u);
  EXPECT_EQ(h.notices()[0].title, "Connection duplicated");
  EXPECT_EQ(h.notices()[0].detail, "Line 4 copy");
  // Expanding is queued for the next dispatch and not done on the spot, so expanded is still empty
  // after two duplicates.
  ASSERT_EQ(h.next.size(), 2u);
  EXPECT_EQ(h.next[0], OpcUiAction(action::ExpandConnectionRows{std::string("line-4-copy")}));
  EXPECT_TRUE(h.expanded.empty());
  // The copy is not in the live model yet: its rows come from the saved profile.
  h.run(action::ExpandConnectionRows{"line-4-copy"});
  // Two keys are opened: "s:" with the site's key, where Plant A becomes plant-a, and "c:" with
  // the connection id. The site has to be open as well, or the connection's row would stay hidden
  // inside it.
  EXPECT_EQ(h.expanded, (std::set<std::string>{"s:plant-a", "c:line-4-copy"}));
  const auto doc = nlohmann::json::parse(korv_test::read_file(saved.file));
  EXPECT_EQ(doc["profiles"].size(), 3u);
}

TEST(StoreEdits, UniqueIdsAndSiteKeys) {
  const std::vector<Profile> saved = {profile("line-4", "x"), profile("line-4-2", "x"), profile("connection", "x")};
  const std::vector<std::string> reserved = {"line-4-3"};
  struct Case {
    std::string name;
    std::string id;
  };
  const Case cases[] = {
      {"uasim", "uasim-2"}, {"UA sim", "ua-sim"},   {"***", "connection-2"}, {"Line 4", "line-4-4"},
      {"Line 5", "line-5"}, {"Pump 1 / Speed", "pump-1-speed"},
  };
  for (const Case& c : cases) EXPECT_EQ(opc_unique_connection_id(c.name, saved, reserved), c.id) << c.name;
  EXPECT_EQ(opc_unique_connection_id("Line-4-3", {}, {}), "line-4-3");  // only what is saved or reserved counts
  EXPECT_EQ(site_id_from_name("Plant A"), "plant-a");
  // A name without usable characters still gets a key that is not empty.
  EXPECT_EQ(site_id_from_name("///"), "site");
}

TEST(StoreEdits, SaveProfileReplacesInPlaceAndKeepsOneSiteName) {
  ConnectionStore store;
  store.sites = {"Plant A"};
  store.profiles = {profile("a", "A", "Plant A"), profile("b", "B", "Plant A"), profile("c", "C", "Plant A")};
  // Differs from the listed Plant A in case alone, so it counts as the same site and no second
  // spelling is added to the list.
  Profile edited = profile("b", "B renamed", "PLANT a");
  edited.password_missing = true;
  const SecretEntry forgotten{std::string("x"), 1};
  const SecretEntry kept{std::string("Zq8"), 0};
  const SecretEntry later_forgotten{std::string("y"), 1};
  // The kept entry stands between two forgotten ones, so neither the first nor the last entry may
  // decide on its own whether a password is there.
  const SecretEntry entries[] = {forgotten, kept, later_forgotten};
  ASSERT_TRUE(store_save_profile(store, edited, entries).has_value());
  ASSERT_EQ(store.profiles.size(), 3u);
  EXPECT_EQ(store.profiles[1].name, "B renamed");
  // One kept secret is enough to clear the flag that was set on the edited profile.
  EXPECT_FALSE(store.profiles[1].password_missing);
  // The neighbour is still at its index: the edited profile was replaced where it stood and not
  // removed and appended.
  EXPECT_EQ(store.profiles[2].id, "c");
  EXPECT_EQ(store.sites, std::vector<std::string>{"Plant A"});
  Profile fresh = profile("d", "D", "Plant B");
  fresh.password_missing = true;
  const SecretEntry only_forgotten[] = {forgotten};
  ASSERT_TRUE(store_save_profile(store, fresh, only_forgotten).has_value());
  EXPECT_EQ(store.profiles.back().id, "d");
  // Forgetting a secret supplies none, so the flag stays set.
  EXPECT_TRUE(store.profiles.back().password_missing);
  EXPECT_EQ(store.sites, (std::vector<std::string>{"Plant A", "Plant B"}));
  EXPECT_EQ(store.save_count, 2u);
}

// Meets both conditions for showing checks: the state is waiting for trust, and there is a review.
// The fixed verdicts mix Pass, Warn and Fail, so a row that takes its status from the wrong check
// is noticed.
ConnectionRecord untrusted(bool self_signed, Verdict chain) {
  ConnectionRecord record;
  record.state = state_waiting_for_trust;
  opc::CertificateReview review;
  review.certificate.subject = "CN=plant";
  review.certificate.self_signed = self_signed;
  review.certificate.rsa_key_bits = 2048;
  review.validity = {"valid until 2030-01-01", Verdict::Pass};
  review.host = {"127.0.0.1 is listed", Verdict::Pass};
  review.application_uri = {"urn:plant matches", Verdict::Warn};
  review.key = {"2048 bits", Verdict::Pass};
  review.chain = {"issuer text", chain};
  review.usage = {"digital signature", Verdict::Fail};
  record.trust_review = review;
  return record;
}

TEST(CertificateChecks, IssuerFirstAndGoodSelfSignedBecomesWarning) {
  struct Case {
    const char* name;
    bool self_signed;
    Verdict chain;
    std::string_view label;
    CheckStatus status;
  };
  // The chain verdict sets the issuer row's status, and self_signed sets its label. A pass on a
  // self-signed certificate is lowered to a warning, since no issuer vouches for it. A fail is bad
  // in both cases.
  const Case cases[] = {
      {"self-signed good", true, Verdict::Pass, "Self-signed", CheckStatus::Warning},
      {"self-signed bad", true, Verdict::Fail, "Self-signed", CheckStatus::Bad},
      {"CA good", false, Verdict::Pass, "Issued by a CA", CheckStatus::Good},
      {"CA bad", false, Verdict::Fail, "Issued by a CA", CheckStatus::Bad},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto checks = server_certificate_checks(untrusted(c.self_signed, c.chain));
    ASSERT_TRUE(checks.has_value());
    // Fixed order: issuer, validity, host, application URI, key, usage. The rows are compared by
    // index below.
    ASSERT_EQ(checks->rows.size(), 6u);
    EXPECT_EQ(checks->rows[0], (CheckRow{"issuer text", c.label, c.status}));
    EXPECT_EQ(checks->rows[1], (CheckRow{"valid until 2030-01-01", "Valid now", CheckStatus::Good}));
    EXPECT_EQ(checks->rows[2].label, "Host matches");
    // The label names the check and stays the same whatever the verdict. Here it says "matches"
    // next to a warning, so the status has to be shown with it.
    EXPECT_EQ(checks->rows[3], (CheckRow{"urn:plant matches", "ApplicationUri matches", CheckStatus::Warning}));
    EXPECT_EQ(checks->rows[4].label, "Key fits the policy");
    EXPECT_EQ(checks->rows[5], (CheckRow{"digital signature", "Key usage", CheckStatus::Bad}));
    EXPECT_EQ(checks->certificate.subject, "CN=plant");
    EXPECT_EQ(checks->certificate.key, "RSA 2048");
  }
  // A review can still hang on the record after the state has moved on. Checks are shown just
  // while the connection waits for trust.
  for (std::uint32_t state : {state_connecting, state_connected, state_failed, state_closed}) {
    ConnectionRecord record = untrusted(true, Verdict::Pass);
    record.state = state;
    EXPECT_FALSE(server_certificate_checks(record).has_value()) << state;
  }
  // The other half of the condition: waiting for trust, but with no review to show yet.
  ConnectionRecord no_review;
  no_review.state = state_waiting_for_trust;
  EXPECT_FALSE(server_certificate_checks(no_review).has_value());
}

TEST(CertificateChecks, ReviewCarriesThePreviousTrust) {
  ConnectionStore store;
  Profile p = profile("line1", "Line 1");
  p.last_trusted_thumbprint = "AB:CD:EF";
  p.last_trusted_on = "2026-03-04";
  store.profiles.push_back(p);
  // Maps connection numbers to profile ids. Number 3 is a normal session of line1, 9 is a test of
  // a connection that has not been saved, and 10 is a test of the saved line1.
  ReviewOwners owners;
  owners.sessions[3] = "line1";
  owners.tests[9] = std::nullopt;
  owners.tests[10] = std::string("line1");

  const auto saved = open_certificate_review(store, false, owners, ConnId{3}, "Line 1", "opc.tcp://h:4840", {});
  EXPECT_EQ(saved.connection, std::optional<std::string>("line1"));
  EXPECT_EQ(saved.previous_thumbprint, std::optional<std::string>("AB:CD:EF"));
  EXPECT_EQ(saved.previous_trusted_on, std::optional<std::string>("2026-03-04"));
  EXPECT_FALSE(saved.is_test);
  EXPECT_EQ(saved.name, "Line 1");
  EXPECT_FALSE(saved.finished);
  EXPECT_EQ(saved.decision, ReviewDecision::Undecided);
  EXPECT_FALSE(saved.steps.has_value());

  // Being listed under tests makes it a test, even with no profile behind it. Without a profile
  // there is no earlier trust to compare with.
  const auto unsaved_test = open_certificate_review(store, false, owners, ConnId{9}, "New", "e", {});
  EXPECT_TRUE(unsaved_test.is_test);
  EXPECT_FALSE(unsaved_test.previous_thumbprint.has_value());
  EXPECT_FALSE(unsaved_test.connection.has_value());

  // A test of a saved connection is still a test, but it shows the profile's last trusted
  // thumbprint, so a changed certificate is noticed there as well.
  const auto saved_test = open_certificate_review(store, false, owners, ConnId{10}, "Line 1", "e", {});
  EXPECT_TRUE(saved_test.is_test);
  EXPECT_EQ(saved_test.previous_thumbprint, std::optional<std::string>("AB:CD:EF"));

  // Number 3 has an owner and line1 has an earlier trust, yet a fixture run takes over neither.
  const auto fixture = open_certificate_review(store, true, owners, ConnId{3}, "Line 1", "e", {});
  EXPECT_FALSE(fixture.connection.has_value());
  EXPECT_FALSE(fixture.previous_thumbprint.has_value());
  EXPECT_FALSE(fixture.is_test);
}

TEST(RecordingLoads, OneWorkerPerOpenNameAndOnlyPlainNames) {
  int started = 0;
  std::vector<std::filesystem::path> folders;
  std::vector<Sender<RecordingLoad>> senders;
  // Stands in for the worker: it records the folder and returns a channel on which nothing
  // arrives. The senders are kept, because dropping one would close its channel, as if the reader
  // had stopped.
  RecordingLoadStarter start = [&](std::filesystem::path folder, std::function<void()>)
      -> std::expected<Receiver<RecordingLoad>, std::string> {
    ++started;
    folders.push_back(folder);
    auto [sender, receiver] = make_channel<RecordingLoad>();
    senders.push_back(std::move(sender));
    return std::move(receiver);
  };
  LoadedRecordings loads;
  const std::filesystem::path root = "/recordings";
  spawn_recording_load(loads, root, "uasim-2610161530", nullptr, start);
  // Finds the entry of the first call and leaves it alone, so a view may call this each frame
  // without starting a reader each time.
  spawn_recording_load(loads, root, "uasim-2610161530", nullptr, start);
  EXPECT_EQ(started, 1);
  EXPECT_EQ(folders[0], root / "uasim-2610161530");
  EXPECT_TRUE(std::holds_alternative<RecordingLoading>(loads.at("uasim-2610161530")));
  // Closing the tab drops the entry; opening again starts a second worker.
  loads.erase("uasim-2610161530");
  spawn_recording_load(loads, root, "uasim-2610161530", nullptr, start);
  EXPECT_EQ(started, 2);

  // These names would leave the recordings folder or do not name a single folder inside it. The
  // last one needs the explicit length 3, as a plain literal would end at the zero byte and become
  // the valid name "a". The refusal is stored as an entry under the name that was asked for.
  for (const std::string& name : std::vector<std::string>{"../x", "/tmp/x", "", ".", "..", "a/b", std::string("a\0b", 3)}) {
    SCOPED_TRACE(name);
    spawn_recording_load(loads, root, name, nullptr, start);
    const auto* failed = std::get_if<RecordingFailed>(&loads.at(name));
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->text, "not a recording folder name");
  }
  // Still the two from above: the names were refused before the starter was called.
  EXPECT_EQ(started, 2);

  RecordingLoadStarter refuse = [](std::filesystem::path, std::function<void()>)
      -> std::expected<Receiver<RecordingLoad>, std::string> { return std::unexpected(std::string("out of threads")); };
  spawn_recording_load(loads, root, "other", nullptr, refuse);
  EXPECT_EQ(std::get<RecordingFailed>(loads.at("other")).text, "the reader did not start: out of threads");
  // A failed load is not retried while its entry stays.
  spawn_recording_load(loads, root, "other", nullptr, start);
  EXPECT_EQ(started, 2);

  // A run without a recordings folder reads nothing, not a folder of the working directory.
  spawn_recording_load(loads, {}, "uasim-2610161531", nullptr, start);
  EXPECT_EQ(std::get<RecordingFailed>(loads.at("uasim-2610161531")).text, "there is no recordings folder this run");
  EXPECT_EQ(started, 2);
}

TEST(RecordingLoads, RealWorkerAnswersOnceWithoutAGuiContext) {
  korv_test::TempDir dir{"opc-actions"};
  LoadedRecordings loads;
  // Uses the real starter with an empty repaint callback, so the worker has to cope with having
  // nobody to notify.
  spawn_recording_load(loads, dir.path(), "missing", nullptr);
  auto* loading = std::get_if<RecordingLoading>(&loads.at("missing"));
  ASSERT_NE(loading, nullptr);
  // Gives the worker at most 500 times 10 ms, about 5 seconds. The entry changes from loading to
  // failed inside poll_recording_loads, so without that call the loop would run to its end.
  for (int i = 0; i < 500 && !std::holds_alternative<RecordingFailed>(loads.at("missing")); ++i) {
    poll_recording_loads(loads);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const auto* failed = std::get_if<RecordingFailed>(&loads.at("missing"));
  ASSERT_NE(failed, nullptr);
  // This text would mean that the channel closed without an answer. A missing folder has to be
  // reported by the reader itself.
  EXPECT_NE(failed->text, "the reader stopped before it finished");
}

TEST(FileDialogs, DefaultPathAndStartFolder) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::string path;
  };
  // A relative value in HOME, XDG_CONFIG_HOME or XDG_DATA_HOME leads to the working directory,
  // even when HOME itself is good. Absolute XDG folders are accepted but do not change the path:
  // the file still goes to HOME.
  const Case cases[] = {
      {"home", {{"HOME", "/home/ana"}}, "/home/ana/opc-ui-client"},
      {"no home", {}, "./opc-ui-client"},
      {"relative home", {{"HOME", "ana"}}, "./opc-ui-client"},
      {"relative config", {{"HOME", "/home/ana"}, {"XDG_CONFIG_HOME", "cfg"}}, "./opc-ui-client"},
      {"relative data", {{"HOME", "/home/ana"}, {"XDG_DATA_HOME", "data"}}, "./opc-ui-client"},
      {"absolute xdg", {{"HOME", "/home/ana"}, {"XDG_CONFIG_HOME", "/c"}, {"XDG_DATA_HOME", "/d"}},
       "/home/ana/opc-ui-client"},
  };
  for (const Case& c : cases) {
    korv::EnvLookup env = [&](const char* name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(korv::home_file_path("opc-ui-client", env), c.path) << c.name;
  }

  // A start folder that is not an existing folder is left out of the dialog shown.
  korv_test::TempDir dir{"opc-actions"};
  korv_test::write_file(dir / "file.txt", "x");
  korv::FileDialog request;
  request.title = "Export CSV";
  request.save = true;
  request.default_name = "items.csv";
  request.filter_name = "CSV";
  request.extensions = {"csv"};
  // The three starts are a real folder, a missing path and an existing file. Just the first may
  // reach the dialog.
  for (const auto& [start, kept] : std::vector<std::pair<std::filesystem::path, bool>>{
           {dir.path(), true}, {dir / "missing", false}, {dir / "file.txt", false}}) {
    // New for each start, so asked() holds the one request of this pass.
    auto dialogs = std::make_shared<korv_test::ScriptedDialogs>();
    request.start_folder = start;
    auto job = korv::FileDialogJob::start(dialogs, request, {});
    ASSERT_TRUE(korv_test::wait_until([&] { return job.poll().has_value(); }, std::chrono::seconds(10))) << start;
    const std::vector<korv::FileDialog> asked = dialogs->asked();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].save);
    EXPECT_EQ(asked[0].default_name, std::optional<std::string>("items.csv"));
    EXPECT_EQ(asked[0].start_folder.has_value(), kept) << start;
    EXPECT_EQ(asked[0].extensions, std::vector<std::string>{"csv"});
  }
}

CertificateRow certificate(CertificateStore kind, std::string subject, std::optional<std::string> connection = {}) {
  CertificateRow row;
  row.subject = std::move(subject);
  // Reads row.subject and not the parameter, which has been moved from by now.
  row.detail = "detail of " + row.subject;
  // The row's extra field carries the id of the connection the certificate belongs to, or nothing.
  row.extra = std::move(connection);
  row.kind = kind;
  return row;
}

TEST(CertificatesPanel, SectionsRowsAndClicks) {
  LiveModel model;
  // No rows means no sections at all, and not three empty ones with headings.
  EXPECT_TRUE(certificate_panel_sections({}, model).empty());

  LiveConnection line;
  line.id = "line1";
  line.color = 0xFF5AA24Fu;
  model.connections.push_back(line);
  // The kinds are mixed on purpose. The sections come out as own, rejected, trusted whatever the
  // input order, while rows inside a section keep it: a, b, c under trusted.
  const std::vector<CertificateRow> rows = {
      certificate(CertificateStore::Trusted, "CN=a", "line1"),
      certificate(CertificateStore::Own, "CN=korvel"),
      certificate(CertificateStore::Rejected, "CN=rejected"),
      certificate(CertificateStore::Trusted, "CN=b", "gone"),
      certificate(CertificateStore::Rejected, "CN=r2", "line1"),
      certificate(CertificateStore::Trusted, "CN=c"),
  };
  const auto sections = certificate_panel_sections(rows, model);
  ASSERT_EQ(sections.size(), 3u);
  EXPECT_EQ(sections[0].title, "Application instance");
  EXPECT_FALSE(sections[0].note.has_value());
  EXPECT_EQ(sections[0].tooltip, std::optional<std::string_view>("Export our certificate (DER and PEM)"));
  EXPECT_EQ(sections[0].rows[0].click, OpcUiAction(action::ExportCertificate{}));
  EXPECT_EQ(sections[1].title, "Rejected");
  EXPECT_EQ(sections[1].tooltip, std::optional<std::string_view>("Review the certificate"));
  EXPECT_EQ(sections[1].note, std::optional<std::string>("waiting for review"));
  // A review is opened by connection id. This row has none, so it cannot be clicked, although the
  // section's tooltip offers a review.
  EXPECT_FALSE(sections[1].rows[0].click.has_value());
  EXPECT_EQ(sections[1].rows[1].click, OpcUiAction(action::ReviewCertificate{std::string("line1")}));
  EXPECT_EQ(sections[2].title, "Trusted servers");
  // Trusted servers show their number as the note, where the rejected section shows a fixed text.
  EXPECT_EQ(sections[2].note, std::optional<std::string>("3"));
  ASSERT_EQ(sections[2].rows.size(), 3u);
  EXPECT_EQ(sections[2].rows[0].colour, std::optional<std::uint32_t>(0xFF5AA24Fu));
  // The connection "gone" is not in the live model, so there is no colour to show. Its id is still
  // known, and the row opens that server's page all the same.
  EXPECT_FALSE(sections[2].rows[1].colour.has_value());
  EXPECT_EQ(sections[2].rows[1].click, OpcUiAction(action::OpenPage{ServerPage{"gone"}}));
  EXPECT_FALSE(sections[2].rows[2].click.has_value());
}

}  // namespace
}  // namespace opc::ui
