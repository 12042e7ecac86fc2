/*
 * Draws an empty state whose title joins page and name with a UTF-8 middle dot.
 */
#include "views/common/unbuilt_page.hpp"

#include <fmt/format.h>

#include "vantry/popups.hpp"

namespace mqtt::ui {

void draw_page_standin(std::string_view glyph, std::string_view page, std::string_view name) {
  vantry::kit_empty_state(glyph, fmt::format("{} \xC2\xB7 {}", page, name), "This page is not built yet.");
}

}  // namespace mqtt::ui
