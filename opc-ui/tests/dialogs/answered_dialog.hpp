#pragma once
// A file-dialog job whose answer is already there: the dialog shown on its worker by a scripted
// runner, returned once the worker has sent the answer, so the next poll takes it.
#include <atomic>
#include <chrono>
#include <memory>

#include "korv/file_dialog_job.hpp"
#include "korv_test/process.hpp"
#include "korv_test/scripted_dialogs.hpp"

namespace opc::ui::testing {

inline korv::FileDialogJob answered_dialog(korv::FileDialogResult answer) {
  auto dialogs = std::make_shared<korv_test::ScriptedDialogs>();
  dialogs->push(std::move(answer));
  auto answered = std::make_shared<std::atomic<bool>>(false);
  korv::FileDialogJob job = korv::FileDialogJob::start(dialogs, korv::FileDialog{}, [answered] { *answered = true; });
  // The repaint comes after the answer is sent.
  korv_test::wait_until([&] { return answered->load(); }, std::chrono::seconds(10));
  return job;
}

}  // namespace opc::ui::testing
