#pragma once
// The name of the machine the stack runs on.
#include <string>

namespace ua {

// This machine's host name, "localhost" when the system gives none.
std::string host_name();

}  // namespace ua
