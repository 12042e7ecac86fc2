/*
 * Finds a label as the slice of one text between two neighbouring ends.
 */
#include "watch/watch_labels.hpp"

namespace opc::ui {

void WatchLabels::add(std::optional<std::string_view> label) {
  if (label) texts_ += *label;
  ends_.push_back(static_cast<std::uint32_t>(texts_.size()));
}

std::optional<std::string_view> WatchLabels::of(ItemHandle handle) const {
  // Tested before subtracting, so a lower handle cannot become a huge index.
  if (handle.value < first_.value) return std::nullopt;
  const std::size_t index = handle.value - first_.value;
  if (index >= ends_.size()) return std::nullopt;
  const std::size_t start = index == 0 ? 0 : ends_[index - 1];
  // Ends 2, 2, 3 give the second item no label.
  if (ends_[index] == start) return std::nullopt;
  return std::string_view(texts_).substr(start, ends_[index] - start);
}

void WatchLabels::shrink() {
  texts_.shrink_to_fit();
  ends_.shrink_to_fit();
}

}  // namespace opc::ui
