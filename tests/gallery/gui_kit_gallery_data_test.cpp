// The kit gallery's data pages under Xvfb: every page in both themes is saved as a
// screenshot; on the "hex" page the pointer over a byte gives the matching row of the field
// table the row hover fill in the next picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "gallery_session.hpp"
#include "korv_test/gui.hpp"
#include "korv_test/process.hpp"

namespace {

using namespace std::chrono_literals;

constexpr const char* kPages[] = {"grids", "hex", "tree", "charts", "timeline"};

// Where the "hex" page draws: the standard hex view at (20, 20), its first byte pair 12 pt
// in and the pairs 15 pt apart (three characters of 5 pt in the kit's 12-pt monospace), and
// the field table at (20, 140), 620 wide, rows of 24 under a 30-pt header.
constexpr int kHexLeft = 20, kHexTop = 20, kPairPitch = 15;
constexpr int kTableTop = 140;

}  // namespace

TEST(KitGalleryData, ScreenshotsAndLinkedHover) {
  gallery_test::for_each_page(kPages, [](gallery_test::OpenPage& open) {
    // Park the pointer outside every widget so no hover shows in the plain picture.
    open.session.run({"xdotool", "mousemove", "--window", open.window, "1270", "790"});
    std::this_thread::sleep_for(300ms);
    auto shot = open.session.screenshot(open.window, open.name);
    ASSERT_TRUE(std::filesystem::exists(shot));
    if (open.page == "hex") {
      // Row 3 of the field table ("length", bytes 4 and 5), away from its texts.
      const int row_y = kTableTop + 30 + 3 * 24 + 12, row_x = 500;
      std::string before = korv_test::png_pixel(shot, row_x, row_y);
      EXPECT_EQ(before, open.dark ? "1E1F22" : "FFFFFF");
      // The middle of byte 5 of the first row.
      const int byte_x = kHexLeft + 12 + 5 * kPairPitch + 5, byte_y = kHexTop + 10;
      open.session.run({"xdotool", "mousemove", "--window", open.window, std::to_string(byte_x), std::to_string(byte_y)});
      std::string pixel;
      std::filesystem::path hovered;
      bool seen = korv_test::wait_until(
          [&] {
            hovered = open.session.screenshot(open.window, open.name + "-hover");
            pixel = korv_test::png_pixel(hovered, row_x, row_y);
            return pixel != before;
          },
          5s);
      EXPECT_TRUE(seen);
      if (open.dark) {
        EXPECT_EQ(pixel, "26282C");  // the row hover fill
      } else {
        EXPECT_NE(pixel, "FFFFFF");
      }
    }
  });
}
