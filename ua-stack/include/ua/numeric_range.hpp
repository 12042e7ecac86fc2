#pragma once
// The text form of an index range ("5", "1:3", "0:1,2:3"): one inclusive (min, max) pair per
// dimension.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "ua/types/error.hpp"

namespace ua {

struct NumericRange {
  struct Dimension {
    std::uint32_t min = 0;
    std::uint32_t max = 0;  // equal to min for a single index
    bool operator==(const Dimension&) const = default;
  };
  std::vector<Dimension> dimensions;

  // Refuses anything but the exact form, Bad_IndexRangeInvalid: no spaces, no signs, a range
  // only with min below max, each number within UInt32.
  static std::expected<NumericRange, Error> parse(std::string_view text);
  std::string text() const;
  bool operator==(const NumericRange&) const = default;
};

}  // namespace ua
