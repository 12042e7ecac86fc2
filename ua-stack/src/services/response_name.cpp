/*
 * Names a response type as registered, or as "type 999" for an unregistered id 999.
 */
#include "ua/service_result.hpp"

namespace ua {

std::string response_type_name(std::uint32_t id, const ExtensionRegistry& registry) {
  auto name = registry.name_of(id);
  if (!name.empty()) return std::string(name);
  return "type " + std::to_string(id);
}

}  // namespace ua
