// Headless frames of the map editor's Table tab: the cells and side panel drawn from the map,
// a text cell edited and committed, a choice picked from its list, Ctrl+D, and the empty state.
#include <gtest/gtest.h>
#include <GLFW/glfw3.h>

#include "registers.hpp"
#include "view_frames.hpp"

#include "views/map/field_edit.hpp"
#include "views/map/table_cells.hpp"
#include "views/map/table_tab.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"

namespace mb::ui {
namespace {

using test::reg;

using test::shows;

// Drives the map editor's table tab as a user would and checks both what was painted and what
// changed in the editor state. The fixture holds a map of two registers, "setpoint" at index 0 and
// "flow" at index 1, and one connection whose unit 1 uses that map's file. Each frame draws the
// tab over the same editor and notice, so a click or key in one frame shows its effect in the
// state or in a later frame. Tests draw two frames before looking for a text, because clicks are
// aimed at where the last frame painted it.
struct Fixture : test::ViewFrames {
  MapEditorState editor;
  NoticeSlot notice;

  Fixture() {
    engine::ConnectionState c;
    c.profile.id = "plc";
    engine::DeviceProfile d;
    d.unit = 1;
    d.map_file = "bench.mbmap.json";
    c.profile.devices.push_back(d);
    model.connections.push_back(std::move(c));
    model.version = 1;
    editor.file_name = "bench.mbmap.json";
    DeviceMap map;
    auto setpoint = reg("setpoint", 20, DataTypeKind::I16);
    setpoint.scale = Scale::mul(0.1);
    setpoint.unit = "C";
    setpoint.label = "Setpoint";
    setpoint.writable = true;
    map.registers.push_back(setpoint);
    map.registers.push_back(reg("flow", 100, DataTypeKind::F32));
    editor.map = std::move(map);
    // The longest address text is worked out again for each frame, as a test may change the
    // registers between frames; without a map it is empty.
    draw = [this](ModbusViewContext& ctx) {
      const std::string longest = editor.map ? longest_address_text(editor.map->registers, ctx.notation) : "";
      map_register_table_tab(ctx, editor, notice, longest, nullptr);
    };
  }
  // With a cell's editor open: lets it take the focus, presses `before` (0 for none), types
  // the text and commits it with Enter.
  void type_and_commit(std::string_view text, int before = 0) {
    frame();
    frame();
    if (before) {
      ui.key(before);
      frame();
    }
    type(text);
    // type() draws a frame of its own, so the field has taken the characters before Enter commits
    // them.
    ui.key(GLFW_KEY_ENTER);
    frame();
    frame();
  }
};

TEST(MapTableFrames, CellsAndTheSidePanel) {
  Fixture f;
  f.frame();
  f.frame();
  for (std::string_view text : {"address", "sentinel", "setpoint", "×0.1", "int16", "float32", "rw", "Used by",
                                "1 device", "plc · unit 1", "Select a register to see its fields."})
    EXPECT_TRUE(shows(text)) << text;
  f.click("setpoint");
  // The selection is an index into the map's registers, and 0 is setpoint.
  EXPECT_EQ(f.editor.selected, std::optional<std::size_t>(0));
  f.frame();
  EXPECT_NE(vantry::kit_find_text("address"), nullptr);
  EXPECT_NE(vantry::kit_find_text("20"), nullptr);  // the panel's address row
  EXPECT_EQ(vantry::kit_find_text("Select a register to see its fields."), nullptr);
}

TEST(MapTableFrames, ATextCellIsEditedAndCommittedWithEnter) {
  Fixture f;
  f.frame();
  f.frame();
  f.click("C");  // the unit cell of setpoint
  // An open editor is known by its row and column; the row is empty again once the edit is
  // committed, which the test checks after Enter.
  ASSERT_EQ(f.editor.cell_edit.row, std::optional<std::size_t>(0));
  EXPECT_EQ(f.editor.cell_edit.column, static_cast<std::uint8_t>(MapColumn::Unit));
  f.type_and_commit("degC");
  EXPECT_FALSE(f.editor.cell_edit.row);
  EXPECT_EQ(f.editor.map->registers[0].unit, "degC");
  EXPECT_TRUE(f.editor.dirty);
}

TEST(MapTableFrames, AChoiceIsPickedFromItsListAndCtrlDDuplicates) {
  Fixture f;
  f.frame();
  f.frame();
  const auto* kinds = vantry::kit_find_text("holding");
  ASSERT_NE(kinds, nullptr);
  // Both registers are holding ones and the click lands on the first, setpoint, so the change is
  // expected in registers[0].
  f.click("holding");
  f.frame();
  f.click("input");
  EXPECT_EQ(f.editor.map->registers[0].kind, RegisterKind::Input);
  EXPECT_TRUE(f.editor.dirty);
  EXPECT_EQ(f.editor.selected, std::optional<std::size_t>(0));
  // Ctrl+D needs a selected row, which picking the choice has left at 0. The copy brings the two
  // registers to three.
  f.ui.key(GLFW_KEY_D, GLFW_MOD_CONTROL);
  f.frame();
  f.frame();
  EXPECT_EQ(f.editor.map->registers.size(), 3u);
}

TEST(MapTableFrames, DeleteAndBackspaceWithoutCtrlDeleteTheSelectedRegister) {
  Fixture f;
  f.frame();
  f.frame();
  const std::size_t before = f.editor.map->registers.size();
  // The cases count down to before - 2, which would wrap round as an unsigned number if the map
  // held fewer than two registers.
  ASSERT_GE(before, 2u);
  // Set once for all cases, so the selection has to pass to a remaining register after the first
  // deletion or the last Backspace would delete nothing.
  f.editor.selected = 0;
  struct Case {
    int key, mods;
    std::size_t left;
  };
  // The cases run on one map and build on each other: from 2 registers, both Ctrl presses leave 2,
  // Shift+Delete leaves 1 and plain Backspace leaves 0. Reordering them changes the expected
  // counts.
  for (const Case c : {Case{GLFW_KEY_DELETE, GLFW_MOD_CONTROL, before}, Case{GLFW_KEY_BACKSPACE, GLFW_MOD_CONTROL, before},
                       Case{GLFW_KEY_DELETE, GLFW_MOD_SHIFT, before - 1}, Case{GLFW_KEY_BACKSPACE, 0, before - 2}}) {
    f.ui.key(c.key, c.mods);
    f.frame();
    EXPECT_EQ(f.editor.map->registers.size(), c.left) << c.key << " with " << c.mods;
  }
}

// A secondary click on a row opens its menu as the kit's menus are drawn: a panel with the
// theme's shadow around the menu's entries, filled and edged.
TEST(MapTableFrames, TheRowMenuHasTheThemesShadow) {
  Fixture f;
  f.frame();
  f.frame();
  // Button 1 is the right mouse button in ImGui.
  f.ui.click(f.at("setpoint"), f.body(), 1);
  f.frame();
  f.frame();
  const vantry::DrawRecord* entry = vantry::kit_find_text("Duplicate");
  ASSERT_NE(entry, nullptr) << "the row menu did not open";
  // True for a shape that reaches past the entry on all four sides, so a highlight or edge that
  // only touches the entry's bounds does not pass for the panel.
  const auto around = [&](const vantry::DrawRecord& r) {
    return r.min.x < entry->min.x && r.max.x > entry->max.x && r.min.y < entry->min.y && r.max.y > entry->max.y;
  };
  bool shadow = false, fill = false;
  for (const auto& r : vantry::kit_recorded()) {
    if (r.kind == vantry::DrawKind::shadow && around(r)) shadow = true;
    if (r.kind == vantry::DrawKind::fill && around(r)) fill = true;
  }
  EXPECT_TRUE(shadow);
  EXPECT_TRUE(fill);
  EXPECT_EQ(f.editor.selected, std::optional<std::size_t>(0)) << "the row the menu acts on is selected";
}

TEST(MapTableFrames, AnEmptyMapOffersItsFirstRegister) {
  Fixture f;
  // Empties the register list but keeps the map itself, since the state under test is a map
  // without registers and not a missing map.
  f.editor.map->registers.clear();
  f.frame();
  f.frame();
  const vantry::DrawRecord* title = vantry::kit_find_text("No registers yet");
  ASSERT_NE(title, nullptr);
  // The button stands centred under the title, as the texts are.
  const float centre = (title->min.x + title->max.x) / 2;
  const vantry::DrawRecord* button = nullptr;
  const vantry::DrawRecord* label = vantry::kit_find_text("Add register");
  ASSERT_NE(label, nullptr);
  // The button has no text record of its own shape, so it is found as a filled or stroked box
  // around its label. The limit of 300 keeps out the wide backgrounds that enclose the label too.
  for (const auto& r : vantry::kit_recorded()) {
    if ((r.kind == vantry::DrawKind::fill || r.kind == vantry::DrawKind::stroke) && r.min.x < label->min.x && r.max.x > label->max.x && r.min.y <= label->min.y &&
        r.max.y >= label->max.y && r.max.x - r.min.x < 300)
      button = &r;
  }
  ASSERT_NE(button, nullptr);
  // One pixel of tolerance leaves room for positions being rounded.
  EXPECT_NEAR((button->min.x + button->max.x) / 2, centre, 1.0f);
  f.click("Add register");
  EXPECT_EQ(f.editor.map->registers.size(), 1u);
}

}  // namespace
}  // namespace mb::ui

namespace mb::ui {
namespace {

TEST(MapTableFrames, ALongTextIsEditedWhole) {
  Fixture f;
  // Far longer than its column can show, so painting and editing have to treat the text
  // differently.
  const std::string label(600, 'L');
  f.editor.map->registers[1].label = label;
  f.frame();
  f.frame();
  const vantry::DrawRecord* cell = nullptr;
  // Searched by its first letters because the painted text may be shorter than the label; the
  // click then uses the text exactly as painted.
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text.starts_with("LLLL")) cell = &r;
  ASSERT_NE(cell, nullptr);
  f.click(cell->text);
  ASSERT_EQ(f.editor.cell_edit.row, std::optional<std::size_t>(1));
  EXPECT_EQ(f.editor.cell_edit.column, static_cast<std::uint8_t>(MapColumn::Label));
  // End puts the caret behind the last character, so "x" is appended to the label and does not
  // replace it.
  f.type_and_commit("x", GLFW_KEY_END);
  EXPECT_FALSE(f.editor.cell_edit.row);
  EXPECT_EQ(f.editor.map->registers[1].label, label + "x") << "nothing of the text is cut off";
}

}  // namespace
}  // namespace mb::ui
