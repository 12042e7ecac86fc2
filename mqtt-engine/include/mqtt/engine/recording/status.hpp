#pragma once
// What the engine, the session capture and the views share of a running recording: its
// status and the engine's entry for each recorded connection.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace mqtt::engine {

enum class RecorderPhase : std::uint8_t { Starting = 0, Recording = 1, Finishing = 2, Complete = 3, Failed = 4 };

struct MqttRecordingStatus {
  std::string conn;
  std::uint64_t started_ms = 0;
  std::atomic<std::uint64_t> packets{0}, values{0}, events{0}, bytes{0}, dropped_packets{0};
  std::atomic<bool> limit_reached{false};
  std::atomic<RecorderPhase> phase{RecorderPhase::Starting};

  std::string name() const;
  void set_name(std::string name);
  std::optional<std::filesystem::path> folder() const;
  void set_folder(std::filesystem::path folder);
  std::optional<std::string> error() const;
  void set_error(std::string error);

 private:
  mutable std::mutex mutex_;
  std::string name_;
  std::optional<std::filesystem::path> folder_;
  std::optional<std::string> error_;
};

// The sending end of a recorder queue with the status; its last reference closes the queue.
struct RecorderLink;
// The recorder's operating-system thread as the engine holds it until the shutdown joins it.
struct RecorderThread;

struct RecorderEntry {
  std::shared_ptr<MqttRecordingStatus> status;
  std::shared_ptr<RecorderLink> sender;  // none once stopped
  std::shared_ptr<RecorderThread> thread;  // none once the shutdown took it
};

// The recorders of the engine, one entry per recorded connection, behind their mutex.
struct MqttRecorders {
  std::mutex mutex;
  std::unordered_map<std::string, RecorderEntry> entries;
};

}  // namespace mqtt::engine
