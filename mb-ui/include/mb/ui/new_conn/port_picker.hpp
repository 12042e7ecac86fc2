#pragma once
// The serial port picker's texts: the rows it lists, each card's second line, the empty-list
// line, the standing notes and the callouts of the selected port.
#include <optional>
#include <string>
#include <vector>

#include "mb/ui/connection_form.hpp"

namespace mb::ui {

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
