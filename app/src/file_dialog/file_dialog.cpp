/*
 * Runs a native file dialog on a detached thread and passes its answer back through a channel
 * shared under a mutex. The request is first turned into the platform's dialog description; the
 * worker then runs it, sends one result, closes the channel and asks for a repaint. The holder of
 * the receiver polls without blocking for the dialog and gets the result, Empty while it is still
 * open, or Closed once nothing more will come. A thread that cannot be started shows up as an
 * error result through the same polling.
 */
#include "file_dialog/file_dialog.hpp"

#include <system_error>

#include "korv/thread.hpp"

namespace korvel {
namespace {

class DesktopDialogs final : public FileDialogRunner {
 public:
  FileDialogResult run(const platform::NativeDialog& dialog) override { return platform::run_native_dialog(dialog); }
};

// The sending end: closes the channel when it goes, with or without a message.
struct Sender {
  std::shared_ptr<FileDialogReceiver::Channel> channel;
  explicit Sender(std::shared_ptr<FileDialogReceiver::Channel> c) : channel(std::move(c)) {}
  Sender(Sender&&) = default;
  // A moved-from Sender has no channel and must not lock one. Closing here, not in send, ends the
  // wait even when the worker goes without sending.
  ~Sender() {
    if (!channel) return;
    std::lock_guard lock(channel->mutex);
    channel->closed = true;
  }
  void send(FileDialogResult result) {
    std::lock_guard lock(channel->mutex);
    if (!channel->message) channel->message = std::move(result);
  }
};

}  // namespace

std::shared_ptr<FileDialogRunner> desktop_file_dialogs() { return std::make_shared<DesktopDialogs>(); }

FileDialogReceiver::Poll FileDialogReceiver::try_receive() {
  std::lock_guard lock(channel_->mutex);
  // The message is looked at before the closed flag: the sender closes right after sending, so
  // both are often set and the answer must win.
  if (channel_->message) {
    FileDialogResult out = std::move(*channel_->message);
    channel_->message.reset();
    channel_->closed = true;  // one message per request
    return out;
  }
  if (channel_->closed) return Closed{};
  return Empty{};
}

platform::NativeDialog native_dialog_of(const FileDialogRequest& request) {
  platform::NativeDialog d;
  d.title = request.title;
  // A default name is what makes this a save dialog; open_project_request passes none and so
  // opens.
  d.save = request.default_name.has_value();
  d.default_name = request.default_name;
  std::error_code ec;
  // With the error code, a folder that is missing or cannot be read gives false instead of
  // throwing, and the dialog gets no start folder.
  if (request.start_folder && std::filesystem::is_directory(*request.start_folder, ec)) d.start_folder = request.start_folder;
  d.filter_name = request.filter_name;
  d.extensions = request.extensions;
  return d;
}

FileDialogReceiver spawn_file_dialog_worker(const FileDialogRequest& request, std::shared_ptr<FileDialogRunner> runner,
                                            std::function<void()> repaint) {
  auto channel = std::make_shared<FileDialogReceiver::Channel>();
  auto body = [dialog = native_dialog_of(request), runner = std::move(runner), repaint = std::move(repaint),
               sender = std::make_shared<Sender>(channel)]() mutable {
    FileDialogResult result = runner->run(dialog);
    sender->send(std::move(result));
    sender.reset();
    // Last, so that the frame it brings finds the message already in the channel.
    if (repaint) repaint();
  };
  auto thread = korv::spawn_thread("korv-file-dialog", std::move(body));
  if (!thread) {
    // A new channel that no Sender holds carries the error, so it can be filled without the lock.
    auto failed = std::make_shared<FileDialogReceiver::Channel>();
    failed->message = std::unexpected(thread.error().message());
    return FileDialogReceiver(std::move(failed));
  }
  thread->detach();
  return FileDialogReceiver(std::move(channel));
}

FileDialogRequest open_project_request(std::optional<std::filesystem::path> start_folder) {
  return {"Open a project", std::nullopt, std::move(start_folder), "Korvel project", {"yaml", "yml"}};
}

FileDialogRequest file_dialog_request(std::string title, std::string default_name,
                                      std::optional<std::filesystem::path> start_folder, std::string filter_name,
                                      std::vector<std::string> extensions) {
  return {std::move(title), std::move(default_name), std::move(start_folder), std::move(filter_name),
          std::move(extensions)};
}

}  // namespace korvel
