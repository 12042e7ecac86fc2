#pragma once

#include <cstdint>
#include <string_view>
#include <system_error>

namespace mb::engine {

// Why a connect, a port open or a request failed. It is decided where the failure is made (the
// error number, the socket's error code, the host-key check) and travels beside the failure's
// text: the views choose a status by the kind, so rewording a text changes no status.
enum class FailureKind : std::uint8_t {
  Other = 0,
  Refused,         // the peer refused the connection
  PortInUse,       // the port or address is held by another program
  NoPermission,    // the system denied access
  NotFound,        // no such port, device or host
  Timeout,         // the system gave up waiting
  Unreachable,     // no route to the network or host
  HostKeyChanged,  // the SSH bastion's key differs from the one pinned for it
  LinkDown,        // a request not answered because the link was down or dropped
};

// The short name of a kind as a failed connection's row shows it: "refused", "port in use",
// "no permission", "not found", "timeout", "unreachable", else "failed".
std::string_view failure_kind_name(FailureKind kind);

// The kind an error number means (ECONNREFUSED, EBUSY, EACCES, ENOENT…); Other for the rest.
FailureKind failure_kind_of_errno(int error_number);
// The kind of an error code from the system or the name resolver; Other for the rest.
FailureKind failure_kind_of(const std::error_code& ec);

}  // namespace mb::engine
