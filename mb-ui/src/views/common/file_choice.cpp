#include "views/common/file_choice.hpp"

#include <filesystem>
#include <utility>

namespace mb::ui {

korv::FileDialog open_file_choice(std::string title, const FileFilter& filter) {
  korv::FileDialog dialog;
  dialog.title = std::move(title);
  if (auto folder = korv::documents_folder(); !folder.empty()) dialog.start_folder = folder;
  if (!filter.extensions.empty()) {
    dialog.filter_name = filter.name;
    dialog.extensions = filter.extensions;
  }
  return dialog;
}

korv::FileDialog save_file_choice(std::string title, std::string default_name, const FileFilter& filter) {
  auto dialog = open_file_choice(std::move(title), filter);
  dialog.save = true;
  dialog.default_name = std::move(default_name);
  return dialog;
}

std::optional<korv::FileDialogResult> take_file_choice(korv::FileDialogJob& job) {
  auto answer = job.poll();
  if (answer && *answer && **answer) {
    const std::filesystem::path chosen(***answer);
    if (!chosen.parent_path().empty()) korv::remember_dialog_folder(chosen.parent_path());
  }
  return answer;
}

}  // namespace mb::ui
