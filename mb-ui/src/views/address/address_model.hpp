#pragma once
// The address view's model: the typed request read in order with its sentences, the poll
// decision on an injected clock, the read's summary and the texts of the bit, 16-bit and
// 32-bit tables, the write's register, and the register "Add to map" inserts.
#include <cstdint>
#include <deque>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mb/address.hpp"
#include "mb/engine/model.hpp"
#include "mb/map.hpp"

namespace mb::ui {

class ModbusStore;

// The four tables of the "function" select, in its order.
RegisterKind address_function_kind(std::size_t function);
std::string_view address_function_text(std::size_t function);
// The poll intervals of the "every" select in milliseconds.
std::uint32_t address_interval_ms(std::size_t interval);
// The write types of the "type" select: uint16, int16, uint32, int32, float32.
DataTypeKind address_write_type(std::size_t index);

// The view's own state beyond what it was opened with.
struct AddressPage {
  std::size_t function = 0;
  std::string quantity_text = "1";
  std::size_t interval = 2;
  bool polling = false;
  std::size_t word_order = 0;
  std::size_t write_type = 0;
  std::string value_text;
  std::optional<std::uint64_t> pending_read;
  std::optional<std::int64_t> last_sent_ms;
  std::optional<std::uint64_t> shown_read;
};

struct AddressRequest {
  std::uint8_t unit = 1;
  RegisterKind kind = RegisterKind::Holding;
  std::uint16_t start = 0;
  std::uint16_t quantity = 1;
  bool operator==(const AddressRequest&) const = default;
};
// The typed fields in order: unit, table (a Modicon table digit wins over the function), the
// address (a typed range reads its start), the quantity and the range; the first sentence.
std::expected<AddressRequest, std::string> parse_address_request(std::string_view unit_text, std::size_t function,
                                                                 std::string_view address_text,
                                                                 std::string_view quantity_text,
                                                                 AddressNotation notation);

// Whether a read is in flight: a pending id the engine has no finished entry of.
bool address_read_busy(const AddressPage& page, const std::deque<engine::ReadLogEntry>& reads);
// Whether this frame sends a read: one was asked (Read, or Poll switched on while idle), or
// polling is on, nothing is in flight and more than the interval has passed since the last
// send (in whole milliseconds, so never a gap below the interval).
bool address_read_due(const AddressPage& page, bool asked, bool busy, std::int64_t now_ms);
// The delay of the next timed repaint in milliseconds, none when nothing waits.
std::optional<std::int64_t> address_repaint_after(const AddressPage& page, bool parsed, bool busy, std::int64_t now_ms);

// "unit 1 · 10 registers · FC03 40001–40010", then " · 12 ms · read 14:03:09" for a done read;
// the time of day is `local_secs` less the read's age on the engine clock.
std::string address_read_summary(const engine::ReadLogEntry& read, AddressNotation notation, std::uint64_t changed_at_us,
                                 std::int64_t local_secs);

// One cell of the value tables: unsigned, signed, float or 16-bit word.
std::string cell_value_text(double f);  // as a 32-bit float
std::string cell_value_text(std::int64_t v);
std::string cell_value_text(std::uint64_t v);
// The rows of the bit table (address, bit, state) or of the 16-bit table (address, hex, uint16,
// int16), one per returned word.
std::vector<std::vector<std::string>> address_value_rows(const engine::ReadLogEntry& read, AddressNotation notation);
// The rows of the 32-bit table in a word order: addresses, uint32, int32, float32.
std::vector<std::vector<std::string>> address_pair_rows(const engine::ReadLogEntry& read, WordOrder order,
                                                        AddressNotation notation);

// The register the write dialog writes for the typed request.
MapRegister address_write_register(const AddressRequest& request, std::size_t write_type, std::size_t word_order,
                                   AddressNotation notation);
// The words the write dialog shows as the current value: the shown read's first one or two.
std::optional<std::vector<std::uint16_t>> address_current_words(const engine::ReadLogEntry* shown,
                                                                const AddressRequest& request, const MapRegister& reg);

// "Add to map": the register added for the request, and where it goes in the map's list (after
// the last register of that kind with a lower address, else at the end); or the refusal.
struct AddressAddition {
  MapRegister reg;
  std::size_t at = 0;
};
std::expected<AddressAddition, std::string> address_register_to_add(const DeviceMap& map, const AddressRequest& request,
                                                                    std::size_t write_type, std::size_t word_order);
struct AddressAddToMap {
  std::string map_file;
  AddressRequest request;
  std::size_t write_type = 0;
  std::size_t word_order = 0;
};
struct AddressAddOutcome {
  std::string title, detail, glyph;  // glyph: the icon text
  bool written = false;
};
// Adds the register to the store's map and saves it atomically; the notice, and whether the
// map was written (then the engine reloads it).
AddressAddOutcome add_address_to_map(ModbusStore& store, const AddressAddToMap& ask);

}  // namespace mb::ui
