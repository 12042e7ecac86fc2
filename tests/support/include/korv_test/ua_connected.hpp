#pragma once
// A session on the harness, connected: the tests' usual first step.
#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <gtest/gtest.h>
#include <optional>

#include "korv_test/ua_script_server.hpp"
#include "ua/session.hpp"

namespace ua_test {

// (GCC 12 destroys a temporary configuration inside a co_await expression twice: callers pass a
// named one.)
inline asio::awaitable<std::optional<ua::Session>> connected(asio::io_context& io, const ScriptServer& server,
                                                             const ua::ClientConfig& config) {
  auto session = ua::Session::create(io, config, server.endpoint());
  EXPECT_TRUE(session) << (session ? "" : session.error().message());
  if (!session) co_return std::nullopt;
  (void)co_await session->next_event();
  auto c = co_await session->next_event();
  EXPECT_TRUE(c && c->kind == ua::SessionEvent::Kind::Connected) << (c ? c->error.message() : "no event");
  if (!c || c->kind != ua::SessionEvent::Kind::Connected) co_return std::nullopt;
  co_return std::move(*session);
}

}  // namespace ua_test
