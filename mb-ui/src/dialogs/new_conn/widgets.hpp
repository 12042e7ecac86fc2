#pragma once
// The connection form's own field widgets, over the kit's.
#include <optional>
#include <string>
#include <string_view>

#include "korv/records.hpp"
#include "vantry/buttons.hpp"
#include "vantry/response.hpp"
#include "vantry/theme.hpp"

namespace mb::ui::form {

// The caption over a field (12 pt inter-medium, text colour).
void field_label(std::string_view text);
// A text field of the available width, with its message as a danger note under it.
vantry::Response form_text_field(std::string& text, std::string_view hint, bool monospace,
                                 const std::string* message, bool password = false);
// A section heading: the title in muted semibold and an optional faint note.
void section_heading_row(std::string_view title, std::optional<std::string_view> note = std::nullopt);
// A section's heading in the form: 4 pt of space, the heading row, then 6 pt taken back so the
// section's first item sits close under it.
void section_heading(std::string_view title, std::optional<std::string_view> note = std::nullopt);
// A callout box: glyph, title, body, an optional command in a box with Copy (a click on either
// puts the command on the clipboard, nothing runs, and leaves the "Copied" notice) and a footnote.
void callout(std::string_view glyph, std::string_view title, std::string_view body,
             const std::optional<std::string>& command, const std::optional<std::string>& footnote, bool danger,
             std::optional<korv::request::Notice>& notice);

}  // namespace mb::ui::form
