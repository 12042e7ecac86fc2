// The subscription index: a tree of topic levels.
#include "sim/broker/index.hpp"

#include <algorithm>

namespace mqtt::engine::sim {

// Each node stands for the levels leading to it and owns the nodes below. The filter "a/+/#" is
// stored in `hash` of the `plus` node under "a", while "a/+" goes into `here` of that same node.
struct SubscriptionIndex::Node {
  std::unordered_map<std::string, std::unique_ptr<Node>> children;
  std::unique_ptr<Node> plus;
  std::vector<Entry> here;  // filters ending at this level
  std::vector<Entry> hash;  // filters ending in "#" after this level

  bool empty() const { return children.empty() && !plus && here.empty() && hash.empty(); }
};

namespace {

// Calls `f` with each level of `text` (split at '/', empty levels included).
template <class F>
void for_each_level(std::string_view text, F&& f) {
  // "a//b" gives "a", "" and "b", and an empty text gives one empty level. The callback therefore
  // always gets exactly one call with `last` set.
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = text.find('/', start);
    const bool last = slash == std::string_view::npos;
    f(text.substr(start, last ? std::string_view::npos : slash - start), last);
    if (last) return;
    start = slash + 1;
  }
}

}  // namespace

SubscriptionIndex::SubscriptionIndex() : root_(std::make_unique<Node>()) {}
// Defaulted here rather than in the header because destroying root_ needs the complete Node type.
SubscriptionIndex::~SubscriptionIndex() = default;

// Creates missing nodes along the way. Entries aren't checked for duplicates: adding the same one
// twice stores it twice and counts it twice.
void SubscriptionIndex::add(std::string_view match_filter, Entry entry) {
  Node* node = root_.get();
  std::vector<Entry>* target = nullptr;
  for_each_level(match_filter, [&](std::string_view level, bool last) {
    if (last && level == "#") {
      target = &node->hash;
      return;
    }
    std::unique_ptr<Node>* next = nullptr;
    if (level == "+") {
      next = &node->plus;
    } else {
      auto it = node->children.find(std::string(level));
      if (it == node->children.end()) it = node->children.emplace(std::string(level), nullptr).first;
      next = &it->second;
    }
    if (!*next) *next = std::make_unique<Node>();
    node = next->get();
    if (last) target = &node->here;
  });
  target->push_back(entry);
  ++count_;
}

// Entries are compared by the address of the subscription, so the caller must pass the same
// pointer that was added. An unknown filter or pointer leaves the tree unchanged.
void SubscriptionIndex::remove(std::string_view match_filter, const StoredSubscription* sub) {
  // The path from the root, so that emptied nodes can be pruned.
  std::vector<std::pair<Node*, std::string>> path;
  Node* node = root_.get();
  std::vector<Entry>* target = nullptr;
  bool found = true;
  for_each_level(match_filter, [&](std::string_view level, bool last) {
    // The level loop can't be stopped early, so the remaining levels are skipped here.
    if (!found) return;
    if (last && level == "#") {
      target = &node->hash;
      return;
    }
    Node* next = nullptr;
    if (level == "+") {
      next = node->plus.get();
    } else if (auto it = node->children.find(std::string(level)); it != node->children.end()) {
      next = it->second.get();
    }
    if (!next) {
      found = false;
      return;
    }
    path.emplace_back(node, std::string(level));
    node = next;
    if (last) target = &node->here;
  });
  if (!found || !target) return;
  auto it = std::find_if(target->begin(), target->end(), [&](const Entry& e) { return e.sub == sub; });
  if (it == target->end()) return;
  target->erase(it);
  --count_;
  // Goes from the deepest node upwards and stops at the first one still in use, since its
  // ancestors then are too. Removing a lone "a/b" drops "b" from "a", then "a" from the root; the
  // root itself stays.
  for (auto p = path.rbegin(); p != path.rend(); ++p) {
    Node* parent = p->first;
    Node* child = p->second == "+" ? parent->plus.get() : parent->children.at(p->second).get();
    if (!child->empty()) break;
    if (p->second == "+")
      parent->plus.reset();
    else
      parent->children.erase(p->second);
  }
}

namespace {

// Follows the literal child and the `plus` child at each level, so one topic can reach several
// filters.
template <class Node, class Visit>
void walk(const Node& node, const std::vector<std::string_view>& levels, std::size_t i, bool dollar, Visit& visit) {
  // A topic starting with '$' isn't matched by a wildcard in the first level: "$SYS/x" is found by
  // "$SYS/#" but not by "#" or "+/x".
  const bool wild_ok = !(i == 0 && dollar);
  // Done before the end-of-topic check, so "a/#" also matches the topic "a" itself.
  if (wild_ok)
    for (const auto& e : node.hash) visit(e);
  if (i == levels.size()) {
    for (const auto& e : node.here) visit(e);
    return;
  }
  if (!node.children.empty()) {
    // Heterogeneous lookup is not available for this map; one short string per level.
    if (auto it = node.children.find(std::string(levels[i])); it != node.children.end())
      walk(*it->second, levels, i + 1, dollar, visit);
  }
  if (node.plus && wild_ok) walk(*node.plus, levels, i + 1, dollar, visit);
}

}  // namespace

// `visit` runs once per matching entry, so a client with overlapping filters can turn up several
// times.
void SubscriptionIndex::match(std::string_view topic, const std::function<void(const Entry&)>& visit) const {
  std::vector<std::string_view> levels;
  for_each_level(topic, [&](std::string_view level, bool) { levels.push_back(level); });
  walk(*root_, levels, 0, !topic.empty() && topic.front() == '$', visit);
}

bool SubscriptionIndex::any_match(std::string_view topic) const {
  bool any = false;
  match(topic, [&](const Entry&) { any = true; });
  return any;
}

}  // namespace mqtt::engine::sim
