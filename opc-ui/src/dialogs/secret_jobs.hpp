#pragma once
// The connection editor's secret work on the "opc-secrets" worker: which secrets a save stores or
// removes by login kind, applying such a list, and the read, write and forget jobs.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dialogs/new_conn/connection_editor.hpp"
#include "module/channel.hpp"
#include "store/editor_form.hpp"
#include "store/saved_secrets.hpp"
#include "store/secret_jobs.hpp"

namespace opc::ui {

// One change of a connection's secrets: store the value, or remove the saved one.
struct SecretChange {
  SecretKind kind = SecretKind::Password;
  std::optional<std::string> value;
  friend bool operator==(const SecretChange&, const SecretChange&) = default;
};

// The save's list for the form's login kind: UserName stores a typed password and removes the
// pass phrase, Certificate the other way round, Anonymous removes both. Removals of secrets
// `secrets` knows are not saved for `id` are left out.
std::vector<SecretChange> save_secret_changes(const ConnectionForm& form, const SavedSecrets& secrets, std::string_view id);
// Whether the list stores anything (the save then waits for the worker).
bool stores_a_secret(const std::vector<SecretChange>& changes);

// In list order: a failed removal is logged and passed over, a failed store ends the list with
// "Could not save the secret: " and the store's error.
std::expected<void, std::string> apply_secret_changes(SavedSecrets& secrets, std::string_view id,
                                                      const std::vector<SecretChange>& changes);

using SecretWriteOutcome = std::expected<void, std::string>;
SecretJob write_secrets_job(std::string id, std::vector<SecretChange> changes, Sender<SecretWriteOutcome> sender,
                            RepaintNotifier repaint);
// Removals only; nothing answers.
SecretJob forget_secrets_job(std::string id, std::vector<SecretChange> changes);

// (password, pass phrase): a flagged text is replaced by the saved one, or emptied when none is
// saved or the read failed; an unflagged text passes through.
using SecretTexts = std::pair<std::string, std::string>;
SecretJob read_secrets_job(std::string id, SecretTexts typed, bool read_password, bool read_passphrase,
                           Sender<SecretTexts> sender, RepaintNotifier repaint);

// The answer of the editor's check of which secrets are saved, once it has come: the form's
// saved flags set (left as they were when the check ended unanswered) and the receiver dropped.
void take_secret_states(ConnectionEditor& editor);

}  // namespace opc::ui
