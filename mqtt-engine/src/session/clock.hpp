#pragma once
// The clocks of the session records and the error record they build.
#include <chrono>
#include <cstdint>
#include <string>

#include "mqtt/engine/records.hpp"

namespace mqtt::engine {

// Milliseconds since 1970 on the wall clock; 0 when the clock reads earlier.
inline std::uint64_t unix_now_ms() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

inline SessionError new_session_error(SessionErrorKind kind, std::string text, bool no_retry) {
  return SessionError{std::move(text), unix_now_ms(), kind, 0, no_retry};
}

// Whole milliseconds between two instants, at most 4,294,967,295.
inline std::uint32_t elapsed_ms(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
  if (ms < 0) return 0;
  return ms > 4'294'967'295LL ? 4'294'967'295u : static_cast<std::uint32_t>(ms);
}

}  // namespace mqtt::engine
