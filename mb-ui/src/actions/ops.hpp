#pragma once
// What the explorer's menus and the front end's actions ask of a connection: the operations
// run once by ModbusModule::run_op, the events applied at the end of a call, and the confirm
// dialog that queues one.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "korv/records.hpp"
#include "mb/engine/profile.hpp"
#include "dialogs/map_choice/map_choice.hpp"
#include "dialogs/new_conn/connection_form.hpp"
#include "dialogs/register_write/register_write.hpp"
#include "dialogs/transfer/transfer.hpp"

namespace mb::ui {

namespace op {
struct OpenTab { korv::TabRef tab; };
struct OpenDevicePane { std::string connection; std::uint8_t pane = 0; std::uint8_t unit = 0; };
struct ScanDeviceRanges { std::string connection; std::uint8_t unit = 0; };
struct CopyMbpollCommand { std::string connection; std::uint8_t unit = 0; };
struct SetDevicePolling { std::string connection; bool enabled = true; std::uint8_t unit = 0; };
struct RemoveDevice { std::string connection; std::uint8_t unit = 0; };
struct ChangeDeviceMap { std::string connection; std::uint8_t unit = 0; };
struct RecordConnection { std::string connection; };
struct EditConnection { std::string connection; };
struct DuplicateConnection { std::string connection; };
struct OpenConnection { std::string connection; };
struct DisconnectConnection { std::string connection; };
struct DeleteConnection { std::string connection; };
struct OpenAddressTool { std::string connection; bool unit_given = false; std::uint8_t unit = 0; };
}  // namespace op

using ModbusOp = std::variant<op::OpenTab, op::OpenDevicePane, op::ScanDeviceRanges, op::CopyMbpollCommand,
                              op::SetDevicePolling, op::RemoveDevice, op::RecordConnection, op::EditConnection,
                              op::DuplicateConnection, op::OpenConnection, op::DisconnectConnection,
                              op::DeleteConnection, op::OpenAddressTool, op::ChangeDeviceMap>;

struct OpsContext;

// Moves a saved connection into a site (the site's id, empty for none) and saves it; the sentence
// that says why not when it is not saved or the write failed.
std::optional<std::string> move_connection(OpsContext c, std::string_view connection, std::string_view site);

// A notice of the connection operations: the toast takes its accent from the glyph.
korv::request::Notice ops_notice(std::string title, std::string detail, std::string glyph);

// The pane keys of a device tab, by pane number: "registers", "chart", "traffic", "block".
std::string_view device_pane_key(std::uint8_t pane);

namespace event {
struct TogglePolling {};
struct DeleteConnection { std::string connection; };
struct OpenConnection { std::string connection; };
struct SaveProfile { engine::ConnectionProfile profile; };
struct SetDeviceMap { std::string connection; std::uint8_t unit = 0; std::string map_file; };
struct TagFromRegister { korv::TagDraft tag; };
struct OpenFrame { std::string format; std::vector<std::uint8_t> bytes; };
struct CloseDialog {};
}  // namespace event

using ModbusUiEvent = std::variant<event::TogglePolling, event::DeleteConnection, event::OpenConnection,
                                   event::SaveProfile, event::TagFromRegister, event::OpenFrame, event::CloseDialog,
                                   event::SetDeviceMap>;

// A question that must be answered before something is removed; confirming queues `confirm`.
struct ConfirmDialog {
  std::string title;
  std::string message;
  std::string button;
  ModbusUiEvent confirm;
};

// The module's one open dialog; opening another drops it.
using ModbusDialog = std::variant<ConfirmDialog, ConnectionDialogState, TransferDialog, RegisterWriteState, MapChoiceDialog>;

// The block an mbpoll command reads: the register table (coils 0, discrete 1, input 2,
// holding 3), the 0-based first address and the count.
struct ReadSpan {
  std::uint8_t table = 3;
  std::uint16_t start = 0;
  std::uint16_t count = 0;
};

// The mbpoll command line that reads the block, or none for a transport mbpoll cannot reach
// (TCP through SSH, RTU over TCP, the simulator) or a host or path with a control character.
// An argument with a character outside A-Za-z0-9_./:@%+=,- is single-quoted for the shell.
std::optional<std::string> mbpoll_command(const engine::ConnectionProfile& profile, std::uint8_t unit,
                                          const ReadSpan& block);

}  // namespace mb::ui
