/*
 * Runs a blocking dialog on a detached worker and hands its answer back through a channel.
 * start_file_dialog gives the sender to the worker and the receiver to the caller, who polls it
 * with recv_file_dialog_result.
 */
#include "file_dialog/file_dialog_job.hpp"

#include "korv/thread.hpp"
#include "platform/native_dialog.hpp"

namespace opc::ui {
namespace {

class NativeDialogs final : public korv::FileDialogRunner {
 public:
  korv::FileDialogResult run(const korv::FileDialog& dialog) override { return platform::run_native_dialog(dialog); }
};

}  // namespace

std::shared_ptr<korv::FileDialogRunner> native_file_dialogs() { return std::make_shared<NativeDialogs>(); }

std::expected<Receiver<FileDialogAnswer>, std::string> start_file_dialog(
    std::shared_ptr<korv::FileDialogRunner> runner, korv::FileDialog dialog, std::function<void()> repaint) {
  auto [sender, receiver] = make_channel<FileDialogAnswer>();
  auto thread = korv::spawn_thread(
      "opc-file-dialog", [runner = std::move(runner), dialog = std::move(dialog), sender = std::move(sender),
                          repaint = std::move(repaint)]() mutable {
        // Without a runner nothing is sent, and the poll reports the ended channel as a failure.
        if (runner) sender.send(runner->run(dialog));
        // The repaint follows the send, so that the frame it causes can find the answer.
        if (repaint) repaint();
      });
  if (!thread) return std::unexpected("a background job did not start: " + thread.error().message());
  thread->detach();
  return std::move(receiver);
}

std::optional<FileDialogAnswer> recv_file_dialog_result(Receiver<FileDialogAnswer>& receiver) {
  // The answer is taken before the end is checked; otherwise one left by a finished worker would
  // be reported as a failure.
  if (auto answer = receiver.try_pop()) return answer;
  if (receiver.ended()) return FileDialogAnswer(std::unexpected(std::string(file_dialog_failed)));
  return std::nullopt;
}

}  // namespace opc::ui
