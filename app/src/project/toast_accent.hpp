#pragma once
// The accent of a toast, from the kind the caller gives and the theme in force.
#include <optional>
#include <string_view>

#include "korv/records.hpp"
#include "vantry/theme.hpp"

namespace korvel {

// The colour of the kind's tone (neutral muted, both good tones success, warning, danger,
// highlighted purple); a kind decided by its glyph has the warning colour for the
// alert-triangle glyph and none otherwise.
std::optional<vantry::Color> toast_accent(korv::ToastKind kind, std::string_view glyph, bool dark);

}  // namespace korvel
