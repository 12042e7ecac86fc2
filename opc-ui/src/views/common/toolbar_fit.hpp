#pragma once
// How much of a page toolbar fits its width: everything, the buttons as icons only, or also the
// segmented control in its compact form.
#include <cstdint>

namespace opc::ui {

enum class ToolbarFit : std::uint8_t { Full = 0, IconButtons = 1, CompactSegments = 2 };

}  // namespace opc::ui
