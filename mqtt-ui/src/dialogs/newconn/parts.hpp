#pragma once
// The building blocks of the connection form's sections: hint lines, choice cards, two-column
// field pairs and the labelled fields inside them.
#include <functional>
#include <string>
#include <string_view>

#include "vantry/response.hpp"
#include "vantry/text.hpp"
#include "vantry/theme.hpp"

namespace mqtt::ui {

// A 12-pt hint in `colour` under the element above, wrapped, 4 pt closer to it.
void form_hint_line(std::string_view text, vantry::Color colour);

// A 46-pt card across the width with a radio mark, a title and a hint; true when clicked.
bool choice_card(bool chosen, std::string_view title, std::string_view hint, const vantry::Palette& palette);

// Draws one column of a field pair, given the column's width.
using FieldDrawer = std::function<void(float width)>;
// The two drawers side by side, each in a column `width` wide, 16 pt apart.
void form_field_pair(float width, const FieldDrawer& left, const FieldDrawer& right);
// The column width of a pair across the available width.
float form_column_width();

// A field's label: 12 pt, medium face, text colour; the widget under it comes 4 pt closer.
void form_label(std::string_view text);
// The kit text field `width` wide: monospace 12.5 pt for code, proportional 13 pt for plain.
vantry::Response form_code_field(std::string& text, std::string_view placeholder, float width);
vantry::Response form_plain_field(std::string& text, std::string_view placeholder, float width, bool masked = false);

// A note of the sections: a lead in the semibold face and text colour, then muted text.
struct NotePart {
  std::string text;
  enum class Style : std::uint8_t { lead, plain, code } style = Style::plain;
};
void form_note(std::string_view glyph, std::initializer_list<NotePart> parts, bool warning);

}  // namespace mqtt::ui
