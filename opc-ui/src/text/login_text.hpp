#pragma once
// A connection's identity as one short line: "Anonymous", "User <name>", "X.509 <path>".
#include <string>

#include "store/profile.hpp"

namespace opc::ui {

std::string login_text(const Login& login);

}  // namespace opc::ui
