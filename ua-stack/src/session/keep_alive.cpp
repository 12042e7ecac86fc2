// When an idle session asks the server for a sign of life, and what it reads.
#include <algorithm>
#include <string>

#include "session/lifecycle.hpp"

namespace ua {

std::chrono::milliseconds keep_alive_interval(double revised_session_timeout_ms) {
  const double third = revised_session_timeout_ms > 0 ? revised_session_timeout_ms / 3 : 10'000;
  return std::chrono::milliseconds(static_cast<std::int64_t>(std::clamp(third, 1.0, 10'000.0)));
}

ReadRequest keep_alive_request() {
  ReadRequest request;
  request.max_age = 0;
  request.timestamps_to_return = TimestampsToReturn::Neither;
  ReadValueId state;
  state.node_id = NodeId::numeric(2259);
  state.attribute_id = 13;
  request.nodes_to_read.push_back(std::move(state));
  return request;
}

Error keep_alive_timeout(std::uint32_t timeout_ms) {
  return Error{status::BadTimeout,
               "the server did not answer the keep-alive read within " + std::to_string(timeout_ms) + " ms"};
}

}  // namespace ua
