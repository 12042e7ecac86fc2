#pragma once
// The recorder thread "mqtt-recording" of one recording: its queue, what it is started with,
// its files and its body.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "mqtt/engine/recording/manifest.hpp"
#include "mqtt/engine/recording/status.hpp"
#include "mqtt/engine/records.hpp"
#include "mqtt/engine/sparkplug.hpp"

namespace mqtt::engine {

inline constexpr std::size_t recorder_queue_capacity = 8192;
inline constexpr std::size_t recording_buffer_bytes = 65536;

struct LatestMessage {
  std::string topic;
  Bytes payload;
  std::uint64_t received_ms = 0;
};

struct RecorderSnapshot {
  std::vector<LatestMessage> latest;
  SparkplugHostView host;
  std::uint64_t wall_base_us = 0;
  std::uint64_t origin_base_us = 0;
};

using RecorderMessage = std::variant<std::unique_ptr<RecordedPacket>, std::unique_ptr<RecorderSnapshot>>;

// A bounded queue with one receiver; sending never blocks.
class RecorderQueue {
 public:
  explicit RecorderQueue(std::size_t capacity = recorder_queue_capacity) : capacity_(capacity) {}
  // False when the queue is full or its receiver is gone.
  bool try_send(RecorderMessage message);
  struct Closed {};
  struct TimedOut {};
  // The next message; Closed once the senders are gone and the queue is empty.
  std::variant<RecorderMessage, TimedOut, Closed> receive(std::chrono::steady_clock::time_point deadline);
  void close_sending();
  // Drops what is queued; later sends fail.
  void close_receiving();

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<RecorderMessage> items_;
  std::size_t capacity_;
  bool sending_closed_ = false;
  bool receiving_closed_ = false;
};

struct RecorderLink {
  std::shared_ptr<RecorderQueue> queue;
  std::shared_ptr<MqttRecordingStatus> status;
  RecorderLink(std::shared_ptr<RecorderQueue> q, std::shared_ptr<MqttRecordingStatus> s) : queue(std::move(q)), status(std::move(s)) {}
  RecorderLink(const RecorderLink&) = delete;
  RecorderLink& operator=(const RecorderLink&) = delete;
  ~RecorderLink() { queue->close_sending(); }
};

// One data file of a recording, written as it goes, in whole items (a block, a row): after a
// failed write the file ends at its last whole item, never inside one.
class RecordingFile {
 public:
  virtual ~RecordingFile() = default;
  // Writes `items` whole items (none for a header).
  virtual std::expected<void, std::error_code> write(std::string_view bytes, std::uint64_t items) = 0;
  virtual std::expected<void, std::error_code> flush() = 0;
  // What the file holds whole on disk: its items, and the bytes of those items (headers not
  // counted).
  virtual std::uint64_t items_written() const = 0;
  virtual std::uint64_t item_bytes_written() const = 0;
};
// Creates (truncating) the file at the path.
using RecordingFileOpener = std::function<std::expected<std::unique_ptr<RecordingFile>, std::error_code>(const std::filesystem::path&)>;
// The default: a file behind a 65,536-byte buffer.
std::expected<std::unique_ptr<RecordingFile>, std::error_code> open_buffered_file(const std::filesystem::path& path);

struct RecorderStart {
  MqttRecordingMeta meta;
  std::shared_ptr<RecorderQueue> queue;
  std::filesystem::path root;
  std::shared_ptr<MqttRecordingStatus> status;
  RecordingFileOpener open_file = open_buffered_file;
};

// "{root}: \"{name}\" is not a folder name" for a name that is empty, "." or "..", or holds
// "/" or NUL; none for a good name.
std::optional<std::string> refuse_folder_name(const std::filesystem::path& root, std::string_view name);

// The thread's whole body.
void run_mqtt_recorder(RecorderStart start);

// The engine's hand-off of one captured packet.
std::shared_ptr<RecorderLink> find_recorder(MqttRecorders& recorders, const std::atomic<std::size_t>& active, std::string_view conn);
void offer_to_recorder(const RecorderLink& link, const RecordedPacket& packet);

}  // namespace mqtt::engine
