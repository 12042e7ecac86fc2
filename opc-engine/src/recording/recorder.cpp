// The recorder channel, sink and status, and the recorder thread's body.
#include "opc/recording/recorder.hpp"

#include "opc/engine/shared.hpp"

namespace opc {

bool RecorderChannel::try_send(RecorderMessage message) {
  {
    std::lock_guard lock(mutex_);
    if (receiver_closed_ || sender_closed_ || queue_.size() >= capacity_) return false;
    queue_.push_back(std::move(message));
  }
  ready_.notify_one();
  return true;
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
  std::deque<RecorderMessage> dropped;
  std::lock_guard lock(mutex_);
  receiver_closed_ = true;
  dropped.swap(queue_);
}

void RecordingSink::send(RecorderMessage message) {
  if (!channel->try_send(std::move(message))) status->dropped_chunks.fetch_add(1);
}

RecordingSink::~RecordingSink() {
  if (channel) channel->close_sender();
}

RecordingStatusSnapshot recording_status_snapshot(const RecordingStatus& status) {
  RecordingStatusSnapshot s;
  std::lock_guard texts(status.texts_mutex);
  std::lock_guard counters(status.counters_mutex);
  s.name = status.name;
  s.started_ms = status.started_ms;
  s.error = status.error;
  s.folder = status.folder;
  s.chunks = status.chunks;
  s.values = status.values;
  s.dropped_chunks = status.dropped_chunks.load();
  s.state = std::min<std::uint32_t>(status.state, 4);
  return s;
}

void recorder_thread_entry(RecorderStart start) {
  // Until the recording files are written here, the recorder drains its channel to its end.
  while (auto message = start.channel->receive()) {
    std::lock_guard lock(start.status->counters_mutex);
    if (std::holds_alternative<RecordedChunk>(*message)) ++start.status->chunks;
    if (auto* values = std::get_if<RecordedValues>(&*message)) start.status->values += values->values.size();
  }
  start.channel->close_receiver();
  std::lock_guard lock(start.status->counters_mutex);
  start.status->state = 3;
}

std::shared_ptr<RecordingSink> lookup_shared_by_id(EngineShared& shared, ConnId conn) {
  std::lock_guard lock(shared.recordings_mutex);
  auto it = shared.recordings.find(conn);
  if (it == shared.recordings.end() || !it->second.sink) return nullptr;
  {
    std::lock_guard counters(it->second.status->counters_mutex);
    if (it->second.status->state >= 3) return nullptr;
  }
  return it->second.sink;
}

void finish_recordings_on_exit(EngineShared& shared) {
  std::vector<korv::ExitThread> threads;
  {
    std::lock_guard lock(shared.recordings_mutex);
    for (auto& [conn, entry] : shared.recordings) {
      entry.sink.reset();
      if (entry.thread.holds()) threads.push_back(std::move(entry.thread));
    }
  }
  for (auto& thread : threads) thread.join(std::chrono::milliseconds(500));
}

}  // namespace opc
