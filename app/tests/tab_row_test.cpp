// The tab row on a headless App: its labels, a middle click, the context menu, the close
// button and the 300-point limit, through whole frames of the workbench.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include "frame/queries.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/record.hpp"
#include "workbench_bench.hpp"

namespace {

using korv::TabRef;
using wb_test::Bench;

struct TabBench : Bench {
  TabRef device = TabRef::with_connection("device", "linea");
  TabBench() {
    korv::ConnectionEntry linea = shell_test::entry("linea", korv::kind_modbus);
    linea.name = "Line A";
    linea.color = "#3574F0";
    fes[0]->entries = {linea};
    fes[0]->titles = {{device, korv::TabTitle{"Holding registers of a device with a very long name indeed, "
                                              "longer than any tab may grow",
                                              std::string(vantry::icon_glyph("cpu").view()), false}}};
    app().open_tab(TabRef::make("tags"));
    app().open_tab(TabRef::make("decoder"));
    app().open_tab(device);
    app().active_tab = 0;
    h.frame(true);
  }
  // The centre of a text drawn in the central panel below the top bar (the explorer may show
  // the same words).
  ImVec2 centre_of(std::string_view text) {
    const float left = 40.0f + app().settings.side_width;
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::text && r.text == text && r.min.x >= left && r.min.y >= 40.0f)
        return shell_test::centre(r);
    ADD_FAILURE() << text;
    return {};
  }
  void click(ImVec2 at, int button) {
    h.ui.move(at);
    h.frame(true);
    h.ui.press(button);
    h.frame(true);
    h.ui.release(button);
    h.frame(true);
  }
};

TEST(TabRow, LabelsOfTheAppsOwnTabs) {
  Bench b;
  const auto tags = korvel::tab_label(b.app(), TabRef::make("tags"));
  EXPECT_EQ(tags.glyph, vantry::icon_glyph("tag").view());
  EXPECT_EQ(tags.title, "plant-floor.korv.yaml");
  const auto decoder = korvel::tab_label(b.app(), TabRef::make("decoder"));
  EXPECT_EQ(decoder.glyph, vantry::icon_glyph("binary").view());
  EXPECT_EQ(decoder.title, "Decoder");
  const auto other = korvel::tab_label(b.app(), TabRef::make("mystery"));
  EXPECT_EQ(other.glyph, vantry::icon_glyph("circle").view());
  EXPECT_EQ(other.title, "mystery");
}

TEST(TabRow, MiddleClickClosesWithoutActivating) {
  TabBench b;
  b.click(b.centre_of("Decoder"), GLFW_MOUSE_BUTTON_MIDDLE);
  EXPECT_EQ(b.views(), (std::vector<std::string>{"tags", "device"}));
  ASSERT_TRUE(b.app().active_tab);
  EXPECT_EQ(b.app().tabs[*b.app().active_tab].tab.view, "tags");
  // A primary click activates.
  b.h.frame(true);
  b.click(b.centre_of("Line A"), GLFW_MOUSE_BUTTON_LEFT);
  EXPECT_EQ(b.app().active_tab, 1u);
}

TEST(TabRow, ContextMenuClosesOthers) {
  TabBench b;
  b.click(b.centre_of("Decoder"), GLFW_MOUSE_BUTTON_RIGHT);
  b.h.frame(true);  // the menu shows from the frame after it opened
  ASSERT_NE(vantry::kit_find_text("Close others"), nullptr);
  EXPECT_NE(vantry::kit_find_text("Close all"), nullptr);
  EXPECT_NE(vantry::kit_find_text("Ctrl W"), nullptr);
  b.click(b.centre_of("Close others"), GLFW_MOUSE_BUTTON_LEFT);
  EXPECT_EQ(b.views(), std::vector<std::string>{"decoder"});
  EXPECT_EQ(b.app().active_tab, 0u);
  EXPECT_NE(std::find(b.h.journal->begin(), b.h.journal->end(), "fe0 tab_closed device"), b.h.journal->end());
}

TEST(TabRow, TabsStayWithin300Points) {
  TabBench b;
  // The long title is cut to its tab, which is at most 300 points wide: the title starts
  // inside the tab and ends before the tab's own end.
  const ImVec2 subtitle = b.centre_of("Line A");
  float left = 1e9f, right = 0;
  for (const auto& r : vantry::kit_recorded()) {
    if (r.kind != vantry::DrawKind::text || r.min.y < 40.0f || r.max.y > 76.0f) continue;
    if (r.text.starts_with("Holding registers")) {
      left = std::min(left, r.min.x);
      right = std::max(right, r.max.x);
    }
  }
  ASSERT_LT(left, right);
  EXPECT_LT(right - left, 300.0f);
  EXPECT_GT(subtitle.x, left);
  EXPECT_LT(subtitle.x, left + 300.0f);
}

// The App's own tabs read "Workspace" under their titles; the Tags tab shows its dot exactly
// while the project has unsaved changes.
TEST(TabRow, TheTagsTabsDotFollowsUnsavedChanges) {
  TabBench b;
  b.app().close_tab(2);  // the long one, so that every tab fits
  auto in_row = [&](auto&& keep) {
    std::vector<vantry::DrawRecord> out;
    for (const auto& r : vantry::kit_recorded())
      if (r.min.y >= 40.0f && r.max.y <= 76.0f && r.min.x >= 40.0f + b.app().settings.side_width && keep(r)) out.push_back(r);
    return out;
  };
  auto muted_dots = [&] {
    const vantry::Color muted = vantry::kit_theme()[vantry::Role::text_muted];
    return in_row([&](const vantry::DrawRecord& r) { return r.kind == vantry::DrawKind::circle && r.color == muted; }).size();
  };
  b.app().project.dirty = false;
  b.h.frame();
  b.h.frame(true);
  EXPECT_EQ(in_row([](const vantry::DrawRecord& r) { return r.kind == vantry::DrawKind::text && r.text == "Workspace"; }).size(), 2u);
  const auto clean = muted_dots();
  b.app().project.dirty = true;
  b.h.frame(true);
  EXPECT_EQ(muted_dots(), clean + 1);
  b.app().project.dirty = false;
  b.h.frame(true);
  EXPECT_EQ(muted_dots(), clean);
}

// Tabs that no longer fit bring the overflow button within a frame or two; its menu lists
// every tab as "title · subtitle" and activates the one chosen; closing tabs until they fit
// takes the button away again.
TEST(TabRow, OverflowMenuListsEveryTabAndActivatesTheChosenOne) {
  Bench b;
  korv::ConnectionEntry linea = shell_test::entry("linea", korv::kind_modbus);
  linea.name = "Line A";
  b.fes[0]->entries = {linea};
  korvel::merge_protocol_connections(b.app().registry);
  for (int i = 0; i < 24; ++i) {
    const TabRef tab = TabRef::with_connection("view " + std::to_string(i), "linea");
    b.fes[0]->titles.push_back(
        {tab, korv::TabTitle{"view " + std::to_string(i), std::string(vantry::icon_glyph("cpu").view()), false}});
    b.app().open_tab(tab);
  }
  b.app().active_tab = 0;
  auto overflow_chevron = [&]() -> const vantry::DrawRecord* {
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::text && r.text == vantry::icon_glyph("chevron-down").view() && r.min.y >= 40 &&
          r.max.y <= 40 + 36 && r.min.x > ImGui::GetIO().DisplaySize.x - 40)
        return &r;
    return nullptr;
  };
  for (int i = 0; i < 3; ++i) b.h.frame();
  b.h.frame(true);
  const vantry::DrawRecord* chevron = overflow_chevron();
  ASSERT_NE(chevron, nullptr);
  const ImVec2 at = shell_test::centre(*chevron);
  b.h.ui.move(at);
  b.h.frame();
  b.h.ui.press();
  b.h.frame();
  b.h.ui.release();
  for (int i = 0; i < 3; ++i) b.h.frame();
  b.h.frame(true);
  ASSERT_NE(vantry::kit_find_text("Open tabs"), nullptr);
  const vantry::DrawRecord* item = vantry::kit_find_text("view 17 \xC2\xB7 Line A");
  ASSERT_NE(item, nullptr);
  EXPECT_NE(vantry::kit_find_text("view 0 \xC2\xB7 Line A"), nullptr);
  const ImVec2 pick = shell_test::centre(*item);
  b.h.ui.move(pick);
  b.h.frame();
  b.h.ui.press();
  b.h.frame();
  b.h.ui.release();
  b.h.frame();
  b.h.frame(true);
  EXPECT_EQ(b.app().active_tab, std::optional<std::size_t>(17));
  EXPECT_EQ(vantry::kit_find_text("Open tabs"), nullptr);

  // Back to two tabs: the button goes.
  b.app().tabs.resize(2);
  b.app().active_tab = 0;
  for (int i = 0; i < 3; ++i) b.h.frame();
  b.h.frame(true);
  EXPECT_EQ(overflow_chevron(), nullptr);
}

}  // namespace
