#pragma once
// The placeholder of a page tab whose state no view draws: the page's glyph, "{Page} · {name}"
// and a sentence.
#include <string_view>

#include "module/mqtt_module.hpp"

namespace mqtt::ui {

void draw_page_standin(std::string_view glyph, std::string_view page, std::string_view name);

}  // namespace mqtt::ui
