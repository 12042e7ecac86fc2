// The connection actions of the real front end and engine against node-opcua with an operator
// login: an anonymous profile connects and its explorer row opens; a user-name profile whose
// password lies in the shell's encrypted secret file connects once its secret was read, a
// second Connect meanwhile posting nothing; a certificate rejected once is asked about again
// through "Review certificate…"; a subscription saved as a watch list and its items
// exported as CSV read with Python; no configuration file carries the password.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "module_frames.hpp"
#include "korv_test/process.hpp"
#include "korv_test/program.hpp"
#include "korv_test/temp_dir.hpp"
#include "actions/slots.hpp"
#include "model/entry/subscriptions.hpp"
#include "model/trust_api/checks.hpp"
#include "module/opc_module.hpp"

namespace opc::ui {
namespace {

using namespace std::chrono_literals;

constexpr const char* operator_password = "Zq8-peer-secret";

// The running engine as the session operations post to it.
struct LinkPort {
  EnginePort port;
  explicit LinkPort(LiveLink& link) : port(EnginePort::of(*link.engine.handle())) {}
};

struct PeerRun : testing::ModuleFrames {
  korv_test::TempDir dir{"opc-actions-peer"};
  std::filesystem::path request_log = dir / "requests.jsonl";
  ua_peer::UaServer server{ua_peer::ServerOptions{
      {"--user", std::string("operator:") + operator_password, "--alarms", "--request-log", request_log.string()},
      {},
      0,
      {},
      {}}};
  std::unique_ptr<korv::SecretBackend> file_secrets;

  std::filesystem::path config() const { return dir / "config"; }

  PeerRun() {
    auto file = korv_test::open_secret_file(config() / "secrets");
    if (file) file_secrets = std::move(*file);
    else file_secrets = std::make_unique<korv::MemorySecrets>();
    start(dir.path(), {}, *file_secrets);
    // The first start makes our certificate; a Connect asked before it is there waits for it.
    frames_until([&] { return module->settle_own_certificate(); });
  }
  ~PeerRun() { stop(); }

  void save(Profile p) {
    module->link().store.profiles.push_back(std::move(p));
    ASSERT_TRUE(save_connection_store(module->link().store).has_value());
  }
  Profile profile(std::string id, std::string name) const {
    Profile p = Profile::make_default();
    p.id = std::move(id);
    p.name = std::move(name);
    p.url = server.url();
    p.policy = "None";
    p.mode = SecurityMode::None;
    return p;
  }
  bool connected(std::string_view id) const {
    const LiveConnection* c = find_connection(module->live_model(), id);
    return c != nullptr && c->connected;
  }
  std::vector<nlohmann::json> logged(const std::string& service) const {
    std::vector<nlohmann::json> out;
    std::ifstream in(request_log);
    std::string line;
    while (std::getline(in, line)) {
      auto j = nlohmann::json::parse(line, nullptr, false);
      if (!j.is_discarded() && j.value("kind", "") == "request" && j.value("service", "") == service)
        out.push_back(std::move(j));
    }
    return out;
  }
  // "plant", a user-name profile of "operator", saved and connected once. The session is written
  // at once; the engine hears of it only when the secret has come. Its engine number, 0 when no
  // session was made.
  ConnId connect_operator() {
    Profile p = profile("plant", "Plant operator");
    p.login = UserNameLogin{"operator"};
    save(p);
    frame();
    run(action::Connect{"plant"});
    if (module->link().sessions.size() != 1) return ConnId{0};
    return module->link().sessions[0].conn;
  }
  // connect_operator with the operator's password in the encrypted file first; 0 when it could
  // not be written.
  ConnId connect_operator_with_password() {
    if (!file_secrets->write("opcua/plant/password", operator_password)) return ConnId{0};
    return connect_operator();
  }
  // Waits for the server's certificate to come up for review, checks its list and trusts it for
  // this run, as the review dialog's "Trust" does.
  void trust_when_asked(ConnId conn) {
    std::optional<CertificateCheckList> checks;
    ASSERT_TRUE(frames_until([&] {
      module->link().engine.state()->read([&](const EngineModel& m, std::uint64_t) {
        if (const ConnectionRecord* r = m.find(conn)) checks = server_certificate_checks(*r);
      });
      return checks.has_value();
    })) << state_of("plant");
    ASSERT_EQ(checks->rows.size(), 6u);
    EXPECT_EQ(checks->rows[0].label, "Self-signed");
    EXPECT_EQ(checks->rows[0].status, CheckStatus::Warning);
    EXPECT_EQ(checks->rows[1].label, "Valid now");
    module->link().engine.send(cmd::TrustCertificate{conn, false});
  }
  // True once the connection failed on a certificate the user rejected.
  bool rejected(ConnId conn) {
    return frames_until([&] {
      return module->link().engine.state()->read([&](const EngineModel& m, std::uint64_t) {
        const ConnectionRecord* r = m.find(conn);
        return r != nullptr && r->state == state_failed && r->failure &&
               r->failure->kind == FailureKindCode::RejectedEarlier;
      });
    });
  }
  // The live model's state of a connection, for messages.
  std::string state_of(std::string_view id) const {
    const LiveConnection* c = find_connection(module->live_model(), id);
    if (c == nullptr) return "not listed";
    return "state " + std::to_string(static_cast<int>(c->state)) + " " + c->state_label + " " + c->failure.value_or("") + " pending " +
           std::to_string(module->link().pending_connects.size());
  }
};

TEST(OpcActionsPeer, AnonymousProfileConnectsAndOpensItsRow) {
  PeerRun run;
  ASSERT_TRUE(run.server.ready()) << run.server.output();
  ASSERT_EQ(run.file_secrets->kind(), korv::SecretBackendKind::EncryptedFile);
  run.save(run.profile("line1", "Line 1"));
  run.frame();
  run.run(action::Connect{"line1"});
  EXPECT_TRUE(run.module->expanded_nodes().contains("c:line1"));
  ASSERT_TRUE(run.frames_until([&] { return run.connected("line1"); })) << run.notices() << run.server.output();
  const LiveSession* session = nullptr;
  for (const auto& s : run.module->link().sessions)
    if (s.profile_id == "line1") session = &s;
  ASSERT_NE(session, nullptr);
  const ConnId first = session->conn;
  // A second Connect while connected does nothing; after Disconnect the same number connects again.
  run.run(action::Connect{"line1"});
  run.run(action::Disconnect{"line1"});
  ASSERT_TRUE(run.frames_until([&] { return !run.connected("line1"); })) << run.notices();
  ASSERT_TRUE(run.frames_until([&] {
    return run.module->link().engine.state()->read([&](const EngineModel& m, std::uint64_t) {
      const ConnectionRecord* r = m.find(first);
      return r != nullptr && r->state == state_closed;
    });
  }));
  run.run(action::Connect{"line1"});
  ASSERT_TRUE(run.frames_until([&] { return run.connected("line1"); })) << run.notices();
  ASSERT_EQ(run.module->link().sessions.size(), 1u);
  EXPECT_EQ(run.module->link().sessions[0].conn, first);
  EXPECT_EQ(run.logged("ActivateSession").size(), 2u);
  EXPECT_EQ(run.notices(), "");
}

TEST(OpcActionsPeer, UserNameConnectsOnceItsSecretArrivesAndThePasswordStaysOutOfFiles) {
  PeerRun run;
  ASSERT_TRUE(run.server.ready()) << run.server.output();
  ASSERT_EQ(run.file_secrets->kind(), korv::SecretBackendKind::EncryptedFile);
  const ConnId conn = run.connect_operator_with_password();
  ASSERT_NE(conn.value, 0u);
  run.run(action::Connect{"plant"});
  EXPECT_LE(run.module->link().pending_connects.size(), 1u);
  // The password goes out encrypted with the server's certificate, which is reviewed first.
  run.trust_when_asked(conn);
  ASSERT_TRUE(run.frames_until([&] { return run.connected("plant"); })) << run.notices() << run.state_of("plant");
  EXPECT_EQ(run.module->link().sessions.size(), 1u);
  EXPECT_EQ(run.module->link().sessions[0].conn, conn);
  run.frames_until([] { return false; }, 500ms);
  const auto activations = run.logged("ActivateSession");
  ASSERT_EQ(activations.size(), 1u) << run.server.output();
  EXPECT_EQ(activations[0].value("user", ""), "operator");
  EXPECT_EQ(run.notices(), "");

  run.module->on_exit();
  auto grep = korv_test::run_capture({"grep", "-R", "-l", operator_password, run.config().string()});
  EXPECT_EQ(grep.out, "");
}

TEST(OpcActionsPeer, AnUnsavedPasswordGoesOutEmptyAndIsRefused) {
  PeerRun run;
  ASSERT_TRUE(run.server.ready()) << run.server.output();
  // The password was never saved: the connect goes out with an empty one and the server refuses it.
  run.trust_when_asked(run.connect_operator());
  ASSERT_TRUE(run.frames_until([&] {
    const LiveConnection* c = find_connection(run.module->live_model(), "plant");
    return c != nullptr && c->failure.has_value();
  })) << run.notices();
  EXPECT_FALSE(run.connected("plant"));
  EXPECT_TRUE(run.logged("ActivateSession").size() >= 1u);
}

TEST(OpcActionsPeer, ARejectedCertificateIsForgottenByReviewAndAskedAboutAgain) {
  PeerRun run;
  ASSERT_TRUE(run.server.ready()) << run.server.output();
  const ConnId conn = run.connect_operator_with_password();
  ASSERT_NE(conn.value, 0u);
  // The user rejects the server's certificate when it is first shown: the connection fails.
  ASSERT_TRUE(run.frames_until([&] {
    return run.module->link().engine.state()->read([&](const EngineModel& m, std::uint64_t) {
      const ConnectionRecord* r = m.find(conn);
      return r != nullptr && r->trust_review.has_value();
    });
  })) << run.state_of("plant");
  run.module->link().engine.send(cmd::RejectCertificate{conn});
  ASSERT_TRUE(run.rejected(conn)) << run.state_of("plant");
  // "Review certificate…" forgets the rejection and connects again: the engine asks anew, and
  // trusting it this time connects as the operator.
  run.run(action::ReviewCertificate{"plant"});
  run.trust_when_asked(conn);
  ASSERT_TRUE(run.frames_until([&] { return run.connected("plant"); })) << run.notices() << run.state_of("plant");
  EXPECT_EQ(run.notices().find("Nothing to review"), std::string::npos) << run.notices();
  EXPECT_EQ(run.notices().find("Could not connect"), std::string::npos) << run.notices();
  const auto activations = run.logged("ActivateSession");
  ASSERT_FALSE(activations.empty());
  EXPECT_EQ(activations.back().value("user", ""), "operator");
}

// The trust window offered on its own and closed without a decision comes back through
// "Review certificate…" while the certificate still waits; after a rejection the review offers
// the certificate again once the engine asks about it anew.
TEST(OpcActionsPeer, ReviewCertificateBringsBackTheTrustWindow) {
  PeerRun run;
  ASSERT_TRUE(run.server.ready()) << run.server.output();
  const ConnId conn = run.connect_operator_with_password();
  ASSERT_NE(conn.value, 0u);
  std::string sha1;
  ASSERT_TRUE(run.frames_until([&] {
    return run.module->link().engine.state()->read([&](const EngineModel& m, std::uint64_t) {
      const ConnectionRecord* r = m.find(conn);
      if (r == nullptr || !r->trust_review) return false;
      if (auto checks = server_certificate_checks(*r)) sha1 = checks->certificate.sha1;
      return !sha1.empty();
    });
  })) << run.state_of("plant");
  // Offered once and closed.
  run.module->offered_reviews().insert({conn.value, sha1});
  run.module->certificate_review().reset();
  run.run(action::ReviewCertificate{"plant"});
  ASSERT_TRUE(run.module->certificate_review()) << run.notices();
  EXPECT_EQ(run.module->certificate_review()->name, "Plant operator");
  EXPECT_EQ(run.module->certificate_review()->conn, conn);
  EXPECT_EQ(run.notices().find("Nothing to review"), std::string::npos) << run.notices();

  // Rejected: reviewing again forgets the rejection and the offer both.
  run.module->certificate_review().reset();
  run.module->link().engine.send(cmd::RejectCertificate{conn});
  ASSERT_TRUE(run.rejected(conn)) << run.state_of("plant");
  run.run(action::ReviewCertificate{"plant"});
  EXPECT_FALSE(run.module->offered_reviews().contains({conn.value, sha1}));
  run.trust_when_asked(conn);
  ASSERT_TRUE(run.frames_until([&] { return run.connected("plant"); })) << run.notices() << run.state_of("plant");
}

// Answers a save dialog with one path, as the user would pick it.
struct OnePath : korv::FileDialogRunner {
  std::string path;
  korv::FileDialogResult run(const korv::FileDialog&) override { return std::optional<std::string>(path); }
};

TEST(OpcActionsPeer, AWatchListSavedFromTheSessionReadsWithPyYaml) {
  PeerRun run;
  ASSERT_TRUE(run.server.ready()) << run.server.output();
  const ConnId conn = run.connect_operator_with_password();
  ASSERT_NE(conn.value, 0u);
  run.trust_when_asked(conn);
  ASSERT_TRUE(run.frames_until([&] { return run.connected("plant"); })) << run.notices() << run.state_of("plant");
  // A subscription on the tank's level, made on the live session as the new-subscription
  // dialog's confirm makes it.
  LiveSession& session = run.module->link().sessions.at(0);
  SessionDrive* drive = run.module->session_drive(conn);
  ASSERT_NE(drive, nullptr);
  LinkPort port(run.module->link());
  const SubId sub = create_live_subscription(session, *drive, port.port, "Tank", 500, -1,
                                             {NodeId::string(2, "Tank.Level")});
  ++run.module->link().change_counter;
  ASSERT_TRUE(run.frames_until([&] {
    const LiveConnection* c = find_connection(run.module->live_model(), "plant");
    if (c == nullptr) return false;
    for (const auto& s : c->subscriptions)
      if (s.id == sub.value) return s.rows.size() == 1;
    return false;
  })) << run.notices();

  // The list is stored by namespace URI: the session's namespace table is read after it
  // connects, and a save before it has come says it cannot name the node.
  ASSERT_TRUE(run.frames_until([&] {
    const LiveConnection* c = find_connection(run.module->live_model(), "plant");
    return c != nullptr && c->namespaces && c->namespaces->size() > 2;
  })) << run.notices();
  auto dialogs = std::make_shared<OnePath>();
  dialogs->path = (run.dir / "tank").string();
  run.module->flows().dialogs = dialogs;
  action::SaveAsWatchList save;
  save.connection = std::string("plant");
  save.subscription = sub.value;
  run.module->queued_actions().push_back(save);
  ASSERT_TRUE(run.frames_until([&] { return run.notices().find("Saved tank.uawatch.yaml") != std::string::npos; }))
      << run.notices();
  const auto yaml = korv_test::run_capture(
      {"/usr/bin/python3", "-c",
       "import yaml,sys;d=yaml.safe_load(open(sys.argv[1]));print(d['items'][0]['node'], len(d['items']))",
       (run.dir / "tank.uawatch.yaml").string()});
  // Stored by namespace URI: the item names the plant's namespace itself.
  EXPECT_EQ(yaml.out, "nsu=urn:korvel:test:plant;s=Tank.Level 1\n")
      << yaml.err << korv_test::read_file(run.dir / "tank.uawatch.yaml");

  // The same subscription's items as CSV, once the level has a value: Python's csv reads the
  // header and the one row with its NodeId, a number, the status and a UTC timestamp.
  ASSERT_TRUE(run.frames_until([&] {
    const LiveConnection* c = find_connection(run.module->live_model(), "plant");
    if (c == nullptr) return false;
    for (const auto& s : c->subscriptions)
      if (s.id == sub.value) return s.rows.size() == 1 && s.rows[0].value.has_value() && s.rows[0].source_ms != 0;
    return false;
  })) << run.notices();
  dialogs->path = (run.dir / "tank-items.csv").string();
  action::ExportItemsCsv csv;
  csv.connection = std::string("plant");
  csv.subscription = sub.value;
  run.module->queued_actions().push_back(csv);
  ASSERT_TRUE(run.frames_until([&] { return run.notices().find("Exported tank-items.csv") != std::string::npos; }))
      << run.notices();
  const auto rows = korv_test::run_capture(
      {"/usr/bin/python3", "-c",
       "import csv,sys,re\n"
       "r=list(csv.reader(open(sys.argv[1],newline='')))\n"
       "print('|'.join(r[0]));print(len(r)-1,r[1][1],float(r[1][2])==float(r[1][2]),r[1][4],"
       "bool(re.fullmatch(r'\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z',r[1][5])))",
       (run.dir / "tank-items.csv").string()});
  EXPECT_EQ(rows.out,
            "display_name|node_id|value|unit|status|source_timestamp|server_timestamp\n"
            "1 ns=2;s=Tank.Level True Good True\n")
      << rows.err << korv_test::read_file(run.dir / "tank-items.csv");
  run.stop();
  auto grep = korv_test::run_capture({"grep", "-R", "-l", operator_password, run.config().string()});
  EXPECT_EQ(grep.out, "");
}

}  // namespace
}  // namespace opc::ui
