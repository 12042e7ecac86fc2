// The New or Edit connection dialog.
#include "dialogs/connection_dialog.hpp"

#include <chrono>
#include <source_location>

#include <imgui.h>

#include "dialogs/connection_test.hpp"
#include "dialogs/newconn/form.hpp"
#include "dialogs/newconn/guard.hpp"
#include "dialogs/newconn/profile_from_form.hpp"
#include "dialogs/rows.hpp"
#include "korv/text/unicode.hpp"
#include "module/mqtt_module.hpp"
#include "store/secret_removal.hpp"
#include "store/connection_id.hpp"
#include "views/common/glyph.hpp"
#include "views/page_key.hpp"
#include "store/broker_url.hpp"
#include "vantry/buttons.hpp"
#include "vantry/dialog.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/text.hpp"

namespace mqtt::ui {
namespace {

using namespace std::chrono_literals;
namespace cmd = mqtt::engine::cmd;

// Shows the connection form, runs its connection test and saves the form as a profile. In each
// frame connection_dialog first polls a running test, then draws; the buttons only set local
// flags, which are acted on after drawing. start_test leaves a TestRunning in form.test, and
// poll_test later replaces it with the outcome and removes the test's session from the engine.
// save_connection_form updates profiles, passwords and the certificate cache through the module
// and queues its notices there. A false result from connection_dialog means the dialog is to
// close.
korv::WorkbenchRequest toast(std::string title, std::string detail, std::string glyph) {
  return korv::request::Notice{std::move(title), std::move(detail), std::move(glyph), korv::ToastKind::by_glyph};
}

// Returns a clone, so callers keep the old profile even while the stored one is replaced. A new
// connection, or an edited id that is no longer stored, gives none.
std::optional<MqttProfile> edited_profile(const MqttConnectionForm& form, const MqttModule& m) {
  if (!form.editing) return std::nullopt;
  const MqttProfile* p = find_profile_by_id(m.profiles(), *form.editing);
  return p ? std::optional<MqttProfile>(clone_connection_profile(*p)) : std::nullopt;
}

// The password a test sends: the typed one, else the one saved for the connection being
// edited while the URL still names its host and port, else none.
std::optional<mqtt::engine::SecretBytes> test_password(const MqttConnectionForm& form, const MqttProfile* edited,
                                                      const MqttModule& m) {
  switch (password_source(form, edited)) {
    case PasswordSource::typed: return mqtt::engine::SecretBytes(form.texts.password);
    // form.editing is dereferenced unchecked, so password_source must answer saved only for a form
    // that edits a connection. If the session holds no password for it, the test runs without one.
    case PasswordSource::saved:
      if (auto it = m.session_passwords().find(*form.editing); it != m.session_passwords().end()) return it->second;
      return std::nullopt;
    case PasswordSource::none: break;
  }
  return std::nullopt;
}

void start_test(MqttConnectionForm& form, MqttModule& m) {
  // Without an engine the test fails at once, using no ticket and sending no command.
  if (!m.engine()) {
    form.test = TestFailed{"Not connected", m.engine_error().value_or("")};
    return;
  }
  const auto edited = edited_profile(form, m);
  // base points into the local edited, which has to live until the test has been started.
  const MqttProfile* base = edited ? &*edited : nullptr;
  TestStart started = connection_test_start(form, base, test_password(form, base, m), m.next_ticket(), m.now_ms());
  // The counter moves on only if the start used the ticket it was given.
  if (started.ticket_used) ++m.next_ticket();
  form.test = std::move(started.state);
  if (started.command) m.send(std::move(*started.command));
}

void poll_test(MqttConnectionForm& form, MqttModule& m, korv::Gui& gui) {
  const auto* running = form.test ? std::get_if<TestRunning>(&*form.test) : nullptr;
  if (!running) return;
  std::optional<ConnectionTestState> outcome = m.read([&](const mqtt::engine::MqttSharedModel& model) {
    return connection_test_poll(*running, mqtt::engine::find_session_by_id(model.sessions, running->session), m.now_ms());
  });
  // No outcome yet means the test is still running. The repaint request brings another frame even
  // without user input; otherwise nothing would poll the test again.
  if (!outcome) {
    gui.repaint_after(100ms, std::source_location::current());
    return;
  }
  // running points into form.test, so the session name must be copied before the assignment
  // destroys it.
  std::string session = running->session;
  form.test = std::move(*outcome);
  m.send(cmd::Remove{std::move(session)});
}

// Cache keys begin with the connection id, so this drops each entry of that connection and a save
// leaves none from the earlier settings.
void forget_certificates(ClientCertCache& cache, const std::string& id) {
  std::erase_if(cache, [&](const auto& entry) { return entry.first.first == id; });
}

}  // namespace

bool save_connection_form(MqttConnectionForm& form, MqttModule& m, SaveAction action) {
  const auto edited = edited_profile(form, m);
  const MqttProfile* base = edited ? &*edited : nullptr;
  // An edit keeps its id, so the stored profile is replaced and the password key stays the same
  // even if the name changes. A new id is made from the trimmed name and must differ from the
  // shell's connection ids as well as the module's.
  const std::string id = form.editing ? *form.editing
                                      : unique_connection_id(m.profiles(), korv::text::trim_white_space(form.texts.name),
                                                             m.shell_connection_ids());
  const PasswordSource password = password_source(form, base);
  MqttProfile profile = profile_from_form(form, id, base);
  // The typed password enters the session map before connect_profile runs below. Storing it
  // lastingly is left to a job; without a job channel it stays in memory only.
  if (password == PasswordSource::typed) {
    m.session_passwords().insert_or_assign(id, mqtt::engine::SecretBytes(form.texts.password));
    if (m.job_tx()) m.job_tx()->send(save_password_job(m.result_tx(), password_key(id), form.texts.password));
  }
  forget_certificates(m.client_cert_cache(), id);
  // Both are copied here because profile is moved from below and the closing notice still needs
  // them.
  const std::string name = profile.name;
  const std::string url = profile.url;
  auto slot = std::find_if(m.profiles().begin(), m.profiles().end(), [&](const MqttProfile& p) { return p.id == id; });
  if (slot != m.profiles().end()) *slot = std::move(profile);
  else m.profiles().push_back(std::move(profile));
  auto& requests = m.pending_requests();
  // A failed write skips the reveal, the connect and the "saved" notice, and the false result
  // keeps the dialog open.
  if (auto written = m.save_profiles(); !written) {
    requests.push_back(toast("Not saved", written.error(), MQ_GLYPH("circle-x")));
    return false;
  }
  // An edit that points the connection at another host or port takes no saved password along.
  if (form.editing && password == PasswordSource::none) {
    m.session_passwords().erase(id);
    if (m.job_tx()) m.job_tx()->send(remove_saved_secrets_job(m.result_tx(), {password_key(id)}));
  }
  requests.push_back(korv::request::RevealConnection{id});
  if (action == SaveAction::save_and_connect) {
    m.auto_connect_ids().insert(id);
    // A failed connect does not undo the save: it adds a notice, opens no tab, and the method
    // still returns true.
    if (auto connected = m.connect_profile(id); !connected) push_connect_notice(requests, connected.error());
    else requests.push_back(korv::request::OpenTab{mqtt_page_key(PageKind::session, id)});
  }
  requests.push_back(toast(name + " saved", action == SaveAction::save_and_connect ? "Connecting to " + url : "Not connected",
                           MQ_GLYPH("check-circle-2")));
  return true;
}

bool connection_dialog(MqttConnectionForm& form, MqttModule& m, korv::DrawArea area, korv::Gui& gui) {
  // Polling comes first so that this frame already shows the outcome and the running flag below is
  // current.
  poll_test(form, m, gui);
  const auto sections = form_sections(form);
  const std::optional<std::string> invalid = validate_connection_form(form);
  // A refusal here blocks only "Save and connect". An invalid form blocks Test and both save
  // buttons.
  const std::optional<GuardRefusal> guard = send_guard(form);
  const vantry::Palette pal = vantry::kit_theme();
  const bool running = form.test && std::holds_alternative<TestRunning>(*form.test);

  // The drawing callbacks write to these by reference; they are read once the dialog has been
  // drawn.
  korv::ProtocolKind switch_to = korv::no_kind;
  std::optional<SaveAction> action;
  bool cancel = false, test = false, close_clicked = false;
  vantry::DialogSettings settings;
  settings.id = "mq-connection";
  settings.title = form.editing ? "Edit connection" : "New connection";
  settings.width = dialog_width(820);
  const vantry::ModalResponse response = vantry::kit_dialog(
      settings, close_clicked,
      [&] {
        connection_form_show(area, sections, form, pal, switch_to, m.sites());
        vantry::KitButton test_button;
        test_button.label = "Test";
        test_button.glyph = MQ_GLYPH("plug");
        // A second test would overwrite form.test and lose the session name needed to remove the
        // first one.
        test_button.enabled = !invalid && !running;
        if (vantry::kit_button(test_button).clicked && test_button.enabled) test = true;
        ImGui::SameLine(0, 12);
        // A validation message takes the place of an earlier test result.
        if (invalid) {
          const vantry::Galley g = vantry::kit_layout_plain(*invalid, vantry::proportional(12), pal[vantry::Role::danger]);
          const vantry::Response r = vantry::kit_allocate(g.size, 0, vantry::Sense::hover);
          vantry::paint_galley(vantry::Painter::window(), r.rect.Min, g);
        } else if (form.test) {
          connection_test_display(*form.test, pal);
        } else {
          // With nothing to show beside the button, this ends the line that SameLine kept open.
          ImGui::NewLine();
        }
      },
      [&] {
        vantry::KitButton connect;
        connect.label = "Save and connect";
        connect.kind = vantry::ButtonKind::primary;
        connect.enabled = !invalid && !guard;
        if (vantry::kit_button(connect).clicked && connect.enabled) action = SaveAction::save_and_connect;
        ImGui::SameLine();
        vantry::KitButton save;
        save.label = "Save";
        save.enabled = !invalid;
        if (vantry::kit_button(save).clicked && save.enabled) action = SaveAction::save;
        ImGui::SameLine();
        if (cancel_button()) cancel = true;
      });

  if (test) start_test(form, m);
  bool keep = true;
  // Only a successful save closes the dialog; after a failed one the form keeps what was typed.
  if (action && save_connection_form(form, m, *action)) keep = false;
  // Choosing another protocol hands over to the shell and closes this dialog without saving the
  // form.
  if (switch_to != korv::no_kind) {
    m.pending_requests().push_back(korv::request::NewConnectionOf{switch_to});
    keep = false;
  }
  if (cancel || close_clicked || vantry::dialog_should_close(response)) keep = false;
  // No later frame will poll a test once the dialog is closed, so its session is removed here.
  // form.test is looked at afresh because a test may have been started in this very frame, after
  // running was computed.
  if (!keep && form.test)
    if (const auto* still = std::get_if<TestRunning>(&*form.test)) m.send(cmd::Remove{still->session});
  return keep;
}

}  // namespace mqtt::ui
