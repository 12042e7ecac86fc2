// Headless frames of the compact table: where its columns land at a given width, the floor
// of the flexible column, declared widths and the cut text, rows shorter and longer than the
// columns, the tint and the hover, and the clicks of a clickable table and of one that is not.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "imgui.h"
#include "vantry/headless.hpp"
#include "vantry/paint.hpp"
#include "vantry/record.hpp"
#include "vantry/theme.hpp"
#include "views/common/compact_table.hpp"

namespace mqtt::ui {
namespace {

using vantry::DrawKind;
using vantry::DrawRecord;

vantry::TextJob cell(std::string_view text) {
  vantry::TextJob job;
  job.add(text, vantry::monospace(12), vantry::Color{});
  return job;
}

std::vector<vantry::TextJob> line(std::initializer_list<std::string_view> texts) {
  std::vector<vantry::TextJob> out;
  for (auto t : texts) out.push_back(cell(t));
  return out;
}

// The table drawn at the top-left of a window `width` points wide with no padding.
struct TableFrames : ::testing::Test {
  vantry::HeadlessUi ui{{1000, 700}};
  float width = 400;
  std::vector<TableColumn> columns;
  std::vector<std::vector<vantry::TextJob>> rows;
  std::function<bool(std::size_t)> tinted;
  bool clickable = false;
  std::optional<std::size_t> clicked;

  std::function<void()> body() {
    return [this] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({width, 600});
      ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
      ImGui::Begin("table", nullptr,
                   ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
      if (auto c = compact_table(columns, rows, tinted, clickable)) clicked = c;
      ImGui::End();
      ImGui::PopStyleVar(2);
    };
  }
  void frames(int n = 2) {
    for (int i = 0; i < n; ++i) ui.raw_frame(body());
  }
  // The painted text that starts with `prefix` (a cut text ends with its mark).
  static const DrawRecord* text(std::string_view prefix) {
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == DrawKind::text && r.text.starts_with(prefix)) return &r;
    return nullptr;
  }
  static std::size_t texts_painted() {
    std::size_t n = 0;
    for (const auto& r : vantry::kit_recorded()) n += r.kind == DrawKind::text;
    return n;
  }
  // The fills that cover the whole strip of row `r` (22 pt high, under the 22-pt header).
  static std::vector<vantry::Color> row_fills(std::size_t r, float w) {
    std::vector<vantry::Color> out;
    const float top = 22.0f * static_cast<float>(r + 1);
    for (const auto& d : vantry::kit_recorded())
      if (d.kind == DrawKind::fill && std::abs(d.min.y - top) < 0.5f && std::abs(d.max.y - top - 22) < 0.5f &&
          std::abs(d.min.x) < 0.5f && std::abs(d.max.x - w) < 0.5f)
        out.push_back(d.color);
    return out;
  }
  void hover_row(std::size_t r) {
    ui.move({width / 2, 22.0f * static_cast<float>(r + 1) + 11});
    frames();
  }
};

constexpr const char* long_text = "a text far wider than any declared column";

TEST_F(TableFrames, TheFlexibleColumnTakesWhatIsLeft) {
  columns = {{"Metric", 0, 0}, {"Type", 52, 0}, {"Value", 60, 1}};
  rows = {line({"temp_room", long_text, "22.25"}), line({"pump", "Float", long_text})};
  struct Case {
    float width;
    float second;  // where the second column starts: 12 + the flexible column
  };
  // 400 − 24 − 52 − 60 leaves 264; a narrow table keeps the 40-point floor.
  for (const Case c : {Case{400, 12 + 264}, Case{100, 12 + 40}}) {
    SCOPED_TRACE(c.width);
    width = c.width;
    frames();
    ASSERT_TRUE(text("temp") && text("Type") && text("Float") && text("Value") && text("22.25"));
    EXPECT_FLOAT_EQ(text("temp")->min.x, 12);
    EXPECT_FLOAT_EQ(text("Metric")->min.x, 12);
    EXPECT_FLOAT_EQ(text("Type")->min.x, c.second);
    EXPECT_FLOAT_EQ(text("Float")->min.x, c.second);
    // The right-aligned Value column ends 6 points inside its 60.
    const float value_end = c.second + 52 + 60 - 6;
    EXPECT_NEAR(text("Value")->max.x, value_end, 0.5f);
    EXPECT_NEAR(text("22.25")->max.x, value_end, 0.5f);
  }
}

TEST_F(TableFrames, DeclaredWidthsCutTheirTextWithTheMark) {
  // A declared 60 column with short cells takes the cells' width plus 12; one with long cells
  // its 60, whose text is cut at 54 and ends with "…".
  columns = {{"Id", 60, 0}, {"Text", 60, 0}, {"Rest", 0, 0}};
  rows = {line({"7", long_text, "x"}), line({"42", long_text, "y"})};
  frames();
  const DrawRecord* id = text("Id");
  const DrawRecord* forty_two = text("42");
  ASSERT_TRUE(id && forty_two);
  const float first = std::max(id->max.x - id->min.x, forty_two->max.x - forty_two->min.x) + 12;
  ASSERT_LT(first, 60) << "short cells";
  const DrawRecord* cut = text("a text");
  ASSERT_TRUE(cut);
  EXPECT_NEAR(cut->min.x, 12 + first, 0.5f);
  EXPECT_LE(cut->max.x - cut->min.x, 54.5f);
  EXPECT_TRUE(cut->text.ends_with("\xE2\x80\xA6")) << cut->text;
  EXPECT_NEAR(text("x")->min.x, 12 + first + 60, 0.5f);
}

TEST_F(TableFrames, OnlyTheFirstFlexibleColumnStretches) {
  columns = {{"Name", 0, 0}, {"Note", 0, 0}};
  rows = {line({"a", "bb"})};
  frames();
  const DrawRecord* note = text("Note");
  const DrawRecord* bb = text("bb");
  ASSERT_TRUE(note && bb);
  const float second = std::max(note->max.x - note->min.x, bb->max.x - bb->min.x) + 12;
  EXPECT_NEAR(note->min.x, 12 + (400 - 24 - second), 0.5f);
  EXPECT_NEAR(bb->min.x, note->min.x, 0.5f);
}

TEST_F(TableFrames, RowsOfFewerAndMoreCellsThanColumns) {
  columns = {{"A", 0, 0}, {"B", 60, 0}, {"C", 60, 0}};
  rows = {line({"two-1", "two-2"}), line({"four-1", "four-2", "four-3", "four-4"})};
  frames();
  EXPECT_TRUE(text("two-1") && text("two-2"));
  EXPECT_TRUE(text("four-1") && text("four-2") && text("four-3"));
  EXPECT_FALSE(text("four-4")) << "a cell beyond the columns is not drawn";
  EXPECT_EQ(texts_painted(), 3u + 2u + 3u) << "the titles and the cells, nothing else";
  EXPECT_NEAR(text("two-2")->min.x, text("four-2")->min.x, 0.5f);
  EXPECT_NEAR(text("two-1")->min.y + 22, text("four-1")->min.y, 0.5f) << "one 22-point line a row";
}

TEST_F(TableFrames, ACutCellShowsItsWholeTextInATooltip) {
  // A UInt64 at its largest in a 110-point value column, as the inspectors draw one.
  columns = {{"metric", 0, 0}, {"value", 110, 1}};
  rows = {line({"total", "18446744073709551615 m\xC2\xB3"}), line({"short", "7"})};
  frames();
  const DrawRecord* cut = text("1844");
  ASSERT_TRUE(cut);
  ASSERT_TRUE(cut->text.ends_with("\xE2\x80\xA6")) << cut->text;
  EXPECT_FALSE(text("18446744073709551615 m\xC2\xB3")) << "no tooltip before the pointer rests";
  ui.move({(cut->min.x + cut->max.x) / 2, (cut->min.y + cut->max.y) / 2});
  frames();
  ui.advance(0.5);
  frames();
  EXPECT_TRUE(text("18446744073709551615 m\xC2\xB3")) << "the whole value, to read and compare";
  // A cell that is whole has no tooltip of its own.
  const DrawRecord* seven = text("7");
  ASSERT_TRUE(seven);
  ui.move({(seven->min.x + seven->max.x) / 2, (seven->min.y + seven->max.y) / 2});
  frames();
  ui.advance(0.5);
  frames();
  EXPECT_FALSE(text("18446744073709551615 m\xC2\xB3"));
}

TEST_F(TableFrames, TintHoverAndClicks) {
  columns = {{"Name", 0, 0}, {"Value", 60, 0}};
  rows = {line({"plain", "1"}), line({"tinted", "2"})};
  tinted = [](std::size_t r) { return r == 1; };
  const vantry::Palette pal = vantry::kit_theme();
  const vantry::Color tint = vantry::kit_color_mix(pal[vantry::Role::danger], 0.09f, pal[vantry::Role::window]);
  struct Case {
    bool clickable;
    std::optional<std::size_t> click;  // what a click on the plain row gives
    std::size_t plain_fills;           // fills over the hovered plain row
  };
  for (const Case c : {Case{true, 0, 1}, Case{false, std::nullopt, 0}}) {
    SCOPED_TRACE(c.clickable);
    clickable = c.clickable;
    clicked.reset();
    hover_row(1);
    EXPECT_EQ(row_fills(1, width), (std::vector<vantry::Color>{tint})) << "a tinted row is never hovered";
    hover_row(0);
    EXPECT_EQ(row_fills(0, width).size(), c.plain_fills);
    if (c.plain_fills == 1) {
      EXPECT_NE(row_fills(0, width)[0], tint);
    }
    ui.click({width / 2, 22 + 11}, body());
    frames();
    EXPECT_EQ(clicked, c.click);
  }
}

}  // namespace
}  // namespace mqtt::ui
