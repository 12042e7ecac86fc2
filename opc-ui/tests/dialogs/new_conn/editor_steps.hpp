#pragma once
// The connection editor driven as the dialog host's frame drives it, without drawing: the
// answers of its jobs and of the engine taken, the test followed and the frame's action carried
// out, frame after frame until nothing is outstanding.
#include <chrono>
#include <functional>
#include <optional>
#include <utility>
#include <variant>

#include "korv_test/process.hpp"
#include "dialogs/new_conn/driver.hpp"
#include "dialogs/new_conn/window.hpp"

namespace opc::ui::testing {

struct EditorSteps {
  ConnectionEditor editor;
  EditorWork work;
  bool open = true;

  EditorSteps() = default;
  explicit EditorSteps(ConnectionEditor opened) : editor(std::move(opened)) {}

  // One frame of the editor, in the driver's order; false once the editor has closed.
  bool step(EditorPort& port) {
    if (!open) return false;
    const auto now = std::chrono::steady_clock::now();
    if (take_save_answer(editor, work, port)) return open = false;
    take_secret_states(editor);
    take_secret_read(work, port, now);
    take_endpoint_answer(editor, work, port);
    follow_test(editor, work, port, now);
    const std::optional<EditorAction> action = std::exchange(work.action, std::nullopt);
    if (!action) return true;
    switch (*action) {
      case EditorAction::FetchEndpoints: fetch_endpoints(editor, work, port, EndpointPurpose::JustList); break;
      case EditorAction::TestConnection: test_connection(editor, work, port); break;
      case EditorAction::Save: open = !save_connection(editor, work, port, false); break;
      case EditorAction::SaveAndConnect: open = !save_connection(editor, work, port, true); break;
      case EditorAction::Cancel: open = cancel_editor(work, port, work.save_job.has_value()); break;
      case EditorAction::UseServerOffer: use_server_offer(editor, work, port); break;
      default: break;
    }
    return open;
  }

  // No action, request, secret work, save or test outstanding, and no busy status.
  bool idle() const {
    return !work.action && !editor_waiting(work) && !editor.secret_states_rx &&
           !std::holds_alternative<StatusBusy>(work.status);
  }

  // The action carried out, then frames until the editor is idle or closed; `around` runs
  // before each frame (the front end's own frame, a trust decision).
  bool run(EditorPort& port, EditorAction action, const std::function<void()>& around = {},
           std::chrono::milliseconds limit = std::chrono::seconds(40)) {
    work.action = action;
    return korv_test::wait_until(
        [&] {
          if (around) around();
          step(port);
          return !open || idle();
        },
        limit);
  }

  const StatusMessage* message() const { return std::get_if<StatusMessage>(&work.status); }
};

}  // namespace opc::ui::testing
