// The kind of a failure from the error the system or the resolver gave.
#include "mb/engine/failure_kind.hpp"

#include <cerrno>

#include <asio/error.hpp>

namespace mb::engine {

// The kinds that only break, and any value outside the enumeration, end at the general word after
// the switch.
std::string_view failure_kind_name(FailureKind kind) {
  switch (kind) {
    case FailureKind::Refused: return "refused";
    case FailureKind::PortInUse: return "port in use";
    case FailureKind::NoPermission: return "no permission";
    case FailureKind::NotFound: return "not found";
    case FailureKind::Timeout: return "timeout";
    case FailureKind::Unreachable: return "unreachable";
    case FailureKind::HostKeyChanged:
    case FailureKind::LinkDown:
    case FailureKind::Other: break;
  }
  return "failed";
}

// Several error numbers share a kind: a busy device counts as a port in use just as a taken
// address does, and a missing path as not found just as an absent device does.
FailureKind failure_kind_of_errno(int error_number) {
  switch (error_number) {
    case ECONNREFUSED: return FailureKind::Refused;
    case EADDRINUSE:
    case EBUSY: return FailureKind::PortInUse;
    case EACCES:
    case EPERM: return FailureKind::NoPermission;
    case ENOENT:
    case ENODEV:
    case ENXIO: return FailureKind::NotFound;
    case ETIMEDOUT: return FailureKind::Timeout;
    case ENETUNREACH:
    case EHOSTUNREACH: return FailureKind::Unreachable;
    default: return FailureKind::Other;
  }
}

// An error number has a meaning only within its category, so the category is settled before the
// value is read. A code from a category not tested here is Other, whatever its number.
FailureKind failure_kind_of(const std::error_code& ec) {
  // A code that holds no error also comes out as Other, so the result alone does not tell that
  // something failed.
  if (!ec) return FailureKind::Other;
  // Asio's system errors have a category of their own beside the standard library's.
  if (ec.category() == asio::error::get_system_category() || ec.category() == std::system_category() ||
      ec.category() == std::generic_category())
    return failure_kind_of_errno(ec.value());
  // Resolver errors have numbers of their own and must not reach the errno switch. A lookup that
  // may succeed on a later try counts as not found too.
  if (ec.category() == asio::error::get_netdb_category())
    return ec.value() == asio::error::host_not_found || ec.value() == asio::error::host_not_found_try_again
               ? FailureKind::NotFound
               : FailureKind::Other;
  return FailureKind::Other;
}

}  // namespace mb::engine
