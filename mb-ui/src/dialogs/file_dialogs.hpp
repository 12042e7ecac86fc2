#pragma once
// The Modbus file dialogs: started on a worker thread "mb-file-dialog" each, answered over a
// one-answer channel that a view polls once a frame, opening where the last one ended.
//
//   auto answer = spawn_open_file_dialog(repaint, "Import connections", {"JSON", {"json"}}, runner);
//   ...each frame: if (auto a = poll_worker_result(answer)) { act on *a; drop `answer`; }
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "korv/config_dir.hpp"
#include "korv/file_dialog.hpp"
#include "module/one_shot.hpp"

namespace mb::ui {

struct FileFilter {
  std::string name;                     // "JSON"
  std::vector<std::string> extensions;  // without dots; empty: all files
};

struct DialogAnswer {
  enum class Kind : std::uint8_t { Chosen, Cancelled, Failed };
  Kind kind = Kind::Cancelled;
  std::string text;  // Chosen: the path; Failed: the text for the user
  bool operator==(const DialogAnswer&) const = default;
};

using AnswerChannel = OneShot<DialogAnswer>;
using AnswerReceiver = AnswerChannel::Receiver;

// Starts a detached named thread; the system's error when it cannot.
using ThreadStarter = std::function<std::expected<void, std::error_code>(std::string name, std::function<void()> body)>;
ThreadStarter detached_threads();

// The desktop's dialogs (zenity, else kdialog).
std::shared_ptr<korv::FileDialogRunner> native_dialog_runner();

// Where every Modbus file dialog opens: the folder of the file last chosen in one during this
// run; else XDG_DOCUMENTS_DIR of $XDG_CONFIG_HOME/user-dirs.dirs when it is an existing folder;
// else $HOME/Documents when it exists; else $HOME; else an empty path. Nothing is cached.
std::filesystem::path documents_folder(const korv::EnvLookup& env = korv::getenv_string);
// The remembered folder (none before the first choice), and setting it.
std::optional<std::filesystem::path> last_dialog_folder();
void remember_dialog_folder(std::filesystem::path folder);

// The dialog's title, starting folder (none for an empty path) and the filter when it has
// extensions.
korv::FileDialog build_file_dialog(std::string title, const FileFilter& filter);
// A channel that already holds the answer, its sender gone.
AnswerReceiver answered_channel(DialogAnswer answer);

// The save and open dialogs on a worker each; a thread that cannot start gives its failure
// ("<system text> (os error N)") on the channel at once.
AnswerReceiver spawn_file_dialog(std::function<void()> repaint, std::string title, std::string default_name,
                                 const FileFilter& filter, std::shared_ptr<korv::FileDialogRunner> runner,
                                 const ThreadStarter& start = detached_threads());
AnswerReceiver spawn_open_file_dialog(std::function<void()> repaint, std::string title, const FileFilter& filter,
                                      std::shared_ptr<korv::FileDialogRunner> runner,
                                      const ThreadStarter& start = detached_threads());

// Nothing yet, or the answer; a worker that ended without one gives Failed "The file dialog
// failed" (so does a second poll after the answer was taken).
std::optional<DialogAnswer> poll_worker_result(AnswerReceiver& receiver);

}  // namespace mb::ui
