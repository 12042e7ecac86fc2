/*
 * Runs one frame of the connection editor and keeps the small state changes around it. The frame
 * first takes the answers that have come (save, secrets, endpoints, test, file pick) into
 * EditorWork, then draws the window, and last carries out the one action left in `work.action`,
 * whether the window or an answer put it there. Its result tells whether the editor stays open:
 * false closes it. A test's connection is held by TestEnder until it is ended or disarmed.
 */
#include "dialogs/new_conn/driver.hpp"

namespace opc::ui {

std::string_view failure_title(FailureClass failure) {
  switch (failure) {
    case FailureClass::Unreachable: return "Unreachable";
    case FailureClass::CertificateRejected: return "Certificate rejected";
    case FailureClass::NotTrustedByServer: return "Not trusted by the server";
    case FailureClass::LoginRefused: return "Login refused";
    case FailureClass::ClearTextPassword: return "Not sent: a password in clear text";
    case FailureClass::SecurityNotOffered: return "Security not offered";
    case FailureClass::KeyPassphrase: return "Key passphrase";
    default: return "Connection failed";
  }
}

// Ends the connection this object still holds before taking over the other's. The source is
// emptied by hand because a moved-from std::function may still hold a callable, and its destructor
// would then end the same connection too.
TestEnder& TestEnder::operator=(TestEnder&& other) noexcept {
  if (this != &other) {
    fire();
    conn_ = other.conn_;
    end_ = std::move(other.end_);
    other.end_ = nullptr;
  }
  return *this;
}

void TestEnder::arm(ConnId conn, std::function<void(ConnId)> end) {
  conn_ = conn;
  end_ = std::move(end);
}

// The callable leaves the member before it runs, so a second call, or the destructor after it,
// ends nothing twice.
void TestEnder::fire() {
  auto end = std::move(end_);
  end_ = nullptr;
  if (end) end(conn_);
}

bool revalidate(ConnectionEditor& editor, EditorWork& work) {
  work.errors = validate_form(*editor.form);
  if (work.errors.empty()) return false;
  editor.section = field_section(work.errors.front().field);
  work.status = std::monostate{};
  return true;
}

void clear_test_outcome(EditorWork& work) {
  // While a test or a request runs, the status line shows its progress and must stay. A caller
  // that has just taken an endpoint answer therefore resets `endpoint_request` first.
  if (!std::holds_alternative<TestIdle>(work.test) || work.endpoint_request) return;
  work.status = std::monostate{};
  work.server_distrusts_us = false;
  work.hint.reset();
}

bool cancel_editor(EditorWork& work, EditorPort& port, bool save_pending) {
  if (save_pending) return true;
  // Dropping the read means a late answer with the saved secrets can no longer start a test.
  work.secret_read.reset();
  const TestPhase taken = std::exchange(work.test, TestIdle{});
  if (!std::holds_alternative<TestIdle>(taken)) {
    // The ender posts the Disconnect while the engine runs.
    if (port.engine_running()) work.test_ender.fire();
    else work.test_ender.disarm();
  }
  return false;
}

bool editor_waiting(const EditorWork& work) {
  return !std::holds_alternative<TestIdle>(work.test) || work.endpoint_request || work.secret_read || work.save_job;
}

}  // namespace opc::ui

// The frame, in the driver's order.
#include <imgui.h>

#include "dialogs/new_conn/window.hpp"
#include "korv/file_dialog_job.hpp"
#include "vantry/dialog.hpp"
#include "vantry/repaint.hpp"

namespace opc::ui {

bool connection_editor_frame(ConnectionEditor& editor, EditorWork& work, EditorPort& port, const EditorContext& context,
                             std::chrono::steady_clock::time_point now) {
  if (take_save_answer(editor, work, port)) return false;
  take_secret_states(editor);
  take_secret_read(work, port, now);
  take_endpoint_answer(editor, work, port);
  follow_test(editor, work, port, now);
  // Answers are polled by the calls above, so without this request one could lie unread until
  // something else caused a frame.
  if (editor_waiting(work)) vantry::kit_request_repaint_after(0.25);
  take_file_pick(editor, work, port);

  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const EditorSize size = editor_size(display.x, display.y);
  bool close = false;
  vantry::DialogSettings settings;
  settings.id = "opc-new-connection";
  settings.title = editor_title(*editor.form);
  settings.width = size.width;
  settings.bare = size.height;
  bool unused = false;
  const vantry::ModalResponse response =
      vantry::kit_dialog(settings, unused, [&] { connection_editor_window(size, editor, work, close, context); });
  if (const auto field = std::exchange(work.pick, std::nullopt)) pick_identity_file(editor, work, port, *field);
  // Escape with the certificate export open over the editor closes only the export.
  if ((vantry::dialog_should_close(response) || close) && !work.export_dialog) work.action = EditorAction::Cancel;
  if (work.export_dialog) {
    // Copied out under the read lock, so the export dialog is drawn with the lock released. It
    // stays empty when the engine does not run.
    std::optional<OwnCertificate> certificate;
    port.read([&](const EngineModel& model) { certificate = own_certificate_of(model); });
    if (!export_own_certificate(work.export_dialog->state, work.export_dialog->run, certificate, port.file_dialogs(),
                                port.repaint()))
      work.export_dialog.reset();
  }

  // Taken out before it is handled, so an action runs once. One that had to wait for endpoints is
  // set again by `take_endpoint_answer` in a later frame.
  const std::optional<EditorAction> action = std::exchange(work.action, std::nullopt);
  if (!action) return true;
  switch (*action) {
    case EditorAction::FetchEndpoints: fetch_endpoints(editor, work, port, EndpointPurpose::JustList); break;
    case EditorAction::TestConnection: test_connection(editor, work, port); break;
    // Negated because `save_connection` returns true when saved, while this function returns false
    // to close. `cancel_editor` already answers in this function's sense.
    case EditorAction::Save: return !save_connection(editor, work, port, false);
    case EditorAction::SaveAndConnect: return !save_connection(editor, work, port, true);
    case EditorAction::Cancel: return cancel_editor(work, port, work.save_job.has_value());
    case EditorAction::UseServerOffer: use_server_offer(editor, work, port); break;
    case EditorAction::CopyThumbprint:
      if (context.our_thumbprint) port.copy_text("Thumbprint", *context.our_thumbprint);
      break;
    // The export block above has already run, so the dialog first shows in the next frame.
    case EditorAction::ExportCertificate: {
      EditorExport opened;
      opened.state.path = korv::home_file_path("opc-ui-client");
      work.export_dialog = std::move(opened);
      break;
    }
  }
  return true;
}

}  // namespace opc::ui
