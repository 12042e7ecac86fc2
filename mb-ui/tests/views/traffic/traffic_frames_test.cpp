// Headless frames of the traffic tab over a synthetic engine model: only the visible rows are
// drawn, a click selects by sequence number, Pause, Clear, the offline panel's Retry, and the
// inspector without a Copy button.
#include <fmt/format.h>

#include <gtest/gtest.h>

#include "mb/frame.hpp"
#include "views/traffic/traffic_view.hpp"
#include "views/common/workspace.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"

namespace mb::ui {
namespace {

using engine::ConnectionState;
using engine::FrameLogEntry;

FrameLogEntry entry(std::uint64_t seq) {
  FrameLogEntry e;
  e.seq = seq;
  e.unit = seq % 2 ? 1 : 2;
  e.function = 3;
  e.request = rtu_frame_with_crc(e.unit, std::vector<std::uint8_t>{3, 0, 0, 0, 2});
  e.reply = rtu_frame_with_crc(e.unit, std::vector<std::uint8_t>{3, 4, 0, 1, 0, 2});
  e.sent_us = 1'000'000 + seq * 1000;
  e.done_us = e.sent_us + 9000;
  return e;
}

struct Fixture {
  vantry::HeadlessUi ui;
  engine::SharedModel model;
  std::vector<engine::ModbusEngineCommand> commands;
  std::vector<korv::WorkbenchRequest> requests;
  TrafficViewState state;
  std::string clipboard;

  explicit Fixture(std::size_t frames, ImVec2 display = {1280, 800}) : ui(display) {
    ConnectionState c;
    c.profile.id = "plc";
    c.profile.transport = engine::TransportProfile::rtu_port("/dev/ttyUSB0", {});
    for (std::uint8_t u : {1, 2}) {
      engine::DeviceEntry d;
      d.unit = u;
      c.devices.push_back(std::move(d));
    }
    for (std::uint64_t s = 1; s <= frames; ++s) c.frame_log.push_back(entry(s));
    c.frame_counter = frames;
    c.status = engine::ConnectionStatus::connected();
    model.connections.push_back(std::move(c));
    model.version = 1;
    state.connection = "plc";
  }
  ConnectionState& connection() { return model.connections[0]; }
  void add_frames(std::size_t n) {
    auto& c = connection();
    for (std::size_t i = 0; i < n; ++i) {
      c.frame_log.push_back(entry(c.frame_counter + 1));
      ++c.frame_counter;
      if (c.frame_log.size() > engine::frame_log_capacity) c.frame_log.pop_front();
    }
    ++model.version;
  }
  std::function<void()> body() {
    return [this] {
      ModbusViewContext ctx{model, vantry::palette_dark(), 2'000'000'000, AddressNotation::Protocol, true, commands,
                            requests, nullptr, {}, nullptr, {}, [this](const std::string& t) { clipboard = t; },
                            std::nullopt};
      traffic_tab(ctx, state);
    };
  }
  void frame() { ui.frame(body()); }
  void click(const vantry::DrawRecord* r, int button = 0) {
    ASSERT_NE(r, nullptr);
    const ImVec2 at{(r->min.x + r->max.x) / 2, (r->min.y + r->max.y) / 2};
    ui.move(at);
    frame();
    ui.click(at, body(), button);
    frame();
  }
};

// "HH:MM:SS.mmm"
bool is_time_of_day(std::string_view t) {
  static constexpr std::string_view shape = "00:00:00.000";
  if (t.size() != shape.size()) return false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (shape[i] == '0' ? (t[i] < '0' || t[i] > '9') : t[i] != shape[i]) return false;
  }
  return true;
}

std::vector<const vantry::DrawRecord*> time_cells() {
  std::vector<const vantry::DrawRecord*> out;
  for (const auto& r : vantry::kit_recorded()) {
    if (r.kind == vantry::DrawKind::text && is_time_of_day(r.text)) out.push_back(&r);
  }
  return out;
}

bool drawn_containing(std::string_view part) {
  for (const auto& r : vantry::kit_recorded()) {
    if (r.kind == vantry::DrawKind::text && r.text.find(part) != std::string::npos) return true;
  }
  return false;
}

TEST(TrafficFrames, AFullRingDrawsOnlyTheVisibleRows) {
  Fixture f(5000);
  f.frame();
  f.frame();
  const auto cells = time_cells();
  EXPECT_GT(cells.size(), 5u);
  EXPECT_LT(cells.size(), 60u);
  EXPECT_TRUE(drawn_containing("5,000 frames"));
  EXPECT_TRUE(drawn_containing("5,000 kept"));
  // The newest frame shows first and in the inspector.
  EXPECT_TRUE(drawn_containing("#5000 \u00B7 unit 2 \u00B7 "));
  EXPECT_NE(vantry::kit_find_text("Copy frames"), nullptr);
  EXPECT_NE(vantry::kit_find_text("Open in decoder"), nullptr);
  EXPECT_EQ(vantry::kit_find_text("Copy"), nullptr) << "the inspector's header has no Copy button";
}

TEST(TrafficFrames, AClickSelectsBySequenceAndSurvivesNewFrames) {
  Fixture f(200);
  f.frame();
  f.frame();
  const auto cells = time_cells();
  ASSERT_GT(cells.size(), 4u);
  f.click(cells[3]);
  ASSERT_TRUE(f.state.selection);
  const std::uint64_t picked = *f.state.selection;
  EXPECT_EQ(picked, 197u);
  f.add_frames(10);
  f.frame();
  f.frame();
  EXPECT_EQ(f.state.selection, picked);
  EXPECT_TRUE(drawn_containing(fmt::format("#{} \u00B7 unit", picked)));
}

TEST(TrafficFrames, PauseHidesLaterFramesWhileTheRingCountMoves) {
  Fixture f(100);
  f.frame();
  f.frame();
  f.click(vantry::kit_find_text("Pause"));
  EXPECT_TRUE(f.state.paused);
  EXPECT_EQ(f.state.paused_at, 100u);
  f.add_frames(20);
  f.frame();
  f.frame();
  EXPECT_TRUE(drawn_containing("100 frames"));
  EXPECT_TRUE(drawn_containing("120 kept"));
  EXPECT_TRUE(drawn_containing(" paused"));
  f.click(vantry::kit_find_text("Resume"));
  f.frame();
  EXPECT_TRUE(drawn_containing("120 frames"));
}

TEST(TrafficFrames, ClearQueuesOneCommand) {
  Fixture f(10);
  f.state.selection = 4;
  f.frame();
  f.frame();
  f.click(vantry::kit_find_text("Clear"));
  ASSERT_EQ(f.commands.size(), 1u);
  const auto* clear = std::get_if<engine::cmd::ClearFrameLog>(&f.commands[0]);
  ASSERT_NE(clear, nullptr);
  EXPECT_EQ(clear->id, "plc");
  EXPECT_EQ(f.state.selection, std::nullopt);
}

TEST(TrafficFrames, EmptyStatesAndNoConnection) {
  Fixture f(0);
  f.frame();
  EXPECT_NE(vantry::kit_find_text("No frames yet"), nullptr);
  f.add_frames(3);
  f.state.errors_only = true;
  f.frame();
  EXPECT_NE(vantry::kit_find_text("No frame matches"), nullptr);
  f.state.connection = "gone";
  f.frame();
  EXPECT_NE(vantry::kit_find_text("No connection"), nullptr);
  EXPECT_NE(vantry::kit_find_text("This tab's connection was removed."), nullptr);
  EXPECT_TRUE(f.commands.empty());
}

// A failed link: without frames the tab is the offline panel; with frames logged before the
// loss, which explain it, they stay in view under the failure's banner. Either way Retry queues
// one connect (a secondary click none) and Edit connection asks for the dialog.
TEST(TrafficFrames, RetryQueuesOneConnectAndASecondaryClickNothing) {
  struct Case {
    std::size_t frames;
    const char* headline;
    const char* detail;
  };
  const Case cases[] = {
      {0, "Connection refused 192.168.0.5:502", "The last connect failed 10 s ago: Connection refused (os error 111)."},
      {3, "Connection refused 192.168.0.5:502.", "Last try 10 s ago; nothing is polled until it connects."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    Fixture f(c.frames);
    f.connection().status =
        engine::ConnectionStatus::failed("Connection refused (os error 111)", std::nullopt, 1'000'000,
                                         engine::FailureKind::Refused);
    f.connection().last_try_us = 1'990'000'000;
    f.connection().profile.transport = engine::TransportProfile::tcp("192.168.0.5", 502);
    f.frame();
    f.frame();
    EXPECT_NE(vantry::kit_find_text(c.headline), nullptr);
    EXPECT_TRUE(drawn_containing(c.detail));
    EXPECT_EQ(time_cells().size(), c.frames) << "the frames from before the loss stay listed";
    f.click(vantry::kit_find_text("Retry"), 1);
    EXPECT_TRUE(f.commands.empty());
    f.click(vantry::kit_find_text("Retry"));
    ASSERT_EQ(f.commands.size(), 1u);
    EXPECT_EQ(std::get<engine::cmd::ConnectConnection>(f.commands[0]).id, "plc");
    f.click(vantry::kit_find_text("Edit connection"));
    EXPECT_TRUE(f.state.edit_connection_request);
  }
}

// A frame that matches no request, selected: its inspector shows no request and reads the frame
// as a reply whose transaction id matches none.
TEST(TrafficFrames, AFrameThatMatchesNoRequestShowsNoRequest) {
  Fixture f(0);
  auto& c = f.connection();
  c.profile.transport = engine::TransportProfile::tcp("127.0.0.1", 1502);
  FrameLogEntry stray;
  stray.seq = 1;
  stray.unit = 1;
  stray.function = 1;
  stray.reply = std::vector<std::uint8_t>{0x00, 0xB0, 0x00, 0x00, 0x00, 0x04, 0x01, 0x01, 0x01, 0x0D};
  stray.outcome = ExchangeOutcome::failed("transaction id 176 matches no request");
  stray.sent_us = stray.done_us = 1'001'000;
  c.frame_log.push_back(stray);
  c.frame_counter = 1;
  ++f.model.version;
  f.state.selection = 1;
  f.frame();
  f.frame();
  EXPECT_TRUE(drawn_containing("176  matches no request"));
  EXPECT_FALSE(drawn_containing("matches the reply"));
  EXPECT_EQ(vantry::kit_find_text("Request"), nullptr) << "no request section for a frame without one";
  EXPECT_FALSE(drawn_containing("frame ends early"));
  EXPECT_FALSE(drawn_containing("start address"));
}

std::vector<const vantry::DrawRecord*> texts(std::string_view text) {
  std::vector<const vantry::DrawRecord*> out;
  for (const auto& r : vantry::kit_recorded()) {
    if (r.kind == vantry::DrawKind::text && r.text == text) out.push_back(&r);
  }
  return out;
}

// A row's context menu acts on the frame under the pointer, not on the one the inspector shows,
// and offers the decoder only for a frame with a reply.
TEST(TrafficFrames, TheRowMenuActsOnTheFrameUnderThePointer) {
  Fixture f(3);
  f.connection().frame_log[1].reply.reset();  // #2 got no reply
  f.connection().frame_log[0].reply = rtu_frame_with_crc(1, std::vector<std::uint8_t>{3, 4, 0, 9, 0, 9});
  f.frame();
  f.frame();
  ASSERT_EQ(time_cells().size(), 3u);  // rows #3, #2, #1
  const auto row_of = [](std::size_t i) { return time_cells().at(i); };

  f.click(row_of(1), 1);
  EXPECT_EQ(texts("Copy frames").size(), 2u) << "the inspector's and the menu's";
  EXPECT_EQ(texts("Open in decoder").size(), 1u) << "the inspector's only";
  f.click(texts("Copy frames").back());
  EXPECT_EQ(f.clipboard, copied_frames_text(f.connection().frame_log[1]));
  EXPECT_EQ(f.state.selection, std::nullopt) << "the menu selects nothing";
  EXPECT_EQ(texts("Copy frames").size(), 1u) << "the menu closed";

  f.click(row_of(2), 1);
  ASSERT_EQ(texts("Open in decoder").size(), 2u);
  f.click(texts("Open in decoder").back());
  EXPECT_EQ(f.state.decoder_request, decoder_request_of(f.connection().frame_log[0], false));
  EXPECT_NE(f.state.decoder_request, decoder_request_of(f.connection().frame_log[2], false));
  EXPECT_TRUE(f.commands.empty());
}

// The toolbar keeps every control reachable as the window narrows: labelled buttons, then a
// "More" menu, then a second row for the buttons.
TEST(TrafficFrames, TheToolbarFoldsIntoMoreAndThenTwoRows) {
  struct Case {
    float width;
    bool more;
    bool two_rows;
  };
  for (const Case c : {Case{1280, false, false}, Case{560, true, false}, Case{340, true, true}}) {
    SCOPED_TRACE(c.width);
    Fixture f(4, {c.width, 800});
    f.frame();
    f.frame();
    const auto* all = vantry::kit_find_text("All");
    const auto* pause = vantry::kit_find_text(c.more ? vantry::icon_glyph("pause").view() : std::string_view("Pause"));
    ASSERT_NE(all, nullptr);
    ASSERT_NE(pause, nullptr);
    EXPECT_EQ(vantry::kit_find_text(".csv") != nullptr, !c.more);
    const float dy = (pause->min.y + pause->max.y) / 2 - (all->min.y + all->max.y) / 2;
    if (c.two_rows) {
      EXPECT_GT(dy, 24.0f) << "the buttons take the second row";
    } else {
      EXPECT_LT(std::abs(dy), 6.0f) << "one row";
    }
    // Every button still lies inside the window.
    EXPECT_LE(pause->max.x, c.width);
    if (!c.more) continue;
    // Clear moved into the menu and still queues its one command.
    f.click(vantry::kit_find_text(vantry::icon_glyph("ellipsis").view()));
    f.click(vantry::kit_find_text("Clear"));
    ASSERT_EQ(f.commands.size(), 1u);
    EXPECT_NE(std::get_if<engine::cmd::ClearFrameLog>(&f.commands[0]), nullptr);
  }
}

}  // namespace
}  // namespace mb::ui

namespace mb::ui {
namespace {

// The border-coloured lines drawn under the text record `text`, between the fractions `from`
// and `to` of its width.
std::size_t lines_under(const vantry::DrawRecord& text, float from, float to) {
  const vantry::Color border = vantry::palette_dark()[vantry::Role::border];
  const float w = text.max.x - text.min.x;
  std::size_t n = 0;
  for (const auto& r : vantry::kit_recorded()) {
    if (r.kind != vantry::DrawKind::line || r.color != border) continue;
    if (r.min.y < text.min.y || r.min.y > text.max.y + 1) continue;
    if (r.min.x >= text.min.x + w * from - 0.5f && r.max.x <= text.min.x + w * to + 0.5f) ++n;
  }
  return n;
}

TEST(TrafficFrames, AnRtuFramesCrcIsUnderlinedInItsCellAndTheLegend) {
  Fixture f(1);
  f.frame();
  f.frame();
  // Unit 1 asks for two holding registers: its CRC is C4 0B, the last 5 of 23 characters.
  // The table's cell, left of the inspector's hex view of the same frame.
  const vantry::DrawRecord* request = nullptr;
  for (const auto& r : vantry::kit_recorded()) {
    if (r.kind == vantry::DrawKind::text && r.text == "01 03 00 00 00 02 C4 0B" && (!request || r.min.x < request->min.x)) request = &r;
  }
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(lines_under(*request, 18.0f / 23, 1.0f), 2u) << "one line under each CRC byte";
  EXPECT_EQ(lines_under(*request, 0.0f, 18.0f / 23), 0u) << "nothing under the unit, function and data";
  const vantry::DrawRecord* legend = nullptr;
  for (const auto& r : vantry::kit_recorded()) {
    if (r.kind == vantry::DrawKind::text && r.text.find("CRC low byte first") != std::string::npos) legend = &r;
  }
  ASSERT_NE(legend, nullptr);
  EXPECT_EQ(lines_under(*legend, 0.0f, 1.0f), 1u) << "the legend's CRC is underlined too";
}

}  // namespace
}  // namespace mb::ui

namespace mb::ui {
namespace {

// The labelled export buttons of a wide toolbar carry their tooltips too, not only the
// glyph-only ones of a narrower toolbar.
TEST(TrafficFrames, TheWideToolbarsExportButtonsSayWhatTheyWrite) {
  Fixture f(2);
  f.frame();
  f.frame();
  for (const auto& [label, tip] : {std::pair{".csv", "Frame log as CSV"}, std::pair{".txt", "Frame log, one line per frame"}}) {
    const vantry::DrawRecord* button = vantry::kit_find_text(label);
    ASSERT_NE(button, nullptr) << label;
    f.ui.move({(button->min.x + button->max.x) / 2, (button->min.y + button->max.y) / 2});
    bool shown = false;
    for (int i = 0; i < 40 && !shown; ++i) {
      f.frame();
      shown = vantry::kit_find_text(tip) != nullptr;
    }
    EXPECT_TRUE(shown) << label;
  }
}

// The inspector's first line: the outcome's glyph and its text at 12 pt, 5 pt after a 12-pt
// glyph box that starts 12 pt in.
TEST(TrafficFrames, TheInspectorsStatusLineIsGlyphAndTwelvePointText) {
  // A narrow window puts the inspector below the table: its line is the lowest "ok".
  Fixture f(1, {900, 800});
  f.frame();
  const vantry::DrawRecord* status = nullptr;
  const vantry::DrawRecord* glyph = nullptr;
  const std::string check(vantry::icon_glyph("check-circle-2").view());
  for (const auto& r : vantry::kit_recorded()) {
    if (r.kind != vantry::DrawKind::text) continue;
    if (r.text == "ok" && (!status || r.min.y > status->min.y)) status = &r;
    if (r.text == check && (!glyph || r.min.y > glyph->min.y)) glyph = &r;
  }
  ASSERT_NE(status, nullptr);
  ASSERT_NE(glyph, nullptr);
  EXPECT_EQ(status->font, vantry::proportional(12));
  EXPECT_NEAR(status->min.x - (glyph->min.x + glyph->max.x) / 2, 6 + 5, 1.5f);
}

}  // namespace
}  // namespace mb::ui
