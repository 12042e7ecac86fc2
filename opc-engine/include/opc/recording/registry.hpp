#pragma once
// The engine's start and stop of a connection's recording, on the recordings table of the
// engine's shared state: the checks and their texts, the status, channel and sink, the initial
// snapshot, the "opc-recorder" thread.
#include <memory>

#include "opc/engine/commands.hpp"
#include "opc/engine/shared.hpp"

namespace opc {

// StartRecording: "unknown connection: conn-3", "the connection is closed: conn-3", "conn-3 is
// being recorded already" or "the recorder thread did not start: ..." go to the engine's error
// report for the connection; otherwise the recording runs and its entry replaces an earlier one.
void start_recording(const std::shared_ptr<EngineShared>& shared, cmd::StartRecording& command);
// StopRecording: the sink is taken out and dropped, or "conn-3 is not being recorded".
void stop_recording(EngineShared& shared, ConnId conn);

}  // namespace opc
