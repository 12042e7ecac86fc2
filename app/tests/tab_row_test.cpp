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

}  // namespace
