#pragma once
// What every service call of a session carries to the node managers: the session, the user the
// authenticator admitted and that user's rights, the session's subscriptions and the server's
// type tree, notifier and event notification.
#include <memory>
#include <string>

#include "ua/types/node_id.hpp"

namespace ua::server {

class EventNotification;
class SessionSubscriptions;
class SubscriptionNotifier;
class TypeTree;

// The user token key of anonymous sessions, as endpoints list it.
inline constexpr std::string_view anonymous_token_id = "ANONYMOUS";

struct RequestContext {
  NodeId session_id;
  std::string user_key;  // "ANONYMOUS" for anonymous sessions
  bool diagnostics = false;  // may read the server's diagnostics
  // The session's subscriptions (ua/server/session_records.hpp), the server's type tree (its
  // queries take its read lock), the notifier of values and the event notification.
  std::shared_ptr<SessionSubscriptions> subscriptions;
  std::shared_ptr<const TypeTree> types;
  std::shared_ptr<SubscriptionNotifier> notifier;
  std::shared_ptr<EventNotification> events;
};

}  // namespace ua::server
