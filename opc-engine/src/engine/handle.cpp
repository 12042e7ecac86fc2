// OpcEngineHandle: posting with fresh ids, and the engine's stop when the handle is released.
#include "opc/engine/handle.hpp"

#include "korv/log.hpp"
#include "opc/engine/engine_tasks.hpp"
#include "opc/engine/shared.hpp"
#include "opc/pki/pki_store.hpp"
#include "opc/recording/recorder.hpp"

namespace opc {

namespace {
// The handle owns the engine thread and talks to it through a shared queue; calls only post a
// message and return, so results arrive through the shared state. Ids are drawn on the caller's
// side before posting, which lets the caller match a result that comes later. Releasing the handle
// runs a bounded stop: recordings are let go first, the thread is asked to end, and it is joined
// only once it has shown that it is ending. This constant is the limit of that wait.
constexpr std::chrono::milliseconds stop_wait{2000};
}

// The flag is set under the mutex, so a waiter cannot check it and then fall asleep between the
// change and the notification.
void EngineDone::signal() {
  {
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  cv_.notify_all();
}

// The predicate handles spurious wakeups and a signal that came before the wait, which returns
// true at once. False means the time ran out.
bool EngineDone::wait_for(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, limit, [&] { return done_; });
}

std::expected<std::unique_ptr<OpcEngineHandle>, std::string> OpcEngineHandle::start(EngineStart start) {
  return OpcEngineHandle::start(std::move(start), false);
}

std::expected<std::unique_ptr<OpcEngineHandle>, std::string> OpcEngineHandle::start(EngineStart start,
                                                                                     bool temporary_pki) {
  std::unique_ptr<OpcEngineHandle> handle(new OpcEngineHandle());
  handle->queue_ = std::make_shared<korv::CommandQueue<EngineMessage>>();
  // Copied, since the lambda below moves start.shared away.
  handle->shared_ = start.shared;
  handle->ids_ = std::make_shared<EngineIdCounters>();
  handle->done_ = std::make_shared<EngineDone>();
  // The root has to be read before start.pki is moved into the thread's lambda. An empty path
  // means there is no folder to delete at stop.
  if (temporary_pki && start.pki) handle->temporary_pki_ = start.pki->root;
  auto thread = korv::ExitThread::spawn(
      "opc-engine", [shared = std::move(start.shared), repaint = std::move(start.repaint), pki = std::move(start.pki),
                     queue = handle->queue_, tasks = std::move(start.tasks), done = handle->done_]() mutable {
        engine_thread_body(std::move(shared), std::move(repaint), std::move(pki), std::move(queue), std::move(tasks),
                           std::move(done));
      });
  // The half-built handle is destroyed on this return; it holds no thread, so its stop does
  // nothing.
  if (!thread) return std::unexpected("The engine did not start: " + thread.error().message());
  handle->thread_ = std::move(*thread);
  return handle;
}

// stop() still uses the queue, the shared state and the done signal, so they are released after
// it.
OpcEngineHandle::~OpcEngineHandle() {
  stop();
  queue_.reset();
  shared_.reset();
  ids_.reset();
  done_.reset();
}

void OpcEngineHandle::stop() {
  if (!thread_.holds()) return;
  // 1. Every recording's feed goes first, so each recorder can finish its files.
  std::vector<std::shared_ptr<RecordingSink>> sinks;
  {
    // The sinks are moved out under the lock but released after it, so whatever their release sets
    // off does not run with recordings_mutex held. The entries stay in the map with an empty sink.
    std::lock_guard lock(shared_->recordings_mutex);
    for (auto& [conn, entry] : shared_->recordings)
      if (entry.sink) sinks.push_back(std::move(entry.sink));
  }
  sinks.clear();
  // 2. Stop, unless the engine's channel is closed already.
  if (!queue_->closed()) queue_->send(EngineStop{});
  // 3. Up to 2 s for the done signal or the channel's close.
  const auto deadline = std::chrono::steady_clock::now() + stop_wait;
  bool stopped = false;
  // The wait is cut into 5 ms slices because a closing queue does not wake the done signal; 2000
  // ms allows about 400 rounds. The signal is tested before the deadline, so one that arrives in
  // the last slice still counts.
  while (!stopped) {
    if (done_->wait_for(std::chrono::milliseconds(5)) || queue_->closed()) stopped = true;
    else if (std::chrono::steady_clock::now() >= deadline) break;
  }
  if (stopped) {
    // The join comes before the recordings are finished and the folder is deleted, so the engine
    // thread is no longer using either.
    thread_.join();
    finish_recordings_on_exit(*shared_);
    if (!temporary_pki_.empty()) {
      std::error_code ec;
      // The error_code form is used because this runs from the destructor, where an exception
      // would end the process. A folder that cannot be deleted is only logged.
      std::filesystem::remove_all(temporary_pki_, ec);
      if (ec) korv::log_debug("opc_engine::pki", "the temporary PKI folder stays", {{"error", ec.message()}});
    }
  } else {
    korv::log_warn("opc_engine::engine", "the engine thread did not stop within 2 s; detaching it");
    finish_recordings_on_exit(*shared_);
    // Left running: the process is marked, so it ends without static destructors under it.
    thread_.join(std::chrono::milliseconds(0));
  }
  // Whatever was posted but never taken is dropped now.
  queue_->close();
}

void OpcEngineHandle::post(OpcEngineCommand command) {
  if (queue_) queue_->send(EngineMessage{std::move(command)});
}

// The id is taken before the command is posted and returned at once; the read itself has not
// happened yet.
RequestId OpcEngineHandle::read(ConnId conn, std::vector<NodeId> nodes, std::vector<AttributeId> attributes) {
  const RequestId id = ids_->new_request();
  post(cmd::Read{conn, id, std::move(nodes), std::move(attributes)});
  return id;
}

RequestId OpcEngineHandle::write(ConnId conn, NodeId node, VariantValue value, std::optional<std::string> index_range,
                                 bool read_back) {
  const RequestId id = ids_->new_request();
  post(cmd::Write{conn, id, std::move(node), std::move(value), std::move(index_range), read_back});
  return id;
}

RequestId OpcEngineHandle::condition_refresh(ConnId conn, SubId sub) {
  const RequestId id = ids_->new_request();
  post(cmd::ConditionRefresh{conn, id, sub});
  return id;
}

// The SubId is chosen here, not by the server, so the caller can use it in further commands before
// the subscription exists. Both counts are left unset.
SubId OpcEngineHandle::create_subscription(ConnId conn, double publishing_ms, std::vector<ItemRequest> items) {
  const SubId id = ids_->new_sub();
  post(cmd::CreateSubscription{conn, id, publishing_ms, std::move(items), std::nullopt, std::nullopt});
  return id;
}

SubId OpcEngineHandle::create_subscription_with_counts(ConnId conn, double publishing_ms,
                                                       std::uint32_t keep_alive_count, std::uint32_t lifetime_count,
                                                       std::vector<ItemRequest> items) {
  const SubId id = ids_->new_sub();
  post(cmd::CreateSubscription{conn, id, publishing_ms, std::move(items), keep_alive_count, lifetime_count});
  return id;
}

void OpcEngineHandle::modify_items(ConnId conn, SubId sub, std::vector<ItemChange> items) {
  post(cmd::ModifyItems{conn, sub, std::move(items)});
}

void OpcEngineHandle::stop_recording(ConnId conn) { post(cmd::StopRecording{conn}); }

}  // namespace opc
