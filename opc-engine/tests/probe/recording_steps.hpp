#pragma once
// The probe's recording steps: record=N,root=DIR,name=NAME[,server=TEXT][,unit=NODE:TEXT...],
// stop-record=N, list-recordings=DIR and open-recording=DIR, the data subscription they record
// (subscribe-live=N,ms=MS,node=NODE...), and the recordings as JSON.
#include <nlohmann/json.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "opc/engine/handle.hpp"
#include "opc/engine/shared.hpp"

namespace opc_probe {

// Runs a recording step and waits for its effect: nothing when `name` is not one; else success
// or why it could not be read. What the library steps find is appended to `library`.
std::optional<std::expected<void, std::string>> recording_step(std::string_view name, std::string_view value,
                                                                opc::OpcEngineHandle& handle, opc::EngineShared& shared,
                                                                nlohmann::json& library);

// Each recorded connection's status copy, by connection text.
nlohmann::json recordings_json(opc::EngineShared& shared);

}  // namespace opc_probe
