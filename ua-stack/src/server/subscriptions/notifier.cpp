/*
 * Brings a new value to the items watching its node, directly on the server's thread and otherwise
 * through a task posted to the executor.
 */
#include <asio/post.hpp>
#include <asio/io_context.hpp>

#include "server/subscriptions/service.hpp"

namespace ua::server {

void SubscriptionService::notify(const NodeId& node, std::uint32_t attribute, DataValue value) {
  if (stopped_) return;
  if (on_server_thread()) {
    deliver(node, attribute, std::move(value));
    return;
  }
  std::weak_ptr<SubscriptionService> weak = weak_from_this();
  // The posted task does not keep the service alive, and it reads `stopped_` again because the
  // service may stop before it runs.
  asio::post(executor_, [weak, node, attribute, value = std::move(value)]() mutable {
    if (auto self = weak.lock(); self && !self->stopped_) self->deliver(node, attribute, std::move(value));
  });
}

bool SubscriptionService::on_server_thread() const {
  // The target is null when the executor is of another type; every value is then posted.
  const auto* io = executor_.target<asio::io_context::executor_type>();
  return io && io->running_in_this_thread();
}

void SubscriptionService::deliver(const NodeId& node, std::uint32_t attribute, DataValue value) {
  HeldValue held;
  for (auto* item = watched_.first(node); item; item = item->next_on_node) {
    if (item->attribute_id != attribute) continue;
    // The value is moved once, at the first item with this attribute.
    if (!held) held = HeldValue(std::move(value));
    item->offer(held);
    schedule(*item);
  }
}

}  // namespace ua::server
