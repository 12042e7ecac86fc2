#pragma once
// The desktop's file dialogs as the runner every file dialog of the program goes through
// (korv::FileDialogJob shows them on a worker thread).
#include <memory>

#include "korv/file_dialog.hpp"

namespace platform {

// zenity, or kdialog where zenity is missing (run_native_dialog).
std::shared_ptr<korv::FileDialogRunner> desktop_file_dialogs();

}  // namespace platform
