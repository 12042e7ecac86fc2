/*
 * Keeps the first items' node texts and labels end to end in one string, with the offsets where
 * each ends, and merely counts the items after them. The aliases must be in namespaces before the
 * items that use them are added, or those uses go uncounted.
 */
#include "watch/kept_list.hpp"

#include <algorithm>

namespace opc::ui {

KeptWatchList::KeptWatchList(const WatchList& list)
    : application_uri(list.application_uri), namespaces(list.namespaces), subscription(list.subscription) {
  items_.reserve(std::min(list.items.size(), kept_watch_items));
  for (const WatchItem& item : list.items) add(item);
  shrink();
}

void KeptWatchList::add(const WatchItem& item) {
  // namespaces is a public member that can grow after construction, so the counters are brought to
  // its size on each add.
  if (alias_uses_.size() != namespaces.size()) alias_uses_.resize(namespaces.size(), 0);
  if (const auto* alias = std::get_if<WatchNode::Alias>(&item.node.value)) {
    for (std::size_t i = 0; i < namespaces.size(); ++i)
      if (namespaces[i].alias == alias->alias) ++alias_uses_[i];
  }
  ++count_;
  // Comes after both counts, so that size() and alias_uses() cover the whole list.
  if (items_.size() >= kept_watch_items) return;
  texts_ += watch_node_text(item.node);
  Item kept;
  // A first item with a 6-byte node and a 4-byte label ends at 6 and 10; the next node starts at
  // 10.
  kept.node_end = static_cast<std::uint32_t>(texts_.size());
  if (item.label) texts_ += *item.label;
  kept.label_end = static_cast<std::uint32_t>(texts_.size());
  // Tells an empty label from none, as both leave the two ends equal.
  kept.labelled = item.label.has_value();
  items_.push_back(kept);
}

std::string_view KeptWatchList::node_text(std::size_t index) const {
  if (index >= items_.size()) return {};
  const std::size_t start = start_of(index);
  return std::string_view(texts_).substr(start, items_[index].node_end - start);
}

std::optional<std::string_view> KeptWatchList::label(std::size_t index) const {
  if (index >= items_.size() || !items_[index].labelled) return std::nullopt;
  const Item& item = items_[index];
  return std::string_view(texts_).substr(item.node_end, item.label_end - item.node_end);
}

WatchList KeptWatchList::head(std::size_t count) const {
  WatchList out;
  out.application_uri = application_uri;
  out.namespaces = namespaces;
  out.subscription = subscription;
  count = std::min(count, items_.size());
  out.items.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    WatchItem item;
    // The text was written from a node, so it reads back as that node.
    if (auto node = parse_watch_node(node_text(i))) item.node = std::move(*node);
    if (auto l = label(i)) item.label = std::string(*l);
    out.items.push_back(std::move(item));
  }
  return out;
}

void KeptWatchList::shrink() {
  texts_.shrink_to_fit();
  items_.shrink_to_fit();
}

}  // namespace opc::ui
