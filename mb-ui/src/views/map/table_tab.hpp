#pragma once
// The map editor's Table tab: the register table with its side panel, drawn once per frame.
#include <string_view>

#include "views/map/editor_state.hpp"
#include "views/common/workspace.hpp"
#include "vantry/row_layer.hpp"

namespace mb::ui {

// Draws the tab into the current area, the address column as wide as `longest`, the longest
// address text of the registers in the notation in use, the rows through `layer` unless it is
// null; changes only the editor state, the notice and the layer.
void map_register_table_tab(ModbusViewContext& ctx, MapEditorState& editor, NoticeSlot& notice,
                            std::string_view longest, vantry::RowLayer* layer);

}  // namespace mb::ui
