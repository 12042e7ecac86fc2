#pragma once
// The built-in demo project "Plant floor", which the application opens at its first start and
// whenever the last project cannot be read.
#include <string_view>

#include "project/project.hpp"

namespace korvel {

// The built-in project's file text, exactly as write_project_text gives it.
std::string_view builtin_demo_text();

// The demo project parsed from that text, offered as "plant-floor.korv.yaml", with no path and
// no unsaved changes.
ProjectDoc builtin_demo_project();

}  // namespace korvel
