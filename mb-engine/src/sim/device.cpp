// The simulated device: its image, generators, clock, request execution and edits.
#include <algorithm>
#include <cmath>
#include <limits>

#include "mb/engine/model.hpp"
#include "mb/engine/sim_device.hpp"
#include "mb/pdu.hpp"
#include "mb/value.hpp"

namespace mb::engine {

// Steps the caller's state in place and returns it multiplied. A state of 0 stays 0 and gives
// nothing but zeros.
std::uint64_t xorshift64star(std::uint64_t& s) {
  s ^= s >> 12;
  s ^= s << 25;
  s ^= s >> 27;
  return s * 0x2545F4914F6CDD1Dull;
}

// The top 53 bits, as many as a double holds exactly, times 2^-53: the result runs from 0 up to
// but not including 1.
double uniform01(std::uint64_t& s) { return static_cast<double>(xorshift64star(s) >> 11) * 0x1.0p-53; }

namespace {

bool is_bit_kind(RegisterKind k) { return k == RegisterKind::Coil || k == RegisterKind::Discrete; }

// A generator moves the registers that hold a number.
bool moves_by_generator(const MapRegister& r) { return is_numeric_register(r); }

bool ends_with(const std::string& s, std::string_view end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// In the group "clock" the end of the name picks the field. Outside it, only a read-only time of
// day follows the clock; a writable one is a setting and keeps its value.
ClockField clock_field_of(const MapRegister& r) {
  if (is_bit_kind(r.kind)) return ClockField::None;
  if (r.extras->group == "clock") {
    if (ends_with(r.name, "minute")) return ClockField::Minute;
    if (ends_with(r.name, "hour")) return ClockField::Hour;
    if (ends_with(r.name, "month")) return ClockField::Month;
    if (ends_with(r.name, "year")) return ClockField::Year;
    if (ends_with(r.name, "day")) return ClockField::Day;
    return ClockField::None;
  }
  if (r.type.kind == DataTypeKind::TimeOfDay && !r.writable) return ClockField::MinutesOfDay;
  return ClockField::None;
}

double clock_value(const std::tm& t, ClockField f) {
  switch (f) {
    case ClockField::MinutesOfDay: return t.tm_hour * 60 + t.tm_min;
    case ClockField::Day: return t.tm_mday;
    case ClockField::Month: return t.tm_mon + 1;
    // Two digits only: 2025 is shown as 25, and write_registers() puts the century back.
    case ClockField::Year: return (t.tm_year + 1900) % 100;
    case ClockField::Hour: return t.tm_hour;
    case ClockField::Minute: return t.tm_min;
    case ClockField::None: break;
  }
  return 0;
}

// Modbus exception codes: 1 is an illegal function, 2 an illegal data address and 3 an illegal
// data value, which stands for every other decoding error.
std::uint8_t exception_of(const RequestError& e) {
  if (e.kind == RequestError::Kind::UnsupportedFunction) return 1;
  if (e.kind == RequestError::Kind::AddressOverflow) return 2;
  return 3;
}

// Seconds of a broken-down local time as if it were UTC (a plain calendar count).
std::int64_t calendar_seconds(std::tm t) { return static_cast<std::int64_t>(timegm(&t)); }

// With calendar_seconds() this normalises a date, free of time zones and daylight saving: 31 April
// goes in and 1 May comes out.
std::tm from_calendar_seconds(std::int64_t s) {
  std::time_t t = static_cast<std::time_t>(s);
  std::tm out{};
  gmtime_r(&t, &out);
  return out;
}

// The built-in device models: start values and generators by register name.
struct ModelRow {
  const char* name;
  double value;
  ValueGenerator generator;
};
// A model applies when its title equals the map's, and names the map lacks are skipped. The offset
// is added to the host's time, so -7 * 60 is a clock seven minutes slow. `not_clock` lists
// registers that clock_field_of() may take for clock fields but that hold settings.
struct DeviceModel {
  const char* title;
  std::int64_t clock_offset_s;
  std::vector<ModelRow> rows;
  std::vector<const char*> coils_on;
  std::vector<const char*> not_clock;
};

ValueGenerator fixed() { return ValueGenerator{}; }
ValueGenerator noise(double a) { return ValueGenerator{ValueGenerator::Kind::Noise, 0, a}; }
// tick() adds a sixtieth of this each time, so the rate is per minute at one tick a second:
// ramp(0.27) adds 0.0045 a tick.
ValueGenerator ramp(double per_minute) { return ValueGenerator{ValueGenerator::Kind::Ramp, 0, per_minute}; }
// The period is counted in ticks, and `a` is the swing to either side of the base value.
ValueGenerator sine(std::uint32_t period, double a) { return ValueGenerator{ValueGenerator::Kind::Sine, period, a}; }
ValueGenerator step(std::uint32_t every, double by) { return ValueGenerator{ValueGenerator::Kind::Step, every, by}; }

const std::vector<DeviceModel>& device_models() {
  static const std::vector<DeviceModel> models{
      {"Cold-room controller",
       -7 * 60,
       {{"temp_room", -18.4, sine(600, 0.3)},
        {"temp_evaporator", -24.9, noise(0.4)},
        {"setpoint", -18.0, fixed()},
        {"differential", 2.0, fixed()},
        {"status", 3.0, fixed()},
        {"alarm_code", 0.0, fixed()},
        {"defrost_interval", 6.0, fixed()},
        {"defrost_end_temp", 8.0, fixed()},
        {"defrost_max_time", 30.0, fixed()},
        {"compressor_hours", 18342.0, step(3600, 1.0)},
        {"energy_total", 4127.6, ramp(0.27)}},
       {},
       {}},
      {"Three-phase energy meter",
       0,
       {{"voltage_l1", 227.1, noise(0.6)},
        {"voltage_l2", 228.4, noise(0.6)},
        {"voltage_l3", 226.9, noise(0.6)},
        {"current_l1", 12.384, noise(0.3)},
        {"current_l2", 11.902, noise(0.3)},
        {"current_l3", 12.771, noise(0.3)},
        {"active_power", 8214.0, noise(120.0)},
        {"reactive_power", -1120.0, noise(40.0)},
        {"apparent_power", 8290.0, noise(120.0)},
        {"power_factor", 0.991, noise(0.003)},
        {"frequency", 59.98, noise(0.02)},
        {"energy_import", 128442.17, ramp(295.416991)},
        {"energy_export", 0.0, fixed()}},
       {},
       {}},
      {"Phase and voltage monitor",
       0,
       {{"v_l1", 226.8, noise(0.5)},
        {"v_l2", 228.1, noise(0.5)},
        {"v_l3", 227.0, noise(0.5)},
        {"status", 1.0, fixed()},
        {"asymmetry", 0.6, noise(0.1)},
        {"trip_delay", 2.0, fixed()}},
       {},
       {}},
      {"EEV controller",
       0,
       {{"superheat", 6.2, fixed()},
        {"suction_pressure", 1.42, fixed()},
        {"suction_temp", -21.3, fixed()},
        {"valve_opening", 38.5, fixed()},
        {"sh_setpoint", 6.0, fixed()}},
       {},
       {}},
      {"Irrigation PLC",
       0,
       {{"program", 3.0, fixed()},
        {"flow", 184.2, noise(2.5)},
        {"ec", 1840.0, noise(12.0)},
        {"ph", 6.12, noise(0.03)},
        {"tank_level", 71.4, ramp(-0.028560000000000002)},
        {"line_pressure", 2.35, noise(0.04)},
        {"next_start", 1260.0, fixed()}},
       {"valve_2", "valve_3", "pump_main", "doser_acid"},
       {"next_start"}},
      {"Valve expansion module", 0, {}, {"valve_7", "valve_8", "valve_11"}, {}},
  };
  return models;
}

// Where several registers share a name, the first in the map's order is taken.
std::optional<std::size_t> first_named(const std::vector<MapRegister>& regs, std::string_view name) {
  for (std::size_t i = 0; i < regs.size(); ++i)
    if (regs[i].name == name) return i;
  return std::nullopt;
}

}  // namespace

// The steps build on each other: the tables come first because storing a value writes into them,
// then the default values, the model's values over those, the sentinels, and last the base values
// and the clock. The kind's number is its index in `tables_`.
SimDevice::SimDevice(std::shared_ptr<const DeviceMap> map, std::uint8_t unit, std::tm host_time,
                     std::uint64_t noise_seed)
    : map_(std::move(map)), host_time_(host_time), noise_(noise_seed), unit_(unit) {
  const auto& regs = map_->registers;
  const std::size_t n = regs.size();
  // One address table per register kind, from its lowest to its highest address, each word
  // knowing the register it belongs to.
  for (std::size_t k = 0; k < 4; ++k) {
    auto kind = static_cast<RegisterKind>(k);
    // 65536 is one past the highest address, so it marks a kind without registers. Its table stays
    // empty, and the reads and writes answer an empty table with exception 2.
    std::uint32_t lo = 65536, hi = 0;
    for (auto& r : regs)
      if (r.kind == kind) {
        lo = std::min<std::uint32_t>(lo, r.address);
        // `hi` is one past the last word, cut at the end of the address space. A two-word register
        // at 100 and a single one at 110 give a base of 100 and 11 words, of which 102 to 109 have
        // no owner.
        hi = std::max<std::uint32_t>(hi, std::min<std::uint32_t>(r.address + register_width(r), 65536));
      }
    if (lo == 65536) continue;
    auto& t = tables_[k];
    t.base = static_cast<std::uint16_t>(lo);
    t.words.assign(hi - lo, 0);
    t.owners.assign(hi - lo, no_owner);
    for (std::size_t i = 0; i < n; ++i) {
      if (regs[i].kind != kind) continue;
      std::uint32_t end = std::min<std::uint32_t>(regs[i].address + register_width(regs[i]), 65536);
      // Where registers overlap, the later one in the map owns the shared words.
      for (std::uint32_t a = regs[i].address; a < end; ++a) t.owners[a - lo] = static_cast<std::uint32_t>(i);
    }
  }
  // Start values in the middle of each register's range, every generator fixed, and the clock
  // fields.
  values_.resize(n);
  generators_.assign(n, ValueGenerator{});
  sentinel_hold_.assign(n, false);
  clock_fields_.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto& r = regs[i];
    // With both bounds, -40 and 60 start at 10. With one bound, the start is the allowed value
    // nearest to 0: a minimum of 5 starts at 5, a minimum of -10 at 0.
    if (r.min && r.max)
      values_[i] = (*r.min + *r.max) / 2;
    else if (r.min)
      values_[i] = std::max(*r.min, 0.0);
    else if (r.max)
      values_[i] = std::min(*r.max, 0.0);
    else
      values_[i] = 0;
    clock_fields_[i] = clock_field_of(r);
  }
  // The values and generators of the device model the map's title names.
  for (const auto& model : device_models()) {
    if (map_->title != model.title) continue;
    for (const auto& row : model.rows)
      if (auto i = first_named(regs, row.name)) {
        values_[*i] = row.value;
        generators_[*i] = row.generator;
      }
    // A register left as a clock field would have its value replaced by the time at each refresh.
    for (const char* name : model.not_clock)
      if (auto i = first_named(regs, name)) clock_fields_[*i] = ClockField::None;
    for (const char* name : model.coils_on)
      if (auto i = first_named(regs, name)) values_[*i] = 1.0;
    clock_offset_s_ = model.clock_offset_s;
    break;
  }
  // A register with a sentinel starts on its first sentinel value and holds it; every other
  // value is stored in its table (a value that cannot be stored starts at 0).
  for (std::size_t i = 0; i < n; ++i) {
    const auto& r = regs[i];
    if (!is_bit_kind(r.kind) && !r.extras->sentinel.empty()) {
      // A sentinel is a raw value, so it is encoded through a copy of the register without scale
      // or offset. `values_` then gets the number those words read as with the register's own
      // scale.
      MapRegister raw = r;
      raw.scale = Scale{};
      raw.offset = 0;
      auto words = encode_register_value(raw, static_cast<double>(r.extras->sentinel.front()));
      if (words) {
        auto& t = table(r.kind);
        for (std::size_t w = 0; w < words->size(); ++w) {
          std::size_t at = static_cast<std::size_t>(r.address) + w;
          if (at < t.base || at - t.base >= t.words.size()) break;
          t.words[at - t.base] = (*words)[w];
        }
        values_[i] = register_value_text(r, *words).value.number().value_or(0);
        // tick() passes over a held register, so its generator does not wipe out the sentinel; a
        // client's write or an edit ends the hold.
        sentinel_hold_[i] = true;
        continue;
      }
    }
    if (!store_register_value(i)) {
      values_[i] = 0;
      store_register_value(i);
    }
  }
  // Noise and sine swing around the base value, so it is taken once the start values are settled.
  base_values_ = values_;
  refresh_clock_registers();
}

// Brings the table in line with `values_[i]`. False means the number could not be encoded and the
// table is unchanged, so the caller can go back to the value it had.
bool SimDevice::store_register_value(std::size_t i) {
  const auto& r = map_->registers[i];
  auto& t = table(r.kind);
  if (is_bit_kind(r.kind)) {
    std::size_t at = r.address;
    if (at >= t.base && at - t.base < t.words.size()) t.words[at - t.base] = values_[i] != 0.0;
    return true;
  }
  auto words = encode_register_value(r, values_[i]);
  if (!words) return false;
  for (std::size_t w = 0; w < words->size(); ++w) {
    std::size_t at = static_cast<std::size_t>(r.address) + w;
    // A register that runs past the end of the address space stores only the words its table has.
    if (at < t.base || at - t.base >= t.words.size()) break;
    t.words[at - t.base] = (*words)[w];
  }
  return true;
}

// Counting in seconds carries the offset across midnight and month ends: 00:03 with an offset of
// -420 is 23:56 on the day before.
std::tm SimDevice::device_time() const { return from_calendar_seconds(calendar_seconds(host_time_) + clock_offset_s_); }

// Stores only the fields whose value differs from the one held, and returns whether there were
// such fields.
bool SimDevice::refresh_clock_registers() {
  bool changed = false;
  std::tm now = device_time();
  for (std::size_t i = 0; i < values_.size(); ++i) {
    if (clock_fields_[i] == ClockField::None) continue;
    double v = clock_value(now, clock_fields_[i]);
    if (values_[i] != v || std::isnan(values_[i])) {
      values_[i] = v;
      store_register_value(i);
      changed = true;
    }
  }
  return changed;
}

// Moves the device on by one step: the clock, then each generator. Returns whether a value
// changed. Held sentinels, clock fields and registers without a number are left alone.
bool SimDevice::tick(std::tm host_time) {
  host_time_ = host_time;
  bool changed = refresh_clock_registers();
  // Counted before the generators run, so the first tick is number 1 and step(3600, 1.0) first
  // moves at tick 3600.
  ++ticks_;
  const auto& regs = map_->registers;
  for (std::size_t i = 0; i < regs.size(); ++i) {
    if (sentinel_hold_[i] || !moves_by_generator(regs[i]) || clock_fields_[i] != ClockField::None) continue;
    const auto& g = generators_[i];
    double v = values_[i];
    switch (g.kind) {
      // Ramp and step add to the current value and so drift on, while noise and sine are worked
      // out from the base value and stay around it.
      case ValueGenerator::Kind::Ramp: v = values_[i] + g.parameter / 60; break;
      // The random factor runs from -1 to just under 1, so noise(0.6) on 227.1 stays between 226.5
      // and 227.7.
      case ValueGenerator::Kind::Noise: v = base_values_[i] + (2 * uniform01(noise_) - 1) * g.parameter; break;
      case ValueGenerator::Kind::Step:
        if (g.count != 0 && ticks_ % g.count == 0) v = values_[i] + g.parameter;
        break;
      // sine(600, 0.3) on a base of -18.4 peaks at -18.1 on tick 150 and is back at the base on
      // tick 300.
      case ValueGenerator::Kind::Sine:
        if (g.count != 0)
          v = base_values_[i] + std::sin(2 * M_PI * static_cast<double>(ticks_) / g.count) * g.parameter;
        break;
      default: break;
    }
    // A value the register cannot encode is taken back below, so `values_` and the table keep
    // agreeing; a ramp that comes to such a value stops just short of it.
    if (std::isfinite(v) && v != values_[i]) {
      double old = values_[i];
      values_[i] = v;
      if (store_register_value(i))
        changed = true;
      else
        values_[i] = old;
    }
  }
  if (refresh_clock_registers()) changed = true;
  return changed;
}

// Appends the byte count and the packed bits to `out`, and returns 0 or an exception code, in
// which case nothing was appended. `quantity` must be at least 1, as the byte count is worked out
// from `quantity - 1`.
std::uint8_t SimDevice::read_bits(RegisterKind kind, std::uint16_t start, std::uint16_t quantity,
                                  std::vector<std::uint8_t>& out) {
  const auto& t = table(kind);
  // The sum is taken as size_t: in 16 bits, a start near 65535 would wrap round and pass.
  // Addresses inside the table that belong to no register are let through and read as 0.
  if (t.words.empty() || start < t.base || static_cast<std::size_t>(start) + quantity > t.base + t.words.size())
    return 2;
  // Rounded up to whole bytes: 8 bits take one byte, 9 take two.
  std::size_t bytes = (quantity - 1u) / 8 + 1;
  out.push_back(static_cast<std::uint8_t>(bytes));
  std::size_t at = out.size();
  out.resize(at + bytes, 0);
  // Modbus packs the first bit lowest: the tenth bit, with i = 9, is bit 1 of the second byte.
  for (std::size_t i = 0; i < quantity; ++i)
    if (t.words[start - t.base + i] != 0) out[at + i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
  return 0;
}

std::uint8_t SimDevice::read_registers(RegisterKind kind, std::uint16_t start, std::uint16_t quantity,
                                       std::vector<std::uint8_t>& out) {
  const auto& t = table(kind);
  if (t.words.empty() || start < t.base || static_cast<std::size_t>(start) + quantity > t.base + t.words.size())
    return 2;
  // The count is a single byte, so `quantity` must not be above 127.
  out.push_back(static_cast<std::uint8_t>(2 * quantity));
  const std::size_t at = out.size();
  out.resize(at + 2u * quantity);
  const std::uint16_t* words = t.words.data() + (start - t.base);
  // Taken after the resize, which may move the buffer.
  std::uint8_t* bytes = out.data() + at;
  for (std::size_t i = 0; i < quantity; ++i) {
    // Modbus sends the high byte first: 0x1234 goes out as 0x12, 0x34.
    bytes[2 * i] = static_cast<std::uint8_t>(words[i] >> 8);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(words[i] & 0xFF);
  }
  return 0;
}

std::uint8_t SimDevice::write_coils(std::uint16_t start, std::span<const std::uint8_t> values) {
  auto& t = table(RegisterKind::Coil);
  if (t.words.empty() || start < t.base || static_cast<std::size_t>(start) + values.size() > t.base + t.words.size())
    return 2;
  // All coils are checked before the first is set, so a refused request changes none of them.
  for (std::size_t i = 0; i < values.size(); ++i) {
    auto owner = t.owners[start - t.base + i];
    if (owner == no_owner || !map_->registers[owner].writable) return 2;
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    auto owner = t.owners[start - t.base + i];
    double v = values[i] ? 1.0 : 0.0;
    values_[owner] = base_values_[owner] = v;
    t.words[start - t.base + i] = values[i] ? 1 : 0;
  }
  return 0;
}

// Works in two passes: the first checks the whole request and notes what to store, the second
// stores it. A refusal, 2 for the addresses or 3 for a value, thus leaves the device as it was.
std::uint8_t SimDevice::write_registers(std::uint16_t start, std::span<const std::uint16_t> words) {
  auto& t = table(RegisterKind::Holding);
  if (t.words.empty() || start < t.base || static_cast<std::size_t>(start) + words.size() > t.base + t.words.size())
    return 2;
  // Emptied on entry because a refused request returns with its plan still in them. As members
  // they keep their memory from one write to the next.
  planned_.clear();
  planned_clock_.clear();
  std::size_t pos = 0;
  while (pos < words.size()) {
    std::size_t addr = start + pos;
    auto owner = t.owners[addr - t.base];
    if (owner == no_owner) return 2;
    const auto& r = map_->registers[owner];
    std::uint16_t width = register_width(r);
    // Each register must be written whole, from its first word. For a two-word register at 100, a
    // write that starts at 101 or brings only the word at 100 gets exception 2, as does a
    // read-only register.
    if (r.address != addr || pos + width > words.size() || !r.writable) return 2;
    auto span = words.subspan(pos, width);
    if (r.type.kind == DataTypeKind::Ascii) {
      planned_.push_back(PlannedValue{owner, 0, true});
    } else {
      const auto number = register_value_text(r, span).value.number();
      if (!number) return 3;
      double v = *number;
      double lo = r.min ? *r.min : -std::numeric_limits<double>::infinity();
      double hi = r.max ? *r.max : std::numeric_limits<double>::infinity();
      // The tighter bound wins on each side: a range of 0 to 100 and accepted values of 10 to 200
      // leave 10 to 100.
      if (r.extras->accepts) {
        lo = std::max(lo, r.extras->accepts->first);
        hi = std::min(hi, r.extras->accepts->second);
      }
      // Scaling can land a value a rounding error outside its bound, so a billionth of the bound,
      // and no less than 1e-9, is let through: at a maximum of 100, up to 100.0000001.
      auto slack = [](double b) { return std::max(std::fabs(b), 1.0) * 1e-9; };
      bool inside = !std::isnan(v) && lo - (std::isfinite(lo) ? slack(lo) : 0) <= v &&
                    v <= hi + (std::isfinite(hi) ? slack(hi) : 0);
      if (!inside) {
        // The fault setting decides about a number out of range: refused with exception 3, or else
        // moved to the nearest bound, so that 120 becomes 100 where 100 is the maximum.
        if (faults.exception_03) return 3;
        v = std::isnan(v) ? lo : std::clamp(v, lo, hi);
      }
      // Clock fields are set apart because they must be judged together, as one date and time.
      if (clock_fields_[owner] != ClockField::None)
        planned_clock_.emplace_back(clock_fields_[owner], v);
      else
        planned_.push_back(PlannedValue{owner, v, false});
    }
    pos += width;
  }
  std::optional<std::tm> new_time;
  if (!planned_clock_.empty()) {
    // Starts from the device's present time, so a field the request does not write keeps its
    // value: writing the hour alone leaves the date.
    std::tm d = device_time();
    for (auto& [field, t_value] : planned_clock_) {
      // Clamped before the cast, since converting a double that the integer type cannot hold is
      // undefined.
      double rounded = std::clamp(std::round(t_value), 0.0, 4294967295.0);
      auto x = static_cast<std::int64_t>(rounded);
      switch (field) {
        case ClockField::Day: d.tm_mday = static_cast<int>(x); break;
        case ClockField::Month: d.tm_mon = static_cast<int>(x) - 1; break;
        // The two digits go into the device's present century: 26 written in 2025 gives 2026, held
        // as 126 in tm_year.
        case ClockField::Year: d.tm_year = static_cast<int>(x + 100 * ((d.tm_year + 1900) / 100) - 1900); break;
        case ClockField::Hour: d.tm_hour = static_cast<int>(x); break;
        case ClockField::Minute: d.tm_min = static_cast<int>(x); break;
        // MinutesOfDay is given to read-only registers only, so a write does not bring it here.
        default: break;
      }
    }
    // The date must exist as written: normalising must not move it.
    std::tm check = d;
    // 31 April comes back as 1 May, so the day differs and the write is refused with exception 3.
    std::tm norm = from_calendar_seconds(calendar_seconds(check));
    if (d.tm_hour > 23 || d.tm_min > 59 || d.tm_mon < 0 || d.tm_mon > 11 || d.tm_mday < 1 ||
        norm.tm_mday != d.tm_mday || norm.tm_mon != d.tm_mon || norm.tm_year != d.tm_year)
      return 3;
    new_time = d;
  }
  std::size_t wpos = 0;
  // All checks are behind, and from here on the plan is carried out in full.
  for (auto& p : planned_) {
    const auto& r = map_->registers[p.index];
    if (p.ascii) {
      // Text has no number, so its words go straight into the table and `values_` is left alone.
      // In a request that starts at 100, a register at 104 takes its words from position 4.
      for (std::size_t w = 0; w < register_width(r); ++w) t.words[r.address - t.base + w] = words[r.address - start + w];
      sentinel_hold_[p.index] = false;
      continue;
    }
    // The base moves along with the value, so noise or a sine goes on around what the client
    // wrote.
    values_[p.index] = base_values_[p.index] = p.value;
    sentinel_hold_[p.index] = false;
    store_register_value(p.index);
  }
  (void)wpos;
  if (new_time) {
    // Only the distance to the host's clock is kept, so the device's clock runs on from the time
    // written: 09:30 set while the host has 10:00 is an offset of -1800.
    clock_offset_s_ = calendar_seconds(*new_time) - calendar_seconds(host_time_);
    refresh_clock_registers();
  }
  return 0;
}

// Answers one request PDU with one reply PDU, and clears whatever `reply` held. Reads append their
// data after the function code; a write that succeeds replaces the reply with the first five bytes
// of the request.
void SimDevice::execute(std::span<const std::uint8_t> pdu, std::vector<std::uint8_t>& reply) {
  reply.clear();
  auto exception = [&](std::uint8_t code) {
    reply.clear();
    // The top bit of the function code marks an exception: a refused 0x03 is answered with 0x83
    // and the code.
    reply.push_back(static_cast<std::uint8_t>((pdu.empty() ? 0 : pdu[0]) | 0x80));
    reply.push_back(code);
  };
  auto req = decode_request_pdu(pdu);
  if (!req) return exception(exception_of(req.error()));
  reply.push_back(pdu[0]);
  std::uint8_t code = 0;
  switch (req->kind) {
    case RequestKind::ReadCoils: code = read_bits(RegisterKind::Coil, req->address, req->quantity, reply); break;
    case RequestKind::ReadDiscreteInputs:
      code = read_bits(RegisterKind::Discrete, req->address, req->quantity, reply);
      break;
    case RequestKind::ReadHoldingRegisters:
      code = read_registers(RegisterKind::Holding, req->address, req->quantity, reply);
      break;
    case RequestKind::ReadInputRegisters:
      code = read_registers(RegisterKind::Input, req->address, req->quantity, reply);
      break;
    case RequestKind::WriteSingleCoil: {
      std::uint8_t v = req->on ? 1 : 0;
      code = write_coils(req->address, std::span(&v, 1));
      // The function, address and value make up the whole request, which is echoed.
      if (!code) reply.assign(pdu.begin(), pdu.begin() + 5);
      break;
    }
    case RequestKind::WriteMultipleCoils: {
      std::vector<std::uint8_t> v(req->coils.begin(), req->coils.end());
      code = write_coils(req->address, v);
      // Here the five bytes are the function, address and quantity, without the coil data.
      if (!code) reply.assign(pdu.begin(), pdu.begin() + 5);
      break;
    }
    case RequestKind::WriteSingleRegister: {
      std::uint16_t v = req->value;
      code = write_registers(req->address, std::span(&v, 1));
      if (!code) reply.assign(pdu.begin(), pdu.begin() + 5);
      break;
    }
    case RequestKind::WriteMultipleRegisters:
      code = write_registers(req->address, req->registers);
      if (!code) reply.assign(pdu.begin(), pdu.begin() + 5);
      break;
  }
  // Drops the function code pushed before the call and builds the exception reply in its place.
  if (code) exception(code);
}

// An edit by hand: it stops the register's generator and ends a sentinel's hold, so the value
// stays until something else writes it. Clock fields, text and numbers that cannot be encoded are
// refused before anything has changed.
bool SimDevice::set_register_value(std::uint64_t index, double value) {
  if (index >= values_.size()) return false;
  const auto& r = map_->registers[index];
  if (clock_fields_[index] != ClockField::None || r.type.kind == DataTypeKind::Ascii) return false;
  if (is_bit_kind(r.kind)) value = value != 0.0 ? 1.0 : 0.0;
  else if (!encode_register_value(r, value)) return false;
  values_[index] = base_values_[index] = value;
  generators_[index].kind = ValueGenerator::Kind::Fixed;
  sentinel_hold_[index] = false;
  return store_register_value(index);
}

// Fixed is accepted for every register, the other kinds only where tick() would apply them. The
// present value becomes the base, so noise or a sine starts from where the register stands.
bool SimDevice::set_register_generator(std::uint64_t index, const ValueGenerator& g) {
  if (index >= values_.size()) return false;
  const auto& r = map_->registers[index];
  if (g.kind != ValueGenerator::Kind::Fixed && (!moves_by_generator(r) || clock_fields_[index] != ClockField::None))
    return false;
  generators_[index] = g;
  base_values_[index] = values_[index];
  sentinel_hold_[index] = false;
  return true;
}

// Copies the register's words as they stand in the table. An index out of range gives an empty
// list, and a register cut off at the end of the address space gives fewer words than its width.
std::vector<std::uint16_t> SimDevice::register_words(std::size_t index) const {
  std::vector<std::uint16_t> out;
  if (index >= map_->registers.size()) return out;
  const auto& r = map_->registers[index];
  const auto& t = table(r.kind);
  std::uint16_t width = register_width(r);
  for (std::size_t w = 0; w < width; ++w) {
    std::size_t at = static_cast<std::size_t>(r.address) + w;
    if (at < t.base || at - t.base >= t.words.size()) break;
    out.push_back(t.words[at - t.base]);
  }
  return out;
}

}  // namespace mb::engine
