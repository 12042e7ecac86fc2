// The file dialog as the front end starts it: the runner's answer (a path, cancelled, a
// failure) arrives once on a later poll from the "korv-file-dialog" worker; a job without a
// runner reads "The file dialog failed".
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "korv/file_dialog_job.hpp"
#include "korv/thread.hpp"
#include "korv_test/process.hpp"

namespace opc::ui {
namespace {

class Answers final : public korv::FileDialogRunner {
 public:
  explicit Answers(korv::FileDialogResult answer) : answer_(std::move(answer)) {}
  korv::FileDialogResult run(const korv::FileDialog& dialog) override {
    title = dialog.title;
    thread = std::string(korv::current_thread_name());
    return answer_;
  }
  std::string title, thread;

 private:
  korv::FileDialogResult answer_;
};

korv::FileDialogResult wait_answer(korv::FileDialogJob& job) {
  std::optional<korv::FileDialogResult> got;
  korv_test::wait_until([&] { return (got = job.poll()).has_value(); }, std::chrono::seconds(10));
  if (!got) return std::unexpected(std::string("no answer in time"));
  return *got;
}

TEST(LiveFileDialog, AnswersArriveOnceFromTheWorker) {
  const korv::FileDialogResult answers[] = {
      std::optional<std::string>("/tmp/items.csv"),
      std::optional<std::string>(),
      std::unexpected(std::string("No file dialog: install zenity or kdialog")),
  };
  for (const auto& answer : answers) {
    auto runner = std::make_shared<Answers>(answer);
    std::atomic<int> repaints{0};
    korv::FileDialog dialog;
    dialog.title = "Export CSV";
    dialog.save = true;
    auto job = korv::FileDialogJob::start(runner, dialog, [&] { ++repaints; });
    EXPECT_EQ(wait_answer(job), answer);
    EXPECT_FALSE(job.pending());
    EXPECT_FALSE(job.poll().has_value());  // once
    EXPECT_EQ(runner->title, "Export CSV");
    EXPECT_EQ(runner->thread, "korv-file-dialog");
    ASSERT_TRUE(korv_test::wait_until([&] { return repaints.load() == 1; }, std::chrono::seconds(10)));
  }
}

TEST(LiveFileDialog, AWorkerThatEndsWithoutAnAnswerFailed) {
  auto job = korv::FileDialogJob::start(nullptr, korv::FileDialog{}, {});
  EXPECT_EQ(wait_answer(job), korv::FileDialogResult(std::unexpected(std::string("The file dialog failed"))));
}

}  // namespace
}  // namespace opc::ui
