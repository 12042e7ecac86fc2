#pragma once
// Calls whose response has one result per operation of the request, and the check of that.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "ua/session.hpp"
#include "ua/types/error.hpp"

namespace ua {

inline std::optional<Error> result_count_error(std::string_view response, std::size_t results, std::size_t operations,
                                               std::string_view what) {
  if (results == operations) return std::nullopt;
  return Error{status::BadUnknownResponse, "the " + std::string(response) + " has " + std::to_string(results) +
                                               " results for " + std::to_string(operations) + " " + std::string(what)};
}

// The call, failed when the response's results do not match the `operations` of the request
// (`what` names them: "items", "subscriptions").
template <class Resp, class Req>
asio::awaitable<std::expected<Resp, Error>> counted_call(Session& session, Req request, std::size_t operations,
                                                         std::string_view what, CallOptions options) {
  auto r = co_await session.call<Resp>(std::move(request), options);
  if (r)
    if (auto e = result_count_error(Resp::type_name, r->results.size(), operations, what)) co_return std::unexpected(*e);
  co_return r;
}

}  // namespace ua
