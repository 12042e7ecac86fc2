#pragma once
// The settings writer: a short thread "korv-settings" that saves its own copy of the settings
// and ends, so the GUI never waits for the disk. At most one runs at a time.
#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "app/settings.hpp"

namespace korvel {

class SettingsWriter {
 public:
  // What the thread runs; Settings::save unless a test puts something else in.
  using SaveFunction = std::function<std::expected<void, std::error_code>(const Settings&, const std::filesystem::path&)>;

  SettingsWriter();
  explicit SettingsWriter(SaveFunction save);
  // What the thread calls once its save is done, from its own thread: the GUI loop's wake, so
  // that a frame collects the outcome (a failure is told) while the window is otherwise idle.
  void wake_when_done(std::function<void()> wake) { wake_ = std::move(wake); }
  ~SettingsWriter();  // join()
  SettingsWriter(const SettingsWriter&) = delete;
  SettingsWriter& operator=(const SettingsWriter&) = delete;

  // Starts the thread with the copy. False when it could not be started, or when an
  // earlier writer is still running; then the copy is discarded. A finished earlier writer
  // is released first.
  bool start(Settings copy, std::filesystem::path path);
  // Whether a writer thread exists that has not finished yet.
  bool running() const;
  // Whether a writer thread exists, finished or not, that nobody has joined.
  bool present() const { return thread_.has_value(); }
  // Releases a writer that has finished; a running one stays.
  void collect();
  // The error of the latest released writer whose save failed, once; nothing when it saved.
  std::optional<std::error_code> take_failure() { return std::exchange(failure_, std::nullopt); }
  // Waits for the writer, without a time limit, and releases it.
  void join();

 private:
  SaveFunction save_;
  std::function<void()> wake_;
  std::optional<std::thread> thread_;
  std::shared_ptr<std::atomic<bool>> done_;
  // Written by the thread before it sets done_; read once done_ is seen.
  std::shared_ptr<std::optional<std::error_code>> result_;
  std::optional<std::error_code> failure_;
};

}  // namespace korvel
