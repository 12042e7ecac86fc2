/*
 * Turns the front end's dialog request into the workbench's dialog record and starts it on a
 * worker. spawn_job folds a failed start into the same channel a running dialog answers on, so
 * callers poll one receiver in both cases. The default path is worked out separately from the
 * environment.
 */
#include "file_dialog/file_dialog.hpp"

#include <system_error>

namespace opc::ui {
namespace {

// An XDG variable that is unset or empty falls back to a folder under the home, so it is known
// exactly when the home is.
bool known_folder(const std::optional<std::string>& value, bool home_known) {
  if (!value || value->empty()) return home_known;
  return std::filesystem::path(*value).is_absolute();
}

}  // namespace

korv::FileDialog native_dialog_of(const FileDialogRequest& request) {
  korv::FileDialog dialog;
  dialog.title = request.title;
  dialog.save = request.file_name.has_value();
  dialog.default_name = request.file_name;
  if (request.start_folder && !request.start_folder->empty()) {
    std::error_code ec;
    // The error_code overload returns false for a folder that cannot be examined, where the other
    // would throw.
    if (std::filesystem::is_directory(*request.start_folder, ec)) dialog.start_folder = *request.start_folder;
  }
  if (!request.extensions.empty()) {
    dialog.filter_name = request.filter_name;
    dialog.extensions = request.extensions;
  }
  return dialog;
}

Receiver<FileDialogAnswer> spawn_job(std::shared_ptr<korv::FileDialogRunner> runner, const FileDialogRequest& request,
                                     std::function<void()> repaint) {
  auto started = start_file_dialog(std::move(runner), native_dialog_of(request), std::move(repaint));
  if (started) return std::move(*started);
  // The answer is sent before the receiver is handed out, so the first poll finds the failure
  // text.
  auto [sender, receiver] = make_channel<FileDialogAnswer>();
  sender.send(FileDialogAnswer(std::unexpected(started.error())));
  return std::move(receiver);
}

std::string default_dialog_path(std::string_view file_name, const korv::EnvLookup& env) {
  const std::optional<std::string> home = env("HOME");
  const bool home_known = home && !home->empty() && std::filesystem::path(*home).is_absolute();
  const bool all_known = home_known && known_folder(env("XDG_CONFIG_HOME"), home_known) &&
                         known_folder(env("XDG_DATA_HOME"), home_known);
  // The XDG folders only decide whether the home is used. With HOME=/home/u and
  // XDG_DATA_HOME=data, "x.csv" becomes "./x.csv".
  const std::filesystem::path folder = all_known ? std::filesystem::path(*home) : std::filesystem::path(".");
  return (folder / std::filesystem::path(std::string(file_name))).string();
}

}  // namespace opc::ui
