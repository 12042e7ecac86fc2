#pragma once
// The text trace of a drawn frame: the texts of a draw recording as JSON lines, so a program
// outside the process can find a widget by its label and read what a view shows.
#include <span>
#include <string>
#include <string_view>

#include "vantry/record.hpp"

namespace vantry {

// One line per text record, in drawing order:
//   {"text": "...", "x": 1, "y": 2, "w": 3, "h": 4, "id": 5, "role": "button"}
// Positions and sizes are the record's rectangle times `scale` (points to window pixels),
// to a tenth; `id` is null for texts no element painted; `role` is "label" for those. An
// interactive item whose id an earlier item of the frame already had adds the line
// {"text": "duplicate id", ..., "id": <the id>, "role": "duplicate-id"}. The focus ring and
// the markers come as lines too, their word as both text and role ("focus", "outline").
std::string kit_trace_lines(std::span<const DrawRecord> records, float scale = 1.0f);

// Appends `text` as a JSON string: quotes, backslash and control characters escaped, and
// any byte sequence that is not UTF-8 replaced by U+FFFD, so the line is always valid JSON.
void append_json_string(std::string& out, std::string_view text);

}  // namespace vantry
