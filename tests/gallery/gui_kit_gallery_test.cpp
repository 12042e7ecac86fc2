// The kit gallery under Xvfb: every page in both themes is saved as a screenshot, and pixel
// samples read the palette's window, panel, primary button, focus ring and toast colours.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "korv_test/gui.hpp"

namespace {

using namespace std::chrono_literals;

constexpr const char* kPages[] = {"controls", "inputs", "menus", "palette", "chrome", "welcome", "toasts"};

std::string trimmed_first_line(const std::string& s) {
  std::string line = s.substr(0, s.find('\n'));
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
  return line;
}

}  // namespace

TEST(KitGallery, ScreenshotsAndPixels) {
  korv_test::GuiSession session;
  auto program = korv_test::bin_dir() / "kit-gallery";
  for (const char* theme : {"dark", "light"}) {
    bool dark = std::string(theme) == "dark";
    for (const char* page : kPages) {
      SCOPED_TRACE(std::string(page) + " " + theme);
      std::filesystem::remove(session.ready_file());
      session.start({{"KORVEL_GALLERY_PAGE", page}, {"KORVEL_GALLERY_THEME", theme}}, program);
      ASSERT_TRUE(session.wait_ready(60s)) << korv_test::read_file(session.program_stderr());
      auto found = session.run({"xdotool", "search", "--sync", "--name", "^Korvel kit gallery$"}, 30s);
      std::string window = trimmed_first_line(found.out);
      ASSERT_FALSE(window.empty());
      std::string name = std::string("kit-gallery-") + page + "-" + theme;
      auto shot = session.screenshot(window, name);
      ASSERT_TRUE(std::filesystem::exists(shot));
      std::string page_name = page;
      if (page_name == "controls") {
        EXPECT_EQ(korv_test::png_pixel(shot, 700, 600), dark ? "1E1F22" : "FFFFFF");  // window
        EXPECT_EQ(korv_test::png_pixel(shot, 1100, 200), dark ? "2B2D30" : "F7F8FA");  // panel
        EXPECT_EQ(korv_test::png_pixel(shot, 23, 34), "3574F0");                       // primary button
        session.run({"xdotool", "windowfocus", "--sync", window});
        session.run({"xdotool", "key", "--clearmodifiers", "Tab"});
        auto focused = session.screenshot(window, name + "-focus");
        EXPECT_EQ(korv_test::png_pixel(focused, 18, 34), "3574F0");  // the focus ring
      }
      if (page_name == "toasts") {
        // The toast in the lower right corner: 356 wide, 16 from the right, 36 from the bottom.
        if (dark) {
          EXPECT_EQ(korv_test::png_pixel(shot, 1200, 712), "2B2D30");
        }
        EXPECT_EQ(korv_test::png_pixel(shot, 200, 790), dark ? "1E1F22" : "FFFFFF");
        EXPECT_NE(korv_test::png_pixel(shot, 928, 735), dark ? "2B2D30" : "FFFFFF");  // the icon
      }
      session.program().stop();
    }
  }
}
