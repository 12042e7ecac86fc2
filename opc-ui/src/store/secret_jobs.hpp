#pragma once
// The secret jobs of saved OPC UA connections, run on the "opc-secrets" worker: forgetting a
// deleted profile's secrets, asking which secrets are saved, and reading the secret a connect
// needs into the engine's settings. Each job with a result sends it once, then asks for a repaint.
#include <expected>
#include <functional>
#include <string>
#include <utility>

#include "opc/engine/profile.hpp"
#include "module/channel.hpp"
#include "store/profile.hpp"
#include "store/saved_secrets.hpp"

namespace opc::ui {

using RepaintNotifier = std::function<void()>;

// Deletes both secrets of the profile; each failure is logged with the profile's id, and a
// failed first delete does not keep the second from being tried.
SecretJob delete_profile_secrets_job(std::string profile_id);

// (password saved, pass phrase saved); a failed read counts as not saved.
using SavedSecretFlags = std::pair<bool, bool>;
SecretJob check_saved_secrets_job(std::string profile_id, Sender<SavedSecretFlags> sender, RepaintNotifier repaint);

// The engine's settings with the saved secret of `kind` (empty when none is saved), or
// "The saved secret could not be read: <store text>", or the unknown-policy text.
using ConnectOutcome = std::expected<ConnectionProfile, std::string>;
SecretJob connect_secret_job(Profile profile, SecretKind kind, Sender<ConnectOutcome> sender, RepaintNotifier repaint);

}  // namespace opc::ui
