/*
 * Waits for the queued secret jobs by adding a marker job behind them and blocking until it has
 * run, has been destroyed unrun or the time is up. Both sides share a BarrierReply, which stays
 * valid if the job runs after the wait has given up.
 */
#include "store/secret_exit.hpp"

#include <condition_variable>
#include <mutex>

namespace opc::ui {
namespace {

struct BarrierReply {
  std::mutex mutex;
  std::condition_variable changed;
  bool answered = false;
  bool closed = false;
};

// Held by the job: its end (run or dropped unrun) closes the reply.
struct BarrierSender {
  std::shared_ptr<BarrierReply> reply;
  explicit BarrierSender(std::shared_ptr<BarrierReply> r) : reply(std::move(r)) {}
  BarrierSender(const BarrierSender&) = delete;
  BarrierSender& operator=(const BarrierSender&) = delete;
  ~BarrierSender() {
    {
      std::lock_guard lock(reply->mutex);
      reply->closed = true;
    }
    reply->changed.notify_all();
  }
  void send() {
    {
      std::lock_guard lock(reply->mutex);
      reply->answered = true;
    }
    reply->changed.notify_all();
  }
};

}  // namespace

bool drain_secret_worker(const std::shared_ptr<SavedSecrets>& secrets, std::chrono::steady_clock::duration limit) {
  if (!secrets) return false;
  auto reply = std::make_shared<BarrierReply>();
  auto sender = std::make_shared<BarrierSender>(reply);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  run_secret_job(secrets, [sender](SavedSecrets&) { sender->send(); });
  // Leaves the job with the only references to the sender. If this one stayed, a dropped job would
  // not close the reply and the wait would last the full limit.
  sender.reset();
  std::unique_lock lock(reply->mutex);
  reply->changed.wait_until(lock, deadline, [&] { return reply->answered || reply->closed; });
  return reply->answered;
}

}  // namespace opc::ui
