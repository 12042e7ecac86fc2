#pragma once
// A connection's identity as one short line: "Anonymous", "User <name>", "X.509 <path>".
#include <string>
#include <string_view>

#include "model/connection_codes.hpp"
#include "store/profile.hpp"

namespace opc::ui {

// The one line of a login by its kind and what names it (the user name, the certificate path):
// every page that names a connection's identity writes it so.
std::string login_text(LoginKind kind, std::string_view detail);
std::string login_text(const Login& login);

}  // namespace opc::ui
