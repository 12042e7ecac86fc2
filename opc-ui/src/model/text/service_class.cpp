/*
 * Maps a service name to its filter group by prefix tests that exclude one another, so their order
 * is free; no name gives Other.
 */
#include "model/text/service_class.hpp"

namespace opc::ui {

ServiceClass service_class(std::optional<std::string_view> service) {
  if (!service) return ServiceClass::Other;
  const std::string_view name = *service;
  if (name.starts_with("Publish")) return ServiceClass::Publish;
  if (name.starts_with("Read") || name.starts_with("Write")) return ServiceClass::ReadWrite;
  if (name.starts_with("Browse") || name.starts_with("Call")) return ServiceClass::BrowseCall;
  return ServiceClass::Other;
}

}  // namespace opc::ui
