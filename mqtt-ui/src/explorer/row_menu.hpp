#pragma once
// The popup menu of a tree row: opened by a secondary click on the row or by its menu button,
// closed by a choice, Escape or a click outside.
#include "vantry/response.hpp"

namespace mqtt::ui {

// True while the menu is shown: draw its entries, then call end_row_menu.
bool begin_row_menu(const char* salt, const vantry::Response& anchor, bool from_more);
void end_row_menu(bool chosen);

}  // namespace mqtt::ui
