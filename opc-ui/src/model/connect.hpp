#pragma once
// Connecting and disconnecting a connection by its id: a saved profile (its login secret read
// on the secrets worker first) or the built-in bench simulator with its two subscriptions, the
// engine connection number reused after a failed or closed session, and the session guard the
// subscription and alarm operations share.
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "opc/engine/commands.hpp"
#include "opc/engine/ids.hpp"
#include "opc/engine/profile.hpp"
#include "actions/session_drive.hpp"

namespace opc::ui {

struct LiveLink;

inline constexpr std::string_view engine_not_running_text = "The engine is not running.";
inline constexpr std::string_view fixture_no_session_text = "This run shows the fixture: there is no session to ask.";
inline constexpr std::string_view no_connection_text = "That server has no connection.";
inline constexpr std::string_view not_saved_text = "That connection is not saved.";
inline constexpr std::string_view bench_not_up_text = "The bench simulator is not up.";

// What the connection operations need of the engine: posting, a fresh connection number and
// the session state it reports for a number (none when it does not know the number). The
// running engine is one; a test hands in its own.
struct ConnectionEngine {
  std::function<void(OpcEngineCommand)> post;  // empty: the engine is not running
  std::function<ConnId()> new_conn;
  std::function<std::optional<std::uint32_t>(ConnId)> state_of;
  bool running() const { return static_cast<bool>(post); }
};

// The link's engine, when one runs.
ConnectionEngine connection_engine_of(LiveLink& link);

// The bench connection's settings: the operator password (the simulator's own setting) and the
// session guard of OPC_UI_BENCH_GUARD.
struct BenchLogin {
  std::string operator_password;
  WriteGuard guard = WriteGuard::None;
};

// The engine profile of the bench connection at `url`: secured as "operator" with the password,
// or unsecured and anonymous. Its debug text masks the password.
ConnectionProfile bench_profile(std::string_view url, bool secured, std::string_view operator_password);
// "Intake overview" (500 ms, twelve items) and "Fast trend" (100 ms, three items).
std::vector<SavedSubscription> bench_subscriptions();

// Starts the connect of `id`: nothing while a secret read is pending or the engine's session
// is under way; after a failed or closed session the same engine number connects again. The
// session record is written at once (in place of the old one, its driver record started over);
// a login that needs a secret posts Connect once the secrets worker has answered. Errors:
// "The engine is not running.", "The bench simulator is not up.", "That connection is not
// saved." or the unknown-policy text (no session made).
std::expected<void, std::string> connect_saved(LiveLink& link, const ConnectionEngine& engine,
                                               std::map<std::uint32_t, SessionDrive>& drives, const BenchLogin& bench,
                                               const std::string& id);

// Cancels the id's pending secret reads and posts Disconnect for its session, which stays
// until it is connected again or deleted.
void disconnect_connection(LiveLink& link, const ConnectionEngine& engine, std::string_view id);

// The engine number of the id's session, or "This run shows the fixture: there is no session
// to ask.", "The engine is not running." or "That server has no connection.".
std::expected<ConnId, std::string> session_for_server(const LiveLink& link, bool fixture, const ConnectionEngine& engine,
                                                      std::string_view id);

}  // namespace opc::ui
