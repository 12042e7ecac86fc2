// The kit gallery's data pages under Xvfb: every page in both themes is saved as a
// screenshot; on the "hex" page the pointer over a byte gives the matching row of the field
// table the row hover fill in the next picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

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

std::string trimmed_first_line(const std::string& s) {
  std::string line = s.substr(0, s.find('\n'));
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
  return line;
}

}  // namespace

TEST(KitGalleryData, ScreenshotsAndLinkedHover) {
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
      // Park the pointer outside every widget so no hover shows in the plain picture.
      session.run({"xdotool", "mousemove", "--window", window, "1270", "790"});
      std::this_thread::sleep_for(300ms);
      auto shot = session.screenshot(window, name);
      ASSERT_TRUE(std::filesystem::exists(shot));
      if (std::string(page) == "hex") {
        // Row 3 of the field table ("length", bytes 4 and 5), away from its texts.
        const int row_y = kTableTop + 30 + 3 * 24 + 12, row_x = 500;
        std::string before = korv_test::png_pixel(shot, row_x, row_y);
        EXPECT_EQ(before, dark ? "1E1F22" : "FFFFFF");
        // The middle of byte 5 of the first row.
        const int byte_x = kHexLeft + 12 + 5 * kPairPitch + 5, byte_y = kHexTop + 10;
        session.run({"xdotool", "mousemove", "--window", window, std::to_string(byte_x), std::to_string(byte_y)});
        std::string pixel;
        std::filesystem::path hovered;
        bool seen = korv_test::wait_until(
            [&] {
              hovered = session.screenshot(window, name + "-hover");
              pixel = korv_test::png_pixel(hovered, row_x, row_y);
              return pixel != before;
            },
            5s);
        EXPECT_TRUE(seen);
        if (dark) {
          EXPECT_EQ(pixel, "26282C");  // the row hover fill
        } else {
          EXPECT_NE(pixel, "FFFFFF");
        }
      }
      session.program().stop();
    }
  }
}
