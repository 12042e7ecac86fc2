#pragma once
// Buttons and chips.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korv/severity.hpp"
#include "vantry/paint.hpp"
#include "vantry/response.hpp"
#include "vantry/text.hpp"

namespace vantry {

enum class ButtonKind : std::uint8_t { secondary = 0, primary = 1, quiet = 2, danger = 3 };

struct KitButton {
  std::optional<std::string> glyph;
  std::optional<std::string> shortcut;
  std::string label;
  float glyph_width = 14;
  ButtonKind kind = ButtonKind::secondary;
  bool small = false;
  bool enabled = true;
  bool selected = false;
  bool icon_only = false;
};

// The pure part of a button measure: from the measured text widths.
struct ButtonGeometry {
  float inset = 10, gap = 6, height = 28, width = 0;
};
ButtonGeometry button_geometry(bool small, std::optional<float> glyph_width, std::optional<float> label_width,
                               std::optional<float> shortcut_width);

struct ButtonMeasure {
  std::optional<Galley> label;
  std::optional<Galley> shortcut;
  float width = 0, height = 0, inset = 0;
};

ButtonMeasure kit_button_layout(const KitButton& button);
float kit_button_width(const KitButton& button);
Response kit_button(const KitButton& button);
Response kit_icon_button(std::string_view glyph, float size, std::string_view name);

// A cell of a row a chip is drawn in.
struct CellArea {
  ImRect rect;
  ImGuiID row_id = 0;
};
Response kit_chip_button(const CellArea& cell, std::optional<std::string_view> glyph, std::string_view text,
                         bool outlined);

struct StatusNote {
  std::string text;
  std::optional<korv::Severity> severity;  // none: done, a check in the success colour
};
void kit_chip_strip(const std::vector<StatusNote>& notes);

void kit_paint_keycap(const Painter& painter, ImRect rect, const Galley& text, Color fill, Color stroke,
                      Color text_color);

}  // namespace vantry
