#pragma once
// A full-width note band: a tint of its tone over the window colour, a callout row with the
// severity's icon, its title and body, and a separator line under it.
#include <cstdint>
#include <string_view>

#include "korv/severity.hpp"
#include "vantry/theme.hpp"

namespace opc::ui {

// `available` is the width the band spans.
void status_note(float available, korv::Severity severity, vantry::Color tone, std::string_view title,
                 std::string_view body, vantry::Palette theme);

}  // namespace opc::ui
