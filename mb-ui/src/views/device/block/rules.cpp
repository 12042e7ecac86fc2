// The block write's rules: the group's block, the extra block, the clock fill, typed register
// words, the three checks of each block and the confirmation text.
#include <algorithm>
#include <charconv>
#include <limits>

#include <fmt/format.h>

#include "korv/text/unicode.hpp"
#include "views/device/block/block_write.hpp"
#include "mb/value.hpp"
#include "mb/write.hpp"

namespace mb::ui {

// Turns a map's writable register group into editable text blocks, checks them and hands them to
// the engine as one command. prepare_block_write makes or remakes the blocks in BlockWriteState,
// block_write_checks judges them, and act_on_block_flags leaves the words in `asked`.
// take_block_write_ask then queues them and stores the request id by which block_outcome finds the
// answers in the write log. Values stay text until validation and sending, which read them through
// the same parse_block_values. A register's reading is found by its position in map.registers, so
// register pointers must point into that vector.
std::optional<RegisterGroup> writable_group_registers(const std::vector<MapRegister>& registers) {
  const auto first = std::find_if(registers.begin(), registers.end(),
                                  [](const MapRegister& r) { return r.writable && r.extras->group.has_value(); });
  if (first == registers.end()) return std::nullopt;
  RegisterGroup g;
  g.name = *first->extras->group;
  for (const auto& r : registers) {
    // One writable member brings in the whole group, read-only registers included; a register
    // without a group compares unequal to the name.
    if (r.extras->group == g.name) g.registers.push_back(&r);
  }
  // first_write_block takes the front as the lowest address, so the order matters; registers at
  // the same address keep their map order.
  std::stable_sort(g.registers.begin(), g.registers.end(),
                   [](const MapRegister* a, const MapRegister* b) { return a->address < b->address; });
  return g;
}

bool block_write_offered(const engine::ConnectionProfile& profile, const DeviceMap& map) {
  return !profile.read_only && profile.transport.kind != engine::TransportProfile::Kind::Simulator &&
         writable_group_registers(map.registers).has_value();
}

namespace {

// The reading's word `word` of the register, "0" without one.
std::string word_text(const DeviceMap& map, const engine::DeviceEntry& device, const MapRegister& reg,
                      std::size_t word = 0) {
  // The pointer distance is the register's index, so `reg` must be an element of map.registers
  // itself; a copy would give a meaningless index into the readings.
  const auto index = static_cast<std::size_t>(&reg - map.registers.data());
  // A reading may be absent or shorter than the register, so the word has to lie within both the
  // reading's count and its stored words; otherwise the text falls back to "0".
  if (index < device.readings.size() && device.readings[index] && device.readings[index]->count > word &&
      word < device.readings[index]->words.size()) {
    return fmt::format("{}", device.readings[index]->words[word]);
  }
  return "0";
}

std::string first_word_text(const DeviceMap& map, const engine::DeviceEntry& device, const MapRegister& reg) {
  return word_text(map, device, reg);
}

bool covers(const MapRegister& r, std::uint32_t address) {
  // The end is summed in 32 bits: a two-word register at 65535 ends at 65537, where 16 bits would
  // wrap to 1 and cover nothing.
  return r.kind == RegisterKind::Holding && address >= r.address && address < std::uint32_t{r.address} + register_width(r);
}

// Where a block's words land: each holding register over its addresses, by name and place.
struct Landing {
  std::string name;
  std::uint16_t address = 0;
  std::uint16_t width = 0;
  std::optional<std::string> group;
  // laid_out_elsewhere compares these fields alone, so a new map that differs only in, say, a
  // label keeps the blocks and what was typed in them.
  bool operator==(const Landing&) const = default;
};

std::vector<Landing> landings(const DeviceMap& map, const WriteBlock& block) {
  const std::uint32_t first = block.start;
  const std::uint32_t end = first + static_cast<std::uint32_t>(block.values.size());
  std::vector<Landing> out;
  for (const auto& r : map.registers) {
    if (r.kind != RegisterKind::Holding) continue;
    const std::uint32_t s = r.address;
    const std::uint32_t e = s + register_width(r);
    // Both ranges are half open. A block at 10 with three values spans 10 to 13: a two-word
    // register at 9 ends at 11 and counts, one starting at 13 does not.
    if (e <= first || s >= end) continue;
    out.push_back({r.name, r.address, register_width(r), r.extras->group});
  }
  return out;
}

bool fits_one_register(const MapRegister& r) {
  switch (r.type.kind) {
    case DataTypeKind::I32:
    case DataTypeKind::U32:
    case DataTypeKind::F32:
    case DataTypeKind::I64:
    case DataTypeKind::U64:
    case DataTypeKind::F64: return false;
    // An Ascii type counts as one register up to a len of 2; kinds not listed here count as one
    // register as well.
    case DataTypeKind::Ascii: return r.type.len <= 2;
    default: return true;
  }
}

std::string_view first_word(std::string_view text) {
  const std::string_view t = korv::text::trim_white_space(text);
  const auto end = std::find_if(t.begin(), t.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
  const std::string_view word = t.substr(0, static_cast<std::size_t>(end - t.begin()));
  // Blank text comes back whole instead of as an empty word. The result is a view into `text`,
  // which must outlive it.
  return word.empty() ? text : word;
}

const MapRegister* holding_at(const DeviceMap& map, std::uint32_t address) {
  for (const auto& r : map.registers) {
    // Matches the start address exactly, unlike holding_covering, so the second word of a wide
    // register finds nothing and fill_clock_block leaves it alone.
    if (r.kind == RegisterKind::Holding && r.address == address) return &r;
  }
  return nullptr;
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

struct CivilTime {
  std::int64_t day = 1, month = 1, year = 1970, hour = 0, minute = 0, second = 0;
};

// The proleptic Gregorian date of a day count since 1970-01-01.
CivilTime civil_of(std::int64_t secs) {
  std::int64_t days = secs / 86400;
  std::int64_t rest = secs % 86400;
  // Division truncates towards zero, so times before 1970 need a step back: -1 gives day 0 and
  // rest -1, corrected to day -1 and 86399, which is 23:59:59 on 31 December 1969.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  CivilTime t;
  t.hour = rest / 3600;
  t.minute = rest / 60 % 60;
  t.second = rest % 60;
  // Days are now counted from 1 March of year 0, which puts the leap day at the end of a counted
  // year, and split into eras of 400 years or 146097 days. For secs = 0, z is 719468, era 4 and
  // doe 135080.
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365. Continuing from 135080: (135080 - 92 + 3 - 0)
  // / 365 gives year 369 of the era, and doy becomes 306.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0. A doy of 306 gives mp 10, so day 1 and month 1; January and
  // February belong to the next calendar year, hence 369 + 1600 + 1 = 1970.
  const std::int64_t mp = (5 * doy + 2) / 153;
  t.day = doy - (153 * mp + 2) / 5 + 1;
  t.month = mp < 10 ? mp + 3 : mp - 9;
  t.year = yoe + era * 400 + (t.month <= 2 ? 1 : 0);
  return t;
}

bool all_digits(std::string_view s, bool hex) {
  // Empty text is refused here, which is what rejects a bare "0x" or a lone sign in
  // parse_register_word.
  return !s.empty() && std::all_of(s.begin(), s.end(), [hex](char c) {
    return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
  });
}

}  // namespace

const MapRegister* holding_covering(const DeviceMap& map, std::uint32_t address) {
  for (const auto& r : map.registers) {
    if (covers(r, address)) return &r;
  }
  return nullptr;
}

std::optional<WriteBlock> first_write_block(const DeviceMap& map, const engine::DeviceEntry& device) {
  const auto group = writable_group_registers(map.registers);
  if (!group) return std::nullopt;
  WriteBlock b;
  // The match is exact and case-sensitive. The flag decides more than the title: it also enables
  // the clock fill and sets the confirmation word.
  b.is_clock = group->name == "clock";
  b.title = b.is_clock ? "Controller clock" : group->name;
  const std::uint32_t start = group->registers.front()->address;
  std::uint32_t end = start;
  // The last register by address need not reach furthest: a four-word register at 10 and a
  // one-word register at 12 end at 14, not 13.
  for (const MapRegister* r : group->registers) end = std::max<std::uint32_t>(end, r->address + register_width(*r));
  // One word past what one FC16 carries is enough for the count check to refuse the group.
  end = std::min<std::uint32_t>({end, start + 124, 65536});
  for (std::uint32_t a = start; a < end; ++a) {
    // The group's own register first, where registers overlap.
    const auto own = std::find_if(group->registers.begin(), group->registers.end(),
                                  [&](const MapRegister* r) { return covers(*r, a); });
    // In a gap the word comes from a holding register outside the group if one covers the address,
    // so writing the block unchanged would send back what was read there.
    const MapRegister* r = own != group->registers.end() ? *own : holding_covering(map, a);
    // The offset picks the word inside a wide register: address 11 in a register starting at 10
    // takes word 1.
    b.values.push_back(r ? word_text(map, device, *r, a - r->address) : std::string("0"));
  }
  b.start = static_cast<std::uint16_t>(start);
  b.unit = device.unit;
  return b;
}

bool add_extra_block(const DeviceMap& map, const engine::DeviceEntry& device, std::vector<WriteBlock>& blocks) {
  std::vector<const MapRegister*> candidates;
  for (const auto& r : map.registers) {
    if (r.kind == RegisterKind::Holding && r.writable && !r.extras->group && fits_one_register(r)) candidates.push_back(&r);
  }
  if (candidates.empty()) return false;
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const MapRegister* a, const MapRegister* b) { return a->address < b->address; });
  // The fallback is the lowest candidate alone, replaced when a run of three is found. Addresses
  // 5, 20, 21, 22 give the block 20 to 22; 5, 20, 21 give just 5.
  std::vector<const MapRegister*> taken{candidates.front()};
  // Written as i + 2 because size() - 2 would wrap round for fewer than two candidates.
  for (std::size_t i = 0; i + 2 < candidates.size(); ++i) {
    const std::uint16_t a = candidates[i]->address;
    if (candidates[i + 1]->address == static_cast<std::uint16_t>(a + 1) &&
        candidates[i + 2]->address == static_cast<std::uint16_t>(a + 2)) {
      taken = {candidates[i], candidates[i + 1], candidates[i + 2]};
      break;
    }
  }
  const MapRegister& first = *taken.front();
  WriteBlock b;
  b.title = fmt::format("{} ({} {})", first_word(first.label.empty() ? first.name.view() : first.label.view()), taken.size(),
                        taken.size() == 1 ? "register" : "registers");
  // One text per register is enough, since the candidates are one word wide and the run has no
  // gaps; value j therefore belongs to first.address + j.
  for (const MapRegister* r : taken) b.values.push_back(first_word_text(map, device, *r));
  b.start = first.address;
  // The tab's own unit: a missing unit never becomes the broadcast address.
  b.unit = device.unit;
  blocks.push_back(std::move(b));
  return true;
}

void fill_clock_block(const DeviceMap& map, WriteBlock& block, std::int64_t local_secs) {
  const CivilTime t = civil_of(local_secs);
  for (std::size_t j = 0; j < block.values.size(); ++j) {
    const MapRegister* r = holding_at(map, std::min<std::uint32_t>(block.start + static_cast<std::uint32_t>(j), 65535));
    // Gaps and the later words of a wide register keep their text. Three characters is the length
    // of the shortest endings tested below.
    if (!r || r->name.size() < 3) continue;
    const std::string name = korv::text::ascii_lower(r->name);
    std::optional<std::int64_t> v;
    if (ends_with(name, "day")) {
      v = t.day;
    } else if (ends_with(name, "month")) {
      v = t.month;
    } else if (ends_with(name, "year")) {
      // 2031 gives 31; adding 100 before the second remainder keeps a negative year in range, so
      // -1 gives 99.
      v = ((t.year % 100) + 100) % 100;
    } else if (ends_with(name, "hour")) {
      v = t.hour;
    } else if (ends_with(name, "minute") || ends_with(name, "min")) {
      v = t.minute;
    } else if (ends_with(name, "second") || ends_with(name, "sec")) {
      v = t.second;
    }
    if (!v) continue;
    std::string text = fmt::format("{}", *v);
    if (block.values[j] != text) block.values[j] = std::move(text);
  }
}

std::optional<std::uint16_t> parse_register_word(std::string_view text) {
  std::string_view t = korv::text::trim_white_space(text);
  if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    t.remove_prefix(2);
    // One plus sign is accepted after the prefix, so "0x+1F" reads as 31.
    if (!t.empty() && t[0] == '+') t.remove_prefix(1);
    if (!all_digits(t, true)) return std::nullopt;
    std::uint32_t v = 0;
    for (const char c : t) {
      const std::uint32_t d = c <= '9' ? static_cast<std::uint32_t>(c - '0')
                                       : static_cast<std::uint32_t>((c | 0x20) - 'a' + 10);
      v = v * 16 + d;
      // Tested after each digit so that a long text cannot overflow the 32-bit sum; leading zeros
      // do no harm, "0x0000FF" is 255.
      if (v > 0xFFFF) return std::nullopt;
    }
    return static_cast<std::uint16_t>(v);
  }
  bool negative = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  // The sign is already off, so a second one must be refused here: from_chars would itself accept
  // a minus and read "--5" as 5.
  if (!all_digits(t, false)) return std::nullopt;
  std::int32_t magnitude = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), magnitude);
  // A number too large for 32 bits ends here with an error code instead of a cut-off value.
  if (ec != std::errc{} || end != t.data() + t.size()) return std::nullopt;
  const std::int64_t v = negative ? -static_cast<std::int64_t>(magnitude) : magnitude;
  if (v < -32768 || v > 65535) return std::nullopt;
  // Keeps the low 16 bits: -1 becomes 65535 and -32768 becomes 32768.
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) & 0xFFFF);
}

std::optional<std::vector<std::uint16_t>> parse_block_values(const std::vector<std::string>& texts) {
  std::vector<std::uint16_t> words;
  words.reserve(texts.size());
  for (const auto& t : texts) {
    const auto w = parse_register_word(t);
    if (!w) return std::nullopt;
    words.push_back(*w);
  }
  return words;
}

engine::BlockWrite block_words(const WriteBlock& block) {
  engine::BlockWrite w;
  // An unreadable text empties the whole block instead of dropping one word, which would shift the
  // later words to wrong addresses.
  w.values = parse_block_values(block.values).value_or(std::vector<std::uint16_t>{});
  w.start = block.start;
  w.unit = block.unit;
  return w;
}

BlockValidation validate_blocks(const std::vector<WriteBlock>& blocks, const DeviceMap& map, bool allow_broadcast) {
  std::vector<mb::WriteBlock> words;
  std::vector<bool> parsed;
  for (const auto& b : blocks) {
    const auto values = parse_block_values(b.values);
    // Remembered because an unreadable block is passed on with no values, and would otherwise look
    // like one that is really empty.
    parsed.push_back(values.has_value());
    words.push_back(mb::WriteBlock{b.unit, b.start, values.value_or(std::vector<std::uint16_t>{})});
  }
  const auto checks = preview_write_blocks(words, map.registers, allow_broadcast);
  BlockValidation out;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const WriteBlock& b = blocks[i];
    BlockCheckRow row;
    row.unit_check.text = fmt::format("unit {} in 1\u2013247", b.unit);
    row.count_check.text = fmt::format("{} values (1\u2013123)", b.values.size());
    row.register_check.text = "every register writable and in range";
    // The first failure of a check keeps its text; later ones for the same check are ignored.
    const auto fail = [](BlockCheckItem& item, std::string text) {
      if (!item.ok) return;
      item.ok = false;
      item.text = std::move(text);
    };
    // Runs before the map's errors are read, so the unreadable value is what the register check
    // reports.
    if (!parsed[i]) fail(row.register_check, "a value is not a number (0\u201365535, or -32768\u2013-1)");
    if (i < checks.size()) {
      for (const auto& e : checks[i].errors) {
        switch (e.kind) {
          case mb::WriteError::Kind::Broadcast:
            fail(row.unit_check,
                 fmt::format("unit {} is broadcast: every device on the bus would take this write, and none replies", b.unit));
            break;
          case mb::WriteError::Kind::UnitOutOfRange: fail(row.unit_check, e.text()); break;
          case mb::WriteError::Kind::NoValues:
          case mb::WriteError::Kind::TooManyValues:
            if (parsed[i]) fail(row.count_check, e.text());
            break;
          default: fail(row.register_check, e.text()); break;
        }
      }
    }
    out.all_valid = out.all_valid && row.valid();
    out.rows.push_back(std::move(row));
  }
  return out;
}

std::string expected_confirmation_text(const std::vector<WriteBlock>& blocks, std::string_view connection_name) {
  if (blocks.empty()) return std::string(connection_name);
  if (blocks.front().is_clock) return "clock";
  if (korv::text::trim_white_space(blocks.front().title).empty()) return std::string(connection_name);
  return blocks.front().title;
}

std::string block_write_button_label(std::size_t blocks) {
  return fmt::format("Write {} {}", blocks, blocks == 1 ? "block" : "blocks");
}

std::string extra_block_note(std::uint8_t unit) {
  return fmt::format("Block 2 goes to unit {} like block 1: a broadcast is never a default.", unit);
}

BlockOutcome block_outcome(const std::deque<engine::WriteLogEntry>& log, std::uint64_t request_id,
                           const WriteBlock& block) {
  BlockOutcome out;
  const auto it = std::find_if(log.begin(), log.end(), [&](const engine::WriteLogEntry& e) {
    return e.request_id == request_id && e.address == block.start && e.unit == block.unit;
  });
  // A request whose entry is not in the log yet shows as pending too.
  if (it == log.end() || it->result.kind == engine::WriteResult::Kind::Pending) return out;
  if (it->result.kind == engine::WriteResult::Kind::Ok) {
    out.state = BlockOutcome::State::Answered;
    out.success = true;
    // Adding 999 rounds up: 1000 us shows as 1 ms and 1001 us as 2 ms.
    out.detail = fmt::format("{} ms", (static_cast<std::uint64_t>(it->result.latency_us) + 999) / 1000);
    return out;
  }
  out.state = BlockOutcome::State::Failed;
  out.detail = it->result.text;
  const std::string& m = it->result.text;
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const auto first = std::find_if(m.begin(), m.end(), digit);
  // Takes the first run of digits wherever it stands in the message; without one the code stays a
  // dash.
  if (first != m.end()) out.code = std::string(first, std::find_if_not(first, m.end(), digit));
  return out;
}

std::string block_outcome_line(const WriteBlock& block, const BlockOutcome& outcome) {
  return fmt::format("{{ unit: {}, address: {}, success: {}, code: {} }}", block.unit, block.start,
                     outcome.success ? "true" : "false", outcome.code);
}

namespace {

// Whether the blocks' words would land elsewhere on the map now than on the one they were
// laid out on, or the group now spans other addresses.
bool laid_out_elsewhere(const BlockWriteState& state, const DeviceMap& was, const BlockWriteFrameInput& in) {
  for (const auto& b : state.blocks) {
    if (landings(was, b) != landings(in.map, b)) return true;
  }
  if (state.blocks.empty()) return false;
  // The landings cover only the old addresses. A group grown from 10–15 to 10–16 would pass them
  // unnoticed, so the fresh layout's start and length are compared as well.
  const auto now = first_write_block(in.map, in.device);
  return !now || now->start != state.blocks.front().start || now->values.size() != state.blocks.front().values.size();
}

// Whether every word of the blocks has a reading of the register over it.
bool blocks_read(const BlockWriteFrameInput& in, const std::vector<WriteBlock>& blocks) {
  for (const auto& b : blocks) {
    for (std::size_t j = 0; j < b.values.size(); ++j) {
      const MapRegister* r = holding_covering(in.map, b.start + static_cast<std::uint32_t>(j));
      // An address without a register will not get a reading, so waiting for it would block the
      // write for good.
      if (!r) continue;
      const auto index = static_cast<std::size_t>(r - in.map.registers.data());
      if (index >= in.device.readings.size() || !in.device.readings[index]) return false;
    }
  }
  return true;
}

void lay_out_again(BlockWriteState& state, const BlockWriteFrameInput& in) {
  ++state.layout;
  // Saved before the reset below, so that the extra block returns if the new map still has
  // registers for it.
  const bool extra = state.extra_block;
  state.blocks.clear();
  state.extra_block = false;
  state.awaiting_readback = false;
  if (auto first = first_write_block(in.map, in.device)) {
    // Goes back to the default for the group: a clock block follows the computer's time again even
    // if that had been switched off.
    state.use_computer_time = first->is_clock;
    state.blocks.push_back(std::move(*first));
    if (extra && add_extra_block(in.map, in.device, state.blocks)) state.extra_block = true;
  }
}

}  // namespace

void prepare_block_write(BlockWriteState& state, const BlockWriteFrameInput& in) {
  if (state.laid_out_on_raw != &in.map || state.laid_out_on != in.device.map) {
    // A map is kept alive while it is compared, so another map never shares its address.
    const bool comparable = state.laid_out_on && state.laid_out_on.get() == state.laid_out_on_raw;
    // Without a comparable old map the blocks count as stale. The order of the tests also guards
    // the dereference of laid_out_on, which may be null.
    const bool stale = !state.blocks.empty() && (!comparable || laid_out_elsewhere(state, *state.laid_out_on, in));
    if (stale) {
      lay_out_again(state, in);
      state.awaiting_readings = !blocks_read(in, state.blocks);
    }
    // Replaced only after the comparison, since this may release the old map. It is stored even
    // when the blocks stay, so the next frame does not compare again.
    state.laid_out_on = in.device.map;
    state.laid_out_on_raw = &in.map;
  }
  // Blocks made before the device was read (a new map starts without readings) take its words
  // once they are read, and are not sent before: a word never read would be written as 0.
  if (state.awaiting_readings && blocks_read(in, state.blocks)) {
    // Replaces the placeholder zeros with the words read; anything typed in the meantime is lost.
    lay_out_again(state, in);
    state.awaiting_readings = false;
  }
  // Reached on first use, and again in later frames as long as the map has no writable group.
  if (state.blocks.empty() && !state.extra_block) {
    if (auto first = first_write_block(in.map, in.device)) {
      state.use_computer_time = first->is_clock;
      state.blocks.push_back(std::move(*first));
      state.awaiting_readings = !blocks_read(in, state.blocks);
    }
  }
  if (in.extra_pending && !state.extra_block && !state.blocks.empty() && add_extra_block(in.map, in.device, state.blocks)) {
    state.extra_block = true;
    state.awaiting_readback = false;
    state.awaiting_readings = state.awaiting_readings || !blocks_read(in, state.blocks);
  }
  // Comes after every layout step, so the time replaces the clock words just read. It runs on each
  // call, which keeps the block at the current time until it is sent.
  if (state.use_computer_time && !state.blocks.empty() && state.blocks.front().is_clock) {
    fill_clock_block(in.map, state.blocks.front(), in.local_secs);
  }
}

BlockWriteChecks block_write_checks(const BlockWriteState& state, const BlockWriteFrameInput& in) {
  BlockWriteChecks c;
  c.validation = validate_blocks(state.blocks, in.map, in.profile.allow_broadcast);
  c.expected = expected_confirmation_text(state.blocks, in.profile.name);
  // Outside a live plant nothing needs typing. Otherwise the text is trimmed but its case counts:
  // "Clock" does not confirm "clock".
  c.confirmed = !in.profile.live_plant || korv::text::trim_white_space(state.confirm_text) == c.expected;
  // The test for empty blocks is needed because validate_blocks finds an empty list valid.
  c.write_enabled = c.validation.all_valid && c.confirmed && !state.blocks.empty() && !state.awaiting_readings &&
                    in.device.status.kind != engine::DeviceStatus::Kind::Disabled;
  return c;
}

void act_on_block_flags(BlockWriteState& state, const BlockWriteFlags& flags, const BlockWriteChecks& checks,
                        const BlockWriteFrameInput& in) {
  // Takes effect in the next prepare_block_write; switched off, the block keeps the last time
  // filled in and can be edited.
  if (flags.toggle_clock) state.use_computer_time = !state.use_computer_time;
  if (flags.add_block && !state.extra_block && !state.blocks.empty() && add_extra_block(in.map, in.device, state.blocks)) {
    state.extra_block = true;
    state.awaiting_readback = false;
    state.awaiting_readings = state.awaiting_readings || !blocks_read(in, state.blocks);
  }
  if (flags.remove_block && state.extra_block) {
    // The group's block is at index 0 and the extra one behind it, so cutting to one removes the
    // extra.
    state.blocks.resize(1);
    state.extra_block = false;
    state.awaiting_readback = false;
  }
  if (flags.write_blocks && checks.write_enabled) {
    std::vector<engine::BlockWrite> words;
    for (const auto& b : state.blocks) words.push_back(block_words(b));
    // Only stored here; take_block_write_ask gives it an id and sends it after the frame.
    state.asked = std::move(words);
    state.awaiting_readback = true;
    // A further write to a live plant has to be confirmed by typing again.
    state.confirm_text.clear();
  }
}

void take_block_write_ask(BlockWriteState* state, const std::string& connection, std::uint64_t& write_counter,
                          std::vector<engine::ModbusEngineCommand>& commands) {
  if (!state || !state->asked) return;
  // Incremented before use: a counter at 7 gives id 8. The counter belongs to the caller, so ids
  // go on from there.
  const std::uint64_t id = ++write_counter;
  state->request_id = id;
  commands.push_back(engine::cmd::SendBlockWrites{connection, id, std::move(*state->asked)});
  // Moving the words out leaves the optional set, so without the reset the next call would queue
  // another write.
  state->asked.reset();
}

}  // namespace mb::ui
