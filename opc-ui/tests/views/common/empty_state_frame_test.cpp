// The empty state of the OPC UA pages as the recording viewer draws it when a recording did not
// open: tile, glyph, title and explanation in their places and theme colours, the block centred
// in the page; a title too wide for a narrow page wraps and pushes the explanation down, which
// still wraps at 120 pt.
#include <gtest/gtest.h>

#include <algorithm>

#include "views/recordings/viewer.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"
#include "vantry/theme.hpp"

namespace opc::ui {
namespace {

constexpr const char* title = "This recording did not open";
constexpr const char* error = "values.csv could not be read: the folder holds no file of that name";

std::string unwrapped(std::string text) {
  std::erase(text, '\n');
  return text;
}

TEST(OpcEmptyState, PlacesAndColoursAtEachWidthAndTheme) {
  struct Case {
    float width;
    bool dark;
    bool title_wraps;
  };
  const Case cases[] = {{1000, true, false}, {1000, false, false}, {160, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << (c.dark ? " dark" : " light"));
    vantry::HeadlessUi ui({c.width, 600}, c.dark);
    LoadedRecordings loads;
    loads.emplace("line1-2610091402", RecordingFailed{error});
    std::vector<OpcUiAction> actions;
    RecordingViewerCtx ctx{actions, loads, "/tmp/recordings", {}};
    ImVec2 region_min, region_max;
    ui.frame([&] {
      region_min = ImGui::GetCursorScreenPos();
      region_max = {region_min.x + ImGui::GetContentRegionAvail().x, region_min.y + ImGui::GetContentRegionAvail().y};
      recording_viewer(ctx, "line1-2610091402");
    });
    const vantry::Palette theme = [&] {
      vantry::Palette p;
      ui.frame([&] { p = vantry::kit_theme(); }, false);
      return p;
    }();
    EXPECT_EQ(theme.dark(), c.dark);

    const vantry::DrawRecord* tile = nullptr;
    const vantry::DrawRecord* heading = nullptr;
    const vantry::DrawRecord* body = nullptr;
    const vantry::DrawRecord* glyph = nullptr;
    for (const vantry::DrawRecord& r : vantry::kit_recorded()) {
      if (r.kind == vantry::DrawKind::fill && r.rounding == 10 && r.max.x - r.min.x == 40) tile = &r;
      if (r.kind != vantry::DrawKind::text) continue;
      if (unwrapped(r.text).starts_with("This recording")) heading = &r;
      else if (unwrapped(r.text).starts_with("values.csv")) body = &r;
      else if (tile != nullptr && r.min.x >= tile->min.x && r.max.x <= tile->max.x) glyph = &r;
    }
    ASSERT_TRUE(tile && heading && body && glyph);
    const float cx = (region_min.x + region_max.x) / 2;
    EXPECT_EQ(unwrapped(heading->text), title) << "the whole title, never cut";
    EXPECT_EQ(heading->text.find('\n') != std::string::npos, c.title_wraps) << heading->text;
    EXPECT_FLOAT_EQ(tile->max.y - tile->min.y, 40);
    EXPECT_FLOAT_EQ((tile->min.x + tile->max.x) / 2, cx);
    EXPECT_FLOAT_EQ((glyph->min.x + glyph->max.x) / 2, cx);
    EXPECT_FLOAT_EQ((glyph->min.y + glyph->max.y) / 2, (tile->min.y + tile->max.y) / 2);
    EXPECT_FLOAT_EQ(heading->min.y, tile->min.y + 48);
    EXPECT_FLOAT_EQ(body->min.y, heading->max.y + 8);
    EXPECT_NEAR((heading->min.x + heading->max.x) / 2, cx, 0.5f);
    EXPECT_NEAR((body->min.x + body->max.x) / 2, cx, 0.5f);
    EXPECT_NEAR((tile->min.y + body->max.y) / 2, (region_min.y + region_max.y) / 2, 0.5f) << "centred in the page";
    // The title wraps at the page width less 32 pt; the explanation at 120 to 290 pt.
    const float wrap = region_max.x - region_min.x - 32;
    EXPECT_LE(heading->max.x - heading->min.x, wrap);
    const float body_wrap = std::clamp(wrap, 120.0f, 290.0f);
    EXPECT_LE(body->max.x - body->min.x, body_wrap);
    if (c.width < 200) {
      EXPECT_GT(body->max.x - body->min.x, wrap) << "a narrow page still wraps at 120 pt";
    }
    EXPECT_EQ(tile->color, theme[vantry::Role::row_hover]);
    EXPECT_EQ(heading->color, theme[vantry::Role::text]);
    EXPECT_EQ(body->color, theme[vantry::Role::text_muted]);
    EXPECT_EQ(glyph->color, theme[vantry::Role::text_faint]);
  }
}

}  // namespace
}  // namespace opc::ui
