// The toast overlay on a headless App: its ease, its place at the lower right, its end after
// 4.2 s and the pause while the pointer rests on it.
#include <gtest/gtest.h>

#include <cmath>

#include <imgui_internal.h>

#include "vantry/kit_fonts.hpp"
#include "vantry/models.hpp"
#include "vantry/record.hpp"
#include "workbench_bench.hpp"

namespace {

using wb_test::Bench;

// The card's rectangle as the kit recorded it this frame.
std::optional<ImRect> toast_rect() {
  for (const auto& r : vantry::kit_recorded())
    if (r.role == "toast" && r.kind == vantry::DrawKind::fill && r.rounding == 8) return ImRect(r.min, r.max);
  return std::nullopt;
}

struct ToastBench : Bench {
  ToastBench() {
    h.ui.set_delta(0.001);
    h.frame();
  }
  // A frame at `elapsed` seconds after the toast's (unpaused) start.
  void frame_at(double elapsed) {
    const double next = app().toast_slot->started + elapsed;
    const double step = next - ImGui::GetTime() - 0.001;
    if (step > 0) h.ui.advance(step);
    h.frame(true);
  }
};

TEST(Toast, EaseTimingAndPlace) {
  EXPECT_NEAR(vantry::css_ease(0.5), 0.80, 0.005);
  EXPECT_NEAR(vantry::css_ease(0.0), 0.0, 1e-5);
  EXPECT_NEAR(vantry::css_ease(1.0), 1.0, 1e-6);

  ToastBench b;
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  b.app().toast("Project saved", "", std::string(vantry::icon_glyph("save").view()), korv::ToastKind::by_glyph);
  b.frame_at(1.0);
  auto rect = toast_rect();
  ASSERT_TRUE(rect);
  EXPECT_FLOAT_EQ(rect->GetHeight(), 40.0f);
  EXPECT_FLOAT_EQ(rect->GetWidth(), 356.0f);
  EXPECT_FLOAT_EQ(display.x - rect->Max.x, 16.0f);
  EXPECT_FLOAT_EQ(display.y - rect->Max.y, 36.0f);
  ASSERT_NE(vantry::kit_find_text("Project saved"), nullptr);

  // Entering: lower than at rest.
  b.app().toast("Project saved", "", std::string(vantry::icon_glyph("save").view()), korv::ToastKind::by_glyph);
  b.frame_at(0.2);
  auto entering = toast_rect();
  ASSERT_TRUE(entering);
  EXPECT_NEAR(entering->Min.y - rect->Min.y, 40.0 * (1.0 - vantry::css_ease(0.5)), 1.0);  // window positions are whole points

  b.frame_at(4.19);
  EXPECT_TRUE(b.app().toast_slot);
  b.frame_at(4.2);
  EXPECT_FALSE(b.app().toast_slot);
  EXPECT_FALSE(toast_rect());
}

TEST(Toast, TenSecondsUnderThePointerAddTenSeconds) {
  ToastBench b;
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  b.app().toast("Recording stopped", "Line A \xC2\xB7 1.5 s", std::string(vantry::icon_glyph("circle-dot").view()), korv::ToastKind::by_glyph);
  b.frame_at(1.0);
  const double started = b.app().toast_slot->started;
  b.h.ui.move(ImVec2(display.x - 16 - 100, display.y - 36 - 20));
  b.h.frame();
  ASSERT_TRUE(b.app().toast_slot->paused_since);
  b.h.ui.advance(10.0);
  b.h.frame();
  ASSERT_TRUE(b.app().toast_slot);
  b.h.ui.move(ImVec2(10, 300));
  b.h.frame();
  ASSERT_TRUE(b.app().toast_slot);
  EXPECT_FALSE(b.app().toast_slot->paused_since);
  EXPECT_NEAR(b.app().toast_slot->started - started, 10.0, 0.01);
  // The rest of its four seconds still shows it; then it goes.
  b.frame_at(3.9);
  EXPECT_TRUE(b.app().toast_slot);
  b.frame_at(4.25);
  EXPECT_FALSE(b.app().toast_slot);
}

}  // namespace
