#pragma once
// Form field widgets the protocol front ends' connection forms share: a note under a field
// with light markup, the dropdown field of text choices and its list.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantry/response.hpp"
#include "vantry/text.hpp"
#include "vantry/theme.hpp"

namespace vantry {

// The layout of a note: `code` spans (between backticks) in monospace at size + 0.5 and
// **strong** spans in inter-medium, both in the emphasis colour; the rest in the proportional
// face in the text colour. Markers are never shown; an unmatched one keeps its style to the end.
TextJob note_text_job(std::string_view text, float size, Color text_colour, Color emphasis, float wrap_width);

// A note block under a field: the glyph (its text, icon_glyph(...).view()) at the left, the text at 11 pt with 15.95-pt lines;
// faint text unless a colour is given.
Response field_note(std::string_view glyph, std::string_view text, std::optional<Color> colour = std::nullopt);

// The current choice of a list: the first entry equal to `current`, byte for byte.
std::optional<std::size_t> find_choice(const std::vector<std::string>& choices, std::string_view current);

// The rows of a choice popup; fills `chosen` when one is picked. The scrolled form holds the
// rows in a scroll area at most 300 pt high.
void choice_list(const std::vector<std::string>& choices, std::optional<std::size_t> current,
                 std::optional<std::size_t>& chosen);
void choice_list_scrolled(const std::vector<std::string>& choices, std::optional<std::size_t> current,
                          std::optional<std::size_t>& chosen);

// The vertical shift that puts the current row of a popup over its field: none for a list
// taller than 300 pt (it scrolls) or without a current choice.
float choice_list_shift(std::size_t count, std::optional<std::size_t> current);

// The dropdown field (32 pt high, the whole available width) showing `current`; the index
// chosen in this frame.
std::optional<std::size_t> choice_row(std::string_view id, std::string_view current, bool monospace,
                                      const std::vector<std::string>& choices);

}  // namespace vantry
