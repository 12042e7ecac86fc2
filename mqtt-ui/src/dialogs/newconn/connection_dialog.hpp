#pragma once
// The New or Edit connection dialog: the frame around the connection form, its checks and
// buttons, and the test beside "Test"; the module carries out what a frame asked for (saving,
// the protocol switch, closing).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/dialog_states.hpp"
#include "korv/frontend.hpp"
#include "korv/gui.hpp"
#include "mqtt/engine/commands.hpp"
#include "store/profile.hpp"
#include "model/model_reader.hpp"

namespace mqtt::ui {

// What the buttons asked for in a frame.
enum class SaveAction : std::uint8_t { save = 0, save_and_connect = 1 };

// What one frame of the dialog asked for.
struct ConnectionDialogAsks {
  bool test = false;               // "Test" on a valid form
  std::optional<SaveAction> save;  // "Save" or "Save and connect"
  korv::ProtocolKind switch_to = korv::no_kind;  // the protocol chooser: a new connection of that kind
  bool close = false;              // Cancel, the close box or Escape
};

// Draws one frame of the dialog over the form; `sites` are those the connection may be filed under.
ConnectionDialogAsks connection_dialog(MqttConnectionForm& form, const std::vector<korv::Site>& sites, korv::DrawArea area);

// The saved profile the form edits, copied; none for a new connection or a deleted one.
std::optional<MqttProfile> edited_profile(const MqttConnectionForm& form, const std::vector<MqttProfile>& profiles);

// What starting a test reads and advances, lent for one call.
struct ConnectionTestContext {
  const std::vector<MqttProfile>& profiles;
  const std::map<std::string, mqtt::engine::SecretBytes>& passwords;  // this run's, by connection id
  bool engine = false;                                                 // an engine runs
  const std::optional<std::string>& engine_error;                      // why none runs
  std::uint64_t& next_ticket;  // advanced when the test takes it
  std::int64_t now_ms = 0;
};
// Starts a test of the form: without an engine it fails at once with the engine's error; the
// command to send, if any.
std::optional<mqtt::engine::MqttEngineCommand> start_connection_test(MqttConnectionForm& form, const ConnectionTestContext& c);

// Settles a running test by its session's record (asking for a frame in 100 ms while it
// waits); the test session to remove once settled.
std::optional<std::string> poll_connection_test(MqttConnectionForm& form, const ModelReader& model, std::int64_t now_ms,
                                                korv::Gui& gui);

}  // namespace mqtt::ui
