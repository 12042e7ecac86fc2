#pragma once
// The action ids the Modbus front end hands out (status cells, row notes, the actions list, the
// welcome page), read once into one small struct per action with its arguments already parsed.
// run_action carries them out through one visit, so an action without its handler does not build.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "dialogs/transfer/transfer.hpp"
#include "korv/records.hpp"
#include "mb/address.hpp"

namespace mb::ui {

namespace action {

// ---- Tabs ----
// "bus:<connection>": the connection's bus view.
struct OpenBus {
  std::string connection;
  bool operator==(const OpenBus&) const = default;
};
// "tab:<view>:<item>:<connection>": a Modbus view the id names.
struct OpenTab {
  korv::TabRef tab;
  bool operator==(const OpenTab&) const = default;
};
// "reg:<connection>:<unit>:<index>": the unit's device tab on the register with that index in
// its map.
struct FocusRegister {
  std::string connection;
  std::uint8_t unit = 0;
  std::uint64_t index = 0;
  bool operator==(const FocusRegister&) const = default;
};
// "address[:<connection>[:<unit>]]": the address tool; without a connection the active tab's or
// the first client connection's.
struct OpenAddressTool {
  std::optional<std::string> connection;
  std::optional<std::uint8_t> unit;
  bool operator==(const OpenAddressTool&) const = default;
};
// "recording:<name>": the recordings tab with that recording selected.
struct OpenRecording {
  std::string name;
  bool operator==(const OpenRecording&) const = default;
};

// ---- The engine's sessions ----
// "retry:<connection>".
struct Connect {
  std::string connection;
  bool operator==(const Connect&) const = default;
};
// "sim-start:<connection>", "sim-stop:<connection>".
struct StartSimulator {
  std::string connection;
  bool operator==(const StartSimulator&) const = default;
};
struct StopSimulator {
  std::string connection;
  bool operator==(const StopSimulator&) const = default;
};
// "readnow": the device of the active tab read at once.
struct ReadNow {
  bool operator==(const ReadNow&) const = default;
};
// "polling": every connection polled or none.
struct TogglePolling {
  bool operator==(const TogglePolling&) const = default;
};
// "simulator": the saved simulator connected and shown, the sample one saved first when there
// is none.
struct StartSampleSimulator {
  bool operator==(const StartSampleSimulator&) const = default;
};

// ---- Dialogs, maps and settings ----
// "newconn", "ports": the connection dialog for a new connection; "ports" opens it on the
// transport section listing the serial ports.
struct NewConnection {
  bool list_ports = false;
  bool operator==(const NewConnection&) const = default;
};
// "import", "export": the transfer dialog.
struct Transfer {
  TransferRequest request = TransferRequest::export_file;
  bool operator==(const Transfer&) const = default;
};
// "newmap": an empty register map saved under the first free "new-map-N" name and opened.
struct NewMap {
  bool operator==(const NewMap&) const = default;
};
// "notation:<key>" with the key "0", "1" or "x".
struct SetNotation {
  AddressNotation notation = AddressNotation::Protocol;
  bool operator==(const SetNotation&) const = default;
};

// ---- Neither ----
// A known verb whose argument names nothing (a tab that is no Modbus view, a register link or a
// notation key that does not read): nothing is done.
struct Ignored {
  bool operator==(const Ignored&) const = default;
};
// A verb this front end does not hand out: logged, nothing else.
struct Unknown {
  std::string id;
  bool operator==(const Unknown&) const = default;
};

}  // namespace action

using ModbusAction =
    std::variant<action::OpenBus, action::OpenTab, action::FocusRegister, action::OpenAddressTool,
                 action::OpenRecording, action::Connect, action::StartSimulator, action::StopSimulator,
                 action::ReadNow, action::TogglePolling, action::StartSampleSimulator, action::NewConnection,
                 action::Transfer, action::NewMap, action::SetNotation, action::Ignored, action::Unknown>;

// The action an id names: its verb is the text before the first ':', the rest its argument.
ModbusAction parse_action(std::string_view id);

}  // namespace mb::ui
