#pragma once
// The stack's error value: a StatusCode, the sentence that says what went wrong, and where it
// arose.
#include <cstdint>
#include <string>
#include <utility>

#include "ua/types/status.hpp"

namespace ua {

// Where a failure arose. `Here`: this end raised it, in its own work or in its own checks of what
// it received (a certificate it does not trust, a signature that does not verify). `Peer`: the
// other end reported it, in its Error message, the fault or bad result of its response, an
// aborted chunk, or by closing the connection.
enum class ErrorSide : std::uint8_t { Here, Peer };

// A failed stack operation: the StatusCode that classifies it, a sentence saying what went
// wrong and the side it arose on. `message()` is the text the engine shows: the status name,
// ": " and the detail. The side is never read back out of the sentence.
struct Error {
  StatusCode status = status::BadUnexpectedError;
  std::string detail;
  ErrorSide side = ErrorSide::Here;

  std::string message() const;
  bool operator==(const Error&) const = default;
};

inline Error make_error(StatusCode status, std::string detail) { return Error{status, std::move(detail)}; }
// A failure the other end reported.
inline Error peer_error(StatusCode status, std::string detail) {
  return Error{status, std::move(detail), ErrorSide::Peer};
}

}  // namespace ua
