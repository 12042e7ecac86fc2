#pragma once
// The drawing helpers every MQTT view uses: single-line labels, list headings, property
// rows, note lines, free text, notice rows and status banners, and topic paths.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "korv/severity.hpp"
#include "vantry/buttons.hpp"
#include "vantry/response.hpp"
#include "vantry/text.hpp"
#include "vantry/theme.hpp"

namespace mqtt::ui {

// The label column width of the views' property rows.
inline constexpr float field_label_width = 150;

vantry::Response painted_text(std::string_view text, vantry::FontId font, vantry::Color color);
vantry::Response sized_text_label(std::string text, vantry::FontId font, vantry::Color color);
// A 12-pt glyph cell, then the text at 12 pt, both in `color`.
void icon_label(std::string_view glyph, std::string_view text, vantry::Color color);
// The count in "inter-semibold" and the word muted: "5,000 packets".
void count_heading(std::string_view count, std::string_view word);

// The height of a property row whose value lays out `value_height` points high.
inline float field_row_height(float value_height) { return value_height + 6 > 23 ? value_height + 6 : 23; }
// The label's top within a row of height `row_height`.
inline float field_row_label_top(float row_height, float label_height) {
  const float first = row_height < 24 ? row_height : 24;
  return (first - label_height) / 2;
}
vantry::Response field_row(std::string_view label, vantry::TextJob value, float label_width = field_label_width);

// One note line under an inspector's rows; highlighted on a faint danger fill.
void mqtt_icon_note(std::string_view glyph, vantry::TextJob text, bool highlighted);
// A free block of text with its own colours.
void wrapped_job(vantry::TextJob job);

// Appends the topic's levels: the path in `path`, the last level in "mono-medium".
vantry::TextJob topic_path_job(vantry::TextJob job, std::string_view topic, vantry::Color last, vantry::Color path);

// Reserves a strip of `height` across the available width with a separator along its
// bottom; gives its top-left corner (the caller lays its content out over it).
ImVec2 strip_row(float height);

// A notice line: the severity's glyph in `glyph_color`, the title and the body.
void notice_row(korv::Severity severity, vantry::Color glyph_color, std::string_view title, std::string_view body);
// Gives whether the button was clicked.
bool status_banner(korv::Severity severity, vantry::Color color, std::string_view title, std::string_view body, bool tinted,
                   const std::optional<vantry::KitButton>& button = std::nullopt);

}  // namespace mqtt::ui
