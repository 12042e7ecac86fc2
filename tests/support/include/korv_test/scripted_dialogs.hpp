#pragma once
// A file-dialog runner for tests: answers each dialog with the next scripted answer, keeps what
// each dialog asked for, and can hold its answers until the test lets them go (to see what the
// window does while a dialog is open). It runs on the dialog worker's thread.
//
//   auto dialogs = std::make_shared<korv_test::ScriptedDialogs>();
//   dialogs->answer(folder / "plant.yaml");
//   env.dialogs = dialogs;  ...  EXPECT_EQ(dialogs->asked().at(0).title, "Open a project");
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "korv/file_dialog.hpp"

namespace korv_test {

class ScriptedDialogs final : public korv::FileDialogRunner {
 public:
  // What a dialog gives once the script is used up: by default the user cancels.
  explicit ScriptedDialogs(korv::FileDialogResult when_empty = std::optional<std::string>{})
      : when_empty_(std::move(when_empty)) {}

  korv::FileDialogResult run(const korv::FileDialog& dialog) override {
    std::unique_lock lock(mutex_);
    asked_.push_back(dialog);
    changed_.notify_all();
    changed_.wait(lock, [&] { return !held_; });
    if (answers_.empty()) return when_empty_;
    korv::FileDialogResult next = std::move(answers_.front());
    answers_.pop_front();
    return next;
  }

  void answer(const std::filesystem::path& path) { push(std::optional<std::string>(path.string())); }
  void cancel() { push(std::optional<std::string>{}); }
  void fail(std::string text) { push(std::unexpected(std::move(text))); }
  void push(korv::FileDialogResult result) {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(result));
  }

  // While held, a dialog is shown (counted in asked()) but gives no answer until release().
  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release() {
    std::lock_guard lock(mutex_);
    held_ = false;
    changed_.notify_all();
  }

  std::vector<korv::FileDialog> asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
  }
  std::size_t asked_count() const {
    std::lock_guard lock(mutex_);
    return asked_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<korv::FileDialogResult> answers_;
  std::vector<korv::FileDialog> asked_;
  korv::FileDialogResult when_empty_;
  bool held_ = false;
};

}  // namespace korv_test
