#pragma once
// A watch list as its page keeps it: the file's server, aliases and subscription, each item's
// node text and label packed one after the other in one text, and how many items name each
// alias; with the line index of the file's text. A large list costs a few bytes an item beyond
// its texts, and no frame walks it whole.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "opc/watchlist/watch_list.hpp"

namespace opc::ui {

class KeptWatchList {
 public:
  KeptWatchList() = default;
  KeptWatchList(const WatchList& list);  // NOLINT: a list converts to the form its page keeps

  std::string application_uri;
  std::vector<NamespaceAlias> namespaces;
  WatchSubscription subscription;

  // Appends one item: its node as the file writes it and its label.
  void add(const WatchItem& item);
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  std::string_view node_text(std::size_t index) const;
  std::optional<std::string_view> label(std::size_t index) const;
  // The first `count` items (at most all) as a list with this one's aliases.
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
};

// Where each line of a file's text starts, and the most code points on one line.
struct WatchFileLines {
  std::vector<std::uint32_t> starts;
  std::size_t widest = 0;
};
WatchFileLines index_watch_file(std::string_view text);
// Line `index` of the text, without its line end ("\n", or "\r\n"); empty past the last.
std::string_view watch_file_line(std::string_view text, const WatchFileLines& lines, std::size_t index);

}  // namespace opc::ui
