// Save and "Save and connect": validation, the serial access guard, the profile, the SSH
// secrets, the connections file, then the engine's commands and the notice.
#include "dialogs/new_conn/save.hpp"

#include <fmt/format.h>

#include "korv/log.hpp"
#include "korv/text/unicode.hpp"
#include "korv/text/whole_number.hpp"
#include "dialogs/new_conn/validate.hpp"
#include "store/profile_json.hpp"
#include "views/common/glyph.hpp"

namespace mb::ui {
namespace {

using korv::text::trim_white_space;
using Kind = engine::TransportProfile::Kind;
namespace cmd = engine::cmd;

// Text that does not read as a whole number up to 65535 gives the fallback, which the callers set
// to the usual port of the protocol or a default of the form.
std::uint16_t port_or(std::string_view text, std::uint16_t fallback) {
  const auto n = korv::text::whole_number(text, 65535);
  return n ? static_cast<std::uint16_t>(*n) : fallback;
}

// Red is in the top byte and alpha in the lowest, which is dropped: 0x6E7380FF becomes "#6E7380".
std::string colour_text(std::uint32_t rgba) {
  return fmt::format("#{:02X}{:02X}{:02X}", (rgba >> 24) & 0xFF, (rgba >> 16) & 0xFF, (rgba >> 8) & 0xFF);
}

// A known site is saved by its id, whether its name was typed in any ASCII case or its id exactly.
// Text that matches no site is kept as typed, and blank text becomes "bench" before the lookup, so
// a site with that name is found too.
std::string site_of(std::string_view typed, const std::vector<korv::Site>& sites) {
  std::string site(trim_white_space(typed));
  if (site.empty()) site = "bench";
  for (const auto& s : sites)
    if (korv::text::ascii_iequals(s.name, site) || s.id == site) return s.id;
  return site;
}

const ScannedPort* scanned_port(const ConnectionDialogState& state) {
  for (const auto& p : state.ports)
    if (p.name == state.form->path || p.path == state.form->path) return &p;
  return nullptr;
}

// save_connection asks this twice: to refuse "Save and connect" for a serial port, and to word the
// notice after a plain Save.
bool access_known_denied(const ConnectionDialogState& state) {
  const ScannedPort* port = scanned_port(state);
  const auto* done = std::get_if<TestOutcome>(&state.test);
  return (port && port->permission_denied) || (done && done->access_denied);
}

std::string transport_summary(const engine::TransportProfile& t) {
  // The SSH host is added only to the two network transports, as in "TCP · plc:502 via gate".
  const std::string via = t.ssh ? " via " + t.ssh->host : "";
  switch (t.kind) {
    case Kind::Rtu: return fmt::format("RTU · {} {}", t.line.baud, framing_text(t.line));
    case Kind::Tcp: return fmt::format("TCP · {}:{}{}", t.host, t.port, via);
    case Kind::RtuOverTcp: return fmt::format("RTU over TCP · {}:{}{}", t.host, t.port, via);
    case Kind::Simulator: break;
  }
  return "Simulator · RTU + TCP";
}

}  // namespace

std::optional<engine::LineSettings> parse_line_settings(std::uint32_t baud, std::string_view framing) {
  // Only three characters with 8 data bits are taken: "8E1" gives even parity and one stop bit,
  // while "7E1", "8E" and a baud rate of 0 give nothing.
  if (baud == 0 || framing.size() != 3 || framing[0] != '8') return std::nullopt;
  engine::LineSettings line;
  line.baud = baud;
  line.data_bits = 8;
  switch (framing[1]) {
    case 'N': line.parity = engine::Parity::None; break;
    case 'E': line.parity = engine::Parity::Even; break;
    case 'O': line.parity = engine::Parity::Odd; break;
    default: return std::nullopt;
  }
  if (framing[2] != '1' && framing[2] != '2') return std::nullopt;
  line.stop_bits = static_cast<std::uint8_t>(framing[2] - '0');
  return line;
}

// Writes the form that parse_line_settings reads, so 8 data bits, even parity and one stop bit
// give "8E1". Any stop bit count other than 2 is written as 1.
std::string framing_text(const engine::LineSettings& line) {
  const char parity = line.parity == engine::Parity::Even ? 'E' : line.parity == engine::Parity::Odd ? 'O' : 'N';
  return fmt::format("{}{}{}", line.data_bits, parity, line.stop_bits == 2 ? 2 : 1);
}

engine::LineSettings form_line(const ConnectionForm& form) {
  if (auto line = parse_line_settings(form.baud, form.line_preset)) return *line;
  // A preset that does not parse falls back on 19200 baud 8E1, the default of the Modbus serial
  // line standard, so callers always get usable settings.
  return engine::LineSettings{19200, 8, engine::Parity::Even, 1};
}

// The password and the passphrase are deliberately absent from the result: they reach the secret
// store through secret_operations, and the profile holds only the key's path.
engine::SshProfile ssh_profile_from_form(const SshForm& ssh) {
  engine::SshProfile p;
  p.host = std::string(trim_white_space(ssh.host));
  p.port = port_or(ssh.port, 22);
  p.user = std::string(trim_white_space(ssh.user));
  if (ssh.key_auth) {
    p.auth.kind = engine::SshAuth::Kind::Key;
    p.auth.path = std::string(trim_white_space(ssh.key_path));
  }
  return p;
}

ConnectionProfile profile_from_form(const ConnectionForm& f, const std::vector<korv::Site>& sites,
                                    const ModbusStore& store) {
  ConnectionProfile p;
  // An edited profile keeps its id even when it is renamed. The secret keys are built from the id,
  // and the store and the engine are given the profile under it, so a new id would cut those ties.
  p.id = f.edited ? f.edited->id : store.id_from_name(trim_white_space(f.name));
  p.name = std::string(trim_white_space(f.name));
  p.site = site_of(f.site, sites);
  p.color = colour_text(f.colour);
  const engine::LineSettings line = form_line(f);
  const std::string host(trim_white_space(f.host));
  // Built once and moved by whichever network case runs below; the serial and simulator cases
  // leave it unused, so their profiles carry no SSH settings from the form.
  auto ssh = f.ssh.use_ssh ? std::optional(ssh_profile_from_form(f.ssh)) : std::nullopt;
  switch (f.transport) {
    case TransportKind::Rtu: p.transport = engine::TransportProfile::rtu_port(f.path, line, f.echo); break;
    case TransportKind::Tcp:
      p.transport = engine::TransportProfile::tcp(host, port_or(f.port, 502));
      p.transport.ssh = std::move(ssh);
      break;
    case TransportKind::RtuOverTcp:
      p.transport = engine::TransportProfile::rtu_over_tcp(host, port_or(f.port, 4001), line);
      p.transport.ssh = std::move(ssh);
      break;
    case TransportKind::Simulator:
      if (f.edited) {
        // Editing starts from the stored transport, so its settings survive; of these only the TCP
        // address is replaced after this branch.
        p.transport = f.edited->transport;
      } else {
        const auto unit = korv::text::whole_number(f.unit, 255);
        // The simulator's unit is at least 1: "17" gives 17, while "0", "1" and text that is no
        // number up to 255 give 1.
        const auto sim_unit = unit && *unit >= 2 ? static_cast<std::uint8_t>(*unit) : std::uint8_t{1};
        p.transport = engine::TransportProfile::simulator(f.map_file, sim_unit, "127.0.0.1:5020");
        p.transport.rtu = true;
        p.transport.line = line;
        p.transport.sim_line = true;
      }
      // The TCP address is the form's: a port another program holds is left for another one.
      p.transport.tcp_bind = std::string(trim_white_space(f.sim_tcp_bind));
      break;
  }
  p.timeout_ms = f.timeout_ms;
  p.interval_ms = f.interval_ms;
  // The gap between frames is left out for plain TCP, and for the other transports unless the form
  // gives one.
  p.inter_frame_us = f.transport != TransportKind::Tcp && f.inter_frame_given ? std::optional(f.inter_frame_us) : std::nullopt;
  p.live_plant = f.live_plant;
  p.read_only = f.read_only;
  p.readback = f.readback;
  p.allow_broadcast = f.allow_broadcast;
  p.notation = std::string(notation_name(f.notation));
  p.retries = f.retries;
  const auto max = korv::text::whole_number(f.max_per_read, 65535);
  // Three cases: unreadable text gives 64, 0 is raised to 1, and anything above 125 is cut to 125,
  // the most registers a Modbus read may ask for. So "500" is saved as 125.
  p.max_per_read = !max ? 64 : *max == 0 ? 1 : static_cast<std::uint16_t>(std::min<std::uint64_t>(*max, 125));
  if (f.edited) {
    // Editing keeps the device list and changes only the map files, matched by position. The
    // double bound lets the two lists differ in length: devices beyond the form's list keep their
    // map.
    p.devices = f.edited->devices;
    for (std::size_t i = 0; i < p.devices.size() && i < f.device_maps.size(); ++i) p.devices[i].map_file = f.device_maps[i];
  } else if (const auto unit = korv::text::whole_number(f.unit, 255); unit && *unit >= 1) {
    // Only a new connection gets a first device from the form, and only for a unit from 1 to 255.
    // Unit 0 is the Modbus broadcast address, so it creates no device.
    engine::DeviceProfile d;
    d.unit = static_cast<std::uint8_t>(*unit);
    d.name = std::string(trim_white_space(f.device_name));
    // The name falls back in steps: the typed one, then the title of the loaded map, then the
    // number, as in "Unit 7".
    if (d.name.empty()) {
      if (auto m = store.maps.find(f.map_file); m != store.maps.end() && m->second.map && !m->second.map->title.empty())
        d.name = m->second.map->title;
      else
        d.name = fmt::format("Unit {}", *unit);
    }
    d.map_file = f.map_file;
    p.devices.push_back(std::move(d));
  }
  return p;
}

// Lists at most one write, for the chosen sign-in method, and it comes first; a delete then clears
// what the other method may have stored. The list carries keys but no secret values, which
// save_connection picks from the form by the key's ending.
std::vector<SecretOp> secret_operations(const ConnectionForm& f, const std::string& id) {
  std::vector<SecretOp> ops;
  if (!is_network(f.transport) || !f.ssh.use_ssh) return ops;
  const std::string password = fmt::format("modbus/{}/ssh-password", id);
  const std::string passphrase = fmt::format("modbus/{}/ssh-key-passphrase", id);
  if (!f.ssh.key_auth) {
    // An empty field writes nothing, so a password already stored for this connection is not
    // overwritten with an empty one.
    if (!f.ssh.password.empty()) ops.push_back({SecretOp::Kind::Write, password});
    if (f.ssh.passphrase_may_be_stored) ops.push_back({SecretOp::Kind::Delete, passphrase});
  } else {
    if (!f.ssh.passphrase.empty()) ops.push_back({SecretOp::Kind::Write, passphrase});
    if (f.ssh.password_may_be_stored) ops.push_back({SecretOp::Kind::Delete, password});
  }
  return ops;
}

// Returns changed copies and leaves the store alone, so the caller can update the store while it
// walks the result. Moving from "localhost:5020" to "localhost:5021" returns each direct TCP
// client of localhost:5020 with its port set to 5021.
std::vector<ConnectionProfile> clients_following(const ModbusStore& store, std::string_view old_bind, std::string_view new_bind) {
  std::vector<ConnectionProfile> out;
  // The last colon separates the port, so colons inside the host part do no harm.
  const auto colon = [](std::string_view bind) { return bind.rfind(':'); };
  const auto old_at = colon(old_bind), new_at = colon(new_bind);
  if (old_bind == new_bind || old_at == std::string_view::npos || new_at == std::string_view::npos) return out;
  const auto old_port = korv::text::whole_number(old_bind.substr(old_at + 1), 65535);
  const auto new_port = korv::text::whole_number(new_bind.substr(new_at + 1), 65535);
  // Port 0 names no fixed port that a client could dial, so nobody follows there.
  if (!old_port || !new_port || *new_port == 0) return out;
  const std::string_view old_host = old_bind.substr(0, old_at), new_host = new_bind.substr(0, new_at);
  for (const ConnectionProfile& p : store.profiles) {
    const auto& t = p.transport;
    // Hosts are compared as text, so a client that names the same machine differently is not
    // moved. Clients that go through SSH are left alone, as are RTU over TCP ones.
    if (t.kind != engine::TransportProfile::Kind::Tcp || t.ssh || t.host != old_host || t.port != *old_port) continue;
    ConnectionProfile moved = p;
    moved.transport.host = std::string(new_host);
    moved.transport.port = static_cast<std::uint16_t>(*new_port);
    out.push_back(std::move(moved));
  }
  return out;
}

// The steps run from those that change nothing to those that are hard to take back. Each failure
// returns false with a message in the state, and the engine's commands are queued only once the
// profile is in the store, so the engine never learns of a connection that was not saved.
bool save_connection(ModbusDialogContext& ctx, ConnectionDialogState& state, bool connect) {
  ConnectionForm& f = *state.form;
  state.form_error.reset();
  if (!apply_validation(state, SerialPathCheck::Skipped)) return false;
  // Only connecting is refused here. A plain Save goes on, and the notice at the end carries the
  // warning instead.
  if (connect && f.transport == TransportKind::Rtu && access_known_denied(state)) {
    const ScannedPort* port = scanned_port(state);
    state.section = FormSection::Transport;
    // The last flag marks access as denied, so permission_callout shows its command even for a
    // path the scan did not list.
    state.test = TestOutcome{"Permission denied opening " + (port ? port->path : f.path),
                             "not saved; fix access or press Save to keep the profile", false, true};
    return false;
  }
  // Built before the secrets are touched, because their keys need the profile's id.
  ConnectionProfile profile = profile_from_form(f, ctx.sites, ctx.store);

  std::vector<std::string> written;
  for (const SecretOp& op : secret_operations(f, profile.id)) {
    const bool write = op.kind == SecretOp::Kind::Write;
    // Starting from an error lets a secret store that is not there take the same path as a failed
    // call.
    std::expected<void, std::string> done = std::unexpected(std::string("the secret store is not open yet"));
    if (ctx.secrets) {
      if (write) done = ctx.secrets->write(op.key, op.key.ends_with("ssh-password") ? f.ssh.password : f.ssh.passphrase);
      else done = ctx.secrets->delete_(op.key);
    }
    if (done) {
      if (write) written.push_back(op.key);
      continue;
    }
    korv::log_warn("secrets", fmt::format("could not {} an SSH secret of {}: {}", write ? "save" : "remove", profile.id,
                                          done.error()));
    // A failed write ends the save, since the profile would lack the secret just typed; a failed
    // delete is only logged. Nothing needs undoing here, because the single write is the one that
    // failed.
    if (write) {
      state.section = FormSection::Ssh;
      state.form_error = "Could not save the SSH secret: " + done.error();
      return false;
    }
  }

  if (auto saved = ctx.store.upsert_profile(profile); !saved) {
    state.form_error = "Could not save the connection: " + saved.error().message();
    // A new connection that did not get saved owns no secret: what this save wrote goes again.
    if (!f.edited && ctx.secrets) {
      for (const auto& key : written)
        if (auto removed = ctx.secrets->delete_(key); !removed)
          korv::log_warn("secrets", fmt::format("could not remove an SSH secret of {}: {}", profile.id, removed.error()));
    }
    return false;
  }

  // A simulator moved to another TCP address takes the saved clients that dialled its old one
  // along (the sample "Simulator over TCP" among them): they would dial nothing otherwise.
  std::vector<std::string> followed;
  // The old address comes from `f.edited`, because the store already holds the new one by now.
  // Both the old and the new transport must be a simulator.
  if (f.edited && f.edited->transport.kind == engine::TransportProfile::Kind::Simulator &&
      profile.transport.kind == engine::TransportProfile::Kind::Simulator) {
    for (ConnectionProfile& client : clients_following(ctx.store, f.edited->transport.tcp_bind, profile.transport.tcp_bind)) {
      // A client the store could not save is skipped altogether, so the engine does not get an
      // address that the store lacks.
      if (ctx.store.upsert_profile(client)) {
        // The name is copied first, as the next line moves the client away.
        followed.push_back(client.name);
        ctx.engine_commands.push_back(cmd::UpsertConnection{std::move(client)});
      }
    }
  }

  std::string detail;
  std::string glyph;
  // Only a plain Save gets here with access denied; connecting returned earlier.
  if (f.transport == TransportKind::Rtu && access_known_denied(state)) {
    detail = fmt::format("{} · fix {} access before connecting", profile.name, f.path);
    glyph = MB_GLYPH("alert-circle");
  } else {
    detail = fmt::format("{} · {}", profile.name, transport_summary(profile.transport));
    glyph = MB_GLYPH("check-circle-2");
  }
  for (const auto& name : followed) detail += fmt::format(" · {} dials it there", name);
  // The id is copied before the profile is moved into the command on the next line.
  const std::string id = profile.id;
  ctx.engine_commands.push_back(cmd::UpsertConnection{std::move(profile)});
  if (connect) {
    // Queued after the upsert, so the engine has the profile before it is told to connect it.
    ctx.engine_commands.push_back(cmd::ConnectConnection{id});
    ctx.operations.push_back(op::OpenConnection{id});
  }
  ctx.notice = ops_notice(connect ? "Connecting" : "Connection saved", std::move(detail), std::move(glyph));
  return true;
}

}  // namespace mb::ui
