#pragma once
// The block write of the device page: its blocks of holding registers sent as one FC16 each,
// the rules that make, fill and check them, the form's state and its drawing.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mb/engine/commands.hpp"
#include "mb/engine/model.hpp"
#include "mb/engine/profile.hpp"
#include "mb/map.hpp"

namespace mb::ui {

struct ModbusViewContext;
struct DeviceViewState;
struct DevicePage;

// One block of the form: one value text per register, from `start` on.
struct WriteBlock {
  std::string title;
  std::vector<std::string> values;
  std::uint16_t start = 0;
  bool is_clock = false;  // the register group is named "clock"
  std::uint8_t unit = 0;
  bool operator==(const WriteBlock&) const = default;
};

struct BlockCheckItem {
  std::string text;
  bool ok = true;
  bool operator==(const BlockCheckItem&) const = default;
};
// The three checks of one block.
struct BlockCheckRow {
  BlockCheckItem unit_check;
  BlockCheckItem count_check;
  BlockCheckItem register_check;
  bool valid() const { return unit_check.ok && count_check.ok && register_check.ok; }
};
struct BlockValidation {
  std::vector<BlockCheckRow> rows;
  bool all_valid = true;
};

// A map's register group: its name and every register of it, sorted by address (stably).
struct RegisterGroup {
  std::string name;
  std::vector<const MapRegister*> registers;
};
// The group of the first writable register (in map order) that has one; none without.
std::optional<RegisterGroup> writable_group_registers(const std::vector<MapRegister>& registers);
// Whether the device page offers the block write: a writable connection that is not the
// simulator, on a map with a writable register group.
bool block_write_offered(const engine::ConnectionProfile& profile, const DeviceMap& map);

// The holding register whose words cover the address (the first in map order); none.
const MapRegister* holding_covering(const DeviceMap& map, std::uint32_t address);

// The register group's block ("Controller clock" for the group "clock"), laid out by address:
// one text per word from the group's first address to the end of its last register, each the
// current raw word of the register that covers that address ("0" without a reading), for the
// device's unit. A gap is laid out too, so the checks name what stands there.
std::optional<WriteBlock> first_write_block(const DeviceMap& map, const engine::DeviceEntry& device);
// Appends a block of the first three consecutive writable, ungrouped, one-register holding
// registers (else the lowest such register) for the device's own unit; false when none fits.
bool add_extra_block(const DeviceMap& map, const engine::DeviceEntry& device, std::vector<WriteBlock>& blocks);
// Brings a clock block's day, month, two-digit year, hour, minute and second registers (by how
// their names end) to the local time `local_secs` (seconds since 1970 as if local were UTC).
void fill_clock_block(const DeviceMap& map, WriteBlock& block, std::int64_t local_secs);

// One typed register word: "0x" hexadecimal up to FFFF, or a decimal from -32768 to 65535
// (negatives as two's complement); trimmed first.
std::optional<std::uint16_t> parse_register_word(std::string_view text);
// Every text of a block, or none as soon as one does not read.
std::optional<std::vector<std::uint16_t>> parse_block_values(const std::vector<std::string>& texts);
// A block as the engine takes it; no words when a text does not read.
engine::BlockWrite block_words(const WriteBlock& block);

// The unit, count and register checks of every block, against the map.
BlockValidation validate_blocks(const std::vector<WriteBlock>& blocks, const DeviceMap& map, bool allow_broadcast);
// What a live plant's confirmation must match: "clock" for a clock block, else block 1's
// title; the connection's name when that is empty, so nothing typed never counts as given.
std::string expected_confirmation_text(const std::vector<WriteBlock>& blocks, std::string_view connection_name);
// "Write 1 block", "Write 2 blocks".
std::string block_write_button_label(std::size_t blocks);
// The footer note once the extra block is there.
std::string extra_block_note(std::uint8_t unit);

// The outcome of one block in the write log.
struct BlockOutcome {
  enum class State : std::uint8_t { Pending = 0, Answered = 1, Failed = 2 };
  State state = State::Pending;
  bool success = false;
  std::string code = "\u2014";
  std::string detail = "Pending";
  bool operator==(const BlockOutcome&) const = default;
};
// The first entry of the request at the block's start and unit: pending, answered with its
// round trip in whole milliseconds rounded up, or failed with the message's first number.
BlockOutcome block_outcome(const std::deque<engine::WriteLogEntry>& log, std::uint64_t request_id,
                           const WriteBlock& block);
// "{ unit: 1, address: 10, success: true, code: — }".
std::string block_outcome_line(const WriteBlock& block, const BlockOutcome& outcome);

// The form's state, kept by the device page for the tab's life.
struct BlockWriteState {
  bool awaiting_readback = false;
  std::uint64_t request_id = 0;
  std::vector<WriteBlock> blocks;
  std::string confirm_text;
  bool extra_block = false;
  bool use_computer_time = false;
  // The write asked for in the frame, queued after it with the next request id.
  std::optional<std::vector<engine::BlockWrite>> asked;
  // The map the blocks were laid out on, kept so that a new map is compared with it.
  std::shared_ptr<const DeviceMap> laid_out_on;
  const DeviceMap* laid_out_on_raw = nullptr;
  // Laid out before the device's words over the blocks were read (first, or again on a new
  // map): laid out once more when they are, and nothing is sent meanwhile.
  bool awaiting_readings = false;
  // Counts the times the blocks were laid out again: their value boxes are new ones then, so a
  // box being typed in does not write its text into the new layout.
  std::uint64_t layout = 0;
};

// The buttons the form reports.
struct BlockWriteFlags {
  bool toggle_clock = false;
  bool add_block = false;
  bool remove_block = false;
  bool write_blocks = false;
};
// One frame's section logic around the buttons pressed (pure; the drawing reports the flags):
// makes the state, takes the fixture's extra block, fills the clock, validates, and acts.
struct BlockWriteFrameInput {
  const engine::ConnectionProfile& profile;
  const engine::DeviceEntry& device;
  const DeviceMap& map;
  std::int64_t local_secs = 0;
  bool extra_pending = false;
};
// Makes the blocks again when the map changed under them so that a word would now land in
// another register; then as `prepare_block_write`.
void prepare_block_write(BlockWriteState& state, const BlockWriteFrameInput& in);
// The validation of the frame, and whether the button is enabled.
struct BlockWriteChecks {
  BlockValidation validation;
  std::string expected;
  bool confirmed = false;
  bool write_enabled = false;
};
BlockWriteChecks block_write_checks(const BlockWriteState& state, const BlockWriteFrameInput& in);
void act_on_block_flags(BlockWriteState& state, const BlockWriteFlags& flags, const BlockWriteChecks& checks,
                        const BlockWriteFrameInput& in);
// After the frame: the asked write goes out as one command with the next request id.
void take_block_write_ask(BlockWriteState* state, const std::string& connection, std::uint64_t& write_counter,
                          std::vector<engine::ModbusEngineCommand>& commands);

// The Block write section of the device page.
void block_write_section(ModbusViewContext& ctx, DeviceViewState& state, DevicePage& page,
                         const engine::ConnectionState& connection, const engine::DeviceEntry& device,
                         const DeviceMap& map);

}  // namespace mb::ui
