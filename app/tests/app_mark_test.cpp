#include "app_mark.hpp"

#include <gtest/gtest.h>

#include "artwork.hpp"

namespace korvel {
namespace {

TEST(AppMark, PremultipliesToTheNearestInteger) {
  const std::vector<unsigned char> straight = {
      10,  20,  30,  0,    // transparent: all zero
      10,  20,  30,  255,  // opaque: copied
      255, 128, 1,   128,  // 128, 64.25 -> 64, 0.50 -> 1
      100, 3,   255, 51,   // 20, 0.6 -> 1, 51
      200, 2,   77,  1,    // 0.78 -> 1, 0.008 -> 0, 0.30 -> 0
  };
  const std::vector<unsigned char> expected = {
      0, 0, 0, 0, 10, 20, 30, 255, 128, 64, 1, 128, 20, 1, 51, 51, 1, 0, 0, 1,
  };
  EXPECT_EQ(premultiplied_rgba(straight), expected);
}

TEST(AppMark, ArtworkIsTheSameDesignAtTwoSizes) {
  static_assert(sizeof artwork::icon_rgba == 16384);
  static_assert(sizeof artwork::mark_rgba == 65536);
  auto alpha = [](const unsigned char* rgba, int size, int x, int y) { return rgba[(y * size + x) * 4 + 3]; };
  // Transparent corners, an opaque middle.
  EXPECT_EQ(alpha(artwork::icon_rgba, 64, 0, 0), 0);
  EXPECT_EQ(alpha(artwork::mark_rgba, 128, 127, 127), 0);
  EXPECT_EQ(alpha(artwork::icon_rgba, 64, 32, 32), 255);
  EXPECT_EQ(alpha(artwork::mark_rgba, 128, 64, 64), 255);
  // Pixel by pixel the icon is the mark at half the size, give or take the edge smoothing.
  int far = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      for (int c = 0; c < 4; ++c) {
        int sum = 0;
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx) sum += artwork::mark_rgba[((2 * y + dy) * 128 + 2 * x + dx) * 4 + c];
        if (std::abs(sum / 4 - artwork::icon_rgba[(y * 64 + x) * 4 + c]) > 40) ++far;
      }
  EXPECT_LT(far, 64 * 64 * 4 / 50);
}

}  // namespace
}  // namespace korvel
