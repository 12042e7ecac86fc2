#pragma once
// The connection form's test: a throw-away session "test:{n}" with the form's settings, its
// outcome read from the engine's session record, and the status text beside "Test".
#include <cstdint>
#include <optional>
#include <string>

#include "dialogs/dialog_states.hpp"
#include "mqtt/engine/commands.hpp"
#include "mqtt/engine/records.hpp"
#include "mqtt/engine/secret.hpp"
#include "store/profile.hpp"
#include "vantry/theme.hpp"

namespace mqtt::ui {

// A CONNECT wait longer than this, while the engine still reports connecting, fails the test.
inline constexpr std::int64_t connection_test_limit_ms = 12'000;

struct TestStart {
  ConnectionTestState state;
  std::optional<mqtt::engine::cmd::Connect> command;  // with the session id "test:{ticket}"
  bool ticket_used = false;
};

// Starts a test of the form: the guard's refusal or the configuration's error fails at once;
// else the session "test:{ticket}" without subscriptions, Sparkplug or reconnection. The
// password is `password` (the caller chose it) when present.
TestStart connection_test_start(const MqttConnectionForm& form, const MqttProfile* edited,
                                std::optional<mqtt::engine::SecretBytes> password, std::uint64_t ticket,
                                std::int64_t now_ms);

// The outcome of a running test by the test session's record; none while it waits (no record
// yet, or connecting for at most the limit).
std::optional<ConnectionTestState> connection_test_poll(const TestRunning& running,
                                                        const mqtt::engine::MqttSessionRecord* record, std::int64_t now_ms);

// "Connecting…", "✓ {summary}  {details}" or "✕ {message}  {detail}" beside "Test".
void connection_test_display(const ConnectionTestState& test, const vantry::Palette& palette);

}  // namespace mqtt::ui
