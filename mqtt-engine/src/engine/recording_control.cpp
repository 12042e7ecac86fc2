// StartRecording and StopRecording: the recorder's status, queue and thread, the entry the
// session capture finds, and the join of every recorder at the engine's shutdown.
#include "engine/recording_control.hpp"

#include <pthread.h>

#include <atomic>
#include <cstring>
#include <fmt/format.h>
#include <thread>

#include "engine/engine_state.hpp"
#include "korv/thread.hpp"
#include "recording/recorder.hpp"
#include "shared/wake.hpp"

namespace mqtt::engine {

using namespace std::chrono_literals;

// Runs each recording on its own thread and keeps an entry per connection with the status, the
// sending link and the thread. A held sender marks an entry counted in active_recordings; both
// change under the recorders mutex. StartRecording copies the connection's state into a snapshot,
// queues it, starts the thread and then stores the entry. stop_recording() takes the sender away,
// and join_recorders() does so for all before it waits. The thread sets its done flag last, which
// tells release() whether to join or detach.
struct RecorderThread {
  pthread_t id{};
  // Shared with the thread, so a detached one can still set it after this object is gone.
  std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
  bool started = false;
  // Joins a finished thread; one still running is left to end on its own.
  void release() {
    // A thread may be joined or detached only once, and id means nothing before a successful
    // start.
    if (!started) return;
    started = false;
    if (done->load(std::memory_order_acquire))
      pthread_join(id, nullptr);
    else
      pthread_detach(id);
  }
  RecorderThread() = default;
  // A copy would join or detach the same thread a second time.
  RecorderThread(const RecorderThread&) = delete;
  RecorderThread& operator=(const RecorderThread&) = delete;
  ~RecorderThread() { release(); }
};

namespace {

// Carries the body through the void* argument of pthread_create; the new thread owns it once the
// start succeeds.
struct ThreadBody {
  std::function<void()> body;
  std::shared_ptr<std::atomic<bool>> done;
};

extern "C" void* recorder_thread_main(void* arg) {
  std::unique_ptr<ThreadBody> body(static_cast<ThreadBody*>(arg));
  korv::set_current_thread_name("mqtt-recording");
  // An exception that left the thread's entry function would end the whole process.
  try {
    body->body();
  } catch (...) {
  }
  // Destroys the body and what it captured before done is set, so whoever sees done knows that
  // this has been released.
  body->body = nullptr;
  body->done->store(true, std::memory_order_release);
  return nullptr;
}

// A system clock set before 1970 gives 0 instead of wrapping to a huge unsigned value.
std::uint64_t wall_ms_now() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

void log(EngineState& e, const std::string& conn, std::string text) {
  push_log_line(*e.shared, conn, std::move(text));
  wake_views(*e.shared);
}

}  // namespace

std::expected<std::shared_ptr<RecorderThread>, std::string> start_recorder_thread(std::function<void()> body) {
  auto thread = std::make_shared<RecorderThread>();
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0) return std::unexpected(std::generic_category().message(rc));
  // A failure here is carried along in rc, so the attributes are destroyed on this path too.
  int rc = pthread_attr_setstacksize(&attr, recorder_stack_bytes);
  auto* arg = new ThreadBody{std::move(body), thread->done};
  if (rc == 0) rc = pthread_create(&thread->id, &attr, recorder_thread_main, arg);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    // The thread never started, so ownership of the argument stayed here.
    delete arg;
    return std::unexpected(std::generic_category().message(rc));
  }
  thread->started = true;
  return thread;
}

asio::awaitable<void> handle(EngineState& e, cmd::StartRecording& c) {
  MqttRecorders& recorders = e.shared->recorders;
  bool running = false;
  {
    std::lock_guard lock(recorders.mutex);
    auto it = recorders.entries.find(c.conn);
    // A recording blocks a new one only while it has its sender and its phase is before Complete.
    // One that was stopped but is still finishing has lost its sender and does not.
    running = it != recorders.entries.end() && it->second.sender && it->second.status->phase.load() < RecorderPhase::Complete;
  }
  if (running) {
    log(e, c.conn, fmt::format("{} is already being recorded", c.conn));
    co_return;
  }
  // Both clocks are read side by side so that the two bases name the same moment: 4 s after the
  // origin, origin_us is 4000000 and started_ms is the wall time of that instant.
  const std::uint64_t started_ms = wall_ms_now();
  const auto since_origin = std::chrono::steady_clock::now() - e.shared->origin;
  const std::uint64_t origin_us =
      since_origin.count() > 0 ? static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(since_origin).count()) : 0;

  auto snapshot = std::make_unique<RecorderSnapshot>();
  MqttRecordingMeta meta;
  // Copies what the recorder needs out of the model in a single read, so the values belong
  // together.
  const bool found = e.shared->read([&](const MqttSharedModel& m) {
    const MqttSessionRecord* r = find_record(m, c.conn);
    if (!r) return false;
    // A payload the table keeps only the start of gives no initial value rather than a wrong one.
    for (const auto& [topic, entry] : r->topics)
      if (entry.last && entry.last->cut == 0)
        snapshot->latest.push_back(LatestMessage{topic, entry.last->payload,
                                                 entry.last->time_ms > 0 ? static_cast<std::uint64_t>(entry.last->time_ms) : 0});
    snapshot->host = r->sparkplug;
    meta.conn_name = r->name;
    meta.url = r->url;
    meta.mqtt_version = r->is_v5 ? "5.0" : "3.1.1";
    meta.tls = r->tls;
    // The negotiated keep-alive wins over the requested one; 0 stands when neither is known.
    meta.keep_alive_s = r->negotiated ? r->negotiated->keep_alive : r->connect_request ? r->connect_request->keep_alive : 0;
    return true;
  });
  if (!found) {
    log(e, c.conn, fmt::format("no connection {}: nothing is recorded", c.conn));
    co_return;
  }
  auto status = std::make_shared<MqttRecordingStatus>();
  status->conn = c.conn;
  status->started_ms = started_ms;
  status->set_name(c.name);
  // No one else knows this queue until the entry is stored, so the snapshot goes in ahead of the
  // packets.
  auto queue = std::make_shared<RecorderQueue>();
  snapshot->wall_base_us = started_ms * 1000;
  snapshot->origin_base_us = origin_us;
  (void)queue->try_send(std::move(snapshot));

  meta.version = recording_format_version;
  meta.name = c.name;
  meta.conn = c.conn;
  meta.started_ms = started_ms;
  meta.max_bytes = e.limits->max_recording_bytes;

  RecorderStart start{std::move(meta), queue, c.root, status};
  auto thread = start_recorder_thread([start = std::move(start)]() mutable { run_mqtt_recorder(std::move(start)); });
  // Nothing has been registered or counted yet, so a failed start leaves nothing to undo.
  if (!thread) {
    log(e, c.conn, fmt::format("the recording did not start: {}", thread.error()));
    co_return;
  }
  {
    std::lock_guard lock(recorders.mutex);
    RecorderEntry entry{status, std::make_shared<RecorderLink>(queue, status), std::move(*thread)};
    auto it = recorders.entries.find(c.conn);
    if (it != recorders.entries.end()) {
      // An older entry that reached Complete by itself still has its sender and is still counted.
      // Taking it off first keeps the count right: 1 goes to 0 here and back to 1 below.
      if (it->second.sender) e.shared->active_recordings.fetch_sub(1);
      // The older thread runs on without a handle.
      if (it->second.thread) it->second.thread->release();
      it->second = std::move(entry);
    } else {
      recorders.entries.emplace(c.conn, std::move(entry));
    }
    e.shared->active_recordings.fetch_add(1);
  }
  wake_views(*e.shared);
}

bool stop_recording(MqttSharedState& shared, std::string_view conn) {
  // Declared before the lock, so it is destroyed after the mutex is released and the link's
  // destructor does not run under it.
  std::shared_ptr<RecorderLink> dropped;
  std::lock_guard lock(shared.recorders.mutex);
  auto it = shared.recorders.entries.find(std::string(conn));
  // A missing sender means the recording was stopped before, so a second call cannot lower the
  // count again.
  if (it == shared.recorders.entries.end() || !it->second.sender) return false;
  dropped = std::move(it->second.sender);
  auto phase = it->second.status->phase.load();
  // A failed exchange reloads phase, and the loop ends once the recorder itself has reached
  // Finishing or a later phase, so the phase is never set back.
  while (phase < RecorderPhase::Finishing && !it->second.status->phase.compare_exchange_weak(phase, RecorderPhase::Finishing)) {
  }
  shared.active_recordings.fetch_sub(1);
  return true;
}

asio::awaitable<void> handle(EngineState& e, cmd::StopRecording& c) {
  if (!stop_recording(*e.shared, c.conn)) log(e, c.conn, fmt::format("{} is not being recorded", c.conn));
  co_return;
}

void join_recorders(MqttSharedState& shared, std::chrono::milliseconds limit) {
  std::vector<std::string> conns;
  {
    // The names are copied first because stop_recording() takes the same mutex.
    std::lock_guard lock(shared.recorders.mutex);
    for (const auto& [conn, entry] : shared.recorders.entries) conns.push_back(conn);
  }
  // All are stopped before the first wait, so the recorders finish side by side within one limit.
  for (const auto& conn : conns) (void)stop_recording(shared, conn);
  std::vector<std::shared_ptr<RecorderThread>> threads;
  {
    std::lock_guard lock(shared.recorders.mutex);
    // Moving the threads out lets the wait below run without the mutex.
    for (auto& [conn, entry] : shared.recorders.entries)
      if (entry.thread) threads.push_back(std::move(entry.thread));
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The deadline is shared: if the first thread uses up the 3 s, each later one is looked at once
  // and then joined if done or detached if not.
  for (const auto& t : threads) {
    while (!t->done->load(std::memory_order_acquire) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    t->release();
  }
}

}  // namespace mqtt::engine
