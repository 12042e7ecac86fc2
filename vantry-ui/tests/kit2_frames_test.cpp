// Headless frames of the data widgets with the draw recording: the rich grid draws only the
// rows in view and shows a cut cell's whole text once in the tooltip, the pinned column stays put, an off-screen tree row does nothing, the chart
// thins a long series, a hex view shares its pointer with a field list of the same id, the
// negotiation table puts each run in its column, the metrics tiles flow into columns, the
// timeline draws, ticks, picks and zooms, a document's spans reach its painted text, and a
// browse list keeps its matches and reports a double-clicked leaf.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>
#include <set>
#include <string>

#include <fmt/format.h>
#include <imgui_internal.h>

#include <GLFW/glfw3.h>

#include "vantry/browse_list.hpp"
#include "vantry/chart.hpp"
#include "vantry/document_view.hpp"
#include "vantry/draw_layer.hpp"
#include "vantry/field_list.hpp"
#include "vantry/granted.hpp"
#include "vantry/headless.hpp"
#include "vantry/hex_view.hpp"
#include "vantry/inputs.hpp"
#include "vantry/metrics_strip.hpp"
#include "vantry/popups.hpp"
#include "vantry/record.hpp"
#include "vantry/repaint.hpp"
#include "vantry/rich_grid.hpp"
#include "vantry/styled_grid.hpp"
#include "vantry/timeline.hpp"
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

// A cell's text measured and painted without a layout is what the one-line layout measures and
// paints: the same size, text, font, colour and glyphs; what would be cut or holds a line break
// is left to the layout.
TEST(RichGridFrames, PlainCellTextIsWhatTheLayoutGives) {
  HeadlessUi ui;
  struct Case {
    std::string_view text;
    FontId font;
    float width;
  };
  const Case cases[] = {
      {"r12c3", monospace(12.5f), 200},
      {"00000001:00000002", monospace(12.5f), 120},  // cut
      {"00000001:00000002", monospace(12.5f), 1000},
      {"Fast trend \xE2\x80\x94 \xC3\x96l-Pumpe", proportional(13), 300},
      {"tab\there", proportional(13), 300},
      {"two\nrows", proportional(13), 300},
      {"carriage\rreturn", proportional(13), 300},
      {"trailing   ", proportional(13), 56},  // spaces never start a row
      {"W", proportional(13), 0},               // a first character stays on its row
      {"", proportional(13), 100},
      {"wide", kit_font_medium(12), -5},
      {"ends at the width", kit_font_medium(12), std::numeric_limits<float>::infinity()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    const Color colour = rgb(0x3574F0);
    std::vector<DrawRecord> laid_out, plain;
    int laid_out_vertices = 0, plain_vertices = 0;
    std::optional<PlainLine> line;
    bool elided = false;
    ui.frame([&] {
      Painter p = Painter::window();
      const int before = p.list()->VtxBuffer.Size;
      TextJob job;
      job.add(c.text, c.font, colour);
      const Galley g = kit_layout(kit_one_line(std::move(job), c.width));
      elided = g.elided;
      paint_galley(p, {40, 40}, g);
      laid_out_vertices = p.list()->VtxBuffer.Size - before;
      line = kit_plain_line(c.text, c.font, c.width);
      if (line) {
        EXPECT_EQ(line->width, g.size.x);
        EXPECT_EQ(line->height, g.size.y);
        EXPECT_EQ(g.rows.size(), 1u);
      }
    });
    laid_out = kit_recorded();
    if (!line) {
      const bool breaks = c.text.find_first_of("\r\n") != std::string_view::npos;
      EXPECT_TRUE(elided || breaks) << "only a cut or a line break needs the layout";
      continue;
    }
    EXPECT_FALSE(elided);
    ui.frame([&] {
      Painter p = Painter::window();
      const int before = p.list()->VtxBuffer.Size;
      paint_plain_line(p, {40, 40}, *line, c.text, c.font, colour);
      plain_vertices = p.list()->VtxBuffer.Size - before;
    });
    plain = kit_recorded();
    EXPECT_EQ(plain_vertices, laid_out_vertices);
    const auto texts = [](const std::vector<DrawRecord>& records) {
      std::vector<const DrawRecord*> out;
      for (const auto& r : records)
        if (r.kind == DrawKind::text) out.push_back(&r);
      return out;
    };
    const auto a = texts(laid_out), b = texts(plain);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i]->text, b[i]->text);
      EXPECT_EQ(a[i]->font, b[i]->font);
      EXPECT_EQ(a[i]->color, b[i]->color);
      EXPECT_EQ(a[i]->min.x, b[i]->min.x);
      EXPECT_EQ(a[i]->min.y, b[i]->min.y);
      EXPECT_EQ(a[i]->max.x, b[i]->max.x);
      EXPECT_EQ(a[i]->max.y, b[i]->max.y);
    }
  }
}

// The one-font layouts widgets call every frame give the galley the general layout gives for
// the same job, section for section, row for row and piece for piece.
TEST(TextLayoutFrames, OneFontLayoutsAreTheGeneralLayouts) {
  HeadlessUi ui;
  struct Case {
    std::string_view text;
    FontId font;
    float width;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {"Holding", proportional(13), inf},
      {"Read now", proportional(13), 40},  // cut
      {"00000001:00000002", monospace(12.5f), 1000},
      {"Fast trend \xE2\x80\x94 \xC3\x96l-Pumpe", proportional(13), 300},
      {"tab\there", proportional(13), 300},
      {"two\nrows", proportional(13), 300},
      {"carriage\rreturn", proportional(13), 300},
      {"trailing   ", proportional(13), 56},
      {"W", proportional(13), 0},
      {"", proportional(13), 100},
      {"wide", kit_font_medium(12), -5},
      {"\xEE\x82\x87", kit_font_icons(12), inf},
      {"NaN width", kit_font(11), std::numeric_limits<float>::quiet_NaN()},
  };
  const auto same = [](const Galley& a, const Galley& b) {
    ASSERT_EQ(a.sections.size(), b.sections.size());
    for (std::size_t i = 0; i < a.sections.size(); ++i) {
      EXPECT_EQ(a.sections[i].text, b.sections[i].text);
      EXPECT_EQ(a.sections[i].font, b.sections[i].font);
      EXPECT_EQ(a.sections[i].color, b.sections[i].color);
    }
    EXPECT_EQ(a.size.x, b.size.x);
    EXPECT_EQ(a.size.y, b.size.y);
    EXPECT_EQ(a.elided, b.elided);
    ASSERT_EQ(a.rows.size(), b.rows.size());
    for (std::size_t r = 0; r < a.rows.size(); ++r) {
      EXPECT_EQ(a.rows[r].top, b.rows[r].top);
      EXPECT_EQ(a.rows[r].height, b.rows[r].height);
      EXPECT_EQ(a.rows[r].width, b.rows[r].width);
      ASSERT_EQ(a.rows[r].pieces.size(), b.rows[r].pieces.size());
      for (std::size_t i = 0; i < a.rows[r].pieces.size(); ++i) {
        const auto &p = a.rows[r].pieces[i], &q = b.rows[r].pieces[i];
        EXPECT_EQ(p.section, q.section);
        EXPECT_EQ(p.text, q.text);
        EXPECT_EQ(p.pos.x, q.pos.x);
        EXPECT_EQ(p.pos.y, q.pos.y);
        EXPECT_EQ(p.width, q.width);
      }
    }
  };
  const Color colour = rgb(0x3574F0);
  ui.frame([&] {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.text));
      TextJob plain;
      plain.add(c.text, c.font, colour);
      same(kit_layout_plain(c.text, c.font, colour), kit_layout(plain));
      TextJob one;
      one.add(c.text, c.font, colour);
      same(kit_layout_text(c.text, c.font, colour, c.width),
           kit_layout(kit_one_line(std::move(one), std::isnan(c.width) ? 0.0f : c.width)));
    }
  });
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
  EXPECT_NE(text_record("col1"), nullptr);
  EXPECT_EQ(text_record("col0"), nullptr) << "scrolled off to the left";
  EXPECT_EQ(text_record("x"), nullptr);
  EXPECT_EQ(horizontal_lines(palette_dark()[Role::band]), 0u);
}

// A grid narrower than its table, with a pane beside it: the header leaves no title past the
// grid's right edge, where the pane stands; scrolled, the column's title comes in.
TEST(RichGridFrames, HeaderStopsAtTheGridsEdge) {
  HeadlessUi ui;
  std::vector<GridColumn> cols{{std::nullopt, "name", 300, false, false},
                              {std::nullopt, "bytes", 300, true, false},
                              {std::nullopt, "after", 200, false, false}};
  ImGuiID gid = 0;
  ImRect grid;
  auto body = [&] {
    host({20, 20}, {500, 300}, "host", [&] {
      gid = ImGui::GetID("grid");
      const ImVec2 at = ImGui::GetCursorScreenPos();
      grid = ImRect(at, {at.x + ImGui::GetContentRegionAvail().x, at.y + kGridHeaderHeight});
      RichGrid g;
      g.id = gid;
      g.columns = cols;
      g.row_count = 3;
      g.cell_painter = [](const GridCellCtx& c) {
        grid_cell_text(c, fmt::format("r{}c{}", c.row, c.column), monospace(12.5f), Color{255, 255, 255, 255});
      };
      g.show();
    });
  };
  ui.frame(body);
  ui.frame(body);
  EXPECT_NE(text_record("name"), nullptr);
  EXPECT_EQ(text_record("bytes"), nullptr) << "right-aligned, its title lies past the edge";
  EXPECT_EQ(text_record("after"), nullptr);
  for (const auto& r : kit_recorded()) {
    if (r.kind != DrawKind::text || r.min.y >= grid.Max.y) continue;
    EXPECT_LT(r.min.x, grid.Max.x) << r.text;
  }
  ui.frame([&] {
    body();
    ImGui::SetScrollX(grid_body_window(gid), 300);
  });
  ui.frame(body);
  EXPECT_NE(text_record("bytes"), nullptr);
  EXPECT_EQ(text_record("name"), nullptr) << "scrolled off to the left";
}

// Rows that sense no pointer leave it to a text field in a cell: a click focuses the field,
// typing edits it, the grid reports no click and paints no hover; a pointer grid still does.
TEST(RichGridFrames, RowsWithoutThePointerLeaveItToAFieldInACell) {
  HeadlessUi ui;
  auto cols = columns(2, 200);
  std::vector<std::string> texts{"1", "2"};
  RichGridResponse resp;
  bool rows_sense = false;
  auto body = [&] {
    host({20, 20}, {600, 300}, "host", [&] {
      RichGrid g;
      g.id = ImGui::GetID("grid");
      g.columns = cols;
      g.row_count = texts.size();
      g.rows_sense_pointer = rows_sense;
      g.cell_painter = [&](const GridCellCtx& c) {
        if (c.column == 0) {
          grid_cell_text(c, fmt::format("r{}c0", c.row), monospace(12.5f), Color{255, 255, 255, 255});
          return;
        }
        ImGui::SetCursorScreenPos({c.rect.Min.x + 10, c.rect.Min.y});
        ImGui::PushID(static_cast<int>(c.row));
        kit_text_field(texts[c.row], "", true, 130, false, false, TextFieldSize{24, 8});
        ImGui::PopID();
      };
      resp = g.show();
    });
  };
  ui.frame(body);
  ui.frame(body);
  // Row 1's field: the second row below the 30-pt header.
  const ImVec2 field{20 + 200 + 10 + 60, 20 + 30 + 24 + 12};
  ui.move(field);
  ui.frame(body);
  for (const DrawRecord& r : kit_recorded()) EXPECT_NE(r.color, palette_dark()[Role::row_hover]);
  ui.click(field, body);
  EXPECT_FALSE(resp.clicked.has_value());
  ui.events().character('7');
  ui.frame(body);
  ui.frame(body);
  EXPECT_EQ(texts, (std::vector<std::string>{"1", "27"}));
  // The first column's text is still the row's cell after the field of the row above.
  const DrawRecord* cell = text_record("r1c0");
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->role, "cell");

  rows_sense = true;
  ui.frame(body);
  ui.click({20 + 100, 20 + 30 + 12}, body);
  ASSERT_TRUE(resp.clicked.has_value());
  EXPECT_EQ(*resp.clicked, 0u);
}

// A row reached with Tab is activated by Space and by Enter as by its click, in both grids.
TEST(GridFrames, AFocusedRowIsActivatedBySpaceAndEnter) {
  for (bool styled : {false, true}) {
    SCOPED_TRACE(styled ? "styled grid" : "rich grid");
    HeadlessUi ui;
    auto cols = columns(2, 200);
    std::vector<std::uint64_t> clicks;
    auto body = [&] {
      host({20, 20}, {600, 300}, "host", [&] {
        RichGridResponse resp;
        if (styled) {
          StyledGrid g;
          g.id = ImGui::GetID("grid");
          g.columns = cols;
          g.row_count = 3;
          g.cell_style = [](CellStyle& s) { s.text = fmt::format("r{}c{}", s.row, s.column); };
          resp = g.show();
        } else {
          RichGrid g;
          g.id = ImGui::GetID("grid");
          g.columns = cols;
          g.row_count = 3;
          g.cell_painter = [](const GridCellCtx& c) {
            grid_cell_text(c, fmt::format("r{}c{}", c.row, c.column), monospace(12.5f), Color{255, 255, 255, 255});
          };
          resp = g.show();
        }
        if (resp.clicked) clicks.push_back(*resp.clicked);
      });
    };
    ui.frame(body);
    ui.frame(body);
    ui.key(GLFW_KEY_TAB);
    ui.frame(body);
    ui.frame(body);
    EXPECT_TRUE(clicks.empty());
    ui.key(GLFW_KEY_SPACE);
    ui.frame(body);
    ui.frame(body);
    EXPECT_EQ(clicks, (std::vector<std::uint64_t>{0}));
    ui.key(GLFW_KEY_ENTER);
    ui.frame(body);
    ui.frame(body);
    EXPECT_EQ(clicks, (std::vector<std::uint64_t>{0, 0}));
    ui.key(GLFW_KEY_TAB);
    ui.frame(body);
    ui.key(GLFW_KEY_ENTER);
    ui.frame(body);
    ui.frame(body);
    EXPECT_EQ(clicks, (std::vector<std::uint64_t>{0, 0, 1}));
  }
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
  row.expander = vantry::Expander::collapsed;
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

TEST(TreeFrames, BrowseListKeepsTheMatchesAndReportsADoubleClickedLeaf) {
  const std::vector<BrowseNode> nodes = {{"", 0, Expander::expanded, "Objects"},
                                         {"", 1, Expander::leaf, "Speed"},
                                         {"", 1, Expander::leaf, "SpeedSetpoint"},
                                         {"", 1, Expander::collapsed, "Speeds"}};
  EXPECT_EQ(browse_query(" \tSPEED \n"), "speed");
  EXPECT_EQ(browse_list_rows(nodes, "speed"), (std::vector<std::size_t>{1, 2, 3}));
  EXPECT_EQ(browse_list_rows(nodes, "").size(), nodes.size());

  HeadlessUi ui;
  std::vector<std::size_t> opened;
  std::string query = "speed";
  auto body = [&] {
    host({20, 20}, {300, 200}, "host", [&] {
      if (auto i = kit_browse_list("browse", nodes, query, false, query)) opened.push_back(*i);
    });
  };
  ui.frame(body);
  EXPECT_EQ(text_record("Objects"), nullptr);
  ASSERT_NE(text_record("SpeedSetpoint"), nullptr);
  // A branch takes no double click; a leaf reports its own index.
  for (const char* label : {"Speeds", "SpeedSetpoint"}) {
    ui.frame(body);
    const DrawRecord* r = text_record(label);
    ASSERT_NE(r, nullptr) << label;
    const ImVec2 at{(r->min.x + r->max.x) / 2, (r->min.y + r->max.y) / 2};
    ui.click(at, body);
    ui.click(at, body);
    ui.frame(body);
  }
  EXPECT_EQ(opened, (std::vector<std::size_t>{2}));

  query = "zzz";
  ui.frame(body);
  EXPECT_NE(text_record("Nothing matches \xE2\x80\x9Czzz\xE2\x80\x9D."), nullptr);
}

// The browse list matches caseless under full case folding: capitals and small letters
// outside ASCII alike, and "ß" against "ss".
TEST(TreeFrames, BrowseListMatchesCaselessBeyondAscii) {
  const std::vector<BrowseNode> nodes = {{"", 0, Expander::leaf, "\xC3\x96l-Pumpe"},
                                         {"", 0, Expander::leaf, "Stra\xC3\x9F" "e 3"},
                                         {"", 0, Expander::leaf, "Oil pump"}};
  struct Case {
    const char* search;
    std::vector<std::size_t> rows;
  };
  const Case cases[] = {
      {"\xC3\x96l", {0}}, {"\xC3\xB6l", {0}}, {"\xC3\x96L", {0}}, {"strasse", {1}},
      {"STRASSE", {1}},   {" Stra\xC3\x9F" "e ", {1}}, {"ol", {}},
  };
  HeadlessUi ui;
  for (const auto& c : cases) {
    const std::string query = browse_query(c.search);
    EXPECT_EQ(browse_list_rows(nodes, query), c.rows) << c.search;
    ui.frame([&] { host({20, 20}, {300, 200}, "host", [&] { kit_browse_list("browse", nodes, query, false, c.search); }); });
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const bool shown = std::find(c.rows.begin(), c.rows.end(), i) != c.rows.end();
      EXPECT_EQ(text_record(nodes[i].label) != nullptr, shown) << c.search << " / " << nodes[i].label;
    }
  }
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

namespace {

// Every vertex colour of the last frame's draw data.
std::set<ImU32> vertex_colours() {
  std::set<ImU32> out;
  ImDrawData* d = ImGui::GetDrawData();
  if (d == nullptr) return out;
  for (int i = 0; i < d->CmdListsCount; ++i)
    for (const auto& v : d->CmdLists[i]->VtxBuffer) out.insert(v.col);
  return out;
}

// Whether some draw command of the last frame was clipped to exactly this rectangle.
bool clipped_to(ImVec2 a, ImVec2 b) {
  ImDrawData* d = ImGui::GetDrawData();
  if (d == nullptr) return false;
  for (int i = 0; i < d->CmdListsCount; ++i)
    for (const auto& c : d->CmdLists[i]->CmdBuffer)
      if (std::fabs(c.ClipRect.x - a.x) < 1e-3f && std::fabs(c.ClipRect.y - a.y) < 1e-3f &&
          std::fabs(c.ClipRect.z - b.x) < 1e-3f && std::fabs(c.ClipRect.w - b.y) < 1e-3f && c.ElemCount > 0)
        return true;
  return false;
}

std::vector<const DrawRecord*> fills_of(Color c) {
  std::vector<const DrawRecord*> out;
  for (const auto& r : kit_recorded())
    if (r.kind == DrawKind::fill && r.color == c) out.push_back(&r);
  return out;
}

GrantedTable granted_sample(GrantedForm form) {
  auto row = [](std::optional<std::string> req, std::optional<std::string> granted, const char* name, const char* unit,
                GrantVerdict v) {
    GrantRow r;
    r.requested = std::move(req);
    r.granted = std::move(granted);
    r.name = name;
    r.unit = unit;
    r.verdict = v;
    return r;
  };
  GrantedTable t;
  t.form = form;
  t.headers = {GrantHeader{"parameter", std::nullopt}, GrantHeader{"requested", std::nullopt},
               GrantHeader{"granted", std::nullopt}, GrantHeader{"in effect", std::string("now")},
               GrantHeader{"note", std::nullopt}};
  t.rows = {
      row(std::nullopt, std::nullopt, "method", "", GrantVerdict::none),
      row("60", std::nullopt, "keep alive", " s", GrantVerdict::as_requested),
      row("3600", "600", "expiry", " s", GrantVerdict::revised),
      row("65535", "65535", "receive", "", GrantVerdict::accepted),
      row("10", "16", "alias", "", GrantVerdict::absent),
      row("2", std::nullopt, "qos", "", GrantVerdict::unsupported),
  };
  return t;
}

}  // namespace

TEST(GrantedFrames, TableColumnsTextsAndHover) {
  HeadlessUi ui;
  Palette pal = palette_dark();
  GrantedTableResult out;
  GrantedTable t = granted_sample(GrantedForm::table);
  auto body = [&] {
    host({20, 20}, {1100, 400}, "host", [&] {
      t.id = ImGui::GetID("granted");
      out = {};
      granted_table(out, t);
    });
  };
  ui.frame(body);
  ui.frame(body);
  // Base widths 180, 170, 190, 160, 200 (900): the two growing columns (in effect, note)
  // share the 200 left over.
  EXPECT_FLOAT_EQ(text_record("requested")->min.x, 20 + 180 + 10);
  EXPECT_FLOAT_EQ(text_record("granted")->min.x, 20 + 350 + 10);
  EXPECT_FLOAT_EQ(text_record("note")->min.x, 20 + 350 + 290 + 160 + 10);
  // Each run where its verdict puts it, in its style's colour.
  struct Want {
    const char* text;
    float column_left;
    Color colour;
  } wants[] = {
      {"not sent: as requested", 350, pal[Role::text_faint]},
      {"600 s", 350, pal[Role::text]},
      {"absent: 16", 350, pal[Role::text_faint]},
      {"unsupported", 640, pal[Role::warning]},
      {"0", 350, pal[Role::text]},
      {"60 s", 180, pal[Role::text]},
  };
  for (const auto& w : wants) {
    SCOPED_TRACE(w.text);
    const DrawRecord* r = text_record(w.text);
    ASSERT_NE(r, nullptr);
    EXPECT_FLOAT_EQ(r->min.x, 20 + w.column_left + 10);
    EXPECT_EQ(r->color, w.colour);
  }
  // The placeholder of the table is the em dash, in the faint style.
  std::size_t dashes = 0;
  for (const auto& r : kit_recorded())
    if (r.kind == DrawKind::text && r.text == "\xE2\x80\x94") {
      ++dashes;
      EXPECT_EQ(r.color, pal[Role::text_faint]);
    }
  EXPECT_EQ(dashes, 3u);  // requested, granted and in effect of the row with no verdict
  EXPECT_EQ(text_record("-"), nullptr);

  // Hover and click report the row under the pointer.
  ImVec2 at{300, 20 + 30 + 4 * 24 + 12};
  ui.move(at);
  ui.frame(body);
  EXPECT_EQ(out.hovered, std::optional<std::uint64_t>(4));
  ui.click(at, body);
  ui.frame(body);
  EXPECT_EQ(out.hovered, std::optional<std::uint64_t>(4));
}

TEST(GrantedFrames, ListLinesWithHyphenPlaceholders) {
  HeadlessUi ui;
  GrantedTableResult out;
  GrantedTable t = granted_sample(GrantedForm::list);
  auto body = [&] {
    host({20, 20}, {600, 400}, "host", [&] {
      t.id = ImGui::GetID("granted");
      out = {};
      granted_table(out, t);
    });
  };
  ui.frame(body);
  // One value line per row, each beside its name at the label width.
  const char* lines[] = {"- \xE2\x86\x92 -", "60 \xE2\x86\x92 60 s", "3600 \xE2\x86\x92 600 s", "65535 \xE2\x86\x92 65535",
                         "10 \xE2\x86\x92 16 server default", "2 \xE2\x86\x92 unsupported"};
  for (const char* l : lines) {
    SCOPED_TRACE(l);
    const DrawRecord* r = text_record(l);
    ASSERT_NE(r, nullptr);
    EXPECT_FLOAT_EQ(r->min.x, 20 + 176);
  }
  EXPECT_EQ(text_record("\xE2\x80\x94"), nullptr);
  float name_y = text_record("alias")->min.y;
  ui.move({300, name_y + 4});
  ui.frame(body);
  EXPECT_EQ(out.hovered, std::optional<std::uint64_t>(4));
}

TEST(MetricsFrames, TilesFlowIntoColumns) {
  HeadlessUi ui;
  Palette pal = palette_dark();
  std::array<MetricTile, 6> tiles{};
  const char* labels[] = {"Requests", "Errors", "Round trip", "Messages", "Topics", "Session"};
  const char* values[] = {"12,408", "3", "4.2 ms", "1,204", "18", "02:14:33"};
  for (int i = 0; i < 6; ++i) {
    tiles[i].label = labels[i];
    tiles[i].value = values[i];
    tiles[i].sub = i == 2 ? "p95 9.8 ms" : "";
  }
  tiles[1].value_colour = pal[Role::danger];
  tiles[4].interactive = true;
  tiles[5].icon = "x";
  float width = 600, after = 0;
  auto body = [&] {
    host({20, 20}, {width, 500}, "host", [&] {
      metrics_strip(ImGui::GetID("metrics"), tiles);
      after = ImGui::GetCursorScreenPos().y;
    });
  };
  struct Case {
    float width;
    int columns;
    float height;
  } cases[] = {{271, 1, 360}, {600, 4, 120}, {1000, 6, 60}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    width = c.width;
    ui.frame(body);
    EXPECT_FLOAT_EQ(after, 20 + c.height + ImGui::GetStyle().ItemSpacing.y);
    float tile = c.width / static_cast<float>(c.columns);
    for (int k = 0; k < 6; ++k) {
      float left = 20 + static_cast<float>(k % c.columns) * tile, top = 20 + static_cast<float>(k / c.columns) * 60;
      const DrawRecord* l = text_record(labels[k]);
      const DrawRecord* v = text_record(values[k]);
      ASSERT_NE(l, nullptr);
      ASSERT_NE(v, nullptr);
      EXPECT_FLOAT_EQ(l->min.x, left + 12 + (k == 5 ? 17 : 0)) << labels[k];
      EXPECT_NEAR((l->min.y + l->max.y) / 2, top + 15, 0.5f) << labels[k];
      EXPECT_FLOAT_EQ(v->min.x, left + 12) << values[k];
      EXPECT_NEAR((v->min.y + v->max.y) / 2, top + 31, 0.5f) << values[k];
      EXPECT_EQ(v->font, kit_font_mono_medium(13));
    }
    EXPECT_EQ(text_record("3")->color, pal[Role::danger]);
    EXPECT_EQ(text_record("12,408")->color, pal[Role::text]);
  }
  // The interactive tile fills with the row hover while the pointer is on it.
  width = 600;
  ui.move({20 + 150 * 0 + 70, 20 + 60 + 30});
  ui.frame(body);
  ui.frame(body);
  auto hovered = fills_of(pal[Role::row_hover]);
  ASSERT_EQ(hovered.size(), 1u);
  EXPECT_FLOAT_EQ(hovered[0]->min.x, 20);
  EXPECT_FLOAT_EQ(hovered[0]->min.y, 80);
  EXPECT_FLOAT_EQ(hovered[0]->max.y, 139);
  ui.move({20 + 150 + 70, 20 + 30});  // a tile that is not interactive
  ui.frame(body);
  EXPECT_TRUE(fills_of(pal[Role::row_hover]).empty());
}

namespace {

TimelineEvent tl_span(std::uint64_t a, std::uint64_t b, std::uint64_t lane, std::uint64_t group, std::uint8_t tone) {
  TimelineEvent e;
  e.kind = TimelineEventKind::span;
  e.start = a;
  e.end = b;
  e.lane = lane;
  e.group = group;
  e.tone = tone;
  return e;
}

TimelineEvent tl_point(std::uint64_t t, std::uint64_t lane, std::uint64_t group, std::uint8_t tone) {
  TimelineEvent e;
  e.start = t;
  e.lane = lane;
  e.group = group;
  e.tone = tone;
  e.shape = 3;
  return e;
}

// A timeline of two lanes at (20, 20), 1000 wide: labels 168, right margin 10, so the plot
// runs from x 188 to 1010 (822 pt); lanes of 24 from y 20, the axis below them.
struct TimelineScene {
  std::vector<TimelineLane> lanes{{std::nullopt, std::nullopt, "lane a", "", false},
                                  {std::nullopt, std::nullopt, "lane b", "", false}};
  std::vector<TimelineEvent> events;
  TimelineView view;
  TimelineOutput out;
  TimelineScene() {
    view.lanes = lanes;
    view.window = {0, 1000000, false, 0};
  }
  void draw() {
    view.events = events;
    host({20, 20}, {1000, 300}, "host", [&] { out = timeline_show(ImGui::GetID("timeline"), view); });
  }
  static constexpr float x0 = 188, width = 822, top = 20;
  static float x(std::uint64_t t, std::uint64_t span = 1000000) {
    return x0 + static_cast<float>(static_cast<double>(t) / static_cast<double>(span) * width);
  }
};

}  // namespace

TEST(TimelineFrames, SpansPointsAndLanes) {
  HeadlessUi ui;
  Palette pal = palette_dark();
  TimelineScene s;
  s.events = {
      tl_span(100000, 300000, 0, 7, 3),   // success fill
      tl_span(300000, 400000, 0, 7, 3),   // the same run
      tl_span(500000, 500010, 1, 8, 4),   // 0.008 pt: drawn 0.8 wide
      tl_span(600000, 600000, 1, 9, 5),   // empty: never drawn
      tl_span(100000, 200000, 2, 10, 5),  // past the lane count
      tl_point(700000, 5, 11, 5),         // past the lane count
      tl_span(800000, 900000, 1, 12, 8),  // hatched
      tl_point(650000, 1, 13, 6),
  };
  s.view.selected = 7;
  auto body = [&] { s.draw(); };
  ui.frame(body);
  TimelineTone ok = timeline_tone(3, pal), warn = timeline_tone(4, pal), bad = timeline_tone(5, pal),
               hatch = timeline_tone(8, pal);
  auto spans = fills_of(ok.fill);
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_FLOAT_EQ(spans[0]->min.x, TimelineScene::x(100000));
  EXPECT_FLOAT_EQ(spans[0]->min.y, 20 + 1 + 4);
  EXPECT_FLOAT_EQ(spans[0]->max.y, 20 + 24 - 1 - 4);
  auto thin = fills_of(warn.fill);
  ASSERT_EQ(thin.size(), 1u);
  EXPECT_NEAR(thin[0]->max.x - thin[0]->min.x, 0.8f, 1e-4f);
  EXPECT_TRUE(fills_of(bad.fill).empty());  // the empty span and both events past the lanes
  // The selected group's run is outlined as one box from its first start to its last end.
  std::size_t outlines = 0;
  for (const auto& r : kit_recorded())
    if (r.kind == DrawKind::stroke && r.color == pal[Role::text]) {
      ++outlines;
      EXPECT_FLOAT_EQ(r.min.x, TimelineScene::x(100000));
      EXPECT_FLOAT_EQ(r.max.x, TimelineScene::x(400000));
    }
  EXPECT_EQ(outlines, 1u);
  // The hatching is clipped to its bar.
  auto hatched = fills_of(hatch.fill);
  ASSERT_EQ(hatched.size(), 1u);
  EXPECT_TRUE(clipped_to(hatched[0]->min, hatched[0]->max));
  std::size_t stripes = 0;
  for (const auto& r : kit_recorded())
    if (r.kind == DrawKind::line && r.color == *hatch.stripes) ++stripes;
  EXPECT_GT(stripes, 5u);

  // Hover and click on the run of two spans report its group; the point is hovered within 5 pt.
  ImVec2 on_run{TimelineScene::x(350000), 20 + 12};
  ui.move(on_run);
  ui.frame(body);
  EXPECT_EQ(s.out.hovered, std::optional<std::uint64_t>(7));
  ui.click(on_run, body);
  ui.move(on_run);
  ui.press();
  ui.frame(body);
  ui.release();
  ui.frame(body);
  EXPECT_EQ(s.out.clicked, std::optional<std::uint64_t>(7));
  ui.move({TimelineScene::x(650000) + 4, 20 + 24 + 12});
  ui.frame(body);
  EXPECT_EQ(s.out.hovered, std::optional<std::uint64_t>(13));
  ui.move({TimelineScene::x(650000) + 7, 20 + 24 + 12});
  ui.frame(body);
  EXPECT_FALSE(s.out.hovered.has_value());
}

TEST(TimelineFrames, TicksAndLabels) {
  HeadlessUi ui;
  Palette pal = palette_dark();
  TimelineScene s;
  auto body = [&] { s.draw(); };
  auto grid_lines = [&] {
    std::size_t n = 0;
    for (const auto& r : kit_recorded())
      if (r.kind == DrawKind::line && r.color == pal[Role::band] && r.min.x == r.max.x) ++n;
    return n;
  };
  // Automatic: 1 s from the start, every 200 ms, the labels centred on their lines.
  ui.frame(body);
  EXPECT_EQ(grid_lines(), 6u);
  for (int k = 0; k <= 5; ++k) {
    const DrawRecord* r = text_record(fmt::format("+{} ms", k * 200));
    ASSERT_NE(r, nullptr) << k;
    EXPECT_NEAR((r->min.x + r->max.x) / 2, TimelineScene::x(static_cast<std::uint64_t>(k) * 200000), 1e-3f);
    EXPECT_EQ(r->font, monospace(10.5f));
  }
  // Following: "now" ends at the plot's right edge, the others count back with U+2212.
  s.view.window = {0, 1000000, true, 0};
  ui.frame(body);
  ASSERT_NE(text_record("now"), nullptr);
  EXPECT_NEAR(text_record("now")->max.x, 1010, 1e-3f);
  EXPECT_NE(text_record("\xE2\x88\x92" "1000 ms"), nullptr);
  // Given but empty: no grid line and no label.
  std::vector<TimelineTick> none;
  s.view.ticks = std::span<const TimelineTick>(none);
  ui.frame(body);
  EXPECT_EQ(grid_lines(), 0u);
  EXPECT_EQ(text_record("now"), nullptr);
  // Given ticks are all labelled, whatever their spacing; a tick outside the window is not.
  std::vector<TimelineTick> given{{"a", 0}, {"b", 1000}, {"c", 2000}, {"out", 2000000}};
  s.view.ticks = std::span<const TimelineTick>(given);
  ui.frame(body);
  EXPECT_EQ(grid_lines(), 3u);
  EXPECT_NE(text_record("b"), nullptr);
  EXPECT_NE(text_record("c"), nullptr);
  EXPECT_EQ(text_record("out"), nullptr);
  // A window of no length spans 1 µs: a point at its start sits on the plot's left edge.
  s.view.ticks.reset();
  s.view.window = {5000, 5000, false, 0};
  s.events = {tl_point(5000, 0, 1, 3)};
  ui.frame(body);
  bool at_left = false;
  for (const auto& r : kit_recorded())
    if (r.kind == DrawKind::circle && r.color == pal[Role::success]) at_left = std::fabs(r.min.x + 4 - 188) < 1e-3f;
  EXPECT_TRUE(at_left);
}

TEST(TimelineFrames, LayoutFlagsPlaceBandsGridAndLabels) {
  HeadlessUi ui;
  Palette pal = palette_dark();
  TimelineScene s;
  s.lanes[1].highlighted = true;
  s.lanes[1].colour = pal[Role::danger];
  s.view.lanes = s.lanes;
  auto body = [&] { s.draw(); };
  const Color even = kit_color_scale(pal[Role::text], 0.03f);
  auto first_of = [](auto&& pred) -> std::optional<std::size_t> {
    const auto& rs = kit_recorded();
    for (std::size_t i = 0; i < rs.size(); ++i)
      if (pred(rs[i])) return i;
    return std::nullopt;
  };
  auto is_band = [&](const DrawRecord& r) { return r.kind == DrawKind::fill && r.color == even; };
  auto is_grid = [&](const DrawRecord& r) {
    return r.kind == DrawKind::line && r.color == pal[Role::band] && r.min.x == r.max.x;
  };
  auto lines_at_plot_edge = [&] {
    std::size_t n = 0;
    for (const auto& r : kit_recorded())
      if (is_grid(r) && r.min.x == snap_pixel_centre(TimelineScene::x0)) ++n;
    return n;
  };
  // Lanes 24 pt from y 20, so the lanes end at 68 and the widget at 88.
  struct Case {
    bool full_width, under, grid_over, edge;
    float band_left, band_right;
    std::size_t edge_lines;
  } cases[] = {
      {false, false, false, false, TimelineScene::x0, 1010, 1},
      {true, true, true, true, 20, 1020, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.full_width);
    s.view.full_width_lanes = c.full_width;
    s.view.labels_under_lanes = c.under;
    s.view.grid_over_lanes = c.grid_over;
    s.view.edge_line = c.edge;
    ui.frame(body);
    auto band = first_of(is_band), grid = first_of(is_grid);
    ASSERT_TRUE(band && grid);
    EXPECT_FLOAT_EQ(kit_recorded()[*band].min.x, c.band_left);
    EXPECT_FLOAT_EQ(kit_recorded()[*band].max.x, c.band_right);
    EXPECT_EQ(*grid > *band, c.grid_over);
    EXPECT_EQ(lines_at_plot_edge(), c.edge_lines);  // the tick at the start, and the edge line
    const DrawRecord* label = text_record("+0 ms");
    ASSERT_NE(label, nullptr);
    if (c.under) EXPECT_FLOAT_EQ(label->min.y, 68 + 4);
    else EXPECT_NEAR(label->min.y + kit_font_row_height(monospace(10.5f)), 88 - 4, 1.0f);
  }
  // The highlighted lane is tinted in accent over its shade; a lane colour is a 2-pt strip at
  // the left edge.
  EXPECT_TRUE(first_of([&](const DrawRecord& r) {
                return r.kind == DrawKind::fill && r.color == kit_color_scale(pal[Role::accent], 0.07f) &&
                       r.min.y == 20 + 24 + 1;
              }).has_value());
  EXPECT_TRUE(first_of([&](const DrawRecord& r) {
                return r.kind == DrawKind::fill && r.color == pal[Role::danger] && r.min.x == 20 && r.max.x == 22;
              }).has_value());
}

TEST(TimelineFrames, ZoomAndScrollFromTheWheel) {
  HeadlessUi ui;
  TimelineScene s;
  s.view.window = {0, 10000000, true, 42};
  s.view.zoomable = true;
  auto body = [&] { s.draw(); };
  ImVec2 middle{TimelineScene::x0 + TimelineScene::width / 2, 20 + 24};
  ui.move(middle);
  ui.frame(body);
  // Ctrl + wheel: ×1.1 a notch; this many notches make ×2 around the time under the pointer.
  ui.events().key(GLFW_KEY_LEFT_CONTROL, true);
  ui.events().scroll(0, static_cast<float>(std::log(2.0) / std::log(1.1)));
  ui.frame(body);
  ASSERT_TRUE(s.out.window.has_value());
  EXPECT_NEAR(static_cast<double>(s.out.window->start), 2500000, 20);
  EXPECT_NEAR(static_cast<double>(s.out.window->end), 7500000, 20);
  EXPECT_FALSE(s.out.window->follow);
  EXPECT_EQ(s.out.window->caller_data, 42u);
  // Zooming in far stops at a span of 100 µs.
  ui.events().scroll(0, 400);
  ui.frame(body);
  ASSERT_TRUE(s.out.window.has_value());
  EXPECT_EQ(s.out.window->end - s.out.window->start, 100u);
  ui.events().key(GLFW_KEY_LEFT_CONTROL, false);
  ui.frame(body);
  EXPECT_FALSE(s.out.window.has_value());

  // The horizontal wheel scrolls by the same share of the span as of the plot's width, and
  // never below 0.
  s.view.window = {2000000, 12000000, false, 0};
  ui.events().scroll(TimelineScene::width / 10, 0);
  ui.frame(body);
  ASSERT_TRUE(s.out.window.has_value());
  EXPECT_EQ(s.out.window->start, 1000000u);
  EXPECT_EQ(s.out.window->end, 11000000u);
  ui.events().scroll(TimelineScene::width, 0);
  ui.frame(body);
  ASSERT_TRUE(s.out.window.has_value());
  EXPECT_EQ(s.out.window->start, 0u);
  EXPECT_EQ(s.out.window->end, 10000000u);

  // Without zoomable the wheel changes nothing.
  s.view.zoomable = false;
  ui.events().key(GLFW_KEY_LEFT_CONTROL, true);
  ui.events().scroll(0, 3);
  ui.frame(body);
  EXPECT_FALSE(s.out.window.has_value());
  ui.events().key(GLFW_KEY_LEFT_CONTROL, false);
  ui.frame(body);
}

TEST(DocviewFrames, SpansReachThePaintedText) {
  HeadlessUi ui;
  Palette pal = palette_dark();
  std::string_view doc = "device: Line A\nunit: 17\n# checked";
  std::vector<DocSpan> spans = docview_parse(doc);
  auto paint = [&](std::span<const DocSpan> ss) {
    ui.frame([&] {
      Galley g = kit_layout(docview_layout(doc, doc.size(), ss, monospace(12.5f), true, pal));
      paint_galley(Painter::window(), {40, 40}, g);
    });
  };
  paint(spans);
  const DrawRecord* r = nullptr;
  for (const auto& rec : kit_recorded())
    if (rec.kind == DrawKind::text) r = &rec;
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->text, doc);
  EXPECT_FLOAT_EQ(r->max.y - r->min.y, 3 * 20);  // the fixed line height
  auto colours = vertex_colours();
  for (Role role : {Role::purple, Role::grey1, Role::value1, Role::value2, Role::grey2})
    EXPECT_TRUE(colours.contains(to_straight(pal[role]))) << static_cast<int>(role);
  // A caller's span that cuts a character is drawn in the text role.
  doc = "\xC3\xA9t\xC3\xA9: 1";
  std::vector<DocSpan> bad{{1, 3, DocSpanKind::key}};
  paint(bad);
  colours = vertex_colours();
  EXPECT_FALSE(colours.contains(to_straight(pal[Role::purple])));
  EXPECT_TRUE(colours.contains(to_straight(pal[Role::text])));
}

// What a frame drew: each draw list's vertices, indices and commands.
struct Drawn {
  std::vector<std::vector<ImDrawVert>> vertices;
  std::vector<std::vector<ImDrawIdx>> indices;
  std::vector<std::vector<std::pair<unsigned, ImVec4>>> commands;  // element count, clip
};

Drawn drawn_now() {
  Drawn out;
  ImDrawData* d = ImGui::GetDrawData();
  if (d == nullptr) return out;
  for (int i = 0; i < d->CmdListsCount; ++i) {
    const ImDrawList& list = *d->CmdLists[i];
    out.vertices.emplace_back(list.VtxBuffer.begin(), list.VtxBuffer.end());
    out.indices.emplace_back(list.IdxBuffer.begin(), list.IdxBuffer.end());
    auto& cmds = out.commands.emplace_back();
    for (const auto& c : list.CmdBuffer) cmds.emplace_back(c.ElemCount, c.ClipRect);
  }
  return out;
}

void expect_same(const Drawn& a, const Drawn& b) {
  ASSERT_EQ(a.vertices.size(), b.vertices.size());
  for (std::size_t l = 0; l < a.vertices.size(); ++l) {
    ASSERT_EQ(a.vertices[l].size(), b.vertices[l].size()) << "list " << l;
    for (std::size_t v = 0; v < a.vertices[l].size(); ++v) {
      const ImDrawVert &p = a.vertices[l][v], &q = b.vertices[l][v];
      ASSERT_TRUE(p.pos.x == q.pos.x && p.pos.y == q.pos.y && p.uv.x == q.uv.x && p.uv.y == q.uv.y && p.col == q.col)
          << "list " << l << " vertex " << v << ": " << p.pos.x << "," << p.pos.y << " against " << q.pos.x << ","
          << q.pos.y;
    }
    EXPECT_EQ(a.indices[l], b.indices[l]) << "list " << l;
    ASSERT_EQ(a.commands[l].size(), b.commands[l].size()) << "list " << l;
    for (std::size_t c = 0; c < a.commands[l].size(); ++c) {
      EXPECT_EQ(a.commands[l][c].first, b.commands[l][c].first);
      const ImVec4 &r = a.commands[l][c].second, &t = b.commands[l][c].second;
      EXPECT_TRUE(r.x == t.x && r.y == t.y && r.z == t.z && r.w == t.w);
    }
  }
}

// A line painted run by run is the line laid out and painted: the same vertices, indices and
// draw commands, the same text record, and no layout. Recorded only, it makes the same record
// and draws nothing.
TEST(DocviewFrames, ALinePaintedByItsRunsIsItsGalleyPainted) {
  using K = DocSpanKind;
  HeadlessUi ui;
  const Palette pal = palette_dark();
  struct Case {
    std::string_view line;
    std::vector<DocSpan> spans;  // empty: docview_parse's
    bool fixed = true;
    float opacity = 1;
    ImVec2 pos{40, 40};
  };
  const std::string_view json = R"(    { "address": 12, "name": "flow_in", "scale": { "mul": 0.1 }, "unit": "m3/h" },)";
  std::vector<DocSpan> json_spans;
  // Keys, strings, numbers and punctuation as a JSON view marks them; the blanks between stay
  // gaps, drawn in the text role.
  for (std::size_t i = 0; i < json.size();) {
    std::size_t end = i + 1;
    K kind = K::punct;
    if (json[i] == ' ') {
      ++i;
      continue;
    }
    if (json[i] == '"') {
      end = json.find('"', i + 1) + 1;
      kind = json[end] == ':' ? K::key : K::string;
    } else if (json[i] >= '0' && json[i] <= '9') {
      while (end < json.size() && (json[end] == '.' || (json[end] >= '0' && json[end] <= '9'))) ++end;
      kind = K::number;
    }
    json_spans.push_back({i, end, kind});
    i = end;
  }
  const Case cases[] = {
      {json, json_spans},
      {json, json_spans, true, 1, {40.37f, 17.61f}},  // between pixels
      {json, json_spans, false, 0.5f},                // the font's row height, faded
      {"device: Line A", {}},
      {"    ", {}},                                   // spaces only: nothing shows, the text is recorded
      {"\xC3\xA9t\xC3\xA9: \xE2\x80\x94 1", {{1, 3, K::key}, {7, 12, K::string}}},  // spans that cut characters
      {"bad \xFF\xC3 bytes: \xE2\x82", {}},
      {"spans past the end", {{0, 5, K::key}, {3, 9, K::number}, {12, 400, K::string}, {7, 7, K::punct}}},
      {"\t tab: 1", {}},
      {"two\nrows: 1", {}},
      {"carriage\rreturn: 2", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line));
    const std::vector<DocSpan> spans = c.spans.empty() ? docview_parse(c.line) : c.spans;
    const auto painter = [&] { return Painter::window().with_opacity(c.opacity); };
    const auto galley = [&] {
      paint_galley(painter(), c.pos,
                   kit_layout(docview_layout(c.line, c.line.size(), spans, monospace(12.5f), c.fixed, pal)));
    };
    ui.frame(galley);  // glyphs a fallback face has are in the atlas from the next frame on
    ui.frame(galley);
    const Drawn laid_out = drawn_now();
    const std::vector<DrawRecord> laid_out_records = kit_recorded();
    const auto lookups = kit_text_glyph_lookups();
    ui.frame([&] { docview_paint_line(painter(), c.pos, c.line, spans, monospace(12.5f), c.fixed, pal); });
    if (c.line.find_first_of("\r\n") == std::string_view::npos) {
      EXPECT_EQ(kit_text_glyph_lookups(), lookups);
    }
    expect_same(laid_out, drawn_now());
    EXPECT_EQ(kit_recorded(), laid_out_records);
    // Recorded only, as a view shown from a layer records its lines: the same record of the
    // line at full opacity, and nothing drawn.
    ui.frame([] {});
    const Drawn empty = drawn_now();
    ui.frame([&] { docview_record_line(c.pos, c.line, spans, monospace(12.5f), c.fixed, pal); });
    expect_same(empty, drawn_now());
    if (c.opacity == 1) EXPECT_EQ(kit_recorded(), laid_out_records);
    else EXPECT_EQ(kit_recorded().size(), laid_out_records.size());
  }
}

// Headless frames have no renderer to draw a layer with: a view asking for one is told so and
// paints into its window; the layer holds nothing, shows nothing and is never warm.
TEST(DrawLayerFrames, HeadlessFramesDrawNoLayer) {
  HeadlessUi ui;
  DrawLayer layer;
  ui.frame([&] {
    EXPECT_FALSE(DrawLayer::available());
    DrawLayer::warm_up(ImGui::GetForegroundDrawList());
    EXPECT_FALSE(DrawLayer::warm());
    EXPECT_EQ(layer.begin({10, 10}, {200, 100}, palette_dark()[Role::window], true), nullptr);
    layer.end(7);
    EXPECT_FALSE(layer.holds(7));
    ImDrawList* list = ImGui::GetForegroundDrawList();
    const int vertices = list->VtxBuffer.Size;
    layer.show(list);
    EXPECT_EQ(list->VtxBuffer.Size, vertices);
  });
  EXPECT_EQ(layer.width(), 0);
}

TEST(FieldListFrames, ListShowsTheBytesOfFieldsAnywhereInTheData) {
  HeadlessUi ui;
  std::vector<std::uint8_t> data{0x01, 0xAB, 0xCD, 0xEF};
  HexField a, b, d;
  a.range = ByteRange{0, 1};
  a.name = "first";
  b.range = ByteRange{1, 4};
  b.name = "rest";
  d.name = "scaled";
  HexFieldList fields({a, b, d});
  ui.frame([&] {
    host({20, 20}, {600, 300}, "host", [&] {
      FieldList l;
      l.id = ImGui::GetID("fields");
      l.data = data;
      l.fields = &fields;
      l.list_style = true;
      FieldListResponse out;
      hexview_linked_selection(out, l);
    });
  });
  EXPECT_NE(text_record("01"), nullptr);
  EXPECT_NE(text_record("AB CD EF"), nullptr);
  EXPECT_NE(text_record("derived"), nullptr);
}

// Tab reaches a row of the decoded-field list and of the tree; Space and Enter each answer as
// the row's click. A hex row answers the keys with the byte under the pointer.
TEST(KeyboardFrames, FieldListAndTreeRowsAnswerSpaceAndEnterAsTheirClick) {
  HeadlessUi ui;
  std::vector<std::uint8_t> data{0x01, 0xAB, 0xCD, 0xEF};
  HexField a, b;
  a.range = ByteRange{0, 1};
  a.name = "first";
  b.range = ByteRange{1, 4};
  b.name = "rest";
  HexFieldList fields({a, b});
  std::vector<std::size_t> list_clicks;
  std::vector<int> tree_clicks;
  std::vector<std::uint64_t> byte_clicks;
  FieldListResponse list;
  TreeRowResponse rows[2];
  HexViewResponse hex;
  auto body = [&] {
    host({20, 20}, {600, 100}, "list", [&] {
      FieldList l;
      l.id = ImGui::GetID("fields");
      l.data = data;
      l.fields = &fields;
      l.list_style = true;
      hexview_linked_selection(list, l);
      if (list.clicked) list_clicks.push_back(*list.clicked);
    });
    host({20, 140}, {600, 100}, "tree", [&] {
      for (int i = 0; i < 2; ++i) {
        TreeRow row;
        row.label = i == 0 ? "Objects" : "Server";
        rows[i] = tree_show(kit_id("node", i), row);
        if (rows[i].row.clicked) tree_clicks.push_back(i);
      }
    });
    host({20, 260}, {600, 100}, "hex", [&] {
      HexView v;
      v.id = ImGui::GetID("hex-a");
      v.data = data;
      v.fields = &fields;
      hexview_show(hex, v);
      if (hex.clicked_byte) byte_clicks.push_back(*hex.clicked_byte);
    });
  };
  // A key, then the frames that see it and its release.
  auto press = [&](int key) {
    ui.key(key);
    ui.frame(body);
    ui.frame(body);
  };
  ui.move({900, 700});
  ui.frame(body);
  ui.frame(body);
  // Tab to the first row of the list, then to the second, pressing Space and Enter on each;
  // then on to the tree's rows.
  for (int key : {GLFW_KEY_TAB, GLFW_KEY_SPACE, GLFW_KEY_TAB, GLFW_KEY_ENTER}) press(key);
  EXPECT_EQ(list_clicks, (std::vector<std::size_t>{0, 1}));
  for (int key : {GLFW_KEY_TAB, GLFW_KEY_ENTER, GLFW_KEY_TAB, GLFW_KEY_SPACE}) press(key);
  EXPECT_EQ(tree_clicks, (std::vector<int>{0, 1}));
  EXPECT_EQ(list_clicks.size(), 2u);
  // The hex row takes the focus next; with the pointer over its third byte, Enter clicks it.
  press(GLFW_KEY_TAB);
  const float w = kit_layout_plain("0", monospace(12), Color{}).size.x;
  ui.move({20 + 12 + 2 * 3 * w + w, 270});
  ui.frame(body);
  EXPECT_EQ(hex.hovered_byte, std::optional<std::uint64_t>(2));
  press(GLFW_KEY_ENTER);
  EXPECT_EQ(byte_clicks, (std::vector<std::uint64_t>{2}));
  EXPECT_EQ(tree_clicks.size(), 2u);
}

TEST(ChartFrames, SamplesWithoutAFiniteValueKeepTheirAgesAndTheTipReadsADash) {
  HeadlessUi ui;
  std::vector<float> values{NAN, INFINITY, NAN};
  ChartSeries s;
  s.name = "flow";
  s.values = values;
  s.colour = rgb(0x3574F0);
  auto draw = [&] {
    host({20, 20}, {600, 300}, "host", [&] {
      ChartSpec spec;
      spec.id = ImGui::GetID("chart");
      spec.series = std::span(&s, 1);
      spec.legend = true;
      chart_show(spec);
    });
  };
  ui.move({300, 120});
  ui.frame(draw);
  ui.frame(draw);
  // The scale of no finite value runs from 0 to 1; the three samples are still dated, and the
  // tip over the middle one reads the dash, as the legend does for the newest.
  EXPECT_NE(text_record("0.5"), nullptr);
  EXPECT_NE(text_record("flow"), nullptr);
  EXPECT_NE(text_record("now"), nullptr);
  EXPECT_NE(text_record("-2s"), nullptr);
  EXPECT_NE(text_record("1s ago"), nullptr);
  std::size_t dashes = 0, dots = 0;
  for (const auto& r : kit_recorded()) {
    if (r.kind == DrawKind::text && r.text == "\xE2\x80\x94") ++dashes;
    if (r.kind == DrawKind::circle && r.color == s.colour) ++dots;
  }
  EXPECT_EQ(dashes, 2u);  // the legend's and the tip's
  EXPECT_EQ(dots, 0u);    // no dot where there is no value
  // A finite sample gets its dot and its value.
  values[1] = 2;
  ui.frame(draw);
  ui.frame(draw);
  EXPECT_NE(text_record("1s ago"), nullptr);
  EXPECT_NE(text_record("2"), nullptr);
}

TEST(TreeFrames, MoreAndLinkTakeThePointerFromTheRow) {
  HeadlessUi ui;
  TreeRow row;
  row.label = "Pump station";
  row.more = true;
  row.link = "Browse";
  TreeRowResponse out;
  auto body = [&] { host({20, 20}, {400, 100}, "host", [&] { out = tree_show(ImGui::GetID("row"), row); }); };
  ui.frame(body);
  // The "more" button: 20 pt square, 8 pt from the row's right end.
  ImVec2 more{20 + 400 - 18, 20 + 12};
  ui.move(more);
  ui.frame(body);
  ui.frame(body);
  ASSERT_TRUE(out.more.has_value());
  EXPECT_TRUE(out.more->hovered);
  EXPECT_TRUE(out.row.hovered);
  ui.press();
  ui.frame(body);
  ui.release();
  ui.frame(body);
  EXPECT_TRUE(out.more->clicked);
  EXPECT_FALSE(out.row.clicked);
  // The link sits left of the "more" button.
  ASSERT_TRUE(out.link.has_value());
  ImVec2 link = out.link->rect.GetCenter();
  ui.move(link);
  ui.frame(body);
  ui.frame(body);
  EXPECT_TRUE(out.link->hovered);
  ui.press();
  ui.frame(body);
  ui.release();
  ui.frame(body);
  EXPECT_TRUE(out.link->clicked);
  EXPECT_FALSE(out.row.clicked);
}

// A text the rich grid's painters cut shows whole in the tooltip once the pointer rests on its
// cell; a text that fits shows none; a cell whose painter gives its own tooltip keeps that one
// alone.
TEST(RichGridFrames, ACutCellShowsItsWholeTextOnceInTheTooltip) {
  const std::string whole = "18,446,744,073,709,551,615";
  struct Case {
    const char* name;
    std::string text;
    bool own_tooltip;
    std::size_t tooltips;  // tooltip boxes drawn
  };
  const Case cases[] = {
      {"cut", whole, false, 1},
      {"fits", "215", false, 0},
      {"cut, with the painter's own tooltip", whole, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessUi ui;
    const std::vector<GridColumn> cols{{std::nullopt, "value", 100, true, false}};
    auto body = [&] {
      host({0, 0}, {400, 200}, "grid", [&] {
        RichGrid g;
        g.id = ImGui::GetID("cut-grid");
        g.columns = cols;
        g.row_count = 1;
        g.cell_painter = [&](const GridCellCtx& cell) {
          grid_cell_text(cell, c.text, monospace(12.5f), palette_dark()[Role::text]);
          if (c.own_tooltip) {
            Response anchor;
            anchor.id = cell.id;
            anchor.rect = cell.rect;
            anchor.hovered = ImGui::IsMouseHoveringRect(cell.rect.Min, cell.rect.Max);
            kit_hover_tooltip(anchor, c.text);
          }
        };
        g.show();
      });
    };
    ui.move({50, 30 + 12});  // the body's first row
    ui.frame(body);
    ui.frame(body);
    ui.advance(1.0);  // the pointer rests past the tooltip's delay
    for (int i = 0; i < 3; ++i) ui.frame(body);
    std::size_t boxes = 0, whole_texts = 0;
    for (const auto& r : kit_recorded()) {
      // The tooltip's box: the surface fill with its corner radius 6 (the header's is square).
      if (r.kind == DrawKind::fill && r.color == palette_dark()[Role::surface] && r.rounding == 6) ++boxes;
      if (r.kind == DrawKind::text && r.text == c.text) ++whole_texts;
    }
    EXPECT_EQ(boxes, c.tooltips);
    // The whole text: in the tooltip where the cell cut it, in the cell where it fits.
    EXPECT_EQ(whole_texts, 1u);
  }
}
