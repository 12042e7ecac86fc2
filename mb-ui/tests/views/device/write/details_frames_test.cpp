// Headless frames of the register tables with their inspector: a double click on a value opens
// the write dialog only where the register may be written, Enter in the write editor asks once,
// the fixture opens the dialog, Escape and Tab leave the write editor's field without asking and
// Space on "Write…" asks, a switch still waiting for its coil ignores clicks, and the address
// notations, the coil switch and the write editor's rows keep to their rows and frame.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <GLFW/glfw3.h>

#include "mb/frame.hpp"
#include "views/device/device_view.hpp"
#include "views/map/map_tab.hpp"
#include "views/tab_links.hpp"
#include "views/views.hpp"
#include "views/common/workspace.hpp"
#include "vantry/detail_panel.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/record.hpp"
#include "vantry/repaint.hpp"
#include "../bench_device_frames.hpp"

namespace mb::ui {
namespace {

struct Fixture : test::BenchFrames {
  DeviceViewState state;
  std::uint64_t counter = 0;
  std::vector<RegisterWriteState> opened;

  explicit Fixture(RegisterKind kind = RegisterKind::Holding) : BenchFrames({1280, 800}) {
    auto c = test::bench_plc();
    auto map = std::make_shared<DeviceMap>();
    const char* names[] = {"temp_room", "setpoint", "limit"};
    for (std::uint16_t a = 0; a < 3; ++a) {
      MapRegister r;
      r.address = static_cast<std::uint16_t>(10 * a);
      r.name = names[a];
      r.kind = kind;
      r.type = DataType::of(kind == RegisterKind::Coil ? DataTypeKind::Bool : DataTypeKind::U16);
      r.writable = a > 0;
      map->registers.push_back(r);
    }
    auto d = test::bench_controller(map);
    for (std::uint16_t a = 0; a < 3; ++a) {
      d.readings.emplace_back(test::one_word(kind == RegisterKind::Coil ? 0 : static_cast<std::uint16_t>(211 + a), 1'000'000));
    }
    c.devices.push_back(std::move(d));
    show(std::move(c));
    state.connection = "plc";
    state.unit = 1;
  }
  std::function<void()> body() override {
    return [this] {
      auto ctx = context();
      mb_device_view(ctx, state);
      std::optional<RegisterWriteState> open;
      if (state.page) take_device_page_asks(*state.page, state.connection, state.unit, counter, commands, open);
      if (open) opened.push_back(std::move(*open));
    };
  }
  // The centre of the value cell of a row: the last grid cell with that text, right of the
  // raw decimal cell that shows the same number for an unscaled register.
  std::optional<ImVec2> value_cell(std::string_view text) {
    std::optional<ImVec2> at;
    for (const auto& r : vantry::kit_recorded()) {
      if (r.kind == vantry::DrawKind::text && r.text == text && r.role == "cell") at = test::centre(r);
    }
    return at;
  }
  // After the key or click given before: the write dialog opens once for the register with
  // the field's text, and nothing reaches the engine.
  void expect_one_ask(std::string_view text, std::uint64_t index) {
    frame();
    frame();
    frame();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].value_text, text);
    EXPECT_EQ(opened[0].register_index, index);
    EXPECT_TRUE(commands.empty());
  }
  // The register selected and its write field holding `text` as if typed.
  void select_with_text(std::uint64_t index, std::string text) {
    state.initial_selection = index;
    frame();
    frame();
    state.page->value_edit_texts[index] = std::move(text);
    state.page->edited_registers.insert(index);
    frame();
  }
  void double_click(ImVec2 at) {
    ui.click(at, body());
    ui.click(at, body());
    frame();
  }
};

TEST(InspectorFrames, DoubleClickOnAValueOpensTheWriteDialog) {
  Fixture f;
  f.frame();
  f.frame();
  const auto at = f.value_cell("212");
  ASSERT_TRUE(at.has_value());
  f.double_click(*at);
  ASSERT_EQ(f.opened.size(), 1u);
  EXPECT_EQ(f.opened[0].register_index, 1u);
  EXPECT_EQ(f.opened[0].value_text, "212");
  EXPECT_FALSE(f.opened[0].request.has_value());
  EXPECT_TRUE(f.commands.empty()) << "opening the dialog sends nothing";

  // The register that is not writable opens nothing.
  const auto ro = f.value_cell("211");
  ASSERT_TRUE(ro.has_value());
  f.double_click(*ro);
  EXPECT_EQ(f.opened.size(), 1u);

  // A typed text of blanks only is no value: the dialog starts from the reading.
  f.state.page->value_edit_texts[1] = " \t ";
  f.double_click(*at);
  ASSERT_EQ(f.opened.size(), 2u);
  EXPECT_EQ(f.opened[1].value_text, "212");
}

TEST(InspectorFrames, NothingOpensOnAReadOnlyConnection) {
  Fixture f;
  f.model.connections[0].profile.read_only = true;
  f.frame();
  f.frame();
  EXPECT_NE(vantry::kit_find_text("Read with FC03"), nullptr);
  const auto at = f.centre_of("212");
  ASSERT_TRUE(at.has_value());
  f.double_click(*at);
  EXPECT_TRUE(f.opened.empty());
}

// The notices why a register is not written here stand in a rounded box of the panel colour,
// 12 pt inside the inspector's sides, their button inside the box under the text.
TEST(InspectorFrames, WriteNoticesStandInTheirBox) {
  const auto box_around = [](const vantry::DrawRecord& text) -> const vantry::DrawRecord* {
    for (const auto& d : vantry::kit_recorded()) {
      if (d.kind == vantry::DrawKind::fill && d.rounding == 6 && d.min.x < text.min.x && d.max.x > text.max.x &&
          d.min.y < text.min.y && d.max.y > text.max.y) {
        return &d;
      }
    }
    return nullptr;
  };
  {
    Fixture f;
    f.model.connections[0].profile.read_only = true;
    f.state.initial_selection = 1;
    f.frame();
    f.frame();
    const vantry::DrawRecord* text = nullptr;
    for (const auto& d : vantry::kit_recorded()) {
      if (d.kind == vantry::DrawKind::text && d.text.starts_with("Bench PLC is read-only.")) text = &d;
    }
    ASSERT_NE(text, nullptr);
    const auto* box = box_around(*text);
    ASSERT_NE(box, nullptr) << "the read-only connection's notice is boxed";
    const auto* title = vantry::kit_find_text("Register");
    ASSERT_NE(title, nullptr);
    EXPECT_NEAR(box->min.x, title->min.x, 1.0f) << "12 pt inside the panel, as the title";
  }
  {
    Fixture f;  // row 0 is a holding register its map makes read-only
    f.frame();
    f.frame();
    const auto* open = vantry::kit_find_text("Open in map");
    ASSERT_NE(open, nullptr);
    const auto* box = box_around(*open);
    ASSERT_NE(box, nullptr) << "the button is inside the box";
    const auto* lock = vantry::kit_find_text(vantry::icon_glyph("lock").view());
    ASSERT_NE(lock, nullptr);
    EXPECT_LT(lock->max.y, open->min.y);
    EXPECT_EQ(box_around(*lock), box);
  }
}

TEST(InspectorFrames, WriteStandsAtTheRightEndOfItsRow) {
  Fixture f;
  f.state.initial_selection = 1;  // setpoint, writable
  f.frame();
  f.frame();
  const float right = 1280 - ImGui::GetStyle().WindowPadding.x;
  const auto* label = vantry::kit_find_text("Write\u2026");
  ASSERT_NE(label, nullptr);
  const vantry::DrawRecord* button = nullptr;
  for (const auto& d : vantry::kit_recorded()) {
    if (d.kind == vantry::DrawKind::fill && d.min.x < label->min.x && d.max.x > label->max.x && d.min.y <= label->min.y &&
        d.max.y >= label->max.y && d.max.x - d.min.x < 200) {
      button = &d;
    }
  }
  ASSERT_NE(button, nullptr);
  EXPECT_LE(button->max.x, right - 12 + 0.5f);
  EXPECT_GT(button->max.x, right - 12 - 16) << "12 pt from the panel's right side, a scroll bar's width at most";
}

TEST(InspectorFrames, TheMapsByteOrderWearsItsBadgeAndTheTitlesAreFaint) {
  Fixture f;
  auto& d = f.model.connections[0].devices[0];
  auto map = std::make_shared<DeviceMap>(*d.map);
  map->registers[1].type = DataType::of(DataTypeKind::F32);
  d.map = map;
  engine::Reading r = test::one_word(0x4120, 1'000'000);
  r.count = 2;
  d.readings[1] = r;
  f.state.initial_selection = 1;
  f.frame();
  f.frame();
  const auto* abcd = vantry::kit_find_text("ABCD");
  ASSERT_NE(abcd, nullptr) << "the order's name alone";
  const vantry::DrawRecord* badge = nullptr;
  for (const auto& rec : vantry::kit_recorded()) {
    if (rec.kind == vantry::DrawKind::text && rec.text == "map" && rec.min.x > abcd->max.x &&
        rec.min.y < abcd->max.y && rec.max.y > abcd->min.y) {
      badge = &rec;
    }
  }
  ASSERT_NE(badge, nullptr);
  bool filled = false;
  for (const auto& rec : vantry::kit_recorded()) {
    if (rec.kind == vantry::DrawKind::fill && rec.rounding == 3 && rec.min.x < badge->min.x && rec.max.x > badge->max.x) {
      filled = true;
      EXPECT_NEAR(rec.min.x - abcd->max.x, 6, 1);
    }
  }
  EXPECT_TRUE(filled) << "the badge's rounded fill";
  const auto faint = vantry::palette_dark()[vantry::Role::text_faint];
  for (const char* title : {"order", "bytes", "value", "as uint32"}) {
    const auto* t = vantry::kit_find_text(title);
    ASSERT_NE(t, nullptr) << title;
    EXPECT_EQ(t->color, faint) << title;
  }
}

// A float64's byte orders in the narrowest inspector: every cell stays inside its column, a long
// reinterpreted integer cut with an ellipsis rather than drawn over the value beside it.
TEST(InspectorFrames, TheByteOrderCellsOfAFloat64KeepToTheirColumns) {
  for (const float width : {380.0f, 280.0f}) {
    SCOPED_TRACE(width);
    Fixture f;
    vantry::inspector_set_width(width);
    auto& d = f.model.connections[0].devices[0];
    auto map = std::make_shared<DeviceMap>(*d.map);
    map->registers[1].type = DataType::of(DataTypeKind::F64);
    d.map = map;
    engine::Reading r;
    const std::uint16_t pi[] = {0x4009, 0x21FB, 0x5444, 0x2D18};
    std::copy(std::begin(pi), std::end(pi), r.words.begin());
    r.count = 4;
    r.time_us = 1'000'000;
    d.readings[1] = r;
    f.state.initial_selection = 1;
    f.frame();
    f.frame();
    for (const char* order : {"ABCD", "CDAB", "BADC", "DCBA"}) {
      const vantry::DrawRecord* name = nullptr;
      for (const auto& rec : vantry::kit_recorded())
        if (!name && rec.kind == vantry::DrawKind::text && rec.text == order && rec.min.x > 880) name = &rec;
      ASSERT_NE(name, nullptr) << order;
      std::vector<const vantry::DrawRecord*> row;
      for (const auto& rec : vantry::kit_recorded()) {
        if (rec.kind != vantry::DrawKind::text || rec.text == "map" || rec.min.x < name->min.x) continue;
        if (std::abs((rec.min.y + rec.max.y) / 2 - (name->min.y + name->max.y) / 2) < 2) row.push_back(&rec);
      }
      std::sort(row.begin(), row.end(), [](auto* a, auto* b) { return a->min.x < b->min.x; });
      std::string texts;
      for (const auto* t : row) texts += "[" + t->text + "]";
      ASSERT_GE(row.size(), 4U) << order << " " << texts;
      for (std::size_t i = 1; i < row.size(); ++i) {
        EXPECT_LE(row[i - 1]->max.x, row[i]->min.x) << order << ": \"" << row[i - 1]->text << "\" over \"" << row[i]->text << "\"";
      }
    }
    vantry::inspector_set_width(380);
  }
}

// The "Map says" line under the byte orders: the order's name is its own text in the medium
// face and the muted colour, between the plain parts on their line; the rest goes on from the
// name and wraps below, in the default panel and the narrowest.
TEST(InspectorFrames, TheMapSaysLineNamesTheOrderInTheMediumFace) {
  for (const float width : {380.0f, 280.0f}) {
    Fixture f;
    vantry::inspector_set_width(width);
    auto& d = f.model.connections[0].devices[0];
    auto map = std::make_shared<DeviceMap>(*d.map);
    map->registers[1].type = DataType::of(DataTypeKind::F32);
    map->registers[1].order = WordOrder::CDAB;
    map->registers[1].label = "Flow Total";
    d.map = map;
    engine::Reading r = test::one_word(0x0000, 1'000'000);
    r.words[1] = 0x4120;
    r.count = 2;
    d.readings[1] = r;
    f.state.initial_selection = 1;
    f.frame();
    f.frame();
    const vantry::DrawRecord* lead = vantry::kit_find_text("Map says ");
    ASSERT_NE(lead, nullptr) << width;
    const vantry::DrawRecord* name = nullptr;
    const vantry::DrawRecord* rest = nullptr;
    for (const auto& rec : vantry::kit_recorded()) {
      if (rec.kind != vantry::DrawKind::text || rec.min.y < lead->min.y - 1) continue;
      if (rec.text == "CDAB" && std::abs(rec.min.y - lead->min.y) < 1) name = &rec;
      if (rec.text.starts_with(", word swap, low word first.")) rest = &rec;
    }
    ASSERT_NE(name, nullptr) << width;
    ASSERT_NE(rest, nullptr) << width;
    const auto& pal = vantry::palette_dark();
    EXPECT_EQ(name->font, vantry::kit_font_medium(11)) << width;
    EXPECT_EQ(name->color, pal[vantry::Role::text_muted]) << width;
    EXPECT_EQ(lead->font, vantry::proportional(11)) << width;
    EXPECT_EQ(lead->color, pal[vantry::Role::text_faint]) << width;
    EXPECT_EQ(rest->font, vantry::proportional(11)) << width;
    EXPECT_NEAR(name->min.x, lead->max.x, 0.5f) << width;
    EXPECT_NEAR(rest->min.y, name->min.y, 0.5f) << width << ": the rest starts on the name's line";
    EXPECT_GT(rest->max.x, name->max.x) << width;
    EXPECT_LT(rest->min.x, name->min.x) << width << ": and wraps under the line's start";
    std::string joined = rest->text;
    std::erase(joined, '\n');  // a wrapped row keeps the blank it broke after
    EXPECT_EQ(joined, ", word swap, low word first. Only one row reads a plausible flow total.") << width;
    vantry::inspector_set_width(380);
  }
}

// The Decode section's word table: the names in the proportional face, muted; the values in
// the monospace face; each row over its 1-pt band line.
TEST(InspectorFrames, TheWordTableNamesAreProportionalAndItsValuesMonospace) {
  Fixture f;
  f.state.initial_selection = 1;  // setpoint, uint16 212
  f.frame();
  f.frame();
  const auto& pal = vantry::palette_dark();
  const auto* name = vantry::kit_find_text("byte-swapped (BA)");
  const auto* value = vantry::kit_find_text("0xD400 = 54272");
  ASSERT_NE(name, nullptr);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(name->font, vantry::proportional(12));
  EXPECT_EQ(name->color, pal[vantry::Role::text_muted]);
  EXPECT_EQ(value->font, vantry::monospace(12));
  EXPECT_EQ(value->color, pal[vantry::Role::text]);
  EXPECT_NEAR((name->min.y + name->max.y) / 2, (value->min.y + value->max.y) / 2, 0.5f) << "one row";
}

// The decode line's pieces stand 6 pt apart: the line is as wide as its pieces and the gaps.
// The write editor's request frame: its bytes as pairs 6 pt apart, blanks between them (the
// line may wrap there and a copy keeps them apart), inside the panel.
TEST(InspectorFrames, TheWritePreviewsFrameKeepsItsBytesApart) {
  Fixture f;
  f.state.initial_selection = 1;  // setpoint, uint16 212 at holding 10, on Modbus TCP
  f.frame();
  f.frame();
  const auto* frame = vantry::kit_find_text("00 00 00 00 00 06 01 06 00 0A 00 D4");
  ASSERT_NE(frame, nullptr) << "the MBAP request, its pairs apart";
  const float pair = vantry::kit_layout_plain("00", vantry::monospace(11.5f), {}).size.x;
  EXPECT_NEAR(frame->max.x - frame->min.x, 12 * pair + 11 * 6, 0.05f);
  EXPECT_LE(frame->max.x, 1280 - ImGui::GetStyle().WindowPadding.x);
}

TEST(InspectorFrames, TheDecodeLinePiecesStandSixPointsApart) {
  Fixture f;
  f.state.initial_selection = 1;  // setpoint, uint16 212
  f.frame();
  f.frame();
  const auto* line = vantry::kit_find_text("0x00D4 \u2192 uint16 212");
  ASSERT_NE(line, nullptr);
  float pieces = 0;
  for (const char* piece : {"0x00D4", "\u2192", "uint16", "212"}) {
    pieces += vantry::kit_layout_plain(piece, vantry::monospace(12.5f), {}).size.x;
  }
  EXPECT_NEAR(line->max.x - line->min.x, pieces + 3 * 6, 0.01f);
  EXPECT_EQ(line->font, vantry::monospace(12.5f));
}

TEST(InspectorFrames, NotReadYetStandsSixPointsUnderTheAddresses) {
  Fixture f;
  f.model.connections[0].devices[0].readings[0].reset();
  f.frame();
  f.frame();
  const auto* pdu = vantry::kit_find_text("PDU");
  const auto* line = vantry::kit_find_text("Not read yet.");
  ASSERT_NE(pdu, nullptr);
  ASSERT_NE(line, nullptr);
  const float row_bottom = (pdu->min.y + pdu->max.y) / 2 - 11.5f + 22;
  EXPECT_NEAR(line->min.y - row_bottom, 6, 1.0f);
}

// "Open in map" on a register its map makes read-only opens the map editor on that register.
TEST(InspectorFrames, OpenInMapChoosesTheRegisterInTheEditor) {
  for (const RegisterKind kind : {RegisterKind::Holding, RegisterKind::Coil}) {
    Fixture f(kind);
    f.frame();
    f.frame();
    f.requests.clear();
    ASSERT_TRUE(f.click("Open in map")) << static_cast<int>(kind);
    const korv::request::OpenTab* open = nullptr;
    for (const auto& r : f.requests) {
      if (const auto* o = std::get_if<korv::request::OpenTab>(&r)) open = o;
    }
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->tab.item, std::optional<std::string>("bench.mbmap.json"));
    EXPECT_EQ(open->tab.extra, std::optional<std::string>("reg:0"));
    ViewState editor = MapViewState{"bench.mbmap.json", false, nullptr};
    apply_tab_extra(editor, *open->tab.extra);
    const auto& model = std::get<MapViewState>(editor).model;
    ASSERT_TRUE(model);
    EXPECT_EQ(model->editor.selected, std::optional<std::size_t>(0));
    EXPECT_EQ(model->editor.scroll_to, std::optional<std::size_t>(0));
  }
}

// In the narrowest inspector the preview's error wraps instead of running past the panel.
TEST(InspectorFrames, AWriteErrorWrapsInsideTheNarrowestPanel) {
  Fixture f;
  vantry::inspector_set_width(280);
  f.state.initial_selection = 1;  // setpoint, writable uint16
  f.frame();
  ASSERT_TRUE(f.state.page);
  f.state.page->value_edit_texts[1] = "700000000";
  f.state.page->edited_registers.insert(1);
  f.frame();
  f.frame();
  const float right = 1280 - ImGui::GetStyle().WindowPadding.x;
  bool seen = false;
  for (const auto& r : vantry::kit_recorded()) {
    if (r.kind != vantry::DrawKind::text || r.font.family != vantry::FontFamily::proportional) continue;
    if (r.text.find("700000000") == std::string::npos && r.text.find("uint16") == std::string::npos) continue;
    if (r.min.x < right - 280) continue;  // the grid's cells
    seen = true;
    EXPECT_LE(r.max.x, right - 12 + 0.5f) << r.text;
  }
  EXPECT_TRUE(seen);
  vantry::inspector_set_width(380);
}

TEST(InspectorFrames, TheFixtureOpensTheDialogOnce) {
  Fixture f;
  f.state.initial_selection = 2;
  f.state.write_once = 2;
  f.frame();
  f.frame();
  ASSERT_EQ(f.opened.size(), 1u);
  EXPECT_EQ(f.opened[0].register_index, 2u);
  EXPECT_EQ(f.opened[0].request, 0u) << "fixture 2 starts waiting for request 0";
  EXPECT_EQ(f.state.write_once, 0);
}

TEST(InspectorFrames, EnterInTheValueFieldAsksOnceAsItLosesFocus) {
  Fixture f;
  f.select_with_text(1, "25");
  const auto at = f.centre_of("25", "field");
  ASSERT_TRUE(at.has_value());
  f.ui.click(*at, f.body());
  f.frame();
  EXPECT_TRUE(f.opened.empty());
  f.ui.key(GLFW_KEY_ENTER);
  f.expect_one_ask("25", 1);
}

// The keyboard through the editor: Escape leaves the field and asks for nothing, a typed value
// marks the register edited, Tab reaches "Write…" and Space on it asks once with the text.
TEST(InspectorFrames, TheWriteEditorKeyboardPath) {
  Fixture f;
  f.state.initial_selection = 1;
  f.frame();
  f.frame();
  const auto at = f.centre_of("212", "field");
  ASSERT_TRUE(at.has_value());
  f.ui.click(*at, f.body());
  f.frame();
  f.ui.key(GLFW_KEY_ESCAPE);
  f.frame();
  f.frame();
  EXPECT_TRUE(f.opened.empty());
  EXPECT_EQ(f.state.page->value_edit_texts[1], "212");
  EXPECT_TRUE(f.commands.empty());

  f.ui.click(*at, f.body());
  f.frame();
  for (int i = 0; i < 3; ++i) f.ui.key(GLFW_KEY_BACKSPACE);
  f.frame();
  f.frame();
  // A cleared field: no error row, "Write…" disabled, and the reading does not fill it again.
  EXPECT_EQ(f.state.page->value_edit_texts[1], "");
  const auto danger = vantry::palette_dark()[vantry::Role::danger];
  const auto* label = vantry::kit_find_text("Write\u2026");
  ASSERT_NE(label, nullptr);
  for (const auto& r : vantry::kit_recorded()) {
    if (r.kind == vantry::DrawKind::text && r.min.y > at->y && r.max.y < label->min.y) {
      EXPECT_NE(r.color, danger) << r.text;
    }
    if (r.kind == vantry::DrawKind::fill && r.rounding == 6 && r.min.x < label->min.x && r.max.x > label->max.x &&
        r.min.y <= label->min.y && r.max.y >= label->max.y) {
      EXPECT_NE(r.color, vantry::palette_dark()[vantry::Role::accent]) << "the disabled button is drawn faded";
    }
  }
  f.ui.key(GLFW_KEY_ENTER);
  f.frame();
  f.frame();
  EXPECT_TRUE(f.opened.empty()) << "Enter on a blank field asks for nothing";
  EXPECT_EQ(f.state.page->value_edit_texts[1], "");
  f.ui.click(*at, f.body());
  f.frame();
  for (const char c : std::string_view("30")) f.ui.events().character(static_cast<unsigned>(c));
  f.frame();
  f.frame();
  EXPECT_EQ(f.state.page->value_edit_texts[1], "30");
  EXPECT_TRUE(f.state.page->edited_registers.contains(1));
  f.ui.key(GLFW_KEY_TAB);
  f.frame();
  f.frame();
  EXPECT_TRUE(f.opened.empty()) << "leaving the field by Tab asks for nothing";
  f.ui.key(GLFW_KEY_SPACE);
  f.expect_one_ask("30", 1);
}

// Each register keeps its own text and edited mark while another one is selected, and a new
// reading does not replace a text the field already showed.
TEST(InspectorFrames, TheWriteEditorKeepsEachRegistersText) {
  Fixture f;
  f.select_with_text(1, "25");
  ASSERT_TRUE(f.centre_of("25", "field").has_value());
  const auto limit = f.value_cell("213");
  ASSERT_TRUE(limit.has_value());
  f.ui.click(*limit, f.body());
  f.frame();
  EXPECT_TRUE(f.centre_of("213", "field").has_value()) << "limit's field shows its reading";
  f.model.connections[0].devices[0].readings[2] = test::one_word(250, 2'000'000);
  ++f.model.version;
  f.frame();
  f.frame();
  EXPECT_TRUE(f.centre_of("213", "field").has_value()) << "the first text stays";
  const auto setpoint = f.value_cell("212");
  ASSERT_TRUE(setpoint.has_value());
  f.ui.click(*setpoint, f.body());
  f.frame();
  EXPECT_TRUE(f.centre_of("25", "field").has_value());
  EXPECT_TRUE(f.state.page->edited_registers.contains(1));
  EXPECT_FALSE(f.state.page->edited_registers.contains(2));
  EXPECT_TRUE(f.opened.empty());
}

// The write block of a bit register follows the register, its table and the connection: a lock
// notice only for a coil its map makes read-only, nothing for a discrete input, the connection's
// or the simulator's notice before the switch; the function row names the table's read.
TEST(InspectorFrames, TheBitInspectorsWriteBlockFollowsRegisterAndConnection) {
  enum class Link { Plain, ReadOnly, Simulator };
  struct Case {
    const char* what;
    RegisterKind kind;
    std::uint64_t row;
    Link link;
    const char* shows;  // the write block's first text, or none
  };
  const Case cases[] = {
      {"read-only coil", RegisterKind::Coil, 0, Link::Plain, "Read-only in "},
      {"read-only coil, read-only link", RegisterKind::Coil, 0, Link::ReadOnly, nullptr},
      {"read-only coil, simulator", RegisterKind::Coil, 0, Link::Simulator, nullptr},
      {"writable coil, read-only link", RegisterKind::Coil, 1, Link::ReadOnly, "Bench PLC is read-only."},
      {"writable coil, simulator", RegisterKind::Coil, 1, Link::Simulator, "Edit values in the Simulator tab."},
      {"writable coil", RegisterKind::Coil, 1, Link::Plain, "FC05 \u00B7 FF00 = ON, 0000 = OFF"},
      {"read-only discrete input", RegisterKind::Discrete, 0, Link::Plain, nullptr},
      {"discrete input", RegisterKind::Discrete, 1, Link::Plain, nullptr},
  };
  for (const auto& c : cases) {
    Fixture f(c.kind);
    auto& profile = f.model.connections[0].profile;
    profile.read_only = c.link == Link::ReadOnly;
    if (c.link == Link::Simulator) profile.transport.kind = engine::TransportProfile::Kind::Simulator;
    f.state.initial_selection = c.row;
    f.frame();
    f.frame();
    const bool coils = c.kind == RegisterKind::Coil;
    const std::string_view function = coils ? "FC01 Read coils, packed 8 per byte, LSB first"
                                            : "FC02 Read discrete inputs, packed 8 per byte, LSB first";
    bool function_shown = false;
    for (const auto& d : vantry::kit_recorded()) {
      std::string one_line = d.text;  // "function:" and the value, which may wrap in the panel
      std::replace(one_line.begin(), one_line.end(), '\n', ' ');
      function_shown = function_shown || (d.kind == vantry::DrawKind::text && one_line == "function:" + std::string(function));
    }
    EXPECT_TRUE(function_shown) << c.what;
    EXPECT_EQ(vantry::kit_find_text("Write") != nullptr, c.shows != nullptr) << c.what;
    bool shown = false;
    for (const auto& d : vantry::kit_recorded()) {
      if (d.kind == vantry::DrawKind::text && c.shows && d.text.starts_with(c.shows)) shown = true;
      EXPECT_FALSE(d.kind == vantry::DrawKind::text && d.text.starts_with("Read-only in ") &&
                   std::string_view(c.shows ? c.shows : "") != "Read-only in ")
          << c.what;
    }
    EXPECT_EQ(shown, c.shows != nullptr) << c.what;
  }
}

// The session's writes: each row's line between 2 pt above and 2 pt below, the time 10 pt
// before the words, then the outcome.
TEST(InspectorFrames, TheSessionWritesKeepTheirRowMargins) {
  Fixture f;
  auto& log = f.model.connections[0].write_log;
  log.push_back(engine::WriteLogEntry{{0x00D4}, engine::WriteResult::ok(2000, std::nullopt), 1, 0, 10, 1, 6});
  log.push_back(engine::WriteLogEntry{{0x00D5}, engine::WriteResult::ok(2000, std::nullopt), 2, 0, 10, 1, 6});
  f.state.initial_selection = 1;
  f.frame();
  f.frame();
  ASSERT_NE(vantry::kit_find_text("Writes this session"), nullptr);
  const vantry::DrawRecord* rows[2] = {nullptr, nullptr};
  for (const auto& d : vantry::kit_recorded()) {
    if (d.kind != vantry::DrawKind::text) continue;
    if (d.text.ends_with("0x00D5 \u00B7 written")) rows[0] = &d;  // the newest first
    if (d.text.ends_with("0x00D4 \u00B7 written")) rows[1] = &d;
  }
  ASSERT_NE(rows[0], nullptr);
  ASSERT_NE(rows[1], nullptr);
  const auto width = [](std::string_view t) { return vantry::kit_layout_plain(t, vantry::monospace(12), {}).size.x; };
  EXPECT_NEAR(rows[0]->max.x - rows[0]->min.x, width("00:00:00") + 10 + width("0x00D5") + width(" \u00B7 written"), 0.01f);
  const float line = rows[0]->max.y - rows[0]->min.y;
  EXPECT_NEAR(rows[1]->min.y - rows[0]->min.y, 2 + line + 2, 0.01f);
}

// The bit strip numbers its cells in the faint colour at 80 % opacity.
TEST(InspectorFrames, TheBitStripNumbersAreFaintAtEightyPercent) {
  Fixture f;
  f.state.initial_selection = 1;
  f.frame();
  f.frame();
  std::size_t numbers = 0;
  const auto want = vantry::kit_color_scale(vantry::palette_dark()[vantry::Role::text_faint], 0.8f);
  for (const auto& r : vantry::kit_recorded()) {
    if (r.kind != vantry::DrawKind::text || r.font != vantry::monospace(8.5f)) continue;
    ++numbers;
    EXPECT_EQ(r.color, want) << r.text;
  }
  EXPECT_EQ(numbers, 16u);
}

TEST(InspectorFrames, ABusySwitchIgnoresClicks) {
  Fixture f(RegisterKind::Coil);
  f.state.initial_selection = 1;
  f.frame();
  f.frame();
  // The coil reads OFF: a click on OFF, the item already chosen, asks for nothing.
  const auto off = f.centre_of("OFF");
  ASSERT_TRUE(off.has_value());
  f.ui.click(*off, f.body());
  f.frame();
  EXPECT_TRUE(f.commands.empty());
  const auto on = f.centre_of("ON");
  ASSERT_TRUE(on.has_value());
  f.ui.click(*on, f.body());
  f.frame();
  ASSERT_EQ(f.commands.size(), 1u);
  const auto& w = std::get<engine::cmd::WriteMapRegister>(f.commands[0]);
  EXPECT_EQ(w.register_index, 1u);
  EXPECT_EQ(w.values, (std::vector<std::uint16_t>{1}));
  // No result yet: the switch is busy and a second click sends nothing.
  f.ui.click(*on, f.body());
  f.frame();
  EXPECT_EQ(f.commands.size(), 1u);
  EXPECT_NE(vantry::kit_find_text("Sending FC05 to unit 1…"), nullptr);
  // Its spinner turns beside the text, frame after frame.
  {
    const auto* sending = vantry::kit_find_text("Sending FC05 to unit 1…");
    std::size_t dots = 0;
    for (const auto& r : vantry::kit_recorded()) {
      if (r.kind == vantry::DrawKind::circle && r.max.x < sending->min.x && r.max.y > sending->min.y && r.min.y < sending->max.y) ++dots;
    }
    EXPECT_EQ(dots, 8u);
    EXPECT_TRUE(vantry::kit_take_repaint_deadline().has_value());
  }
  // The echo arrives: one notice, and the switch takes clicks again.
  f.model.connections[0].write_log.push_back(
      engine::WriteLogEntry{{1}, engine::WriteResult::ok(2000, std::vector<std::uint16_t>{1}), w.request_id, 0, 10, 1, 5});
  ++f.model.version;
  f.frame();
  f.frame();
  std::size_t notices = 0;
  for (const auto& r : f.requests) {
    if (const auto* n = std::get_if<korv::request::Notice>(&r)) {
      ++notices;
      EXPECT_EQ(n->title, "setpoint → ON");
    }
  }
  EXPECT_EQ(notices, 1u);
  EXPECT_TRUE(f.opened.empty()) << "a coil never opens the write dialog";
}

// The long line crossing the panel at about `y`: a row's or a section bar's top line.
const vantry::DrawRecord* band_line_near(float y) {
  const vantry::DrawRecord* best = nullptr;
  for (const auto& r : vantry::kit_recorded()) {
    if (r.kind != vantry::DrawKind::line || std::abs(r.min.y - r.max.y) > 0.01f || std::abs(r.min.y - y) > 1.0f) continue;
    if (!best || r.max.x - r.min.x > best->max.x - best->min.x) best = &r;
  }
  return best;
}

// The top line of the 30-pt section bar titled `title`, whose title is centred on it.
const vantry::DrawRecord* section_bar_line(std::string_view title) {
  const auto* text = vantry::kit_find_text(title);
  return text ? band_line_near((text->min.y + text->max.y) / 2 - 15 + 0.5f) : nullptr;
}

// In the narrowest panel every notation text wraps inside its column (1.3, 1 and 1 parts of
// the width, 10 pt in from both sides) and stays centred on its 22-pt row.
TEST(InspectorFrames, AddressNotationsWrapInsideTheirColumns) {
  for (const RegisterKind kind : {RegisterKind::Holding, RegisterKind::Coil}) {
    Fixture f(kind);
    vantry::inspector_set_width(280);
    f.frame();
    f.frame();
    const auto* pdu = vantry::kit_find_text("PDU");
    ASSERT_NE(pdu, nullptr);
    const float last_top = (pdu->min.y + pdu->max.y) / 2 - 11.5f;
    const auto* line = band_line_near(last_top + 0.5f);
    ASSERT_NE(line, nullptr);
    const float left = line->min.x, part = (line->max.x - line->min.x) / 3.3f, top = last_top - 66;
    const float column_left[] = {left, left + 1.3f * part, left + 2.3f * part};
    const float column_width[] = {1.3f * part, part, part};
    std::size_t texts = 0;
    bool label_wrapped = false;
    for (const auto& r : vantry::kit_recorded()) {
      if (r.kind != vantry::DrawKind::text || r.min.x < left - 0.5f) continue;
      const float mid = (r.min.y + r.max.y) / 2;
      if (mid < top || mid > top + 88) continue;
      std::size_t c = 0;
      while (c < 2 && r.min.x >= column_left[c + 1]) ++c;
      ++texts;
      EXPECT_NEAR(r.min.x, column_left[c] + 10, 0.5f) << r.text;
      EXPECT_LE(r.max.x, column_left[c] + column_width[c] - 10 + 0.5f) << r.text;
      const float row_top = top + 22 * std::floor((mid - top) / 22);
      EXPECT_NEAR(mid, row_top + 11.5f, 0.5f) << r.text;
      std::string joined = r.text;
      std::erase_if(joined, [](char ch) { return ch == '\n' || ch == ' '; });
      if (joined == "Protocol(0-based)") label_wrapped = r.text.find('\n') != std::string::npos;
    }
    EXPECT_EQ(texts, 12u) << static_cast<int>(kind);
    EXPECT_TRUE(label_wrapped) << "the first label is wider than its column here";
    vantry::inspector_set_width(380);
  }
}

// The coil switch stands in a frame 4 pt under its bar, 12 pt in, and 10 pt above the next
// section (whose bar keeps its own 6 pt).
TEST(InspectorFrames, TheCoilSwitchKeepsItsFrameMargins) {
  Fixture f(RegisterKind::Coil);
  f.state.initial_selection = 1;  // setpoint at 10, writable
  f.model.connections[0].write_log.push_back(
      engine::WriteLogEntry{{1}, engine::WriteResult::ok(2000, std::vector<std::uint16_t>{1}), 7, 0, 10, 1, 5});
  f.frame();
  f.frame();
  const auto off = f.centre_of("OFF");
  ASSERT_TRUE(off.has_value());
  const auto* bar = section_bar_line("Write");
  const auto* next_bar = section_bar_line("Writes this session");
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(next_bar, nullptr);
  const vantry::DrawRecord* seg = nullptr;
  for (const auto& r : vantry::kit_recorded()) {
    if (r.kind == vantry::DrawKind::fill && r.rounding == 6 && r.min.x <= off->x && r.max.x >= off->x && r.min.y <= off->y &&
        r.max.y >= off->y) {
      seg = &r;
    }
  }
  ASSERT_NE(seg, nullptr);
  EXPECT_NEAR(seg->min.y - (bar->min.y - 0.5f + 30), 4, 0.6f);
  EXPECT_NEAR(seg->min.x - bar->min.x, 12, 0.6f);
  EXPECT_NEAR((next_bar->min.y - 0.5f) - seg->max.y, 10 + 6, 0.6f);
}

// The write editor's rows stand in a frame 4 pt under the bar, 12 pt in, 6 pt apart and 10 pt
// above the next section (whose bar keeps its own 6 pt); the field takes the 12.5-pt monospace
// face and its unit stands 12 pt right of it, centred on it; a refused text's glyph box is
// 12 pt, 5 pt before the sentence, both centred on the row.
// The write preview shows the bytes the connection sends: an RTU frame with its CRC on a serial
// line, the MBAP frame on Modbus TCP.
TEST(InspectorFrames, TheWritePreviewShowsTheFrameTheTransportSends) {
  const auto shown = [](std::string_view hex) {
    for (const auto& r : vantry::kit_recorded()) {
      if (r.kind != vantry::DrawKind::text) continue;
      std::string packed;
      for (char c : r.text)
        if (c != ' ') packed.push_back(c);
      if (packed == hex) return true;
    }
    return false;
  };
  for (const bool tcp : {false, true}) {
    SCOPED_TRACE(tcp);
    Fixture f;
    f.model.connections[0].profile.transport =
        tcp ? engine::TransportProfile::tcp("127.0.0.1", 1502) : engine::TransportProfile::rtu_port("/dev/ttyUSB0", {});
    f.state.initial_selection = 1;  // setpoint at 10, writable, reads 212
    f.frame();
    f.frame();
    const std::vector<std::uint8_t> rtu = encode_rtu_frame(1, ModbusRequest::write_single_register(10, 212));
    std::string rtu_hex;
    for (const auto b : rtu) rtu_hex += fmt::format("{:02X}", b);
    EXPECT_EQ(shown(rtu_hex), !tcp) << rtu_hex;
    EXPECT_EQ(shown("000000000006010600" "0A00D4"), tcp) << "transaction, protocol, length, unit, PDU";
  }
}

TEST(InspectorFrames, TheWriteEditorRowsKeepTheirFrameMarginsAndSpacing) {
  Fixture f;
  auto& d = f.model.connections[0].devices[0];
  auto map = std::make_shared<DeviceMap>(*d.map);
  map->registers[1].unit = "°C";
  d.map = map;
  f.model.connections[0].write_log.push_back(
      engine::WriteLogEntry{{1}, engine::WriteResult::ok(2000, std::vector<std::uint16_t>{212}), 7, 0, 10, 1, 6});
  f.state.initial_selection = 1;  // setpoint at 10, writable, reads 212
  f.frame();
  f.frame();
  const auto* bar = section_bar_line("Write");
  const auto* next_bar = section_bar_line("Writes this session");
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(next_bar, nullptr);
  const float frame_top = bar->min.y - 0.5f + 30;
  const auto filled_around = [](const vantry::DrawRecord& t, float rounding) -> const vantry::DrawRecord* {
    const vantry::DrawRecord* found = nullptr;
    for (const auto& r : vantry::kit_recorded()) {
      if (r.kind == vantry::DrawKind::fill && r.rounding == rounding && r.min.x <= t.min.x && r.max.x >= t.max.x &&
          r.min.y <= t.min.y && r.max.y >= t.max.y && r.max.y - r.min.y < 40) {
        found = &r;
      }
    }
    return found;
  };
  const vantry::DrawRecord* value = nullptr;
  const vantry::DrawRecord* unit = nullptr;
  const vantry::DrawRecord* raw = nullptr;
  const vantry::DrawRecord* label = vantry::kit_find_text("Write\u2026");
  for (const auto& r : vantry::kit_recorded()) {
    if (r.kind != vantry::DrawKind::text || r.min.y < frame_top) continue;
    if (r.text == "212" && r.role == "field") value = &r;
    if (r.text == "°C" && !unit) unit = &r;
    if (r.text.starts_with("raw") && !raw) raw = &r;
  }
  ASSERT_NE(value, nullptr);
  ASSERT_NE(unit, nullptr);
  ASSERT_NE(raw, nullptr);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(value->font, vantry::monospace(12.5f));
  const auto* field = filled_around(*value, 6);
  const auto* button = filled_around(*label, 6);
  ASSERT_NE(field, nullptr);
  ASSERT_NE(button, nullptr);
  EXPECT_NEAR(field->min.y - frame_top, 4, 0.6f);
  EXPECT_NEAR(field->min.x - bar->min.x, 12, 0.6f);
  EXPECT_NEAR(bar->max.x - 12 - field->max.x, 44, 0.6f) << "the field leaves 44 pt for its unit";
  EXPECT_NEAR(unit->min.x - field->max.x, 12, 0.6f);
  EXPECT_NEAR((unit->min.y + unit->max.y) / 2, (field->min.y + field->max.y) / 2, 1.0f);
  EXPECT_NEAR(raw->min.y - field->max.y, 6, 0.6f);
  EXPECT_NEAR((next_bar->min.y - 0.5f) - button->max.y, 10 + 6, 0.6f);
  float lowest_row = raw->max.y;
  for (const auto& r : vantry::kit_recorded()) {
    if (r.kind == vantry::DrawKind::text && r.min.y > raw->max.y && r.max.y < button->min.y) lowest_row = std::max(lowest_row, r.max.y);
  }
  EXPECT_NEAR(button->min.y - lowest_row, 6, 1.0f) << "the frame's row and the button row";

  // A refused text: the glyph box and the sentence share the row's centre.
  f.state.page->value_edit_texts[1] = "abc";
  f.state.page->edited_registers.insert(1);
  f.frame();
  f.frame();
  const vantry::DrawRecord* glyph = nullptr;
  const vantry::DrawRecord* sentence = nullptr;
  for (const auto& r : vantry::kit_recorded()) {
    if (r.kind != vantry::DrawKind::text || r.min.y < frame_top) continue;
    if (r.font == vantry::kit_font_icons(12) && r.color == vantry::palette_dark()[vantry::Role::danger]) glyph = &r;
    if (r.font == vantry::proportional(12) && r.color == vantry::palette_dark()[vantry::Role::danger] && !sentence) sentence = &r;
  }
  ASSERT_NE(glyph, nullptr);
  ASSERT_NE(sentence, nullptr);
  EXPECT_NEAR((glyph->min.x + glyph->max.x) / 2, field->min.x + 6, 1.0f);
  EXPECT_NEAR(sentence->min.x, field->min.x + 12 + 5, 0.6f);
  EXPECT_NEAR((glyph->min.y + glyph->max.y) / 2, (sentence->min.y + sentence->max.y) / 2, 1.0f);
  EXPECT_NEAR(sentence->min.y - field->max.y, 6, 1.0f);
}

// The table tabs and the section strip are both segmented controls of the page: a click on a
// table tab reaches it.
TEST(InspectorFrames, TableTabsTakeClicks) {
  Fixture f;
  auto& d = f.model.connections[0].devices[0];
  auto map = std::make_shared<DeviceMap>(*d.map);
  MapRegister coil;
  coil.name = "pump";
  coil.kind = RegisterKind::Coil;
  coil.type = DataType::of(DataTypeKind::Bool);
  map->registers.push_back(coil);
  d.map = map;
  d.readings.emplace_back(std::nullopt);
  f.frame();
  f.frame();
  const auto at = f.centre_of("Coils");
  ASSERT_TRUE(at.has_value());
  f.ui.click(*at, f.body());
  f.frame();
  ASSERT_TRUE(f.state.page->table_kind.has_value());
  EXPECT_EQ(*f.state.page->table_kind, RegisterKind::Coil);
  EXPECT_NE(vantry::kit_find_text("pump"), nullptr);
}

}  // namespace
}  // namespace mb::ui
