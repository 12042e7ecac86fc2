// The Write service.
#include "ua/session.hpp"

namespace ua {

asio::awaitable<std::expected<WriteResponse, Error>> Session::write(WriteRequest request, CallOptions options) {
  return call<WriteResponse>(std::move(request), options);
}

}  // namespace ua
