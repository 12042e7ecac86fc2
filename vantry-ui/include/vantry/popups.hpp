#pragma once
// Tooltips, the choice popup and empty states.
#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vantry/response.hpp"

namespace vantry {

struct Align2 {
  int x = 1, y = 1;  // 0 start, 1 centre, 2 end
};
struct Placement {
  Align2 anchor, tooltip;
};
struct TooltipOptions {
  Placement preferred{{1, 2}, {1, 0}};    // below, centred
  Placement alternative{{1, 0}, {1, 2}};  // above, centred
  float gap = 14;
  float max_width = std::numeric_limits<float>::infinity();
};

// Where a tooltip of `size` goes for an anchor rectangle inside `bounds` (the window): the
// alternative is taken when the preferred one does not fit the height, then the tooltip is
// moved inside the bounds.
ImVec2 tooltip_position(const ImRect& anchor, ImVec2 size, const ImRect& bounds, const TooltipOptions& options);
// Width rule: min(screen width - 18, maximum width).
float tooltip_width(float screen_width, float max_width);

const Response& kit_hover_tooltip(const Response& anchor, std::string_view text, const TooltipOptions& options = {},
                                  std::optional<std::string_view> secondary = std::nullopt);

std::optional<std::size_t> kit_choice_popup(const Response& anchor, std::string_view heading,
                                            std::span<const std::string> options, std::size_t current);
bool kit_popup_open_for(const Response& anchor);

ImVec2 kit_empty_state(std::string_view glyph, std::string_view title, std::string_view body);
Response kit_empty_hint(std::string_view text);

}  // namespace vantry
