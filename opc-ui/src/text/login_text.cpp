/*
 * Tests the login's alternatives in turn; one that is neither user name nor certificate reads
 * "Anonymous".
 */
#include "text/login_text.hpp"

namespace opc::ui {

std::string login_text(const Login& login) {
  if (const auto* user = std::get_if<UserNameLogin>(&login)) return "User " + user->user;
  if (const auto* cert = std::get_if<CertificateLogin>(&login)) return "X.509 " + cert->cert_path;
  return "Anonymous";
}

}  // namespace opc::ui
