#pragma once
// What the connection dialog checks before a password goes on the wire, and the plumbing of
// saving and connecting: the send guard, the failed-connect toast, the password job, the
// lookup of a saved profile, and which saved password an edit may reuse.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korv/channel.hpp"
#include "korv/records.hpp"
#include "module/workers.hpp"
#include "dialogs/dialog_states.hpp"
#include "store/profile.hpp"

namespace mqtt::ui {

struct GuardRefusal {
  std::string message;
  std::string remedy;
  friend bool operator==(const GuardRefusal&, const GuardRefusal&) = default;
};

// None when the connection may be used; a user-name identity is refused towards a broker
// whose certificate is not verified, and over plain TCP to a live plant (a URL that does not
// parse counts as plain TCP).
std::optional<GuardRefusal> send_guard(const MqttConnectionForm& form);
// The same judgement of a saved profile, which every connect makes before it sends; a profile
// without TLS settings verifies the broker.
std::optional<GuardRefusal> send_guard(const MqttProfile& profile);

// Appends the toast "Not connected" with the error.
void push_connect_notice(std::vector<korv::WorkbenchRequest>& requests, std::string error);

// Writes the password under `key` on the worker; a refusal reports "The password was not
// saved" with the store's error, once. The password never reaches a log line or a result.
SecretJob save_password_job(Channel<JobResult>::Sender results, std::string key, std::string password);

// The first profile whose id equals `id` byte for byte.
const MqttProfile* find_profile_by_id(const std::vector<MqttProfile>& profiles, std::string_view id);

// Which password a test or a save of the form sends: the typed one when there is one; else the
// saved one, but only while the form's URL names the same host and port as the profile being
// edited (an edit that points elsewhere must not carry the old broker's password there);
// else none.
enum class PasswordSource : std::uint8_t { typed, saved, none };
PasswordSource password_source(const MqttConnectionForm& form, const MqttProfile* edited);

}  // namespace mqtt::ui
