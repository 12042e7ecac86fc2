// The segmented items of the device page measured the way the control paints them: the shown
// label in each mode and the width table by icon, label text and secondary text.
#include <gtest/gtest.h>

#include "vantry/choices.hpp"
#include "vantry/headless.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/text.hpp"

namespace mb::ui {
namespace {

float width_of(const std::string& text) {
  return vantry::kit_layout_plain(text, vantry::proportional(13), vantry::palette_dark()[vantry::Role::text]).size.x;
}

TEST(SegItems, WidthTableAndShownLabel) {
  vantry::HeadlessUi ui;  // the fonts the measure lays texts out with
  using Item = vantry::SegItem<int>;
  const std::string glyph(vantry::icon_glyph("chart-line").view());
  struct Case {
    Item item;
    bool compact;
    std::string shown;
    float (*width)(float label, float secondary);
  };
  const Case cases[] = {
      // No icon, no count: pad + L, the label shown, compact without a short label too.
      {{std::nullopt, std::nullopt, std::nullopt, std::nullopt, "Coils", 0, true}, true, "Coils",
       [](float l, float) { return 16 + l; }},
      {{std::nullopt, std::nullopt, std::nullopt, std::nullopt, "Coils", 0, true}, false, "Coils",
       [](float l, float) { return 20 + l; }},
      // No icon, a count: pad + L + 5 + S; compact shows the short label.
      {{std::nullopt, "HR", "12", std::nullopt, "Holding", 0, true}, true, "HR", [](float l, float s) { return 16 + l + 5 + s; }},
      {{std::nullopt, "HR", "12", std::nullopt, "Holding", 0, true}, false, "Holding",
       [](float l, float s) { return 20 + l + 5 + s; }},
      // An icon and a label: pad + L + 20 (+ 5 + S with a count).
      {{glyph, std::nullopt, std::nullopt, std::nullopt, "Chart", 0, true}, false, "Chart", [](float l, float) { return 20 + l + 20; }},
      {{glyph, std::nullopt, "3", std::nullopt, "Chart", 0, true}, false, "Chart",
       [](float l, float s) { return 20 + l + 20 + 5 + s; }},
      // An icon without label text in compact mode: 26, or S + 30 with a count.
      {{glyph, std::nullopt, std::nullopt, std::nullopt, "Chart", 0, true}, true, "", [](float, float) { return 26.0f; }},
      {{glyph, std::nullopt, "3", std::nullopt, "Chart", 0, true}, true, "", [](float, float s) { return s + 30; }},
  };
  const auto text = vantry::palette_dark()[vantry::Role::text];
  const auto faint = vantry::palette_dark()[vantry::Role::text_faint];
  for (const auto& c : cases) {
    const auto layout = vantry::SegControl<int>::item_layout(c.item, c.compact, text, faint);
    EXPECT_EQ(layout.shown, c.shown) << c.item.label << " " << c.compact;
    const float l = c.shown.empty() ? 0 : width_of(c.shown);
    const float s = c.item.secondary ? width_of(*c.item.secondary) : 0;
    EXPECT_FLOAT_EQ(layout.width, c.width(l, s)) << c.item.label << " " << c.compact;
  }
}

}  // namespace
}  // namespace mb::ui
