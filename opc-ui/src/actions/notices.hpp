#pragma once
// The notices the OPC UA front end queues for the workbench: one with its glyph and kind
// (`by_glyph` lets the glyph choose the colour), and the warning that `push_notice` queues.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korv/records.hpp"
#include "vantry/kit_fonts.hpp"

namespace opc::ui {

// A notice with the icon font's glyph (`vantry::icon_glyph("…")`); kind none (the glyph decides)
// unless given.
korv::request::Notice notice_of(std::string title, std::string text, vantry::IconText glyph,
                                korv::ToastKind kind = korv::ToastKind::by_glyph);

// Appends the warning notice: glyph "alert-triangle", kind `warning`.
void push_notice(std::vector<korv::WorkbenchRequest>& requests, std::string title, std::string text);

}  // namespace opc::ui
