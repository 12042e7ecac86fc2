/*
 * Builds the closures that run_secret_job later runs on the secret worker. Each takes its
 * arguments by move and owns them, because it runs after the building function has returned. Those
 * with a result send it through a Sender, call the repaint notifier if there is one and then reset
 * the sender.
 */
#include "store/secret_jobs.hpp"

#include "korv/log.hpp"
#include "store/engine_settings.hpp"

namespace opc::ui {
namespace {

constexpr std::string_view log_target = "opc_ui::secrets";

// An empty notifier is allowed; calling an empty std::function would throw.
void notify(const RepaintNotifier& repaint) {
  if (repaint) repaint();
}

}  // namespace

SecretJob delete_profile_secrets_job(std::string profile_id) {
  return [id = std::move(profile_id)](SavedSecrets& secrets) {
    // Both are tried: a pass phrase must not stay behind because the password's delete failed.
    for (SecretKind kind : {SecretKind::Password, SecretKind::KeyPassphrase}) {
      auto done = secrets.delete_saved_secret(id, kind);
      if (!done) {
        korv::log_warn(log_target, "could not remove the secrets of a deleted profile: " + done.error(),
                       {{"profile", id}});
      }
    }
  };
}

SecretJob check_saved_secrets_job(std::string profile_id, Sender<SavedSecretFlags> sender, RepaintNotifier repaint) {
  return [id = std::move(profile_id), sender = std::move(sender), repaint = std::move(repaint)](
             SavedSecrets& secrets) mutable {
    auto saved = [&](SecretKind kind) {
      auto value = secrets.read_saved_secret(id, kind);
      if (!value || !value->has_value()) return false;
      // Only the existence of the secret matters here, so its text is wiped as soon as it has been
      // seen.
      korv::wipe_secret(**value);
      return true;
    };
    const bool password = saved(SecretKind::Password);
    const bool passphrase = saved(SecretKind::KeyPassphrase);
    // The result goes out before the repaint is asked for, so that the redraw can already find it.
    sender.send({password, passphrase});
    notify(repaint);
    sender.reset();
  };
}

SecretJob connect_secret_job(Profile profile, SecretKind kind, Sender<ConnectOutcome> sender, RepaintNotifier repaint) {
  return [profile = std::move(profile), kind, sender = std::move(sender), repaint = std::move(repaint)](
             SavedSecrets& secrets) mutable {
    auto value = secrets.read_saved_secret(profile.id, kind);
    if (!value) {
      sender.send(std::unexpected("The saved secret could not be read: " + value.error()));
    } else {
      std::string secret = value->value_or(std::string());
      const std::string none;
      // The secret goes into the argument that fits its kind and the other one stays empty: a pass
      // phrase is passed third, a password second.
      sender.send(kind == SecretKind::Password ? policy_from_name(profile, secret, none)
                                               : policy_from_name(profile, none, secret));
      korv::wipe_secret(secret);
    }
    notify(repaint);
    sender.reset();
  };
}

}  // namespace opc::ui
