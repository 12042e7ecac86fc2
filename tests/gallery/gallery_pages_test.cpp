// The gallery's pages drawn as headless frames in both themes use only baked font sizes.
#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "pages.hpp"
#include "vantry/headless.hpp"
#include "vantry/kit_fonts.hpp"

TEST(GalleryPages, NoFontCacheMissInEitherTheme) {
  for (bool dark : {true, false}) {
    std::vector<const char*> pages(std::begin(gallery::kPages), std::end(gallery::kPages));
    pages.insert(pages.end(), std::begin(gallery::kDataPages), std::end(gallery::kDataPages));
    for (const char* page : pages) {
      vantry::HeadlessUi ui({1280, 800}, dark);
      gallery::GalleryState state;
      ui.move({400, 300});
      vantry::kit_font_reset_misses();
      for (int i = 0; i < 3; ++i) ui.raw_frame([&] { gallery::draw_page(page, state); });
      EXPECT_EQ(vantry::kit_font_misses(), 0u) << page << (dark ? " dark" : " light");
    }
  }
}
