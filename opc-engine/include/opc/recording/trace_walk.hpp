#pragma once
// Walking a recording's trace.pcapng back into the captured chunks, with their header fields,
// times and redaction flag; what the walk cannot read becomes a problem.
#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

#include "opc/engine/shared.hpp"
#include "opc/recording/problems.hpp"

namespace opc {

// The chunks of the file in file order. `began` is the monotonic clock when the walk began: a
// chunk's instant is `began` plus its time since the file's first packet.
std::vector<TraceEntry> walk_recording_trace(std::span<const std::uint8_t> file, std::chrono::steady_clock::time_point began,
                                             RecordingProblems& problems);

// Whether a chunk was sent, is a final MSG chunk carrying an ActivateSessionRequest, and holds a
// user identity secret made only of '*' (the masking the engine applies to what it records).
bool activate_session_user(bool received, std::span<const std::uint8_t> chunk);

}  // namespace opc
