// Headless frames of the device page over a synthetic engine model: the missing-piece states,
// the rows drawn from the map, the arrow keys within bounds and Enter's one read.
#include <gtest/gtest.h>
#include <GLFW/glfw3.h>

#include "mb/ui/device/view.hpp"
#include "mb/ui/views.hpp"
#include "mb/ui/workspace.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"

namespace mb::ui {
namespace {

// A test edits the model or the state, runs frames, then reads the recorded texts, the state or
// the queued commands. The model starts complete, one connection with one device and three
// registers, so a test takes away or changes just the piece it is about.
struct Fixture {
  vantry::HeadlessUi ui;
  engine::SharedModel model;
  std::vector<engine::ModbusEngineCommand> commands;
  std::vector<korv::WorkbenchRequest> requests;
  DeviceViewState state;
  bool open_popup = false;

  explicit Fixture(float width = 1280) : ui({width, 800}) {
    engine::ConnectionState c;
    c.profile.id = "plc";
    c.status = engine::ConnectionStatus::connected();
    auto map = std::make_shared<DeviceMap>();
    // Addresses 0 to 2 are adjacent and three is far below 125, so one request can cover the whole
    // map.
    map->max_per_read = 125;
    for (std::uint16_t a = 0; a < 3; ++a) {
      MapRegister r;
      r.address = a;
      r.name = "reg_" + std::to_string(a);
      map->registers.push_back(r);
    }
    engine::DeviceEntry d;
    d.unit = 1;
    d.name = "Bench controller";
    d.map_file = "bench.mbmap.json";
    d.map = map;
    d.status.kind = engine::DeviceStatus::Kind::Ok;
    d.interval_ms = 1000;
    // One reading per register, in the map's order; the words are 00D7, 00D8 and 00D9.
    for (std::uint16_t a = 0; a < 3; ++a) {
      engine::Reading r;
      r.words[0] = static_cast<std::uint16_t>(0x00D7 + a);
      r.count = 1;
      r.time_us = 1'000'000;
      d.readings.emplace_back(r);
    }
    c.devices.push_back(std::move(d));
    model.connections.push_back(std::move(c));
    model.version = 1;
    // These must match the id and unit set above, otherwise the view shows its missing-piece text
    // instead of the rows.
    state.connection = "plc";
    state.unit = 1;
  }
  std::function<void()> body() {
    // The lambda holds this, so the fixture must outlive it. The context is built anew in each
    // frame, so edits made between frames are seen by the next one.
    return [this] {
      ModbusViewContext ctx{model, vantry::palette_dark(), 2'000'000, AddressNotation::Protocol, true, commands,
                            requests, nullptr, {}, nullptr, {}, [](const std::string&) {}, std::nullopt};
      // Asked for again in every frame while the flag is set, and ahead of the view, so the popup
      // is already open when the view looks at the keys. EndPopup belongs only to a
      // BeginPopupModal that returned true.
      if (open_popup) {
        ImGui::OpenPopup("dialog");
        if (ImGui::BeginPopupModal("dialog")) ImGui::EndPopup();
      }
      mb_device_view(ctx, state);
    };
  }
  void frame() { ui.frame(body()); }
  void key(int k) {
    ui.key(k);
    // The second frame also shows up a key that acts twice: Enter must have left one poll after
    // both.
    frame();
    frame();
  }
  std::size_t polls() const {
    std::size_t n = 0;
    for (const auto& c : commands) n += std::holds_alternative<engine::cmd::PollUnitNow>(c);
    return n;
  }
};

TEST(DeviceFrames, MissingPiecesSayWhat) {
  Fixture f;
  f.state.connection = "gone";
  f.frame();
  EXPECT_NE(vantry::kit_find_text("This connection is not loaded"), nullptr);
  Fixture u;
  u.state.unit = 9;
  u.frame();
  EXPECT_NE(vantry::kit_find_text("This unit is not on the connection"), nullptr);
  Fixture m;
  // The file name stays while the map is gone, so the message can join it with the loader's error.
  m.model.connections[0].devices[0].map = nullptr;
  m.model.connections[0].devices[0].map_error = "no such file";
  m.frame();
  EXPECT_NE(vantry::kit_find_text("bench.mbmap.json could not be loaded. no such file"), nullptr);
}

TEST(DeviceFrames, RowsAndStatusRowAreDrawn) {
  Fixture f;
  f.frame();
  f.frame();
  EXPECT_NE(vantry::kit_find_text("reg_2"), nullptr);
  EXPECT_NE(vantry::kit_find_text("00D7"), nullptr);
  EXPECT_NE(vantry::kit_find_text("1 read \u00B7 FC03 0+3"), nullptr);
  EXPECT_NE(vantry::kit_find_text("Holding registers"), nullptr);
}

TEST(DeviceFrames, ArrowsMoveTheCursorWithinBounds) {
  Fixture f;
  f.frame();
  f.key(GLFW_KEY_UP);
  // The page state is not set up by the fixture; it is there to read only after a first frame.
  EXPECT_EQ(f.state.page->cursor_row, 0U);
  f.key(GLFW_KEY_DOWN);
  f.key(GLFW_KEY_DOWN);
  f.key(GLFW_KEY_DOWN);
  // Three presses from row 0 give 1, 2 and again 2, the last of three rows.
  EXPECT_EQ(f.state.page->cursor_row, 2U);
  f.key(GLFW_KEY_UP);
  EXPECT_EQ(f.state.page->cursor_row, 1U);
}

TEST(DeviceFrames, EnterReadsOnceAndNotUnderADialog) {
  Fixture f;
  f.frame();
  f.key(GLFW_KEY_ENTER);
  EXPECT_EQ(f.polls(), 1U);
  f.open_popup = true;
  // This frame opens the popup before Enter arrives; the count then stays at the one poll from
  // before.
  f.frame();
  f.key(GLFW_KEY_ENTER);
  EXPECT_EQ(f.polls(), 1U);
}

TEST(DeviceFrames, ChartSeriesPanelSitsRightOrBelowWithoutCopy) {
  // One width on each side of the 960 that the checks below branch on.
  for (const float width : {1280.0f, 800.0f}) {
    Fixture f(width);
    auto& d = f.model.connections[0].devices[0];
    auto map = std::make_shared<DeviceMap>(*d.map);
    // Registers 1 and 2 share a unit and register 0 differs, so adding register 1 to a selection
    // of register 0 mixes two units.
    map->registers[0].unit = "l/s";
    map->registers[1].unit = "\u00B0C";
    map->registers[2].unit = "\u00B0C";
    d.map = map;
    for (std::size_t i = 0; i < 3; ++i) {
      engine::HistoryRing h;
      h.push_back(1);
      h.push_back(2);
      d.history.push_back(h);
    }
    f.state.pane = DevicePane::Chart;
    f.frame();
    f.frame();
    const auto* series = vantry::kit_find_text("Series");
    ASSERT_NE(series, nullptr) << width;
    if (width > 960) {
      EXPECT_GT(series->min.x, width / 2) << "at the right";
    } else {
      EXPECT_GT(series->min.y, 300) << "below";
    }
    EXPECT_EQ(vantry::kit_find_text("Copy"), nullptr);
    EXPECT_NE(vantry::kit_find_text("1 of 3"), nullptr);
    ASSERT_TRUE(f.state.page->chart.selection);
    // Adds the second register to the one selected at the start, which turns the selection into
    // l/s and °C.
    f.state.page->chart.selection->push_back(1);
    f.frame();
    EXPECT_NE(vantry::kit_find_text("Mixed units (l/s, \u00B0C) share one axis. Pick registers with one unit for a readable scale."),
              nullptr);
  }
}

TEST(DeviceModel, CursorAndDefaultTable) {
  EXPECT_EQ(moved_cursor_row(0, -1, 3), 0U);
  EXPECT_EQ(moved_cursor_row(2, 1, 3), 2U);
  // With no rows the result is 0, not a row before the first.
  EXPECT_EQ(moved_cursor_row(0, 1, 0), 0U);
  // A step of 0 still pulls a row that is out of range back in: 7 of 3 rows becomes 2.
  EXPECT_EQ(moved_cursor_row(7, 0, 3), 2U);
  DeviceMap map;
  EXPECT_EQ(default_table_kind(map), RegisterKind::Holding);
  MapRegister c;
  c.kind = RegisterKind::Coil;
  map.registers.push_back(c);
  MapRegister i;
  i.kind = RegisterKind::Input;
  map.registers.push_back(i);
  EXPECT_EQ(default_table_kind(map), RegisterKind::Coil);
  map.registers.push_back(MapRegister{});
  // The holding register was added last and still wins over the coil and the input before it, so
  // its place in the map does not matter.
  EXPECT_EQ(default_table_kind(map), RegisterKind::Holding);
  EXPECT_EQ(table_register_count(map, RegisterKind::Input), 1U);
}

}  // namespace
}  // namespace mb::ui
