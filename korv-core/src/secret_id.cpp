// The form of a secret's key.
#include <fmt/format.h>

#include "korv/protocols.hpp"
#include "korv/secrets.hpp"

namespace korv {

std::expected<void, std::string> check_secret_id(std::string_view key) {
  auto refuse = [key] {
    return std::unexpected(fmt::format("not a secret key (<protocol>/<connection>/<what>): {}", key));
  };
  const std::size_t first = key.find('/');
  if (first == std::string_view::npos) return refuse();
  const std::string_view protocol = key.substr(0, first);
  bool known = false;
  // The part before the first slash must equal a protocol's folder exactly, case included.
  for (const ProtocolNames& p : protocols) known = known || p.folder == protocol;
  if (!known) return refuse();
  const std::string_view rest = key.substr(first + 1);
  // Splitting at the last slash lets the middle part hold slashes itself: "a/b/c" gives "a/b" and
  // "c". Neither side may be empty.
  const std::size_t last = rest.rfind('/');
  if (last == std::string_view::npos || last == 0 || last + 1 == rest.size()) return refuse();
  return {};
}

}  // namespace korv
