// Headless frames of the device page over a synthetic engine model: the missing-piece states,
// the rows drawn from the map, the arrow keys within bounds and Enter's one read.
#include <cmath>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <GLFW/glfw3.h>

#include "views/device/device_view.hpp"
#include "views/device/refused.hpp"
#include "views/views.hpp"
#include "views/common/workspace.hpp"
#include "store/store.hpp"
#include "vantry/detail_panel.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/record.hpp"
#include "bench_device_frames.hpp"

namespace mb::ui {
namespace {

// Draws the device page headless over a made-up engine model, then checks the texts and shapes
// recorded as drawn, the commands and requests queued and the page state left behind. A test
// changes the model or the view state, draws frames, clicks or presses keys, and looks at the
// records of the latest frame. Those records are replaced as frames are drawn, so a record is
// looked up again, or its coordinates copied, before a later frame is compared with it. The page
// state exists only once a frame is drawn, and the engine never runs: a queued command changes
// nothing until the test sets the model itself.
struct Fixture : test::BenchFrames {
  DeviceViewState state;
  // While this is set, every frame opens a modal before the page is drawn, so the page sees a
  // dialog above it.
  bool open_popup = false;
  float host_width = 0;  // > 0: the page is drawn in a child of that width
  // Copied into the context on each frame, so a test can pause polling between two frames without
  // touching the model.
  bool polling = true;
  std::string clipboard;

  explicit Fixture(float width = 1280) : BenchFrames({width, 800}) {
    auto c = test::bench_plc();
    c.profile.transport = engine::TransportProfile::tcp("127.0.0.1", 1502);
    auto map = std::make_shared<DeviceMap>();
    // Three adjacent registers fit well within 125, so the page plans a single read, and the
    // status row shows this number as its limit.
    map->max_per_read = 125;
    for (std::uint16_t a = 0; a < 3; ++a) {
      MapRegister r;
      r.address = a;
      r.name = "reg_" + std::to_string(a);
      map->registers.push_back(r);
    }
    auto d = test::bench_controller(map);
    d.interval_ms = 1000;
    // The words are 0x00D7, 0x00D8 and 0x00D9, so each row can be told by its value. Their time is
    // one second before the context's fixed time of 2'000'000.
    for (std::uint16_t a = 0; a < 3; ++a) d.readings.emplace_back(test::one_word(static_cast<std::uint16_t>(0x00D7 + a), 1'000'000));
    c.devices.push_back(std::move(d));
    show(std::move(c));
    // The page finds its unit through this id and unit number. A test that changes either one gets
    // a missing-piece state instead of the table.
    state.connection = "plc";
    state.unit = 1;
  }
  std::function<void()> body() override {
    // The context is built anew inside the closure, so each frame sees the present model and
    // flags. The closure holds `this`, so the fixture must outlive any body it has handed out.
    return [this] {
      auto ctx = context([this](const std::string& t) { clipboard = t; });
      ctx.polling = polling;
      if (open_popup) {
        ImGui::OpenPopup("dialog");
        if (ImGui::BeginPopupModal("dialog")) ImGui::EndPopup();
      }
      if (host_width > 0) {
        // The child is 760 high and narrower than the display, so the layout follows `host_width`
        // while the display keeps its size.
        ImGui::BeginChild("host", {host_width, 760}, false);
        mb_device_view(ctx, state);
        ImGui::EndChild();
      } else {
        mb_device_view(ctx, state);
      }
    };
  }
  // Two frames follow the key, so that a check reads a page drawn after the key has taken effect,
  // the inspector included.
  void key(int k) {
    ui.key(k);
    frame();
    frame();
  }
  // Clicks the last text drawn with that label: a menu's row over the button of the same name.
  void click(std::string_view label, int button = 0) {
    const vantry::DrawRecord* r = nullptr;
    for (const auto& d : vantry::kit_recorded()) {
      // Each match overwrites the one before, so the last record wins. This hides the base
      // fixture's click, which takes the first match.
      if (d.kind == vantry::DrawKind::text && d.text == label) r = &d;
    }
    // A failed ASSERT leaves only this helper, not the test that called it, so the test goes on
    // and its later checks may fail too.
    ASSERT_NE(r, nullptr) << label;
    ui.click(test::centre(*r), body(), button);
    frame();
  }
  // Counts over the whole test, since the queue is never emptied by drawing. A test that wants a
  // fresh count clears `commands` first.
  template <class C>
  std::size_t count() const {
    return sent_of<C>().size();
  }
  // Enter queues this command, while the banner's Try now queues ReadUnitNow, so the two are
  // counted apart.
  std::size_t polls() const { return count<engine::cmd::PollUnitNow>(); }
  // The unit stops answering after three timeouts; two frames drawn.
  void not_answering() {
    auto& d = model.connections[0].devices[0];
    d.status.kind = engine::DeviceStatus::Kind::NoReply;
    d.status.no_replies = 3;
    frame();
    frame();
  }
  // Two samples of every register, then the Chart section drawn.
  void open_chart() {
    // One ring is appended for each of the three registers, so that history lines up with the map.
    // Without samples no register would be a chart candidate and the default selection would be
    // empty.
    auto& d = model.connections[0].devices[0];
    for (std::size_t i = 0; i < 3; ++i) {
      engine::HistoryRing h;
      h.push_back(1);
      h.push_back(2);
      d.history.push_back(h);
    }
    state.pane = DevicePane::Chart;
    frame();
    frame();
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
  // With the map gone and an error text set, the page shows both the file's name and that text,
  // and leaves out the header's controls.
  m.model.connections[0].devices[0].map = nullptr;
  m.model.connections[0].devices[0].map_error = "no such file";
  m.frame();
  EXPECT_NE(vantry::kit_find_text("bench.mbmap.json could not be loaded."), nullptr);
  EXPECT_NE(vantry::kit_find_text("no such file"), nullptr);
  EXPECT_EQ(vantry::kit_find_text("Edit map"), nullptr) << "the map's banner stands alone, without the header";
  EXPECT_EQ(vantry::kit_find_text("Not connected."), nullptr);
  // Without a load error the engine's reason is missing; the Traffic section is not drawn either.
  Fixture t;
  t.model.connections[0].devices[0].map = nullptr;
  // A status that is not connected would bring its own banner on a loaded page. Here the missing
  // map goes first, and neither that banner nor the chosen Traffic section is drawn.
  t.model.connections[0].status = engine::ConnectionStatus{};
  t.state.pane = DevicePane::Traffic;
  t.frame();
  EXPECT_NE(vantry::kit_find_text("not loaded"), nullptr);
  EXPECT_EQ(vantry::kit_find_text("Traffic"), nullptr);
  EXPECT_EQ(vantry::kit_find_text("Not connected."), nullptr);
}

TEST(DeviceFrames, RowsAndStatusRowAreDrawn) {
  Fixture f;
  f.frame();
  f.frame();
  EXPECT_NE(vantry::kit_find_text("reg_2"), nullptr);
  EXPECT_NE(vantry::kit_find_text("00D7"), nullptr);
  // The plan reads as one request of function 03 that starts at address 0 and covers 3 registers.
  EXPECT_NE(vantry::kit_find_text("1 read \u00B7 FC03 0+3 \u00B7 limit 125"), nullptr);
  EXPECT_NE(vantry::kit_find_text("Holding"), nullptr);
  EXPECT_NE(vantry::kit_find_text("Protocol (0-based)"), nullptr) << "the notation chip";
}

// The refused reads' banner says the other reads go on only while there are others.
TEST(DeviceFrames, TheRefusedReadsBannerCountsTheReadsOfTheCycle) {
  engine::DeviceEntry device;
  device.unit = 1;
  // Makes one refused read of a single holding register with exception code 2, which the banner
  // spells out as "02 (Illegal data address)".
  const auto refused = [](std::uint16_t address) {
    return engine::RefusedRead{ModbusRequest::read(RequestKind::ReadHoldingRegisters, address, 1), RegisterKind::Holding, 2};
  };
  // Three spans of one register at 0, 10 and 20 are the cycle that the refused reads are counted
  // against: two of three leave others going on, three of three do not.
  device.read_plan = {{0, 1, RegisterKind::Holding}, {10, 1, RegisterKind::Holding}, {20, 1, RegisterKind::Holding}};
  device.refused = {refused(0), refused(10)};
  auto some = refused_reads_banner(device);
  ASSERT_TRUE(some);
  EXPECT_EQ(some->title, "Unit 1 refuses 2 reads.");
  EXPECT_TRUE(some->detail.ends_with(". Their registers show the exception; the other reads go on.")) << some->detail;
  device.refused.push_back(refused(20));
  auto all = refused_reads_banner(device);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->title, "Unit 1 refuses all 3 reads.");
  EXPECT_TRUE(all->detail.ends_with("exception 02 (Illegal data address). Their registers show the exception.")) << all->detail;
  // Plan and refusals are cut to one read each. Everything is refused here as well, but the title
  // says "a read" and not "all 1 reads", and the detail turns to "Its registers".
  device.read_plan.resize(1);
  device.refused.resize(1);
  auto one = refused_reads_banner(device);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->title, "Unit 1 refuses a read.");
  EXPECT_TRUE(one->detail.ends_with(". Its registers show the exception.")) << one->detail;
}

TEST(DeviceFrames, ARefusedReadIsOneBannerAndItsRowAndInspectorShowTheException) {
  Fixture f;
  auto& device = f.model.connections[0].devices[0];
  device.status = engine::DeviceStatus{engine::DeviceStatus::Kind::Exception, 2, 0, 0};
  // The read covers addresses 1 and 2, so the rows of reg_1 and reg_2 belong to it and reg_0 stays
  // outside.
  device.refused = {engine::RefusedRead{ModbusRequest::read(RequestKind::ReadHoldingRegisters, 1, 2), RegisterKind::Holding, 2}};
  // Only reg_1 loses its reading. The reading of reg_2 stays in place, yet its row must show the
  // exception too, which is why two rows are counted below.
  device.readings[1].reset();
  f.frame();
  f.frame();
  EXPECT_NE(vantry::kit_find_text("Unit 1 refuses a read."), nullptr);
  EXPECT_NE(vantry::kit_find_text("Read HR 1\u20132 (2): exception 02 (Illegal data address). Its registers show the "
                                  "exception; the other reads go on."),
            nullptr);
  const auto count = [](std::string_view text) {
    std::size_t n = 0;
    // The comparison is added as 0 or 1. It asks for the whole text, so the banner's sentence that
    // contains the same words does not count.
    for (const auto& d : vantry::kit_recorded()) n += d.kind == vantry::DrawKind::text && d.text == text;
    return n;
  };
  EXPECT_EQ(count("exception 02"), 2u) << "the two rows of the refused read";
  EXPECT_EQ(count("exception 02 (Illegal data address)"), 0u) << "the cursor is on a register read fine";
  EXPECT_NE(vantry::kit_find_text("00D7"), nullptr) << "the row of the other read keeps its value";
  // The cursor on a refused register: its inspector names the exception instead of "Not read yet.".
  f.key(GLFW_KEY_DOWN);
  EXPECT_EQ(count("exception 02 (Illegal data address)"), 1u) << "the inspector names the exception";
  EXPECT_EQ(vantry::kit_find_text("Not read yet."), nullptr);
  // Refused reads and a failed link: the link's banner alone.
  f.model.connections[0].status =
      engine::ConnectionStatus::failed("Connection refused", std::nullopt, 1'000'000, engine::FailureKind::Refused);
  f.frame();
  EXPECT_EQ(vantry::kit_find_text("Unit 1 refuses a read."), nullptr);
  EXPECT_NE(vantry::kit_find_text("Connection refused 127.0.0.1:1502."), nullptr);
}

TEST(DeviceFrames, ALinkedRegisterIsSelectedOnceByItsIndex) {
  // The inspector joins its parts with a middle dot and ends with the name, while a table row
  // draws the name alone. The suffix therefore tells the inspected register from one that is
  // merely listed.
  const auto shown = [](std::string_view name) {
    for (const auto& d : vantry::kit_recorded())
      if (d.kind == vantry::DrawKind::text && d.text.ends_with(std::string(" \u00B7 ") + std::string(name))) return true;
    return false;
  };
  Fixture f;
  // The value is an index into the map's registers, not an address. It is emptied once used, or it
  // would pull the cursor back on every frame.
  f.state.focus_register = 2;
  f.frame();
  f.frame();
  EXPECT_TRUE(shown("reg_2")) << "the inspector of the linked register";
  EXPECT_FALSE(f.state.focus_register) << "taken once";
  f.key(GLFW_KEY_UP);
  EXPECT_TRUE(shown("reg_1")) << "the user moves on from there";
  // Of two registers at one address, the index names the second.
  Fixture a;
  auto& d = a.model.connections[0].devices[0];
  auto map = std::make_shared<DeviceMap>(*d.map);
  // Now reg_1 and reg_2 both stand at address 1, so a lookup by address could not tell which one
  // was meant.
  map->registers[2].address = 1;
  d.map = map;
  a.state.focus_register = 2;
  a.frame();
  a.frame();
  EXPECT_TRUE(shown("reg_2"));
  EXPECT_FALSE(shown("reg_1"));
}

TEST(DeviceFrames, ArrowsMoveTheCursorWithinBounds) {
  Fixture f;
  f.frame();
  // The cursor starts at row 0, so Up has nowhere to go and must not wrap or run below zero.
  f.key(GLFW_KEY_UP);
  EXPECT_EQ(f.state.page->cursor_row, 0U);
  f.key(GLFW_KEY_DOWN);
  f.key(GLFW_KEY_DOWN);
  // The third Down meets the last of the three rows: the cursor goes 0, 1, 2 and stays at 2.
  f.key(GLFW_KEY_DOWN);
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
  // The modal has to be open before Enter arrives, so a frame is drawn between setting the flag
  // and pressing the key.
  f.frame();
  f.key(GLFW_KEY_ENTER);
  EXPECT_EQ(f.polls(), 1U);
}

TEST(DeviceFrames, ChartSeriesPanelSitsRightOrBelowWithoutCopy) {
  // One width lies on each side of the 960 that the check below splits on: the panel stands beside
  // the chart at 1280 and under it at 800.
  for (const float width : {1280.0f, 800.0f}) {
    Fixture f(width);
    auto& d = f.model.connections[0].devices[0];
    auto map = std::make_shared<DeviceMap>(*d.map);
    // The first register alone has l/s, so the default selection holds just that one and the panel
    // says "1 of 3".
    map->registers[0].unit = "l/s";
    map->registers[1].unit = "\u00B0C";
    map->registers[2].unit = "\u00B0C";
    d.map = map;
    f.open_chart();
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
    // Index 1 is in °C, so the selection now mixes two units and the notice appears on the next
    // frame.
    f.state.page->chart.selection->push_back(1);
    f.frame();
    const auto* notice =
        vantry::kit_find_text("Mixed units (l/s, \u00B0C) share one axis. Pick registers with one unit for a readable scale.");
    ASSERT_NE(notice, nullptr);
    // The notice has no band of its colour behind it.
    const vantry::Palette pal = vantry::kit_theme();
    // This is the tint such a band would have: 9 percent of the link colour over the window's. A
    // fill of that colour that covers the notice's full height counts as a band.
    const auto tint = vantry::kit_color_mix(pal[vantry::Role::link], 0.09f, pal[vantry::Role::window]);
    for (const auto& d : vantry::kit_recorded()) {
      EXPECT_FALSE(d.kind == vantry::DrawKind::fill && d.color == tint && d.min.y <= notice->min.y && d.max.y >= notice->max.y)
          << width;
    }
  }
}

TEST(DeviceFrames, TheRegisterInspectorIsTheSharedPanelWithItsHandleFootAndCopyIcon) {
  Fixture f;
  f.frame();
  f.frame();
  // The panel ends at the host window's inner right edge, so its width is measured from here to
  // its left edge.
  const float right = 1280 - ImGui::GetStyle().WindowPadding.x;  // the host window's padding
  const auto left_edge = [] {
    // The title stands 12 pt inside the panel, so taking off 12 gives the panel's edge. The -1 for
    // a missing title fails each comparison below.
    const auto* title = vantry::kit_find_text("Register");
    return title ? title->min.x - 12 : -1.0f;
  };
  EXPECT_NEAR(left_edge(), right - 380, 1.5f) << "the width every inspector shares, 380 until set";
  // The width is kept outside the fixture and shared by the inspectors, so the page follows a
  // value set here on its next frames.
  vantry::inspector_set_width(500);
  f.frame();
  f.frame();
  EXPECT_NEAR(left_edge(), right - 500, 1.5f);

  // The handle at the panel's left edge: dragged 100 pt to the left, the panel is 600 pt wide.
  const float y = 400;
  // The pointer rests on the handle for one frame before the press, so that the toolkit already
  // knows it as hovered when the button goes down.
  f.ui.move({right - 500, y});
  f.frame();
  f.ui.press();
  f.frame();
  for (int step = 1; step <= 4; ++step) {
    // Four steps of 25 pt make the 100 pt. A frame after each step lets the drag be followed as
    // movement, from 500 to 600.
    f.ui.move({right - 500 - 25.0f * static_cast<float>(step), y});
    f.frame();
  }
  f.ui.release();
  f.frame();
  f.frame();
  EXPECT_EQ(vantry::inspector_stored_width(), 600.0f);
  EXPECT_NEAR(left_edge(), right - 600, 1.5f);

  // The foot stands at the panel's bottom, whatever the body's height.
  const auto* foot = vantry::kit_find_text("Read with FC03");
  ASSERT_NE(foot, nullptr);
  // The display is 800 high, so the foot's text must begin within the lowest 40 pt.
  EXPECT_GT(foot->min.y, 800 - 40);
  EXPECT_NE(vantry::kit_find_text("bench.mbmap.json"), nullptr);

  // The header's Copy is an icon button: the address goes to the clipboard and is noticed.
  EXPECT_EQ(vantry::kit_find_text("Copy"), nullptr);
  const auto* title = vantry::kit_find_text("Register");
  ASSERT_NE(title, nullptr);
  std::optional<ImVec2> copy;
  for (const auto& d : vantry::kit_recorded()) {
    // The glyph may be drawn elsewhere on the page, so only one no lower than 12 pt under the
    // title's bottom edge is taken as the header's button.
    if (d.kind == vantry::DrawKind::text && d.text == vantry::icon_glyph("copy").view() && d.min.y < title->max.y + 12) {
      copy = test::centre(d);
    }
  }
  ASSERT_TRUE(copy);
  // Emptied before the click so that the last request can only come from it.
  f.requests.clear();
  f.ui.click(*copy, f.body());
  f.frame();
  // The cursor is on the register at address 0, and the context's protocol notation counts from 0,
  // so the copied text is "0".
  EXPECT_EQ(f.clipboard, "0");
  ASSERT_FALSE(f.requests.empty());
  const auto* notice = std::get_if<korv::request::Notice>(&f.requests.back());
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->title, "Address copied");
  EXPECT_EQ(notice->detail, "0");
  // The stored width outlives this fixture, so the starting 380 is put back for the tests that run
  // after it.
  vantry::inspector_set_width(380);
}

// The page lays its parts out with no gap of the toolkit's: the toolbar strip starts at the
// header strip's bottom edge, and a banner's band fills the room between them.
TEST(DeviceFrames, TheToolbarFollowsTheHeaderWithoutAGap) {
  const auto centre_y = [](std::string_view text) {
    const auto* r = vantry::kit_find_text(text);
    return r ? (r->min.y + r->max.y) / 2 : -1.0f;
  };
  Fixture f;
  f.frame();
  f.frame();
  const float header_item = centre_y("Registers"), table_tab = centre_y("Holding");
  ASSERT_GT(header_item, 0);
  ASSERT_GT(table_tab, 0);
  // The header's control sits 4.5 pt into its 38-pt strip, the toolbar's 7.5 pt into its own;
  // both controls are 28 pt high.
  EXPECT_NEAR(table_tab - header_item, 38 + 7.5f - 4.5f, 0.5f);

  Fixture b;
  b.model.connections[0].status = engine::ConnectionStatus::disconnected();
  b.frame();
  b.frame();
  const auto* title = vantry::kit_find_text("Not connected.");
  ASSERT_NE(title, nullptr);
  const vantry::DrawRecord* band = nullptr;
  for (const auto& d : vantry::kit_recorded()) {
    // A fill over 1000 pt wide that covers the title's height is a band and not a button. The last
    // match is kept because later fills lie on top of earlier ones.
    if (d.kind == vantry::DrawKind::fill && d.min.y <= title->min.y && d.max.y >= title->max.y && d.max.x - d.min.x > 1000) band = &d;
  }
  ASSERT_NE(band, nullptr);
  // Taking 4.5 and half of 28 from the control's centre gives the strip's top, and adding 38 gives
  // its bottom.
  EXPECT_NEAR(band->min.y, header_item - 4.5f - 14 + 38, 0.5f) << "the band starts at the header's bottom edge";
  // From the band's bottom to the toolbar control's centre it is the 7.5 pt inset plus half of 28,
  // so 21.5 pt.
  EXPECT_NEAR(centre_y("Holding") - band->max.y, 7.5f + 14, 0.5f) << "the toolbar at the band's bottom edge";
}

TEST(DeviceFrames, ConnectIsThePrimaryButtonOfItsBanner) {
  Fixture f;
  f.model.connections[0].status = engine::ConnectionStatus::disconnected();
  f.frame();
  f.frame();
  // Finds the colour directly behind a label. Fills of 240 pt or wider are bands and panels rather
  // than buttons, and of those left the last one drawn is the one that shows.
  const auto fill_behind = [](std::string_view label) -> std::optional<vantry::Color> {
    const auto* text = vantry::kit_find_text(label);
    if (!text) return std::nullopt;
    std::optional<vantry::Color> colour;
    for (const auto& d : vantry::kit_recorded()) {
      if (d.kind == vantry::DrawKind::fill && d.min.x < text->min.x && d.max.x > text->max.x && d.min.y <= text->min.y &&
          d.max.y >= text->max.y && d.max.x - d.min.x < 240) {
        colour = d.color;
      }
    }
    return colour;
  };
  const auto connect = fill_behind("Connect");
  const auto read_now = fill_behind("Read now");
  ASSERT_TRUE(connect);
  ASSERT_TRUE(read_now);
  EXPECT_EQ(*connect, *read_now) << "filled as the toolbar's primary Read now";
}

// Tab reaches the Series panel's rows; Enter on the focused row ticks or unticks it.
TEST(DeviceFrames, TabReachesASeriesRowAndEnterTicksIt) {
  Fixture f;
  f.open_chart();
  ASSERT_TRUE(f.state.page->chart.selection);
  // None of the fixture's registers has a unit, so all three share the empty one and the default
  // takes them all.
  ASSERT_EQ(f.state.page->chart.selection->size(), 3u) << "the default: three registers of one unit";
  const auto* name = vantry::kit_find_text("reg_1");
  ASSERT_NE(name, nullptr);
  const float row_y = (name->min.y + name->max.y) / 2;
  bool reached = false;
  // How many stops come before the row is left open. The limit of 40 only ends the loop when the
  // row can never be reached.
  for (int i = 0; i < 40 && !reached; ++i) {
    f.ui.key(GLFW_KEY_TAB);
    f.frame();
    f.frame();
    for (const auto& r : vantry::kit_recorded()) {
      // The focus ring must enclose the middle of the row and begin left of the name, which tells
      // it from a ring around a control elsewhere.
      if (r.kind == vantry::DrawKind::focus && r.min.y < row_y && r.max.y > row_y && r.min.x < name->min.x) reached = true;
    }
  }
  ASSERT_TRUE(reached) << "no Tab stop on the series row";
  f.key(GLFW_KEY_ENTER);
  EXPECT_EQ(*f.state.page->chart.selection, (std::vector<std::uint64_t>{0, 2})) << "reg_1 unticked";
}

// In a narrow tab the chart's title wraps inside its row instead of running past its edge.
TEST(DeviceFrames, TheChartTitleWrapsInANarrowTab) {
  Fixture f(800);
  f.host_width = 300;
  auto& d = f.model.connections[0].devices[0];
  auto map = std::make_shared<DeviceMap>(*d.map);
  // Each name has 24 characters, so the title of three names joined by ", " has 76, far too many
  // for one line in 300 pt.
  for (std::size_t i = 0; i < 3; ++i) map->registers[i].name = fmt::format("flow_of_the_north_loop_{}", i);
  d.map = map;
  f.open_chart();
  const float host_left = ImGui::GetStyle().WindowPadding.x;
  bool seen = false;
  for (const auto& r : vantry::kit_recorded()) {
    // The comma after the first name picks the title, since the Series panel draws the same name
    // alone. A prefix is used because wrapping changes the text further on.
    if (r.kind != vantry::DrawKind::text || !r.text.starts_with("flow_of_the_north_loop_0,")) continue;
    seen = true;
    // The title must end 12 pt before the host's right edge; the half point allows for rounding.
    EXPECT_LE(r.max.x, host_left + 300 - 12 + 0.5f) << r.text;
  }
  EXPECT_TRUE(seen);
}

// The chart stands 12 pt in from the right end of the header row above it, as from its left.
TEST(DeviceFrames, TheChartKeepsItsMarginOnTheRight) {
  Fixture f(800);
  f.open_chart();
  // Each history has two samples and the unit is polled every 1000 ms, hence 2 s.
  const auto* span = vantry::kit_find_text("last 2 s \u00B7 one point per poll");
  ASSERT_NE(span, nullptr);
  // The span text ends 10 pt before the row's right end, so the row's end is derived from it.
  const float row_right = span->max.x + 10;
  // The chart is the first widget to draw grid lines; the statistics grid below it draws more.
  const auto band = vantry::kit_theme()[vantry::Role::band];
  ImGuiID chart = 0;
  float right = -1e9f;
  for (const auto& r : vantry::kit_recorded()) {
    // Keeps horizontal lines in the grid's colour that belong to a widget; a line without a widget
    // id cannot be assigned to the chart.
    if (r.kind != vantry::DrawKind::line || r.color != band || r.min.y != r.max.y || r.widget == 0) continue;
    if (chart == 0) chart = r.widget;
    if (r.widget == chart) right = std::max(right, r.max.x);
  }
  ASSERT_NE(chart, 0u) << "the chart's grid lines";
  EXPECT_LE(right, row_right - 12);
}

TEST(DeviceFrames, BannersStackBelow480AndStandInOneRowFrom480) {
  // The two widths are the last one that stacks and the first one that does not, so a shifted
  // limit fails one of them.
  for (const float width : {479.0f, 480.0f}) {
    Fixture f;
    f.host_width = width;
    f.not_answering();
    const auto* title = vantry::kit_find_text("Unit 1 is not answering.");
    const auto* try_now = vantry::kit_find_text("Try now");
    const auto* bus = vantry::kit_find_text("Bus");
    ASSERT_NE(title, nullptr);
    ASSERT_NE(try_now, nullptr);
    ASSERT_NE(bus, nullptr);
    // Stacked buttons stand in the reverse order of those in a row: Bus is left of Try now when
    // stacked, and right of it beside the text.
    if (width < 480) {
      EXPECT_GT(try_now->min.y, title->max.y) << "the buttons under the text";
      EXPECT_LT(bus->min.x, try_now->min.x) << "left to right in the set's order";
    } else {
      EXPECT_LT(try_now->min.y, title->max.y) << "beside the text";
      EXPECT_LT(try_now->min.x, bus->min.x) << "Try now left of Bus";
      EXPECT_GT(try_now->min.x, title->max.x);
    }
    f.click("Try now");
    EXPECT_EQ(f.count<engine::cmd::ReadUnitNow>(), 1U) << width;
  }
}

// A banner's title and detail are one label: a detail too long for the rest of the title's row
// starts on that row after the title and wraps onto the next rows from the label's left edge.
TEST(DeviceFrames, ABannersDetailFollowsItsTitleAndWrapsUnderIt) {
  Fixture f;
  // At 600 the banner is in its one-row form, but the detail has too little room beside the title
  // and the buttons, so it has to wrap.
  f.host_width = 600;
  f.not_answering();
  const auto* title = vantry::kit_find_text("Unit 1 is not answering.");
  ASSERT_NE(title, nullptr);
  const vantry::DrawRecord* detail = nullptr;
  for (const auto& r : vantry::kit_recorded()) {
    // The text is matched by its beginning because the recorded detail holds line breaks where it
    // was wrapped.
    if (r.kind == vantry::DrawKind::text && r.text.starts_with("3 timeouts of")) detail = &r;
  }
  ASSERT_NE(detail, nullptr);
  EXPECT_LT(detail->min.y, title->max.y) << "on the title's row";
  // The record spans all rows of the detail. Its first row starts after the title, so a left edge
  // equal to the title's can only come from the rows below.
  EXPECT_FLOAT_EQ(detail->min.x, title->min.x) << "its further rows start under the title";
  EXPECT_NE(detail->text.find('\n'), std::string::npos) << "wrapped";
  EXPECT_GT(detail->max.y, title->max.y + 1);
  const auto* try_now = vantry::kit_find_text("Try now");
  ASSERT_NE(try_now, nullptr);
  EXPECT_LT(detail->max.x, try_now->min.x) << "left of the buttons";
}

// The page drawn while the engine dials: no "Not connected." and no Connect, and the engine's
// redial after a lost link keeps the failure banner instead of dropping it for the dial.
TEST(DeviceFrames, ADialShowsNoConnectBannerAndARedialKeepsTheFailure) {
  Fixture f;
  auto& c = f.model.connections[0];
  // Publishes a status as the engine would: it raises the version along with the change and draws
  // two frames, so the page has seen each status before the next one comes.
  const auto draw = [&](engine::ConnectionStatus status) {
    c.status = std::move(status);
    ++f.model.version;
    f.frame();
    f.frame();
  };
  draw(engine::ConnectionStatus::disconnected());
  ASSERT_NE(vantry::kit_find_text("Not connected."), nullptr);
  // The click only queues the command. The dial that would follow it is played by the next status
  // the test draws.
  f.click("Connect");
  ASSERT_EQ(f.count<engine::cmd::ConnectConnection>(), 1U);
  draw(engine::ConnectionStatus::connecting());
  EXPECT_EQ(vantry::kit_find_text("Not connected."), nullptr) << "the dial is under way";
  EXPECT_EQ(vantry::kit_find_text("Connect"), nullptr);
  EXPECT_NE(vantry::kit_find_text("reg_0"), nullptr) << "the table stays";

  c.lost_us = 1'000'000;
  c.last_try_us = 1'000'000;
  draw(engine::ConnectionStatus::failed("connection lost: Connection timed out (os error 110)", std::nullopt, 1'000'000,
                                        engine::FailureKind::Timeout));
  const auto* lost = vantry::kit_find_text("Connection timed out 127.0.0.1:1502.");
  ASSERT_NE(lost, nullptr);
  // The height is copied now because the record is gone once the next frames are drawn. The later
  // comparison shows that the page below does not jump when the redial starts.
  const float lost_y = lost->min.y;
  // The last try now equals the context's time of 2'000'000, so the kept banner reads "0 s ago":
  // its text follows the new dial while its title stays.
  c.last_try_us = 2'000'000;
  draw(engine::ConnectionStatus::connecting());
  lost = vantry::kit_find_text("Connection timed out 127.0.0.1:1502.");
  ASSERT_NE(lost, nullptr) << "the redial keeps the failure";
  EXPECT_EQ(lost->min.y, lost_y);
  EXPECT_NE(vantry::kit_find_text("Last try 0 s ago; nothing is polled until it connects."), nullptr);
  EXPECT_EQ(vantry::kit_find_text("Not connected."), nullptr);
  f.click("Retry");
  // The count of 2 is the earlier Connect and this Retry, both of which queue the same command.
  EXPECT_EQ(f.count<engine::cmd::ConnectConnection>(), 2U);
  // A connected status drops the held failure, so the dial drawn after it has nothing to bring
  // back.
  draw(engine::ConnectionStatus::connected());
  EXPECT_EQ(vantry::kit_find_text("Connection timed out 127.0.0.1:1502."), nullptr);
  draw(engine::ConnectionStatus::connecting());
  EXPECT_EQ(vantry::kit_find_text("Connection timed out 127.0.0.1:1502."), nullptr) << "a dial after the link was up again";
}

TEST(DeviceFrames, RetryTakesOnlyThePrimaryButton) {
  Fixture f;
  f.model.connections[0].status =
      engine::ConnectionStatus::failed("Connection refused (os error 111)", std::nullopt, 1'000'000,
                                       engine::FailureKind::Refused);
  f.frame();
  f.frame();
  ASSERT_NE(vantry::kit_find_text("Connection refused 127.0.0.1:1502."), nullptr);
  // Button 1 is the secondary one. The same click with the default button queues the command, so
  // it is the button and not the position that is refused.
  f.click("Retry", 1);
  EXPECT_EQ(f.count<engine::cmd::ConnectConnection>(), 0U) << "a secondary click";
  f.click("Retry");
  EXPECT_EQ(f.count<engine::cmd::ConnectConnection>(), 1U);
}

TEST(DeviceFrames, HeaderLevelsFollowTheWidthAndMoreOffersEverything) {
  struct Case {
    float width;
    bool labels;
  };
  // At 1200 the header has room for labelled buttons and at 330 it has not, yet the More menu must
  // offer the same rows at both widths.
  for (const auto c : {Case{1200, true}, Case{330, false}}) {
    Fixture f;
    f.host_width = c.width;
    f.frame();
    f.frame();
    EXPECT_EQ(vantry::kit_find_text("Edit map") != nullptr, c.labels) << c.width;
    EXPECT_EQ(vantry::kit_find_text("Copy as mbpoll") != nullptr, c.labels) << c.width;
    f.click(vantry::icon_glyph("ellipsis").view());
    for (const char* row : {"Registers", "Chart", "Traffic", "Scan address ranges", "Edit map", "Copy as mbpoll", "Add tag\u2026",
                            "Disable polling"}) {
      EXPECT_NE(vantry::kit_find_text(row), nullptr) << row << " at " << c.width;
    }
    // At 1200 the header shows this label as well. The menu is drawn later, so the fixture's click
    // on the last match hits the menu's row.
    f.click("Copy as mbpoll");
    // The command is built from the page: port 1502 and the host from the transport, unit 1 from
    // the device, and start 0 with count 3 from the planned read.
    EXPECT_EQ(f.clipboard, "mbpoll -m tcp -p 1502 -a 1 -t 4:hex -0 -r 0 -c 3 -1 127.0.0.1");
    ASSERT_FALSE(f.requests.empty());
    const auto* notice = std::get_if<korv::request::Notice>(&f.requests.back());
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->title, "Copied as mbpoll");
    f.click(vantry::icon_glyph("ellipsis").view());
    f.click("Disable polling");
    ASSERT_EQ(f.count<engine::cmd::SetUnitEnabled>(), 1U);
    EXPECT_FALSE(std::get<engine::cmd::SetUnitEnabled>(f.commands.back()).enabled);
  }
}

TEST(DeviceFrames, ACoilsOnlyMapNamesItsFirstSectionCoilsAndAnUnpolledDeviceOffersPolling) {
  Fixture f;
  auto& d = f.model.connections[0].devices[0];
  auto map = std::make_shared<DeviceMap>(*d.map);
  // With every register a coil, the first section item is named after that table instead of
  // "Registers".
  for (auto& r : map->registers) r.kind = RegisterKind::Coil;
  d.map = map;
  // A unit that is not polled gets the opposite menu row, whose command must carry `enabled` as
  // true.
  d.enabled = false;
  f.frame();
  f.frame();
  EXPECT_NE(vantry::kit_find_text("Coils"), nullptr) << "the first section item";
  EXPECT_EQ(vantry::kit_find_text("Registers"), nullptr);
  f.click(vantry::icon_glyph("ellipsis").view());
  EXPECT_NE(vantry::kit_find_text("Registers"), nullptr) << "the More menu keeps its own label";
  EXPECT_EQ(vantry::kit_find_text("Disable polling"), nullptr);
  f.click("Enable polling");
  ASSERT_EQ(f.count<engine::cmd::SetUnitEnabled>(), 1U);
  EXPECT_TRUE(std::get<engine::cmd::SetUnitEnabled>(f.commands.back()).enabled);
}

// "Change map…" of the More menu asks the tab for the unit's map choice, once.
TEST(DeviceFrames, ChangeMapOfTheMoreMenuAsksForTheMapChoice) {
  Fixture f;
  f.frame();
  f.click(vantry::icon_glyph("ellipsis").view());
  f.click("Change map\u2026");
  ModbusStore store;
  // Taking the asks also clears them, so the second call finds none. Otherwise the choice would
  // open again on every frame.
  EXPECT_TRUE(take_device_page_module_asks(*f.state.page, store, 1, f.commands, f.requests).change_map);
  EXPECT_FALSE(take_device_page_module_asks(*f.state.page, store, 1, f.commands, f.requests).change_map);
}

TEST(DeviceFrames, TheNotationChipAsksOnlyForANewNotation) {
  Fixture f;
  // The inspector lists the three notations too; the chip's options come on top of those.
  const auto drawn = [](std::string_view text) {
    std::size_t n = 0;
    for (const auto& d : vantry::kit_recorded()) n += d.kind == vantry::DrawKind::text && d.text == text;
    return n;
  };
  // The status row draws before the inspector: the chip's label and its options are the first
  // texts of their names, the inspector's rows come later.
  const auto click_first = [&](std::string_view label) {
    const vantry::DrawRecord* first = nullptr;
    for (const auto& d : vantry::kit_recorded()) {
      // Only the first match is kept, the opposite of the fixture's click, because here the wanted
      // text is drawn before its namesakes in the inspector.
      if (!first && d.kind == vantry::DrawKind::text && d.text == label) first = &d;
    }
    ASSERT_NE(first, nullptr) << label;
    f.ui.click(test::centre(*first), f.body());
    f.frame();
  };
  const auto open_options = [&] {
    click_first("Protocol (0-based)");
    f.frame();  // the options' first frame only measures them
  };
  f.frame();
  f.frame();
  // The inspector already draws this name, so the test compares with the count before opening
  // instead of with a fixed number.
  const std::size_t before = drawn("4xxxx");
  open_options();
  ASSERT_EQ(drawn("4xxxx"), before + 1) << "the options open over the chip";
  click_first("Protocol (0-based)");
  // Choosing the notation in force leaves the pick empty, so the caller is not asked to store a
  // value that has not changed.
  EXPECT_FALSE(f.state.page->notation_pick) << "the current notation again";
  EXPECT_EQ(drawn("4xxxx"), before) << "a choice closes the options";
  open_options();
  click_first("4xxxx");
  ASSERT_TRUE(f.state.page->notation_pick);
  EXPECT_EQ(*f.state.page->notation_pick, AddressNotation::Modicon);
}

TEST(DeviceFrames, ASimulatorTableHasNoPollControlsAndEnterStillReads) {
  Fixture f;
  // The controls for polling and for mbpoll are not drawn for a simulator, but the key path does
  // not depend on them: Enter still queues one read.
  f.model.connections[0].profile.transport = engine::TransportProfile::simulator("plant.yaml", 1, "127.0.0.1:1502");
  f.frame();
  f.frame();
  EXPECT_EQ(vantry::kit_find_text("Read now"), nullptr);
  EXPECT_EQ(vantry::kit_find_text("Poll"), nullptr);
  EXPECT_EQ(vantry::kit_find_text("Pause"), nullptr);
  EXPECT_EQ(vantry::kit_find_text("Copy as mbpoll"), nullptr);
  f.key(GLFW_KEY_ENTER);
  EXPECT_EQ(f.polls(), 1U);
}

TEST(DeviceFrames, NarrowingTheHeaderDropsLabelsThenButtons) {
  // 2: labelled buttons, 1: icons only, 0: no header buttons.
  int last = 2;
  bool icons_seen = false;
  Fixture f;
  // The same page is narrowed from 1000 to 300 in steps of 20, so each width also meets what the
  // page kept from the wider one before.
  for (float width = 1000; width >= 300; width -= 20) {
    f.host_width = width;
    f.frame();
    f.frame();
    // What stands in the strip, on the line of the More button (the inspector has a file-braces
    // button of its own).
    const vantry::DrawRecord* more = vantry::kit_find_text(vantry::icon_glyph("ellipsis").view());
    ASSERT_NE(more, nullptr) << width;
    const float line = (more->min.y + more->max.y) / 2;
    // A text counts when its middle is within 8 pt of the More button's line, which leaves out the
    // inspector's glyphs of the same name.
    const auto in_strip = [&](std::string_view text) {
      for (const auto& d : vantry::kit_recorded()) {
        if (d.kind == vantry::DrawKind::text && d.text == text && std::abs((d.min.y + d.max.y) / 2 - line) < 8) return true;
      }
      return false;
    };
    const bool labels = in_strip("Edit map");
    const bool icon = in_strip(vantry::icon_glyph("file-braces").view());
    EXPECT_EQ(labels, in_strip("Copy as mbpoll")) << width;
    EXPECT_EQ(icon, in_strip(vantry::icon_glyph("terminal").view())) << width;
    const int now = labels ? 2 : icon ? 1 : 0;
    // The level may stay or fall but not rise again as the width shrinks, so a layout that
    // flickers between two forms fails here.
    EXPECT_LE(now, last) << width;
    icons_seen = icons_seen || now == 1;
    last = now;
  }
  EXPECT_TRUE(icons_seen) << "an icons-only width between the two";
  EXPECT_EQ(last, 0);
}

TEST(DeviceFrames, AFailedIntervalSaveLeavesTheStoreAsItWas) {
  Fixture f;
  f.frame();
  f.frame();
  // The first click opens the choices on the current interval of 1000 ms, and the second picks
  // 5000 ms from them.
  f.click("1 s");
  f.click("5 s");
  ASSERT_TRUE(f.state.page->interval_pick);
  EXPECT_EQ(f.state.page->interval_pick->interval_ms, 5000U);
  ModbusStore store;
  store.modbus_dir = "/dev/null/modbus";  // under a device file: the write fails
  store.profiles.push_back(f.model.connections[0].profile);
  engine::DeviceProfile d;
  d.unit = 1;
  d.interval_ms = 1000;
  store.profiles[0].devices.push_back(d);
  const auto before = store.profiles;
  // Emptied so that a command found afterwards can only come from taking the pick.
  f.commands.clear();
  take_device_page_module_asks(*f.state.page, store, 1, f.commands, f.requests);
  // The whole profile list is compared: after a failed write the store in memory must still hold
  // 1000 ms, as the file does, and the engine must be told nothing.
  EXPECT_EQ(store.profiles, before);
  EXPECT_TRUE(f.commands.empty());
  const auto* notice = std::get_if<korv::request::Notice>(&f.requests.back());
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->title, "Interval not saved");
}

TEST(DeviceFrames, NarrowSectionsUseTheLowerFits) {
  struct Case {
    float width;
    ToolbarMode min_mode;
    ToolbarMode max_mode;
  };
  using enum ToolbarMode;
  // The modes are compared by their order, from the fullest toolbar to the most reduced. Only 1260
  // demands one exact mode; the narrower widths accept a range, so small changes in text width do
  // not break the test.
  for (const auto c : {Case{1260, everything, everything}, Case{700, short_tabs, no_boxes},
                       Case{360, enabled_tabs, two_strips}}) {
    Fixture f;
    f.host_width = c.width;
    f.frame();
    f.frame();
    EXPECT_GE(f.state.page->toolbar_mode, c.min_mode) << c.width;
    EXPECT_LE(f.state.page->toolbar_mode, c.max_mode) << c.width;
    EXPECT_NE(vantry::kit_find_text("3"), nullptr) << "the count stays";
  }
}

// The page keeps its laid-out texts and measures from frame to frame: each drawn text must
// still follow what it shows when the engine publishes, the map changes or polling stops.
TEST(DeviceFrames, KeptLayoutsFollowReadingsTheMapAndThePollState) {
  Fixture f;
  f.frame();
  f.frame();
  const auto drawn = [](std::string_view text) { return vantry::kit_find_text(text) != nullptr; };
  ASSERT_TRUE(drawn("00D7"));
  ASSERT_TRUE(drawn("0 ms"));
  ASSERT_TRUE(drawn("Pause"));
  ASSERT_TRUE(drawn("1 read \u00B7 FC03 0+3 \u00B7 limit 125"));

  auto& device = f.model.connections[0].devices[0];
  device.readings[0] = test::one_word(0x1234, 1'000'000);
  // 12'500 µs are 12.5 ms, which the status row rounds up to 13 ms.
  device.last_latency_us = 12'500;
  // The raised version stands for the engine's publishing, and one frame must be enough for the
  // kept texts to follow.
  f.model.version = 2;
  f.frame();
  EXPECT_TRUE(drawn("1234")) << "the new reading's row";
  EXPECT_FALSE(drawn("00D7"));
  EXPECT_TRUE(drawn("13 ms")) << "the reply time in the status row";
  EXPECT_FALSE(drawn("0 ms"));

  // The map is replaced by an edited copy, so the page meets another map object instead of a
  // changed one behind the same pointer.
  auto map = std::make_shared<DeviceMap>(*device.map);
  map->max_per_read = 125;
  MapRegister extra;
  extra.address = 3;
  extra.name = "reg_3";
  map->registers.push_back(extra);
  device.map = map;
  // The reading is appended together with the register, because both lists are indexed alike.
  device.readings.emplace_back(test::one_word(0x0042, 1'000'000));
  f.model.version = 3;
  f.frame();
  EXPECT_TRUE(drawn("1 read \u00B7 FC03 0+4 \u00B7 limit 125")) << "the plan of the new map";
  EXPECT_TRUE(drawn("4")) << "the Holding tab counts the new register";
  EXPECT_TRUE(drawn("reg_3"));

  // Polling is no part of the model, so the version stays the same here. The kept toolbar measures
  // must notice the flag by themselves.
  f.polling = false;
  f.frame();
  EXPECT_TRUE(drawn("Poll")) << "the toolbar measured again for the other button";
  EXPECT_FALSE(drawn("Pause"));
  f.polling = true;
  f.frame();
  EXPECT_TRUE(drawn("Pause"));
}

// The decode panel's part above the write part is drawn once and put back while its register,
// its words and its row stay: what is put back is what drawing it draws, and a new reading or
// another register draws it again.
TEST(DeviceFrames, TheDecodePanelIsPutBackUntilItsRegisterOrWordsChange) {
  Fixture f;
  // Several frames with nothing changed let the panel's part be drawn, kept and then put back,
  // which the first check below requires.
  for (int i = 0; i < 3; ++i) f.frame();
  const auto drawn = [](std::string_view text) { return vantry::kit_find_text(text) != nullptr; };
  // Flattens the frame's vertex positions, texture coordinates and indices into one list, so two
  // frames can be compared exactly. Vertex colours are not part of it.
  const auto snapshot = [] {
    std::vector<float> out;
    ImDrawData* d = ImGui::GetDrawData();
    for (int i = 0; d && i < d->CmdListsCount; ++i) {
      for (const ImDrawVert& v : d->CmdLists[i]->VtxBuffer) out.insert(out.end(), {v.pos.x, v.pos.y, v.uv.x, v.uv.y});
      for (const ImDrawIdx x : d->CmdLists[i]->IdxBuffer) out.push_back(static_cast<float>(x));
    }
    return out;
  };
  const auto texts = [] {
    std::vector<std::string> out;
    for (const auto& r : vantry::kit_recorded()) out.push_back(fmt::format("{} {} {}", r.text, r.min.x, r.min.y));
    return out;
  };
  DevicePage& page = *f.state.page;
  ASSERT_TRUE(page.decode_block.put_back());
  ASSERT_TRUE(drawn("0x00D7"));
  const auto put_back = snapshot();
  const auto put_back_texts = texts();
  // Forgetting the kept part forces the next frame to draw it afresh from the same state, which
  // gives the result that the put-back frame must equal.
  page.decode_block.forget();
  f.frame();
  ASSERT_FALSE(page.decode_block.put_back());
  EXPECT_EQ(snapshot(), put_back);
  EXPECT_EQ(texts(), put_back_texts);

  f.model.connections[0].devices[0].readings[0] = test::one_word(0x1234, 1'000'000);
  f.model.version = 2;
  f.frame();
  EXPECT_FALSE(page.decode_block.put_back());
  EXPECT_TRUE(drawn("0x1234"));
  EXPECT_FALSE(drawn("0x00D7"));
  // The frame with the new word drew the part again; a further frame without a change goes back to
  // putting it back.
  f.frame();
  EXPECT_TRUE(page.decode_block.put_back());
  EXPECT_TRUE(drawn("0x1234"));

  f.key(GLFW_KEY_DOWN);
  EXPECT_TRUE(drawn("0x00D8")) << "the next register's words";
  EXPECT_FALSE(drawn("0x1234"));
}

// A map edit that empties the shown table moves the page to the first table the map still has.
TEST(DeviceFrames, OnlyANewEnabledTableTabMovesTheCursorToTheTop) {
  Fixture f;
  auto& device = f.model.connections[0].devices[0];
  auto map = std::make_shared<DeviceMap>(*device.map);
  MapRegister in;
  in.kind = RegisterKind::Input;
  // This register stands in the Input table alone and has no reading, which is enough for its tab
  // to be enabled and its row to be drawn.
  in.address = 7;
  in.name = "in_7";
  map->registers.push_back(in);
  device.map = map;
  f.frame();
  f.frame();
  f.key(GLFW_KEY_DOWN);
  f.key(GLFW_KEY_DOWN);
  ASSERT_EQ(f.state.page->cursor_row, 2U);
  // A click on the tab already shown must not count as a change, or the user would lose row 2.
  f.click("Holding");
  EXPECT_EQ(f.state.page->table_kind, RegisterKind::Holding);
  EXPECT_EQ(f.state.page->cursor_row, 2U) << "the selected tab again";
  f.click("Coils");
  EXPECT_EQ(f.state.page->table_kind, RegisterKind::Holding) << "a table without registers";
  EXPECT_EQ(f.state.page->cursor_row, 2U);
  // The Input table has a single row, so a cursor left at row 2 would point past its end; a new
  // table starts at row 0.
  f.click("Input");
  f.frame();
  EXPECT_EQ(f.state.page->table_kind, RegisterKind::Input);
  EXPECT_EQ(f.state.page->cursor_row, 0U);
  EXPECT_NE(vantry::kit_find_text("in_7"), nullptr);
}

TEST(DeviceFrames, AnEmptiedTableGivesWayToTheFirstTableWithRegisters) {
  Fixture f;
  f.frame();
  f.frame();
  ASSERT_NE(vantry::kit_find_text("reg_0"), nullptr);
  auto& device = f.model.connections[0].devices[0];
  auto map = std::make_shared<DeviceMap>(*device.map);
  const std::pair<RegisterKind, const char*> kinds[] = {
      {RegisterKind::Coil, "coil_0"}, {RegisterKind::Input, "in_1"}, {RegisterKind::Discrete, "di_2"}};
  // Each register moves to another table and none stays in Holding. The input register wins
  // although the coil comes first in the map.
  for (std::size_t i = 0; i < 3; ++i) {
    map->registers[i].kind = kinds[i].first;
    map->registers[i].name = kinds[i].second;
  }
  device.map = map;
  f.model.version = 2;
  f.frame();
  f.frame();
  EXPECT_EQ(f.state.page->table_kind, RegisterKind::Input);
  EXPECT_NE(vantry::kit_find_text("in_1"), nullptr) << "the input-register table's row";
  EXPECT_EQ(vantry::kit_find_text("reg_0"), nullptr);
}

TEST(DeviceModel, CursorAndDefaultTable) {
  EXPECT_EQ(moved_cursor_row(0, -1, 3), 0U);
  EXPECT_EQ(moved_cursor_row(2, 1, 3), 2U);
  EXPECT_EQ(moved_cursor_row(0, 1, 0), 0U);
  // A step of 0 still clamps: row 7 of a table that now has 3 rows becomes 2. With no rows at all,
  // as above, the result is 0 and not a wrapped number.
  EXPECT_EQ(moved_cursor_row(7, 0, 3), 2U);
  DeviceMap map;
  EXPECT_EQ(default_table_kind(map), RegisterKind::Holding);
  MapRegister c;
  c.kind = RegisterKind::Coil;
  map.registers.push_back(c);
  MapRegister i;
  i.kind = RegisterKind::Input;
  map.registers.push_back(i);
  EXPECT_EQ(default_table_kind(map), RegisterKind::Input) << "input registers come before coils";
  const std::array<std::size_t, 4> counts{1, 0, 1, 0};  // one coil, one input register
  EXPECT_EQ(shown_table_kind(RegisterKind::Coil, counts), RegisterKind::Coil);
  EXPECT_EQ(shown_table_kind(RegisterKind::Discrete, counts), RegisterKind::Input) << "a table the map has none of";
  // A register left at its defaults is a holding register, and Holding goes before Input although
  // it was added last.
  map.registers.push_back(MapRegister{});
  EXPECT_EQ(default_table_kind(map), RegisterKind::Holding);
  EXPECT_EQ(table_register_count(map, RegisterKind::Input), 1U);
}

}  // namespace
}  // namespace mb::ui
