// The file-dialog worker with answers injected in place of a real dialog: the result over
// the channel, the closed channel, the start folder, and one pending dialog at a time.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "file_dialog/file_dialog.hpp"
#include "korv_test/temp_dir.hpp"
#include "shell_harness.hpp"

namespace {

using namespace std::chrono_literals;

struct Scripted final : korvel::FileDialogRunner {
  std::function<korvel::FileDialogResult(const platform::NativeDialog&)> answer;
  std::vector<platform::NativeDialog> asked;
  std::mutex m;
  korvel::FileDialogResult run(const platform::NativeDialog& d) override {
    {
      std::lock_guard lock(m);
      asked.push_back(d);
    }
    return answer(d);
  }
};

korvel::FileDialogReceiver::Poll wait_for(korvel::FileDialogReceiver& r) {
  for (int i = 0; i < 400; ++i) {
    auto p = r.try_receive();
    if (!std::holds_alternative<korvel::FileDialogReceiver::Empty>(p)) return p;
    std::this_thread::sleep_for(5ms);
  }
  return korvel::FileDialogReceiver::Empty{};
}

TEST(FileDialogWorker, PathCancelAndError) {
  auto runner = std::make_shared<Scripted>();
  std::atomic<int> repaints{0};
  struct Case {
    korvel::FileDialogResult answer;
  } cases[] = {{std::optional<std::string>("/p/a.yaml")}, {std::optional<std::string>()},
               {std::unexpected(std::string("no display"))}};
  for (const auto& c : cases) {
    runner->answer = [&](const platform::NativeDialog&) { return c.answer; };
    auto r = korvel::spawn_file_dialog_worker(korvel::open_project_request(std::nullopt), runner, [&] { ++repaints; });
    auto p = wait_for(r);
    ASSERT_TRUE(std::holds_alternative<korvel::FileDialogResult>(p));
    EXPECT_EQ(std::get<korvel::FileDialogResult>(p), c.answer);
    EXPECT_TRUE(std::holds_alternative<korvel::FileDialogReceiver::Closed>(r.try_receive()));
  }
  for (int i = 0; i < 100 && repaints.load() < 3; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(repaints.load(), 3);
  ASSERT_EQ(runner->asked.size(), 3u);
  EXPECT_EQ(runner->asked[0].title, "Open a project");
  EXPECT_FALSE(runner->asked[0].save);
  EXPECT_EQ(runner->asked[0].extensions, (std::vector<std::string>{"yaml", "yml"}));
}

TEST(FileDialogWorker, StartFolderOnlyWhenItIsAFolder) {
  korv_test::TempDir dir("korvel-dialog");
  korv_test::write_file(dir / "file", "x");
  EXPECT_EQ(korvel::native_dialog_of(korvel::open_project_request(dir.path())).start_folder, dir.path());
  EXPECT_FALSE(korvel::native_dialog_of(korvel::open_project_request(dir / "file")).start_folder);
  EXPECT_FALSE(korvel::native_dialog_of(korvel::open_project_request(dir / "gone")).start_folder);
  auto save = korvel::native_dialog_of(
      korvel::file_dialog_request("Save the project", "plant.yaml", std::nullopt, "Korvel project", {"yaml", "yml"}));
  EXPECT_TRUE(save.save);
  EXPECT_EQ(save.default_name, "plant.yaml");
}

TEST(FileDialogWorker, TheAppKeepsOneDialogAndReportsAWorkerThatEndedWithoutAnswer) {
  shell_test::Harness h;
  auto runner = std::make_shared<Scripted>();
  std::promise<void> go;
  auto gate = go.get_future().share();
  runner->answer = [gate](const platform::NativeDialog&) -> korvel::FileDialogResult {
    gate.wait();
    return std::optional<std::string>();
  };
  auto env = h.env();
  env.dialogs = runner;
  h.create({}, std::move(env));
  h.frame();
  h.ui.key(GLFW_KEY_O, vantry::kModCtrl);
  h.frame();
  ASSERT_TRUE(h.app->pending_dialog);
  h.ui.key(GLFW_KEY_O, vantry::kModCtrl);
  h.frame();
  go.set_value();
  for (int i = 0; i < 200 && h.app->pending_dialog; ++i) {
    std::this_thread::sleep_for(5ms);
    h.frame();
  }
  EXPECT_FALSE(h.app->pending_dialog);
  EXPECT_EQ(runner->asked.size(), 1u);
  EXPECT_FALSE(h.app->toast_slot);  // cancelled: nothing shown

  // A worker that went without a message.
  auto channel = std::make_shared<korvel::FileDialogReceiver::Channel>();
  channel->closed = true;
  h.app->pending_dialog = korvel::App::PendingDialog{korvel::FileDialogKind::open_project, korvel::FileDialogReceiver(channel)};
  h.frame();
  EXPECT_FALSE(h.app->pending_dialog);
  ASSERT_TRUE(h.app->toast_slot);
  EXPECT_EQ(h.app->toast_slot->title, "No file dialog");
  EXPECT_EQ(h.app->toast_slot->detail, "The file dialog failed");
}

}  // namespace
