#pragma once
// The map editor's Table tab: the register table with its side panel, drawn once per frame.
#include "views/map/editor_state.hpp"
#include "views/workspace/workspace.hpp"

namespace mb::ui {

// Draws the tab into the current area; changes only the editor state and the notice.
void map_register_table_tab(ModbusViewContext& ctx, MapEditorState& editor, NoticeSlot& notice);

}  // namespace mb::ui
