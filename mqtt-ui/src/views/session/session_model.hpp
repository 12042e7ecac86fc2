#pragma once
// The session page's model: the values derived from the session record each frame, the six
// metric tiles and the session notes, as texts and palette roles the draw paints unchanged.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "korv/severity.hpp"
#include "mqtt/engine/records.hpp"
#include "store/profile.hpp"
#include "vantry/theme.hpp"

namespace mqtt::ui {

// Shared by the tiles, the notes, the timeline and the negotiation table.
struct SessionDerived {
  std::uint16_t requested_keep_alive = 0;  // the CONNECT's, else the profile's
  std::uint16_t granted_keep_alive = 0;    // in effect after CONNACK, else the requested one
  bool keep_alive_revised = false;
  std::uint16_t receive_maximum = 65535;   // the CONNECT's Receive Maximum toward this client
};
SessionDerived session_derived(const mqtt::engine::MqttSessionRecord& session, const MqttProfile& profile);

// "Connecting", "Connected", "Reconnecting", "Disconnected", "Failed".
std::string_view session_phase_text(mqtt::engine::PhaseTag tag);
// "{m} min" under an hour, then "{h} h {m} min"; a connect time in the future counts as 0;
// "—" without a connect time.
std::string uptime_text(std::optional<std::uint64_t> connected_since_ms, std::int64_t now_ms);

struct SessionTile {
  std::string title;
  std::string value;
  std::string sub;
  std::string glyph;
  std::optional<vantry::Role> colour;  // none: the kit's value colour
  friend bool operator==(const SessionTile&, const SessionTile&) = default;
};
// State, Up, Keep-alive, Round trip, In flight, Inbound.
std::array<SessionTile, 6> session_tiles(const mqtt::engine::MqttSessionRecord& session, const SessionDerived& derived,
                                         std::int64_t now_ms);

struct SessionNote {
  std::string title;
  std::string body;
  korv::Severity severity = korv::Severity::info;
  vantry::Role colour = vantry::Role::link;
  bool tinted = false;
  bool certificates_button = false;  // the banner offers "Certificates"
  friend bool operator==(const SessionNote&, const SessionNote&) = default;
};
// An engine's text as a sentence of the banner's body: its first letter upper case, a full stop
// at its end ("the broker closed the connection" gives "The broker closed the connection.").
std::string as_sentence(std::string_view text);
// What ended a connection, in a few words: "our DISCONNECT 0x81 Malformed Packet", "the
// broker's DISCONNECT 0x8B Server shutting down", "CONNACK 0x87 Not authorized", "the network".
std::string disconnect_cause(const mqtt::engine::SessionError& error, bool v5);
// The same for the State tile's second line, which has room for little: "DISCONNECT 0x81
// sent", "DISCONNECT 0x8B received", "connection lost".
std::string disconnect_tile_text(const mqtt::engine::SessionError& error, bool v5);
// The last disconnect (while the session is down a tinted warning, once up again plain);
// keep-alive revised; each client certificate under 30 days, in list order; QoS downgraded
// by the broker's Maximum QoS.
std::vector<SessionNote> session_notes(const mqtt::engine::MqttSessionRecord& session, const SessionDerived& derived,
                                       std::span<const mqtt::engine::CertificateInfo> client_certs,
                                       std::int64_t now_ms);

}  // namespace mqtt::ui
