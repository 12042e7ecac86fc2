// The republish queue of a subscription and the task that fetches its lost messages again, one
// Republish at a time, and applies them as republished batches.
#include "engine/sub/sub.hpp"
#include <asio/this_coro.hpp>

#include "korv/log.hpp"

namespace opc {

// A number stays pending from here until `finished`, so it is refused as a duplicate both while
// queued and while being fetched. That test comes first, so a full queue still answers
// AlreadyPending for a number it holds.
RepublishQueue::Offer RepublishQueue::offer(std::uint32_t sequence_number) {
  {
    std::lock_guard lock(mutex_);
    if (pending_.contains(sequence_number)) return Offer::AlreadyPending;
    if (receiver_closed_) return Offer::Closed;
    if (queue_.size() >= capacity) return Offer::Full;
    pending_.insert(sequence_number);
    queue_.push_back(sequence_number);
  }
  if (wake_) wake_->notify();
  return Offer::Accepted;
}

void RepublishQueue::attach(Wakeup* wake) { wake_ = wake; }

// Waits in a loop because a wake-up promises no entry: the state is checked again under the lock
// each time. Queued numbers are handed out before the sender's closing is heeded, and the lock is
// released before waiting.
asio::awaitable<std::optional<std::uint32_t>> RepublishQueue::next() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (!queue_.empty()) {
        const std::uint32_t m = queue_.front();
        queue_.pop_front();
        co_return m;
      }
      if (sender_closed_ || receiver_closed_) co_return std::nullopt;
    }
    if (!wake_ || !co_await wake_->wait()) co_return std::nullopt;
  }
}

// Clears the pending set too, including a number already handed out by `next`, so that each can be
// offered again later.
void RepublishQueue::discard_all() {
  std::lock_guard lock(mutex_);
  queue_.clear();
  pending_.clear();
}

void RepublishQueue::finished(std::uint32_t sequence_number) {
  std::lock_guard lock(mutex_);
  pending_.erase(sequence_number);
}

// Leaves the queue intact for the task to drain. The flag is set before the notification so that
// the woken task sees it.
void RepublishQueue::close_sender() {
  {
    std::lock_guard lock(mutex_);
    sender_closed_ = true;
  }
  if (wake_) wake_->notify();
}

void RepublishQueue::close_receiver() {
  std::lock_guard lock(mutex_);
  receiver_closed_ = true;
  queue_.clear();
  pending_.clear();
}

std::size_t RepublishQueue::queued() {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

bool RepublishQueue::is_pending(std::uint32_t sequence_number) {
  std::lock_guard lock(mutex_);
  return pending_.contains(sequence_number);
}

asio::awaitable<void> republish_task(std::weak_ptr<SessionHandle> session, std::shared_ptr<EngineShared> shared,
                                     std::shared_ptr<RepublishQueue> queue, ConnId conn, SubId sub,
                                     std::uint32_t server_id, std::chrono::nanoseconds retention) {
  // The wake-up lives in this frame, so nothing notifies it once the task has gone.
  auto executor = co_await asio::this_coro::executor;
  Wakeup wake(executor);
  queue->attach(&wake);
  // Declared after the wake-up and so destroyed before it: on every way out the queue lets go of
  // the pointer while it is still valid, then refuses further offers.
  struct CloseReceiver {
    RepublishQueue& queue;
    ~CloseReceiver() {
      queue.attach(nullptr);
      queue.close_receiver();
    }
  } close{*queue};
  while (auto m = co_await queue->next()) {
    // The session is held only for one message at a time, so an idle task does not keep it alive.
    std::shared_ptr<SessionHandle> handle = session.lock();
    if (!handle) co_return;
    const bool connected = shared->read([&](const EngineModel& model) {
      const ConnectionRecord* r = model.find(conn);
      return r != nullptr && r->state == state_connected;
    });
    if (!connected) {
      // This also clears the number just taken, so `finished` is not needed here.
      queue->discard_all();
      continue;
    }
    auto message = co_await stack_republish(*handle->session, server_id, *m);
    // Called before the result is examined, so a failed fetch also frees its number to be offered
    // again.
    queue->finished(*m);
    if (!message) {
      korv::log_warn(sub_target, "Republish failed",
                     {{"sub", sub_text(sub)}, {"sequence_number", std::to_string(*m)}, {"error", message.error().message}});
      continue;
    }
    NotificationBatch batch = dispatch_notification(handle->session->decoding_context(), *message);
    // Only the data of a fetched message is applied: its events are discarded, and the round trip
    // is cleared because no Publish was timed for it.
    batch.events.clear();
    batch.republished = true;
    batch.publish_round_trip.reset();
    korv::log_debug(sub_target, "republished a lost message",
                    {{"sub", sub_text(sub)},
                     {"sequence_number", std::to_string(*m)},
                     {"values", std::to_string(batch.changes.size())}});
    apply_data_batch(*shared, conn, sub, retention, batch);
  }
}

}  // namespace opc
