#pragma once
// The recording in progress, which the connection tasks and the simulator publisher write to.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "mb/engine/recorder.hpp"

namespace mb::engine {

// At most one connection is recorded at a time. The engine opens and closes the recorder; the
// tasks of the recorded connection append their frames and readings rows under the mutex.
struct RecordingSlot {
  std::mutex mutex;
  std::optional<Recorder> recorder;  // under mutex
  // Whether `recorder` holds one, set with it under the mutex: a poll without a recording
  // takes no lock to learn that.
  std::atomic<bool> open{false};
  // Counts the recordings opened, under mutex: the flush task of an earlier one ends when it
  // sees another.
  std::uint64_t opened = 0;

  // Whether the connection with the id is the one being recorded.
  bool records(std::string_view connection_id) {
    if (!open.load(std::memory_order_acquire)) return false;
    std::lock_guard lock(mutex);
    return recorder && recorder->connection_id == connection_id;
  }
};

}  // namespace mb::engine
