#pragma once
// A recording's parts as the engine makes them: the messages of the bounded channel to the
// "opc-recorder" thread, the status the engine, the recorder and the front end share, the sink
// the engine feeds (record_values, record_chunks: they only ever try to send and count what does
// not fit), the thread's body, and the wait for the recorders at exit.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "opc/codec/value_csv.hpp"
#include "opc/engine/ids.hpp"
#include "opc/engine/shared.hpp"
#include "opc/nodeid/node_id.hpp"
#include "opc/recording/manifest.hpp"

namespace opc {

// One value as a recording receives it: the item's node and label, and the value with its
// status and timestamps.
struct RecordedValue {
  NodeId node;
  std::string name;
  RecordedSample value;
};
// The snapshot of the connection's items when the recording starts: manifest items, no rows.
struct RecordedInitial {
  std::vector<RecordedValue> values;
};
// One batch of received values and its receive time (milliseconds since 1970).
struct RecordedValues {
  std::vector<RecordedValue> values;
  std::uint64_t time_ms = 0;
};
// The server's namespace array, when it changed.
struct RecordedNamespaces {
  std::vector<std::string> namespaces;
};
// One chunk sent or received, as the connection's trace holds it (secrets already masked).
using RecordedChunk = TraceEntry;
using RecorderMessage = std::variant<RecordedChunk, RecordedNamespaces, RecordedInitial, RecordedValues>;

inline constexpr std::size_t recorder_channel_capacity = 8192;

// Bounded; many senders through the sink, one receiver (the recorder thread).
class RecorderChannel {
 public:
  explicit RecorderChannel(std::size_t capacity = recorder_channel_capacity) : capacity_(capacity) {}
  // False when the channel is full, its sending side closed or the receiver gone; never waits.
  bool try_send(RecorderMessage message);
  struct TimedOut {};
  struct Closed {};  // the sending side closed and every queued message taken
  using Received = std::variant<RecorderMessage, TimedOut, Closed>;
  // The next message, waiting at most until `deadline`.
  Received receive_until(std::chrono::steady_clock::time_point deadline);
  // The next message, waiting without a limit; nothing once closed and drained.
  std::optional<RecorderMessage> receive();
  void close_sender();
  // The receiver has gone: what is queued is discarded and every later send fails.
  void close_receiver();
  std::size_t size();

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<RecorderMessage> queue_;
  std::size_t capacity_;
  bool sender_closed_ = false;
  bool receiver_closed_ = false;
};

enum RecordingStateCode : std::uint8_t {
  recording_starting = 0,
  recording_running = 1,
  recording_saving = 2,
  recording_complete = 3,
  recording_failed = 4,
};

// The live status of one recording. `name` and `started` are set by the engine before anyone
// else sees the record; the counters are atomic; folder and error sit behind locks of their own.
struct RecordingStatus {
  std::string name;
  std::int64_t started = 0;  // system clock, 100-ns ticks since 1601
  std::atomic<std::uint64_t> values{0}, chunks{0}, messages{0}, bytes{0};
  std::atomic<std::uint64_t> dropped_values{0}, dropped_chunks{0};
  std::atomic<std::uint8_t> state{recording_starting};

  void set_folder(std::filesystem::path folder);
  std::optional<std::filesystem::path> folder() const;
  void set_error(std::string error);
  std::optional<std::string> error() const;

 private:
  mutable std::mutex folder_mutex_, error_mutex_;
  std::optional<std::filesystem::path> folder_;
  std::optional<std::string> error_;
};

// `started` in milliseconds since 1970 (0 before 1970).
std::uint64_t started_ms_of(std::int64_t file_time);

struct RecordingStatusSnapshot {
  std::string name;
  std::optional<std::filesystem::path> folder;
  std::int64_t started = 0;
  std::uint64_t started_ms = 0;
  std::uint64_t values = 0, chunks = 0, messages = 0, bytes = 0, dropped_values = 0, dropped_chunks = 0;
  std::uint32_t state = 0;  // capped at 4
  std::optional<std::string> error;
};
// A copy for the front end, the folder's and the error's locks taken in turn.
RecordingStatusSnapshot recording_status_snapshot(const RecordingStatus& status);

// The engine's end of one recording. Dropping the last reference closes the channel's sending
// side, and the recorder then finishes normally.
struct RecordingSink {
  std::shared_ptr<RecorderChannel> channel;
  std::shared_ptr<RecordingStatus> status;
  // The namespace array last handed to the recorder.
  std::mutex namespaces_mutex;
  std::vector<std::string> namespaces;

  RecordingSink(std::shared_ptr<RecorderChannel> c, std::shared_ptr<RecordingStatus> s, std::vector<std::string> ns)
      : channel(std::move(c)), status(std::move(s)), namespaces(std::move(ns)) {}
  RecordingSink(const RecordingSink&) = delete;
  RecordingSink& operator=(const RecordingSink&) = delete;
  ~RecordingSink();
};

// One batch of a recorded connection's values: a changed namespace array goes first (when it
// does not fit, the remembered array is emptied so the next batch sends it again, and the batch
// is dropped with it, since it would be written under the old array); a batch that does not
// fit adds its size to `dropped_values`. An empty batch is not sent. Never waits.
void record_values(RecordingSink& sink, const std::vector<std::string>& namespaces, std::vector<RecordedValue> values);
// The chunks a recorded connection captured, in capture order; each that does not fit adds 1
// to `dropped_chunks`. Never waits.
void record_chunks(RecordingSink& sink, std::vector<RecordedChunk> chunks);

// What the recorder thread is started with.
struct RecorderStart {
  Manifest manifest;  // version 1, the requested name, the connection's facts, state "recording"
  std::shared_ptr<RecorderChannel> channel;
  std::filesystem::path root;
  std::unordered_map<NodeId, std::string> units;
  std::shared_ptr<RecordingStatus> status;
  // Told once at the end (its change counter), so the front end shows the final status; may be
  // empty in tests.
  std::shared_ptr<EngineShared> shared;
};

// Writes the recording folder until no sender is left or a write fails; everything it reports
// goes through the status, the log and the engine's change announcement.
void run_recorder(RecorderStart& start);
// The body of the "opc-recorder" thread: run_recorder, then the engine state is let go.
void recorder_thread_entry(RecorderStart start);

// The sink of this connection's recording while it runs, if any (under the registry's lock).
std::shared_ptr<RecordingSink> lookup_shared_by_id(EngineShared& shared, ConnId conn);

// At exit, after the engine has stopped: every sink is dropped, then all recorder threads get
// one deadline of 500 ms together (checked every 5 ms); a thread still running then is let go
// with the warning "a recording did not finish saving in time; leaving it to finish alone".
void finish_recordings_on_exit(EngineShared& shared);
inline constexpr std::chrono::milliseconds recordings_exit_wait{500};

}  // namespace opc
