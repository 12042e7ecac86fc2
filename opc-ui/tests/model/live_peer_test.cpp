// The live model against node-opcua: rows with values and source timestamps, the "Alarms"
// subscription once the event subscription is up, an unreachable port, the server refusing our
// certificate after we trusted its own, a rejected server certificate, and a connection whose
// engine record is gone.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "korv_test/ua_peer.hpp"
#include "model/refresh.hpp"
#include "module/engine_start.hpp"
#include "model/text/value_text.hpp"
#include "opc/engine/handle.hpp"
#include "opc/engine/shared.hpp"

namespace opc::ui {
namespace {

using namespace std::chrono_literals;
using ua_peer::UaServer;

// One engine with its bench state and model cache for a single test. The members are destroyed in
// reverse order, so the temporary folder that holds the PKI files goes last, after the link and
// the cache.
struct LiveRun {
  korv_test::TempDir dir{"opc-live-peer"};
  LiveLink link;
  LiveModelCache cache;

  LiveRun() {
    EngineStartInputs in;
    // The PKI folder lies inside this run's own temporary folder, so a trust decision made in one
    // test does not carry over to the next.
    in.pki_folder = dir / "pki";
    in.host_name = "localhost";
    // No frame loop runs here, so the repaint callback does nothing and wait_for polls the model
    // instead.
    in.repaint = [] {};
    link = start_engine_and_bench(std::move(in));
  }
  ~LiveRun() {
    // A destructor's body runs before its members are destroyed, so the engine stops while the
    // folder, the store and the cache still exist.
    link.engine.stop();
  }

  // A saved profile and its started session on the engine.
  ConnId connect(const std::string& id, const std::string& url, SecurityPolicy policy, SecurityMode mode) {
    // The same id goes into the stored profile and into the session's profile_id. That ties the
    // two together, and find later looks the connection up by it.
    Profile p = Profile::make_default();
    p.id = id;
    p.name = id;
    p.url = url;
    link.store.profiles.push_back(p);
    // The id comes from the engine's allocator before the command is sent, so the session can name
    // its connection without waiting for the engine to handle Connect.
    const ConnId conn = link.engine.handle()->ids()->new_conn();
    ConnectionProfile profile;
    profile.name = id;
    profile.endpoint_url = url;
    profile.policy = policy;
    profile.mode = mode;
    link.engine.send(cmd::Connect{conn, profile});
    LiveSession session;
    session.conn = conn;
    session.profile_id = id;
    link.sessions.push_back(std::move(session));
    ++link.change_counter;
    return conn;
  }

  // The pointer points into the cached model, which each refresh may rebuild. Call this again
  // after every wait_for instead of keeping an older result; it is null when no connection has the
  // id.
  const LiveConnection* find(const std::string& id) {
    for (const auto& c : cache.model.connections) {
      if (c.id == id) return &c;
    }
    return nullptr;
  }

  // Refreshes as the frames would until the connection satisfies `ready`.
  bool wait_for(const std::string& id, const std::function<bool(const LiveConnection&)>& ready,
                std::chrono::milliseconds limit = 30s) {
    // Each poll refreshes first and then looks the connection up anew, so `ready` judges the
    // current model. A connection that is not in the model yet counts as not ready and does not
    // end the wait.
    return korv_test::wait_until(
        [&] {
          refresh_live_model(cache, link);
          const LiveConnection* c = find(id);
          return c != nullptr && ready(*c);
        },
        limit);
  }
};

// The handle is chosen apart from the variable's index: var(1, 0) asks for handle 1 on
// ns=2;s=Var0.
ItemRequest var(std::uint32_t handle, int i) {
  ItemRequest r;
  r.handle = ItemHandle{handle};
  r.node = NodeId::string(2, "Var" + std::to_string(i));
  r.sampling_ms = 100;
  r.queue_size = 10;
  return r;
}

TEST(LivePeer, RowsAlarmsAndTheEndOfTheRecord) {
  UaServer server({"--vars", "10", "--vars-period", "100", "--alarms"});
  ASSERT_TRUE(server.ready());
  LiveRun run;
  ASSERT_TRUE(run.link.engine.running());
  const ConnId conn = run.connect("line-3", server.url(), SecurityPolicy::None, SecurityMode::None);
  ASSERT_TRUE(run.wait_for("line-3", [](const LiveConnection& c) { return c.connected; }))
      << run.find("line-3")->state_label;

  const SubId sub = run.link.engine.handle()->create_subscription(conn, 100, {var(1, 0), var(2, 1), var(3, 2)});
  run.link.sessions[0].subscriptions.push_back({sub, "Fast", false});
  EventFilter filter;
  // The bound is inclusive, so the filter gets HighLimit + 1 fields in enumerator order. The 19
  // select clauses checked below fit a HighLimit of 18, and a field added to this range changes
  // that count.
  for (std::uint8_t f = 0; f <= static_cast<std::uint8_t>(EventField::HighLimit); ++f) {
    filter.fields.push_back(static_cast<EventField>(f));
  }
  const SubId events = run.link.engine.handle()->ids()->new_sub();
  // Node i=2253 is the standard Server object, hence the notifier name "Server" below. Unlike
  // "Fast", this subscription is not entered in the session by hand; the model has to list it as
  // "Alarms" by itself.
  run.link.engine.send(cmd::CreateEventSubscription{conn, events, NodeId::numeric(0, 2253), 500, filter});
  ++run.link.change_counter;

  ASSERT_TRUE(run.wait_for("line-3", [](const LiveConnection& c) {
    // The size check comes first because the model can be seen before the subscription or its rows
    // exist, and indexing would then read past the end.
    if (c.subscriptions.empty() || c.subscriptions[0].rows.size() != 3) return false;
    // Values first, then the names the engine reads for the items.
    for (const auto& r : c.subscriptions[0].rows) {
      if (r.status != 0 || !r.value || r.source_ms == 0 || !r.display_name.starts_with("Var")) return false;
    }
    return true;
  }));
  const LiveConnection* c = run.find("line-3");
  EXPECT_EQ(c->state_label, "Connected");
  EXPECT_EQ(c->subscriptions[0].rows[0].display_name, "Var0");
  EXPECT_NE(value_cell_text(c->subscriptions[0].rows[0]).text, "null");
  // The bound is in milliseconds since 1970 and falls in late 2023. A time left in seconds, about
  // 1.7e9, would fail it.
  EXPECT_GT(c->subscriptions[0].rows[0].source_ms, 1700000000000);

  ASSERT_TRUE(run.wait_for("line-3", [](const LiveConnection& c) {
    return !c.subscriptions.empty() && c.subscriptions.back().name == "Alarms";
  }));
  // The waits above refreshed the model, so the earlier pointer may no longer be valid.
  c = run.find("line-3");
  EXPECT_TRUE(c->subscriptions.back().events);
  EXPECT_EQ(c->alarms->notifier_name, "Server");
  EXPECT_EQ(c->alarms->select_clauses.size(), 19u);

  // Disconnected, then the record gone as the engine drops a connection: "Not connected", and
  // its cached rows go.
  run.link.engine.send(cmd::Disconnect{conn});
  // This waits on the label because a closed record and a missing one share the code NotConnected;
  // only "Disconnected" and "Not connected" tell them apart.
  ASSERT_TRUE(run.wait_for("line-3", [](const LiveConnection& c) { return c.state_label == "Disconnected"; }));
  // Erasing the record straight from the engine state leaves the profile and session in the link,
  // so the connection stays in the model and find still returns it, now without rows.
  run.link.engine.state()->write([&](EngineModel& m, std::uint64_t) {
    std::erase_if(m.connections, [&](const ConnectionRecord& r) { return r.conn == conn; });
  });
  ASSERT_TRUE(run.wait_for("line-3", [](const LiveConnection& c) { return c.state_label == "Not connected"; }));
  EXPECT_TRUE(run.find("line-3")->subscriptions.empty());
  EXPECT_TRUE(run.cache.caches.rows.empty());
}

TEST(LivePeer, AClosedPortIsUnreachable) {
  LiveRun run;
  const int port = korv_test::free_port();
  run.connect("gone", "opc.tcp://127.0.0.1:" + std::to_string(port), SecurityPolicy::None, SecurityMode::None);
  // Several kinds of failure share the code Failed, so the label and the category below are what
  // pin this one down as unreachable.
  ASSERT_TRUE(run.wait_for("gone", [](const LiveConnection& c) { return c.state == StateCode::Failed; }));
  const LiveConnection* c = run.find("gone");
  EXPECT_EQ(c->state_label, "Unreachable");
  EXPECT_EQ(c->failure_category, FailureClass::Unreachable);
  ASSERT_TRUE(c->failure.has_value());
  refresh_live_model(run.cache, run.link);
  ASSERT_FALSE(run.cache.model.notices.empty());
  EXPECT_EQ(run.cache.model.notices[0].title, "Unreachable");
}

TEST(LivePeer, TrustedServerRefusingOurCertificateOrOurRejection) {
  // Two trust decisions follow one another: first the client must accept the server's certificate,
  // then the server refuses the client's. The states are therefore awaited in turn, Untrusted and
  // then Failed.
  UaServer server({"--policies", "None,Basic256Sha256", "--reject-unknown-certs"});
  ASSERT_TRUE(server.ready());
  LiveRun run;
  ASSERT_TRUE(run.link.engine.running());
  const ConnId trusted =
      run.connect("trusted", server.url(), SecurityPolicy::Basic256Sha256, SecurityMode::SignAndEncrypt);
  ASSERT_TRUE(run.wait_for("trusted", [](const LiveConnection& c) { return c.state == StateCode::Untrusted; }, 15s))
      << run.find("trusted")->state_label << " " << run.find("trusted")->failure.value_or("");
  refresh_live_model(run.cache, run.link);
  ASSERT_FALSE(run.cache.model.notices.empty());
  EXPECT_EQ(run.cache.model.notices[0].title, "Certificate waits for review");
  run.link.engine.send(cmd::TrustCertificate{trusted, false});
  ASSERT_TRUE(run.wait_for("trusted", [](const LiveConnection& c) { return c.state == StateCode::Failed; }))
      << run.find("trusted")->state_label << " " << run.find("trusted")->failure.value_or("");
  const LiveConnection* c = run.find("trusted");
  EXPECT_EQ(c->state_label, "Failed: Bad_SecurityChecksFailed");
  EXPECT_EQ(c->failure_category, FailureClass::NotTrustedByServer);
  // The thumbprint is returned as a string of its own, so nothing refers to the engine model once
  // the read has ended.
  const std::string thumbprint = run.link.engine.state()->read([](const EngineModel& m) {
    return m.own_certificate ? m.own_certificate->sha1_thumbprint : std::string();
  });
  // An empty string is found in any text, so without this check the search in the failure text
  // would pass without proving anything.
  ASSERT_FALSE(thumbprint.empty());
  ASSERT_TRUE(c->failure.has_value());
  std::string bare;
  // The advice may spell the thumbprint with or without colons, so both are tried: "AB:CD" becomes
  // "ABCD".
  for (char ch : thumbprint) {
    if (ch != ':') bare.push_back(ch);
  }
  EXPECT_TRUE(c->failure->find(thumbprint) != std::string::npos || c->failure->find(bare) != std::string::npos)
      << *c->failure;

  // A server of its own, whose certificate this run has not trusted.
  UaServer other({"--policies", "None,Basic256Sha256", "--reject-unknown-certs"});
  ASSERT_TRUE(other.ready());
  const ConnId rejected =
      run.connect("rejected", other.url(), SecurityPolicy::Basic256Sha256, SecurityMode::SignAndEncrypt);
  // The rejection answers a pending question about the certificate, so it is sent only after the
  // connection is seen waiting for trust.
  ASSERT_TRUE(run.wait_for("rejected", [](const LiveConnection& c) { return c.state == StateCode::Untrusted; }));
  run.link.engine.send(cmd::RejectCertificate{rejected});
  ASSERT_TRUE(run.wait_for("rejected", [](const LiveConnection& c) { return c.state == StateCode::Rejected; }));
  EXPECT_EQ(run.find("rejected")->state_label, "Rejected");
  EXPECT_EQ(run.find("rejected")->failure_category, FailureClass::CertificateRejected);
}

}  // namespace
}  // namespace opc::ui
