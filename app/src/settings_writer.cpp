/*
 * Runs one settings save at a time on a thread of its own. start() first collects a finished save,
 * then moves the copy and the path into a new thread. That thread reports through a shared flag
 * and a shared error slot, and join() reads the slot once the thread has ended.
 */
#include "app/settings_writer.hpp"

#include <utility>

#include "korv/thread.hpp"

namespace korvel {

SettingsWriter::SettingsWriter()
    : SettingsWriter([](const Settings& s, const std::filesystem::path& path) { return s.save(path); }) {}

SettingsWriter::SettingsWriter(SaveFunction save) : save_(std::move(save)) {}

SettingsWriter::~SettingsWriter() { join(); }

bool SettingsWriter::start(Settings copy, std::filesystem::path path) {
  collect();
  if (thread_) return false;
  auto done = std::make_shared<std::atomic<bool>>(false);
  auto result = std::make_shared<std::optional<std::error_code>>();
  auto thread = korv::spawn_thread(
      "korv-settings", [save = save_, wake = wake_, copy = std::move(copy), path = std::move(path), done, result] {
        auto saved = save(copy, path);
        if (!saved) *result = saved.error();
        // The error slot is filled before this release store, so whoever sees true through the
        // acquire load in running() also sees the finished result.
        done->store(true, std::memory_order_release);
        if (wake) wake();
      });
  if (!thread) return false;
  thread_ = std::move(*thread);
  done_ = std::move(done);
  result_ = std::move(result);
  return true;
}

bool SettingsWriter::running() const {
  return thread_.has_value() && !done_->load(std::memory_order_acquire);
}

void SettingsWriter::collect() {
  if (thread_ && !running()) join();
}

void SettingsWriter::join() {
  if (!thread_) return;
  if (thread_->joinable()) thread_->join();
  if (result_ && *result_) failure_ = **result_;
  thread_.reset();
  done_.reset();
  result_.reset();
}

}  // namespace korvel
