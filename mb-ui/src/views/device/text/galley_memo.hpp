#pragma once
// Laid-out texts of the device page kept from frame to frame: a text whose layout job equals
// one of an earlier frame is painted from that frame's layout instead of being laid out again.
#include <string_view>

#include "vantry/text.hpp"

namespace mb::ui {

// The layout of the job, from the memo when an equal job was laid out before in this ImGui
// context at this content scale. The reference holds until the frame ends.
const vantry::Galley& memo_layout(const vantry::TextJob& job);
// The same for one section of text in one font and colour, as kit_layout_plain lays it out.
const vantry::Galley& memo_layout_plain(std::string_view text, vantry::FontId font, vantry::Color colour);
// The same on one row at most `width` wide, cut with an ellipsis, as kit_layout_text lays it out.
const vantry::Galley& memo_layout_line(std::string_view text, vantry::FontId font, vantry::Color colour, float width);
// The same wrapped at `width`, as kit_layout_wrapped lays it out.
const vantry::Galley& memo_layout_wrapped(std::string_view text, vantry::FontId font, vantry::Color colour, float width);

}  // namespace mb::ui
