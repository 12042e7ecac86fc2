// The recorder channel, the shared status, and the sink through which the engine feeds a
// recording without ever waiting on it.
#include <algorithm>

#include "opc/recording/recorder.hpp"

namespace opc {

namespace {
// Feeds a recording through a bounded queue that never makes the producer wait: a message that
// does not fit is refused and counted as dropped in the shared status. Producers enter through
// record_values and record_chunks with a sink from lookup_shared_by_id, while a recorder drains
// the queue with receive or receive_until. Either end can be closed; destroying the sink closes
// the sending end, so the recorder still gets what is queued and then learns that no more will
// come. The status is read field by field, so a snapshot taken during recording need not show one
// single instant.
constexpr std::int64_t ticks_per_ms = 10'000;
constexpr std::int64_t ms_1601_to_1970 = 11'644'473'600'000;
}  // namespace

// The message is taken by value, so a refused one is destroyed here and the caller can only count
// it. The notify comes after the unlock, so the woken receiver does not run straight into a held
// mutex.
bool RecorderChannel::try_send(RecorderMessage message) {
  {
    std::lock_guard lock(mutex_);
    if (receiver_closed_ || sender_closed_ || queue_.size() >= capacity_) return false;
    queue_.push_back(std::move(message));
  }
  ready_.notify_one();
  return true;
}

RecorderChannel::Received RecorderChannel::receive_until(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  // False only when the deadline passes with the queue still empty and the sender open. Messages
  // queued before close_sender are still delivered: Closed is returned only once the queue is
  // empty.
  if (!ready_.wait_until(lock, deadline, [&] { return !queue_.empty() || sender_closed_; })) return TimedOut{};
  if (queue_.empty()) return Closed{};
  RecorderMessage out = std::move(queue_.front());
  queue_.pop_front();
  return out;
}

std::optional<RecorderMessage> RecorderChannel::receive() {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [&] { return !queue_.empty() || sender_closed_; });
  if (queue_.empty()) return std::nullopt;
  RecorderMessage out = std::move(queue_.front());
  queue_.pop_front();
  return out;
}

void RecorderChannel::close_sender() {
  {
    std::lock_guard lock(mutex_);
    sender_closed_ = true;
  }
  ready_.notify_all();
}

void RecorderChannel::close_receiver() {
  // Declared outside the locked block so that the queued messages are destroyed after the mutex is
  // released, and a sender in try_send does not wait for that.
  std::deque<RecorderMessage> dropped;
  {
    std::lock_guard lock(mutex_);
    receiver_closed_ = true;
    dropped.swap(queue_);
  }
}

std::size_t RecorderChannel::size() {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

void RecordingStatus::set_folder(std::filesystem::path folder) {
  std::lock_guard lock(folder_mutex_);
  folder_ = std::move(folder);
}

std::optional<std::filesystem::path> RecordingStatus::folder() const {
  std::lock_guard lock(folder_mutex_);
  return folder_;
}

void RecordingStatus::set_error(std::string error) {
  std::lock_guard lock(error_mutex_);
  error_ = std::move(error);
}

std::optional<std::string> RecordingStatus::error() const {
  std::lock_guard lock(error_mutex_);
  return error_;
}

std::uint64_t started_ms_of(std::int64_t file_time) {
  // Example: 116'444'736'010'000'000 ticks are 11'644'473'601'000 ms since 1601, which gives 1000
  // ms since 1970. Times before 1970 come out negative and are reported as 0.
  const std::int64_t ms = file_time / ticks_per_ms - ms_1601_to_1970;
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

RecordingStatusSnapshot recording_status_snapshot(const RecordingStatus& status) {
  RecordingStatusSnapshot s;
  s.name = status.name;
  s.folder = status.folder();
  s.started = status.started;
  s.started_ms = started_ms_of(status.started);
  s.values = status.values.load();
  s.chunks = status.chunks.load();
  s.messages = status.messages.load();
  s.bytes = status.bytes.load();
  s.dropped_values = status.dropped_values.load();
  s.dropped_chunks = status.dropped_chunks.load();
  // A state above recording_failed is reported as recording_failed.
  s.state = std::min<std::uint32_t>(status.state.load(), recording_failed);
  s.error = status.error();
  return s;
}

RecordingSink::~RecordingSink() {
  if (channel) channel->close_sender();
}

void record_values(RecordingSink& sink, const std::vector<std::string>& namespaces, std::vector<RecordedValue> values) {
  std::optional<RecordedNamespaces> changed;
  {
    std::lock_guard lock(sink.namespaces_mutex);
    // The namespace array is sent only when it differs from the last one, and ahead of the values
    // that depend on it.
    if (sink.namespaces != namespaces) {
      sink.namespaces = namespaces;
      changed = RecordedNamespaces{namespaces};
    }
  }
  if (changed && !sink.channel->try_send(std::move(*changed))) {
    std::lock_guard lock(sink.namespaces_mutex);
    // Forgetting the array makes the next call with a non-empty one see a difference and send it
    // again.
    sink.namespaces.clear();
    // The values would be written under the old array and name the wrong namespaces: they go
    // too, counted as dropped.
    if (!values.empty()) sink.status->dropped_values.fetch_add(values.size());
    return;
  }
  if (values.empty()) return;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const std::int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  // Taken before the move below, which leaves the vector's size unspecified.
  const std::uint64_t count = values.size();
  if (!sink.channel->try_send(RecordedValues{std::move(values), ms < 0 ? 0 : static_cast<std::uint64_t>(ms)}))
    sink.status->dropped_values.fetch_add(count);
}

void record_chunks(RecordingSink& sink, std::vector<RecordedChunk> chunks) {
  // Chunks are sent one at a time, so a refused chunk costs only itself; a batch of values is kept
  // or dropped whole.
  for (auto& chunk : chunks)
    if (!sink.channel->try_send(std::move(chunk))) sink.status->dropped_chunks.fetch_add(1);
}

// The returned pointer shares ownership, so the sink stays alive for the caller even if the entry
// is removed once the lock is released.
std::shared_ptr<RecordingSink> lookup_shared_by_id(EngineShared& shared, ConnId conn) {
  std::lock_guard lock(shared.recordings_mutex);
  auto it = shared.recordings.find(conn);
  if (it == shared.recordings.end() || !it->second.sink) return nullptr;
  // A recorder that has finished or failed takes nothing more, though its entry stays listed.
  if (it->second.status && it->second.status->state.load() >= recording_complete) return nullptr;
  return it->second.sink;
}

}  // namespace opc
