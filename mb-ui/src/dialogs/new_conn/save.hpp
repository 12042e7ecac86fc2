#pragma once
// Saving the connection form: the profile it describes, the SSH secrets it writes or removes
// (only ever in the secret store), the connections file, the engine and the notice.
#include <optional>
#include <string>
#include <vector>

#include "dialogs/new_conn/connection_form.hpp"
#include "dialogs/new_conn/context.hpp"

namespace mb::ui {

// Baud rate and framing ("8E1") as line settings; none when the framing is not one of them.
std::optional<engine::LineSettings> parse_line_settings(std::uint32_t baud, std::string_view framing);
// The framing of the line: data bits, parity letter and stop bits ("8E1").
std::string framing_text(const engine::LineSettings& line);
// The form's line settings, 19200 8E1 when they do not parse.
engine::LineSettings form_line(const ConnectionForm& form);

// The tunnel the form's SSH part describes; no secret goes into it.
engine::SshProfile ssh_profile_from_form(const SshForm& ssh);

// The profile Save writes for the form (its id made by the store for a new connection).
ConnectionProfile profile_from_form(const ConnectionForm& form, const std::vector<korv::Site>& sites,
                                    const ModbusStore& store);

// One operation on the secret store, in the order Save runs them.
struct SecretOp {
  enum class Kind : std::uint8_t { Write, Delete };
  Kind kind = Kind::Write;
  std::string key;  // "modbus/<id>/ssh-password" or "modbus/<id>/ssh-key-passphrase"
  bool operator==(const SecretOp&) const = default;
};
std::vector<SecretOp> secret_operations(const ConnectionForm& form, const std::string& id);

// The saved TCP clients (not over SSH) that dial `old_bind` ("127.0.0.1:5020"), each moved to
// `new_bind`: a simulator moved to another address takes them along. None when the two are the
// same or either is not a host and port.
std::vector<ConnectionProfile> clients_following(const ModbusStore& store, std::string_view old_bind, std::string_view new_bind);

// "Save" (connect false) and "Save and connect": true when the profile was saved and the
// dialog may close; otherwise the form shows why and nothing of it is lost.
bool save_connection(ModbusDialogContext& ctx, ConnectionDialogState& state, bool connect);

}  // namespace mb::ui
