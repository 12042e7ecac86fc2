#pragma once
// A recording's parts as the engine makes them: the bounded channel to the recorder thread, the
// sink the session side feeds, the status record, the thread's entry and the wait at exit.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "opc/codec/values.hpp"
#include "opc/engine/ids.hpp"
#include "opc/nodeid/node_id.hpp"

namespace opc {

struct EngineShared;

struct RecordedValue {
  NodeId node;
  std::optional<std::string> display_name;
  VariantValue value;
  std::uint32_t status = 0;
  std::optional<DateTime> source_timestamp, server_timestamp;
};
struct RecordedValues {
  std::vector<RecordedValue> values;
  std::int64_t time_ms = 0;
};
struct RecordedNamespaces {
  std::vector<std::string> namespaces;
};
struct RecordedChunk {
  std::vector<std::uint8_t> bytes;
  bool outgoing = false;
  std::int64_t file_time = 0;
};
using RecorderMessage = std::variant<RecordedValues, RecordedNamespaces, RecordedChunk>;

inline constexpr std::size_t recorder_channel_capacity = 8192;

// Bounded, one sender side (the sink) and one receiver (the recorder thread).
class RecorderChannel {
 public:
  explicit RecorderChannel(std::size_t capacity = recorder_channel_capacity) : capacity_(capacity) {}
  // False when the channel is full or the receiver has gone; never waits.
  bool try_send(RecorderMessage message);
  // The next message, waiting; nothing once the sender side has closed and all was taken.
  std::optional<RecorderMessage> receive();
  void close_sender();
  void close_receiver();

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<RecorderMessage> queue_;
  std::size_t capacity_;
  bool sender_closed_ = false;
  bool receiver_closed_ = false;
};

struct RecordingStatus {
  // The texts under one lock, the counters and state under the other (taken inside the first).
  mutable std::mutex texts_mutex;
  std::string name;
  std::int64_t started_ms = 0;
  std::optional<std::string> error;
  std::optional<std::string> folder;
  mutable std::mutex counters_mutex;
  std::uint64_t chunks = 0, values = 0;
  std::uint32_t state = 0;  // below 3 while recording
  std::atomic<std::uint64_t> dropped_chunks{0};
};

struct RecordingStatusSnapshot {
  std::string name;
  std::int64_t started_ms = 0;
  std::uint64_t chunks = 0, values = 0, dropped_chunks = 0;
  std::optional<std::string> error;
  std::optional<std::string> folder;
  std::uint32_t state = 0;
};
RecordingStatusSnapshot recording_status_snapshot(const RecordingStatus& status);

struct RecordingSink {
  std::shared_ptr<RecorderChannel> channel;
  std::shared_ptr<RecordingStatus> status;
  mutable std::mutex namespaces_mutex;
  std::vector<std::string> namespaces;

  // A refused send drops the message and counts it.
  void send(RecorderMessage message);
  ~RecordingSink();
};

// What the recorder thread is started with.
struct RecorderStart {
  std::filesystem::path root;
  std::string name;
  std::string server;
  std::string connection_name, endpoint_url, policy, mode;
  std::map<std::string, std::string> units;  // node text to unit
  std::shared_ptr<RecorderChannel> channel;
  std::shared_ptr<RecordingStatus> status;
  std::shared_ptr<EngineShared> shared;
};

// The body of the "opc-recorder" thread.
void recorder_thread_entry(RecorderStart start);

// The sink of a running recording of this connection, if any.
std::shared_ptr<RecordingSink> lookup_shared_by_id(EngineShared& shared, ConnId conn);

// At exit: every recorder thread is taken out of the table and joined.
void finish_recordings_on_exit(EngineShared& shared);

}  // namespace opc
