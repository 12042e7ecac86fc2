// Headless frames of the register write dialog: on a live plant Write stays disabled and Enter
// does nothing until the register's name is typed, the field keeping the keys typed right after
// a refused Enter; Escape sends nothing; Connect after a "disconnected" failure brings the
// dialog back with the same value.
#include <gtest/gtest.h>
#include <GLFW/glfw3.h>

#include "dialogs/register_write/register_write_view.hpp"
#include "vantry/headless.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/text.hpp"
#include "vantry/record.hpp"

namespace mb::ui {
namespace {

// The progress panel's fill: the panel colour, radius 6.
const vantry::DrawRecord* progress_panel_fill() {
  const vantry::DrawRecord* found = nullptr;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::fill && r.color == vantry::palette_dark()[vantry::Role::panel] && r.rounding == 6) found = &r;
  return found;
}

struct Fixture {
  vantry::HeadlessUi ui;
  engine::SharedModel model;
  RegisterWriteState state;
  std::vector<engine::ModbusEngineCommand> commands;
  std::uint64_t counter = 0;
  std::optional<korv::request::Notice> notice;
  bool open = true;

  Fixture() : ui({1280, 800}) {
    engine::ConnectionState c;
    c.profile.id = "plc";
    c.profile.name = "Bench PLC";
    c.status = engine::ConnectionStatus::connected();
    auto map = std::make_shared<DeviceMap>();
    MapRegister r;
    r.name = "setpoint";
    r.address = 20;
    r.writable = true;
    map->registers.push_back(r);
    engine::DeviceEntry d;
    d.unit = 1;
    d.name = "Bench controller";
    d.map = map;
    d.readings.emplace_back(std::nullopt);
    c.devices.push_back(std::move(d));
    model.connections.push_back(std::move(c));
    model.version = 1;
    state.connection = "plc";
    state.unit = 1;
    state.value_text = "250";
  }
  std::function<void()> body() {
    return [this] {
      if (!open) return;
      RegisterWriteContext ctx{model, vantry::palette_dark(), AddressNotation::Protocol, commands, counter, notice};
      open = register_write_frame(ctx, state);
    };
  }
  void frame() { ui.frame(body()); }
  // The value sent, then the link down and the write's result logged, shown for two frames.
  void fail_after_sending(engine::WriteResult result) {
    frame();
    key(GLFW_KEY_ENTER);
    ASSERT_EQ(writes(), 1u);
    auto& c = model.connections[0];
    c.status = engine::ConnectionStatus::disconnected();
    c.write_log.push_back(engine::WriteLogEntry{{250}, std::move(result), *state.request, 0, 20, 1, 6});
    ++model.version;
    frame();
    frame();
  }
  void key(int k) {
    ui.key(k);
    frame();
  }
  void type(std::string_view text) {
    for (const char c : text) ui.events().character(static_cast<unsigned>(c));
    frame();
  }
  std::optional<ImVec2> centre_of(std::string_view text) {
    if (const auto* r = vantry::kit_find_text(text)) return ImVec2{(r->min.x + r->max.x) / 2, (r->min.y + r->max.y) / 2};
    return std::nullopt;
  }
  std::size_t writes() const {
    std::size_t n = 0;
    for (const auto& c : commands) n += std::holds_alternative<engine::cmd::WriteMapRegister>(c);
    return n;
  }
};

TEST(WriteFrames, TheDialogShowsWhatWillBeSent) {
  Fixture f;
  f.frame();
  f.frame();
  const vantry::DrawRecord* title = vantry::kit_find_text("Write setpoint on unit 1?");
  ASSERT_NE(title, nullptr);
  // The name stands in the medium monospace face: the drawn title is as wide as that layout.
  const float styled = vantry::kit_layout(write_title_job("setpoint", 1, vantry::palette_dark())).size.x;
  const float plain =
      vantry::kit_layout_plain("Write setpoint on unit 1?", vantry::kit_font(15), vantry::palette_dark()[vantry::Role::text]).size.x;
  EXPECT_NEAR(title->max.x - title->min.x, styled, 0.05f);
  EXPECT_GT(std::abs(title->max.x - title->min.x - plain), 0.5f) << "not one face throughout";
  EXPECT_NE(vantry::kit_find_text("Bench PLC · unit 1 · Bench controller"), nullptr);
  EXPECT_NE(vantry::kit_find_text(" (protocol 20, 40021)"), nullptr);
  EXPECT_NE(vantry::kit_find_text("250 → 0x00FA"), nullptr);
  EXPECT_NE(vantry::kit_find_text("Read back with FC03 and compare"), nullptr);
  EXPECT_NE(vantry::kit_find_text("—"), nullptr) << "no reading yet";
}

TEST(WriteFrames, EnterInTheFirstFrameSendsNothing) {
  Fixture f;
  f.key(GLFW_KEY_ENTER);
  EXPECT_EQ(f.writes(), 0u);
  f.key(GLFW_KEY_ENTER);
  EXPECT_EQ(f.writes(), 1u);
}

TEST(WriteFrames, EscapeClosesWithoutSending) {
  Fixture f;
  f.frame();
  f.frame();
  f.key(GLFW_KEY_ESCAPE);
  EXPECT_FALSE(f.open);
  EXPECT_EQ(f.writes(), 0u);
  EXPECT_FALSE(f.notice.has_value());
}

TEST(WriteFrames, ALivePlantNeedsTheNameTyped) {
  Fixture f;
  f.model.connections[0].profile.live_plant = true;
  f.frame();
  f.frame();
  EXPECT_NE(vantry::kit_find_text("Bench PLC is a live plant. Type setpoint to confirm."), nullptr);

  f.key(GLFW_KEY_ENTER);
  f.frame();
  EXPECT_EQ(f.writes(), 0u);
  const auto button = f.centre_of("Write setpoint");
  ASSERT_TRUE(button.has_value());
  f.ui.click(*button, f.body());
  f.frame();
  EXPECT_EQ(f.writes(), 0u) << "Write is disabled until the name is typed";
  // A click in the confirmation field gives it the keys again.
  f.ui.click({640, 520}, f.body());
  f.frame();
  f.type("setpoint");
  f.frame();
  EXPECT_EQ(f.state.confirm_text, "setpoint");
  f.key(GLFW_KEY_ENTER);
  f.frame();
  EXPECT_EQ(f.writes(), 1u);
}

// On a live plant the confirmation field has the keys from the first frames, without a click.
// Enter before it matches (nothing typed, or a wrong name) writes nothing, and the field takes
// the keys of the very next frames: Ctrl+A, Backspace and the name typed anew replace what it
// held, and Enter then writes.
TEST(WriteFrames, ARefusedEnterLeavesTheNextFramesKeysToTheField) {
  for (const std::string refused : {"", "setpnt"}) {
    SCOPED_TRACE(refused);
    Fixture f;
    f.model.connections[0].profile.live_plant = true;
    f.frame();
    f.frame();
    f.type(refused);
    ASSERT_EQ(f.state.confirm_text, refused);
    f.key(GLFW_KEY_ENTER);
    ASSERT_TRUE(f.open);
    EXPECT_EQ(f.writes(), 0u);
    f.ui.key(GLFW_KEY_A, vantry::kModCtrl);
    f.frame();
    f.key(GLFW_KEY_BACKSPACE);
    f.type("setpoint");
    EXPECT_EQ(f.state.confirm_text, "setpoint");
    EXPECT_EQ(f.writes(), 0u);
    f.key(GLFW_KEY_ENTER);
    EXPECT_EQ(f.writes(), 1u);
  }
}

TEST(WriteFrames, ConnectAfterADisconnectedFailureComesBackWithTheValue) {
  Fixture f;
  f.fail_after_sending(engine::WriteResult::failed("disconnected", engine::FailureKind::LinkDown));
  EXPECT_NE(vantry::kit_find_text("Write failed: disconnected"), nullptr);
  EXPECT_NE(vantry::kit_find_text("Not connected: connect first"), nullptr);
  EXPECT_FALSE(f.notice.has_value());
  const auto connect = f.centre_of("Connect");
  ASSERT_TRUE(connect.has_value());
  // The button stands at the right end of the panel, not after the text.
  const auto* row_text = vantry::kit_find_text("Not connected: connect first");
  const auto* button_text = vantry::kit_find_text("Connect");
  ASSERT_NE(row_text, nullptr);
  ASSERT_NE(button_text, nullptr);
  const vantry::DrawRecord* panel = progress_panel_fill();
  ASSERT_NE(panel, nullptr);
  EXPECT_GT(button_text->min.x, row_text->max.x + 100);
  EXPECT_GT(button_text->max.x, panel->max.x - 10 - 40) << "near the panel's right end";
  EXPECT_LT(button_text->max.x, panel->max.x - 10);
  f.ui.click(*connect, f.body());
  f.frame();
  f.frame();
  ASSERT_EQ(f.commands.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<engine::cmd::ConnectConnection>(f.commands[1]));
  EXPECT_FALSE(f.state.request.has_value());
  EXPECT_EQ(f.state.value_text, "250");
  EXPECT_NE(vantry::kit_find_text("Write setpoint"), nullptr);
  EXPECT_TRUE(f.open);
}

}  // namespace
}  // namespace mb::ui

namespace mb::ui {
namespace {

TEST(WriteFrames, TheDeviceRowsSquareAndTheProgressPanel) {
  struct Row {
    const char* colour;
    vantry::Color square;
  };
  const Row rows[] = {
      {"#4FA25A", vantry::rgb(0x4FA25A)},
      {"#f80", vantry::rgb(0xFF8800)},
      {"#FF000080", vantry::Color{0x80, 0, 0, 0x80}},
      {"green", vantry::palette_dark()[vantry::Role::text_faint]},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.colour);
    Fixture f;
    f.model.connections[0].profile.color = row.colour;
    f.frame();
    f.frame();
    const vantry::DrawRecord* device = vantry::kit_find_text("Bench PLC · unit 1 · Bench controller");
    ASSERT_NE(device, nullptr);
    bool square = false;
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::fill && r.max.x - r.min.x == 8 && r.max.y - r.min.y == 8 && r.rounding == 2 &&
          r.max.x <= device->min.x && r.color == row.square)
        square = true;
    EXPECT_TRUE(square);
  }

  // Once sent, the lines stand in a panel-coloured frame.
  Fixture f;
  f.frame();
  f.key(GLFW_KEY_ENTER);
  f.frame();
  ASSERT_EQ(f.writes(), 1u);
  const vantry::DrawRecord* sending = vantry::kit_find_text("Sending FC06 to unit 1\u2026");
  ASSERT_NE(sending, nullptr);
  const vantry::DrawRecord* panel = progress_panel_fill();
  ASSERT_NE(panel, nullptr);
  EXPECT_LE(panel->min.x + 10, sending->min.x);
  EXPECT_LE(panel->min.y + 10, sending->min.y + 4);
  EXPECT_GE(panel->max.y, sending->max.y);
}

}  // namespace
}  // namespace mb::ui

namespace mb::ui {
namespace {

// Whether the dialog offers to connect comes from the failure's kind, not its text: a link-down
// failure in any words offers it, a failure of any other kind never does, even in those words.
TEST(FailureKind, TheWriteResultOffersAConnectOnlyForALinkDown) {
  using K = engine::FailureKind;
  struct Row {
    K kind;
    const char* text;
    bool offered;
  };
  const Row rows[] = {
      {K::LinkDown, "the line went quiet", true},      {K::LinkDown, "disconnected", true},
      {K::Other, "disconnected", false},               {K::Other, "not connected: Connection refused", false},
      {K::Refused, "connection lost", false},          {K::Timeout, "not connected", false},
      {K::PortInUse, "not connected", false},          {K::NoPermission, "connection lost", false},
      {K::NotFound, "disconnected", false},            {K::Unreachable, "disconnected", false},
      {K::HostKeyChanged, "connection lost", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    SCOPED_TRACE(static_cast<int>(row.kind));
    Fixture f;
    f.fail_after_sending(engine::WriteResult::failed(row.text, row.kind));
    EXPECT_NE(vantry::kit_find_text(std::string("Write failed: ") + row.text), nullptr);
    EXPECT_EQ(vantry::kit_find_text("Not connected: connect first") != nullptr, row.offered);
    EXPECT_EQ(f.centre_of("Connect").has_value(), row.offered);
  }
}

TEST(WriteFrames, ALongFailureWrapsInsideThePanel) {
  Fixture f;
  f.frame();
  f.key(GLFW_KEY_ENTER);
  ASSERT_EQ(f.writes(), 1u);
  const std::string reason =
      "the gateway answered with a frame whose length field disagrees with the bytes that followed it, after three "
      "retries on a bus that had been quiet for the whole poll cycle before this write was queued";
  f.model.connections[0].write_log.push_back(
      engine::WriteLogEntry{{250}, engine::WriteResult::failed(reason), *f.state.request, 0, 20, 1, 6});
  ++f.model.version;
  f.frame();
  f.frame();
  const vantry::DrawRecord* line = nullptr;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text.starts_with("Write failed: ")) line = &r;
  ASSERT_NE(line, nullptr);
  const vantry::DrawRecord* panel = progress_panel_fill();
  ASSERT_NE(panel, nullptr);
  EXPECT_NE(line->text.find('\n'), std::string::npos) << "the failure wraps";
  EXPECT_LE(line->max.x, panel->max.x - 10 + 0.5f) << "inside the panel";
  EXPECT_GE(panel->max.y, line->max.y) << "the panel grows with it";
}

}  // namespace
}  // namespace mb::ui
