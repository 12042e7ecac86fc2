// Headless frames of the simulator view: the header's state, summary and width levels, Start
// and Stop, the register grid's edits and refusals, a generator picked from its list, and the
// Requests tab.
#include <gtest/gtest.h>
#include <GLFW/glfw3.h>

#include "../map/registers.hpp"
#include "../map/view_frames.hpp"
#include "views/common/glyph.hpp"
#include "views/sim/edit_grid/edit_grid.hpp"
#include "views/sim/header.hpp"
#include "views/sim/sim_view.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"

namespace mb::ui {
namespace {

using test::reg;
using Kind = engine::ValueGenerator::Kind;

using test::shows;

// A model with one running simulator and two registers: index 0 is a scaled, writable setpoint
// driven by a sine, and index 1 is a bit field with a fixed value. Tests change the model, draw
// frames and read the recorded texts and the queued commands. The id "sim" has to agree in the
// view, the connection profile and the snapshot, since that is what ties the three together.
struct Fixture : test::ViewFrames {
  SimViewState view{"sim", nullptr};

  Fixture() {
    engine::ConnectionState c;
    c.profile.id = "sim";
    c.profile.transport = engine::TransportProfile::simulator("bench-plc.mbmap.json", 1, "127.0.0.1:1502");
    c.profile.transport.sim_line = false;  // the RTU side takes the defaults
    model.connections.push_back(std::move(c));
    engine::SimulatorSnapshot s;
    s.connection_id = "sim";
    s.running = true;
    s.unit = 1;
    s.tcp_endpoint = "127.0.0.1:1502";
    DeviceMap map;
    map.title = "Bench PLC";
    auto setpoint = reg("setpoint", 20, DataTypeKind::I16);
    setpoint.scale = Scale::mul(0.1);
    setpoint.writable = true;
    map.registers.push_back(setpoint);
    map.registers.push_back(reg("mode", 21, DataTypeKind::Bits));
    s.map = std::make_shared<const DeviceMap>(std::move(map));
    // Values and generators run parallel to the map's registers: entry 0 belongs to setpoint and
    // entry 1 to mode. A register added above needs an entry in both lists.
    s.values = {21.5, 5};
    s.generators = {engine::ValueGenerator{Kind::Sine, 300, 2}, engine::ValueGenerator{}};
    model.simulators.push_back(std::move(s));
    model.version = 1;
    // The callback captures this, so a fixture must stay where it was built. A copied or moved one
    // would still draw the old object.
    draw = [this](ModbusViewContext& ctx) { simulator_view(ctx, view); };
  }
  // Needs at least one simulator, because front() on an empty vector is undefined. Tests that
  // clear the list must not call it.
  engine::SimulatorSnapshot& sim() { return model.simulators.front(); }
  // Replaces the content of the field that has the focus. The frame in between lets the field
  // handle Ctrl+A first, so the typed text overwrites the old one instead of being added to it.
  void select_all_and_type(std::string_view text) {
    ui.key(GLFW_KEY_A, GLFW_MOD_CONTROL);
    frame();
    type(text);
  }
};

// With the snapshot gone but the connection still there, the view must draw no header, as the
// missing "Running" shows, and must queue no command.
TEST(SimFrames, NoSimulatorShowsOnlyItsEmptyState) {
  Fixture f;
  f.model.simulators.clear();
  f.frame();
  EXPECT_TRUE(shows("Simulator not available"));
  EXPECT_TRUE(shows("This connection has no simulator in the engine."));
  EXPECT_FALSE(shows("Running"));
  EXPECT_TRUE(f.commands.empty());
}

TEST(SimFrames, HeaderSummaryRtuNoteAndStartStop) {
  Fixture f;
  f.frame();
  f.frame();
  // The snapshot has a TCP endpoint but no RTU endpoint, so the summary says "off" for RTU and the
  // note appears. The line reads 19200 8E1 because the profile leaves its own line settings
  // unused.
  for (std::string_view text : {"Running", "unit 1 \u00B7 ", "bench-plc.mbmap.json", " \u00B7 RTU ", "off", "19200 8E1",
                                "127.0.0.1:1502", "RTU could not be served on a pseudo-terminal; TCP is serving.",
                                "Registers", "Faults", "Requests", "Stop"})
    EXPECT_TRUE(shows(text)) << text;
  // The note is the shared notice line: the info glyph in the link colour, the detail muted.
  const auto* note = vantry::kit_find_text("RTU could not be served on a pseudo-terminal; TCP is serving.");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->color, vantry::palette_dark()[vantry::Role::text_muted]);
  EXPECT_EQ(note->font.size, 12);
  const auto* info = vantry::kit_find_text(MB_GLYPH("info"));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->color, vantry::palette_dark()[vantry::Role::link]);
  // Compares the gap between the two recorded texts, with 2 points of tolerance for glyphs that do
  // not fill their box.
  EXPECT_NEAR(note->min.x - info->max.x, 8, 2) << "the glyph's 14-pt box, then 8 pt";
  f.click("Stop");
  ASSERT_EQ(f.commands.size(), 1u);
  EXPECT_EQ(std::get<engine::cmd::StopSimulator>(f.commands[0]).id, "sim");

  f.commands.clear();
  // The running state is changed without raising model.version, and the next frame already has to
  // show it. Clearing the commands first makes the Start click the only one counted.
  f.sim().running = false;
  f.frame();
  EXPECT_TRUE(shows("Stopped"));
  EXPECT_FALSE(shows("RTU could not be served"));  // a stopped simulator shows no note
  f.click("Start");
  ASSERT_EQ(f.commands.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<engine::cmd::StartSimulator>(f.commands[0]));

  f.sim().running = true;
  // An RTU endpoint replaces both the "off" in the summary and the note, even though the TCP
  // endpoint is unchanged.
  f.sim().rtu_endpoint = "/run/user/1000/korvel/sim-rtu";
  f.frame();
  EXPECT_TRUE(shows("/run/user/1000/korvel/sim-rtu"));
  EXPECT_FALSE(shows("RTU could not be served"));
}

TEST(SimFrames, SummaryValuesFromTheProfile) {
  engine::SimulatorSnapshot sim;
  DeviceMap map;
  map.title = "Bench PLC";
  sim.map = std::make_shared<const DeviceMap>(map);
  // Without a connection there is no profile to read, so the line falls back to 19200 8E1, the
  // name to the map's title and the TCP address to an empty text.
  const SimDisplay none = sim_display(nullptr, sim);
  EXPECT_EQ(none.line, "19200 8E1");
  EXPECT_EQ(none.map_name, "Bench PLC");
  EXPECT_EQ(none.tcp_bind, "");
  engine::ConnectionState c;
  c.profile.transport = engine::TransportProfile::simulator("pump.mbmap.json", 3, "127.0.0.1:1502");
  // Seven data bits, odd parity and two stop bits, shown as 7O2. All of them differ from the
  // default 8E1, so a field taken from the wrong place would show.
  c.profile.transport.line = engine::LineSettings{9600, 7, engine::Parity::Odd, 2};
  const SimDisplay own = sim_display(&c, sim);
  EXPECT_EQ(own.line, "9600 7O2");
  EXPECT_EQ(own.map_name, "pump.mbmap.json");
  EXPECT_EQ(own.tcp_bind, "127.0.0.1:1502");
  // The stored 9600 7O2 is still in the profile, but with sim_line off the display has to ignore
  // it.
  c.profile.transport.sim_line = false;
  EXPECT_EQ(sim_display(&c, sim).line, "19200 8E1");
  // A TCP transport names no simulator map file, so the map's own title is shown again.
  c.profile.transport = engine::TransportProfile::tcp("127.0.0.1", 502);
  EXPECT_EQ(sim_display(&c, sim).map_name, "Bench PLC");
}

TEST(SimFrames, HeaderLevels) {
  // Round widths that keep the thresholds easy to work out by hand. The layout is computed from
  // these numbers alone, so no frame is drawn here.
  SimHeaderWidths w;
  w.status = 50;
  w.tabs = 300;
  w.tabs_compact = 110;
  w.button = 80;
  w.button_icon = 28;
  // F = 50 + 161 + 300 + 80 = 591, M = 50 + 61 + 110 = 221, the compact tabs plus 64 = 174.
  struct Case {
    float available;  // W + 18
    SimHeaderLevel level;
    bool glyph_only;
  };
  using L = SimHeaderLevel;
  // Each pair sits on both sides of a threshold. 609 - 18 is 591 and just fits the full header,
  // while 608 is one point short. 239 - 18 is 221, the smallest medium header. 192 - 18 is 174,
  // the last width at which the narrow header keeps its status label.
  for (const Case& c : std::vector<Case>{{609, L::full, false}, {608, L::medium, false}, {239, L::medium, false},
                                         {238, L::narrow, false}, {192, L::narrow, false}, {191, L::narrow, true}}) {
    SCOPED_TRACE(c.available);
    const auto layout = sim_header_layout(c.available, w);
    EXPECT_EQ(layout.level, c.level);
    EXPECT_EQ(layout.compact_tabs, c.level != L::full);
    EXPECT_EQ(layout.icon_button, c.level != L::full);
    EXPECT_EQ(layout.status_glyph_only, c.glyph_only);
  }
  // The summary needs 120 points between the status and the right-hand controls.
  const auto full = sim_header_layout(609 + 40, w);
  EXPECT_TRUE(full.summary);
  // 649 - 18 - 67 - 380 - 16 - 8 leaves 160 points, where 380 is the tabs' 300 plus the button's
  // 80. At 609, the smallest full header, the same sum leaves exactly the required 120.
  EXPECT_EQ(full.summary_width, 609 + 40 - 18 - 67 - 380 - 16 - 8);
  EXPECT_FALSE(sim_header_layout(238, w).summary);
}

TEST(SimFrames, NarrowHeaderHidesTheLabelBehindATooltip) {
  Fixture f;
  // A wide frame first, to show that the labels are there before the narrow width takes them away.
  f.width = 1400;
  f.frame();
  EXPECT_TRUE(shows("Running"));
  EXPECT_TRUE(shows("Stop"));
  f.width = 150;
  f.frame();
  f.frame();
  EXPECT_FALSE(shows("Running"));
  EXPECT_FALSE(shows("Stop"));  // the button is its glyph alone
  EXPECT_FALSE(shows("unit 1"));
  // Hovering the status glyph names the state.
  const auto* glyph = vantry::kit_find_text(vantry::icon_glyph("check-circle-2").view());
  ASSERT_NE(glyph, nullptr);
  // Points at the middle of the recorded glyph, so the test does not depend on a fixed screen
  // position.
  f.ui.move({(glyph->min.x + glyph->max.x) / 2, (glyph->min.y + glyph->max.y) / 2});
  f.frame();
  // The pointer rests on the glyph for a second of UI time, so a hover delay can run out before
  // the tooltip is looked for.
  f.ui.advance(1.0);
  f.frame();
  f.frame();
  EXPECT_TRUE(shows("Running"));
}

// Covers both ends of an edit. An accepted text queues commands and closes the cell. A refused one
// queues nothing and opens the cell again with the typed text and an error mark, until Escape
// drops it.
TEST(SimFrames, TypedValueQueuesItAndARefusalReopensTheCell) {
  Fixture f;
  f.frame();
  f.frame();
  f.click("21.5");  // setpoint's value cell
  ASSERT_EQ(f.view.model->cell_edit.row, std::optional<std::size_t>(0));
  EXPECT_EQ(f.view.model->cell_edit.column, static_cast<std::uint8_t>(SimColumn::Value));
  f.frame();
  f.select_all_and_type("12.5");
  f.ui.key(GLFW_KEY_ENTER);
  f.frame();
  f.frame();
  // Setpoint was driven by a sine, so the typed number brings a second command that sets the
  // generator to Fixed. The value is the displayed 12.5, not the raw 125 that the 0.1 scale would
  // encode.
  ASSERT_EQ(f.commands.size(), 2u);
  const auto& value = std::get<engine::cmd::SetSimulatorValue>(f.commands[0]);
  EXPECT_EQ(value.register_index, 0u);
  EXPECT_EQ(value.value, 12.5);
  EXPECT_EQ(std::get<engine::cmd::SetSimulatorGenerator>(f.commands[1]).generator.kind, Kind::Fixed);
  EXPECT_FALSE(f.view.model->cell_edit.row);

  f.commands.clear();
  f.click("00000101");  // mode's bits
  f.frame();
  // Seventeen ones, one more than a 16-bit register can hold.
  f.select_all_and_type("0b11111111111111111");
  f.ui.key(GLFW_KEY_ENTER);
  f.frame();
  f.frame();
  EXPECT_TRUE(f.commands.empty());
  const auto& edit = f.view.model->cell_edit;
  ASSERT_EQ(edit.row, std::optional<std::size_t>(1));
  EXPECT_TRUE(edit.error);
  EXPECT_EQ(edit.text, "0b11111111111111111");
  // Escape gives up the refused text and queues nothing.
  f.frame();
  f.ui.key(GLFW_KEY_ESCAPE);
  f.frame();
  f.frame();
  EXPECT_FALSE(f.view.model->cell_edit.row);
  EXPECT_TRUE(f.commands.empty());
}

TEST(SimFrames, AGeneratorIsPickedFromItsList) {
  Fixture f;
  f.frame();
  f.frame();
  // Setpoint shows "sine", so at this point the only generator cell reading "fixed" is the one in
  // mode's row.
  f.click("fixed");  // mode's generator
  f.frame();
  // The list marks the current generator with the check in its glyph column, left of the name.
  const std::string check(vantry::icon_glyph("check").view());
  const vantry::DrawRecord* mark = vantry::kit_find_text(check);
  ASSERT_NE(mark, nullptr);
  const vantry::DrawRecord* current = nullptr;
  // Once the list is open, "fixed" stands both in the grid cell and in the list. The entry wanted
  // is the one that overlaps the check mark vertically, so the match goes by position as well as
  // by text.
  for (const auto& r : vantry::kit_recorded()) {
    if (r.kind == vantry::DrawKind::text && r.text == "fixed" && r.min.y < mark->max.y && r.max.y > mark->min.y) current = &r;
  }
  ASSERT_NE(current, nullptr) << "the list's row of the current generator";
  EXPECT_LT(mark->max.x, current->min.x);
  f.click("step");
  ASSERT_EQ(f.commands.size(), 1u);
  const auto& g = std::get<engine::cmd::SetSimulatorGenerator>(f.commands[0]);
  EXPECT_EQ(g.register_index, 1u);
  // A step picked from the list starts with the defaults of +1 every 60 s.
  EXPECT_EQ(g.generator, (engine::ValueGenerator{Kind::Step, 60, 1}));
  // Picking in the list also selects the register's row, not only its cell.
  EXPECT_EQ(f.view.model->selected, std::optional<std::size_t>(1));
}

TEST(SimFrames, FaultSwitchesQueueTheEditedSettings) {
  Fixture f;
  f.frame();
  f.click("Faults");
  f.frame();
  // The fixture leaves all faults at their defaults, so the cards first show zeros. The unit 1 of
  // the snapshot appears as 01 in the example answer, and the default 19200 baud gives the 2.01
  // ms.
  for (std::string_view text : {"Exception 03 Illegal data value on out-of-range writes", "Answers 01 86 03 + CRC",
                                "Delay 0 ms on 0% of replies", "Silence 1 in 0 requests", "Bad CRC on 0% of replies",
                                "Waits t3.5 before replying \u00B7 2.01 ms at 19200 8E1"})
    EXPECT_TRUE(shows(text)) << text;
  f.click("Exception 03 Illegal data value on out-of-range writes");
  ASSERT_EQ(f.commands.size(), 1u);
  EXPECT_TRUE(std::get<engine::cmd::SetSimulatorFaults>(f.commands[0]).faults.exception_03);
  f.commands.clear();
  // A delay switched on over zero parameters goes out as 250 ms on 10 % of replies.
  f.click("Delay 0 ms on 0% of replies");
  // Looks at the last command only, because one click may queue more than one and the latest holds
  // the final settings.
  ASSERT_FALSE(f.commands.empty());
  const auto& sent = std::get<engine::cmd::SetSimulatorFaults>(f.commands.back()).faults;
  EXPECT_TRUE(sent.delay_on);
  EXPECT_EQ(sent.delay_ms, 250u);
  EXPECT_EQ(sent.delay_percent, 10u);
  f.frame();
  EXPECT_TRUE(shows("Delay 250 ms on 10% of replies"));
  // The engine's settings, once published, are taken in and counted on the tab.
  f.sim().faults = sent;
  f.model.version = 2;
  f.frame();
  f.frame();
  // Two faults are on, exception 03 and the delay. The second command carries the whole set of
  // faults, including the switch changed by the first click.
  EXPECT_TRUE(shows("2"));
}

// Starts with an empty log to check the placeholder, then adds one request answered by the
// simulator and one poll, of which only the first may be listed.
TEST(SimFrames, RequestsTabListsServedRequests) {
  Fixture f;
  f.frame();
  f.click("Requests");
  f.frame();
  EXPECT_TRUE(shows("No requests yet"));
  engine::FrameLogEntry e;
  e.origin = engine::origin_simulator;
  e.unit = 1;
  e.function = 3;
  // An MBAP read of holding registers with start 0 and count 4, summarised as registers 0 to 3.
  e.request = {0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x00, 0x00, 0x04};
  // The length 0x0B is 11: unit, function, byte count and eight data bytes for four registers.
  e.reply = std::vector<std::uint8_t>{0x00, 0x01, 0x00, 0x00, 0x00, 0x0B, 0x01, 0x03, 0x08, 0, 0, 0, 0, 0, 0, 0, 0};
  e.outcome = ExchangeOutcome::ok();
  auto& log = f.model.connections.front().frame_log;
  log.push_back(e);
  engine::FrameLogEntry polled = e;
  // The poll is a copy with a different outcome, so its "exception 03" would give it away if it
  // were listed.
  polled.origin = engine::ExchangePurpose::Poll;
  polled.outcome = ExchangeOutcome::exception_reply(3);
  log.push_back(polled);
  // The request list is rebuilt only for a new publication, so the version has to rise for the
  // added entries to appear.
  f.model.version = 2;
  f.frame();
  for (std::string_view text : {"time", "summary", "result", "Read HR 0\u20133 (4)", "00 01 00 00 00 06", "ok"})
    EXPECT_TRUE(shows(text)) << text;
  EXPECT_FALSE(shows("exception 03"));  // polled by another view
}

}  // namespace
}  // namespace mb::ui

namespace mb::ui {
namespace {

// Checks that the icon depends on whether the block fits and not on some generous minimum height.
// Title, body and icon need about 50 + 52 = 102 points, so 150 shows the icon and 70 leaves it
// out, while both texts appear either way.
TEST(SimFrames, TheEmptyStateShowsItsIconWheneverTheBlockFits) {
  struct Row {
    float height;
    bool icon;
  };
  // Title and body take about 50 pt: 52 pt more leaves room for the icon, well below 180 pt.
  for (const Row row : {Row{150, true}, Row{70, false}}) {
    SCOPED_TRACE(row.height);
    // A new fixture for each height, so no view state carries over from the first row to the
    // second.
    Fixture f;
    f.model.simulators.clear();
    // Replaces the fixture's own callback and draws inside a child of fixed height, which limits
    // the space the view can measure. The lambda holds references to f and row, and both live
    // until the end of this pass of the loop.
    f.draw = [&](ModbusViewContext& ctx) {
      ImGui::BeginChild("area", {600, row.height});
      simulator_view(ctx, f.view);
      ImGui::EndChild();
    };
    f.frame();
    const vantry::DrawRecord* title = vantry::kit_find_text("Simulator not available");
    const vantry::DrawRecord* body = vantry::kit_find_text("This connection has no simulator in the engine.");
    ASSERT_NE(title, nullptr);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->color, vantry::palette_dark()[vantry::Role::text_muted]) << "the body is muted, not faint";
    EXPECT_NEAR(body->min.y, title->max.y + 8, 2);
    const vantry::DrawRecord* glyph = vantry::kit_find_text(MB_GLYPH("flask-conical"));
    EXPECT_EQ(glyph != nullptr, row.icon);
    if (glyph) {
      // The glyph's middle minus 14 is the top of a 28-point icon box. The title starts 36 points
      // below that top, which leaves 8 points between box and title.
      EXPECT_NEAR(title->min.y - ((glyph->min.y + glyph->max.y) / 2 - 14), 36, 2) << "the title 36 pt below the block's top";
    }
  }
}

}  // namespace
}  // namespace mb::ui
