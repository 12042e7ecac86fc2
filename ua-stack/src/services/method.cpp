// The Call service.
#include "ua/session.hpp"

namespace ua {

asio::awaitable<std::expected<CallResponse, Error>> Session::call_methods(CallRequest request, CallOptions options) {
  return call<CallResponse>(std::move(request), options);
}

}  // namespace ua
