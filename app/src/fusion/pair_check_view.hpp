#pragma once
// One end of a gateway pair as a block of the pair inspector: its connection, address, value
// and when it was updated, under a section bar with the block's title.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fusion/tag_lookup.hpp"
#include "vantry/theme.hpp"

namespace korvel::fusion {

struct EndRow {
  std::string name;
  std::string value;
  vantry::Role role = vantry::Role::text;
  std::optional<std::string> note;  // the secondary text
  friend bool operator==(const EndRow&, const EndRow&) = default;
};

// "HH:MM:SS.mmm" of a Unix time in milliseconds, UTC.
std::string utc_time_of_day_text(std::int64_t ms);

// The rows of the block, in order.
std::vector<EndRow> pair_check_rows(const ResolvedTag& end, std::int64_t now_ms);

// Draws the block into the current window.
void pair_check_view(std::string_view title, const ResolvedTag& end, std::int64_t now_ms);

}  // namespace korvel::fusion
