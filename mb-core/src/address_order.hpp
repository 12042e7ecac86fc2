#pragma once
// Putting registers in address order, equal addresses in the order they came. A comparison sort
// of a plant-sized table costs more a register the larger it grows, and reads the registers at
// random; past a few thousand registers they are counted by address instead (addresses are 16
// bits) and placed in two passes in order, the same order as a stable sort gives.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <utility>
#include <vector>

namespace mb::detail {

// Below this many, a stable sort costs less than counting every address.
inline constexpr std::size_t counted_from = 4096;

// `address(item)` gives an item's 16-bit address.
template <class T, class Address>
void order_by_address(std::vector<T>& items, Address&& address) {
  if (items.size() < counted_from) {
    std::stable_sort(items.begin(), items.end(), [&](const T& a, const T& b) { return address(a) < address(b); });
    return;
  }
  std::vector<std::uint32_t> next(std::size_t{1} << 16, 0);  // by address: where its next item goes
  for (const T& item : items) ++next[address(item)];
  std::exclusive_scan(next.begin(), next.end(), next.begin(), std::uint32_t{0});
  std::vector<T> ordered(items.size());
  for (T& item : items) ordered[next[address(item)]++] = std::move(item);
  items = std::move(ordered);
}

}  // namespace mb::detail
