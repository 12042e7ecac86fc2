/*
 * Adapts the blocking native dialog function to the runner interface; the runner holds no state,
 * and each call returns a new one.
 */
#include "platform/desktop_dialogs.hpp"

#include "platform/native_dialog.hpp"

namespace platform {
namespace {

class DesktopDialogs final : public korv::FileDialogRunner {
 public:
  korv::FileDialogResult run(const korv::FileDialog& dialog) override { return run_native_dialog(dialog); }
};

}  // namespace

std::shared_ptr<korv::FileDialogRunner> desktop_file_dialogs() { return std::make_shared<DesktopDialogs>(); }

}  // namespace platform
