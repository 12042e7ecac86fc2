// The attribute services.
#include "ua/session.hpp"

namespace ua {

asio::awaitable<std::expected<ReadResponse, Error>> Session::read(ReadRequest request, CallOptions options) {
  return call<ReadResponse>(std::move(request), options);
}

}  // namespace ua
