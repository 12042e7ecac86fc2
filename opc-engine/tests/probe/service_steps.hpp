#pragma once
// The probe's service steps (read, browse, refs, method-args, write, call, the history reads)
// turned into engine commands, and their outcomes and the NodeTable as JSON.
#include <nlohmann/json.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "opc/engine/commands.hpp"
#include "opc/engine/node_table.hpp"
#include "opc/engine/shared.hpp"

namespace opc_probe {

// The command of a service step; nothing when `name` is not one; the reason when it cannot be
// read. `earlier` finds the stored outcome of an earlier request (for the history cursors).
std::optional<std::expected<opc::OpcEngineCommand, std::string>> service_command(std::string_view name,
                                                                                 std::string_view value,
                                                                                 opc::RequestId request,
                                                                                 const opc::EngineShared& shared);

// A step's "k=v" fields split at commas outside brackets; NodeIds separated by ';' or read one a
// line from "@FILE".
std::vector<std::pair<std::string, std::string>> step_fields(std::string_view text);
std::expected<std::vector<opc::NodeId>, std::string> step_nodes(std::string_view text);

// A request payload of the service steps; nothing for any other payload.
std::optional<nlohmann::json> outcome_json(const opc::RequestPayload& payload);
nlohmann::json node_table_json(const opc::NodeTable& table);
nlohmann::json data_value_json(const opc::DataValue& value);

// A typed value text: "Int32:5", "String:abc", "Double[]:[1,2.5]", "ExpandedNodeId:ns=2;s=X".
std::expected<opc::VariantValue, std::string> typed_value(std::string_view text);
// "2024-05-01T12:00:00.250Z" as 100-ns ticks since 1601.
std::optional<std::int64_t> iso_ticks(std::string_view text);

}  // namespace opc_probe
