#pragma once
// Tooltips, the choice popup and empty states.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vantry/response.hpp"

namespace vantry {

// Where along one axis a rectangle is held: its start edge, its centre or its end edge.
enum class Align : std::uint8_t { start = 0, centre = 1, end = 2 };

struct Align2 {
  Align x = Align::centre, y = Align::centre;
};
struct Placement {
  Align2 anchor, tooltip;
};
struct TooltipOptions {
  Placement preferred{{Align::centre, Align::end}, {Align::centre, Align::start}};    // below, centred
  Placement alternative{{Align::centre, Align::start}, {Align::centre, Align::end}};  // above, centred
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

// How an empty state's title takes a width it does not fit: cut to one row with "…", or
// wrapped onto more rows, each centred.
enum class EmptyTitle : std::uint8_t { elided = 0, wrapped = 1 };
ImVec2 kit_empty_state(std::string_view glyph, std::string_view title, std::string_view body,
                       EmptyTitle title_rows = EmptyTitle::elided);
Response kit_empty_hint(std::string_view text);

}  // namespace vantry
