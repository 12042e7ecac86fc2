// Headless frames of the bus view: the selection's fallback and clicks, opening a unit from
// the grid and the inspector, the timeline's lanes, and the cache kept while nothing publishes.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "views/bus/bus_view.hpp"
#include "views/views.hpp"
#include "views/common/workspace.hpp"
#include "vantry/headless.hpp"
#include "vantry/paint.hpp"
#include "vantry/record.hpp"

namespace mb::ui {
namespace {

// Draws the bus view headless and checks what it recorded. The fixture holds a model with one
// serial connection, the view's state and the command lists, and each frame builds a new context
// over them, so a test changes the model or clicks, draws again and reads the draw records or the
// state. Of its three units, unit 7 gives no reply. The one logged exchange runs from 9.00 s to
// 9.02 s, inside the two seconds before the fixed clock of 10 s. Each test draws two frames before
// it looks anything up.
struct Fixture {
  vantry::HeadlessUi ui{{1400, 900}};
  engine::SharedModel model;
  std::vector<engine::ModbusEngineCommand> commands;
  std::vector<korv::WorkbenchRequest> requests;
  BusViewState state;

  Fixture() {
    engine::ConnectionState c;
    c.profile.id = "bus";
    c.profile.transport = engine::TransportProfile::rtu_port("/dev/ttyUSB0", {});
    c.profile.transport.line.baud = 19200;
    for (std::uint8_t u : {1, 7, 9}) {
      engine::DeviceEntry d;
      d.unit = u;
      d.name = fmt::format("Device {}", u);
      d.map_file = fmt::format("d{}.mbmap.json", u);
      d.status.kind = u == 7 ? engine::DeviceStatus::Kind::NoReply : engine::DeviceStatus::Kind::Ok;
      c.devices.push_back(d);
    }
    engine::FrameLogEntry e;
    e.unit = 1;
    e.request = {1, 3, 0, 0, 0, 1, 0x84, 0x0A};
    e.reply = std::vector<std::uint8_t>{1, 3, 2, 0, 0xD7, 0, 0};
    e.sent_us = 9'000'000;
    e.done_us = 9'020'000;
    c.frame_log.push_back(e);
    c.status = engine::ConnectionStatus::connected();
    model.connections.push_back(std::move(c));
    model.version = 3;
    state.connection = "bus";
  }
  // The lambda holds this, so the fixture must stay alive and in place while the body is in use.
  // The context is made anew in each call, so a change to the model between frames reaches the
  // next one.
  std::function<void()> body() {
    return [this] {
      ModbusViewContext ctx{model, vantry::palette_dark(), 10'000'000, AddressNotation::Protocol, true, commands,
                            requests, nullptr, {}, nullptr, {}, [](const std::string&) {}, std::nullopt};
      mb_bus_view(ctx, state);
    };
  }
  void frame() { ui.frame(body()); }
  // Scans the whole recording and keeps the last exact match, or null when the text was not drawn.
  // The pointer refers into the recorder's own list, so the tests take positions from it before
  // they draw again.
  const vantry::DrawRecord* last(std::string_view text) {
    const vantry::DrawRecord* r = nullptr;
    for (const auto& d : vantry::kit_recorded()) {
      if (d.kind == vantry::DrawKind::text && d.text == text) r = &d;
    }
    return r;
  }
  ImVec2 centre(const vantry::DrawRecord* r) { return {(r->min.x + r->max.x) / 2, (r->min.y + r->max.y) / 2}; }
};

TEST(BusFrames, SelectionFallsToTheUnitThatDoesNotAnswerAndFollowsClicks) {
  Fixture f;
  f.frame();
  f.frame();
  // Nothing has been chosen yet, so the view picks the unit with NoReply although unit 1 comes
  // first in the list.
  EXPECT_EQ(bus_selected_unit(f.state), std::optional<std::uint8_t>(7));
  EXPECT_NE(f.last("Unit 7"), nullptr) << "the inspector's title";
  const auto* row = f.last("Device 9");
  ASSERT_NE(row, nullptr);
  f.ui.click(f.centre(row), f.body());
  f.frame();
  EXPECT_EQ(bus_selected_unit(f.state), std::optional<std::uint8_t>(9));
  f.frame();
  EXPECT_EQ(bus_selected_unit(f.state), std::optional<std::uint8_t>(9)) << "kept while unit 7 keeps failing";
  // A single click only selects; opening takes a second click or the button.
  EXPECT_FALSE(take_bus_open_request(f.state));
  EXPECT_EQ(bus_cache_builds(f.state), 1U) << "nothing published: the cache stays";
  // Only the version changes, not the data, and that alone brings the second build.
  f.model.version = 4;
  f.frame();
  EXPECT_EQ(bus_cache_builds(f.state), 2U);
}

TEST(BusFrames, DoubleClickAndOpenAskForTheDeviceTab) {
  Fixture f;
  f.frame();
  f.frame();
  const auto* row = f.last("Device 1");
  ASSERT_NE(row, nullptr);
  const ImVec2 at = f.centre(row);
  // Two clicks in a row at the same point count as a double click. The position was copied
  // beforehand, so it does not depend on the records of the earlier frame.
  f.ui.click(at, f.body());
  f.ui.click(at, f.body());
  EXPECT_EQ(take_bus_open_request(f.state), std::optional<std::uint8_t>(1));
  EXPECT_FALSE(take_bus_open_request(f.state)) << "taken once";
  f.frame();
  // The clicks above also selected unit 1, so the inspector's button asks for that unit.
  const auto* open = f.last("Open");
  ASSERT_NE(open, nullptr);
  f.ui.click(f.centre(open), f.body());
  EXPECT_EQ(take_bus_open_request(f.state), std::optional<std::uint8_t>(1));
}

TEST(BusFrames, TheDangerBannerIsTintedAndTheInformationBannersHaveNoFill) {
  // Counts filled shapes by exact colour; the comparison adds 0 or 1 for each record.
  const auto fills_of = [](vantry::Color colour) {
    std::size_t n = 0;
    for (const auto& d : vantry::kit_recorded()) n += d.kind == vantry::DrawKind::fill && d.color == colour;
    return n;
  };
  const vantry::Palette pal = vantry::palette_dark();
  // Nine hundredths of the role's colour over the window colour. The match is exact, so if the
  // view's share changes, the danger count falls to 0 until this one is changed as well; the zero
  // counts cannot notice it on their own.
  const auto tint = [&](vantry::Role role) { return vantry::kit_color_mix(pal[role], 0.09f, pal[vantry::Role::window]); };
  Fixture line;
  // Index 2 is unit 9, so this connection shows both kinds of banner at once.
  line.model.connections[0].devices[2].status.kind = engine::DeviceStatus::Kind::Disabled;
  line.frame();
  line.frame();
  // The texts are required first: a count of 0 fills means something only if the banner was drawn.
  ASSERT_NE(line.last("Unit 7 \u00B7 Device 7 does not answer."), nullptr);
  ASSERT_NE(line.last("Unit 9 \u00B7 Device 9 is disabled."), nullptr);
  EXPECT_EQ(fills_of(tint(vantry::Role::danger)), 1u);
  EXPECT_EQ(fills_of(tint(vantry::Role::link)), 0u) << "the disabled unit's banner";
  Fixture tcp;
  tcp.model.connections[0].profile.transport = engine::TransportProfile::tcp("127.0.0.1", 1502);
  tcp.frame();
  tcp.frame();
  ASSERT_NE(tcp.last("Modbus TCP: no shared bus."), nullptr);
  EXPECT_EQ(fills_of(tint(vantry::Role::link)), 0u) << "the TCP banner";
}

TEST(BusFrames, TimelineLanesAndRows) {
  Fixture f;
  f.frame();
  f.frame();
  // The delay is 3.5 characters of 11 bits at 19200 Bd: 38.5 / 19200 s = 2005.2 µs, rounded up to
  // 2006 µs.
  for (const char* text : {"bus", "all units", "unit 1", "unit 7", "unit 9", "Bus timeline", "Scheduler", "Live",
                           "inter_frame_delay:t3.5 \u00B7 2.006 ms"}) {
    EXPECT_NE(f.last(text), nullptr) << text;
  }
  // The inspector header's note stays on its one line, cut with "…" where the buttons before it
  // leave too little room.
  const vantry::DrawRecord* note = nullptr;
  // Searches by the start of the text, since its end may have been cut.
  for (const auto& r : vantry::kit_recorded()) {
    if (r.kind == vantry::DrawKind::text && r.text.starts_with("Units share one line")) note = &r;
  }
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->text.find('\n'), std::string::npos);
  EXPECT_LE(note->max.x, 1400.0f) << "inside the window";
  EXPECT_TRUE(note->text == "Units share one line: one transaction at a time" || note->text.ends_with("\u2026")) << note->text;
}

TEST(BusFrames, TheTimelineGridStandsOverTheLanesWithALineAtThePlotEdge) {
  Fixture f;
  f.frame();
  f.frame();
  const vantry::Palette pal = vantry::palette_dark();
  const vantry::DrawRecord* bus = f.last("bus");
  ASSERT_NE(bus, nullptr);
  // The lane names stand 8 pt into the 168-pt label column; the plot starts after it.
  const float plot_left = bus->min.x - 8 + 168;
  // The edge is snapped to a pixel centre because the line positions are compared with it exactly.
  const float x0 = vantry::snap_pixel_centre(plot_left);
  const auto& records = vantry::kit_recorded();
  // Lanes are filled with the text colour at two strengths, 3 % and 5 %; either one counts as a
  // lane here.
  const vantry::Color even = vantry::kit_color_scale(pal[vantry::Role::text], 0.03f);
  const vantry::Color odd = vantry::kit_color_scale(pal[vantry::Role::text], 0.05f);
  // Both are indexes into the recording, which keeps the order of drawing, so comparing them shows
  // which lies on top.
  std::optional<std::size_t> last_lane, first_grid;
  float lanes_top = 0, lanes_bottom = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto& r = records[i];
    if (r.kind == vantry::DrawKind::fill && (r.color == even || r.color == odd) && r.min.x == plot_left) {
      if (!last_lane) lanes_top = r.min.y - 1;  // the bands are inset 1 pt
      last_lane = i;
      lanes_bottom = r.max.y + 1;
    }
  }
  ASSERT_TRUE(last_lane.has_value());
  std::size_t at_edge = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto& r = records[i];
    // Only vertical lines in the band colour that reach exactly from the first lane's top to the
    // last lane's bottom count as grid, which keeps other separators out.
    if (r.kind != vantry::DrawKind::line || r.color != pal[vantry::Role::band] || r.min.x != r.max.x) continue;
    if (r.min.y != lanes_top || r.max.y != lanes_bottom) continue;
    if (!first_grid) first_grid = i;
    if (r.min.x == x0) ++at_edge;
  }
  ASSERT_TRUE(first_grid.has_value());
  EXPECT_GT(*first_grid, *last_lane) << "the grid is drawn after the lanes";
  // The tick at the window's start and the edge line.
  EXPECT_EQ(at_edge, 2u);
}

// The legend reads TX, wait, RX, timeout, exception, CRC from left to right next to the
// window toggle, 8 pt between chips and 12 pt before the toggle; choosing "Last cycle" turns
// the subtitle to the last full cycle.
TEST(BusFrames, TheTimelineLegendStandsBesideTheWindowToggle) {
  Fixture f;
  f.frame();
  f.frame();
  const vantry::DrawRecord* title = f.last("Bus timeline");
  ASSERT_NE(title, nullptr);
  const float row = (title->min.y + title->max.y) / 2;
  // The same word may be drawn elsewhere in the view, so a match must cross the middle height of
  // the title. It returns the first match, unlike last().
  const auto in_header = [&](std::string_view text) -> const vantry::DrawRecord* {
    for (const auto& d : vantry::kit_recorded()) {
      if (d.kind == vantry::DrawKind::text && d.text == text && d.min.y < row && d.max.y > row) return &d;
    }
    return nullptr;
  };
  std::vector<const vantry::DrawRecord*> chips;
  for (const char* word : {"TX", "wait", "RX", "timeout", "exception", "CRC"}) {
    chips.push_back(in_header(word));
    ASSERT_NE(chips.back(), nullptr) << word;
  }
  // A chip's word stands 14 pt into it and ends with it.
  for (std::size_t i = 1; i < chips.size(); ++i) {
    // A chip starts 14 pt left of its word. With one word ending at 100 and the next starting at
    // 122, the gap is 122 - 14 - 100 = 8.
    EXPECT_FLOAT_EQ(chips[i]->min.x - 14 - chips[i - 1]->max.x, 8.0f) << chips[i]->text;
  }
  const vantry::DrawRecord* live = in_header("2 s");
  ASSERT_NE(live, nullptr);
  // Greater, not equal, because the word stands inside the toggle, some way from its edge.
  EXPECT_GT(live->min.x, chips.back()->max.x + 12);
  EXPECT_NE(f.last("last 2 s \u00B7 ttyUSB0 \u00B7 19200 8N1"), nullptr);

  const vantry::DrawRecord* last_cycle = in_header("Last cycle");
  ASSERT_NE(last_cycle, nullptr);
  const ImVec2 at = f.centre(last_cycle);
  // The pointer rests on the button for one frame before the click, and one more frame draws the
  // new subtitle.
  f.ui.move(at);
  f.frame();
  f.ui.click(at, f.body());
  f.frame();
  EXPECT_NE(f.last("last full cycle \u00B7 ttyUSB0 \u00B7 19200 8N1"), nullptr);
}

// A pseudo-terminal's line is named by its path in the Port tile, not by its number alone.
TEST(BusFrames, ThePortTileNamesAPseudoTerminalByItsPath) {
  for (const std::string path : {"/dev/ttyUSB0", "/nowhere/pts/3"}) {
    SCOPED_TRACE(path);
    Fixture f;
    f.model.connections[0].profile.transport.path = path;
    f.frame();
    f.frame();
    // The USB port is shown by the last part of its path; for /nowhere/pts/3 that would be a bare
    // 3, so the path stays whole.
    const std::string shown = path == "/dev/ttyUSB0" ? "ttyUSB0" : path;
    EXPECT_NE(f.last(shown), nullptr);
  }
}

}  // namespace
}  // namespace mb::ui
