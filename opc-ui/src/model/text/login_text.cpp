/*
 * Writes a login as one line; the Login overload picks the kind and detail and leaves the wording
 * to the other.
 */
#include "model/text/login_text.hpp"

namespace opc::ui {

std::string login_text(LoginKind kind, std::string_view detail) {
  switch (kind) {
    case LoginKind::UserName: return "User " + std::string(detail);
    case LoginKind::Certificate: return "X.509 " + std::string(detail);
    // Leaves the switch for the shared return below, which also answers a value outside the enum.
    case LoginKind::Anonymous: break;
  }
  return "Anonymous";
}

std::string login_text(const Login& login) {
  if (const auto* user = std::get_if<UserNameLogin>(&login)) return login_text(LoginKind::UserName, user->user);
  if (const auto* cert = std::get_if<CertificateLogin>(&login))
    return login_text(LoginKind::Certificate, cert->cert_path);
  return login_text(LoginKind::Anonymous, {});
}

}  // namespace opc::ui
