/*
 * Answers a transfer request with one result per subscription id, in the order asked, so an id
 * that fails does not stop the others. A transfer changes the owning session, tells the previous
 * one, and restarts the lifetime count.
 */
#include "server/server_core.hpp"
#include "server/subscriptions/service.hpp"
#include "ua/server/status_codes.hpp"

namespace ua::server {

// Subscriptions move to the calling session when the same user made them; the session they
// leave hears GoodSubscriptionTransferred.
TransferSubscriptionsResponse SubscriptionService::transfer(const RequestContext& ctx,
                                                            const TransferSubscriptionsRequest& request) {
  TransferSubscriptionsResponse response;
  response.response_header = response_header(request.request_header);
  if (request.subscription_ids.empty()) {
    response.response_header.service_result = status::BadNothingToDo;
    return response;
  }
  for (auto id : request.subscription_ids) {
    TransferResult result;
    auto* s = find(id);
    if (!s) result.status_code = status::BadSubscriptionIdInvalid;
    else if (s->user_key != ctx.user_key) result.status_code = status::BadUserAccessDenied;
    else {
      const NodeId previous = s->session_id;
      // A transfer to the session that already owns it sends no status change, yet still does the
      // steps below.
      if (previous != ctx.session_id) {
        s->session_id = ctx.session_id;
        auto& old = queues_[previous];
        old.status_changes.emplace_back(id, status::GoodSubscriptionTransferred);
        send_status_changes(previous);
      }
      // Only drained queues get their last value again; a queue with values waiting will send
      // those anyway.
      if (request.send_initial_values)
        for (auto& [item_id, item] : s->items)
          if (item->queue.last() && item->queue.empty()) item->enqueue(item->queue.last());
      s->lifetime_counter = 0;
      result.available_sequence_numbers = s->retransmission.available();
    }
    response.results.push_back(std::move(result));
  }
  return response;
}

}  // namespace ua::server
