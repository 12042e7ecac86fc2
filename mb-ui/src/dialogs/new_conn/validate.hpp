#pragma once
// The connection form's text rules: one message per faulty field, in rule order.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "dialogs/new_conn/connection_form.hpp"

namespace mb::ui {

// Whether the text, trimmed, still holds a Unicode white-space character.
bool has_inner_white_space(std::string_view text);

// Whether the secrets saved for the edited connection may serve this form: its SSH host, port
// and user are those of the saved profile, so a saved secret never goes to another server.
bool saved_secret_applies(const ConnectionForm& form);
// The saved password (or passphrase) flags as they count for this form.
inline bool saved_password_counts(const ConnectionForm& f) { return f.ssh.password_may_be_stored && saved_secret_applies(f); }
inline bool saved_passphrase_counts(const ConnectionForm& f) { return f.ssh.passphrase_may_be_stored && saved_secret_applies(f); }

// The messages of the form's faults; empty when it may be tested or saved.
std::vector<FieldMessage> validate_form(const ConnectionForm& form);

// "No such device: {path}" when the form's serial port is a typed path that names nothing on
// this machine; none for another transport, an empty path, a listed port or the path the
// edited connection has saved (an adapter unplugged for now).
std::optional<FieldMessage> serial_path_message(const ConnectionDialogState& state);

// Which checks a button runs: Test opens the port, so its path must name a device; Save keeps
// a typed path that names nothing yet (an adapter not plugged in).
enum class SerialPathCheck : std::uint8_t { Required, Skipped };

// What Test and Save do with the result (the serial path's check as asked): replace the
// messages; with faults, open the first one's section, drop the test and answer false.
bool apply_validation(ConnectionDialogState& state, SerialPathCheck serial_path);

}  // namespace mb::ui
