#pragma once
// The serial port picker's texts: the rows it lists, each card's second line, the empty-list
// line, the standing notes and the callouts of the selected port.
#include <optional>
#include <string>
#include <vector>

#include "mb/engine/model.hpp"
#include "dialogs/new_conn/connection_form.hpp"
#include "dialogs/new_conn/context.hpp"
#include "vantry/theme.hpp"

namespace mb::ui {

// The form's summary of an engine connection.
EngineConnection engine_connection_of(const engine::ConnectionState& connection);

// The connection, other than the one edited, whose serial RTU transport holds the port (by
// its name or its path): its name and its colour (grey #6E7380 for a colour that is not
// "#RRGGBB").
struct PortUser {
  std::string name;
  vantry::Color colour;
  bool operator==(const PortUser&) const = default;
};
std::optional<PortUser> port_user(const std::vector<EngineConnection>& connections,
                                  const std::optional<engine::ConnectionProfile>& edited, const ScannedPort& port);
// The note on a selected port that another connection holds.
std::string shared_bus_note(const PortUser& user);

// The simulator callout's body: where the edited connection's simulator serves now, each
// endpoint falling back on its own ("a virtual serial pair", "localhost").
std::string simulator_endpoints_text(const std::vector<EngineConnection>& connections,
                                     const std::optional<engine::ConnectionProfile>& edited);

// Whether a tty name is only letters, digits, '_', '.' and '-', so it can stand in a shown command.
bool plain_tty(std::string_view tty);

// The rows: the form's path first when no scanned port has it ("saved" while a scan may still
// find it, else "not connected now"), then the scanned ports.
struct PickerRow {
  ScannedPort port;
  bool extra = false;
  bool selected = false;
};
std::vector<PickerRow> picker_rows(const ConnectionDialogState& state);

// "→ ttyUSB0 · USB serial · 0403:6001 · no serial number".
std::string port_card_detail(const ScannedPort& port);
// The path without its leading "/dev/".
std::string tty_of(std::string_view path);
// The one line of an empty list.
std::string empty_list_text(const ConnectionDialogState& state);

inline constexpr const char* by_id_note =
    "The profile saves the stable `/dev/serial/by-id/…` path, which survives replugging and reboots; `ttyUSB0` can "
    "change order.";
inline constexpr const char* naming_note =
    "USB adapters show as `ttyUSB*` or `ttyACM*`, built-in ports as `ttyS*`; only ports with a device behind them are "
    "listed.";

// The scanned port the form has chosen, or null.
const ScannedPort* selected_port(const ConnectionDialogState& state);
// The note on a chosen USB adapter without a serial number.
std::optional<std::string> no_serial_note(const ScannedPort& port);

// A callout with a copyable command.
struct Callout {
  std::string title;
  std::string body;
  std::optional<std::string> command;
  std::optional<std::string> footnote;
  bool danger = false;
  bool operator==(const Callout&) const = default;
};
// The permission callout, when the chosen port or the last test says access is denied.
std::optional<Callout> permission_callout(const ConnectionDialogState& state);
// The FTDI latency callout for a latency timer of 2 ms or more; none for a tty name that is
// not plain (letters, digits, "_", "." and "-"), so the command is never built from anything else.
std::optional<Callout> latency_callout(const ScannedPort& port);

}  // namespace mb::ui
