#pragma once
// What every service call of a session carries to the node managers: the session, the user the
// authenticator admitted and that user's rights.
#include <string>

#include "ua/types/node_id.hpp"

namespace ua::server {

// The user token key of anonymous sessions, as endpoints list it.
inline constexpr std::string_view anonymous_token_id = "ANONYMOUS";

struct RequestContext {
  NodeId session_id;
  std::string user_key;  // "ANONYMOUS" for anonymous sessions
  bool diagnostics = false;  // may read the server's diagnostics
};

}  // namespace ua::server
