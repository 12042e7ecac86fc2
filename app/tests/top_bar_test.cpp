// The top bar, the activity bar and the floating explorer drawn in whole headless frames of
// the App: what they show for the active tab, and what a click on their buttons and menu rows
// does once the frame's requests are carried out.
#include <cmath>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "frame/frame_layout.hpp"
#include "frame/queries.hpp"
#include "project/field_rules.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/record.hpp"
#include "workbench_bench.hpp"

namespace {

using wb_test::Bench;

// The first recorded text equal to `text` whose rectangle lies within the band of rows.
const vantry::DrawRecord* text_in(std::string_view text, float top, float bottom) {
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text == text && r.min.y >= top && r.max.y <= bottom) return &r;
  return nullptr;
}
const vantry::DrawRecord* in_top_bar(std::string_view text) { return text_in(text, 0, 40); }

std::size_t count_in_top_bar(std::string_view text) {
  std::size_t n = 0;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text == text && r.max.y <= 40) ++n;
  return n;
}

// A press and a release at the point, each in a whole frame; then the frames a popup opened
// by the click takes to measure and place itself, the last one recorded.
void click_at(Bench& b, ImVec2 at) {
  b.h.ui.move(at);
  b.h.frame();
  b.h.ui.press();
  b.h.frame();
  b.h.ui.release();
  b.h.frame();
  b.h.frame();
  b.h.frame();
  b.h.frame(true);
}

bool click_text(Bench& b, std::string_view text, float top = 0, float bottom = 1e9f) {
  b.h.frame(true);
  const vantry::DrawRecord* r = text_in(text, top, bottom);
  if (r == nullptr) return false;
  click_at(b, shell_test::centre(*r));
  return true;
}


TEST(TopBar, NoTabReadsWorkspaceWithoutCrumbs) {
  Bench b;
  b.h.frame(true);
  ASSERT_NE(in_top_bar("Workspace"), nullptr);
  EXPECT_NE(in_top_bar(std::string(vantry::icon_glyph("layout-grid").view())), nullptr);
  EXPECT_EQ(count_in_top_bar("/"), 0u);
  EXPECT_NE(in_top_bar("Search devices, nodes, topics, tags"), nullptr);
  EXPECT_NE(in_top_bar("Ctrl K"), nullptr);
  EXPECT_NE(in_top_bar("Record"), nullptr);
}

TEST(TopBar, TheTagsTabGivesOneMonospaceCrumbFrom960Points) {
  Bench b;
  b.open({"tags"});
  const std::string name = korvel::project_display_name(b.app().project);
  ASSERT_TRUE(name.ends_with(".yaml"));
  struct Case {
    float width;
    bool crumbs;
  } cases[] = {{1440, true}, {960, true}, {959, false}};
  for (const auto& c : cases) {
    ImGui::GetIO().DisplaySize.x = c.width;
    b.h.frame();
    b.h.frame(true);
    const vantry::DrawRecord* crumb = in_top_bar(name);
    EXPECT_EQ(crumb != nullptr, c.crumbs) << c.width;
    EXPECT_EQ(count_in_top_bar("/"), c.crumbs ? 1u : 0u) << c.width;
    if (crumb) {
      EXPECT_EQ(crumb->font, vantry::monospace(12.5f)) << c.width;
    }
  }
}

// A front end whose tabs' breadcrumbs the test sets.
class CrumbsFrontEnd : public wb_test::FormFrontEnd {
 public:
  using FormFrontEnd::FormFrontEnd;
  std::vector<korv::Crumb> breadcrumbs(const korv::TabRef&, const korv::ShellCtx&) const override { return crumbs; }
  std::vector<korv::Crumb> crumbs;
};

// Crumbs that do not fit before the search box all shrink by one factor, so they stay evenly
// spaced and end 12 points before the box; a crumb left narrower than 32 points keeps its
// glyph and shows no text.
TEST(TopBar, CrumbsShrinkByOneFactorBeforeTheSearchBox) {
  shell_test::Harness h;
  CrumbsFrontEnd* fe = wb_test::with_line_a<CrumbsFrontEnd>(h);
  const korv::TabRef tab = korv::TabRef::with_connection("device", "linea");
  fe->titles = {{tab, korv::TabTitle{"Line A", "", false}}};
  korvel::merge_protocol_connections(h.app->registry);
  h.app->open_tab(tab);
  const std::string glyph(vantry::icon_glyph("cpu").view());
  const std::string text = "Holding registers of the boiler feed pump";
  ImGui::GetIO().DisplaySize.x = 1000;
  const float box_left = std::round((10.0f + 994.0f) * 0.5f - 140.0f);
  struct Case {
    std::size_t count;
    bool texts;
  } cases[] = {{2, true}, {14, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    fe->crumbs.assign(c.count, korv::Crumb{text, glyph, false});
    h.frame();
    h.frame(true);
    std::vector<float> seps, glyphs;
    std::size_t texts = 0;
    float right = 0;
    for (const auto& r : vantry::kit_recorded()) {
      if (r.kind != vantry::DrawKind::text || r.max.y > 40) continue;
      if (r.text == "/") seps.push_back(r.min.x);
      if (r.text == glyph) glyphs.push_back(r.max.x);
      if (r.text.starts_with("Holding")) {
        ++texts;
        right = std::max(right, r.max.x);
      }
    }
    ASSERT_EQ(seps.size(), c.count);
    EXPECT_EQ(glyphs.size(), c.count);
    EXPECT_EQ(texts, c.texts ? c.count : 0u);
    for (std::size_t i = 2; i < seps.size(); ++i) EXPECT_NEAR(seps[i] - seps[i - 1], seps[1] - seps[0], 0.5f);
    // The cells end 12 points before the box (a glyph is placed by its centre and may reach
    // past a cell narrower than itself).
    for (float x : seps) EXPECT_LE(x, box_left - 12.0f);
    if (c.texts) {
      for (float g : glyphs) EXPECT_LE(g, box_left - 12.0f);
      EXPECT_LE(right, box_left - 12.0f);
    }
  }
}

// The search box is 0.28 of the content width, at most 320 points; its hint starts 33 points
// into it in the faint text colour, and its key chip reads "Ctrl K" at 10.5 points, muted.
TEST(TopBar, SearchBoxWidthFollowsTheWindow) {
  Bench b;
  const vantry::Palette pal = vantry::kit_theme();
  struct Case {
    float width, box;
  } cases[] = {{1000, 280}, {2000, 320}, {1440, 320}};
  for (const auto& c : cases) {
    ImGui::GetIO().DisplaySize.x = c.width;
    b.h.frame();
    b.h.frame(true);
    const vantry::DrawRecord* hint = in_top_bar("Search devices, nodes, topics, tags");
    ASSERT_NE(hint, nullptr) << c.width;
    EXPECT_EQ(hint->color, pal[vantry::Role::text_faint]);
    const float left = hint->min.x - 33;
    const vantry::DrawRecord* box = nullptr;
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::fill && r.rounding == 6 && std::abs(r.min.x - left) < 0.5f && r.max.y <= 40)
        box = &r;
    ASSERT_NE(box, nullptr) << c.width;
    EXPECT_NEAR(box->max.x - box->min.x, c.box, 1.0f) << c.width;
    EXPECT_NEAR((box->min.x + box->max.x) / 2, (10 + c.width - 6) / 2, 1.0f) << c.width;
    const vantry::DrawRecord* keys = in_top_bar("Ctrl K");
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->font.size, 10.5f);
    EXPECT_EQ(keys->color, pal[vantry::Role::text_muted]);
    EXPECT_LT(keys->max.x, box->max.x - 7);
  }
}

TEST(TopBar, RecordingLabelCountsMinutesAndSeconds) {
  Bench b;
  struct Case {
    std::int64_t elapsed_ms;
    const char* label;
  } cases[] = {{65'000, "REC 01:05"}, {6'000'000, "REC 100:00"}, {-3'000, "REC 00:00"}};
  for (const auto& c : cases) {
    b.app().recording = "linea";
    b.app().recording_started_ms = b.h.wall - c.elapsed_ms;
    b.h.frame(true);
    EXPECT_NE(in_top_bar(c.label), nullptr) << c.label;
    EXPECT_EQ(in_top_bar("Record"), nullptr) << c.label;
  }
}

TEST(TopBar, SettingsMenuSwitchesTheTheme) {
  Bench b;
  const bool dark = b.app().dark;
  b.h.frame(true);
  const vantry::DrawRecord* gear = in_top_bar(std::string(vantry::icon_glyph("settings").view()));
  ASSERT_NE(gear, nullptr);
  click_at(b, shell_test::centre(*gear));
  const char* item = dark ? "Switch to light theme" : "Switch to dark theme";
  ASSERT_NE(vantry::kit_find_text(item), nullptr);
  EXPECT_NE(vantry::kit_find_text("About Korvel"), nullptr);
  EXPECT_NE(vantry::kit_find_text("Ctrl Shift L"), nullptr);
  ASSERT_TRUE(click_text(b, item));
  EXPECT_EQ(b.app().dark, !dark);
  // The menu closed with the choice.
  EXPECT_EQ(vantry::kit_find_text("About Korvel"), nullptr);
}

// Tab walks the bar as it reads: the connection button, the search box, Record, Settings.
TEST(TopBar, TabVisitsItsItemsFromLeftToRight) {
  Bench b;
  b.h.frame();
  b.h.frame();
  std::vector<float> lefts;
  for (int i = 0; i < 4; ++i) {
    b.h.ui.key(GLFW_KEY_TAB);
    b.h.frame();
    b.h.frame(true);
    const vantry::DrawRecord* ring = nullptr;
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::focus) ring = &r;
    ASSERT_NE(ring, nullptr) << "Tab " << i + 1;
    EXPECT_LE(ring->max.y, 40.0f) << "Tab " << i + 1;
    lefts.push_back(ring->min.x);
  }
  const vantry::DrawRecord* name = in_top_bar("Workspace");
  ASSERT_NE(name, nullptr);
  EXPECT_LT(lefts[0], name->min.x);  // the connection button holds its label
  const vantry::DrawRecord* hint = in_top_bar("Search devices, nodes, topics, tags");
  ASSERT_NE(hint, nullptr);
  EXPECT_LT(lefts[1], hint->min.x);
  EXPECT_GT(lefts[1], name->max.x);
  const vantry::DrawRecord* record = in_top_bar("Record");
  ASSERT_NE(record, nullptr);
  EXPECT_LT(lefts[2], record->min.x);
  EXPECT_GT(lefts[2], hint->max.x);
  EXPECT_GT(lefts[3], record->max.x);  // Settings, at the right end
}

// Below 960 points the explorer floats over the central area: a click on it stays with it,
// the welcome page beneath gets nothing, and the explorer stays open.
TEST(Workbench, TheFloatingExplorerCatchesClicks) {
  Bench b;
  ImGui::GetIO().DisplaySize.x = 900;
  b.app().side_visible = true;
  b.app().side_view = 0;
  b.h.frame();
  b.h.frame(true);
  // A welcome-page entry under the explorer's rectangle, below the explorer's own rows.
  const float right = 40 + korvel::clamp_side_width(b.app().settings.side_width, 900);
  const vantry::DrawRecord* under = nullptr;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.role == "button" && r.min.y > 300 && r.max.x < right && r.min.x > 40)
      under = &r;
  ASSERT_NE(under, nullptr) << "no welcome entry lies under the explorer";
  click_at(b, shell_test::centre(*under));
  EXPECT_TRUE(b.app().tabs.empty()) << under->text;
  EXPECT_FALSE(b.app().new_connection_open) << under->text;
  EXPECT_FALSE(b.app().pending_dialog) << under->text;
  EXPECT_FALSE(b.app().palette.open) << under->text;
  EXPECT_TRUE(b.app().side_visible);
}

TEST(ActivityBar, ButtonsShowSwitchAndHideTheSidePanel) {
  Bench b;
  b.app().side_visible = false;
  b.h.frame(true);
  // Button i stands 6 + 34 i points below the bar's top (the top bar is 40 high).
  auto button = [](int i) { return ImVec2(20, 40 + 6 + 34.0f * static_cast<float>(i) + 15); };
  click_at(b, button(4));
  EXPECT_TRUE(b.app().side_visible);
  EXPECT_EQ(b.app().side_view, 4);
  click_at(b, button(1));
  EXPECT_TRUE(b.app().side_visible);
  EXPECT_EQ(b.app().side_view, 1);
  click_at(b, button(1));
  EXPECT_FALSE(b.app().side_visible);
}

using wb_test::ProblemsFrontEnd;

// The Problems button names the open problems (errors and warnings, not infos) in its tooltip
// and carries a red dot while there are any.
TEST(ActivityBar, ProblemsButtonCountsOpenProblems) {
  shell_test::Harness h;
  std::vector<korvel::Candidate> cs;
  ProblemsFrontEnd* fe = h.add<ProblemsFrontEnd>(cs, korv::kind_modbus, "mb");
  h.create_with(std::move(cs));
  const ImVec2 centre(20, 40 + 6 + 34.0f * 5 + 15);
  const ImRect button(ImVec2(5, centre.y - 15), ImVec2(35, centre.y + 15));
  const vantry::Color danger = vantry::kit_theme()[vantry::Role::danger];
  auto hover = [&] {
    h.ui.move(ImVec2(centre.x + 1, centre.y));
    h.frame();
    h.ui.move(centre);
    h.frame();
    h.advance_ms(600);
    h.frame();
    h.frame(true);
  };
  auto dot = [&] {
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::circle && r.color == danger && button.Contains(r.min) && button.Contains(r.max))
        return true;
    return false;
  };
  struct Case {
    std::vector<korv::Severity> severities;
    const char* tooltip;
    bool dot;
  };
  using S = korv::Severity;
  const Case cases[] = {{{}, "Problems (0)", false},
                        {{S::info, S::info}, "Problems (0)", false},
                        {{S::error, S::info, S::error, S::warning, S::info}, "Problems (3)", true}};
  for (const auto& c : cases) {
    fe->list.clear();
    for (korv::Severity severity : c.severities) {
      korv::Problem p;
      p.title = "problem";
      p.severity = severity;
      fe->list.push_back(p);
    }
    hover();
    EXPECT_NE(vantry::kit_find_text(c.tooltip), nullptr) << c.tooltip;
    EXPECT_EQ(dot(), c.dot) << c.tooltip;
  }
}

TEST(ActivityBar, ImportExportMenuOpensTheFileDialogs) {
  Bench b;
  b.h.frame(true);
  const float bottom = ImGui::GetIO().DisplaySize.y - 26;
  click_at(b, ImVec2(20, bottom - 21));
  ASSERT_NE(vantry::kit_find_text("Connections"), nullptr);
  ASSERT_NE(vantry::kit_find_text("Export connections\xE2\x80\xA6"), nullptr);
  ASSERT_TRUE(click_text(b, "Import connections\xE2\x80\xA6"));
  EXPECT_TRUE(b.settle_dialog());
  ASSERT_EQ(b.dialogs->asked().size(), 1u);
  EXPECT_EQ(vantry::kit_find_text("Export connections\xE2\x80\xA6"), nullptr);
}

}  // namespace
