#pragma once
// The handler of every operation and UI event of ops.hpp, one overload per kind over the records
// the module lends, each defined in the file of the state it changes; ModbusModule::run_op and
// apply_ui_events reach them through one std::visit, so a kind without its handler does not build.
#include <vector>

#include "korv/records.hpp"
#include "actions/ops.hpp"

namespace mb::ui {

struct OpsContext;
using OpRequests = std::vector<korv::WorkbenchRequest>;

// The tabs and the states of the views they show (actions/handlers/view_ops.cpp).
void run(OpsContext& ctx, OpRequests& requests, op::OpenTab& o);
void run(OpsContext& ctx, OpRequests& requests, op::OpenDevicePane& o);
void run(OpsContext& ctx, OpRequests& requests, op::ScanDeviceRanges& o);
void run(OpsContext& ctx, OpRequests& requests, op::OpenAddressTool& o);

// The saved connections and their devices (actions/handlers/store_ops.cpp).
void run(OpsContext& ctx, OpRequests& requests, op::SetDevicePolling& o);
void run(OpsContext& ctx, OpRequests& requests, op::RemoveDevice& o);
void run(OpsContext& ctx, OpRequests& requests, op::DuplicateConnection& o);
void run(OpsContext& ctx, OpRequests& requests, event::DeleteConnection& e);
void run(OpsContext& ctx, OpRequests& requests, event::SaveProfile& e);
void run(OpsContext& ctx, OpRequests& requests, event::SetDeviceMap& e);

// The engine's sessions: connecting, recording, disconnecting and polling (actions/handlers/session_ops.cpp).
void run(OpsContext& ctx, OpRequests& requests, op::RecordConnection& o);
void run(OpsContext& ctx, OpRequests& requests, op::OpenConnection& o);
void run(OpsContext& ctx, OpRequests& requests, op::DisconnectConnection& o);
void run(OpsContext& ctx, OpRequests& requests, event::OpenConnection& e);
void run(OpsContext& ctx, OpRequests& requests, event::TogglePolling& e);

// The open-dialog slot (actions/handlers/dialog_ops.cpp).
void run(OpsContext& ctx, OpRequests& requests, op::EditConnection& o);
void run(OpsContext& ctx, OpRequests& requests, op::DeleteConnection& o);
void run(OpsContext& ctx, OpRequests& requests, op::ChangeDeviceMap& o);
void run(OpsContext& ctx, OpRequests& requests, event::CloseDialog& e);

// The clipboard: a device's mbpoll command (actions/handlers/mbpoll.cpp).
void run(OpsContext& ctx, OpRequests& requests, op::CopyMbpollCommand& o);

// What the shell carries out: a tag, a frame in the decoder (actions/handlers/shell_ops.cpp).
void run(OpsContext& ctx, OpRequests& requests, event::TagFromRegister& e);
void run(OpsContext& ctx, OpRequests& requests, event::OpenFrame& e);

}  // namespace mb::ui
