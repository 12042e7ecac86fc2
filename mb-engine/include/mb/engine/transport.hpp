#pragma once
// The failure of opening a transport, and the serial port's error texts.
#include <optional>
#include <string>

#include "mb/engine/failure_kind.hpp"

namespace mb::engine {

struct TransportError {
  std::string message;
  std::optional<std::string> hint;
  FailureKind kind = FailureKind::Other;
};

inline constexpr const char* busy_port_hint = "another program has the port open";
inline constexpr const char* dialout_hint =
    "this user may not open serial ports: add it to the dialout group and log in again";

// "<path>: <error text>" with the hint and the kind the error number implies (EBUSY, EACCES).
TransportError serial_open_error(const std::string& path, int error_number);

}  // namespace mb::engine
