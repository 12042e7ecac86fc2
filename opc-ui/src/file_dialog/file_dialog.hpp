#pragma once
// What the OPC UA front end asks of a file dialog (title, suggested name, start folder and
// filter), the dialog it becomes, its start on the "opc-file-dialog" worker through a runner,
// and the path the export dialogs start from.
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korv/config_dir.hpp"
#include "korv/file_dialog.hpp"
#include "file_dialog/file_dialog_job.hpp"

namespace opc::ui {

struct FileDialogRequest {
  std::string title;
  std::optional<std::string> file_name;     // given: a save dialog that suggests it
  std::optional<std::string> start_folder;  // used only when it names an existing folder
  std::string filter_name;
  std::vector<std::string> extensions;      // empty: no filter
};

// The dialog of a request: a save dialog with a file name, an open dialog without; a start
// folder that is missing or names a file is left out, and so is an empty filter.
korv::FileDialog native_dialog_of(const FileDialogRequest& request);

// Starts the request's dialog on its worker. When no worker starts, the answer is already
// there: the failure text.
Receiver<FileDialogAnswer> spawn_job(std::shared_ptr<korv::FileDialogRunner> runner, const FileDialogRequest& request,
                                     std::function<void()> repaint);

// The file name in the user's home folder; in "." when the home, configuration or data folder
// is not known (HOME unset or relative, an XDG folder set to a relative path).
std::string default_dialog_path(std::string_view file_name, const korv::EnvLookup& env = korv::getenv_string);

}  // namespace opc::ui
