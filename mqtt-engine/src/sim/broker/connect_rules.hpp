#pragma once
// The broker's side of a CONNECT and of a connection's end: credentials, client ids,
// takeover, Clean Start, the CONNACK, the resume, wills and session deadlines.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mqtt/packet.hpp"
#include "sim/broker/state.hpp"

namespace mqtt::engine::sim {

struct ConnectAccepted {
  bool accepted = false;
  std::string client_id;
  std::uint64_t serial = 0;
  // 1.5 x the effective Keep Alive; none for a Keep Alive of 0.
  std::optional<std::chrono::milliseconds> keep_alive_limit;
  // A delayed will whose session Clean Start or the session limit ended: publish it.
  std::optional<RoutedMessage> discarded_will;
};

// Refuses (queuing the CONNACK and the close marker) or accepts a CONNECT, binding `out`
// and `kick` to the client's session; a session past `max_sessions` first ends the session
// away that was made first, and is refused while none is away. Takes the state lock itself.
ConnectAccepted accept_connect(BrokerState& state, const Connect& connect, const std::shared_ptr<OutChannel>& out,
                               const std::shared_ptr<Kick>& kick);

// The CONNACK that refuses, then the close marker.
void refuse_connect(OutChannel& out, MqttVersion version, std::uint8_t reason, std::uint8_t return_code,
                    const std::string& text);

std::optional<RoutedMessage> will_from_connect(const Connect& connect);

struct ConnectionEnd {
  std::vector<BrokerInstant> deadlines;
  std::optional<RoutedMessage> will_now;
};

// The end of a connection that owned `client_id`'s session. Takes the state lock itself.
ConnectionEnd end_connection(BrokerState& state, const std::string& client_id, std::uint64_t serial, bool with_will);

// What a session deadline does once its instant has come: the will to publish, if any.
std::optional<RoutedMessage> session_deadline_due(BrokerState& state, const std::string& client_id,
                                                  std::uint64_t serial);

}  // namespace mqtt::engine::sim
