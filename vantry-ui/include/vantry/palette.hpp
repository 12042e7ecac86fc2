#pragma once
// The command palette: a modal search box near the top of the screen with a grouped, ranked
// list. The owner builds the entries, opens it (PaletteState::open_with) and carries out the
// chosen entry; the kit owns matching, ranking, drawing and keys.
#include <cstddef>
#include <optional>
#include <vector>

#include "vantry/models.hpp"

namespace vantry {

// Draws the palette while state.open (call once per frame, after the views it covers);
// returns the index of the chosen entry in the frame it was chosen (with a source, as
// PaletteSource counts them).
std::optional<std::size_t> kit_palette_show(PaletteState& state, const std::vector<PaletteItem>& items,
                                            const PaletteSource* source = nullptr);

}  // namespace vantry
