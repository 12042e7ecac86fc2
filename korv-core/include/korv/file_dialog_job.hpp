#pragma once
// A file dialog shown on a worker thread while the window goes on drawing, and the folders a
// dialog opens in. The GUI thread starts one and takes its answer on a later frame:
//
//   job_ = korv::FileDialogJob::start(env.dialogs, dialog, env.repaint);
//   ...each frame: if (auto answer = job_.poll()) { act on *answer; }
//
// Every part of the program that asks for a file goes through this, so the desktop's dialog
// runs in one way and a test's runner answers every one of them alike.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "korv/channel.hpp"
#include "korv/config_dir.hpp"
#include "korv/file_dialog.hpp"

namespace korv {

// The answer of a worker that ended without one (a runner that is missing or went away).
inline constexpr std::string_view file_dialog_failed = "The file dialog failed";

class FileDialogJob {
 public:
  FileDialogJob() = default;  // nothing asked
  FileDialogJob(FileDialogJob&&) noexcept = default;
  FileDialogJob& operator=(FileDialogJob&&) noexcept = default;

  // Shows `dialog` through `runner` on a detached worker thread "korv-file-dialog"; a start
  // folder that is not an existing folder is left out. `repaint` is called once the answer is
  // there. When no thread starts, the answer is there at once: "a background job did not
  // start: " and the system's text.
  static FileDialogJob start(std::shared_ptr<FileDialogRunner> runner, FileDialog dialog, std::function<void()> repaint);

  // Never waits: nothing yet, or the answer, once. A worker that ended without an answer gives
  // file_dialog_failed. Once the answer is taken, and for a job never started, nothing.
  std::optional<FileDialogResult> poll();
  // Started, and its answer not taken yet.
  bool pending() const { return answer_.has_value(); }

 private:
  explicit FileDialogJob(Channel<FileDialogResult>::Receiver answer) : answer_(std::move(answer)) {}
  std::optional<Channel<FileDialogResult>::Receiver> answer_;
};

// Where a dialog opens when nothing nearer is known: the folder of the file last chosen in a
// dialog that remembers its folder, during this run; else XDG_DOCUMENTS_DIR of
// $XDG_CONFIG_HOME/user-dirs.dirs when it is an existing folder; else $HOME/Documents when it
// exists; else $HOME; else an empty path. Nothing is cached but the remembered folder.
std::filesystem::path documents_folder(const EnvLookup& env = getenv_string);
// The remembered folder (none before the first choice), and setting it; any thread.
std::optional<std::filesystem::path> last_dialog_folder();
void remember_dialog_folder(std::filesystem::path folder);

// `file_name` in the user's home folder; in "." when the home, configuration or data folder is
// not known (HOME unset or relative, an XDG folder set to a relative path).
std::string home_file_path(std::string_view file_name, const EnvLookup& env = getenv_string);

}  // namespace korv
