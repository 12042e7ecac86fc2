#pragma once
// The labels a watch list gave the items it subscribed, by item handle: the resolved items take
// handles in a row in list order, so each label is found by its handle's place in that row. The
// labels are packed one after the other in one text, a few bytes an item beyond their own.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "opc/engine/ids.hpp"

namespace opc::ui {

class WatchLabels {
 public:
  WatchLabels() = default;
  // The labels of the items whose handles run from `first` on.
  explicit WatchLabels(ItemHandle first) : first_(first) {}

  // Appends the label of the item of the next handle; none and empty are alike.
  void add(std::optional<std::string_view> label);
  // The label of the item of `handle`; none when it had none or the handle is not one of the row.
  std::optional<std::string_view> of(ItemHandle handle) const;
  // The handle of the row's first item.
  ItemHandle first() const { return first_; }
  // Items in the row, labelled or not.
  std::size_t size() const { return ends_.size(); }
  // Gives back what the packing reserved beyond its texts.
  void shrink();

  friend bool operator==(const WatchLabels&, const WatchLabels&) = default;

 private:
  ItemHandle first_;
  std::string texts_;
  std::vector<std::uint32_t> ends_;  // in texts_; an item's label starts where the one before ends
};

}  // namespace opc::ui
