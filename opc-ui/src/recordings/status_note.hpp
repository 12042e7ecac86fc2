#pragma once
// A full-width note band: a tint of its tone over the window colour, a callout row with the
// severity's icon, its title and body, and a separator line under it.
#include <cstdint>
#include <string_view>

#include "vantry/theme.hpp"

namespace opc::ui {

// `available` is the width the band spans; severity 0 information, 1 warning, 2 error.
void status_note(float available, std::uint8_t severity, vantry::Color tone, std::string_view title,
                 std::string_view body, vantry::Palette theme);

}  // namespace opc::ui
