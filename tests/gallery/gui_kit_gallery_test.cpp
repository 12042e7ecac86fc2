// The kit gallery under Xvfb: every page in both themes is saved as a screenshot, and pixel
// samples read the palette's window, panel, primary button, focus ring and toast colours.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "gallery_session.hpp"
#include "korv_test/gui.hpp"

namespace {

using namespace std::chrono_literals;

constexpr const char* kPages[] = {"controls", "inputs", "menus", "palette", "chrome", "welcome", "toasts"};

}  // namespace

TEST(KitGallery, ScreenshotsAndPixels) {
  gallery_test::for_each_page(kPages, [](gallery_test::OpenPage& open) {
    auto shot = open.session.screenshot(open.window, open.name);
    ASSERT_TRUE(std::filesystem::exists(shot));
    if (open.page == "controls") {
      EXPECT_EQ(korv_test::png_pixel(shot, 700, 600), open.dark ? "1E1F22" : "FFFFFF");  // window
      EXPECT_EQ(korv_test::png_pixel(shot, 1100, 200), open.dark ? "2B2D30" : "F7F8FA");  // panel
      EXPECT_EQ(korv_test::png_pixel(shot, 23, 34), "3574F0");                       // primary button
      open.session.run({"xdotool", "windowfocus", "--sync", open.window});
      open.session.run({"xdotool", "key", "--clearmodifiers", "Tab"});
      auto focused = open.session.screenshot(open.window, open.name + "-focus");
      EXPECT_EQ(korv_test::png_pixel(focused, 18, 34), "3574F0");  // the focus ring
    }
    if (open.page == "toasts") {
      // The toast in the lower right corner: 356 wide, 16 from the right, 36 from the bottom.
      if (open.dark) {
        EXPECT_EQ(korv_test::png_pixel(shot, 1200, 712), "2B2D30");
      }
      EXPECT_EQ(korv_test::png_pixel(shot, 200, 790), open.dark ? "1E1F22" : "FFFFFF");
      EXPECT_NE(korv_test::png_pixel(shot, 928, 735), open.dark ? "2B2D30" : "FFFFFF");  // the icon
    }
  });
}
