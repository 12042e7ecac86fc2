// The form of a secret's key.
#include <array>

#include <fmt/format.h>

#include "korv/secrets.hpp"

namespace korv {

std::expected<void, std::string> check_secret_id(std::string_view key) {
  auto refuse = [key] {
    return std::unexpected(fmt::format("not a secret key (<protocol>/<connection>/<what>): {}", key));
  };
  const std::size_t first = key.find('/');
  if (first == std::string_view::npos) return refuse();
  static constexpr std::array<std::string_view, 3> protocols{"modbus", "opcua", "mqtt"};
  const std::string_view protocol = key.substr(0, first);
  bool known = false;
  for (std::string_view p : protocols) known = known || p == protocol;
  if (!known) return refuse();
  const std::string_view rest = key.substr(first + 1);
  const std::size_t last = rest.rfind('/');
  if (last == std::string_view::npos || last == 0 || last + 1 == rest.size()) return refuse();
  return {};
}

}  // namespace korv
