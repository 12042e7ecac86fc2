// The Modbus file dialogs through the one dialog job: each opens where the last one ended, asks
// what its page asks, and gives its answer once, on the one dialog worker.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "korv/thread.hpp"
#include "korv_test/process.hpp"
#include "korv_test/scripted_dialogs.hpp"
#include "korv_test/temp_dir.hpp"
#include "views/common/file_choice.hpp"

namespace fs = std::filesystem;

namespace {

// Polls the job as a view does once a frame until its answer is there.
std::optional<korv::FileDialogResult> wait_answer(korv::FileDialogJob& job) {
  std::optional<korv::FileDialogResult> answer;
  korv_test::wait_until([&] { return (answer = mb::ui::take_file_choice(job)).has_value(); }, std::chrono::seconds(5));
  return answer;
}

korv::FileDialogResult chosen(const fs::path& path) { return std::optional<std::string>(path.string()); }

}  // namespace

TEST(MbFileChoice, AChosenFileSetsWhereTheNextDialogOpens) {
  korv_test::TempDir t("mb-ui-dialogs");
  fs::create_directories(t / "Data");
  auto runner = std::make_shared<korv_test::ScriptedDialogs>();
  runner->answer(t / "Data" / "plant.csv");
  runner->cancel();
  runner->fail("zenity said no");
  runner->answer("plain.csv");
  std::atomic<int> repaints{0};
  const auto repaint = [&] { ++repaints; };
  using mb::ui::open_file_choice;
  using mb::ui::save_file_choice;

  auto first = korv::FileDialogJob::start(runner, save_file_choice("Export", "plant.csv", {"CSV", {"csv"}}), repaint);
  EXPECT_EQ(wait_answer(first), chosen(t / "Data" / "plant.csv"));
  EXPECT_EQ(korv::last_dialog_folder(), t / "Data");
  EXPECT_FALSE(mb::ui::take_file_choice(first));  // the answer comes once
  auto cancelled = korv::FileDialogJob::start(runner, open_file_choice("Import", {"JSON", {"json"}}), repaint);
  EXPECT_EQ(wait_answer(cancelled), korv::FileDialogResult(std::optional<std::string>()));
  EXPECT_EQ(korv::last_dialog_folder(), t / "Data");
  auto refused = korv::FileDialogJob::start(runner, open_file_choice("Import", {"All", {}}), repaint);
  EXPECT_EQ(wait_answer(refused), korv::FileDialogResult(std::unexpected(std::string("zenity said no"))));
  auto bare = korv::FileDialogJob::start(runner, open_file_choice("Import", {"JSON", {"json"}}), repaint);
  EXPECT_EQ(wait_answer(bare), chosen("plain.csv"));
  EXPECT_EQ(korv::last_dialog_folder(), t / "Data");  // a name without a folder changes nothing

  const auto shown = runner->asked();
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_TRUE(shown[0].save);
  EXPECT_EQ(shown[0].title, "Export");
  EXPECT_EQ(shown[0].default_name, "plant.csv");
  EXPECT_EQ(shown[0].filter_name, "CSV");
  EXPECT_EQ(shown[0].extensions, (std::vector<std::string>{"csv"}));
  EXPECT_FALSE(shown[1].save);
  EXPECT_EQ(shown[1].start_folder, t / "Data");
  EXPECT_EQ(shown[1].title, "Import");
  EXPECT_FALSE(shown[1].default_name);
  EXPECT_TRUE(shown[2].extensions.empty());
  EXPECT_TRUE(shown[2].filter_name.empty());
  EXPECT_TRUE(korv_test::wait_until([&] { return repaints.load() == 4; }, std::chrono::seconds(2)));
}

// A dialog runs on the one dialog worker; without a runner its answer is the failure, and a job
// dropped before its answer lets the answer go without harm.
TEST(MbFileChoice, TheDialogRunsOnTheOneDialogWorker) {
  struct NamingRunner final : korv::FileDialogRunner {
    std::mutex mutex;
    std::string thread;
    korv::FileDialogResult run(const korv::FileDialog&) override {
      std::lock_guard lock(mutex);
      thread = std::string(korv::current_thread_name());
      return std::optional<std::string>("/tmp/x.csv");
    }
  };
  auto naming = std::make_shared<NamingRunner>();
  auto job = korv::FileDialogJob::start(naming, mb::ui::open_file_choice("Import", {}), {});
  ASSERT_TRUE(wait_answer(job));
  {
    std::lock_guard lock(naming->mutex);
    EXPECT_EQ(naming->thread, "korv-file-dialog");
  }
  auto none = korv::FileDialogJob::start(nullptr, mb::ui::open_file_choice("Import", {}), {});
  EXPECT_EQ(wait_answer(none), korv::FileDialogResult(std::unexpected(std::string(korv::file_dialog_failed))));

  // Held open until the test lets it answer, after its job is gone.
  struct GateRunner final : korv::FileDialogRunner {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;
    std::atomic<bool> answered{false};
    korv::FileDialogResult run(const korv::FileDialog&) override {
      std::unique_lock lock(mutex);
      entered = true;
      changed.notify_all();
      changed.wait(lock, [&] { return open; });
      answered = true;
      return std::optional<std::string>("/tmp/dropped.csv");
    }
  };
  auto gate = std::make_shared<GateRunner>();
  {
    auto dropped = korv::FileDialogJob::start(gate, mb::ui::save_file_choice("Export", "x.csv", {}), {});
    std::unique_lock lock(gate->mutex);
    ASSERT_TRUE(gate->changed.wait_for(lock, std::chrono::seconds(5), [&] { return gate->entered; }));
    lock.unlock();
    EXPECT_TRUE(dropped.pending());
    EXPECT_FALSE(mb::ui::take_file_choice(dropped));  // nothing while the dialog is open
  }
  {
    std::lock_guard lock(gate->mutex);
    gate->open = true;
  }
  gate->changed.notify_all();
  EXPECT_TRUE(korv_test::wait_until([&] { return gate->answered.load(); }, std::chrono::seconds(5)));
}
