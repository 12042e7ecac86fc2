/*
 * Checks how stored Settings become window options: each side of a stored size is fitted to its
 * bounds, while the title, application id, minimum size and maximized flag are read from the same
 * result.
 */
#include "window_options.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace korvel {
namespace {

TEST(WindowOptions, StoredSizeIsRaisedToTheMinimum) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  constexpr float inf = std::numeric_limits<float>::infinity();
  struct Case {
    std::array<float, 2> stored;
    int width;
    int height;
  };
  // Each side is fitted alone, so 1000 x 599 gives 1000 x 600. NaN and both infinities fall to the
  // minimum, but the finite 1e30 stops at 32767 and 1000.4 loses its fraction.
  const Case cases[] = {
      {{1440, 900}, 1440, 900},
      {{800, 500}, 960, 600},
      {{2000, 1000}, 2000, 1000},
      {{960, 600}, 960, 600},
      {{1000, 599}, 1000, 600},
      {{-5, 0}, 960, 600},
      {{nan, 700}, 960, 700},
      {{1200, nan}, 1200, 600},
      {{inf, -inf}, 960, 600},
      {{1e30f, 1000.4f}, 32767, 1000},
  };
  for (const auto& c : cases) {
    Settings s;
    s.window = c.stored;
    auto o = window_options(s);
    EXPECT_EQ(o.width, c.width) << c.stored[0] << "x" << c.stored[1];
    EXPECT_EQ(o.height, c.height) << c.stored[0] << "x" << c.stored[1];
  }
}

TEST(WindowOptions, TitleMinimumAndMaximized) {
  Settings s;
  auto o = window_options(s);
  EXPECT_EQ(o.title, "Korvel");
  EXPECT_EQ(o.app_id, "korvel");
  EXPECT_EQ(o.min_width, 960);
  EXPECT_EQ(o.min_height, 600);
  EXPECT_FALSE(o.maximized);
  s.maximized = true;
  EXPECT_TRUE(window_options(s).maximized);
}

}  // namespace
}  // namespace korvel
