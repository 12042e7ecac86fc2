#pragma once
// The explorer's context menu of an OPC UA connection, by its state and saved flag, and the
// glyph an OPC UA tab shows.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/ui_action.hpp"
#include "model/model.hpp"
#include "views/page.hpp"

namespace opc::ui {

// One entry: a separator, or a glyph, label and the action it queues.
struct ConnectionMenuEntry {
  bool separator = false;
  std::string glyph;
  std::string label;
  bool danger = false;
  OpcUiAction action;
};

// `history` is whether history can be read on the connection; `recording` the connection the
// running recording belongs to.
std::vector<ConnectionMenuEntry> connection_menu_entries(const LiveConnection& connection, bool history,
                                                         const std::optional<std::string>& recording);

// Draws the entries into the open menu; the chosen ones' actions are returned in order.
std::vector<OpcUiAction> draw_connection_menu(const std::vector<ConnectionMenuEntry>& entries);

// The glyph of a page's tab: its kind's, the bell for an event subscription's page.
std::string page_glyph(const LiveModel& model, const Page& page);

}  // namespace opc::ui
