// The side panel's resize handle in headless frames: a drag commits once on release, a
// double-click resets, the arrow keys nudge while it has focus, and its accent line fades in.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <cmath>
#include <vector>

#include "frame/frame_layout.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"

namespace {

constexpr float edge = 340.0f;

struct HandleBench {
  vantry::HeadlessUi ui{ImVec2(1440, 900)};
  float shown = 300.0f, stored = 300.0f, content = 1400.0f;
  std::vector<float> commits;
  std::optional<float> live;

  void frame() {
    ui.frame([&] {
      shown = korvel::clamp_side_width(korvel::frame_layout_live_width().value_or(stored), content);
      if (auto w = korvel::frame_layout(edge, 40.0f, 874.0f, shown, stored, content)) {
        commits.push_back(*w);
        stored = *w;
      }
      live = korvel::frame_layout_live_width();
    });
  }
  void at(float x) {
    ui.move(ImVec2(x, 300));
    frame();
  }
  void click() {
    ui.press();
    frame();
    ui.release();
    frame();
  }
};

std::optional<vantry::Color> accent_line() {
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::fill && r.min.x == edge - 1.0f && r.max.x == edge + 1.0f) return r.color;
  return std::nullopt;
}

TEST(ResizeHandle, DragCommitsOnceOnRelease) {
  HandleBench b;
  b.at(edge);
  b.ui.press();
  b.frame();
  b.at(edge + 30);
  EXPECT_EQ(b.live, 330.0f);
  b.at(edge + 60);
  EXPECT_EQ(b.live, 360.0f);
  b.frame();  // the panel is drawn at the live width
  EXPECT_EQ(b.shown, 360.0f);
  EXPECT_TRUE(b.commits.empty());  // nothing is stored while dragging
  b.ui.release();
  b.frame();
  EXPECT_EQ(b.commits, std::vector<float>{360.0f});
  EXPECT_FALSE(b.live);
  b.frame();
  EXPECT_EQ(b.commits.size(), 1u);

  // Far to the left stops at 180, far to the right at the limit (600 for 1000 points).
  HandleBench c;
  c.content = 1000.0f;
  c.at(edge);
  c.ui.press();
  c.frame();
  c.at(10);
  EXPECT_EQ(c.live, 180.0f);
  c.at(1400);
  EXPECT_EQ(c.live, 600.0f);
  c.ui.release();
  c.frame();
  EXPECT_EQ(c.commits, std::vector<float>{600.0f});
}

TEST(ResizeHandle, DoubleClickResetsAndArrowsNudge) {
  HandleBench b;
  b.stored = 420.0f;
  b.at(edge);
  b.click();
  b.ui.press();  // the second click within the double-click time
  b.frame();
  b.ui.release();
  b.frame();
  ASSERT_FALSE(b.commits.empty());
  EXPECT_EQ(b.commits.back(), 300.0f);

  // The handle took keyboard focus with the click: Right adds 16; Left and Right typed within
  // one frame each act, in their order.
  b.commits.clear();
  b.ui.key(GLFW_KEY_RIGHT);
  b.frame();
  EXPECT_EQ(b.commits, std::vector<float>{316.0f});
  b.ui.key(GLFW_KEY_LEFT);
  b.ui.key(GLFW_KEY_RIGHT);
  b.frame();
  EXPECT_EQ(b.commits, (std::vector<float>{316.0f, 300.0f, 316.0f}));
  b.ui.key(GLFW_KEY_RIGHT, vantry::kModShift);  // with a modifier: not a nudge
  b.frame();
  EXPECT_EQ(b.commits.size(), 3u);
  // A stored width above the limit: Left gives the limit.
  b.stored = 700.0f;
  b.content = 1000.0f;
  b.ui.key(GLFW_KEY_LEFT);
  b.frame();
  EXPECT_EQ(b.commits.back(), 600.0f);
}

TEST(ResizeHandle, AccentLineFadesInAndOut) {
  HandleBench b;
  b.at(900);  // away from the handle
  EXPECT_FALSE(accent_line());
  b.at(edge + 2);
  b.frame();
  auto first = accent_line();
  ASSERT_TRUE(first);
  EXPECT_GT(first->a, 0);
  EXPECT_LT(first->a, 255);
  for (int i = 0; i < 12; ++i) b.frame();
  auto full = accent_line();
  ASSERT_TRUE(full);
  EXPECT_EQ(*full, vantry::premul(53, 116, 240, 255));
  for (int i = 0; i < 12; ++i) b.at(900);
  EXPECT_FALSE(accent_line());
}

}  // namespace
