#pragma once
// The inspector beside a device's register grid: which registers the page may write, the
// panel's texts, the address in every notation, the writes made to a register this session,
// and the coil switch that follows one FC05 at a time.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korv/records.hpp"
#include "mb/address.hpp"
#include "mb/engine/model.hpp"
#include "mb/map.hpp"
#include "dialogs/register_write/register_write.hpp"

namespace mb::ui {

// Writable from the device page: the connection is not read-only, not the simulator, and the
// register is writable in its map.
bool register_writable_here(const engine::ConnectionProfile& profile, const MapRegister& reg);

// "Register", "Coil" or "Discrete input".
std::string_view inspector_title(RegisterKind kind);
// "Double-click the value to write", or "Read with FC03" / "Read with FC04".
std::string inspector_footer_hint(RegisterKind kind, bool writable);
// "FC01 Read coils, packed 8 per byte, LSB first" and the discrete-input form.
std::string bit_read_function_text(RegisterKind kind);

struct NotationRow {
  std::string label;
  std::string address;
  std::string note;
  bool highlighted = false;
  bool operator==(const NotationRow&) const = default;
};
// The Address block: protocol, 1-based, 4xxxx and wire rows; a value of several registers
// shows its range (held at 65535); the row of the view's notation is highlighted.
std::array<NotationRow, 4> address_notation_rows(std::uint16_t address, RegisterKind kind, std::size_t count,
                                                 AddressNotation notation);

// One row of "Writes this session".
struct WriteListRow {
  std::string time;   // "HH:MM:SS"
  std::string words;  // "0x00FA"
  enum class Outcome : std::uint8_t { Pending, Written, Failed, ReadBack } outcome = Outcome::Pending;
  std::string outcome_text;  // " · pending", " · written", " · failed: …", " · read back 0x…"
  std::string verdict;       // read back: " matches" or " diverges"
  bool matches = false;
  bool operator==(const WriteListRow&) const = default;
};
// The newest four writes of the unit at the address, newest first, of the table's functions:
// FC05 and FC15 for a coil, FC06 and FC16 for a register; each at its engine time plus
// `clock_offset_us` (`local_now_us`, taken once by the page).
std::vector<WriteListRow> register_write_rows(const engine::ConnectionState& connection, std::uint8_t unit,
                                              std::uint16_t address, RegisterKind kind, std::int64_t clock_offset_us);

// The coil switch asked of the tab, and its state.
struct CoilWrite {
  std::uint64_t register_index = 0;
  std::uint64_t request_id = 0;
  bool value = false;  // ON
  bool awaiting = true;  // false once its notice was posted
};

struct CoilWriteStatus {
  bool finished = false;
  bool failed = false;
  std::string text;
};
CoilWriteStatus coil_write_status_text(const WriteRequestResult& outcome, std::uint8_t unit);

// Whether the switch of this register is still waiting for its result (clicks are ignored).
bool coil_switch_busy(const std::optional<CoilWrite>& coil_write, std::uint64_t register_index,
                      const engine::ConnectionState& connection);
// The notice of the switch of this register once its result is in, posted once: "{} → ON",
// "{} not switched OFF", with "FC05 to unit {}".
std::optional<korv::request::Notice> coil_switch_report(std::optional<CoilWrite>& coil_write,
                                                        std::uint64_t register_index, const MapRegister& reg,
                                                        const engine::ConnectionState& connection, std::uint8_t unit);
// A new switch: the next request id, the FC05 command, and the switch followed from now on.
engine::cmd::WriteMapRegister start_coil_switch(std::optional<CoilWrite>& coil_write, std::uint64_t& write_counter,
                                                const std::string& connection, std::uint8_t unit,
                                                std::uint64_t register_index, bool on);

}  // namespace mb::ui
