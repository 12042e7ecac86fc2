#pragma once
// Whether a server's host answers at all before a session is built: one TCP connection opened and
// closed within the request timeout. Includes Asio: engine sources only.
#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "opc/engine/failure.hpp"

namespace opc {

inline constexpr std::uint32_t bad_timeout_status = 0x800A0000;

// The URL's port when it is a decimal 0 to 65535 (a leading "+" allowed), else 4840.
std::uint16_t probe_port(std::optional<std::string_view> port);

// "HOST:PORT did not answer within N s" (Bad_Timeout) when no connection was made within the
// timeout; every other outcome (refused, unknown name, no route) passes, for the stack to report.
asio::awaitable<std::expected<void, EngineError>> reachability_probe(std::string url, std::uint32_t timeout_ms);

}  // namespace opc
