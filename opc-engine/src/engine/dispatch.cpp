// dispatch_command: one named handler per engine-level command, and the forward of the commands
// a connection's session task carries out; a command that is neither does not compile.
#include <asio/co_spawn.hpp>

#include <concepts>
#include <thread>
#include <type_traits>

#include <fmt/format.h>

#include "engine/engine.hpp"
#include "korv/thread.hpp"
#include "opc/pki/certificate_files.hpp"
#include "opc/recording/registry.hpp"

namespace opc {

// Commands are routed by their type: the visitor either handles one itself, starts an engine-level
// task for it, or moves it into the queue of the connection it names. Short work runs inline,
// while longer jobs become tasks held in the engine's task set. Failures are not returned to the
// poster; they go into the shared state as engine errors, and as a failed result where the command
// carries a request id.
void fail_undeliverable(EngineShared& shared, ConnId conn, const OpcEngineCommand& command, std::string_view reason) {
  std::string text = fmt::format("{}: {}", reason, conn_text(conn));
  // A command with a request id also gets a stored failure, so whoever waits for that id sees an
  // end. The text is copied here because the error report below takes it by move.
  if (auto request = command_request(command))
    store_result(shared, *request, conn, OutcomeFailed{{text, std::nullopt}});
  report_engine_error(shared, conn, {std::move(text), std::nullopt});
}

namespace {

void engine_error(Engine& e, std::optional<ConnId> conn, std::string text) {
  report_engine_error(*e.shared, conn, {std::move(text), std::nullopt});
}

// True when C is exactly one of the listed types; an empty list gives false.
template <class C, class... Listed>
constexpr bool listed_v = (std::is_same_v<C, Listed> || ...);

// The commands a connection's session task carries out; the engine forwards them unchanged. Every
// other command has its own handler below, so a command that is neither listed nor handled does
// not compile.
template <class C>
concept session_command = std::same_as<decltype(C::conn), ConnId> &&
    listed_v<C, cmd::Disconnect, cmd::Browse, cmd::BrowseNodes, cmd::Read, cmd::BrowseReferences,
             cmd::CreateSubscription, cmd::AddItems, cmd::RemoveItems, cmd::ModifyItems, cmd::ModifySubscription,
             cmd::DeleteSubscription, cmd::SetPublishing, cmd::Write, cmd::Call, cmd::ReadMethodArguments,
             cmd::HistoryReadRaw, cmd::HistoryReadProcessed, cmd::HistoryReadNext, cmd::HistoryRelease,
             cmd::TrustCertificate, cmd::RejectCertificate, cmd::CreateEventSubscription, cmd::ConditionRefresh,
             cmd::Acknowledge, cmd::Confirm>;

// Both members are references: `whole` is the same variant that is being visited, so each
// handler's `c` refers to an object inside it. Moving from one empties the other.
struct Dispatch {
  Engine& e;
  OpcEngineCommand& whole;

  void operator()(cmd::Connect& c) { handle_connect(e, c.conn, std::move(c.profile), true); }
  // Same path as Connect, but with persist_trust false. A certificate trusted during the test can
  // be saved afterwards with PersistTestTrust.
  void operator()(cmd::TestConnect& c) { handle_connect(e, c.conn, std::move(c.profile), false); }

  void operator()(cmd::PersistTestTrust& c) {
    const std::string thumbprint = normalise_thumbprint(c.thumbprint_sha1);
    std::optional<InspectedCertificate> certificate;
    {
      // The lock covers only the lookup and the removal; the file is written after it is released,
      // so a slow disk does not hold up others that need the map. As the entry is taken out, a
      // second command for the same thumbprint ends in the error below.
      std::lock_guard lock(e.pki->test_trusts_mutex);
      if (auto it = e.pki->test_trusts.find(thumbprint); it != e.pki->test_trusts.end()) {
        certificate = std::move(it->second);
        e.pki->test_trusts.erase(it);
      }
    }
    if (!certificate)
      return engine_error(e, std::nullopt,
                          fmt::format("no certificate with thumbprint {} was trusted during a test", thumbprint));
    if (auto saved = save_trusted_certificate(e.pki->root, *certificate); !saved)
      engine_error(e, std::nullopt, "the certificate was not saved to the trusted folder: " + saved.error());
  }

  void operator()(cmd::GetEndpoints& c) {
    ClientIdentity identity = client_identity(*e.pki);
    // Copied out under the model's read access, because the task runs later; empty when there is
    // no own certificate.
    std::string thumbprint = e.shared->read(
        [](const EngineModel& m) { return m.own_certificate ? m.own_certificate->sha1_thumbprint : std::string(); });
    if (!e.task_bodies || !e.task_bodies->get_endpoints) {
      // Discovery belongs to no connection, so the result is filed under ConnId 0 and found by its
      // request id.
      store_result(*e.shared, c.request, ConnId{0},
                   OutcomeFailed{{"endpoint discovery is not available in this build", std::nullopt}});
      return;
    }
    e.tasks.add(
        spawn_task(e.io, e.task_bodies->get_endpoints(GetEndpointsArgs{
                             e.shared, std::move(identity), std::move(thumbprint), std::move(c.url), c.request})));
  }

  void operator()(cmd::ForgetRejected& c) {
    const std::string thumbprint = normalise_thumbprint(c.thumbprint_sha1);
    int deleted = 0;
    // Files are matched by the hash of their content, not by file name, and the loop goes on after
    // a hit: three copies of one certificate are all deleted.
    for (const auto& file : certificate_files(rejected_certs_dir(e.pki->root))) {
      if (sha1_hex(file.der) != thumbprint) continue;
      std::error_code ec;
      // remove returns false without an error when the file is already gone, so only files deleted
      // here are counted.
      if (std::filesystem::remove(file.path, ec) && !ec) ++deleted;
    }
    if (deleted == 0)
      engine_error(e, std::nullopt, fmt::format("no rejected certificate with thumbprint {}", thumbprint));
  }

  void operator()(cmd::RenewOwnCertificate&) {
    e.tasks.add(spawn_task(e.io, renew_own_certificate(e.blocking, e.shared, e.pki)));
  }

  void operator()(cmd::SetSimFault& c) {
    const char* id = sim_fault_id(c.fault);
    // This check comes before the one for an unknown fault, so the message must cope with a null
    // id. With a simulator attached, an unknown fault is ignored silently.
    if (!e.simulator)
      return engine_error(e, std::nullopt,
                          fmt::format("no simulator is attached, so {} was not changed", id ? id : "that fault"));
    if (!id) return;
    switch_fault(*e.simulator, c.fault, c.enabled);
  }

  void operator()(cmd::AttachSimulator& c) {
    if (!c.control) return;
    // The mirror task gets its own shared pointer first; the move on the next line leaves
    // c.control empty.
    e.tasks.add(spawn_task(e.io, mirror_simulator_status(e.shared, c.control)));
    e.simulator = std::move(c.control);
  }

  void operator()(cmd::StartRecording& c) { start_recording(e.shared, c); }
  void operator()(cmd::StopRecording& c) { stop_recording(*e.shared, c.conn); }

  // The commands of session_command go to their connection's session task.
  template <session_command C>
  void operator()(C& c) {
    // The id is read from `c` while the command is still intact.
    auto it = e.connections.find(c.conn);
    if (it == e.connections.end()) return fail_undeliverable(*e.shared, c.conn, whole, "unknown connection");
    // Either sign is enough: the queue may be closed while the task is still winding down, or the
    // task may have ended.
    if (it->second.commands->closed() || it->second.task->finished)
      return fail_undeliverable(*e.shared, c.conn, whole, "the connection is closed");
    // This empties the object `c` refers to, so nothing may use `c` after it.
    it->second.commands->send(std::move(whole));
  }
};

}  // namespace

// The command is a by-value parameter visited as an lvalue, so handlers get mutable references and
// may move its parts out. Finished tasks are cleared on each dispatch, which keeps the set from
// growing with every discovery or renewal.
void dispatch_command(Engine& engine, OpcEngineCommand command) {
  engine.tasks.remove_finished();
  std::visit(Dispatch{engine, command}, command);
}

}  // namespace opc
