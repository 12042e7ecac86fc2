// Headless frames of the data widgets with the draw recording: the rich grid draws only the
// rows in view, the pinned column stays put, an off-screen tree row does nothing, the chart
// thins a long series, and a hex view shares its pointer with a field list of the same id.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include <fmt/format.h>
#include <imgui_internal.h>

#include "vantry/chart.hpp"
#include "vantry/field_list.hpp"
#include "vantry/headless.hpp"
#include "vantry/hex_view.hpp"
#include "vantry/record.hpp"
#include "vantry/repaint.hpp"
#include "vantry/rich_grid.hpp"
#include "vantry/styled_grid.hpp"
#include "vantry/tree_view.hpp"

using namespace vantry;

namespace {

std::vector<GridColumn> columns(int n, float width, bool grow_second = false) {
  std::vector<GridColumn> cols;
  for (int i = 0; i < n; ++i) cols.push_back({std::nullopt, fmt::format("col{}", i), width, false, grow_second && i == 1});
  return cols;
}

// The body rows whose cell texts were recorded ("r<row>c<col>").
std::set<std::uint64_t> recorded_rows() {
  std::set<std::uint64_t> rows;
  for (const auto& r : kit_recorded())
    if (r.kind == DrawKind::text && r.text.size() > 1 && r.text[0] == 'r')
      rows.insert(std::stoull(r.text.substr(1, r.text.find('c') - 1)));
  return rows;
}

std::size_t horizontal_lines(Color c) {
  std::size_t n = 0;
  for (const auto& r : kit_recorded())
    if (r.kind == DrawKind::line && r.color == c && r.min.y == r.max.y) ++n;
  return n;
}

const DrawRecord* text_record(std::string_view text) { return kit_find_text(text); }

template <class F>
void host(ImVec2 pos, ImVec2 size, const char* name, F&& body) {
  ImGui::SetCursorScreenPos(pos);
  ImGui::BeginChild(name, size, false, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  body();
  ImGui::EndChild();
}

}  // namespace

TEST(RichGridFrames, OnlyTheRowsInViewAreDrawn) {
  HeadlessUi ui;
  auto cols = columns(5, 150, true);
  Palette pal = palette_dark();
  ImGuiID gid = 0;
  std::optional<std::uint64_t> scroll_to;
  auto body = [&] {
    host({20, 20}, {900, 630}, "host", [&] {
      gid = ImGui::GetID("grid");
      RichGrid g;
      g.id = gid;
      g.columns = cols;
      g.row_count = 1000000;
      g.theme = pal;
      g.scroll_to_row = scroll_to;
      g.cell_painter = [&](const GridCellCtx& c) {
        char buf[32];
        auto res = fmt::format_to_n(buf, sizeof buf - 1, "r{}c{}", c.row, c.column);
        grid_cell_text(c, std::string_view(buf, res.size), monospace(12.5f), pal[Role::text]);
      };
      g.show();
    });
  };
  ui.frame(body);
  ui.frame(body);
  std::set<std::uint64_t> want;
  for (std::uint64_t i = 0; i < 25; ++i) want.insert(i);
  EXPECT_EQ(recorded_rows(), want);
  EXPECT_EQ(horizontal_lines(pal[Role::band]), 25u);
  EXPECT_NE(text_record("col0"), nullptr);

  // Scrolled to the middle: the same count, only those rows.
  scroll_to = 500000;
  ui.frame(body);
  ui.frame(body);
  // The minimal scroll brings the row's bottom (and the item spacing below it) into view,
  // so the row after it is cut.
  auto rows = recorded_rows();
  ASSERT_EQ(rows.size(), 26u);
  EXPECT_EQ(*rows.rbegin(), 500001u);
  EXPECT_EQ(*rows.begin(), 499976u);
  EXPECT_EQ(horizontal_lines(pal[Role::band]), 26u);

  // A cut row makes 26.
  scroll_to.reset();
  ui.frame([&] {
    body();
    ImGuiWindow* w = grid_body_window(gid);
    ASSERT_NE(w, nullptr);
    ImGui::SetScrollY(w, 12 * kGridRowHeight + 12);
  });
  ui.frame(body);
  rows = recorded_rows();
  EXPECT_EQ(rows.size(), 26u);
  EXPECT_EQ(*rows.begin(), 12u);
  EXPECT_EQ(horizontal_lines(pal[Role::band]), 26u);

  // A scroll_to_row at or past the row count is ignored.
  scroll_to = 1000000;
  ui.frame(body);
  ui.frame(body);
  EXPECT_EQ(*recorded_rows().begin(), 12u);
}

TEST(RichGridFrames, HeaderFollowsHorizontalScrollAndEmptyGridDrawsHeaderOnly) {
  HeadlessUi ui;
  auto cols = columns(5, 400);
  ImGuiID gid = 0;
  std::uint64_t rows = 50;
  auto body = [&] {
    host({20, 20}, {900, 400}, "host", [&] {
      gid = ImGui::GetID("grid");
      RichGrid g;
      g.id = gid;
      g.columns = cols;
      g.row_count = rows;
      g.cell_painter = [](const GridCellCtx& c) { grid_cell_text(c, "x", monospace(12.5f), Color{255, 255, 255, 255}); };
      g.show();
    });
  };
  ui.frame(body);
  ui.frame(body);
  ASSERT_NE(text_record("col1"), nullptr);
  float x_before = text_record("col1")->min.x;
  EXPECT_FLOAT_EQ(x_before, 20 + 400 + 10);
  ui.frame([&] {
    body();
    ImGui::SetScrollX(grid_body_window(gid), 300);
  });
  ui.frame(body);
  ASSERT_NE(text_record("col1"), nullptr);
  EXPECT_FLOAT_EQ(text_record("col1")->min.x, x_before - 300);

  rows = 0;
  ui.frame(body);
  EXPECT_NE(text_record("col0"), nullptr);
  EXPECT_EQ(text_record("x"), nullptr);
  EXPECT_EQ(horizontal_lines(palette_dark()[Role::band]), 0u);
}

TEST(StyledGridFrames, PinnedColumnKeepsItsPlace) {
  HeadlessUi ui;
  auto cols = columns(6, 300);
  ImGuiID gid = 0;
  RichGridResponse resp;
  auto body = [&] {
    host({20, 20}, {900, 400}, "host", [&] {
      gid = ImGui::GetID("styled");
      StyledGrid g;
      g.id = gid;
      g.columns = cols;
      g.row_count = 40;
      g.pin_first_column = true;
      g.selected_row = 2;
      g.cell_style = [](CellStyle& s) { s.text = fmt::format("r{}c{}", s.row, s.column); };
      resp = g.show();
    });
  };
  auto pinned_xs = [] {
    std::set<float> xs;
    for (const auto& r : kit_recorded())
      if (r.kind == DrawKind::text && r.text.starts_with('r') && r.text.ends_with("c0")) xs.insert(r.min.x);
    return xs;
  };
  ui.frame(body);
  ui.frame(body);
  EXPECT_EQ(pinned_xs(), (std::set<float>{30}));
  float header_x = text_record("col0")->min.x;
  // The selected row's pinned cell keeps the text role; the others are faint.
  EXPECT_EQ(text_record("r2c0")->color, palette_dark()[Role::text]);
  EXPECT_EQ(text_record("r3c0")->color, palette_dark()[Role::text_faint]);
  ui.frame([&] {
    body();
    ImGui::SetScrollX(grid_body_window(gid), 500);
  });
  ui.frame(body);
  EXPECT_EQ(pinned_xs(), (std::set<float>{30}));
  EXPECT_FLOAT_EQ(text_record("col0")->min.x, header_x);
  ASSERT_NE(text_record("r5c2"), nullptr);
  EXPECT_FLOAT_EQ(text_record("r5c2")->min.x, 20 + 600 - 500 + 10);

  // A double click left of the pinned edge reports column 0 whatever the offset.
  ImVec2 at{100, 20 + 30 + 5 * 24 + 12};
  ui.move(at);
  ui.frame(body);
  ui.click(at, body);
  ui.press();
  ui.frame(body);
  ASSERT_TRUE(resp.double_clicked.has_value());
  EXPECT_EQ(resp.double_clicked->first, 5u);
  EXPECT_EQ(resp.double_clicked->second, 0u);
  ui.release();
  ui.frame(body);
}

TEST(TreeFrames, RowOutsideTheClipDoesNothing) {
  HeadlessUi ui;
  TreeRow row;
  row.label = "Pump station";
  row.depth = 2;
  row.expander = 0;
  row.more = true;
  row.filter = "station";
  bool drew_visible = false;
  ui.frame([&] {
    host({20, 20}, {300, 100}, "host", [&] {
      ImGui::SetCursorPosY(400);
      tree_show(ImGui::GetID("row"), row);
    });
  });
  EXPECT_TRUE(kit_recorded().empty());
  ui.frame([&] {
    host({20, 20}, {300, 100}, "host", [&] { tree_show(ImGui::GetID("row"), row); });
    drew_visible = !kit_recorded().empty();
  });
  EXPECT_TRUE(drew_visible);
  EXPECT_NE(text_record("Pump station"), nullptr);
}

TEST(ChartFrames, LongSeriesIsThinnedToThePlotWidth) {
  HeadlessUi ui;
  std::vector<float> values(200000);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(std::sin(static_cast<double>(i) * 1e-4));
  Color colour = rgb(0x3574F0);
  auto segments = [&] {
    std::vector<const DrawRecord*> out;
    for (const auto& r : kit_recorded())
      if (r.kind == DrawKind::line && r.color == colour && r.thickness == 1.75f) out.push_back(&r);
    return out;
  };
  auto runs_of = [](const std::vector<const DrawRecord*>& segs) {
    std::size_t runs = segs.empty() ? 0 : 1;
    for (std::size_t i = 1; i < segs.size(); ++i)
      if (segs[i]->min.x != segs[i - 1]->max.x || segs[i]->min.y != segs[i - 1]->max.y) ++runs;
    return runs;
  };
  auto draw = [&] {
    host({20, 20}, {800, 300}, "host", [&] {
      ChartSeries s;
      s.name = "flow";
      s.values = values;
      s.colour = colour;
      ChartSpec spec;
      spec.id = ImGui::GetID("chart");
      spec.series = std::span(&s, 1);
      spec.height = 200;
      chart_show(spec);
    });
  };
  ui.frame(draw);
  auto segs = segments();
  EXPECT_EQ(segs.size(), 747u);  // 748 points: every 268th sample and the newest
  EXPECT_EQ(runs_of(segs), 1u);
  EXPECT_FLOAT_EQ(segs.back()->max.x, 20 + 800 - 6);
  values[268 * 300] = NAN;
  ui.frame(draw);
  segs = segments();
  EXPECT_EQ(segs.size(), 745u);
  EXPECT_EQ(runs_of(segs), 2u);
  values[268 * 300] = 0.5f;
  values[268 * 300 + 1] = NAN;
  ui.frame(draw);
  EXPECT_EQ(segments().size(), 747u);
  EXPECT_EQ(runs_of(segments()), 1u);
}

TEST(ChartFrames, EmptyDataAndLegendOverflow) {
  HeadlessUi ui;
  std::vector<float> none;
  std::vector<float> one{3};
  std::vector<ChartSeries> series(4);
  const char* names[] = {"alpha", "beta", "gamma", "delta"};
  for (int i = 0; i < 4; ++i) {
    series[i].name = names[i];
    series[i].values = i == 0 ? std::span<const float>(one) : std::span<const float>(none);
    series[i].colour = rgb(0x3574F0);
  }
  // Room for two items and the "+2", not for a third item.
  float width = 0;
  ui.frame([&] {
    auto wd = [](std::string_view t, FontId f) { return kit_layout_plain(t, f, Color{}).size.x; };
    float x2 = 16 + wd("alpha", proportional(11)) + 6 + wd("3", kit_font_mono_medium(11.5f)) + 14 + 16 +
               wd("beta", proportional(11)) + 6 + 14;
    width = std::max(x2 + wd("+2", proportional(11)) + 1, 130.0f);
  }, false);
  auto draw = [&](std::span<const ChartSeries> ss) {
    host({20, 20}, {width, 300}, "host", [&] {
      ChartSpec spec;
      spec.id = ImGui::GetID("chart");
      spec.series = ss;
      spec.legend = true;
      chart_show(spec);
    });
  };
  ui.frame([&] { draw(series); });
  EXPECT_NE(text_record("+2"), nullptr);
  EXPECT_NE(text_record("beta"), nullptr);
  EXPECT_EQ(text_record("gamma"), nullptr);
  EXPECT_EQ(text_record("now"), nullptr);  // fewer than two samples: no time labels
  // No finite value at all: 0 to 1 in steps of 0.5; the legend still names the series.
  ui.frame([&] { draw(std::span(series).subspan(1)); });
  EXPECT_NE(text_record("0.0"), nullptr);
  EXPECT_NE(text_record("0.5"), nullptr);
  EXPECT_NE(text_record("1.0"), nullptr);
  EXPECT_NE(text_record("beta"), nullptr);
}

namespace {
struct LinkScene {
  std::vector<std::uint8_t> data = std::vector<std::uint8_t>(40, 0x5A);
  HexFieldList fields;
  HexViewResponse hex;
  FieldListResponse list;
  ImGuiID id = 0, other = 0;
  LinkScene() {
    auto f = [](std::uint64_t a, std::uint64_t b, std::uint8_t c, const char* name) {
      HexField h;
      h.range = ByteRange{a, b};
      h.colour = c;
      h.name = name;
      return h;
    };
    fields = HexFieldList({f(0, 4, 1, "header"), f(4, 10, 2, "length"), f(10, 40, 5, "payload")});
  }
  void draw() {
    id = ImGui::GetID("frame-a");
    other = ImGui::GetID("frame-b");
    ImGui::SetCursorScreenPos({20, 20});
    HexView v;
    v.id = id;
    v.data = data;
    v.fields = &fields;
    v.linked = true;
    v.max_height = 200;
    hexview_show(hex, v);
    host({20, 300}, {600, 300}, "list", [&] {
      FieldList l;
      l.id = id;
      l.data = data;
      l.fields = &fields;
      l.linked = true;
      hexview_linked_selection(list, l);
    });
    ImGui::SetCursorScreenPos({700, 20});
    HexView b;
    b.id = other;
    b.data = data;
    b.fields = &fields;
    b.linked = true;
    HexViewResponse ignored;
    hexview_show(ignored, b);
  }
};
float digit_width() { return kit_layout_plain("0", monospace(12), Color{}).size.x; }
}  // namespace

TEST(HexLinkFrames, HoverSharedWithTheFieldList) {
  HeadlessUi ui;
  LinkScene s;
  auto body = [&] { s.draw(); };
  float w = 0;
  ui.frame([&] {
    body();
    w = digit_width();
  });
  kit_take_repaint_deadline();
  // Byte 5 of the first row (field 1, "length").
  ui.move({20 + 12 + 5 * 3 * w + w, 30});
  ui.frame(body);
  EXPECT_EQ(s.hex.hovered_byte, std::optional<std::uint64_t>(5));
  EXPECT_EQ(s.hex.hovered_field, std::optional<std::size_t>(1));
  auto link = hexview_link_read(s.id);
  ASSERT_TRUE(link.has_value());
  EXPECT_EQ(link->view_hovered, std::optional<std::size_t>(1));
  EXPECT_FALSE(link->list_hovered.has_value());
  EXPECT_TRUE(kit_take_repaint_deadline().has_value());
  EXPECT_FALSE(hexview_link_read(s.other).has_value());  // two ids share nothing

  // The next frame: no further write, and the list row carries the row hover fill.
  ui.frame(body);
  EXPECT_FALSE(kit_take_repaint_deadline().has_value());
  Color hover = palette_dark()[Role::row_hover];
  float row1_top = 300 + 30 + 24;
  bool filled = false;
  for (const auto& r : kit_recorded())
    if (r.kind == DrawKind::fill && r.color == hover && r.min.y == row1_top && r.max.y == row1_top + 24) filled = true;
  EXPECT_TRUE(filled);

  // Hovering list row 2 tints the payload bytes at 0.08.
  ui.move({200, 300 + 30 + 2 * 24 + 12});
  ui.frame(body);
  link = hexview_link_read(s.id);
  ASSERT_TRUE(link.has_value());
  EXPECT_EQ(link->list_hovered, std::optional<std::size_t>(2));
  EXPECT_FALSE(link->view_hovered.has_value());
  ui.frame(body);
  Color tint = kit_color_scale(palette_dark()[Role::accent], kHexPointer);
  std::size_t tinted = 0;
  for (const auto& r : kit_recorded())
    if (r.kind == DrawKind::fill && r.color == tint && r.max.x < 700) ++tinted;
  EXPECT_EQ(tinted, 30u + 29u - 2u);  // 30 byte pairs and the spaces between them within each row
  EXPECT_FALSE(hexview_link_read(s.other).has_value());
}

TEST(HexFrames, EmptyDataAndTwoRows) {
  HeadlessUi ui;
  std::vector<std::uint8_t> data(17, 0x11);
  HexViewResponse out;
  float y_after = 0;
  ui.frame([&] {
    ImGui::SetCursorScreenPos({20, 20});
    HexView v;
    v.id = ImGui::GetID("empty");
    hexview_show(out, v);
    y_after = ImGui::GetCursorScreenPos().y;
  });
  EXPECT_TRUE(kit_recorded().empty());
  EXPECT_FLOAT_EQ(y_after, 20 + 8 + ImGui::GetStyle().ItemSpacing.y);
  ui.frame([&] {
    ImGui::SetCursorScreenPos({20, 20});
    HexView v;
    v.id = ImGui::GetID("seventeen");
    v.data = data;
    hexview_show(out, v);
  });
  std::size_t rows = 0;
  for (const auto& r : kit_recorded())
    if (r.kind == DrawKind::text) ++rows;
  EXPECT_EQ(rows, 2u);
  EXPECT_NE(text_record("11"), nullptr);  // the second row holds one byte
}
