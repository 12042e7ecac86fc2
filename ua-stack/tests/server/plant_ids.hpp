#pragma once
// The namespace of the test server's plant and the standard nodes its managers refer to.
#include <string_view>

#include "ua/types/node_id.hpp"

namespace ua_test::ids {

inline constexpr std::string_view plant_uri = "urn:korvel:test:plant";
inline const ua::NodeId organizes = ua::NodeId::numeric(35);
inline const ua::NodeId has_component = ua::NodeId::numeric(47);
inline const ua::NodeId has_property = ua::NodeId::numeric(46);
inline const ua::NodeId has_type_definition = ua::NodeId::numeric(40);
inline const ua::NodeId objects_folder = ua::NodeId::numeric(85);

}  // namespace ua_test::ids
