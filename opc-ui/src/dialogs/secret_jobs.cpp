/*
 * Works out which secrets a connection form must store or remove, and wraps writing, forgetting
 * and reading them as jobs that are handed the SavedSecrets to work on. A list from
 * save_secret_changes goes into a write or forget job, and both run it through
 * apply_secret_changes. The jobs own copies of what they need and touch no editor; the write and
 * read jobs send their answer through a channel and then ask for a repaint. At the other end,
 * take_secret_states polls a channel of the editor and updates its form.
 */
#include "dialogs/secret_jobs.hpp"

#include <algorithm>

#include "korv/log.hpp"
#include "korv/secrets.hpp"

namespace opc::ui {
namespace {

constexpr std::string_view store_target = "opc_ui::store";

void notify(const RepaintNotifier& repaint) {
  if (repaint) repaint();
}

}  // namespace

// A change without a value means removal. An empty field adds no change, so a saved secret of the
// chosen login kind stays. For a user name login with a typed password and a saved passphrase, the
// list is the new password, then the passphrase's removal.
std::vector<SecretChange> save_secret_changes(const ConnectionForm& form, const SavedSecrets& secrets, std::string_view id) {
  std::vector<SecretChange> changes;
  const auto store_if_typed = [&](SecretKind kind, const std::string& typed) {
    if (!typed.empty()) changes.push_back({kind, typed});
  };
  const auto remove = [&](SecretKind kind) {
    if (secrets.secret_state(id, kind) != SecretState::NotSaved) changes.push_back({kind, std::nullopt});
  };
  switch (form.login_kind) {
    case LoginKind::UserName:
      store_if_typed(SecretKind::Password, form.password);
      remove(SecretKind::KeyPassphrase);
      break;
    case LoginKind::Certificate:
      store_if_typed(SecretKind::KeyPassphrase, form.key_passphrase);
      remove(SecretKind::Password);
      break;
    case LoginKind::Anonymous:
      remove(SecretKind::Password);
      remove(SecretKind::KeyPassphrase);
      break;
  }
  return changes;
}

bool stores_a_secret(const std::vector<SecretChange>& changes) {
  return std::any_of(changes.begin(), changes.end(), [](const SecretChange& c) { return c.value.has_value(); });
}

std::expected<void, std::string> apply_secret_changes(SavedSecrets& secrets, std::string_view id,
                                                      const std::vector<SecretChange>& changes) {
  // A failed removal is logged and the loop goes on, but a failed save ends it: earlier changes
  // stay applied and later ones are not tried.
  for (const SecretChange& change : changes) {
    if (!change.value) {
      auto removed = secrets.delete_saved_secret(id, change.kind);
      if (!removed) korv::log_warn(store_target, "could not remove a secret: " + removed.error(), {{"connection", std::string(id)}});
      continue;
    }
    auto stored = secrets.save_saved_secret(id, change.kind, *change.value);
    if (!stored) return std::unexpected("Could not save the secret: " + stored.error());
  }
  return {};
}

SecretJob write_secrets_job(std::string id, std::vector<SecretChange> changes, Sender<SecretWriteOutcome> sender,
                            RepaintNotifier repaint) {
  return [id = std::move(id), changes = std::move(changes), sender = std::move(sender),
          repaint = std::move(repaint)](SavedSecrets& secrets) mutable {
    // The outcome is sent before the repaint is requested, so the frame that follows can find it.
    // The job is good for one run, since it wipes its values and gives up its sender.
    sender.send(apply_secret_changes(secrets, id, changes));
    for (SecretChange& c : changes)
      if (c.value) korv::wipe_secret(*c.value);
    notify(repaint);
    sender.reset();
  };
}

SecretJob forget_secrets_job(std::string id, std::vector<SecretChange> changes) {
  return [id = std::move(id), changes = std::move(changes)](SavedSecrets& secrets) {
    (void)apply_secret_changes(secrets, id, changes);
  };
}

SecretJob read_secrets_job(std::string id, SecretTexts typed, bool read_password, bool read_passphrase,
                           Sender<SecretTexts> sender, RepaintNotifier repaint) {
  return [id = std::move(id), typed = std::move(typed), read_password, read_passphrase, sender = std::move(sender),
          repaint = std::move(repaint)](SavedSecrets& secrets) mutable {
    // The typed text is wiped whether or not the store has a value to put in its place.
    const auto read = [&](SecretKind kind, std::string& text) {
      auto value = secrets.read_saved_secret(id, kind);
      korv::wipe_secret(text);
      if (value && value->has_value()) text = std::move(**value);
    };
    if (read_password) read(SecretKind::Password, typed.first);
    if (read_passphrase) read(SecretKind::KeyPassphrase, typed.second);
    sender.send(std::move(typed));
    notify(repaint);
    sender.reset();
  };
}

void take_secret_states(ConnectionEditor& editor) {
  // No receiver means no answer is awaited. It is dropped after the answer, or when the channel
  // ended without one, in which case the form's states stay as they were.
  if (!editor.secret_states_rx) return;
  if (auto states = editor.secret_states_rx->try_pop()) {
    editor.form->password_state = states->password ? SecretState::Saved : SecretState::NotSaved;
    editor.form->passphrase_state = states->passphrase ? SecretState::Saved : SecretState::NotSaved;
    editor.secret_states_rx.reset();
  } else if (editor.secret_states_rx->ended()) {
    editor.secret_states_rx.reset();
  }
}

}  // namespace opc::ui
