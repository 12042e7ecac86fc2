#pragma once
// The map tab's frame: the file looked up in the maps index, the header with its tabs,
// toolbar, unsaved dot and chips, and the Table, JSON and Diff contents.
#include "store/store.hpp"
#include "views/views.hpp"
#include "views/common/workspace.hpp"

namespace mb::ui {

// The measures the toolbar's form is chosen from: the tab strip's width, L (its items, their
// gaps and 118) and F (the five buttons with labels and their 4-point gaps). Inside a frame.
struct MapHeaderWidths {
  float strip = 0;
  float left = 0;
  float full = 0;
};
MapHeaderWidths map_header_widths();

void map_tab_view(ModbusViewContext& ctx, MapViewState& view, ModbusStore& store);

}  // namespace mb::ui
