#pragma once
// The map tab's frame: the file looked up in the maps index, the header with its tabs,
// toolbar, unsaved dot and chips, and the Table, JSON and Diff contents.
#include "mb/ui/store.hpp"
#include "mb/ui/views.hpp"
#include "mb/ui/workspace.hpp"

namespace mb::ui {

void map_tab_view(ModbusViewContext& ctx, MapViewState& view, ModbusStore& store);

}  // namespace mb::ui
