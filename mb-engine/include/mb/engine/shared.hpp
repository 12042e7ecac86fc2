#pragma once
// The shared state the engine publishes and the views read: a reader-writer lock over the
// model, the recorder slot, the change signal and the version counter.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "mb/engine/model.hpp"
#include "mb/engine/recorder.hpp"

namespace mb::engine {

// Microseconds since the process-wide epoch on the monotonic clock (fixed at first use).
std::uint64_t now_us();

// Notify-one signal: a wake with nobody waiting leaves one pending wake-up; several wakes
// before a wait count as one.
class ChangeSignal {
 public:
  void notify();
  // Takes the pending wake-up.
  bool take();
  // The engine installs the hook that wakes its repaint task; nullptr removes it.
  void set_waker(std::function<void()> waker);

 private:
  std::atomic<bool> pending_{false};
  std::mutex mutex_;
  std::function<void()> waker_;
};

struct SharedModel {
  std::vector<ConnectionState> connections;
  std::vector<SimulatorSnapshot> simulators;
  std::vector<ConnectionNotice> notices;
  std::optional<ScanState> scan;
  std::optional<RecordingInfo> recording;
  std::optional<std::string> status_message;
  std::uint64_t version = 0;
  std::uint64_t changed_at_us = 0;
};

class ModbusSharedState {
 public:
  ChangeSignal change;
  std::mutex recorder_mutex;
  std::optional<Recorder> recorder;  // under recorder_mutex

  // Publication: write lock, change, version and change time, unlock, change signal.
  template <class F>
  void publish(F&& change_model) {
    {
      std::unique_lock lock(mutex_);
      change_model(model_);
      ++model_.version;
      model_.changed_at_us = now_us();
    }
    change.notify();
  }

  // Reading under the read lock.
  template <class F>
  auto read(F&& reader) const {
    std::shared_lock lock(mutex_);
    return reader(static_cast<const SharedModel&>(model_));
  }

 private:
  mutable std::shared_mutex mutex_;
  SharedModel model_;
};

ConnectionState* find_connection_state(std::vector<ConnectionState>& connections, std::string_view id);
const ConnectionState* find_connection_state(const std::vector<ConnectionState>& connections, std::string_view id);
// Status Failed {text, no hint, now} on the connection with the id; publishes in any case.
void set_connection_failed(ModbusSharedState& shared, std::string_view id, std::string text);

}  // namespace mb::engine
