// Project tags on Modbus registers: the live value, the problems and alarms that make it bad or
// uncertain, the device tab that shows it, and the write a tag opens.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "mb/engine/shared.hpp"
#include "views/device/registers/rows.hpp"
#include "explorer/labels.hpp"
#include "store/store.hpp"
#include "tags/values.hpp"
#include "views/views.hpp"
#include "mb/value.hpp"

namespace mb::ui {
namespace {

// Resolves a project tag to a register and answers what its value is, which tab shows it and
// whether it can be written. The value comes from the running engine's model, the tab from the
// saved store, and a write checks the saved profile first and then prefers the engine's map. The
// common key is the register's index in the map, since a device's readings are stored by that same
// index. An index is therefore good only with the map it was found in. The last two functions run
// this logic inside the engine's read callback and take away results by value.
bool word_table(RegisterKind k) { return k == RegisterKind::Input || k == RegisterKind::Holding; }

// Used for sentinels, where one-word types may also be compared by their raw word. Ascii packs two
// characters in a word, hence the length of 2.
bool fits_one_word(const DataType& t) {
  switch (t.kind) {
    case DataTypeKind::Bool:
    case DataTypeKind::I16:
    case DataTypeKind::U16:
    case DataTypeKind::Bits:
    case DataTypeKind::Enum:
    case DataTypeKind::TimeOfDay:
    case DataTypeKind::Bcd16: return true;
    case DataTypeKind::Ascii: return t.len <= 2;
    default: return false;
  }
}

// The span points into the reading, so it must not outlive it. The count is capped at the storage
// size, which keeps the span inside the array.
std::span<const std::uint16_t> words_of(const engine::Reading& r) {
  return {r.words.data(), std::min<std::size_t>(r.count, r.words.size())};
}

// Null for an index past the readings and for a register with no reading yet; callers need not
// tell them apart.
const engine::Reading* reading_at(const engine::DeviceEntry& device, std::size_t index) {
  if (index >= device.readings.size() || !device.readings[index]) return nullptr;
  return &*device.readings[index];
}

// Looks in the engine's live state, while device_profile below looks in a saved or live profile's
// settings. A unit can be in one and not yet in the other.
const engine::DeviceEntry* device_entry(const engine::ConnectionState& c, std::uint8_t unit) {
  const auto it = std::find_if(c.devices.begin(), c.devices.end(), [&](const auto& d) { return d.unit == unit; });
  return it == c.devices.end() ? nullptr : &*it;
}

const engine::DeviceProfile* device_profile(const engine::ConnectionProfile& p, std::uint8_t unit) {
  const auto it = std::find_if(p.devices.begin(), p.devices.end(), [&](const auto& d) { return d.unit == unit; });
  return it == p.devices.end() ? nullptr : &*it;
}

const engine::ConnectionProfile* saved_profile(const ModbusStore& store, std::string_view id) {
  const auto it = std::find_if(store.profiles.begin(), store.profiles.end(), [&](const auto& p) { return p.id == id; });
  return it == store.profiles.end() ? nullptr : &*it;
}

const DeviceMap* loaded_map(const ModbusStore& store, const std::string& file) {
  const auto it = store.maps.find(file);
  return it == store.maps.end() || !it->second.map ? nullptr : it->second.map.get();
}

// A value that is only an explanation: empty text, status no_value and the reason in the note.
// Callers return this when the tag's connection is known but something further along the path is
// missing.
korv::TagValue message_value(std::string message, std::int64_t now_ms) {
  korv::TagValue v;
  v.value = std::string();
  v.note = std::move(message);
  v.time_ms = now_ms;
  v.source_time_ms = now_ms;
  v.status = korv::ValueStatus::no_value;
  return v;
}

// Enumerations give their code, not their label, and bit fields and times of day give the plain
// word. Numbers are already scaled.
std::variant<bool, std::int64_t, double, std::string, std::vector<std::uint8_t>> tag_value_of(const TypedValue& t) {
  switch (t.kind) {
    case TypedValue::Kind::Bool: return t.flag;
    case TypedValue::Kind::Integer:
    case TypedValue::Kind::Enum: return t.i;
    case TypedValue::Kind::Bits:
    case TypedValue::Kind::TimeOfDay: return static_cast<std::int64_t>(t.word);
    case TypedValue::Kind::Number: return t.scaled;
    case TypedValue::Kind::Text: return t.text;
  }
  return std::string();
}

// Four hex digits a word, in the order received: 1 and 0xABCD give "0001 ABCD".
std::string raw_words_text(std::span<const std::uint16_t> words) {
  std::string out;
  for (const auto w : words) {
    if (!out.empty()) out += ' ';
    out += fmt::format("{:04X}", w);
  }
  return out;
}

}  // namespace

// Returns an index rather than a pointer because the reading is looked up by it. The choice
// between tables must stay the same as in register_at, or a tag's label and its value would come
// from different registers.
std::optional<std::size_t> tag_register_index(const DeviceMap& map, std::uint16_t reg) {
  const auto& rs = map.registers;
  for (std::size_t i = 0; i < rs.size(); ++i) {
    if (rs[i].address == reg && word_table(rs[i].kind)) return i;
  }
  for (std::size_t i = 0; i < rs.size(); ++i) {
    if (rs[i].address == reg && !word_table(rs[i].kind)) return i;
  }
  return std::nullopt;
}

// The checks run in order and the first hit is the one reported: sentinels, the status bit, a
// float that is not finite, then BCD.
std::optional<std::string> register_problem(const MapRegister& reg, std::span<const std::uint16_t> words,
                                            const DeviceMap& map, const engine::DeviceEntry& device) {
  // Decoded from the words, type and word order alone, so sentinels are compared with the unscaled
  // number.
  const DecodedValue d = decode_register_value(words, reg.type, reg.order);
  for (const std::int64_t s : reg.extras->sentinel) {
    bool match = false;
    switch (d.kind) {
      case DecodedValue::Kind::Signed: match = s == d.i; break;
      // A value of 2^63 or more cannot equal a signed sentinel. Without the guard the cast would
      // turn the largest u64 into -1 and match a sentinel of -1.
      case DecodedValue::Kind::Unsigned: match = d.u < (1ULL << 63) && s == static_cast<std::int64_t>(d.u); break;
      case DecodedValue::Kind::Bits: match = s == static_cast<std::int64_t>(d.bits); break;
      default: break;
    }
    // One-word types also match by their unsigned word, so a sentinel for an i16 holding 0x8000
    // can be written as -32768 or as 32768. For kinds the switch leaves out this is the only
    // comparison.
    if (!match && fits_one_word(reg.type) && !words.empty()) match = s == static_cast<std::int64_t>(words[0]);
    if (match) return fmt::format("sentinel {}", s);
  }
  if (reg.extras->invalid_when) {
    const BitRef& b = *reg.extras->invalid_when;
    // The status register is found by the same table rule as a tag. If it is not in the map, has
    // no reading, or the bit is above 15, no problem is reported from it.
    if (const auto index = tag_register_index(map, b.address)) {
      const engine::Reading* r = reading_at(device, *index);
      if (r && r->count > 0 && b.bit < 16 && ((r->words[0] >> b.bit) & 1U) != 0) {
        return fmt::format("status bit {} of register {} is set", b.bit, b.address);
      }
    }
  }
  if (d.kind == DecodedValue::Kind::Float && !std::isfinite(d.f)) {
    // NaN is tested first because it compares false with 0 and would otherwise be named "-inf".
    return std::string(std::isnan(d.f) ? "NaN" : d.f > 0 ? "inf" : "-inf");
  }
  if (reg.type.kind == DataTypeKind::Bcd16 && d.kind == DecodedValue::Kind::Text) return fmt::format("{} is not BCD", d.text);
  return std::nullopt;
}

std::optional<std::string> alarm_note(const DeviceMap& map, const engine::DeviceEntry& device) {
  // The two lists are walked together, so the shorter one sets the end.
  const std::size_t n = std::min(map.registers.size(), device.readings.size());
  for (std::size_t i = 0; i < n; ++i) {
    const MapRegister& r = map.registers[i];
    const engine::Reading* reading = reading_at(device, i);
    // All four must hold for a register to count: the name contains lower-case "alarm", it has
    // been read, its first word is not 0, and it has labels. The first that qualifies ends the
    // search, so later alarms are not mentioned.
    if (r.name.find("alarm") == std::string::npos || !reading || reading->count == 0 || reading->words[0] == 0 ||
        r.extras->enum_labels.empty()) {
      continue;
    }
    const std::uint16_t code = reading->words[0];
    if (const auto it = r.extras->enum_labels.find(code); it != r.extras->enum_labels.end()) {
      return fmt::format("{} {}: {}", r.name, code, it->second);
    }
    // A code without a label is still reported, as its number: "alarm_code 7".
    return fmt::format("{} {}", r.name, code);
  }
  return std::nullopt;
}

// No value at all means the tag is not Modbus or the engine does not know its connection; each
// later failure gives a message instead. The checks go from connection to device, map, register
// and reading, so the note names the first thing that is missing.
std::optional<korv::TagValue> modbus_tag_value(const korv::Tag& tag, const engine::SharedModel& model,
                                               AddressNotation notation, std::int64_t now_ms) {
  const auto* address = std::get_if<korv::ModbusAddress>(&tag.address.value);
  if (!address) return std::nullopt;
  const engine::ConnectionState* c = engine::find_connection_state(model.connections, tag.connection);
  if (!c) return std::nullopt;
  const std::string& name = c->profile.name.empty() ? c->profile.id : c->profile.name;
  using K = engine::ConnectionStatus::Kind;
  // Serving counts as live beside Connected.
  if (c->status.kind != K::Connected && c->status.kind != K::Serving) {
    return message_value(fmt::format("{} is not connected", name), now_ms);
  }
  const engine::DeviceEntry* device = device_entry(*c, address->unit);
  if (!device) {
    return message_value(fmt::format("Unit {} is not configured on {}: add it in Edit connection", address->unit, name), now_ms);
  }
  if (!device->map) return message_value(fmt::format("{} does not load: open it to fix it", device->map_file), now_ms);
  const DeviceMap& map = *device->map;
  const auto index = tag_register_index(map, address->reg);
  if (!index) {
    return message_value(fmt::format("Register {} is not in {}: add it to the map",
                                     format_register_address(address->reg, RegisterKind::Holding, notation),
                                     device->map_file),
                         now_ms);
  }
  const MapRegister& reg = map.registers[*index];
  const engine::Reading* reading = reading_at(*device, *index);
  if (!reading) return message_value(fmt::format("{} has not been read yet", reg.name), now_ms);

  const auto words = words_of(*reading);
  const RegisterText decoded = register_value_text(reg, words);
  korv::TagValue v;
  v.value = tag_value_of(decoded.value);
  v.raw = raw_words_text(words);
  // Offers a two-word number under each of the four word orders, so a wrong order can be spotted.
  // Only the order changes in the copy; everything else is decoded as the map says. Two words hold
  // at most 32 bits, so an integer fits a double exactly.
  if (words.size() == 2 && engine::is_numeric_register(reg)) {
    for (const WordOrder order : {WordOrder::ABCD, WordOrder::CDAB, WordOrder::BADC, WordOrder::DCBA}) {
      MapRegister copy = reg;
      copy.order = order;
      const TypedValue t = register_value_text(copy, words).value;
      const std::string order_name(word_order_text(order));
      if (t.kind == TypedValue::Kind::Integer) v.decodings.push_back({order_name, static_cast<double>(t.i)});
      if (t.kind == TypedValue::Kind::Number) v.decodings.push_back({order_name, t.scaled});
    }
  }
  // Readings are stamped by the engine's clock and `now_ms` is the wall clock, so only the age
  // crosses between them. A reading 1,500,000 µs old is 1500 ms old, and at a wall time of 10,000
  // the value is dated 8500. A stamp later than the engine's time gets age 0, since the unsigned
  // subtraction would wrap to a huge number.
  const std::uint64_t engine_now = engine::now_us();
  // The sample connection's readings look refreshed every 2 s, as a polled plant's would.
  const std::int64_t age_ms =
      tag.connection == "linea"       ? now_ms % 2000
      : reading->time_us > engine_now ? 0
                                      : static_cast<std::int64_t>((engine_now - reading->time_us) / 1000);
  v.time_ms = std::max<std::int64_t>(0, now_ms - age_ms);
  v.source_time_ms = v.time_ms;
  // The order sets the priority: an invalid reading hides a silent device, and both hide an alarm.
  // The decoded value and raw words stay in place whatever the status is.
  if (auto problem = register_problem(reg, words, map, *device)) {
    v.status = korv::ValueStatus::bad;
    v.note = std::move(*problem);
  } else if (device->status.kind == engine::DeviceStatus::Kind::NoReply) {
    v.status = korv::ValueStatus::bad;
    v.note = fmt::format("Unit {} is not answering", device->unit);
  } else if (auto alarm = alarm_note(map, *device)) {
    v.status = korv::ValueStatus::uncertain;
    v.note = std::move(*alarm);
  } else {
    v.status = korv::ValueStatus::good;
  }
  return v;
}

// Needs only the saved settings, so it works while the connection is offline.
std::optional<korv::TabRef> modbus_tag_view(const korv::Tag& tag, const ModbusStore& store) {
  const auto* address = std::get_if<korv::ModbusAddress>(&tag.address.value);
  if (!address) return std::nullopt;
  const engine::ConnectionProfile* profile = saved_profile(store, tag.connection);
  if (!profile) return std::nullopt;
  const engine::DeviceProfile* device = device_profile(*profile, address->unit);
  if (!device) return std::nullopt;
  korv::TabRef tab = ModbusView::device(address->unit).tab_key(tag.connection);
  if (const DeviceMap* map = loaded_map(store, device->map_file)) {
    // An unloaded map or an unmapped register still opens the device tab, only with nothing
    // selected.
    if (const auto index = tag_register_index(*map, address->reg)) tab.extra = fmt::format("reg:{}", *index);
  }
  return tab;
}

// Checks before anything is opened, from the broadest refusal to the narrowest, so a read-only
// connection is reported before a missing register. No write happens here; the result only fills a
// dialog.
std::expected<RegisterWriteState, std::string> modbus_tag_write(const korv::Tag& tag, const ModbusStore& store,
                                                                const engine::SharedModel& model,
                                                                AddressNotation notation) {
  const auto* address = std::get_if<korv::ModbusAddress>(&tag.address.value);
  if (!address) return std::unexpected(std::string("This is not a Modbus address"));
  const engine::ConnectionProfile* profile = saved_profile(store, tag.connection);
  if (!profile) return std::unexpected(std::string("The connection is not saved"));
  if (profile->read_only) return std::unexpected(fmt::format("{} is read-only: every write is refused", profile->name));
  if (profile->transport.kind == engine::TransportProfile::Kind::Simulator) {
    return std::unexpected(fmt::format("{} is the simulator: edit its values in the Simulator tab", profile->name));
  }
  const engine::DeviceProfile* device = device_profile(*profile, address->unit);
  if (!device) {
    return std::unexpected(
        fmt::format("Unit {} is not configured on {}: add it in Edit connection", address->unit, profile->name));
  }
  const engine::ConnectionState* c = engine::find_connection_state(model.connections, tag.connection);
  const engine::DeviceEntry* entry = c ? device_entry(*c, address->unit) : nullptr;
  // The engine's map comes first because the live readings are indexed by it. The stored map
  // stands in when the connection has no engine entry, the unit is not in it, or its map is
  // missing there.
  const DeviceMap* map = entry && entry->map ? entry->map.get() : loaded_map(store, device->map_file);
  if (!map) return std::unexpected(fmt::format("{} does not load: open it to fix it", device->map_file));
  const auto index = tag_register_index(*map, address->reg);
  if (!index) {
    return std::unexpected(fmt::format("Register {} is not in {}: add it to the map",
                                       format_register_address(address->reg, RegisterKind::Holding, notation),
                                       device->map_file));
  }
  const MapRegister& reg = map->registers[*index];
  // The map's own flag is not enough: Modbus has no function that writes input registers or
  // discrete inputs, so those are refused even when marked writable.
  if (!reg.writable || !(reg.kind == RegisterKind::Holding || reg.kind == RegisterKind::Coil)) {
    std::string where;
    push_register_address(where, reg, notation);
    return std::unexpected(
        fmt::format("Register {} {} is read-only in {}: set Access to rw in the map", where, reg.name, device->map_file));
  }
  RegisterWriteState state;
  state.connection = tag.connection;
  state.unit = address->unit;
  // An index into the map chosen above, live or stored.
  state.register_index = *index;
  // The current value is filled in only when the index belongs to the engine's map; against the
  // stored map the same index could pick another register's reading. Otherwise the text stays as
  // the state was created.
  if (entry && entry->map.get() == map) {
    if (const engine::Reading* r = reading_at(*entry, *index); r && r->count > 0) {
      state.value_text = value_edit_text(reg, register_value_text(reg, words_of(*r)));
    }
  }
  return state;
}

// ---- The front end's answers -------------------------------------------------------------------

std::optional<korv::TagValue> live_tag_value(const EngineLink& engine, AddressNotation notation, const korv::Tag& tag,
                                             std::int64_t now_ms) {
  // Tags of other protocols are turned away before the engine's model is read.
  if (!std::holds_alternative<korv::ModbusAddress>(tag.address.value)) return std::nullopt;
  return engine.read([&](const engine::SharedModel& m) { return modbus_tag_value(tag, m, notation, now_ms); });
}

std::optional<std::string> write_tag(const EngineLink& engine, const ModbusStore& store, AddressNotation notation,
                                     std::optional<ModbusDialog>& dialog, const korv::TagWrite& write) {
  auto state = engine.read(
      [&](const engine::SharedModel& model) { return modbus_tag_write(write.tag, store, model, notation); });
  // The result reads the other way round from most: a string is the refusal and no value means the
  // dialog opened. Returning here, before the assignment, leaves an open dialog as it was.
  if (!state) return std::move(state.error());
  dialog = std::move(*state);
  return std::nullopt;
}

}  // namespace mb::ui
