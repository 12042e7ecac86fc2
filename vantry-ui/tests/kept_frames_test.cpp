// Drawing kept from one frame to the next, in headless frames: a retained block put back is
// the frame it drew, vertex for vertex and record for record, and it is drawn again whenever
// what it shows, its place, the pointer or the keyboard may change it; a grid's kept cell
// layouts paint what laying the cells out again paints, and a changed cell is laid out anew.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <GLFW/glfw3.h>
#include <fmt/format.h>
#include <imgui_internal.h>

#include "vantry/buttons.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"
#include "vantry/repaint.hpp"
#include "vantry/retained.hpp"
#include "vantry/rows.hpp"
#include "vantry/styled_grid.hpp"

using namespace vantry;

namespace {

// What the frame's lists hold, vertex by vertex.
struct Drawn {
  std::vector<std::vector<float>> vertices;
  std::vector<std::vector<unsigned>> indices;
  bool operator==(const Drawn&) const = default;
};

Drawn drawn() {
  Drawn d;
  ImDrawData* data = ImGui::GetDrawData();
  for (int i = 0; data && i < data->CmdListsCount; ++i) {
    const ImDrawList* list = data->CmdLists[i];
    std::vector<float> v;
    for (const ImDrawVert& x : list->VtxBuffer)
      v.insert(v.end(), {x.pos.x, x.pos.y, x.uv.x, x.uv.y, static_cast<float>(x.col)});
    std::vector<unsigned> idx;
    for (const ImDrawCmd& c : list->CmdBuffer) {
      for (unsigned e = 0; e < c.ElemCount; ++e)
        idx.push_back(c.VtxOffset + list->IdxBuffer[static_cast<int>(c.IdxOffset + e)]);
    }
    d.vertices.push_back(std::move(v));
    d.indices.push_back(std::move(idx));
  }
  return d;
}

std::vector<std::string> texts() {
  std::vector<std::string> out;
  for (const auto& r : kit_recorded()) {
    if (r.kind == DrawKind::text) out.push_back(r.text);
  }
  return out;
}

// A recorded text holding `text` (a row's parts are recorded as one text).
bool has_text(std::string_view text) {
  for (const auto& t : texts()) {
    if (t.find(text) != std::string::npos) return true;
  }
  return false;
}

bool has_focus_ring() {
  for (const auto& r : kit_recorded()) {
    if (r.kind == DrawKind::focus) return true;
  }
  return false;
}

// A block of the kinds a panel holds: a section bar, a parameter row that marks the hovered
// row, wrapped text and a button; then a text after it, laid out where the block left off.
struct Panel {
  RetainedBlock block;
  std::string value = "41.5 \u00B0C";
  std::uint64_t key = 1;
  bool clicked = false;
  std::function<void()> extra;

  void draw() {
    ImGui::Dummy({0, 10});
    block.show(key, [&] {
      kit_section_bar("Decode", std::string_view("two words"), false);
      kit_param_row(0, "value", value, kit_theme()[Role::text], std::nullopt);
      KitButton b;
      b.label = "Apply";
      clicked = kit_button(b).clicked || clicked;
      if (extra) extra();
    });
    kit_param_row(0, "after", "the block", kit_theme()[Role::text], std::nullopt);
  }
};

TEST(RetainedBlock, PutBackIsTheFrameItDrewVertexForVertex) {
  HeadlessUi ui({800, 600});
  Panel panel;
  for (int i = 0; i < 3; ++i) ui.frame([&] { panel.draw(); });
  EXPECT_TRUE(panel.block.put_back()) << "nothing changed since the frame before";
  panel.block.forget();
  ui.frame([&] { panel.draw(); });
  ASSERT_FALSE(panel.block.put_back());
  const Drawn first = drawn();
  const std::vector<DrawRecord> records = kit_recorded();
  ui.frame([&] { panel.draw(); });
  EXPECT_TRUE(panel.block.put_back());
  EXPECT_EQ(drawn(), first);
  ASSERT_EQ(kit_recorded().size(), records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(kit_recorded()[i].text, records[i].text);
    EXPECT_EQ(kit_recorded()[i].min.y, records[i].min.y) << "the text after the block stays where it was";
  }
}

TEST(RetainedBlock, DrawnAgainWhenWhatItShowsOrWhereItStandsChanges) {
  struct Case {
    const char* name;
    std::uint64_t key;
    const char* value;
    float offset;
  };
  const std::vector<Case> cases = {
      {"a new key with a new value", 2, "42.0 \u00B0C", 0},
      {"the same key in another place", 1, "41.5 \u00B0C", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessUi ui({800, 600});
    Panel panel;
    float offset = 0;
    const auto frame = [&] {
      ui.frame([&] {
        ImGui::Dummy({0, offset});
        panel.draw();
      });
    };
    for (int i = 0; i < 3; ++i) frame();
    ASSERT_TRUE(panel.block.put_back());
    panel.key = c.key;
    panel.value = c.value;
    offset = c.offset;
    frame();
    EXPECT_FALSE(panel.block.put_back());
    EXPECT_TRUE(has_text(c.value));
    frame();
    EXPECT_TRUE(panel.block.put_back()) << "kept again as it now stands";
    EXPECT_TRUE(has_text(c.value));
  }
}

TEST(RetainedBlock, ThePointerOnTheBlockDrawsItAndItsClicksLand) {
  HeadlessUi ui({800, 600});
  Panel panel;
  for (int i = 0; i < 3; ++i) ui.frame([&] { panel.draw(); });
  ASSERT_TRUE(panel.block.put_back());
  // The parameter row marks the hovered row: the pointer on it must show the mark.
  ImVec2 row{}, button{};
  for (const auto& r : kit_recorded()) {
    if (r.kind == DrawKind::text && r.text.starts_with("value:")) row = {r.min.x + 2, (r.min.y + r.max.y) / 2};
    if (r.kind == DrawKind::text && r.text == "Apply") button = {(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2};
  }
  const Drawn away = drawn();
  ui.move(row);
  ui.frame([&] { panel.draw(); });
  ui.frame([&] { panel.draw(); });
  EXPECT_FALSE(panel.block.put_back());
  EXPECT_NE(drawn(), away) << "the hovered row's mark is drawn";
  ui.click(button, [&] { panel.draw(); });
  EXPECT_TRUE(panel.clicked);
  // Off the block again: the frame that follows draws it without the marks, the next puts that back.
  ui.move({790, 590});
  ui.frame([&] { panel.draw(); });
  ui.frame([&] { panel.draw(); });
  EXPECT_FALSE(panel.block.put_back()) << "drawn under the pointer, so not kept";
  ui.frame([&] { panel.draw(); });
  EXPECT_TRUE(panel.block.put_back());
  EXPECT_EQ(drawn(), away);
}

TEST(RetainedBlock, TabReachesTheButtonOfAPutBackBlock) {
  HeadlessUi ui({800, 600});
  Panel panel;
  for (int i = 0; i < 3; ++i) ui.frame([&] { panel.draw(); });
  ASSERT_TRUE(panel.block.put_back());
  // The block's Tab stops are the ones it had when drawn: the parameter rows take none, the
  // button is the first.
  ui.key(GLFW_KEY_TAB);
  ui.frame([&] { panel.draw(); });
  ui.frame([&] { panel.draw(); });
  EXPECT_FALSE(panel.block.put_back()) << "the focused button is drawn with its ring";
  EXPECT_TRUE(has_focus_ring());
  ui.key(GLFW_KEY_ENTER);
  ui.frame([&] { panel.draw(); });
  EXPECT_TRUE(panel.clicked) << "Enter on the Tab-focused button presses it";
}

TEST(RetainedBlock, ABlockThatAnimatesOrOpensAWindowIsNeverKept) {
  struct Case {
    const char* name;
    std::function<void()> extra;
  };
  const std::vector<Case> cases = {
      {"asks for a repaint", [] { kit_request_repaint_after(0.5); }},
      {"opens a child window",
       [] {
         ImGui::BeginChild("inner", {100, 40});
         ImGui::EndChild();
       }},
      {"paints on the foreground",
       [] {
         ImGui::GetForegroundDrawList()->AddLine({0, 0}, {10, 10}, 0xFFFFFFFF);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessUi ui({800, 600});
    Panel panel;
    panel.extra = c.extra;
    for (int i = 0; i < 4; ++i) {
      ui.frame([&] { panel.draw(); });
      EXPECT_FALSE(panel.block.put_back());
    }
  }
}

// ---- kept grid layouts ----

struct GridCase {
  std::vector<std::string> texts;
  Color colour = rgb(0xDFE1E5);
  CellFace face = CellFace::monospace;
  GridLayouts* layouts = nullptr;

  void draw() {
    static const std::vector<GridColumn> cols = {{std::nullopt, "a", 120, false, false},
                                                 {std::nullopt, "b", 200, true, true}};
    StyledGrid grid;
    grid.id = ImGui::GetID("##kept");
    grid.columns = cols;
    grid.row_count = texts.size();
    grid.theme = palette_dark();
    grid.layouts = layouts;
    grid.cell_style = [&](CellStyle& cell) {
      cell.text = cell.column == 0 ? fmt::format("{}", cell.row) : texts[cell.row];
      cell.suffix = cell.column == 1 ? " kPa" : "";
      cell.text_colour = colour;
      cell.face = face;
    };
    (void)grid.show();
  }
};

TEST(GridLayouts, KeptCellsPaintWhatLayingThemOutAgainPaints) {
  HeadlessUi ui({600, 400});
  GridCase grid;
  for (int i = 0; i < 200; ++i) grid.texts.push_back(fmt::format("value {}", i * 37));
  grid.texts[3] = std::string(80, 'w');  // cut with an ellipsis in its column
  for (int i = 0; i < 3; ++i) ui.frame([&] { grid.draw(); });
  const Drawn fresh = drawn();
  GridLayouts layouts;
  grid.layouts = &layouts;
  ui.frame([&] { grid.draw(); });
  EXPECT_EQ(drawn(), fresh);
  EXPECT_GT(layouts.size(), 0u);
  ui.frame([&] { grid.draw(); });
  EXPECT_EQ(drawn(), fresh) << "painted from the kept layouts";

  // A changed text, colour or room is laid out again.
  grid.texts[2] = "changed";
  ui.frame([&] { grid.draw(); });
  EXPECT_TRUE(has_text("changed"));
  grid.colour = rgb(0xFF0000);
  ui.frame([&] { grid.draw(); });
  bool red = false;
  for (const auto& r : kit_recorded())
    red = red || (r.kind == DrawKind::text && r.text.starts_with("changed") && r.color == rgb(0xFF0000));
  EXPECT_TRUE(red);
}

// Each face draws its font and size, and a cell whose face changed is laid out again.
TEST(GridLayouts, EachFaceDrawsItsFont) {
  HeadlessUi ui({600, 400});
  GridCase grid;
  grid.texts = {"alpha"};
  GridLayouts layouts;
  grid.layouts = &layouts;
  for (const auto& [face, font] : {std::pair{CellFace::monospace, monospace(12.5f)},
                                   std::pair{CellFace::mono_medium, kit_font_mono_medium(12.5f)},
                                   std::pair{CellFace::proportional, proportional(13)},
                                   std::pair{CellFace::monospace, monospace(12.5f)}}) {
    grid.face = face;
    ui.frame([&] { grid.draw(); });
    const DrawRecord* cell = nullptr;
    for (const auto& r : kit_recorded()) {
      if (r.kind == DrawKind::text && r.text.starts_with("alpha")) cell = &r;
    }
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->font, font) << static_cast<int>(face);
  }
}

// A cell in a script the kit's faces lack is first laid out with the missing-glyph box; once its
// glyphs are baked, the kept layout is measured again with theirs.
TEST(GridLayouts, ACellIsLaidOutAgainOnceItsGlyphsAreBaked) {
  HeadlessUi ui({600, 400});
  GridCase grid;
  grid.texts = {"\xE6\xB8\xA9\xE5\xBA\xA6\xE6\xB9\xBF\xE5\xBA\xA6"};  // 温度湿度
  grid.face = CellFace::proportional;
  GridLayouts layouts;
  grid.layouts = &layouts;
  auto cell_width = [&] {
    for (const auto& r : kit_recorded())
      if (r.kind == DrawKind::text && r.text.starts_with(grid.texts[0])) return r.max.x - r.min.x;
    return -1.0f;
  };
  ui.frame([&] { grid.draw(); });
  const float boxed = cell_width();
  ui.frame([&] { grid.draw(); });
  const float kept = cell_width();
  grid.layouts = nullptr;
  ui.frame([&] { grid.draw(); });
  const float fresh = cell_width();
  ASSERT_GT(boxed, 0);
  EXPECT_NE(boxed, fresh);
  EXPECT_EQ(kept, fresh);
}

TEST(GridLayouts, ScrollingAFarGridKeepsABoundedNumberOfCells) {
  HeadlessUi ui({600, 400});
  GridCase grid;
  for (int i = 0; i < 20000; ++i) grid.texts.push_back(fmt::format("value {}", i));
  GridLayouts layouts;
  grid.layouts = &layouts;
  for (int step = 0; step < 300; ++step) {
    ui.frame([&] {
      if (ImGuiWindow* body = grid_body_window(ImGui::GetID("##kept"))) ImGui::SetScrollY(body, step * 1500.0f);
      grid.draw();
    });
  }
  EXPECT_LE(layouts.size(), 4096u + 200u);
}

}  // namespace
