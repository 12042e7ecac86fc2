#pragma once
// The one path by which an established session writes a packet, and the steps the session's
// parts share around it.
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "session/context.hpp"

namespace mqtt::engine {

// Gives outgoing topic aliases where the broker allows them, encodes, writes, notes the
// time and captures. Gives the packet number.
asio::awaitable<std::expected<std::uint64_t, SessionError>> send_packet(SessionContext& s, const MqttPacket& packet,
                                                                        std::optional<std::string_view> topic,
                                                                        std::optional<std::uint64_t> link);

// The PUBACKs of `owed`, in their order, in one write; then the time is noted and each is
// captured, linked to its PUBLISH, under one write lock.
asio::awaitable<std::optional<SessionError>> send_pubacks(SessionContext& s, std::span<const OwedPuback> owed);

// Writes bytes to the current connection; an error of the stream as a session error.
asio::awaitable<std::optional<SessionError>> write_bytes(SessionContext& s, ByteView bytes);

// On MQTT 5.0 sends DISCONNECT with `reason` (errors ignored), shuts the stream down and
// gives the Protocol error with `text`.
asio::awaitable<SessionError> fail_session(SessionContext& s, std::string text, std::uint8_t reason);

inline constexpr std::string_view auth_refusal_text =
    "the broker started enhanced authentication (AUTH), which this client does not support";

}  // namespace mqtt::engine
