#pragma once
// The subscribe dialog: a topic filter checked as typed, QoS and Retain Handling, No Local
// and Retain As Published at MQTT 5.0, and a note; "Subscribe" asks the session and saves the
// subscription in the connection's profile.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "korv/records.hpp"
#include "dialogs/dialog_states.hpp"
#include "mqtt/engine/commands.hpp"
#include "store/profile.hpp"

namespace mqtt::ui {

inline constexpr std::string_view duplicate_filter_text = "This session already has that filter";
inline constexpr std::string_view filter_hint_line = "+ one level, # the rest; $share/<group>/<filter> shares it";

// The filter as it would be subscribed and what the help line says of it.
struct SubscribeCheck {
  std::string filter;                  // trimmed of white space
  std::optional<std::string> problem;  // the filter check's text
  bool duplicate = false;              // the profile already holds it, byte for byte
  bool enabled = false;
  std::string help;   // the help line
  bool help_danger = false;
};
SubscribeCheck subscribe_check(const SubscribeDialogState& state, const MqttProfile& profile);

// The largest saved id plus 1 while that stays a Subscription Identifier (at most
// 268,435,455), else the smallest id from 1 that no saved subscription uses.
std::uint32_t next_subscription_id(const std::vector<Sub>& subs);

// The request and the saved subscription of a press of "Subscribe".
struct SubscribeMade {
  mqtt::engine::cmd::Subscribe command;
  Sub saved;
};
SubscribeMade subscribe_made(const SubscribeDialogState& state, const MqttProfile& profile);

struct SubscribeDialogOutput {
  std::optional<mqtt::engine::MqttEngineCommand> command;
  bool close = false;
};

// Puts the profile with the new subscription in the list (replacing the one with its id),
// saves the list, and queues "Not saved" with the writer's error when that fails.
void save_subscription(const MqttProfile& profile, const Sub& saved, std::vector<MqttProfile>& profiles,
                       const ProfilesSaver& save, std::vector<korv::WorkbenchRequest>& requests);

SubscribeDialogOutput subscribe_dialog(SubscribeDialogState& state, const MqttProfile& profile,
                                       std::vector<MqttProfile>& profiles, std::vector<korv::WorkbenchRequest>& requests,
                                       const ProfilesSaver& save);

}  // namespace mqtt::ui
