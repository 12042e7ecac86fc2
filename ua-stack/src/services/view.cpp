// The view services.
#include "ua/session.hpp"

namespace ua {

// Sends no BrowseNext itself: a result that stops at a continuation point is continued by the
// caller through browse_next.
asio::awaitable<std::expected<BrowseResponse, Error>> Session::browse(BrowseRequest request, CallOptions options) {
  return call<BrowseResponse>(std::move(request), options);
}

asio::awaitable<std::expected<BrowseNextResponse, Error>> Session::browse_next(BrowseNextRequest request,
                                                                               CallOptions options) {
  return call<BrowseNextResponse>(std::move(request), options);
}

}  // namespace ua
