// The HistoryRead service.
#include "ua/session.hpp"

namespace ua {

// Encoding, sending and decoding happen in the shared call template; the explicit argument picks
// the response type to decode.
asio::awaitable<std::expected<HistoryReadResponse, Error>> Session::history_read(HistoryReadRequest request,
                                                                                 CallOptions options) {
  return call<HistoryReadResponse>(std::move(request), options);
}

}  // namespace ua
