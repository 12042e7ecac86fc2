#pragma once
// The test harness's coroutine runner, a sleep, and assertions for coroutine bodies.
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <chrono>
#include <exception>
#include <gtest/gtest.h>

namespace ua_test {

// Runs a coroutine on `io` until it finishes, at most `limit`; fails the test when it does not.
template <class F>
void run(asio::io_context& io, F&& make, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  bool done = false;
  std::exception_ptr error;
  asio::co_spawn(io, make(), [&](std::exception_ptr e) {
    done = true;
    error = e;
  });
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done && std::chrono::steady_clock::now() < deadline) {
    io.run_one_for(std::chrono::milliseconds(20));
    if (io.stopped()) io.restart();
  }
  ASSERT_TRUE(done) << "the test coroutine did not finish in time";
  if (error) std::rethrow_exception(error);
}

inline asio::awaitable<void> sleep_for(std::chrono::milliseconds d) {
  asio::steady_timer t(co_await asio::this_coro::executor);
  t.expires_after(d);
  co_await t.async_wait(asio::use_awaitable);
}

}  // namespace ua_test

// Assertions for coroutine bodies, which cannot `return`: they record the failure and end the
// coroutine. A message may follow with <<.
#define CO_ASSERT_TRUE(cond) \
  if (cond) {                \
  } else                     \
    co_return ADD_FAILURE() << "Expected true: " #cond " "
#define CO_ASSERT_FALSE(cond) \
  if (!(cond)) {              \
  } else                      \
    co_return ADD_FAILURE() << "Expected false: " #cond " "
#define CO_ASSERT_EQ(a, b) \
  if ((a) == (b)) {        \
  } else                   \
    co_return ADD_FAILURE() << "Expected " #a " == " #b " "
#define CO_ASSERT_NE(a, b) \
  if ((a) != (b)) {        \
  } else                   \
    co_return ADD_FAILURE() << "Expected " #a " != " #b " "
