// The notice line and the empty state, drawn in headless frames and read back from the kit's
// draw recording: the glyph's box, the gaps between glyph, title and detail, and when the empty
// state has room for its icon.
#include <gtest/gtest.h>

#include <imgui.h>

#include "views/common/notice.hpp"
#include "views/common/workspace.hpp"
#include "vantry/headless.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/record.hpp"
#include "vantry/severity.hpp"
#include "vantry/text.hpp"

namespace mb::ui {
namespace {

const vantry::DrawRecord& found(std::string_view text) {
  const auto* r = vantry::kit_find_text(text);
  if (r == nullptr) throw std::runtime_error("not drawn: " + std::string(text));
  return *r;
}

ImVec2 centre(const vantry::DrawRecord& r) { return {(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2}; }

TEST(NoticeLine, GlyphTitleAndDetailStandAtTheirGaps) {
  struct Case {
    korv::Severity severity;
    std::string glyph;
    std::string_view title;
    std::string_view detail;
    float width;  // of the area, narrow enough to wrap the detail in the last case
  };
  for (const Case& c : std::vector<Case>{Case{korv::Severity::info, std::string(vantry::icon_glyph("info").view()), "", "Nothing to show", 600},
                        Case{korv::Severity::warning, std::string(vantry::icon_glyph("alert-triangle").view()), "Map changed", "on disk", 600},
                        Case{korv::Severity::error, std::string(vantry::icon_glyph("circle-x").view()), "Not saved", "disk full", 600},
                        Case{korv::Severity::error, std::string(vantry::icon_glyph("circle-x").view()), "Long", "word word word word word word word word word word word word "
                                                                   "word word word word word word word word word word word word",
                             160}}) {
    SCOPED_TRACE(c.title);
    vantry::HeadlessUi ui({c.width + 16, 400});
    const vantry::Palette pal = vantry::palette_dark();
    ImVec2 origin{};
    float title_w = 0, detail_w = 0;
    ui.frame([&] {
      title_w = c.title.empty() ? 0 : vantry::kit_layout_plain(c.title, vantry::kit_font_medium(12), pal[vantry::Role::text]).size.x + 4;
      detail_w = vantry::kit_layout_plain(c.detail, vantry::proportional(12), pal[vantry::Role::text_muted]).size.x;
      origin = ImGui::GetCursorScreenPos();
      paint_notice_line(c.severity, pal[vantry::Role::danger], c.title, pal, c.detail);
    });
    EXPECT_EQ(vantry::severity_glyph(c.severity).view(), c.glyph);
    const auto& glyph = found(c.glyph);
    // Centred in the 14-pt box at the start of the line, whatever the text's height.
    EXPECT_NEAR(centre(glyph).x, origin.x + 7, 1.0f);
    EXPECT_NEAR(centre(glyph).y, origin.y + 7, 1.0f);
    EXPECT_EQ(glyph.color, pal[vantry::Role::danger]);
    EXPECT_EQ(glyph.font.size, 14);
    const float text_x = origin.x + 14 + 8;
    // The kit records a laid-out row as one text: the first row starts 8 pt after the box and,
    // on one row, is as wide as the title, the 4-pt gap and the detail together.
    const std::string first_row = c.width > 200 ? std::string(c.title) + std::string(c.detail) : std::string(c.title);
    const vantry::DrawRecord* row = nullptr;
    for (const auto& r : vantry::kit_recorded()) {
      if (r.kind == vantry::DrawKind::text && r.text.starts_with(first_row)) row = &r;
    }
    ASSERT_NE(row, nullptr);
    EXPECT_NEAR(row->min.x, text_x, 1.0f);
    if (c.width > 200) {
      EXPECT_NEAR(row->max.x - row->min.x, title_w + detail_w, 1.5f) << "no gap without a title, 4 pt after one";
    } else {
      EXPECT_GT(row->max.y - row->min.y, 30.0f) << "the detail wraps onto further rows";
    }
    for (const auto& r : vantry::kit_recorded()) {
      if (r.kind == vantry::DrawKind::text) {
        EXPECT_LE(r.max.x, origin.x + c.width + 1) << r.text;
      }
    }
  }
}

TEST(EmptyState, TheIconShowsOnlyWhenTheAreaHasRoomForIt) {
  const std::string glyph(vantry::icon_glyph("radar").view());
  for (const float height : {400.0f, 180.0f, 170.0f, 60.0f}) {
    SCOPED_TRACE(height);
    vantry::HeadlessUi ui({600, 800});
    ImVec2 origin{};
    ui.frame([&] {
      ImGui::BeginChild("area", {500, height});
      origin = ImGui::GetCursorScreenPos();
      empty_state_with_icon(glyph, "No scan yet", "Press Scan to probe the units.");
      ImGui::EndChild();
    });
    const auto& title = found("No scan yet");
    const auto& body = found("Press Scan to probe the units.");
    EXPECT_NEAR(body.min.y, title.max.y + 8, 1.5f);
    EXPECT_NEAR(centre(title).x, centre(body).x, 1.0f) << "both centred";
    EXPECT_EQ(body.color, vantry::kit_theme()[vantry::Role::text_faint]) << "the body is faint";
    const auto* icon = vantry::kit_find_text(glyph);
    if (height >= 180) {
      ASSERT_NE(icon, nullptr);
      EXPECT_NEAR(title.min.y - centre(*icon).y, 36 - 14, 1.5f);
      EXPECT_EQ(icon->font.size, 28);
      // The 140-pt block is centred: its top is half of it above the area's centre.
      EXPECT_NEAR(centre(*icon).y - 14, std::max(origin.y + height / 2 - 70, origin.y + 8), 1.5f);
    } else {
      EXPECT_EQ(icon, nullptr) << "no room for the icon";
      // The 104-pt block, centred, at least 8 pt below the area's top.
      EXPECT_NEAR(title.min.y, std::max(origin.y + height / 2 - 52, origin.y + 8), 1.5f);
    }
  }
}

}  // namespace
}  // namespace mb::ui
