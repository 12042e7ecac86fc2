#pragma once
// The connection dialog's tunnel test: log into the bastion and open the channel to the
// device under the 10 s deadline, then close it again. The one public header with Asio;
// only the dialog's test worker includes it, awaiting it on an io_context of its own.
#include <asio/awaitable.hpp>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "mb/engine/profile.hpp"
#include "mb/engine/transport.hpp"

namespace mb::engine {

// Pins a new bastion key exactly as a connection does; sends nothing to the device.
asio::awaitable<std::expected<void, TransportError>> test_ssh_tunnel(std::optional<std::string> secret,
                                                                     SshProfile profile, std::string device_host,
                                                                     std::uint16_t device_port,
                                                                     std::string known_hosts_path);

}  // namespace mb::engine
