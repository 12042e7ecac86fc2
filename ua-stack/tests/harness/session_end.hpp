#pragma once
// The end of a session's event stream, as the tests check it.
#include <asio/awaitable.hpp>
#include <gtest/gtest.h>

#include "ua/session.hpp"

namespace ua_test {

// Awaits the session's next event and checks that it is the end, with `status`; with
// `nothing_after`, also that no event follows it. False (a failure recorded) when no event came
// at all, so that the caller can stop there.
inline asio::awaitable<bool> expect_end(ua::Session& session, ua::StatusCode status, bool nothing_after) {
  auto end = co_await session.next_event();
  if (!end) {
    ADD_FAILURE() << "the session's events ended without an Ended event";
    co_return false;
  }
  EXPECT_EQ(end->kind, ua::SessionEvent::Kind::Ended);
  EXPECT_EQ(end->error.status, status);
  if (nothing_after) {
    EXPECT_FALSE(co_await session.next_event());
  }
  co_return true;
}

}  // namespace ua_test
