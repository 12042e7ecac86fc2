#pragma once
// The native open and save dialogs on an "opc-file-dialog" worker: the GUI thread starts one and
// takes its answer on a later frame without waiting.
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "korv/file_dialog.hpp"
#include "store/channel.hpp"

namespace opc::ui {

// A chosen path, nothing when cancelled, or the failure text.
using FileDialogAnswer = korv::FileDialogResult;

inline constexpr std::string_view file_dialog_failed = "The file dialog failed";

// The desktop's dialog program.
std::shared_ptr<korv::FileDialogRunner> native_file_dialogs();

// Starts the dialog on its worker; "a background job did not start: ..." when it cannot.
std::expected<Receiver<FileDialogAnswer>, std::string> start_file_dialog(
    std::shared_ptr<korv::FileDialogRunner> runner, korv::FileDialog dialog, std::function<void()> repaint);

// Nothing yet, the worker's answer, or "The file dialog failed" when it ended without one.
std::optional<FileDialogAnswer> recv_file_dialog_result(Receiver<FileDialogAnswer>& receiver);

}  // namespace opc::ui
