// The shell's file dialogs on their worker: what the open dialog asks for and where it starts,
// one dialog at a time, and a worker that ended without an answer.
#include <gtest/gtest.h>

#include <thread>

#include "korv_test/scripted_dialogs.hpp"
#include "korv_test/temp_dir.hpp"
#include "shell_harness.hpp"

namespace {

using namespace std::chrono_literals;

// Frames until the shell has taken the dialog's answer.
void frames_until_answered(shell_test::Harness& h) {
  for (int i = 0; i < 400 && h.app->pending_dialog; ++i) {
    std::this_thread::sleep_for(5ms);
    h.frame();
  }
}

TEST(ShellFileDialogs, OpenAsksForAProjectFromTheProjectsFolderWhileThatIsAFolder) {
  korv_test::TempDir dir("korvel-dialog");
  shell_test::Harness h;
  auto dialogs = std::make_shared<korv_test::ScriptedDialogs>();
  auto env = h.env();
  env.dialogs = dialogs;
  h.create({}, std::move(env));
  h.frame();
  const struct {
    std::optional<std::filesystem::path> project;
    std::optional<std::filesystem::path> start;
  } cases[] = {{dir / "plant.yaml", dir.path()}, {dir / "gone" / "plant.yaml", std::nullopt}, {std::nullopt, std::nullopt}};
  for (const auto& c : cases) {
    h.app->project.path = c.project;
    h.ui.key(GLFW_KEY_O, vantry::kModCtrl);
    h.frame();
    ASSERT_TRUE(h.app->pending_dialog);
    frames_until_answered(h);
    const korv::FileDialog asked = dialogs->asked().back();
    EXPECT_EQ(asked.title, "Open a project");
    EXPECT_FALSE(asked.save);
    EXPECT_EQ(asked.filter_name, "Korvel project");
    EXPECT_EQ(asked.extensions, (std::vector<std::string>{"yaml", "yml"}));
    EXPECT_EQ(asked.start_folder, c.start);
  }
}

TEST(ShellFileDialogs, TheAppKeepsOneDialogAndReportsAWorkerThatEndedWithoutAnswer) {
  shell_test::Harness h;
  auto dialogs = std::make_shared<korv_test::ScriptedDialogs>();
  dialogs->hold();
  auto env = h.env();
  env.dialogs = dialogs;
  h.create({}, std::move(env));
  h.frame();
  h.ui.key(GLFW_KEY_O, vantry::kModCtrl);
  h.frame();
  ASSERT_TRUE(h.app->pending_dialog);
  h.ui.key(GLFW_KEY_O, vantry::kModCtrl);
  h.frame();
  dialogs->release();
  frames_until_answered(h);
  EXPECT_FALSE(h.app->pending_dialog);
  EXPECT_EQ(dialogs->asked_count(), 1u);
  EXPECT_FALSE(h.app->toast_slot);  // cancelled: nothing shown

  // A worker that went without a message.
  h.app->pending_dialog =
      korvel::App::PendingDialog{korvel::FileDialogKind::open_project, korv::FileDialogJob::start(nullptr, {}, {})};
  frames_until_answered(h);
  EXPECT_FALSE(h.app->pending_dialog);
  ASSERT_TRUE(h.app->toast_slot);
  EXPECT_EQ(h.app->toast_slot->title, "No file dialog");
  EXPECT_EQ(h.app->toast_slot->detail, "The file dialog failed");
}

}  // namespace
