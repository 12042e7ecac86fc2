#pragma once
// The connection editor's state as its openers leave it: the form, the saved profile it came
// from, the check of which secrets are saved, the section shown first and the opener's note.
// The editor's driver keeps its own working fields beside these.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "dialogs/new_conn/editor_section.hpp"
#include "korv/records.hpp"
#include "module/channel.hpp"
#include "store/editor_form.hpp"
#include "store/profile.hpp"

namespace opc::ui {

// Which secrets of a connection are saved: the password, the key's pass phrase.
struct SecretStates {
  bool password = false;
  bool passphrase = false;
};

// No protocol picked instead of OPC UA.
inline constexpr korv::ProtocolKind no_protocol_switch = korv::no_kind;

struct ConnectionEditor {
  std::unique_ptr<ConnectionForm> form = std::make_unique<ConnectionForm>();
  std::optional<Profile> saved;  // none for a new connection
  std::optional<Receiver<SecretStates>> secret_states_rx;
  EditorSection section = EditorSection::General;
  std::optional<std::string> opening_note;  // shown by the page, e.g. after an import
  bool is_new = true;
  // The protocol picked instead in a new connection's protocol row (0 Modbus, 2 MQTT); the host
  // turns it into a workbench request when the editor closes.
  korv::ProtocolKind protocol_switch = no_protocol_switch;
};

}  // namespace opc::ui
