// The row of the Problems and Recordings lists drawn headless: its height, the glyph, the title
// and the second line with its square, the detail and the monospace extra text.
#include <vector>

#include <gtest/gtest.h>

#include <imgui.h>

#include "frame/explorer/explorer_item_row.hpp"
#include "vantry/headless.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/record.hpp"

namespace {

constexpr vantry::Color background = vantry::rgb(0x123456);
constexpr vantry::Color dot = vantry::rgb(0xAA5500);

const vantry::DrawRecord* fill_of(vantry::Color colour) {
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::fill && r.color == colour) return &r;
  return nullptr;
}

float centre_y(const vantry::DrawRecord& r) { return (r.min.y + r.max.y) / 2; }

TEST(ExplorerItemRow, PlacesItsPartsAsTheRowSays) {
  vantry::HeadlessUi ui(ImVec2(600, 300));
  vantry::kit_install_fonts();
  for (bool with_dot : {false, true}) {
    korvel::ListRowItem item;
    item.background = background;
    if (with_dot) item.dot = dot;
    item.icon = std::string(vantry::icon_glyph("bug").view());
    item.title = "Title text";
    item.detail = "Detail text";
    item.extra = "extra-text";
    item.icon_colour = vantry::rgb(0x00FF00);
    ui.frame([&] { korvel::explorer_item_row(item); });
    ui.frame([&] { korvel::explorer_item_row(item); });

    const auto* row = fill_of(background);
    ASSERT_NE(row, nullptr);
    const float L = row->min.x, T = row->min.y;
    EXPECT_NEAR(row->max.y - T, 48.85f, 0.01f);
    EXPECT_EQ(row->rounding, 0);

    const auto* title = vantry::kit_find_text("Title text");
    ASSERT_NE(title, nullptr);
    EXPECT_NEAR(title->min.x, L + 36, 0.01f);
    EXPECT_NEAR(centre_y(*title), T + 15.425f, 0.5f);
    EXPECT_EQ(title->font, vantry::proportional(13));

    // The second line is one run: the detail, the separator and the extra text.
    const auto* detail = vantry::kit_find_text("Detail text \xC2\xB7 extra-text");
    ASSERT_NE(detail, nullptr);
    EXPECT_NEAR(detail->min.x, L + (with_dot ? 50 : 36), 0.01f) << with_dot;
    EXPECT_NEAR(centre_y(*detail), T + 34.85f, 0.5f);
    EXPECT_EQ(detail->font, vantry::proportional(11));

    const auto* square = fill_of(dot);
    if (with_dot) {
      ASSERT_NE(square, nullptr);
      EXPECT_NEAR(square->min.x, L + 36, 0.01f);
      EXPECT_NEAR(square->max.x, L + 44, 0.01f);
      EXPECT_NEAR(square->min.y, T + 30.85f, 0.01f);
      EXPECT_NEAR(square->max.y, T + 38.85f, 0.01f);
      EXPECT_EQ(square->rounding, 2);
    } else {
      EXPECT_EQ(square, nullptr);
    }

    const auto* glyph = vantry::kit_find_text(item.icon);
    ASSERT_NE(glyph, nullptr);
    EXPECT_NEAR((glyph->min.x + glyph->max.x) / 2, L + 20, 0.5f);
    EXPECT_NEAR(centre_y(*glyph), T + 15.425f, 0.5f);
  }

  // Rows one under another keep the row's pitch: the fifth starts four rows of 48.85 points down.
  korvel::ListRowItem listed;
  listed.title = "listed";
  listed.background = background;
  ui.frame([&] {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    for (int k = 0; k < 5; ++k) {
      ImGui::PushID(k);
      korvel::explorer_item_row(listed);
      ImGui::PopID();
    }
    ImGui::PopStyleVar();
  });
  {
    std::vector<float> tops;
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::fill && r.color == background) tops.push_back(r.min.y);
    ASSERT_EQ(tops.size(), 5u);
    EXPECT_NEAR(tops[4] - tops[0], 4 * 48.85f, 0.01f);
  }

  // The pointer over the row fills it with the row-hover colour of the dark theme.
  korvel::ListRowItem hovered;
  hovered.title = "hovered";
  ui.move(ImVec2(100, 30));
  ui.frame([&] { korvel::explorer_item_row(hovered); });
  ui.frame([&] { korvel::explorer_item_row(hovered); });
  const auto* hover = fill_of(vantry::rgb(0x26282C));
  ASSERT_NE(hover, nullptr);
  EXPECT_NEAR(hover->max.y - hover->min.y, 48.85f, 0.01f);
  EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);
  ui.move(ImVec2(100, 250));

  // A monospace title; an empty detail puts no separator before the extra text.
  korvel::ListRowItem bare;
  bare.background = background;
  bare.icon = std::string(vantry::icon_glyph("bug").view());
  bare.title = "mono title";
  bare.title_mono = true;
  bare.extra = "only-extra";
  ui.frame([&] { korvel::explorer_item_row(bare); });
  ui.frame([&] { korvel::explorer_item_row(bare); });
  ASSERT_NE(vantry::kit_find_text("mono title"), nullptr);
  EXPECT_EQ(vantry::kit_find_text("mono title")->font, vantry::monospace(12.5f));
  const auto* extra = vantry::kit_find_text("only-extra");
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(extra->font, vantry::monospace(11));
  EXPECT_NEAR(extra->min.x, fill_of(background)->min.x + 36, 0.01f);
}

}  // namespace
