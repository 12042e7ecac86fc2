// The profile's stored names and its copies.
#include "store/profile.hpp"

#include <arpa/inet.h>

namespace mqtt::ui {

std::string SocketAddress::ip_text() const {
  char text[INET6_ADDRSTRLEN] = {};
  if (const auto* v4 = std::get_if<std::array<std::uint8_t, 4>>(&ip)) {
    ::inet_ntop(AF_INET, v4->data(), text, sizeof text);
  } else {
    ::inet_ntop(AF_INET6, std::get<std::array<std::uint8_t, 16>>(ip).data(), text, sizeof text);
  }
  return text;
}

const char* safety_text(SafetyLevel level) {
  switch (level) {
    case SafetyLevel::bench: return "bench";
    case SafetyLevel::live: return "live";
    case SafetyLevel::read_only: return "read-only";
  }
  return "bench";
}

const char* identity_kind_text(const Identity& identity) {
  if (std::holds_alternative<Username>(identity)) return "username";
  if (std::holds_alternative<Certificate>(identity)) return "certificate";
  return "anonymous";
}

MqttProfile clone_connection_profile(const MqttProfile& profile) { return profile; }

std::vector<Sub> clone_subscription_list(const std::vector<Sub>& subs) { return subs; }

}  // namespace mqtt::ui
