// The connection form's rules, judged on the texts as typed.
#include "dialogs/new_conn/validate.hpp"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>

#include "korv/text/unicode.hpp"
#include "korv/text/whole_number.hpp"

namespace mb::ui {
namespace {

using korv::text::trim_white_space;

// "70000" is refused by the limit and gives no number; "0" does parse and is refused by the lower
// bound.
bool port_ok(std::string_view text) {
  const auto n = korv::text::whole_number(text, 65535);
  return n && *n >= 1;
}

// "host:port" as a simulator's TCP address: a host without blanks, then a port.
bool bind_address_ok(std::string_view text) {
  const std::string_view t = trim_white_space(text);
  const auto colon = t.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  const std::string_view host = t.substr(0, colon);
  // The first test catches a blank beside the colon, as in "localhost :5020", which
  // has_inner_white_space would miss because it trims before looking.
  if (trim_white_space(host) != host || has_inner_white_space(host)) return false;
  return port_ok(t.substr(colon + 1));
}

}  // namespace

// Blanks around the text don't count, only those within it. Bytes that are not valid UTF-8 are
// skipped rather than taken for blanks.
bool has_inner_white_space(std::string_view text) {
  text = trim_white_space(text);
  for (const auto& c : korv::text::decode_utf8(text))
    if (c.valid && korv::text::is_white_space(c.code)) return true;
  return false;
}

// Ties a saved secret to the server and user it was saved for, so that it is not offered to
// another one. The port is compared as a number, and one that doesn't parse matches nothing.
bool saved_secret_applies(const ConnectionForm& f) {
  if (!f.edited || !f.edited->transport.ssh) return false;
  const engine::SshProfile& saved = *f.edited->transport.ssh;
  const auto port = korv::text::whole_number(f.ssh.port, 65535);
  return trim_white_space(f.ssh.host) == saved.host && port && *port == saved.port &&
         trim_white_space(f.ssh.user) == saved.user;
}

// Checks are chained so that a field gets at most one message. Their order matters too:
// apply_validation opens the section of the first message.
std::vector<FieldMessage> validate_form(const ConnectionForm& f) {
  std::vector<FieldMessage> out;
  auto add = [&](FieldTag tag, const char* message) { out.push_back(FieldMessage{tag, message}); };
  if (trim_white_space(f.name).empty()) add(FieldTag::Name, "Give the connection a name.");
  if (is_network(f.transport)) {
    if (trim_white_space(f.host).empty()) add(FieldTag::Host, "Enter the device's or converter's address.");
    else if (has_inner_white_space(f.host)) add(FieldTag::Host, "No spaces in a host name.");
    if (!port_ok(f.port)) add(FieldTag::Port, "Port is 1\u20136" "5535.");
    if (f.ssh.use_ssh) {
      if (trim_white_space(f.ssh.host).empty()) add(FieldTag::SshHost, "Enter the SSH server's address.");
      else if (has_inner_white_space(f.ssh.host)) add(FieldTag::SshHost, "No spaces in a host name.");
      if (!port_ok(f.ssh.port)) add(FieldTag::SshPort, "Port is 1\u20136" "5535.");
      if (trim_white_space(f.ssh.user).empty()) add(FieldTag::SshUser, "Enter the SSH user name.");
      // A key's passphrase may stay empty without a message, since a key need not have one. An
      // empty password passes only while the saved one still counts.
      if (f.ssh.key_auth) {
        if (trim_white_space(f.ssh.key_path).empty()) add(FieldTag::SshKey, "Enter the path of the private key file.");
      } else if (f.ssh.password.empty() && !saved_password_counts(f)) {
        add(FieldTag::SshPassword, "Enter the SSH password.");
      }
    }
  }
  // The simulator's address shares the Port tag, so its message appears under that tag even when
  // the host part is wrong.
  if (f.transport == TransportKind::Simulator && !bind_address_ok(f.sim_tcp_bind)) {
    add(FieldTag::Port, "Address and port, as in 127.0.0.1:5020; the port is 1\u20136" "5535.");
  }
  // The unit is judged only for a new connection, and leaving it blank is allowed.
  if (!f.edited && !trim_white_space(f.unit).empty()) {
    // Any whole number reads here, so that 300 is told it is reserved, not that it is no number.
    const auto unit = korv::text::whole_number(f.unit, std::numeric_limits<std::uint32_t>::max());
    // "300" parses and is told it is reserved, "0" gets the broadcast text, and "247" passes.
    // "255" passes for the Tcp transport only.
    if (!unit) add(FieldTag::Unit, "A unit ID is a whole number, 1\u2013" "247.");
    else if (*unit == 0) add(FieldTag::Unit, "0 is broadcast: it never replies, so it can't be polled as a device.");
    else if (*unit > 247 && !(*unit == 255 && f.transport == TransportKind::Tcp))
      add(FieldTag::Unit, "248\u2013" "255 are reserved; device addresses are 1\u2013" "247.");
  }
  // Checked for every transport. "126" fails by the limit and "0" by the lower bound, both with
  // the same message.
  const auto max = korv::text::whole_number(f.max_per_read, 125);
  if (!max || *max < 1)
    add(FieldTag::MaxPerRead, "1\u2013" "125: a single FC03/FC04 read can't return more than 125 registers.");
  return out;
}

std::optional<FieldMessage> serial_path_message(const ConnectionDialogState& state) {
  const ConnectionForm& f = *state.form;
  if (f.transport != TransportKind::Rtu) return std::nullopt;
  const std::string path(trim_white_space(f.path));
  if (path.empty()) return std::nullopt;
  // The known ports are asked first, by short name or path, and the file system last.
  if (std::any_of(state.ports.begin(), state.ports.end(),
                  [&](const ScannedPort& p) { return p.name == path || p.path == path; })) {
    return std::nullopt;
  }
  // An edited connection may keep its saved path while the device is unplugged.
  if (f.edited && f.edited->transport.kind == engine::TransportProfile::Kind::Rtu && f.edited->transport.path == path) {
    return std::nullopt;
  }
  std::error_code ec;
  // With the error code this overload doesn't throw; a path that can't be examined gives false and
  // is reported as missing.
  if (std::filesystem::exists(path, ec)) return std::nullopt;
  return FieldMessage{FieldTag::SerialPath, "No such device: " + path};
}

bool apply_validation(ConnectionDialogState& state, SerialPathCheck serial_path) {
  // Replaces the messages of the previous attempt, so corrected fields lose theirs.
  state.field_messages = validate_form(*state.form);
  if (auto missing = serial_path == SerialPathCheck::Required ? serial_path_message(state) : std::nullopt) {
    // After the name's message, so a nameless form still opens General first.
    const bool named = state.field_messages.empty() || state.field_messages.front().tag != FieldTag::Name;
    // With the name missing the path's message goes to index 1; otherwise it goes to index 0 and
    // decides the section opened below.
    state.field_messages.insert(state.field_messages.begin() + (named ? 0 : 1), std::move(*missing));
  }
  if (state.field_messages.empty()) return true;
  state.section = section_of_tag(state.field_messages.front().tag);
  // Clears an earlier outcome, or drops a running test's receiver, so no old result stands beside
  // the new messages.
  state.test = TestIdle{};
  return false;
}

}  // namespace mb::ui
