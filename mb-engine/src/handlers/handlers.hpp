#pragma once
// The engine's command handlers: one `handle` per command, grouped by concern in the files of
// this folder. The dispatch calls them through std::visit, so a command without a handler here
// does not compile.
#include "mb/engine/commands.hpp"

namespace mb::engine {

struct ModbusEngine;

// connections.cpp
void handle(ModbusEngine& e, cmd::UpsertConnection& c);
void handle(ModbusEngine& e, cmd::LoadConnection& c);
void handle(ModbusEngine& e, cmd::RemoveConnection& c);
void handle(ModbusEngine& e, cmd::ConnectConnection& c);
void handle(ModbusEngine& e, cmd::DisconnectConnection& c);
void handle(ModbusEngine& e, cmd::SetPollingAll& c);
void handle(ModbusEngine& e, cmd::ClearFrameLog& c);

// requests.cpp: unit settings, polls on demand, writes and hand-made requests, all passed to
// the connection's task.
void handle(ModbusEngine& e, cmd::SetUnitEnabled& c);
void handle(ModbusEngine& e, cmd::SetUnitInterval& c);
void handle(ModbusEngine& e, cmd::PollUnitNow& c);
void handle(ModbusEngine& e, cmd::ReadUnitNow& c);
void handle(ModbusEngine& e, cmd::WriteMapRegister& c);
void handle(ModbusEngine& e, cmd::SendRequest& c);
void handle(ModbusEngine& e, cmd::SendBlockWrites& c);

// maps.cpp
void handle(ModbusEngine& e, cmd::ReloadMap& c);
void handle(ModbusEngine& e, cmd::SetMapsFolder& c);

// scans.cpp
void handle(ModbusEngine& e, cmd::RunScan& c);
void handle(ModbusEngine& e, cmd::StopScan& c);

// simulator.cpp
void handle(ModbusEngine& e, cmd::StartSimulator& c);
void handle(ModbusEngine& e, cmd::StopSimulator& c);
void handle(ModbusEngine& e, cmd::SetSimulatorValue& c);
void handle(ModbusEngine& e, cmd::SetSimulatorGenerator& c);
void handle(ModbusEngine& e, cmd::SetSimulatorFaults& c);

// recording.cpp
void handle(ModbusEngine& e, cmd::StartRecording& c);
void handle(ModbusEngine& e, cmd::StopRecording& c);

// The command loop ends on Shutdown before it dispatches; this handler is never reached.
inline void handle(ModbusEngine&, cmd::Shutdown&) {}

}  // namespace mb::engine
