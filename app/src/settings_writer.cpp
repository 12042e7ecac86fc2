#include "app/settings_writer.hpp"

#include <utility>

#include "korv/thread.hpp"

namespace korvel {

SettingsWriter::SettingsWriter()
    : SettingsWriter([](const Settings& s, const std::filesystem::path& path) { s.save(path); }) {}

SettingsWriter::SettingsWriter(SaveFunction save) : save_(std::move(save)) {}

SettingsWriter::~SettingsWriter() { join(); }

bool SettingsWriter::start(Settings copy, std::filesystem::path path) {
  collect();
  if (thread_) return false;
  auto done = std::make_shared<std::atomic<bool>>(false);
  auto thread = korv::spawn_thread(
      "korv-settings", [save = save_, copy = std::move(copy), path = std::move(path), done] {
        save(copy, path);
        done->store(true, std::memory_order_release);
      });
  if (!thread) return false;
  thread_ = std::move(*thread);
  done_ = std::move(done);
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
  thread_.reset();
  done_.reset();
}

}  // namespace korvel
