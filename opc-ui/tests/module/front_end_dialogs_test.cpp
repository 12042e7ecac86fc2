// The front end as the program makes it: a file dialog it opens goes to the runner the shell
// hands it, shown on the one file-dialog worker.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "korv/front_end_env.hpp"
#include "korv/gui.hpp"
#include "korv/thread.hpp"
#include "korv_test/process.hpp"
#include "korv_test/shell_context.hpp"
#include "korv_test/temp_dir.hpp"
#include "opc-ui/front_end.hpp"

namespace opc::ui {
namespace {

struct QuietGui : korv::Gui {
  double predicted_frame_interval() const override { return 1.0 / 60; }
  void repaint_after(std::chrono::nanoseconds, std::source_location) override {}
  void request_repaint() override {}
};

// Notes each dialog's title and the thread it is shown on, and cancels it.
struct NotingDialogs final : korv::FileDialogRunner {
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> shown;  // title, thread
  korv::FileDialogResult run(const korv::FileDialog& dialog) override {
    std::lock_guard lock(mutex);
    shown.emplace_back(dialog.title, std::string(korv::current_thread_name()));
    return std::optional<std::string>();
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return shown.size();
  }
};

TEST(OpcFrontEndDialogs, TheOpenWatchListDialogGoesToTheShellsRunnerOnTheFileDialogWorker) {
  korv_test::TempDir dir{"opc-front-end-dialogs"};
  auto dialogs = std::make_shared<NotingDialogs>();
  korv::FrontEndEnv env;
  env.config_folder = dir / "config" / "opcua";
  env.data_folder = dir / "data";
  env.dialogs = dialogs;
  auto front_end = make_front_end(env);
  korv_test::ShellContext shell;
  QuietGui gui;
  front_end->run_action(shell.ctx, "open-watch");
  ASSERT_TRUE(korv_test::wait_until(
      [&] {
        front_end->update(shell.ctx, gui);
        return dialogs->count() > 0;
      },
      std::chrono::seconds(30)));
  {
    std::lock_guard lock(dialogs->mutex);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].first, "Open watch list");
    EXPECT_EQ(dialogs->shown[0].second, "korv-file-dialog");
  }
  front_end->on_exit();
}

}  // namespace
}  // namespace opc::ui
