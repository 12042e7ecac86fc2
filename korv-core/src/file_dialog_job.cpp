/*
 * Runs a file dialog on a detached background thread and picks folders for dialogs to start in.
 * The thread sends its result through a channel, drops its sender and then asks for a repaint; the
 * caller collects the result with poll, which never waits for the dialog. The last used folder is
 * shared by the whole process under a mutex and takes precedence over the documents folder from
 * the environment.
 */
#include "korv/file_dialog_job.hpp"

#include <fstream>
#include <mutex>
#include <system_error>

#include "korv/thread.hpp"

namespace korv {
namespace {

bool is_folder(const std::filesystem::path& p) {
  std::error_code ec;
  return !p.empty() && std::filesystem::is_directory(p, ec);
}

// Guards last_folder; readers get a copy, so no reference to it leaves the lock.
std::mutex last_folder_mutex;
std::optional<std::filesystem::path> last_folder;

// XDG_DOCUMENTS_DIR="$HOME/Documents" from the user-dirs file, with $HOME put in.
std::optional<std::filesystem::path> xdg_documents(const EnvLookup& env, const std::string& home) {
  auto config = env("XDG_CONFIG_HOME");
  const std::filesystem::path folder = config && !config->empty() && config->front() == '/'
                                           ? std::filesystem::path(*config)
                                           : std::filesystem::path(home) / ".config";
  std::ifstream in(folder / "user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    constexpr std::string_view key = "XDG_DOCUMENTS_DIR=";
    if (!line.starts_with(key)) continue;
    std::string value = line.substr(key.size());
    // The quotes are optional here: a bare value is taken as it stands.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (value.starts_with("$HOME")) value = home + value.substr(5);
    // The first line with the key decides; if its value is not absolute, later lines are not
    // tried.
    if (value.empty() || value.front() != '/') return std::nullopt;
    return std::filesystem::path(value);
  }
  return std::nullopt;
}

// Whether the folder an XDG variable stands for can be worked out: an unset or empty one depends
// on HOME being known, any other value must be absolute.
bool known_folder(const std::optional<std::string>& value, bool home_known) {
  if (!value || value->empty()) return home_known;
  return std::filesystem::path(*value).is_absolute();
}

}  // namespace

FileDialogJob FileDialogJob::start(std::shared_ptr<FileDialogRunner> runner, FileDialog dialog,
                                   std::function<void()> repaint) {
  // A start folder that is gone is dropped, so the dialog opens without one.
  if (dialog.start_folder && !is_folder(*dialog.start_folder)) dialog.start_folder.reset();
  auto [sender, receiver] = Channel<FileDialogResult>::make();
  auto thread = spawn_thread("korv-file-dialog", [runner = std::move(runner), dialog = std::move(dialog),
                                                   sender = std::move(sender), repaint = std::move(repaint)]() mutable {
    // Without a runner nothing is sent, and the closed channel makes poll report
    // file_dialog_failed.
    if (runner) sender.send(runner->run(dialog));
    sender.reset();  // the answer, or the end, is there before the frame it asks for
    if (repaint) repaint();
  });
  if (!thread) {
    // The thread never ran, so the error is put into a fresh channel; the caller meets it in poll
    // like any other answer, and repaint is not called.
    auto [failed, answered] = Channel<FileDialogResult>::make();
    failed.send(std::unexpected("a background job did not start: " + thread.error().message()));
    return FileDialogJob(std::move(answered));
  }
  // Nobody joins the thread: dropping the job does not wait for an open dialog, and the closure
  // owns all that the thread uses.
  thread->detach();
  return FileDialogJob(std::move(receiver));
}

// Gives the result once. nullopt means either still waiting or already handed over.
std::optional<FileDialogResult> FileDialogJob::poll() {
  if (!answer_) return std::nullopt;
  std::optional<FileDialogResult> out;
  switch (answer_->poll(out)) {
    case Channel<FileDialogResult>::Poll::waiting: return std::nullopt;
    case Channel<FileDialogResult>::Poll::ready: break;
    // The sender went away without an answer, which becomes an error instead of an endless wait.
    case Channel<FileDialogResult>::Poll::closed: out = std::unexpected(std::string(file_dialog_failed)); break;
  }
  answer_.reset();
  return out;
}

std::optional<std::filesystem::path> last_dialog_folder() {
  std::lock_guard lock(last_folder_mutex);
  return last_folder;
}

void remember_dialog_folder(std::filesystem::path folder) {
  std::lock_guard lock(last_folder_mutex);
  last_folder = std::move(folder);
}

// Tries the remembered folder, the XDG documents folder, Documents under HOME, then HOME itself.
// The remembered one is returned without checking that it still exists; without HOME the result is
// an empty path.
std::filesystem::path documents_folder(const EnvLookup& env) {
  if (auto last = last_dialog_folder()) return *last;
  auto home = env("HOME");
  if (!home || home->empty()) return {};
  if (auto documents = xdg_documents(env, *home); documents && is_folder(*documents)) return *documents;
  const auto documents = std::filesystem::path(*home) / "Documents";
  if (is_folder(documents)) return documents;
  return std::filesystem::path(*home);
}

std::string home_file_path(std::string_view file_name, const EnvLookup& env) {
  const std::optional<std::string> home = env("HOME");
  const bool home_known = home && !home->empty() && std::filesystem::path(*home).is_absolute();
  // One unusable variable is enough to fall back to the working folder: with HOME=/home/u and
  // XDG_CONFIG_HOME=cfg, "a.txt" gives "./a.txt" and not "/home/u/a.txt".
  const bool all_known = home_known && known_folder(env("XDG_CONFIG_HOME"), home_known) &&
                         known_folder(env("XDG_DATA_HOME"), home_known);
  const std::filesystem::path folder = all_known ? std::filesystem::path(*home) : std::filesystem::path(".");
  // If file_name is itself absolute, the path operator discards the folder and returns file_name
  // alone.
  return (folder / std::filesystem::path(std::string(file_name))).string();
}

}  // namespace korv
