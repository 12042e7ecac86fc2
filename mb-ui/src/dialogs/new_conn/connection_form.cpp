// Opening the connection dialog: the form of a new connection, or of a saved one with its line,
// transport and SSH part, and the open-dialog slot that takes it.
#include <fmt/format.h>

#include "dialogs/new_conn/connection_form.hpp"
#include "korv/text/hex_colour.hpp"
#include "store/maps_folder.hpp"
#include "views/common/line_text.hpp"

namespace mb::ui {
namespace {

using Kind = engine::TransportProfile::Kind;

// Loads the baud rate and the framing as preset text. Framing outside the four presets reaches the
// form as 8E1; the line's own settings then remain only in the profile kept in `edited`.
void take_line(ConnectionForm& form, const engine::LineSettings& line) {
  form.baud = line.baud;
  form.line_preset = line_preset_of(line);
}

}  // namespace

std::string line_preset_of(const engine::LineSettings& line) {
  const std::string text = serial_line_text(line);
  for (const char* preset : {"8N1", "8E1", "8O1", "8N2"})
    if (text == preset) return text;
  return "8E1";
}

std::optional<std::uint32_t> colour_of_text(std::string_view text) {
  // Text that cannot be read gives no colour, and from_profile then keeps the form's default.
  const auto c = korv::text::read_hex_colour(text, korv::text::HexColourForm::hash_six_trimmed);
  if (!c) return std::nullopt;
  // "#3574f0" gives 0x3574F0FF. Each channel is widened first so that a red of 0x80 or more is not
  // shifted into the sign bit of an int.
  return (std::uint32_t{c->r} << 24) | (std::uint32_t{c->g} << 16) | (std::uint32_t{c->b} << 8) | c->a;
}

SshForm SshForm::from_profile(const std::optional<engine::SshProfile>& ssh) {
  SshForm form;
  if (!ssh) return form;
  const bool key = ssh->auth.kind == engine::SshAuth::Kind::Key;
  form.host = ssh->host;
  form.port = std::to_string(ssh->port);
  form.user = ssh->user;
  // Only the secret that belongs to the profile's authentication kind is flagged as possibly
  // stored; the password and passphrase texts themselves stay empty.
  form.key_path = key ? ssh->auth.path : "";
  form.use_ssh = true;
  form.key_auth = key;
  form.password_may_be_stored = !key;
  form.passphrase_may_be_stored = key;
  return form;
}

ConnectionDialogState ConnectionDialogState::from_profile(const engine::ConnectionProfile& p) {
  ConnectionDialogState state;
  ConnectionForm& f = *state.form;
  f.edited = p;
  f.name = p.name;
  f.site = p.site;
  f.max_per_read = std::to_string(p.max_per_read);
  // The flag keeps a profile without a delay apart from one with a delay of 0, since both leave
  // inter_frame_us at 0.
  f.inter_frame_given = p.inter_frame_us ? 1 : 0;
  f.inter_frame_us = p.inter_frame_us.value_or(0);
  if (auto colour = colour_of_text(p.color)) f.colour = *colour;
  f.timeout_ms = p.timeout_ms;
  f.interval_ms = p.interval_ms;
  f.live_plant = p.live_plant;
  f.read_only = p.read_only;
  f.readback = p.readback;
  f.allow_broadcast = p.allow_broadcast;
  f.notation = notation_from_name(p.notation).value_or(AddressNotation::Protocol);
  f.retries = p.retries;
  const auto& t = p.transport;
  f.transport = t.kind;
  // Fields of the other kinds keep the form's defaults. A serial profile leaves the port empty, so
  // a later switch to Modbus TCP fills in 502.
  switch (t.kind) {
    case Kind::Rtu:
      f.path = t.path;
      take_line(f, t.line);
      f.echo = t.echo;
      break;
    case Kind::Tcp:
    case Kind::RtuOverTcp:
      f.host = t.host;
      f.port = std::to_string(t.port);
      f.ssh = SshForm::from_profile(t.ssh);
      if (t.kind == Kind::RtuOverTcp) take_line(f, t.line);
      break;
    case Kind::Simulator:
      // Without its own line settings a simulator leaves the form at 19200 8E1.
      if (t.sim_line) take_line(f, t.line);
      f.sim_tcp_bind = t.tcp_bind;
      break;
  }
  for (const auto& d : p.devices) f.device_maps.push_back(d.map_file);
  state.new_connection = false;
  state.focus_name = false;
  return state;
}

}  // namespace mb::ui
