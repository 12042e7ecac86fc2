#pragma once
// A watch list as its page keeps it: the file's server, aliases and subscription, how many items
// it has and how many name each alias, and the node text and label of the first items, as many
// as the page lists (the file's text below them shows every item). However large the list, it
// costs a few kilobytes, and no frame walks it whole.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "opc/watchlist/watch_list.hpp"

namespace opc::ui {

// How many of a list's first items the page keeps the texts of.
inline constexpr std::size_t kept_watch_items = 200;

class KeptWatchList {
 public:
  KeptWatchList() = default;
  KeptWatchList(const WatchList& list);  // NOLINT: a list converts to the form its page keeps

  std::string application_uri;
  std::vector<NamespaceAlias> namespaces;
  WatchSubscription subscription;

  // Appends one item: its node as the file writes it and its label while it is one of the first
  // `kept_watch_items`; a later one is only counted.
  void add(const WatchItem& item);
  // Items in the list, kept or counted.
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // Item `index`'s node text and label: empty and none past the items kept.
  std::string_view node_text(std::size_t index) const;
  std::optional<std::string_view> label(std::size_t index) const;
  // The first `count` items (at most those kept) as a list with this one's aliases.
  WatchList head(std::size_t count) const;
  // Per alias of `namespaces`, how many items are written with it.
  const std::vector<std::size_t>& alias_uses() const { return alias_uses_; }
  // Gives back what the packing reserved beyond its texts.
  void shrink();

 private:
  struct Item {
    std::uint32_t node_end = 0;   // in texts_; the node starts where the item before ends
    std::uint32_t label_end = 0;  // equal to node_end when the item has no label
    bool labelled = false;
  };
  std::size_t start_of(std::size_t index) const { return index == 0 ? 0 : items_[index - 1].label_end; }
  std::string texts_;
  std::vector<Item> items_;
  std::vector<std::size_t> alias_uses_;
  std::size_t count_ = 0;
};

}  // namespace opc::ui
