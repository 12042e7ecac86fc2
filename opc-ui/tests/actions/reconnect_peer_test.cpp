// A subscription made through the front end whose saved copy the session let go of, once the
// details pass listed its nodes: the server is killed and started again on the same port, and
// the items follow the new server's counters all the same.
#include <gtest/gtest.h>

#include <csignal>

#include "module_frames.hpp"
#include "korv_test/ua_peer.hpp"

namespace opc::ui {
namespace {

// The lowest value the subscription's items hold; none while one has no Double value.
std::optional<double> lowest_value(const EngineModel& m, ConnId conn, std::string_view name,
                                   const std::vector<LiveSessionSubscription>& subscriptions) {
  std::optional<SubId> sub;
  for (const LiveSessionSubscription& s : subscriptions)
    if (s.name == name) sub = s.sub;
  const ConnectionRecord* record = m.find(conn);
  const SubscriptionRecord* found = record != nullptr && sub ? record->find_subscription(*sub) : nullptr;
  if (found == nullptr || found->items.empty()) return std::nullopt;
  std::optional<double> lowest;
  for (const ItemRecord& item : found->items) {
    const std::optional<VariantValue> value = item.value.value;
    const WireValue* scalar = value ? value->as_scalar() : nullptr;
    const double* d = scalar != nullptr ? scalar->get_if<WireValue::Double>() : nullptr;
    if (d == nullptr) return std::nullopt;
    lowest = lowest ? std::min(*lowest, *d) : *d;
  }
  return lowest;
}

TEST(OpcuaActionsPeerReconnect, ASubscriptionWhoseSavedCopyWasLetGoIsMadeAgainOnTheRestartedServer) {
  korv_test::TempDir dir("opc-reconnect");
  const auto pki = dir / "server-pki";
  auto server = ua_peer::restart_server(korv_test::free_port(), pki, 1000);
  ASSERT_TRUE(server->ready()) << server->output();
  const int port = server->port();
  korv::MemorySecrets store;
  testing::ModuleFrames run;
  run.start(dir.path(), {}, store);
  ASSERT_TRUE(run.connect_saved("line1", "Counters", server->url()));
  const ConnId conn = run.conn_of("line1");

  action::CreateSubscription create;
  create.connection = std::string("line1");
  create.name = "Counters";
  create.publishing_ms = 100;
  for (int i = 0; i < 5; ++i) create.nodes.push_back(NodeId::string(2, "Count" + std::to_string(i)));
  run.run(create);
  auto lowest = [&] {
    return run.read([&](const EngineModel& m) {
      return lowest_value(m, conn, "Counters", run.module->link().sessions.at(0).subscriptions);
    });
  };
  ASSERT_TRUE(run.frames_until([&] {
    const SessionDrive* drive = run.module->session_drive(conn);
    return drive != nullptr && drive->phase == DetailsPhase::Done && drive->saved.empty() && lowest().has_value();
  })) << run.notices();
  EXPECT_LT(*lowest(), 2000.0);

  ::kill(server->pid(), SIGKILL);
  server.reset();
  server = ua_peer::restart_server(port, pki, 2000);
  ASSERT_TRUE(server->ready()) << server->output();
  EXPECT_TRUE(run.frames_until([&] { return lowest().value_or(0) >= 2000.0; }, std::chrono::seconds(90)))
      << "every item follows the restarted server's counters\n"
      << run.notices();
  run.stop();
}

}  // namespace
}  // namespace opc::ui
