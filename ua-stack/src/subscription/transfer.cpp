// Carrying the subscriptions over to a new session: one TransferSubscriptions with every id and
// the initial values sent again. A subscription the server does not take over hears the
// status through its callback, as a StatusChangeNotification, and is forgotten; the stack
// never recreates one on its own.
#include "subscription/result_count.hpp"
#include "subscription/subscriptions.hpp"

namespace ua {

asio::awaitable<void> Subscriptions::transfer() {
  auto self = shared_from_this();
  auto session = session_.lock();
  if (!session) co_return;
  // The new session starts the loop afresh.
  limit_ = 5;
  no_subscription_ = false;
  const auto list = ids();
  transfer_pending_ = !list.empty();
  if (list.empty()) co_return;
  const std::uint32_t timeout = session_link::request_timeout_ms(*session);
  TransferSubscriptionsRequest request;
  request.request_header = session_link::header(*session, timeout);
  request.subscription_ids = Array<std::uint32_t>(list);
  request.send_initial_values = true;
  const auto handle = request.request_header.request_handle;
  auto raw = co_await session_link::send(*session, encode_message(request), timeout);
  std::expected<TransferSubscriptionsResponse, Error> response = std::unexpected(Error{status::Good, {}});
  if (raw) {
    auto& context = session_link::context(*session);
    auto lock = context.read_lock();
    response = decode_response<TransferSubscriptionsResponse>(*raw, handle, TransferSubscriptionsRequest::type_name,
                                                              context.registry());
    if (response)
      if (auto e = result_count_error(TransferSubscriptionsResponse::type_name, response->results.size(), list.size(),
                                      "subscriptions"))
        response = std::unexpected(*e);
  } else {
    // Without an answer nothing is known: the transfer is tried again after the next
    // reconnection.
    co_return;
  }
  transfer_pending_ = false;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const StatusCode s = response ? response->results[i].status_code : response.error().status;
    if (is_bad(s)) report_status(list[i], s);
  }
}

}  // namespace ua
