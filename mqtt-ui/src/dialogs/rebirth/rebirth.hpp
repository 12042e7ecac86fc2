#pragma once
// The rebirth dialog: it shows the NCMD that asks a Sparkplug B edge node for its births,
// sends it, and follows the NBIRTH and DBIRTHs that answer it in the session's record.
#include <cstdint>
#include <optional>
#include <string>

#include "dialogs/rows.hpp"
#include "dialogs/dialog_states.hpp"
#include "mqtt/engine/commands.hpp"
#include "mqtt/engine/records.hpp"
#include "mqtt/types.hpp"
#include "store/profile.hpp"

namespace mqtt::ui {

struct RebirthDialogOutput {
  std::optional<DialogToast> toast;
  std::optional<mqtt::engine::MqttEngineCommand> command;
  bool close = false;
};

// "spBv1.0/{group}/NCMD/{node}".
std::string rebirth_topic(const RebirthDialogState& state);
// The NCMD as the dialog shows it (the session sends its own): bytes and dissector fields.
struct RebirthPacket {
  mqtt::Bytes bytes;
  mqtt::Fields fields;
};
RebirthPacket rebirth_packet(const RebirthDialogState& state, const MqttProfile& profile, std::int64_t now_ms);
// The "Then" row: the bdSeq of the node, "?" when unknown.
std::string rebirth_then_text(const RebirthDialogState& state, const mqtt::engine::MqttSessionRecord* session);

bool rebirth_enabled(const RebirthDialogState& state, const MqttProfile& profile,
                     const mqtt::engine::MqttSessionRecord* session);
OutcomeLines rebirth_outcome(const RebirthDialogState& state, const mqtt::engine::MqttSessionRecord& session,
                             std::int64_t now_ms);
RebirthDialogOutput rebirth_send(RebirthDialogState& state, const MqttProfile& profile, std::int64_t now_ms,
                                 std::uint64_t ticket);

RebirthDialogOutput rebirth_dialog(RebirthDialogState& state, const MqttProfile& profile,
                                   const mqtt::engine::MqttSessionRecord* session, std::int64_t now_ms, std::uint64_t ticket);

}  // namespace mqtt::ui
