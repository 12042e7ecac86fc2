/*
 * Runs file dialogs off the calling thread and hands each result back through a one-answer
 * channel. A request is built with its title, starting folder and filter, moved into a shared job
 * and run by a save or open worker, while the caller keeps the receiver and polls it. Failures
 * travel the same channel, so a caller handles one kind of result. The only state shared between
 * dialogs is the last folder, kept behind a mutex.
 */
#include "dialogs/file_dialogs.hpp"

#include <fstream>
#include <mutex>

#include <fmt/format.h>

#include "korv/thread.hpp"
#include "module/workers.hpp"
#include "platform/native_dialog.hpp"

namespace mb::ui {
namespace {

// Guards last_folder. The getter returns a copy, so no reference to the path leaves the lock.
std::mutex last_folder_mutex;
std::optional<std::filesystem::path> last_folder;

// The error_code overload keeps a path that cannot be examined from throwing; it counts as no
// folder.
bool is_folder(const std::filesystem::path& p) {
  std::error_code ec;
  return !p.empty() && std::filesystem::is_directory(p, ec);
}

// XDG_DOCUMENTS_DIR="$HOME/Documents" from the user-dirs file, with $HOME put in.
std::optional<std::filesystem::path> xdg_documents(const korv::EnvLookup& env, const std::string& home) {
  // Only an absolute path is taken; an unset, empty or relative value falls back to .config under
  // the home folder.
  auto config = env("XDG_CONFIG_HOME");
  const std::filesystem::path folder = config && !config->empty() && config->front() == '/' ? std::filesystem::path(*config)
                                                                                              : std::filesystem::path(home) / ".config";
  std::ifstream in(folder / "user-dirs.dirs");
  std::string line;
  // The first line with the key decides. A commented line does not start with the key and is
  // skipped, and a missing file ends the loop at once.
  while (std::getline(in, line)) {
    constexpr std::string_view key = "XDG_DOCUMENTS_DIR=";
    if (!line.starts_with(key)) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // With home /home/u, the unquoted value $HOME/Documents loses its first five characters and
    // becomes /home/u/Documents.
    if (value.starts_with("$HOME")) value = home + value.substr(5);
    if (value.empty() || value.front() != '/') return std::nullopt;
    return std::filesystem::path(value);
  }
  return std::nullopt;
}

class NativeRunner final : public korv::FileDialogRunner {
 public:
  korv::FileDialogResult run(const korv::FileDialog& dialog) override { return platform::run_native_dialog(dialog); }
};

AnswerReceiver spawn(korv::FileDialog dialog, std::function<void()> repaint, std::shared_ptr<korv::FileDialogRunner> runner,
                     const ThreadStarter& start) {
  auto [sender, receiver] = AnswerChannel::make();
  // std::function needs a copyable callable, so the lambda holds the job by shared pointer. The
  // worker moves the job's contents out, so the body may run only once.
  auto job = std::make_shared<FileDialogJob>(FileDialogJob{std::move(dialog), std::move(runner), std::move(repaint), std::move(sender)});
  auto started = start("mb-file-dialog", [job] {
    if (job->dialog.save) {
      save_file_dialog_worker(std::move(*job));
    } else {
      open_file_dialog_worker(std::move(*job));
    }
  });
  if (!started) {
    // The first receiver is dropped for one that already holds the error, so the caller polls a
    // failed start like any other dialog.
    return answered_channel(DialogAnswer{DialogAnswer::Kind::Failed,
                                         fmt::format("{} (os error {})", started.error().message(), started.error().value())});
  }
  return std::move(receiver);
}

}  // namespace

ThreadStarter detached_threads() {
  return [](std::string name, std::function<void()> body) -> std::expected<void, std::error_code> {
    auto thread = korv::spawn_thread(std::move(name), std::move(body));
    if (!thread) return std::unexpected(thread.error());
    // Nobody joins the thread; its outcome reaches the caller over the channel alone.
    thread->detach();
    return {};
  };
}

std::shared_ptr<korv::FileDialogRunner> native_dialog_runner() { return std::make_shared<NativeRunner>(); }

std::optional<std::filesystem::path> last_dialog_folder() {
  std::lock_guard lock(last_folder_mutex);
  return last_folder;
}

void remember_dialog_folder(std::filesystem::path folder) {
  std::lock_guard lock(last_folder_mutex);
  last_folder = std::move(folder);
}

std::filesystem::path documents_folder(const korv::EnvLookup& env) {
  if (auto last = last_dialog_folder()) return *last;
  auto home = env("HOME");
  // Without a home folder the result is empty, which build_file_dialog turns into a dialog with no
  // starting folder.
  if (!home || home->empty()) return {};
  if (auto documents = xdg_documents(env, *home); documents && is_folder(*documents)) return *documents;
  const auto documents = std::filesystem::path(*home) / "Documents";
  if (is_folder(documents)) return documents;
  return std::filesystem::path(*home);
}

korv::FileDialog build_file_dialog(std::string title, const FileFilter& filter) {
  korv::FileDialog dialog;
  dialog.title = std::move(title);
  if (auto folder = documents_folder(); !folder.empty()) dialog.start_folder = folder;
  // A filter without extensions is left out whole, its name included.
  if (!filter.extensions.empty()) {
    dialog.filter_name = filter.name;
    dialog.extensions = filter.extensions;
  }
  return dialog;
}

AnswerReceiver answered_channel(DialogAnswer answer) {
  auto [sender, receiver] = AnswerChannel::make();
  sender.send(std::move(answer));
  return std::move(receiver);
}

AnswerReceiver spawn_file_dialog(std::function<void()> repaint, std::string title, std::string default_name,
                                 const FileFilter& filter, std::shared_ptr<korv::FileDialogRunner> runner,
                                 const ThreadStarter& start) {
  auto dialog = build_file_dialog(std::move(title), filter);
  dialog.save = true;
  dialog.default_name = std::move(default_name);
  return spawn(std::move(dialog), std::move(repaint), std::move(runner), start);
}

AnswerReceiver spawn_open_file_dialog(std::function<void()> repaint, std::string title, const FileFilter& filter,
                                      std::shared_ptr<korv::FileDialogRunner> runner, const ThreadStarter& start) {
  return spawn(build_file_dialog(std::move(title), filter), std::move(repaint), std::move(runner), start);
}

std::optional<DialogAnswer> poll_worker_result(AnswerReceiver& receiver) {
  std::optional<DialogAnswer> answer;
  switch (receiver.poll(answer)) {
    case AnswerReceiver::State::Ready: return answer;
    case AnswerReceiver::State::Waiting: return std::nullopt;
    case AnswerReceiver::State::Gone: break;
  }
  return DialogAnswer{DialogAnswer::Kind::Failed, "The file dialog failed"};
}

}  // namespace mb::ui
