/*
 * Declares two closed sets of plain structs, each gathered in a std::variant: cmd for the engine
 * as a whole, msg for a single connection's task. Commands that concern one connection name it by
 * id; the messages leave the id out, since the task they go to stands for the connection. Several
 * commands have a message with the same fields minus the id, such as WriteMapRegister and
 * WriteRegister. Register values and block lists are held by value, while MapReloaded shares its
 * map through a pointer.
 */
#pragma once
// The commands the front end sends the engine, and the messages the engine sends one
// connection task.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "mb/engine/model.hpp"
#include "mb/engine/profile.hpp"

namespace mb::engine {

// An ad-hoc read or write built by hand.
struct AdHocRead {
  RegisterKind kind = RegisterKind::Holding;
  std::uint16_t start = 0;
  std::uint16_t count = 1;
};
struct AdHocWrite {
  RegisterKind kind = RegisterKind::Holding;
  std::uint16_t address = 0;
  // There is no count field: the length of values says how many addresses are written from address
  // on, and a default write has none.
  std::vector<std::uint16_t> values;
};
using AdHocRequest = std::variant<AdHocRead, AdHocWrite>;

namespace cmd {
struct UpsertConnection { ConnectionProfile profile; };
// Same payload as UpsertConnection; only the type, and so the variant index, tells the two apart.
struct LoadConnection { ConnectionProfile profile; };
struct RemoveConnection { std::string id; };
struct ConnectConnection { std::string id; };
struct DisconnectConnection { std::string id; };
// Has no id, so it is not aimed at one connection, unlike msg::SetPolling, which a single task
// gets.
struct SetPollingAll { bool on = true; };
struct SetUnitEnabled { std::string id; std::uint8_t unit = 0; bool enabled = true; };
struct SetUnitInterval { std::string id; std::uint8_t unit = 0; std::uint32_t interval_ms = 0; };
struct PollUnitNow { std::string id; std::uint8_t unit = 0; };
struct ReadUnitNow { std::string id; std::uint8_t unit = 0; };
struct WriteMapRegister { std::string id; std::uint8_t unit = 0; std::uint64_t register_index = 0; std::uint64_t request_id = 0; std::vector<std::uint16_t> values; };
struct SendRequest { std::string id; std::uint8_t unit = 0; std::uint64_t request_id = 0; AdHocRequest request; };
// No unit here: each BlockWrite carries its own, so one request_id can span several units.
struct SendBlockWrites { std::string id; std::uint64_t request_id = 0; std::vector<BlockWrite> blocks; };
struct ReloadMap { std::string map_file; };
struct SetMapsFolder { std::string folder; };
struct RunScan { std::string id; ScanParams params; };
struct StopScan {};
struct StartSimulator { std::string id; };
struct StopSimulator { std::string id; };
struct SetSimulatorValue { std::string id; std::uint64_t register_index = 0; double value = 0; };
struct SetSimulatorGenerator { std::string id; std::uint64_t register_index = 0; ValueGenerator generator; };
struct SetSimulatorFaults { std::string id; SimulatorFaults faults; };
struct StartRecording { std::string id; std::string folder; };
struct StopRecording {};
struct ClearFrameLog { std::string id; };
struct Shutdown {};
}  // namespace cmd

// The variant index is the command's tag.
using ModbusEngineCommand =
    std::variant<cmd::UpsertConnection, cmd::LoadConnection, cmd::RemoveConnection, cmd::ConnectConnection,
                 cmd::DisconnectConnection, cmd::SetPollingAll, cmd::SetUnitEnabled, cmd::SetUnitInterval,
                 cmd::PollUnitNow, cmd::ReadUnitNow, cmd::WriteMapRegister, cmd::SendRequest, cmd::SendBlockWrites,
                 cmd::ReloadMap, cmd::SetMapsFolder, cmd::RunScan, cmd::StopScan, cmd::StartSimulator,
                 cmd::StopSimulator, cmd::SetSimulatorValue, cmd::SetSimulatorGenerator, cmd::SetSimulatorFaults,
                 cmd::StartRecording, cmd::StopRecording, cmd::ClearFrameLog, cmd::Shutdown>;
// Catches a type added or removed without this count being updated, but not two types swapped:
// that still compiles and changes their tags. UpsertConnection is 0 and Shutdown is 25.
static_assert(std::variant_size_v<ModbusEngineCommand> == 26);

namespace msg {
struct Connect {};
struct Disconnect {};
struct SetPolling { bool on = true; };
struct SetDeviceEnabled { std::uint8_t unit = 0; bool enabled = true; };
struct SetDeviceInterval { std::uint8_t unit = 0; std::uint32_t interval_ms = 0; };
struct PollNow { std::uint8_t unit = 0; };
struct WriteRegister { std::uint8_t unit = 0; std::uint64_t register_index = 0; std::uint64_t request_id = 0; std::vector<std::uint16_t> values; };
struct WriteBlocks { std::uint64_t request_id = 0; std::vector<BlockWrite> blocks; };
struct Request { std::uint8_t unit = 0; std::uint64_t request_id = 0; AdHocRequest request; };
// `ticket` is the engine's count of scans asked for when it sent this one: a scan whose ticket
// is no longer the latest was superseded before it ran, and does not run.
struct StartScan { ScanParams params; std::uint64_t ticket = 0; };
struct CancelScan {};
// The map is const behind a shared pointer, so several tasks can hold the same loaded map and none
// can change it through this message.
struct MapReloaded { std::string map_file; std::shared_ptr<const DeviceMap> map; };
struct Stop {};
}  // namespace msg

using ConnectionMessage =
    std::variant<msg::Connect, msg::Disconnect, msg::SetPolling, msg::SetDeviceEnabled, msg::SetDeviceInterval,
                 msg::PollNow, msg::WriteRegister, msg::WriteBlocks, msg::Request, msg::StartScan, msg::CancelScan,
                 msg::MapReloaded, msg::Stop>;
// Connect is index 0, which also makes it what a default-constructed ConnectionMessage holds; Stop
// is 12.
static_assert(std::variant_size_v<ConnectionMessage> == 13);

}  // namespace mb::engine
