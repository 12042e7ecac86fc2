#pragma once
// Project tags on Modbus registers: a tag's live value with its raw words, word orders, quality
// and note; the device tab that shows it; and the write dialog a tag write opens, or why not.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "korv/records.hpp"
#include "mb/address.hpp"
#include "mb/engine/model.hpp"
#include "mb/map.hpp"
#include "dialogs/register_write/register_write.hpp"
#include "module/engine_link.hpp"
#include "actions/ops.hpp"

namespace mb::ui {

class ModbusStore;

// The register a tag's number names: the first input or holding register at that address, else
// the first coil or discrete input; its index in the map.
std::optional<std::size_t> tag_register_index(const DeviceMap& map, std::uint16_t reg);
// Why a register's reading is not a valid value: a sentinel, the status bit of `invalid_when`,
// a float that is not finite, a BCD word that is not BCD; none when it is valid.
std::optional<std::string> register_problem(const MapRegister& reg, std::span<const std::uint16_t> words,
                                            const DeviceMap& map, const engine::DeviceEntry& device);
// The device's first alarm register (a name containing "alarm", enumeration labels, a non-zero
// first word) as "{name} {code}: {label}" or "{name} {code}".
std::optional<std::string> alarm_note(const DeviceMap& map, const engine::DeviceEntry& device);

// A tag's value from the engine's state; none when the tag is not a Modbus register or its
// connection has no engine entry (offline). `now_ms` is the wall clock.
std::optional<korv::TagValue> modbus_tag_value(const korv::Tag& tag, const engine::SharedModel& model,
                                               AddressNotation notation, std::int64_t now_ms);
// The same from the running engine; none without one.
std::optional<korv::TagValue> live_tag_value(const EngineLink& engine, AddressNotation notation, const korv::Tag& tag,
                                             std::int64_t now_ms);
// The device tab of the tag's unit, selecting its register when the map is loaded.
std::optional<korv::TabRef> modbus_tag_view(const korv::Tag& tag, const ModbusStore& store);
// The write dialog's state for the tag's register, or the sentence that says why not.
std::expected<RegisterWriteState, std::string> modbus_tag_write(const korv::Tag& tag, const ModbusStore& store,
                                                                const engine::SharedModel& model,
                                                                AddressNotation notation);
// Opens the write dialog for the tag's register in the dialog slot, replacing what it held; the
// sentence that says why not, and nothing opened, when it cannot be written.
std::optional<std::string> write_tag(const EngineLink& engine, const ModbusStore& store, AddressNotation notation,
                                     std::optional<ModbusDialog>& dialog, const korv::TagWrite& write);

}  // namespace mb::ui
