/*
 * Connects and disconnects saved connections and the bench simulator by posting commands to the
 * engine, while keeping the link's sessions and the map of drives in step. connect_saved first
 * settles whether there is anything to do, then posts a complete profile or starts a pending
 * connect when a secret is needed, and last replaces the session and its drive. The engine is
 * reached through the functions that connection_engine_of fills in. The link's change counter goes
 * up with each connect or disconnect carried out.
 */
#include "model/connect.hpp"

#include <algorithm>

#include "opc/engine/handle.hpp"
#include "opc/engine/shared.hpp"
#include "actions/bench_connects.hpp"
#include "model/live_link.hpp"
#include "store/engine_settings.hpp"

namespace opc::ui {
namespace {

constexpr std::string_view bench_id = "uasim";

SavedItem bench_item(std::string label, std::string identifier, double sampling_ms, std::uint32_t queue_size) {
  SavedItem item;
  item.label = std::move(label);
  item.node = NodeId::string(2, std::move(identifier));
  item.sampling_ms = sampling_ms;
  item.queue_size = queue_size;
  return item;
}

// In any other state the connection is up or still busy, and connect_saved leaves it alone.
bool reusable(std::uint32_t state) { return state == state_failed || state == state_closed; }

}  // namespace

ConnectionEngine connection_engine_of(LiveLink& link) {
  ConnectionEngine engine;
  if (!link.engine.running()) return engine;
  // post and new_conn keep this plain pointer, so they may be called only while the engine's
  // handle lives. state_of shares ownership of the state it reads.
  OpcEngineHandle* handle = link.engine.handle().get();
  engine.post = [handle](OpcEngineCommand c) { handle->post(std::move(c)); };
  engine.new_conn = [handle] { return handle->ids()->new_conn(); };
  std::shared_ptr<EngineShared> shared = link.engine.state();
  engine.state_of = [shared](ConnId conn) -> std::optional<std::uint32_t> {
    if (!shared) return std::nullopt;
    return shared->read([&](const EngineModel& model, std::uint64_t) -> std::optional<std::uint32_t> {
      const ConnectionRecord* record = model.find(conn);
      if (record == nullptr) return std::nullopt;
      return record->state;
    });
  };
  return engine;
}

// The operator's password goes into the profile only together with signing and encryption; without
// security the login is anonymous and the password is not used.
ConnectionProfile bench_profile(std::string_view url, bool secured, std::string_view operator_password) {
  ConnectionProfile p;
  p.name = "OPC UA simulator";
  p.endpoint_url = std::string(url);
  if (secured) {
    p.policy = SecurityPolicy::Basic256Sha256;
    p.mode = SecurityMode::SignAndEncrypt;
    p.identity = LoginUserName{"operator", std::string(operator_password)};
  } else {
    p.policy = SecurityPolicy::None;
    p.mode = SecurityMode::None;
    p.identity = LoginAnonymous{};
  }
  p.keep_typed_host = true;
  p.advanced = AdvancedSettings{};
  p.advanced.session_timeout_ms = 60000;
  p.advanced.request_timeout_ms = 60000;
  p.advanced.publishing_ms = 1000;
  // At a publishing interval of 1000 ms, 10 quiet cycles bring a keep-alive after about 10 s, and
  // 100 cycles without a publish request end the subscription after about 100 s. OPC UA wants the
  // lifetime count to be at least three times the keep-alive count.
  p.advanced.keep_alive_count = 10;
  p.advanced.lifetime_count = 100;
  p.advanced.max_message_size = 16777216;
  p.advanced.channel_lifetime_ms = 60000;
  p.advanced.reconnect_initial_ms = 1000;
  p.advanced.reconnect_max_ms = 30000;
  return p;
}

std::vector<SavedSubscription> bench_subscriptions() {
  SavedSubscription intake;
  intake.name = "Intake overview";
  intake.publishing_ms = 500;
  const std::pair<const char*, const char*> intake_items[] = {
      {"Speed", "Intake.P101.Speed"},
      {"MotorCurrent", "Intake.P101.MotorCurrent"},
      {"Running", "Intake.P101.Running"},
      {"FaultCode", "Intake.P101.FaultCode"},
      {"SpeedSetpoint", "Intake.P101.SpeedSetpoint"},
      {"DifferentialPressure", "Filtration.F201.DifferentialPressure"},
      {"Turbidity", "Filtration.F201.Turbidity"},
      {"Turbidity", "Filtration.F202.Turbidity"},
      {"ChlorineResidual", "Dosing.ChlorineResidual"},
      {"DosingSetpoint", "Dosing.DosingSetpoint"},
      {"Level", "Storage.T301.Level"},
      {"OutletFlow", "Devices.RTU7.OutletFlow"},
  };
  // In OPC UA a sampling interval of -1 asks for the subscription's publishing interval, here 500
  // ms.
  for (const auto& [label, identifier] : intake_items) intake.items.push_back(bench_item(label, identifier, -1, 2));

  SavedSubscription fast;
  fast.name = "Fast trend";
  fast.publishing_ms = 100;
  // Sampling at 50 ms under a 100 ms publishing interval gives two values a cycle, so a queue of 4
  // holds two cycles of them.
  fast.items.push_back(bench_item("MotorCurrent", "Intake.P101.MotorCurrent", 50, 4));
  fast.items.push_back(bench_item("Speed", "Intake.P101.Speed", -1, 2));
  fast.items.push_back(bench_item("Level", "Storage.T301.Level", -1, 2));
  return {std::move(intake), std::move(fast)};
}

// Every refusal comes before a connection id is drawn or anything is changed, so an error leaves
// the sessions and drives as they were. Success can also mean that nothing had to be done.
std::expected<void, std::string> connect_saved(LiveLink& link, const ConnectionEngine& engine,
                                               std::map<std::uint32_t, SessionDrive>& drives, const BenchLogin& bench,
                                               const std::string& id) {
  if (!engine.running()) return std::unexpected(std::string(engine_not_running_text));
  const bool pending = std::any_of(link.pending_connects.begin(), link.pending_connects.end(),
                                   [&](const PendingConnect& p) { return p.connection_id == id; });
  if (pending) return {};

  auto entry = std::find_if(link.sessions.begin(), link.sessions.end(),
                            [&](const LiveSession& s) { return s.profile_id == id; });
  std::optional<ConnId> reused;
  if (entry != link.sessions.end()) {
    // Three cases follow. A known state that is neither failed nor closed ends the call; a failed
    // or closed one has its id used again; and when the engine has no record, a new id is drawn
    // and the old entry is overwritten.
    const std::optional<std::uint32_t> state = engine.state_of ? engine.state_of(entry->conn) : std::nullopt;
    if (state && !reusable(*state)) return {};
    if (state) reused = entry->conn;
  }

  std::optional<ConnectionProfile> ready;
  const Profile* saved = nullptr;
  std::optional<SecretKind> secret;
  if (id == bench_id) {
    if (!link.bench_endpoint) return std::unexpected(std::string(bench_not_up_text));
    ready = bench_profile(*link.bench_endpoint, link.bench_security, bench.operator_password);
  } else {
    auto profile = std::find_if(link.store.profiles.begin(), link.store.profiles.end(),
                                [&](const Profile& p) { return p.id == id; });
    if (profile == link.store.profiles.end()) return std::unexpected(std::string(not_saved_text));
    // This points into the store's list, so the profiles must not be added to or removed before
    // start_pending_connect has used it.
    saved = &*profile;
    // Exactly one of `ready` and `secret` is set after this block, and the dereferences below
    // depend on it.
    if (std::holds_alternative<UserNameLogin>(profile->login)) {
      secret = SecretKind::Password;
    } else if (std::holds_alternative<CertificateLogin>(profile->login)) {
      secret = SecretKind::KeyPassphrase;
    } else {
      auto settings = policy_from_name(*profile, {}, {});
      if (!settings) return std::unexpected(settings.error());
      ready = std::move(*settings);
    }
  }

  const ConnId conn = reused ? *reused : engine.new_conn();
  if (ready) {
    engine.post(cmd::Connect{conn, std::move(*ready)});
  } else {
    start_pending_connect(link, conn, *saved, *secret);
  }

  LiveSession session;
  session.conn = conn;
  session.profile_id = id;
  if (id == bench_id) session.guard = bench.guard;
  SessionDrive drive;
  if (id == bench_id) drive.saved = bench_subscriptions();
  if (entry != link.sessions.end()) {
    // The old drive goes first, while the entry still holds its old id. With 3 replaced by 7,
    // drive 3 would otherwise stay in the map with no session.
    drives.erase(entry->conn.value);
    *entry = std::move(session);
  } else {
    link.sessions.push_back(std::move(session));
  }
  drives.insert_or_assign(conn.value, std::move(drive));
  ++link.change_counter;
  return {};
}

// A pending connect is dropped even when the engine is not running. The session entry stays in the
// list, which lets a later connect find it and use its id again once the engine reports it closed.
void disconnect_connection(LiveLink& link, const ConnectionEngine& engine, std::string_view id) {
  std::erase_if(link.pending_connects, [&](const PendingConnect& p) { return p.connection_id == id; });
  auto entry = std::find_if(link.sessions.begin(), link.sessions.end(),
                            [&](const LiveSession& s) { return s.profile_id == id; });
  if (entry == link.sessions.end() || !engine.running()) return;
  engine.post(cmd::Disconnect{entry->conn});
  ++link.change_counter;
}

// The id alone does not show that the session is up, since entries stay listed after a disconnect.
// The fixture is tested first, so its text is given whether or not an engine runs.
std::expected<ConnId, std::string> session_for_server(const LiveLink& link, bool fixture, const ConnectionEngine& engine,
                                                      std::string_view id) {
  if (fixture) return std::unexpected(std::string(fixture_no_session_text));
  if (!engine.running()) return std::unexpected(std::string(engine_not_running_text));
  auto entry = std::find_if(link.sessions.begin(), link.sessions.end(),
                            [&](const LiveSession& s) { return s.profile_id == id; });
  if (entry == link.sessions.end()) return std::unexpected(std::string(no_connection_text));
  return entry->conn;
}

}  // namespace opc::ui
