/*
 * Carries the editor's requests to the engine, the secret worker or the host's hooks, and gives a
 * neutral answer where one of them is absent. Engine ids are default-constructed while the engine
 * is stopped, and an unset hook does nothing or reports nothing, except that connecting then
 * returns an error text.
 */
#include "dialogs/new_conn/live_port.hpp"

namespace opc::ui {

bool LinkEditorPort::engine_running() const { return link_.engine.running(); }

RequestId LinkEditorPort::new_request() {
  return link_.engine.running() ? link_.engine.handle()->ids()->new_request() : RequestId{};
}

ConnId LinkEditorPort::new_conn() { return link_.engine.running() ? link_.engine.handle()->ids()->new_conn() : ConnId{}; }

void LinkEditorPort::post(OpcEngineCommand command) {
  link_.engine.send(std::move(command));
}

// Without a state the reader is not called at all, so whatever it fills in must have a sensible
// value beforehand.
void LinkEditorPort::read(const std::function<void(const EngineModel&)>& reader) const {
  if (!link_.engine.state()) return;
  link_.engine.state()->read([&](const EngineModel& model, std::uint64_t) { reader(model); });
}

void LinkEditorPort::post_secret_job(SecretJob job) {
  if (link_.store.secrets) run_secret_job(link_.store.secrets, std::move(job));
}

void LinkEditorPort::record_test(ConnId conn, std::optional<std::string> saved_id) {
  if (hooks_.record_test) hooks_.record_test(conn, std::move(saved_id));
}

std::function<void(ConnId)> LinkEditorPort::test_ender() {
  // Captures the link rather than this port, so the callable may outlive the port but not the
  // link. Whether the engine runs is asked at the time of the call, since it may have stopped
  // since.
  return [link = &link_](ConnId conn) {
    if (link->engine.running()) link->engine.send(cmd::Disconnect{conn});
  };
}

std::optional<std::string> LinkEditorPort::test_thumbprint(ConnId conn) const {
  return hooks_.test_thumbprint ? hooks_.test_thumbprint(conn) : std::nullopt;
}

std::optional<std::string> LinkEditorPort::connect_saved(const std::string& id) {
  // An empty result means success, so a missing hook has to answer with a text.
  if (!hooks_.connect_saved) return std::string("The engine is not running.");
  return hooks_.connect_saved(id);
}

bool LinkEditorPort::connection_open(const std::string& id) const {
  return hooks_.connection_open && hooks_.connection_open(id);
}

void LinkEditorPort::reveal_connection(const std::string& id) {
  if (hooks_.reveal) hooks_.reveal(id);
}

void LinkEditorPort::notice(std::string title, std::string detail, std::string_view glyph) {
  if (hooks_.notice) hooks_.notice(std::move(title), std::move(detail), glyph);
}

}  // namespace opc::ui
