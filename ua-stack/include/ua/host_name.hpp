#pragma once
#include <string>

namespace ua {

// This machine's host name, "localhost" when the system gives none.
std::string host_name();

}  // namespace ua
