// The module's side of the New or Edit connection dialog: a frame's test, save, protocol switch
// and close carried out, and saving the form (profile list, password, connect, toasts).
#include <algorithm>
#include <string>
#include <variant>

#include "dialogs/newconn/connection_test.hpp"
#include "dialogs/newconn/guard.hpp"
#include "dialogs/newconn/profile_form.hpp"
#include "korv/text/unicode.hpp"
#include "module/mqtt_module.hpp"
#include "store/connection_id.hpp"
#include "store/secret_removal.hpp"
#include "views/common/glyph.hpp"
#include "views/page_key.hpp"

namespace mqtt::ui {
namespace {

namespace cmd = mqtt::engine::cmd;

korv::WorkbenchRequest toast(std::string title, std::string detail, std::string glyph) {
  return korv::request::Notice{std::move(title), std::move(detail), std::move(glyph), korv::ToastKind::by_glyph};
}

// Drops the entry whatever its source, so a certificate renewed under the same path is read again
// after a save.
void forget_certificates(ClientCertCache& cache, const std::string& id) {
  std::erase_if(cache, [&](const auto& entry) { return entry.first.first == id; });
}

}  // namespace

// Runs once a frame: settles a finished test, draws the dialog, then carries out what it asked
// for. Returns false when the dialog is to close. A test that has settled has its session removed
// from the engine first.
bool MqttModule::connection_dialog_frame(MqttConnectionForm& form, korv::DrawArea area, korv::Gui& gui) {
  if (auto settled = poll_connection_test(form, reader(), now_ms_, gui)) send(cmd::Remove{std::move(*settled)});
  const ConnectionDialogAsks asks = connection_dialog(form, sites_, area);
  if (asks.test) {
    const ConnectionTestContext test{profiles_, session_passwords_, engine_ != nullptr, engine_error_, next_ticket_, now_ms_};
    if (auto command = start_connection_test(form, test)) send(std::move(*command));
  }
  bool keep = true;
  // A save that fails leaves the dialog open with its form, so the user can try again.
  if (asks.save && save_connection_form(form, *asks.save)) keep = false;
  if (asks.switch_to != korv::no_kind) {
    pending_requests_.push_back(korv::request::NewConnectionOf{asks.switch_to});
    keep = false;
  }
  if (asks.close) keep = false;
  // A closing dialog will not poll its test again, so the session of a test still running is
  // removed here.
  if (!keep && form.test)
    if (const auto* still = std::get_if<TestRunning>(&*form.test)) send(cmd::Remove{still->session});
  return keep;
}

// Returns true once the profile list is written, even if the connection attempt that follows
// fails. The password's source is settled first, against the profile as it was before the edit,
// because the list entry is overwritten further down.
bool MqttModule::save_connection_form(MqttConnectionForm& form, SaveAction action) {
  const auto edited = edited_profile(form, profiles_);
  const MqttProfile* base = edited ? &*edited : nullptr;
  // An edit keeps its id, which the password key, the certificate cache and the page keys are
  // built on. A new connection derives one from the trimmed name, given the ids already in use
  // here and in the shell.
  const std::string id = form.editing ? *form.editing
                                      : unique_connection_id(profiles_, korv::text::trim_white_space(form.texts.name),
                                                             shell_connection_ids_);
  const PasswordSource password = password_source(form, base);
  MqttProfile profile = profile_from_form(form, id, base);
  // The typed password is held in memory at once; storing it is left to a job, and without a job
  // channel it stays in memory only.
  if (password == PasswordSource::typed) {
    session_passwords_.insert_or_assign(id, mqtt::engine::SecretBytes(form.texts.password));
    if (job_tx_) job_tx_->send(save_password_job(result_tx_, password_key(id), form.texts.password));
  }
  forget_certificates(client_cert_cache_, id);
  // Copied now because the profile is moved into the list before the toast needs them.
  const std::string name = profile.name;
  const std::string url = profile.url;
  // An edited profile is replaced in place, so it keeps its position in the list.
  auto slot = std::find_if(profiles_.begin(), profiles_.end(), [&](const MqttProfile& p) { return p.id == id; });
  if (slot != profiles_.end()) *slot = std::move(profile);
  else profiles_.push_back(std::move(profile));
  auto& requests = pending_requests_;
  // A failed write stops here, before any saved password is removed and before the connection is
  // revealed or opened.
  if (auto written = save_profiles(); !written) {
    requests.push_back(toast("Not saved", written.error(), MQ_GLYPH("circle-x")));
    return false;
  }
  // An edit that points the connection at another host or port takes no saved password along.
  if (form.editing && password == PasswordSource::none) {
    session_passwords_.erase(id);
    if (job_tx_) job_tx_->send(remove_saved_secrets_job(result_tx_, {password_key(id)}));
  }
  requests.push_back(korv::request::RevealConnection{id});
  if (action == SaveAction::save_and_connect) {
    auto_connect_ids_.insert(id);
    // The session page opens only when connecting was accepted; otherwise a notice carries the
    // error and the save still stands.
    if (auto connected = connect_profile(id); !connected) push_connect_notice(requests, connected.error());
    else requests.push_back(korv::request::OpenTab{mqtt_page_key(PageKind::session, id)});
  }
  requests.push_back(toast(name + " saved", action == SaveAction::save_and_connect ? "Connecting to " + url : "Not connected",
                           MQ_GLYPH("check-circle-2")));
  return true;
}

}  // namespace mqtt::ui
