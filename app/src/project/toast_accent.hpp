#pragma once
// The accent of a toast, from the kind the caller gives and the theme in force.
#include <cstdint>
#include <optional>
#include <string_view>

#include "korv/records.hpp"
#include "vantry/theme.hpp"

namespace korvel {

// 0 muted, 1 and 4 success, 2 warning, 3 error, 5 purple; 6 and above: the warning colour
// for the alert-triangle glyph, otherwise none.
std::optional<vantry::Color> toast_accent(korv::ToastKind kind, std::string_view glyph, bool dark);

}  // namespace korvel
