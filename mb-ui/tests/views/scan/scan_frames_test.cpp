// Headless frames of the scan tab's address-range probe over a synthetic engine model: the
// coverage chart with its hatched partial ranges, exception note and axis in the notation, the
// unit strip, the ranges grid and its "Add to map" chip, and the toolbar's rows by width.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "korv_test/temp_dir.hpp"
#include "store/store.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"
#include "views/scan/scan_view.hpp"

namespace mb::ui {
namespace {

using engine::ProbeRange;

// The map the ranges are measured against. The U32 total takes holding 4 and 5, level takes
// holding 20, and flow takes input 0 and 1. Registers without a kind rely on the default, holding.
// The missing counts in the tests follow from this layout.
DeviceMap plant_map() {
  DeviceMap m;
  m.title = "Plant";
  m.schema = 1;
  MapRegister total;
  total.name = "total";
  total.address = 4;
  total.type = DataType::of(DataTypeKind::U32);
  MapRegister level;
  level.name = "level";
  level.address = 20;
  MapRegister flow;
  flow.name = "flow";
  flow.kind = RegisterKind::Input;
  flow.address = 0;
  flow.type = DataType::of(DataTypeKind::U32);
  m.registers = {total, level, flow};
  return m;
}

// Holds all that the view reads and writes, so a test can change the model, state or notation
// between frames and then look at what the view left in commands, requests and state.
struct Fixture {
  korv_test::TempDir dir;
  vantry::HeadlessUi ui;
  engine::SharedModel model;
  ModbusStore store;
  std::vector<engine::ModbusEngineCommand> commands;
  std::vector<korv::WorkbenchRequest> requests;
  ScanViewState state;
  AddressNotation notation = AddressNotation::Modicon;

  explicit Fixture(ImVec2 display = {1280, 800}) : ui(display) {
    engine::ConnectionState c;
    c.profile.id = "plc";
    c.profile.transport.kind = engine::TransportProfile::Kind::Tcp;
    c.profile.transport.host = "127.0.0.1";
    c.profile.transport.port = 502;
    engine::DeviceEntry d;
    d.unit = 1;
    d.name = "Pump skid";
    d.map_file = "plant.mbmap.json";
    c.devices.push_back(std::move(d));
    c.status = engine::ConnectionStatus::connected();
    model.connections.push_back(std::move(c));
    engine::ScanState scan;
    scan.connection_id = "plc";
    // A finished probe of unit 1 in blocks of ten. Holding 0-9 and 20-29 and input 0-1 answered,
    // the coils refused with exception 1, and discrete inputs have no range at all.
    scan.params = engine::ScanParams::probe(1, 200, 10);
    scan.ranges = {{0, 0, 0, 9, RegisterKind::Holding}, {0, 0, 20, 29, RegisterKind::Holding},
                   {0, 0, 0, 1, RegisterKind::Input}, {1, 1, 0, 199, RegisterKind::Coil}};
    model.scan = std::move(scan);
    model.version = 1;
    // Maps are written below the temporary folder, so the "Add to map" test leaves nothing behind.
    store.maps_dir = dir.path();
    store.maps["plant.mbmap.json"] = MapEntry{std::make_shared<const DeviceMap>(plant_map()), std::nullopt};
    state.connection = "plc";
    state.show_probe = true;
  }
  // The context is built anew on each call, so a changed notation or scan takes effect in the next
  // frame. The closure holds a pointer to the fixture and must not outlive it.
  std::function<void()> body() {
    return [this] {
      ModbusViewContext ctx{model, vantry::palette_dark(), 1'000'000, notation, true, commands, requests, &store, {},
                            nullptr, {}, nullptr, std::nullopt};
      scan_view(ctx, model.connections[0], state);
    };
  }
  void frame() { ui.frame(body()); }
};

// Finds texts that match in full, not in part. The results point into the recorded list and are
// not copies, so callers take the coordinates they need before they draw another frame.
std::vector<const vantry::DrawRecord*> texts(std::string_view text) {
  std::vector<const vantry::DrawRecord*> out;
  for (const auto& r : vantry::kit_recorded()) {
    if (r.kind == vantry::DrawKind::text && r.text == text) out.push_back(&r);
  }
  return out;
}

TEST(ScanFrames, TheCoverageChartShowsEachTablesRangesAndTheAxisInTheNotation) {
  Fixture f;
  f.frame();
  // The checks read the second frame. The record holds one frame only, otherwise the exact counts
  // below would double.
  f.frame();
  const vantry::Palette pal = vantry::palette_dark();
  // The input range the map covers is one accent segment; the holding ranges it does not are
  // hatched in the warning colour.
  std::size_t accent = 0, hatching = 0;
  for (const auto& r : vantry::kit_recorded()) {
    accent += r.kind == vantry::DrawKind::fill && r.color == pal[vantry::Role::accent] && r.max.y - r.min.y == 14;
    hatching += r.kind == vantry::DrawKind::line && r.color == pal[vantry::Role::warning];
  }
  EXPECT_EQ(accent, 1u);
  // A lower bound, as the number of hatch lines depends on the width of the chart. Two hatched
  // ranges give at least four.
  EXPECT_GE(hatching, 4u);
  // Each table's name, then its function code.
  EXPECT_EQ(texts("Holding registers").size(), 3u) << "the chart and the two holding rows of the grid";
  EXPECT_FALSE(texts("FC03").empty());
  // The coils answered only with exception 1: on their track and in the grid.
  EXPECT_EQ(texts("exception 01 Illegal function").size(), 2u);
  // The axis: holding addresses 0, 50, 100, 150 and 199 in Modicon notation, left to right.
  float last_x = -1;
  // Modicon holding numbers are 40001 plus the address, so 199 becomes 40200. Each mark must be
  // drawn once and lie to the right of the one before.
  for (const char* mark : {"40001", "40051", "40101", "40151", "40200"}) {
    const auto found = texts(mark);
    ASSERT_EQ(found.size(), 1u) << mark;
    EXPECT_GT(found[0]->min.x, last_x) << mark;
    last_x = found[0]->min.x;
  }
}

TEST(ScanFrames, TheUnitStripNamesTheUnitItsMapAndTheNotation) {
  for (const auto& [notation, name] : {std::pair{AddressNotation::Modicon, "4xxxx notation"},
                                       std::pair{AddressNotation::Protocol, "protocol addresses"},
                                       std::pair{AddressNotation::OneBased, "1-based"}}) {
    Fixture f;
    f.notation = notation;
    f.frame();
    f.frame();
    // The label ends in a separator and a space because the map's file name is drawn as a text of
    // its own after it.
    EXPECT_EQ(texts("Unit 1 \u00B7 ").size(), 1u);
    EXPECT_EQ(texts("plant.mbmap.json").size(), 1u);
    EXPECT_EQ(texts(name).size(), 1u) << name;
  }
}

TEST(ScanFrames, TheRangesGridSaysWhatTheMapLacksAndAddsItInTheNotation) {
  Fixture f;
  f.frame();
  f.frame();
  EXPECT_EQ(texts("40001\u201340010").size(), 1u) << "the range in the notation";
  // Ten addresses less 4 and 5, which the U32 total covers, leave 8. In the next range only
  // address 20 is mapped, which leaves 9.
  EXPECT_EQ(texts("40001\u201340010 \u00B7 8 not in map").size(), 1u);
  EXPECT_EQ(texts("40021\u201340030 \u00B7 9 not in map").size(), 1u);
  EXPECT_EQ(texts("in map").size(), 1u);
  EXPECT_EQ(texts("nothing answers").size(), 2u) << "coils and discrete inputs";
  // The rows the map lacks are filled with the warning colour mixed into the window.
  const vantry::Palette pal = vantry::palette_dark();
  // The mix must use the same share, 0.07, as the grid does. Colours are compared exactly, so a
  // new tint in the view needs the same change here.
  const vantry::Color attention = vantry::kit_color_mix(pal[vantry::Role::warning], 0.07f, pal[vantry::Role::window]);
  std::size_t filled = 0;
  for (const auto& r : vantry::kit_recorded()) filled += r.kind == vantry::DrawKind::fill && r.color == attention;
  EXPECT_EQ(filled, 2u);
  // "Add to map" of the first row asks for the holding range 0-9.
  const auto chips = texts("Add to map");
  ASSERT_EQ(chips.size(), 2u);
  // The centre of the chip, computed now because the next frame replaces the records that the
  // pointers lead to.
  const ImVec2 at{(chips[0]->min.x + chips[0]->max.x) / 2, (chips[0]->min.y + chips[0]->max.y) / 2};
  // The pointer moves and a frame is drawn before the click, so the chip has already been drawn
  // under the pointer when the button goes down.
  f.ui.move(at);
  f.frame();
  f.ui.click(at, f.body());
  // The view doesn't change the map itself. It leaves a request in the page state, and the test
  // hands that to add_range_to_map as a separate step.
  ASSERT_TRUE(f.state.page && f.state.page->add_to_map);
  const auto request = *f.state.page->add_to_map;
  EXPECT_EQ(request.kind, RegisterKind::Holding);
  EXPECT_EQ(request.first, 0);
  EXPECT_EQ(request.last, 9);
  const AddToMapOutcome outcome = add_range_to_map(f.store, request);
  EXPECT_TRUE(outcome.written);
  EXPECT_EQ(outcome.notice.title, "Added 8 registers to the map");
  EXPECT_EQ(outcome.notice.detail, "plant.mbmap.json \u00B7 Holding registers 40001\u201340010");
}

TEST(ScanFrames, TheToolbarKeepsOneRowWhenItFitsAndFlowsWhenNot) {
  struct Case {
    float width;
    bool line;      // the probe line shows
    int rows;       // rows the toolbar takes
  };
  // As the width shrinks, the explaining line goes first and then the controls wrap: one row at
  // 1280, two at 420 and 330, three at 200.
  for (const Case c : {Case{1280, true, 1}, Case{420, false, 2}, Case{330, false, 2}, Case{200, false, 3}}) {
    SCOPED_TRACE(c.width);
    Fixture f({c.width, 800});
    f.frame();
    f.frame();
    const auto* unit = vantry::kit_find_text("unit");
    const auto* step = vantry::kit_find_text("step");
    const auto* probe = vantry::kit_find_text("Probe");
    ASSERT_NE(unit, nullptr);
    ASSERT_NE(step, nullptr);
    ASSERT_NE(probe, nullptr);
    bool line = false;
    for (const auto& r : vantry::kit_recorded()) line |= r.kind == vantry::DrawKind::text && r.text.starts_with("Probes 0");
    EXPECT_EQ(line, c.line);
    const auto row_of = [&](const vantry::DrawRecord* r) {
      // Rows are measured from the centre of "unit" in steps of 40 points and rounded, so small
      // differences in height don't matter: 38 points down is 0.95, which is row 1.
      return static_cast<int>(std::lround(((r->min.y + r->max.y) / 2 - (unit->min.y + unit->max.y) / 2) / 40.0f));
    };
    // The lower of the two controls sets the row count. Row numbers start at 0, hence the added
    // one.
    EXPECT_EQ(std::max(row_of(step), row_of(probe)) + 1, c.rows);
    EXPECT_LE(probe->max.x, c.width);
  }
}

// The unit-ID scan of a serial line behind an FTDI adapter whose latency timer the system
// does not tell: 16 ms, as the adapter ships.
struct SerialFixture : Fixture {
  explicit SerialFixture(ImVec2 display = {1280, 800}) : Fixture(display) {
    auto& c = model.connections[0];
    // The port name carries the FTDI mark that the hint depends on, while the path can't exist, so
    // no adapter of the test machine plays a part.
    c.profile.transport = engine::TransportProfile::rtu_port(
        "/nonexistent/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", {19200, 8, engine::Parity::Even, 1});
    // Together with the second device's 38.6 ms this gives the "17–39 ms" of the hint after
    // rounding.
    c.devices[0].average_latency_us = 17'400;
    engine::DeviceEntry second;
    second.unit = 2;
    second.name = "Valve";
    second.average_latency_us = 38'600;
    c.devices.push_back(std::move(second));
    // The base fixture's probe result is removed and the probe page switched off, so the unit-ID
    // scan starts out as not run.
    model.scan.reset();
    state.show_probe = false;
  }
};

TEST(ScanFrames, AnFtdiLineGetsTheLatencyHintAndItsPortInTheHeader) {
  SerialFixture f;
  // The third form field is the timeout in ms. At 20 it is below the advised 45, which selects the
  // "would miss them" wording.
  f.state.form[2] = "20";
  f.frame();
  f.frame();
  EXPECT_NE(vantry::kit_find_text("Units here answer in 17\u201339 ms, 16 of them in the FTDI latency timer. A timeout under "
                                  "~45 ms would miss them; 20 ms would miss them; use at least 45 ms."),
            nullptr);
  // The header shows only the last part of the port's path, followed by the line settings.
  EXPECT_NE(vantry::kit_find_text("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0 \u00B7 19200 8E1"), nullptr);
  // A TCP line has no adapter to explain.
  Fixture tcp;
  tcp.state.show_probe = false;
  tcp.frame();
  tcp.frame();
  // Checks each recorded text. The serial fixture's hint from above is no longer in the record
  // once the TCP fixture has drawn.
  for (const auto& r : vantry::kit_recorded()) EXPECT_FALSE(r.text.starts_with("Units here answer")) << r.text;
  EXPECT_NE(vantry::kit_find_text("127.0.0.1:502"), nullptr);
}

TEST(ScanFrames, StartWithBadSettingsShowsTheFilledErrorBanner) {
  SerialFixture f;
  // The first form field is the start of the unit range. 0 is one below the lowest unit ID
  // allowed.
  f.state.form[0] = "0";
  f.frame();
  f.frame();
  const auto* start = vantry::kit_find_text("Start");
  ASSERT_NE(start, nullptr);
  const ImVec2 at{(start->min.x + start->max.x) / 2, (start->min.y + start->max.y) / 2};
  f.ui.move(at);
  f.frame();
  f.ui.click(at, f.body());
  // The click stores the error in the page state, and this further frame draws the banner from it.
  f.frame();
  // A refused start must not send a command to the engine.
  EXPECT_TRUE(f.commands.empty());
  ASSERT_TRUE(f.state.page && f.state.page->last_error);
  const auto* message = vantry::kit_find_text("from must be a unit ID from 1 to 247");
  ASSERT_NE(message, nullptr);
  const vantry::Palette pal = vantry::palette_dark();
  const vantry::Color fill = vantry::kit_color_mix(pal[vantry::Role::warning], 0.09f, pal[vantry::Role::window]);
  bool filled = false;
  for (const auto& r : vantry::kit_recorded()) {
    // The colour alone could belong to another area, so the filled rectangle must also enclose the
    // message from top to bottom.
    filled |= r.kind == vantry::DrawKind::fill && r.color == fill && r.min.y <= message->min.y && r.max.y >= message->max.y;
  }
  EXPECT_TRUE(filled) << "the banner is filled with the warning colour mixed into the window";
}

TEST(ScanFrames, TheUnitScanToolbarFlowsOverRowsAndTheHeaderDropsTheEndpoint) {
  struct Case {
    float width;
    bool one_row;
    bool endpoint;
  };
  for (const Case c : {Case{1280, true, true}, Case{640, false, true}, Case{250, false, false}}) {
    SCOPED_TRACE(c.width);
    SerialFixture f({c.width, 800});
    f.frame();
    f.frame();
    const auto* from = vantry::kit_find_text("from");
    const auto* start = vantry::kit_find_text("Start");
    ASSERT_NE(from, nullptr);
    ASSERT_NE(start, nullptr);
    const float dy = (start->min.y + start->max.y) / 2 - (from->min.y + from->max.y) / 2;
    if (c.one_row) {
      // A label and a button differ in height, so centres up to 8 points apart still count as one
      // row. More than 30 points down means a wrapped row.
      EXPECT_LT(std::abs(dy), 8.0f);
    } else {
      EXPECT_GT(dy, 30.0f);
    }
    EXPECT_LE(start->max.x, c.width);
    bool endpoint = false;
    // Only the end of the text is compared, so the check doesn't depend on how the port name in
    // front of it is shown.
    for (const auto& r : vantry::kit_recorded()) endpoint |= r.text.ends_with("19200 8E1");
    EXPECT_EQ(endpoint, c.endpoint);
  }
}

TEST(ScanFrames, TheUnitScanResultsAreAGridWithAButtonPerRow) {
  Fixture f;
  f.state.show_probe = false;
  engine::ScanState scan;
  scan.connection_id = "plc";
  // Units 1 to 8 with exceptions counted as answers, a timeout of 50 ms and function 3, which is
  // why the value column is titled "holding 0".
  scan.params = engine::ScanParams::unit_scan(1, 8, engine::ScanParams::exception_counts, 50, 3);
  engine::UnitScanHit configured;
  configured.unit = 1;
  // Latencies are in microseconds and are shown as rounded milliseconds: 12,600 becomes 13 ms, and
  // 4,400 becomes 4 ms.
  configured.latency_us = 12'600;
  configured.value = 0x00D7;
  // Refused with exception 2, so it has a latency but no value. Unit 5 isn't among the
  // connection's devices, so its row offers "Add as device".
  engine::UnitScanHit refused;
  refused.unit = 5;
  refused.outcome = engine::UnitScanHit::Outcome::Exception;
  refused.exception = 2;
  refused.latency_us = 4'400;
  scan.hits = {configured, refused};
  scan.progress = 8;
  scan.total = 8;
  f.model.scan = std::move(scan);
  f.frame();
  f.frame();
  for (const char* text : {"unit", "reply", "latency", "holding 0", "map guess", "ok", "13 ms", "0x00D7", "4 ms",
                           "\u2014", "Pump skid \u00B7 configured", "unknown"}) {
    EXPECT_NE(vantry::kit_find_text(text), nullptr) << text;
  }
  // An exception that counts says the unit is there; its name stays out of the 230-pt column.
  EXPECT_NE(vantry::kit_find_text("exception 02 \u2192 present"), nullptr);
  // Finds the button anew on each call, because every click draws frames and makes earlier
  // positions stale. A failed ASSERT leaves only this lambda, not the test.
  const auto click = [&](std::string_view label) {
    const auto* r = vantry::kit_find_text(label);
    ASSERT_NE(r, nullptr) << label;
    const ImVec2 at{(r->min.x + r->max.x) / 2, (r->min.y + r->max.y) / 2};
    f.ui.move(at);
    f.frame();
    f.ui.click(at, f.body());
  };
  // Only the configured unit 1 offers "Open". The page state then carries the unit ID for the
  // caller to act on.
  click("Open");
  ASSERT_TRUE(f.state.page->open_device);
  EXPECT_EQ(*f.state.page->open_device, 1);
  click("Add as device");
  ASSERT_TRUE(f.state.page->add_device);
  EXPECT_EQ(f.state.page->add_device->first, 5);
  EXPECT_FALSE(f.state.page->add_device->second) << "no map fits an exception 02 without a coil-only map";
}

}  // namespace
}  // namespace mb::ui
