#pragma once
// The stored subscriptions indexed by topic level, with `+` and `#` branches, so that a
// PUBLISH finds its subscribers in one walk of its topic's levels.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace mqtt::engine::sim {

struct BrokerSession;
struct StoredSubscription;

class SubscriptionIndex {
 public:
  struct Entry {
    BrokerSession* session = nullptr;
    StoredSubscription* sub = nullptr;
  };
  SubscriptionIndex();
  ~SubscriptionIndex();
  SubscriptionIndex(const SubscriptionIndex&) = delete;
  SubscriptionIndex& operator=(const SubscriptionIndex&) = delete;

  // `match_filter` is a validated filter without its share prefix.
  void add(std::string_view match_filter, Entry entry);
  void remove(std::string_view match_filter, const StoredSubscription* sub);
  // Calls `visit` for every entry whose filter matches `topic` (a valid topic name).
  void match(std::string_view topic, const std::function<void(const Entry&)>& visit) const;
  bool any_match(std::string_view topic) const;
  std::size_t size() const { return count_; }

 private:
  struct Node;
  std::unique_ptr<Node> root_;
  std::size_t count_ = 0;
};

}  // namespace mqtt::engine::sim
