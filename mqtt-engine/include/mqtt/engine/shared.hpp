#pragma once
// The state the MQTT engine publishes and the views read: one record per connection and the
// engine log behind one reader-writer lock, the watched set, the change signal and the
// capture clock's origin.
//
// Who writes: the engine thread only (command handling and session tasks), each change one
// short step under the write lock that adds 1 to `generation`; nobody waits, sleeps or does
// I/O while holding it. Who reads: the GUI thread, under the read lock through `read`, once
// a frame: compare `generation` with the one last drawn, copy what the frame draws inside
// `read`, and never hold the lock across a frame. The watched set has its own mutex, taken
// only when the model lock is not held.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "korv/engine/shared_state.hpp"
#include "mqtt/engine/recording/status.hpp"
#include "mqtt/engine/records.hpp"
#include "mqtt/engine/sim.hpp"

namespace mqtt::engine {

struct MqttSharedModel {
  std::vector<MqttSessionRecord> sessions;  // in the order of their first Connect
  std::deque<MqttLogLine> log;              // oldest first
  std::size_t log_limit = 200;
  std::uint64_t generation = 0;  // the shared state's version
  std::optional<MqttSimStatus> sim_status;  // while the simulator runs
};
inline void stamp_version(MqttSharedModel& m, std::uint64_t version) { m.generation = version; }

// The first record whose connection id is `conn`, or nullptr.
MqttSessionRecord* find_record(MqttSharedModel& model, std::string_view conn);
const MqttSessionRecord* find_record(const MqttSharedModel& model, std::string_view conn);

class MqttSharedState {
 public:
  MqttSharedState() : origin(std::chrono::steady_clock::now()) {}

  // One change under the write lock; `generation` grows by 1. Wakes nobody: the writer picks
  // the wake rule (`changed`) after the lock is released.
  template <class F>
  void publish(F&& change) {
    model_.publish(std::forward<F>(change));
  }
  template <class F>
  auto read(F&& reader) const {
    return model_.read(std::forward<F>(reader));
  }
  std::uint64_t generation() const { return model_.version(); }

  // The connections the views show; absent means every connection.
  void set_watched(std::optional<std::set<std::string>> watched);
  bool is_watched(std::string_view conn);

  // Wakes the repaint task; writers notify it by the wake rules (every engine change, and
  // session changes that are visible or concern a watched connection).
  korv::ChangeSignal changed;
  const std::chrono::steady_clock::time_point origin;
  // Recordings started and not yet stopped: read without a lock for every captured packet.
  std::atomic<std::size_t> active_recordings{0};
  // The recorder of each recorded connection (taken only for a lookup, never with the lock).
  MqttRecorders recorders;

 private:
  korv::SharedState<MqttSharedModel> model_;
  std::mutex watched_mutex_;
  std::optional<std::set<std::string>> watched_;
};

}  // namespace mqtt::engine
