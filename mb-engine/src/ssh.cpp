// SSH tunnels are set up by a later part of the engine; until then a bastion connection
// fails the way an engine without a known-hosts file does.
#include "task.hpp"

namespace mb::engine {

asio::awaitable<std::expected<std::unique_ptr<ByteStream>, TransportError>> open_tunnel_transport(
    ConnectionTask&, const SshProfile&, const std::string&, std::uint16_t) {
  co_return std::unexpected(
      TransportError{"SSH tunnels are not set up in this engine (no known-hosts file)", std::nullopt});
}

}  // namespace mb::engine
