#pragma once
// Glyphs for text the kit does not draw itself (an ImGui editor's buffer): its code points that
// the current ImGui font lacks are noted as the kit's own drawing notes them, so they are baked
// from the system's fallback faces for the frames after.
#include <string_view>

namespace vantry {

// Call it beside the editor, with the editor's font pushed. Reads the text's first 64 KiB.
void kit_want_glyphs(std::string_view text);

}  // namespace vantry
