#pragma once
// The desktop's file-open and file-save dialogs: zenity, or kdialog where zenity is missing,
// started with an argument vector (never a shell). The call blocks until the dialog closes.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "korv/file_dialog.hpp"

namespace platform {

using NativeDialog = korv::FileDialog;

// The argument vectors of the two programs.
std::vector<std::string> zenity_arguments(const NativeDialog& dialog);
std::vector<std::string> kdialog_arguments(const NativeDialog& dialog);

// The failure text when neither program is installed: it names what to install.
inline constexpr std::string_view no_dialog_program = "No file dialog: install zenity or kdialog";

// The chosen path (the bytes before the first line end), nothing when cancelled, or the
// failure text: no_dialog_program when neither program is installed, the system's reason
// when one is there but cannot be started, "The file dialog failed" when it ends in error.
using NativeDialogAnswer = korv::FileDialogResult;
NativeDialogAnswer run_native_dialog(const NativeDialog& dialog);

// Ends every dialog this process still shows (SIGTERM by pid); the exit path calls it so no
// dialog outlives the program.
void end_open_dialogs();
// The ids of the dialog processes still running.
std::vector<pid_t> open_dialog_pids();

}  // namespace platform
