#pragma once
// One clickable row of the Problems and Recordings lists, 48.85 points high: a glyph, a title,
// and a second line with an optional colour square, the detail and a monospace extra text.
#include <optional>
#include <string>

#include "vantry/response.hpp"
#include "vantry/theme.hpp"

namespace korvel {

inline constexpr float explorer_item_row_height = 48.85f;

struct ListRowItem {
  std::optional<vantry::Color> dot;         // a square before the detail
  std::optional<vantry::Color> background;  // a fill of the whole row
  std::string icon;                         // one glyph of the icon font
  std::string title;
  std::string detail;
  std::string extra;  // may be empty
  vantry::Color icon_colour;
  bool title_mono = false;
};

// Draws the row at the cursor, as wide as the space available.
vantry::Response explorer_item_row(const ListRowItem& item);

}  // namespace korvel
