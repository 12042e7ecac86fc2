#pragma once
// The block an OPC UA page draws in place of content it does not have yet or could not build:
// the kit's empty state, with a title that wraps instead of being cut.
#include <string_view>

#include <imgui.h>

namespace opc::ui {

// Fills what is left of the region; the block's horizontal centre and its bottom edge.
ImVec2 empty_state(std::string_view glyph, std::string_view title, std::string_view text);

}  // namespace opc::ui
