// The file dialog worker: the runner's answer (a path, cancelled, a failure) arrives once on a
// later poll; a worker that ended without answering reads "The file dialog failed".
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "korv/thread.hpp"
#include "file_dialog/file_dialog_job.hpp"

namespace opc::ui {
namespace {

// Stands in for the real dialog and returns its fixed answer at once. Title and thread name are
// written on the worker's thread, so the test reads them only after the answer has arrived.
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

// Polls up to 500 times with 10 ms between, about five seconds. On timeout it returns an error
// text that equals none of the expected answers, so the test fails instead of hanging.
FileDialogAnswer wait_answer(Receiver<FileDialogAnswer>& rx) {
  for (int i = 0; i < 500; ++i) {
    if (auto got = recv_file_dialog_result(rx)) return *got;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::unexpected(std::string("no answer in time"));
}

TEST(LiveFileDialog, AnswersArriveOnceFromTheWorker) {
  // A path, an empty optional for cancelled, and an error text.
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
    auto rx = start_file_dialog(runner, dialog, [&] { ++repaints; });
    ASSERT_TRUE(rx.has_value());
    EXPECT_EQ(wait_answer(*rx), answer);
    EXPECT_EQ(runner->title, "Export CSV");
    EXPECT_EQ(runner->thread, "opc-file-dialog");
    EXPECT_EQ(repaints.load(), 1);
  }
}

TEST(LiveFileDialog, AWorkerThatEndsWithoutAnAnswerFailed) {
  auto [tx, rx] = make_channel<FileDialogAnswer>();
  // While the sender exists, an empty poll means still waiting.
  EXPECT_FALSE(recv_file_dialog_result(rx).has_value());
  { auto gone = std::move(tx); }
  // The sender was moved into a scope that has ended, which closed the channel without a value.
  // The poll now yields an answer holding the failure.
  const auto answer = recv_file_dialog_result(rx);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer, FileDialogAnswer(std::unexpected(std::string("The file dialog failed"))));
}

}  // namespace
}  // namespace opc::ui
