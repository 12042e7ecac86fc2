#pragma once
// The plant's address space: the water-plant and DI namespaces, the types, folders, equipment,
// the 26 variables with their properties, the pump and filter methods, the two condition nodes
// and an hour of prefilled history, built once per server instance.
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "opc/engine/sim/alarm_board.hpp"
#include "opc/engine/sim/model.hpp"
#include "ua/server/memory_node_manager.hpp"
#include "ua/server/namespace_table.hpp"

namespace opc::sim {

inline constexpr std::string_view plant_namespace_uri = "urn:korvel:sim:water-plant";
inline constexpr std::string_view di_namespace_uri = "http://opcfoundation.org/UA/DI/";
inline constexpr std::string_view units_namespace_uri = "http://www.opcfoundation.org/UA/units/un/cefact";

enum class PlantMethod : std::uint8_t { Start = 0, Stop = 1, StartBackwash = 2 };
// Method NodeId to its kind and equipment index (0: P101 or F201, 1: P102 or F202).
using MethodTable = std::unordered_map<ua::NodeId, std::pair<PlantMethod, std::uint8_t>, ua::server::NodeIdHash>;

struct PlantBuild {
  std::shared_ptr<PlantModel> model;
  MethodTable methods;
  std::uint64_t node_count = 0;
};

// Builds into `space` (held exclusively by the caller). Never fails: a refused node is logged
// (target opc_engine::sim::nodes) and the build goes on.
PlantBuild populate_plant_address_space(ua::server::NamespaceTable& namespaces, ua::server::NodeStore& space,
                                        std::shared_ptr<FaultState> faults, const std::shared_ptr<AlarmBoard>& board,
                                        std::shared_ptr<SimClock> clock);

// The UNECE common code as a UnitId: each byte shifted in from the right, 32-bit.
std::int32_t unit_id_of(std::string_view code);

}  // namespace opc::sim
