#pragma once
// The page of a connection whose session is not open: what it is doing or why it failed, and
// the buttons that lead to the next step.
#include <cstdint>
#include <string>
#include <vector>

#include "actions/ui_action.hpp"
#include "model/model.hpp"
#include "views/items/subscription_page.hpp"

namespace opc::ui::views {

struct NotOpenLayout {
  std::string glyph;  // the icon's text
  std::string title;
  std::string text;
  std::vector<EmptyStateButton> buttons;  // in the row's order
};

// Whether the user may edit the connection: a saved connection that is not the bench's.
bool connection_editable(const LiveConnection& connection);

// The wall clock in ms since 1970.
std::int64_t wall_ms_now();

// `now_ms` (the wall clock, ms since 1970) counts down to a reconnecting connection's next attempt.
NotOpenLayout not_open_layout(const LiveConnection& connection, std::int64_t now_ms = wall_ms_now());

// The empty state and, 14 pt under it, the centred row of its buttons.
void not_open_page(const LiveConnection& connection, std::vector<OpcUiAction>& actions);

}  // namespace opc::ui::views
