/*
 * Looks up single properties in a decoded list by a linear scan, and returns copies that don't
 * depend on the list.
 */
#include "mqtt/property_lookup.hpp"

namespace mqtt {

namespace {
std::optional<std::string> first_text(const Properties& props, PropertyKind kind) {
  for (const MqttProperty& p : props)
    if (p.kind == kind) {
      // The first match wins. A property that is present without a string gives an empty string,
      // so nullopt keeps the meaning "not in the list".
      if (const std::string* s = p.string_value()) return *s;
      return std::string();
    }
  return std::nullopt;
}
}  // namespace

std::optional<std::string> reason_string_property(const Properties& props) {
  return first_text(props, PropertyKind::ReasonString);
}

std::optional<std::string> assigned_client_id_property(const Properties& props) {
  return first_text(props, PropertyKind::AssignedClientIdentifier);
}

std::vector<std::uint32_t> subscription_identifiers(const Properties& props) {
  std::vector<std::uint32_t> out;
  for (const MqttProperty& p : props)
    if (p.kind == PropertyKind::SubscriptionIdentifier) out.push_back(p.number());
  return out;
}

}  // namespace mqtt
