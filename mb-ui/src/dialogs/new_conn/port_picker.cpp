// The serial port picker's rows and texts.
#include "dialogs/new_conn/port_picker.hpp"

#include <fmt/format.h>

#include "korv/text/hex_colour.hpp"

namespace mb::ui {

// Characters are checked against ASCII ranges, so a space, a quote, `$` or a slash fails the name.
// `ttyUSB0` passes, while `pts/3` fails on its slash, and so does an empty name. latency_callout
// relies on this before it puts the name into a shell command.
bool plain_tty(std::string_view tty) {
  if (tty.empty()) return false;
  for (char c : tty) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
                    c == '-';
    if (!ok) return false;
  }
  return true;
}

namespace {

// A form's path may be either the saved name or the device node, so both are compared. The
// comparison is exact text: no link is resolved here.
bool matches(const ScannedPort& p, const std::string& path) { return p.name == path || p.path == path; }

}  // namespace

// Only the "/dev/" prefix goes, not the directories after it: "/dev/ttyUSB0" gives "ttyUSB0", but
// "/dev/serial/by-id/x" gives "serial/by-id/x", which plain_tty then refuses for its slashes.
std::string tty_of(std::string_view path) {
  while (path.starts_with("/dev/")) path.remove_prefix(5);
  return std::string(path);
}

std::vector<PickerRow> picker_rows(const ConnectionDialogState& state) {
  const std::string& path = state.form->path;
  std::vector<PickerRow> rows;
  bool found = false;
  for (const auto& p : state.ports) found = found || matches(p, path);
  // An empty path means nothing is chosen yet, so it gets no row of its own. A path that a scanned
  // port already has gets none either, which keeps it from being listed twice.
  if (!path.empty() && !found) {
    ScannedPort extra;
    extra.name = extra.path = path;
    // "not connected now" needs a scan that was asked for and is no longer pending. Before the
    // first scan, or while one runs, the port may still turn up, so the label stays "saved".
    extra.label = state.ports_requested && !state.port_scan ? "not connected now" : "saved";
    rows.push_back(PickerRow{std::move(extra), true, true});
  }
  for (const auto& p : state.ports) rows.push_back(PickerRow{p, false, matches(p, path)});
  return rows;
}

std::string port_card_detail(const ScannedPort& p) {
  std::string out = fmt::format("\u2192 {} · {}", tty_of(p.path), p.label);
  if (p.usb_id) out += " · " + *p.usb_id;
  if (p.manufacturer) out += " · " + *p.manufacturer;
  // A missing serial number is mentioned only for a port with a USB id. A built-in port at
  // /dev/ttyS0 gives just "→ ttyS0 · Built-in UART".
  if (p.serial_number) out += " · SN " + *p.serial_number;
  else if (p.usb_id) out += " · no serial number";
  return out;
}

std::string empty_list_text(const ConnectionDialogState& state) {
  // The running scan is tested first because start_port_scan leaves an earlier `port_error` in
  // place until a scan succeeds; the old error would otherwise hide the progress line.
  if (state.port_scan) return "Scanning serial ports\u2026";
  if (state.port_error) return "Could not list serial ports: " + *state.port_error;
  return "No serial ports found. Plug in the adapter and press Rescan.";
}

// The pointer goes into `state.ports`, so it must not be kept across poll_port_scan, which
// replaces that list.
const ScannedPort* selected_port(const ConnectionDialogState& state) {
  for (const auto& p : state.ports)
    if (matches(p, state.form->path)) return &p;
  return nullptr;
}

std::optional<std::string> no_serial_note(const ScannedPort& p) {
  if (!p.usb_id || p.serial_number) return std::nullopt;
  return fmt::format(
      "This adapter has no serial number: a second {} would get the same by-id name. Use `/dev/serial/by-path/…` if "
      "you plug in two.",
      p.label);
}

std::optional<Callout> permission_callout(const ConnectionDialogState& state) {
  const ScannedPort* p = selected_port(state);
  const auto* done = std::get_if<TestOutcome>(&state.test);
  // Either source is enough: the flag the scan set on the port, or the outcome of a finished test.
  // The test matters for a path that was not scanned, where `p` is null and the title falls back
  // on the form's path. `done` is null while the test is idle or running.
  if (!(p && p->permission_denied) && !(done && done->access_denied)) return std::nullopt;
  return Callout{"Permission denied opening " + (p ? p->path : state.form->path),
                 "Your user isn't in the group that owns the serial device. Run this once, then log out and back in:",
                 "sudo usermod -aG dialout $USER", "On Arch the group is `uucp`: `sudo usermod -aG uucp $USER`", true};
}

std::optional<Callout> latency_callout(const ScannedPort& p) {
  // A timer of 1 ms is already the value the command would set. The limit of 2 also keeps `n - 1`
  // below at 1 or more: 16 ms reads as "up to 16 ms" and "~15 ms".
  if (!p.latency_ms || *p.latency_ms < 2) return std::nullopt;
  const std::string tty = tty_of(p.path);
  if (!plain_tty(tty)) return std::nullopt;
  const auto n = *p.latency_ms;
  return Callout{fmt::format("FTDI latency timer is {} ms on {}", n, tty),
                 fmt::format("The adapter holds each reply up to {} ms before passing it on, adding ~{} ms to every "
                             "transaction. 1 ms is safe on FTDI:",
                             n, n - 1),
                 fmt::format("echo 1 | sudo tee /sys/bus/usb-serial/devices/{}/latency_timer", tty),
                 "Resets on replug; a udev rule keeps it.", false};
}

EngineConnection engine_connection_of(const engine::ConnectionState& c) {
  EngineConnection out;
  out.id = c.profile.id;
  out.name = c.profile.name;
  out.site = c.profile.site;
  out.color = c.profile.color;
  // Only an RTU profile gets a path, so port_user passes over every other kind of transport.
  if (c.profile.transport.kind == engine::TransportProfile::Kind::Rtu) out.rtu_path = c.profile.transport.path;
  // The endpoints are taken only while the connection is serving; in any other status they stay
  // empty and simulator_endpoints_text shows its fallback words.
  if (c.status.kind == engine::ConnectionStatus::Kind::Serving) {
    out.serving_rtu = c.status.rtu;
    out.serving_tcp = c.status.tcp;
  }
  return out;
}

namespace {

vantry::Color colour_of(std::string_view text) {
  const auto c = korv::text::read_hex_colour(text, korv::text::HexColourForm::hash_six_trimmed);
  return c ? vantry::Color{c->r, c->g, c->b, c->a} : vantry::rgb(0x6E7380);
}

const EngineConnection* edited_in(const std::vector<EngineConnection>& connections,
                                  const std::optional<engine::ConnectionProfile>& edited) {
  if (!edited) return nullptr;
  for (const auto& c : connections) {
    if (c.id == edited->id) return &c;
  }
  return nullptr;
}

}  // namespace

std::optional<PortUser> port_user(const std::vector<EngineConnection>& connections,
                                  const std::optional<engine::ConnectionProfile>& edited, const ScannedPort& port) {
  for (const auto& c : connections) {
    // Without this skip, editing a connection would report its own port as taken by itself.
    if (edited && c.id == edited->id) continue;
    if (c.rtu_path && (*c.rtu_path == port.name || *c.rtu_path == port.path)) return PortUser{c.name, colour_of(c.color)};
  }
  return std::nullopt;
}

std::string shared_bus_note(const PortUser& user) {
  // Each connection opens its port for itself alone: a second one on the same port is refused
  // by the system (busy) until the first lets it go.
  return fmt::format("Already open by **{}**. A port is open to one connection at a time: this profile cannot open it "
                     "while {} holds it.",
                     user.name, user.name);
}

std::string simulator_endpoints_text(const std::vector<EngineConnection>& connections,
                                     const std::optional<engine::ConnectionProfile>& edited) {
  // A new connection has no `edited` profile, so `c` is null and both endpoints fall back.
  const EngineConnection* c = edited_in(connections, edited);
  const std::string rtu = c && c->serving_rtu ? *c->serving_rtu : std::string("a virtual serial pair");
  const std::string tcp = c && c->serving_tcp ? *c->serving_tcp : std::string("localhost");
  return fmt::format("RTU on `{}` and TCP on `{}`. Change the TCP address below.", rtu, tcp);
}

}  // namespace mb::ui
