#pragma once
// The strip of open tabs and the body of the "Open tabs" menu. The kit reports what the user
// did (select, close, move); the owner changes its tab list.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "vantry/response.hpp"
#include "vantry/theme.hpp"

namespace vantry {

// The pill behind a tab's number.
enum class TabPill : std::uint8_t { outlined = 0, accent = 1, none = 2 };
// The dot before a tab's title.
enum class TabDot : std::uint8_t { muted = 0, warning = 1, none = 2 };

struct TabItem {
  std::string glyph;
  std::string title;
  std::string second_label;
  std::uint64_t number = 0;      // shown as number + 1
  TabPill number_style = TabPill::none;
  Color colour;
  TabDot status = TabDot::none;
};

struct TabStripOutput {
  std::optional<std::size_t> select;
  std::optional<std::size_t> close;
  std::optional<std::pair<std::size_t, std::size_t>> move;  // dragged index, target index
  std::vector<Response> responses;
};

// The measured parts of one tab (pure): the fixed part F and the title room.
struct TabGeometry {
  float fixed = 0, title_room = 0, width = 0, pill = 0;
};
TabGeometry tab_geometry(float second_label_width, std::optional<float> number_text_width, bool dot,
                         float title_width, float max_width);

using TabTooltip = std::function<std::string(std::size_t)>;

void kit_tab_strip(std::span<const TabItem> items, std::optional<std::size_t> active, bool drag_enabled,
                   float max_width, const TabTooltip& tooltip, bool scroll_to_active, TabStripOutput& out);
// Whether a tab is being dragged (a payload of the strip is in flight).
bool kit_tab_drag_in_flight();

void kit_open_tabs_menu(std::span<const TabItem> items, std::optional<std::size_t> active,
                        std::optional<std::size_t>& selection);

}  // namespace vantry
