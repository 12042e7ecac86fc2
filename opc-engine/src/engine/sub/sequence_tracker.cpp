// The data handler of a subscription: each message's sequence number checked against the one
// expected, the message applied, and the numbers that went missing queued for Republish.
#include "engine/sub/sub.hpp"
#include "korv/log.hpp"

namespace opc {

namespace {
// The number after `n`; sequence numbers skip 0 when they roll over.
std::uint32_t after(std::uint32_t n) { return n == UINT32_MAX ? 1 : n + 1; }
std::uint32_t before(std::uint32_t n) { return n == 1 ? UINT32_MAX : n - 1; }
}  // namespace

std::vector<std::uint32_t> SequenceTracker::advance(std::uint32_t sequence_number, bool has_data) {
  const std::uint32_t next = has_data ? after(sequence_number) : sequence_number;
  std::vector<std::uint32_t> missing;
  if (!have_expected) {
    have_expected = true;
    expected_next = next;
    return missing;
  }
  std::int32_t gap = static_cast<std::int32_t>(sequence_number - expected_next);
  // A run from the expected number up to this one that passes 0 holds one number fewer.
  if (gap > 0 && expected_next != 0 && sequence_number < expected_next) --gap;
  expected_next = next;
  if (gap <= 0) return missing;
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(gap), max_missing);
  missing.resize(n);
  std::uint32_t m = sequence_number;
  for (std::size_t i = n; i-- > 0;) {
    m = before(m);
    missing[i] = m;
  }
  return missing;
}

SubscriptionDataHandler::~SubscriptionDataHandler() { queue_->close_sender(); }

void SubscriptionDataHandler::recreate_if_connected() {
  auto commands = commands_.lock();
  if (!commands) return;
  auto command = shared_->read([&](const EngineModel& m) -> std::optional<cmd::CreateSubscription> {
    const ConnectionRecord* r = m.find(conn_);
    if (r == nullptr || r->state != state_connected) return std::nullopt;
    const SubscriptionRecord* s = r->find_subscription(sub_);
    return s ? recreate_command(conn_, *s) : std::nullopt;
  });
  if (!command) return;
  korv::log_info(sub_target, "the server lost the subscription; creating it again", {{"sub", sub_text(sub_)}});
  commands->send(std::move(*command));
}

void SubscriptionDataHandler::on_data(NotificationBatch batch) {
  // The server may say it lost the subscription twice (a status change, then a refused
  // Publish): heard once, so it is created again once.
  if (batch.status_change && (*batch.status_change & 0x80000000u) != 0 && lost_.exchange(true)) return;
  std::vector<std::uint32_t> missing;
  {
    std::lock_guard lock(tracker_mutex_);
    missing = tracker_.advance(batch.sequence_number, batch.has_data());
  }
  batch.republished = false;
  apply_data_batch(*shared_, conn_, sub_, retention_, batch);
  if (batch.status_change && (*batch.status_change & 0x80000000u) != 0) recreate_if_connected();
  std::uint32_t dropped = 0;
  for (std::uint32_t m : missing)
    if (queue_->offer(m) == RepublishQueue::Offer::Full) ++dropped;
  if (dropped == 0) return;
  korv::log_warn(sub_target, "the Republish queue is full; missing messages are not fetched",
                 {{"sub", sub_text(sub_)}, {"dropped", std::to_string(dropped)}});
  shared_->write([&](EngineModel& m, std::uint64_t stamp) {
    ConnectionRecord* r = m.find(conn_);
    if (r == nullptr) return;
    r->change_stamp = stamp;
    if (SubscriptionRecord* s = r->find_subscription(sub_)) {
      s->lost_count = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{s->lost_count} + dropped, UINT32_MAX));
      s->version = stamp;
    }
  });
}

}  // namespace opc
