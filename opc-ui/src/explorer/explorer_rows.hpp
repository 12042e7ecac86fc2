#pragma once
// The rows under an OPC UA connection in the explorer, and a subscription row's menu, as data:
// which rows show for the connection's state and the search text, their marks, and what
// activating a row or choosing a menu entry queues.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "korv/records.hpp"
#include "actions/ui_action.hpp"
#include "model/model.hpp"
#include "vantry/response.hpp"
#include "vantry/tree_view.hpp"

namespace opc::ui {

// A trailing mark of a row, in the tree's trail kinds.
struct RowMark {
  vantry::TrailKind kind = vantry::TrailKind::faint_text;
  std::string text;  // the glyph's text for a glyph mark
  friend bool operator==(const RowMark&, const RowMark&) = default;
};

struct ExplorerRow {
  std::string glyph;
  std::string label;
  std::vector<RowMark> marks;
  std::string highlight;
  std::optional<std::string> pill;
  bool selected = false;
  bool more = false;
  OpcUiAction activate;
  std::optional<std::size_t> subscription;  // index into the connection's subscriptions
};

// `browse_shown`: the connection the Browse section shows in this frame, if any.
std::vector<ExplorerRow> explorer_rows(const LiveConnection& connection, std::string_view search,
                                       const std::optional<korv::TabRef>& active,
                                       const std::optional<std::string>& browse_shown);

struct MenuEntry {
  enum Kind : std::uint8_t { Heading = 0, Item = 1, Separator = 2 };
  Kind kind = Item;
  std::string glyph;
  std::string label;
  bool danger = false;
  std::optional<OpcUiAction> action;
};

// Draws the entries inside an open popup; a clicked item's action is appended to `out`.
void draw_menu_entries(const std::vector<MenuEntry>& entries, std::vector<OpcUiAction>& out);
// The entries as the menu of a row: opened by a secondary click on `anchor`, or by a click on
// it when it is the row's more button.
void draw_row_menu(const std::vector<MenuEntry>& entries, const vantry::Response& anchor, bool from_more,
                   std::vector<OpcUiAction>& out);

std::vector<MenuEntry> subscription_menu(const LiveConnection& connection, const SubscriptionModel& subscription);

// Opens the connection's site row ("s:" and its id) and its own row ("c:" and its id).
void reveal_connection(std::set<std::string>& expanded, std::string_view site, std::string_view connection);

// The page a subscription row opens: the alarms page for the event subscription.
Page subscription_page(const LiveConnection& connection, const SubscriptionModel& subscription);

}  // namespace opc::ui
