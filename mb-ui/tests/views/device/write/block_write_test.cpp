// Headless frames of the device page's Block write section: the clock block is offered and
// written as one FC16; Add block adds a block for the tab's unit and Remove drops it; a bad
// value turns the request down with the banner; a live plant waits for the confirmation; the
// outcome rows follow the write log; and the section is not offered where writes are not.
#include <gtest/gtest.h>

#include "views/device/block/block_write.hpp"
#include "views/device/device_view.hpp"
#include "views/views.hpp"
#include "views/common/workspace.hpp"
#include "vantry/record.hpp"
#include "../bench_device_frames.hpp"

namespace mb::ui {
namespace {

// The label is taken from r.name because the parameter has already been moved from. A nullopt
// group leaves the register outside any named block.
MapRegister holding(std::uint16_t address, std::string name, std::optional<std::string> group) {
  MapRegister r;
  r.address = address;
  r.name = std::move(name);
  r.label = r.name;
  r.writable = true;
  r.extras.edit().group = std::move(group);
  return r;
}

// One connection, "plc", with a single device on unit 1: registers 10, 11 and 12 share the group
// "clock", and 20 has no group. Profile flags and form fields are changed through the fixture
// between frames, and the next frame draws from them.
struct Fixture : test::BenchFrames {
  DeviceViewState state;
  // Passed by reference as the source of request ids, so the first request a test sends carries
  // 41.
  std::uint64_t counter = 40;

  Fixture() : BenchFrames({1280, 900}) {
    auto c = test::bench_plc();
    auto map = std::make_shared<DeviceMap>();
    map->registers = {holding(10, "clock_day", "clock"), holding(11, "clock_month", "clock"),
                      holding(12, "clock_year", "clock"), holding(20, "setpoint", std::nullopt)};
    auto d = test::bench_controller(map);
    // Readings are matched to registers by index, so a == 3 gives setpoint the 200 that an added
    // block later starts from; the clock registers read 1.
    for (std::uint16_t a = 0; a < 4; ++a) d.readings.emplace_back(test::one_word(a == 3 ? 200 : 1));
    c.devices.push_back(std::move(d));
    show(std::move(c));
    state.connection = "plc";
    state.unit = 1;
    state.pane = DevicePane::Block;
  }
  engine::ConnectionState& connection() { return model.connections[0]; }
  std::function<void()> body() override {
    // Captures this, so each frame sees the current state. The view is drawn first and its asks
    // are taken afterwards, which puts a click's command into `commands` within the same pass.
    // `open` is only there to satisfy the call; these tests ignore it.
    return [this] {
      auto ctx = context();
      mb_device_view(ctx, state);
      std::optional<RegisterWriteState> open;
      if (state.page) take_device_page_asks(*state.page, state.connection, state.unit, counter, commands, open);
    };
  }
  std::vector<engine::cmd::SendBlockWrites> writes() const { return sent_of<engine::cmd::SendBlockWrites>(); }
  // Dereferences the page and its block form unchecked, so at least one frame must have been drawn
  // before this is called.
  BlockWriteState& form() { return *state.page->block_write; }
};

TEST(BlockWriteFrames, TheClockBlockGoesOutAsOneRequest) {
  Fixture f;
  f.frame();
  f.frame();
  EXPECT_NE(vantry::kit_find_text("Block write"), nullptr) << "the section strip offers it";
  EXPECT_NE(vantry::kit_find_text("Controller clock"), nullptr);
  EXPECT_NE(vantry::kit_find_text("Use this computer's time"), nullptr);
  EXPECT_NE(vantry::kit_find_text("clock_month"), nullptr);
  EXPECT_NE(vantry::kit_find_text("unit 1 in 1–247"), nullptr);
  EXPECT_NE(vantry::kit_find_text("3 values (1–123)"), nullptr);
  EXPECT_EQ(vantry::kit_find_text("Nothing was sent."), nullptr);
  // With the computer's time in use the values change from run to run, so below only their number
  // is checked: 3, for registers 10 to 12.
  ASSERT_TRUE(f.form().use_computer_time);
  ASSERT_TRUE(f.click("Write 1 block"));
  const auto writes = f.writes();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].id, "plc");
  EXPECT_EQ(writes[0].request_id, 41u);
  ASSERT_EQ(writes[0].blocks.size(), 1u);
  EXPECT_EQ(writes[0].blocks[0].start, 10);
  EXPECT_EQ(writes[0].blocks[0].unit, 1);
  EXPECT_EQ(writes[0].blocks[0].values.size(), 3u);
  EXPECT_EQ(f.form().request_id, 41u);
  EXPECT_TRUE(f.form().awaiting_readback);

  // The outcome row follows the write log.
  f.frame();
  // No log entry carries request 41 yet, so the row reads success: false together with "Pending"
  // rather than an error.
  EXPECT_NE(vantry::kit_find_text("{ unit: 1, address: 10, success: false, code: — }"), nullptr);
  EXPECT_NE(vantry::kit_find_text("Pending"), nullptr);
  engine::WriteLogEntry e;
  // Request id, address and unit repeat those of the block that was sent, so the entry can be
  // matched to its row.
  e.request_id = 41;
  e.address = 10;
  e.unit = 1;
  e.function = 16;
  // 1500 µs is 1.5 ms, which the row shows rounded as "2 ms".
  e.result = engine::WriteResult::ok(1500, std::nullopt);
  f.connection().write_log.push_back(e);
  f.frame();
  EXPECT_NE(vantry::kit_find_text("{ unit: 1, address: 10, success: true, code: — }"), nullptr);
  EXPECT_NE(vantry::kit_find_text("2 ms"), nullptr);
}

TEST(BlockWriteFrames, AddBlockTargetsTheTabsUnitAndRemoveDropsIt) {
  Fixture f;
  f.frame();
  f.frame();
  ASSERT_TRUE(f.click("Add block"));
  f.frame();
  ASSERT_EQ(f.form().blocks.size(), 2u);
  EXPECT_EQ(f.form().blocks[1].unit, 1);
  EXPECT_EQ(f.form().blocks[1].start, 20);
  // The text comes from the reading of register 20.
  EXPECT_EQ(f.form().blocks[1].values, std::vector<std::string>{"200"});
  EXPECT_NE(vantry::kit_find_text("setpoint (1 register)"), nullptr);
  EXPECT_NE(vantry::kit_find_text("Block 2 goes to unit 1 like block 1: a broadcast is never a default."), nullptr);
  EXPECT_EQ(vantry::kit_find_text("Add block"), nullptr);
  ASSERT_TRUE(f.click("Write 2 blocks"));
  const auto writes = f.writes();
  ASSERT_EQ(writes.size(), 1u);
  ASSERT_EQ(writes[0].blocks.size(), 2u);
  // Unit 0 is the Modbus broadcast address, so a block that fell back to it would reach every
  // device on the line.
  for (const auto& b : writes[0].blocks) EXPECT_EQ(b.unit, 1);
  EXPECT_EQ(writes[0].blocks[1].values, std::vector<std::uint16_t>{200});

  f.frame();
  ASSERT_TRUE(f.click("Remove"));
  f.frame();
  EXPECT_EQ(f.form().blocks.size(), 1u);
  // The write above was already sent; once a block is removed the form must no longer be waiting
  // for its readback.
  EXPECT_FALSE(f.form().awaiting_readback);
  EXPECT_NE(vantry::kit_find_text("Write 1 block"), nullptr);
  EXPECT_NE(vantry::kit_find_text("Add block"), nullptr);
}

TEST(BlockWriteFrames, TheFixtureAddsTheExtraBlockOnce) {
  Fixture f;
  // A one-shot flag: the second frame must not add another block, so the count stays at 2 and the
  // flag ends up false.
  f.state.block_extra_once = true;
  f.frame();
  f.frame();
  ASSERT_EQ(f.form().blocks.size(), 2u);
  EXPECT_EQ(f.form().blocks[1].unit, 1);
  EXPECT_FALSE(f.state.block_extra_once);
  EXPECT_NE(vantry::kit_find_text("Write 2 blocks"), nullptr);
}

TEST(BlockWriteFrames, ABadValueHoldsBackTheWholeRequest) {
  Fixture f;
  f.frame();
  ASSERT_TRUE(f.click("Use this computer's time"));
  f.frame();
  ASSERT_FALSE(f.form().use_computer_time);
  ASSERT_TRUE(f.click("Add block"));
  // Set directly in the form, past the input field. Index 1 is valid without another frame because
  // the click itself has already added the block.
  f.form().blocks[1].values[0] = "12a";
  f.frame();
  f.frame();
  EXPECT_NE(vantry::kit_find_text("a value is not a number (0–65535, or -32768–-1)"), nullptr);
  EXPECT_NE(vantry::kit_find_text("Nothing was sent."), nullptr);
  EXPECT_NE(vantry::kit_find_text("Fix the blocks marked in red; validation runs before the bus mutex is taken."), nullptr);
  // The click succeeds because the label is still drawn; what proves the button disabled is that
  // no command follows, not even for the valid clock block.
  ASSERT_TRUE(f.click("Write 2 blocks"));
  f.frame();
  EXPECT_TRUE(f.writes().empty()) << "a disabled button sent a write";
}

TEST(BlockWriteFrames, ALivePlantWaitsForTheConfirmation) {
  Fixture f;
  f.connection().profile.live_plant = true;
  f.frame();
  f.frame();
  EXPECT_NE(vantry::kit_find_text("Bench PLC is a live plant. Type clock to confirm."), nullptr);
  ASSERT_TRUE(f.click("Write 1 block"));
  f.frame();
  EXPECT_TRUE(f.writes().empty()) << "written before the confirmation was typed";
  // The blanks around the word are deliberate: the comparison has to ignore them.
  f.form().confirm_text = "  clock ";
  f.frame();
  ASSERT_TRUE(f.click("Write 1 block"));
  EXPECT_EQ(f.writes().size(), 1u);
  EXPECT_TRUE(f.form().confirm_text.empty());
  // After a write the confirmation must be given anew.
  f.frame();
  ASSERT_TRUE(f.click("Write 1 block"));
  // Commands pile up over the whole test, so a count still at 1 means the second click sent
  // nothing.
  EXPECT_EQ(f.writes().size(), 1u);
}

TEST(BlockWriteFrames, NotOfferedWhereWritesAreNot) {
  Fixture f;
  f.connection().profile.read_only = true;
  f.frame();
  f.frame();
  EXPECT_EQ(vantry::kit_find_text("Block write"), nullptr);
  EXPECT_EQ(vantry::kit_find_text("Controller clock"), nullptr);
  // The fixture starts on DevicePane::Block, so this shows the view itself moved the state back to
  // a pane it can offer.
  EXPECT_EQ(f.state.pane, DevicePane::Registers);
}

}  // namespace
}  // namespace mb::ui
