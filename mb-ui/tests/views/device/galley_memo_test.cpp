// The device page's layout memo against the fonts: a text in a script the kit's faces lack is
// first laid out with the missing-glyph box; once its glyphs are baked (between frames), the
// memo lays it out again with theirs, in every form it keeps.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "vantry/headless.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "views/device/text/galley_memo.hpp"

namespace {

using namespace mb::ui;

struct Form {
  const char* name;
  std::function<const vantry::Galley&(std::string_view)> memo;
  std::function<vantry::Galley(std::string_view)> fresh;
};

// Draws the text as the page does (the frame's drawing notes the glyphs it lacks) and gives its width.
float drawn_width(const vantry::Galley& g) {
  vantry::paint_galley(vantry::Painter::window(), {10, 10}, g);
  return g.size.x;
}

TEST(GalleyMemo, ATextIsLaidOutAgainOnceItsGlyphsAreBaked) {
  const vantry::FontId font = vantry::proportional(12);
  const vantry::Color colour{200, 200, 200, 255};
  const Form forms[] = {
      {"plain", [&](std::string_view t) -> const vantry::Galley& { return memo_layout_plain(t, font, colour); },
       [&](std::string_view t) { return vantry::kit_layout_plain(t, font, colour); }},
      {"line", [&](std::string_view t) -> const vantry::Galley& { return memo_layout_line(t, font, colour, 500); },
       [&](std::string_view t) { return vantry::kit_layout_text(t, font, colour, 500); }},
      {"wrapped", [&](std::string_view t) -> const vantry::Galley& { return memo_layout_wrapped(t, font, colour, 500); },
       [&](std::string_view t) { return vantry::kit_layout_wrapped(t, font, colour, 500); }},
      {"job",
       [&](std::string_view t) -> const vantry::Galley& { return memo_layout(vantry::TextJob{}.add(t, font, colour)); },
       [&](std::string_view t) { return vantry::kit_layout(vantry::TextJob{}.add(t, font, colour)); }},
  };
  // Each form its own text, so no form's first layout finds another's glyphs baked already.
  const char* texts[] = {"\xE6\xB8\xA9\xE5\xBA\xA6\xE6\xB9\xBF\xE5\xBA\xA6",  // 温度湿度
                         "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D",                  // שלום
                         "\xE0\xB8\xAD\xE0\xB8\xB8\xE0\xB8\x93\xE0\xB8\xAB\xE0\xB8\xA0\xE0\xB8\xB9\xE0\xB8\xA1\xE0\xB8\xB4",  // อุณหภูมิ
                         "\xEC\x98\xA8\xEB\x8F\x84"};                         // 온도
  vantry::HeadlessUi ui({600, 400});
  for (std::size_t i = 0; i < std::size(forms); ++i) {
    const Form& form = forms[i];
    const std::string_view text = texts[i];
    float boxed = 0, kept = 0, fresh = 0;
    const std::uint64_t before = vantry::kit_fonts_generation();
    ui.frame([&] { boxed = drawn_width(form.memo(text)); });
    ui.frame([&] {
      kept = drawn_width(form.memo(text));
      fresh = form.fresh(text).size.x;
    });
    ASSERT_NE(vantry::kit_fonts_generation(), before) << form.name << ": no glyphs were baked";
    EXPECT_NE(boxed, fresh) << form.name;
    EXPECT_EQ(kept, fresh) << form.name;
  }
}

}  // namespace
