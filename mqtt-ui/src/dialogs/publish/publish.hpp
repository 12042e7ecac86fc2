#pragma once
// The publish dialog: it sends one PUBLISH (a typed payload, a Sparkplug metric command, or a
// zero-length retained message that clears the broker's copy) and follows it to the broker's
// acknowledgement and the read-back on this session's subscriptions.
#include <cstdint>
#include <optional>

#include "dialogs/publish/publish_form.hpp"
#include "dialogs/rows.hpp"
#include "dialogs/dialog_states.hpp"
#include "mqtt/engine/commands.hpp"
#include "mqtt/engine/records.hpp"
#include "store/profile.hpp"

namespace mqtt::ui {

struct PublishDialogOutput {
  std::optional<DialogToast> toast;
  std::optional<mqtt::engine::MqttEngineCommand> command;
  bool close = false;
};

// All must hold: a sendable message, a connected session, not sent yet, and on a live plant
// the confirmation typed exactly; a read-only connection never sends.
bool publish_enabled(const PublishDialogState& state, const PublishPrepared& prepared, const MqttProfile& profile,
                     const mqtt::engine::MqttSessionRecord* session);

// The lines that follow the sent message in the session's record at `now_ms`.
OutcomeLines publish_outcome(const PublishDialogState& state, const mqtt::engine::MqttSessionRecord& session,
                             std::int64_t now_ms);

// Marks the state sent under `ticket` and gives the command and the toast.
PublishDialogOutput publish_send(PublishDialogState& state, const PublishPrepared& prepared, const MqttProfile& profile,
                                 std::int64_t now_ms, std::uint64_t ticket);

// One frame of the dialog.
PublishDialogOutput publish_dialog(PublishDialogState& state, const MqttProfile& profile,
                                   const mqtt::engine::MqttSessionRecord* session, std::int64_t now_ms, std::uint64_t ticket);

}  // namespace mqtt::ui
