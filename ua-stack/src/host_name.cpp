/*
 * Gives the machine's host name, or "localhost" when none can be read.
 */
#include "ua/host_name.hpp"

#include <unistd.h>

namespace ua {

std::string host_name() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  return name;
}

}  // namespace ua
