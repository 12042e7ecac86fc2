#pragma once
// How values reach the server's monitored items: a manager, a timer or a write hands a node's new
// attribute value to the notifier, from any thread.
#include <cstdint>

#include "ua/types/data_value.hpp"
#include "ua/types/node_id.hpp"

namespace ua::server {

class SubscriptionNotifier {
 public:
  virtual ~SubscriptionNotifier() = default;
  // Hands `value` to every monitored item on (`node`, `attribute`); each samples the latest at
  // its own interval. On the server's thread it applies at once, from any other it is posted
  // there; after the server stopped it does nothing. A node no item watches costs one lookup.
  virtual void notify(const NodeId& node, std::uint32_t attribute, DataValue value) = 0;
};

}  // namespace ua::server
