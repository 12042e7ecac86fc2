#pragma once
// The dialogs' text pieces: a paragraph whose `code` and **emphasis** marks pick its fonts, the
// hint line under a field and the tinted callout box.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantry/response.hpp"
#include "vantry/text.hpp"
#include "vantry/theme.hpp"

namespace opc::ui {

struct MarkupSection {
  std::string text;
  bool code = false;
  bool emphasis = false;
  friend bool operator==(const MarkupSection&, const MarkupSection&) = default;
};

// The runs between the marks, never empty; the marks themselves are never shown. Inside code an
// asterisk is a plain character; an unclosed mark styles the rest of the text.
std::vector<MarkupSection> markup_sections(std::string_view text);

// Code in monospace at size + 0.5 and emphasis in "inter-medium", both in `emphasis`; the rest
// proportional in `plain`.
vantry::TextJob dialog_text_job(std::string_view text, float size, vantry::Color plain, vantry::Color emphasis,
                                float wrap_width);

// The job of sections already split, styled as `dialog_text_job` styles them.
vantry::TextJob sections_text_job(const std::vector<MarkupSection>& sections, float size, vantry::Color plain,
                                  vantry::Color emphasis, float wrap_width);

// One hint line: the glyph (an icon name's text) and the marked-up text at 11 pt, in `color`
// or else the faint text colour, wrapped inside `width` (else what is left of the row).
vantry::Response dialog_hint(std::string_view glyph, std::string_view text, std::optional<vantry::Color> color,
                             std::optional<float> width = std::nullopt);
// The same of sections already split: a text from outside (a name) stands in one section as it
// came, whatever marks it holds.
vantry::Response dialog_hint(std::string_view glyph, const std::vector<MarkupSection>& sections,
                             std::optional<vantry::Color> color, std::optional<float> width = std::nullopt);

// The hint line of an error, in the danger colour with the alert glyph. Its text is shown as it
// came, never marked up: an error often quotes what the user typed, back quotes and all.
vantry::Response dialog_error_hint(std::string_view text, std::optional<float> width = std::nullopt);

// Each premultiplied channel times `tint`, rounded and clamped.
vantry::Color callout_fill(vantry::Color color, float tint);
// A framed box tinted with `color` holding the glyph and the marked-up text in that colour.
void dialog_callout(std::string_view text, vantry::Color color, std::string_view glyph, float tint);

}  // namespace opc::ui
