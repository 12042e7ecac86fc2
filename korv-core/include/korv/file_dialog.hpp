#pragma once
// The file-open and file-save dialog as the program's parts ask for it: the description of one
// dialog and the interface of whatever shows it (the desktop's dialog, or a test's answers).
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korv {

struct FileDialog {
  std::string title;
  bool save = false;
  std::optional<std::string> default_name;            // save dialogs: the proposed name
  std::optional<std::filesystem::path> start_folder;  // an existing folder, or none
  std::string filter_name;
  std::vector<std::string> extensions;  // without dots; empty: no filter
};

// A chosen path, nothing when cancelled, or the failure text.
using FileDialogResult = std::expected<std::optional<std::string>, std::string>;

// Shows the dialog and waits for it: call it from a worker thread, never the GUI thread.
class FileDialogRunner {
 public:
  virtual ~FileDialogRunner() = default;
  virtual FileDialogResult run(const FileDialog& dialog) = 0;
};

}  // namespace korv
