// The New or Edit connection dialog.
#include "dialogs/newconn/connection_dialog.hpp"

#include <chrono>
#include <source_location>

#include <imgui.h>

#include "dialogs/newconn/connection_test.hpp"
#include "dialogs/newconn/form.hpp"
#include "dialogs/newconn/guard.hpp"
#include "dialogs/newconn/profile_form.hpp"
#include "dialogs/rows.hpp"
#include "mqtt/engine/queries.hpp"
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

// The password a test sends: the typed one, else the one saved for the connection being
// edited while the URL still names its host and port, else none.
std::optional<mqtt::engine::SecretBytes> test_password(const MqttConnectionForm& form, const MqttProfile* edited,
                                                      const std::map<std::string, mqtt::engine::SecretBytes>& passwords) {
  // The saved case dereferences form.editing, so password_source must answer saved only for a form
  // that edits a connection. If this run holds no password under that id, the test goes out
  // without one, just as for none.
  switch (password_source(form, edited)) {
    case PasswordSource::typed: return mqtt::engine::SecretBytes(form.texts.password);
    case PasswordSource::saved:
      if (auto it = passwords.find(*form.editing); it != passwords.end()) return it->second;
      return std::nullopt;
    case PasswordSource::none: break;
  }
  return std::nullopt;
}

}  // namespace

// Returns a clone, so the caller can keep using it whatever happens to the profile list. An id
// that is no longer in the list gives the same result as a new connection.
std::optional<MqttProfile> edited_profile(const MqttConnectionForm& form, const std::vector<MqttProfile>& profiles) {
  if (!form.editing) return std::nullopt;
  const MqttProfile* p = find_profile_by_id(profiles, *form.editing);
  return p ? std::optional<MqttProfile>(clone_connection_profile(*p)) : std::nullopt;
}

// Every path leaves form.test set, so the dialog has something to show at once: a failure, or the
// running state that poll_connection_test later settles. The context is passed as const, yet
// next_ticket is a reference and is advanced through it.
std::optional<mqtt::engine::MqttEngineCommand> start_connection_test(MqttConnectionForm& form, const ConnectionTestContext& c) {
  if (!c.engine) {
    form.test = TestFailed{"Not connected", c.engine_error.value_or("")};
    return std::nullopt;
  }
  const auto edited = edited_profile(form, c.profiles);
  // Points into edited, the local copy, which has to stay alive until connection_test_start has
  // returned.
  const MqttProfile* base = edited ? &*edited : nullptr;
  TestStart started = connection_test_start(form, base, test_password(form, base, c.passwords), c.next_ticket, c.now_ms);
  // Follows ticket_used and not the presence of a command: a form that passes the guard but yields
  // no session config uses up its ticket without sending anything. Session names are built from
  // the ticket, so a used one must not come round again.
  if (started.ticket_used) ++c.next_ticket;
  form.test = std::move(started.state);
  if (!started.command) return std::nullopt;
  return mqtt::engine::MqttEngineCommand(std::move(*started.command));
}

// Does nothing unless a test is running, so it can be called in every frame. A returned session
// name tells the caller to remove that session, and it is returned once, since the state is no
// longer TestRunning afterwards.
std::optional<std::string> poll_connection_test(MqttConnectionForm& form, const ModelReader& model, std::int64_t now_ms,
                                                korv::Gui& gui) {
  const auto* running = form.test ? std::get_if<TestRunning>(&*form.test) : nullptr;
  if (!running) return std::nullopt;
  // The record is looked at only inside the read call. The outcome comes back as a value with its
  // own texts and bytes, so nothing points into the shared model afterwards.
  std::optional<ConnectionTestState> outcome = model.read([&](const mqtt::engine::MqttSharedModel& m) {
    return connection_test_poll(*running, mqtt::engine::find_session_by_id(m.sessions, running->session), now_ms);
  });
  if (!outcome) {
    gui.repaint_after(100ms, std::source_location::current());
    return std::nullopt;
  }
  // running points into form.test, and the assignment below destroys that TestRunning. The name
  // must be copied out first.
  std::string session = running->session;
  form.test = std::move(*outcome);
  return session;
}

// The checks run once, before the form is drawn, so the buttons of a frame judge the form as it
// was at the frame's start and a field changed now counts from the next frame. Apart from edits to
// the form itself, nothing is carried out here: the clicks are only reported.
ConnectionDialogAsks connection_dialog(MqttConnectionForm& form, const std::vector<korv::Site>& sites, korv::DrawArea area) {
  const auto sections = form_sections(form);
  const std::optional<std::string> invalid = validate_connection_form(form);
  const std::optional<GuardRefusal> guard = send_guard(form);
  const vantry::Palette pal = vantry::kit_theme();
  const bool running = form.test && std::holds_alternative<TestRunning>(*form.test);

  ConnectionDialogAsks asks;
  bool cancel = false, close_clicked = false;
  vantry::DialogSettings settings;
  settings.id = "mq-connection";
  settings.title = form.editing ? "Edit connection" : "New connection";
  settings.width = dialog_width(820);
  const vantry::ModalResponse response = vantry::kit_dialog(
      settings, close_clicked,
      [&] {
        connection_form_show(area, sections, form, pal, asks.switch_to, sites);
        vantry::KitButton test_button;
        test_button.label = "Test";
        test_button.glyph = MQ_GLYPH("plug");
        // The guard is left out of this condition on purpose of display: a refused form can still
        // be tested, and connection_test_start then shows the refusal and its remedy as the test's
        // failure.
        test_button.enabled = !invalid && !running;
        if (vantry::kit_button(test_button).clicked && test_button.enabled) asks.test = true;
        ImGui::SameLine(0, 12);
        // A validation error takes the place of the last test result, which shows again once the
        // form is valid.
        if (invalid) {
          const vantry::Galley g = vantry::kit_layout_plain(*invalid, vantry::proportional(12), pal[vantry::Role::danger]);
          const vantry::Response r = vantry::kit_allocate(g.size, 0, vantry::Sense::hover);
          vantry::paint_galley(vantry::Painter::window(), r.rect.Min, g);
        } else if (form.test) {
          connection_test_display(*form.test, pal);
        } else {
          // Ends the row that SameLine kept open, so that what follows doesn't land beside the
          // button.
          ImGui::NewLine();
        }
      },
      [&] {
        vantry::KitButton connect;
        connect.label = "Save and connect";
        connect.kind = vantry::ButtonKind::primary;
        // Connecting would send what the guard refuses, so this button needs both checks to pass.
        // Plain "Save" needs only a valid form.
        connect.enabled = !invalid && !guard;
        if (vantry::kit_button(connect).clicked && connect.enabled) asks.save = SaveAction::save_and_connect;
        ImGui::SameLine();
        vantry::KitButton save;
        save.label = "Save";
        save.enabled = !invalid;
        if (vantry::kit_button(save).clicked && save.enabled) asks.save = SaveAction::save;
        ImGui::SameLine();
        if (cancel_button()) cancel = true;
      });

  // Set for Cancel, the close box and the dialog's own dismissal alike. Saving doesn't set it;
  // what follows a save is up to the caller.
  asks.close = cancel || close_clicked || vantry::dialog_should_close(response);
  return asks;
}

}  // namespace mqtt::ui
