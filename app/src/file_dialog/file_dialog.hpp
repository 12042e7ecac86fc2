#pragma once
// The file-dialog worker: each request runs the desktop's dialog on a short thread
// "korv-file-dialog" and sends its one result back over a channel that the frame polls.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "korv/file_dialog.hpp"
#include "platform/native_dialog.hpp"

namespace korvel {

struct FileDialogRequest {
  std::string title;
  std::optional<std::string> default_name;  // present: a save dialog
  std::optional<std::filesystem::path> start_folder;
  std::string filter_name;
  std::vector<std::string> extensions;  // without dots
};

// A chosen path, nothing when cancelled, or the failure text.
using FileDialogResult = korv::FileDialogResult;

inline constexpr std::string_view file_dialog_failed = "The file dialog failed";

// Shows the dialog and waits for it; tests answer without a real dialog.
using FileDialogRunner = korv::FileDialogRunner;
// zenity, or kdialog where zenity is missing.
std::shared_ptr<FileDialogRunner> desktop_file_dialogs();

// The receiving end of one request's channel.
class FileDialogReceiver {
 public:
  struct Empty {};
  struct Closed {};
  using Poll = std::variant<FileDialogResult, Empty, Closed>;
  // Never waits: the result, nothing yet, or a sender that went without one.
  Poll try_receive();

  struct Channel {
    std::mutex mutex;
    std::optional<FileDialogResult> message;
    bool closed = false;
  };
  explicit FileDialogReceiver(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}

 private:
  std::shared_ptr<Channel> channel_;
};

// The dialog description handed to the runner: the start folder only when it is a folder.
platform::NativeDialog native_dialog_of(const FileDialogRequest& request);

// Starts the worker; never fails: when the thread cannot start, the channel already holds
// the system's error text. `repaint` is called after the result was sent.
FileDialogReceiver spawn_file_dialog_worker(const FileDialogRequest& request, std::shared_ptr<FileDialogRunner> runner,
                                            std::function<void()> repaint);

// The "Open a project" request.
FileDialogRequest open_project_request(std::optional<std::filesystem::path> start_folder);
// A save request.
FileDialogRequest file_dialog_request(std::string title, std::string default_name,
                                      std::optional<std::filesystem::path> start_folder, std::string filter_name,
                                      std::vector<std::string> extensions);

}  // namespace korvel
