#pragma once
#include <string>
#include <utility>

#include "ua/types/status.hpp"

namespace ua {

// A failed stack operation: the StatusCode that classifies it and a sentence saying what went
// wrong. `message()` is the text the engine shows: the status name, ": " and the detail.
struct Error {
  StatusCode status = status::BadUnexpectedError;
  std::string detail;

  std::string message() const;
  bool operator==(const Error&) const = default;
};

inline Error make_error(StatusCode status, std::string detail) { return Error{status, std::move(detail)}; }

}  // namespace ua
