#pragma once
// The connection form and the profile it describes, both ways: the form filled from a saved
// profile, the form checked before a save or a test, and the profile built from it.
#include <optional>
#include <string>

#include "dialogs/dialog_states.hpp"
#include "store/profile.hpp"

namespace mqtt::ui {

// The text of the first rule the form breaks: a blank name, a URL that does not parse, a keep
// alive that is no number of seconds, a client certificate without mqtts:// or a file.
std::optional<std::string> validate_connection_form(const MqttConnectionForm& form);

// The form showing `profile` (the password is never part of either).
MqttConnectionForm form_from_profile(const MqttProfile& profile);

// The profile the form describes under `id`; what the form does not show comes from `edited`
// (defaults for a new connection). The password is never part of it.
MqttProfile profile_from_form(const MqttConnectionForm& form, std::string id, const MqttProfile* edited);

}  // namespace mqtt::ui
