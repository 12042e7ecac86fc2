#pragma once
// The Modbus file dialogs as the pages and dialogs ask them: each opens where the last one ended
// (the folder of the file chosen last, else the documents folder), and a chosen file's folder is
// remembered when its answer is taken. korv::FileDialogJob shows them on its worker.
//
//   job = korv::FileDialogJob::start(runner, save_file_choice("Export", "plant.csv", {"CSV", {"csv"}}), repaint);
//   ...each frame: if (auto answer = take_file_choice(job)) { act on *answer; }
#include <optional>
#include <string>
#include <vector>

#include "korv/file_dialog.hpp"
#include "korv/file_dialog_job.hpp"

namespace mb::ui {

struct FileFilter {
  std::string name;                     // "JSON"
  std::vector<std::string> extensions;  // without dots; empty: all files
};

// The open and the save dialog: the title, korv::documents_folder() as the start (none for an
// empty path) and the filter when it has extensions; the save dialog proposes `default_name`.
korv::FileDialog open_file_choice(std::string title, const FileFilter& filter);
korv::FileDialog save_file_choice(std::string title, std::string default_name, const FileFilter& filter);

// Nothing yet, or the answer, once; a chosen file's non-empty parent folder is remembered first
// (korv::remember_dialog_folder), so the next dialog opens there.
std::optional<korv::FileDialogResult> take_file_choice(korv::FileDialogJob& job);

}  // namespace mb::ui
