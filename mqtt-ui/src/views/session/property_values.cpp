/*
 * Scans a property list front to back and returns the value of the first match, or nullopt when
 * that kind is absent.
 */
#include "views/session/property_values.hpp"

namespace mqtt::ui {

std::optional<std::uint32_t> sent_number(const mqtt::Properties& props, mqtt::PropertyKind kind) {
  for (const auto& p : props)
    if (p.kind == kind) return p.number();
  return std::nullopt;
}

std::optional<std::string> sent_text(const mqtt::Properties& props, mqtt::PropertyKind kind) {
  for (const auto& p : props)
    if (p.kind == kind) {
      // A first match without text ends the search; later duplicates are not tried.
      if (const std::string* s = p.string_value()) return *s;
      return std::nullopt;
    }
  return std::nullopt;
}

}  // namespace mqtt::ui
