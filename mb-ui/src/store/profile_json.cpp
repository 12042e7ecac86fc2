#include "store/profile_json.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "korv/json/record.hpp"
#include "korv/json/string.hpp"
#include "korv/write_file.hpp"

namespace mb::ui {
namespace {

namespace json = korv::json;
using engine::DeviceProfile;
using engine::LineSettings;
using engine::Parity;
using engine::SshAuth;
using engine::SshProfile;
using engine::TransportProfile;

constexpr std::array<std::string_view, 16> profile_keys = {
    "id",        "name",     "site",     "color",           "transport",    "timeout_ms", "interval_ms", "inter_frame_us",
    "live_plant", "read_only", "readback", "allow_broadcast", "max_per_read", "retries",    "notation",    "devices"};
constexpr std::array<std::string_view, 4> transport_types = {"rtu", "tcp", "rtu_over_tcp", "simulator"};
constexpr std::array<std::string_view, 3> rtu_keys = {"path", "line", "echo"};
constexpr std::array<std::string_view, 3> tcp_keys = {"host", "port", "ssh"};
constexpr std::array<std::string_view, 4> rtu_over_tcp_keys = {"host", "port", "line", "ssh"};
constexpr std::array<std::string_view, 5> simulator_keys = {"map_file", "unit", "tcp_bind", "rtu", "line"};
constexpr std::array<std::string_view, 4> line_keys = {"baud", "data_bits", "parity", "stop_bits"};
constexpr std::array<std::string_view, 3> parity_names = {"none", "even", "odd"};
constexpr std::array<std::string_view, 4> ssh_keys = {"host", "port", "user", "auth"};
constexpr std::array<std::string_view, 2> auth_methods = {"password", "key"};
constexpr std::array<std::string_view, 1> key_keys = {"path"};
constexpr std::array<std::string_view, 0> password_keys = {};
constexpr std::array<std::string_view, 5> device_keys = {"unit", "name", "map_file", "interval_ms", "enabled"};

template <class T>
json::Result<T> finish(json::Fields& f, T value) {
  if (f.error) return std::unexpected(std::move(*f.error));
  return value;
}

json::Result<LineSettings> read_line(const json::Value& v) {
  auto record = json::Record::open(v, "struct LineSettings", line_keys);
  if (!record) return std::unexpected(record.error());
  json::Fields f(*record);
  LineSettings line;
  line.baud = f.required(0, json::read_u32);
  line.data_bits = f.required(1, json::read_u8);
  line.parity = static_cast<Parity>(
      f.required(2, [](const json::Value& p) { return json::read_unit_variant(p, parity_names); }));
  line.stop_bits = f.required(3, json::read_u8);
  return finish(f, line);
}

json::Result<SshAuth> read_auth(const json::Value& v) {
  auto method = json::read_tag(v, "internally tagged enum SshAuth", "method", auth_methods);
  if (!method) return std::unexpected(method.error());
  SshAuth auth;
  if (*method == 0) {
    auto record = json::Record::open(v, "struct variant SshAuth::Password", password_keys, true);
    if (!record) return std::unexpected(record.error());
    return auth;
  }
  auto record = json::Record::open(v, "struct variant SshAuth::Key", key_keys, true);
  if (!record) return std::unexpected(record.error());
  json::Fields f(*record);
  auth.kind = SshAuth::Kind::Key;
  auth.path = f.required(0, json::read_string);
  return finish(f, auth);
}

json::Result<SshProfile> read_ssh(const json::Value& v) {
  auto record = json::Record::open(v, "struct SshProfile", ssh_keys);
  if (!record) return std::unexpected(record.error());
  json::Fields f(*record);
  SshProfile ssh;
  ssh.host = f.required(0, json::read_string);
  ssh.port = f.or_default(1, std::uint16_t{22}, json::read_u16);
  ssh.user = f.required(2, json::read_string);
  ssh.auth = f.required(3, read_auth);
  return finish(f, ssh);
}

json::Result<TransportProfile> read_transport(const json::Value& v) {
  auto type = json::read_tag(v, "internally tagged enum TransportProfile", "type", transport_types);
  if (!type) return std::unexpected(type.error());
  TransportProfile t;
  t.kind = static_cast<TransportProfile::Kind>(*type);
  switch (t.kind) {
    case TransportProfile::Kind::Rtu: {
      auto record = json::Record::open(v, "struct variant TransportProfile::Rtu", rtu_keys, true);
      if (!record) return std::unexpected(record.error());
      json::Fields f(*record);
      t.path = f.required(0, json::read_string);
      t.line = f.required(1, read_line);
      t.echo = f.or_default(2, false, json::read_bool);
      return finish(f, t);
    }
    case TransportProfile::Kind::Tcp: {
      auto record = json::Record::open(v, "struct variant TransportProfile::Tcp", tcp_keys, true);
      if (!record) return std::unexpected(record.error());
      json::Fields f(*record);
      t.host = f.required(0, json::read_string);
      t.port = f.required(1, json::read_u16);
      t.ssh = f.optional(2, read_ssh);
      return finish(f, t);
    }
    case TransportProfile::Kind::RtuOverTcp: {
      auto record = json::Record::open(v, "struct variant TransportProfile::RtuOverTcp", rtu_over_tcp_keys, true);
      if (!record) return std::unexpected(record.error());
      json::Fields f(*record);
      t.host = f.required(0, json::read_string);
      t.port = f.required(1, json::read_u16);
      t.line = f.required(2, read_line);
      t.ssh = f.optional(3, read_ssh);
      return finish(f, t);
    }
    case TransportProfile::Kind::Simulator: {
      auto record = json::Record::open(v, "struct variant TransportProfile::Simulator", simulator_keys, true);
      if (!record) return std::unexpected(record.error());
      json::Fields f(*record);
      t.map_file = f.required(0, json::read_string);
      t.unit = f.required(1, json::read_u8);
      t.tcp_bind = f.required(2, json::read_string);
      t.rtu = f.or_default(3, true, json::read_bool);
      auto line = f.optional(4, read_line);
      t.sim_line = line.has_value();
      if (line) t.line = *line;
      return finish(f, t);
    }
  }
  return t;
}

json::Result<DeviceProfile> read_device(const json::Value& v) {
  auto record = json::Record::open(v, "struct DeviceProfile", device_keys);
  if (!record) return std::unexpected(record.error());
  json::Fields f(*record);
  DeviceProfile d;
  d.unit = f.required(0, json::read_u8);
  d.name = f.required(1, json::read_string);
  d.map_file = f.required(2, json::read_string);
  d.interval_ms = f.optional(3, json::read_u32);
  d.enabled = f.or_default(4, true, json::read_bool);
  return finish(f, d);
}

json::Result<std::vector<DeviceProfile>> read_devices(const json::Value& v) {
  auto items = json::read_sequence(v);
  if (!items) return std::unexpected(items.error());
  std::vector<DeviceProfile> devices;
  devices.reserve(items->size());
  for (const auto& item : *items) {
    auto d = read_device(item);
    if (!d) return std::unexpected(d.error());
    devices.push_back(std::move(*d));
  }
  return devices;
}

json::Result<std::string> read_notation(const json::Value& v) {
  auto index = json::read_unit_variant(v, notation_keys);
  if (!index) return std::unexpected(index.error());
  return std::string(notation_keys[*index]);
}

// ---- Writing ----------------------------------------------------------------------------------

// Objects and arrays in the file's layout: every member and element on a line of its own,
// two spaces per level, an empty container on one line.
class Layout {
 public:
  std::string out;

  void open(char bracket) {
    out.push_back(bracket);
    counts_.push_back(0);
  }
  void close(char bracket) {
    const bool empty = counts_.back() == 0;
    counts_.pop_back();
    if (!empty) newline();
    out.push_back(bracket);
  }
  void key(std::string_view name) {
    element();
    korv::append_json_string(out, name);
    out += ": ";
  }
  void element() {
    if (counts_.back()++ > 0) out.push_back(',');
    newline();
  }
  void text(std::string_view key_name, std::string_view value) {
    key(key_name);
    korv::append_json_string(out, value);
  }
  void number(std::string_view key_name, std::uint64_t value) {
    key(key_name);
    out += fmt::format("{}", value);
  }
  void flag(std::string_view key_name, bool value) {
    key(key_name);
    out += value ? "true" : "false";
  }

 private:
  std::vector<std::size_t> counts_;
  void newline() {
    out.push_back('\n');
    out.append(2 * counts_.size(), ' ');
  }
};

void write_line(Layout& w, std::string_view key, const LineSettings& line) {
  w.key(key);
  w.open('{');
  w.number("baud", line.baud);
  w.number("data_bits", line.data_bits);
  w.text("parity", parity_names[static_cast<std::size_t>(line.parity) % parity_names.size()]);
  w.number("stop_bits", line.stop_bits);
  w.close('}');
}

void write_ssh(Layout& w, const std::optional<SshProfile>& ssh) {
  if (!ssh) return;
  w.key("ssh");
  w.open('{');
  w.text("host", ssh->host);
  w.number("port", ssh->port);
  w.text("user", ssh->user);
  w.key("auth");
  w.open('{');
  if (ssh->auth.kind == SshAuth::Kind::Key) {
    w.text("method", "key");
    w.text("path", ssh->auth.path);
  } else {
    w.text("method", "password");
  }
  w.close('}');
  w.close('}');
}

void write_transport(Layout& w, const TransportProfile& t) {
  w.key("transport");
  w.open('{');
  switch (t.kind) {
    case TransportProfile::Kind::Rtu:
      w.text("type", "rtu");
      w.text("path", t.path);
      write_line(w, "line", t.line);
      w.flag("echo", t.echo);
      break;
    case TransportProfile::Kind::Tcp:
      w.text("type", "tcp");
      w.text("host", t.host);
      w.number("port", t.port);
      write_ssh(w, t.ssh);
      break;
    case TransportProfile::Kind::RtuOverTcp:
      w.text("type", "rtu_over_tcp");
      w.text("host", t.host);
      w.number("port", t.port);
      write_line(w, "line", t.line);
      write_ssh(w, t.ssh);
      break;
    case TransportProfile::Kind::Simulator:
      w.text("type", "simulator");
      w.text("map_file", t.map_file);
      w.number("unit", t.unit);
      w.text("tcp_bind", t.tcp_bind);
      w.flag("rtu", t.rtu);
      if (t.sim_line) {
        write_line(w, "line", t.line);
      } else {
        w.key("line");
        w.out += "null";
      }
      break;
  }
  w.close('}');
}

void write_profile(Layout& w, const ConnectionProfile& p) {
  w.element();
  w.open('{');
  w.text("id", p.id);
  w.text("name", p.name);
  w.text("site", p.site);
  w.text("color", p.color);
  write_transport(w, p.transport);
  w.number("timeout_ms", p.timeout_ms);
  w.number("interval_ms", p.interval_ms);
  if (p.inter_frame_us) w.number("inter_frame_us", *p.inter_frame_us);
  w.flag("live_plant", p.live_plant);
  w.flag("read_only", p.read_only);
  w.flag("readback", p.readback);
  w.flag("allow_broadcast", p.allow_broadcast);
  w.number("max_per_read", p.max_per_read);
  w.number("retries", p.retries);
  // A profile made in memory may carry no notation yet; the file always holds a readable one.
  const bool known = std::find(notation_keys.begin(), notation_keys.end(), p.notation) != notation_keys.end();
  w.text("notation", known ? std::string_view(p.notation) : notation_keys[0]);
  w.key("devices");
  w.open('[');
  for (const auto& d : p.devices) {
    w.element();
    w.open('{');
    w.number("unit", d.unit);
    w.text("name", d.name);
    w.text("map_file", d.map_file);
    if (d.interval_ms) w.number("interval_ms", *d.interval_ms);
    w.flag("enabled", d.enabled);
    w.close('}');
  }
  w.close(']');
  w.close('}');
}

}  // namespace

korv::json::Result<ConnectionProfile> read_connection_profile(const korv::json::Value& v) {
  auto record = json::Record::open(v, "struct ConnectionProfile", profile_keys);
  if (!record) return std::unexpected(record.error());
  json::Fields f(*record);
  ConnectionProfile p;
  p.id = f.required(0, json::read_string);
  p.name = f.required(1, json::read_string);
  p.site = f.required(2, json::read_string);
  p.color = f.required(3, json::read_string);
  p.transport = f.required(4, read_transport);
  p.timeout_ms = f.or_default(5, std::uint32_t{300}, json::read_u32);
  p.interval_ms = f.or_default(6, std::uint32_t{1000}, json::read_u32);
  p.inter_frame_us = f.optional(7, json::read_u32);
  p.live_plant = f.or_default(8, false, json::read_bool);
  p.read_only = f.or_default(9, false, json::read_bool);
  p.readback = f.or_default(10, true, json::read_bool);
  p.allow_broadcast = f.or_default(11, false, json::read_bool);
  p.max_per_read = f.or_default(12, std::uint16_t{64}, json::read_u16);
  p.retries = f.or_default(13, std::uint8_t{0}, json::read_u8);
  p.notation = f.or_default(14, std::string(notation_keys[0]), read_notation);
  p.devices = f.or_default(15, std::vector<DeviceProfile>{}, read_devices);
  return finish(f, std::move(p));
}

std::expected<std::vector<ConnectionProfile>, std::string> read_connections_json(std::string_view text) {
  auto tree = json::parse_tree(text, store_parse_options);
  if (!tree) return std::unexpected(tree.error().text(text));
  auto items = json::read_sequence(*tree);
  if (!items) return std::unexpected(items.error().text(text));
  std::vector<ConnectionProfile> profiles;
  profiles.reserve(items->size());
  for (const auto& item : *items) {
    auto p = read_connection_profile(item);
    if (!p) return std::unexpected(p.error().text(text));
    profiles.push_back(std::move(*p));
  }
  return profiles;
}

std::string connections_json_text(std::span<const ConnectionProfile> profiles) {
  Layout w;
  w.open('[');
  for (const auto& p : profiles) write_profile(w, p);
  w.close(']');
  return std::move(w.out);
}

std::expected<void, std::error_code> write_connections_json(const std::filesystem::path& path,
                                                            std::span<const ConnectionProfile> profiles) {
  return korv::write_text_file(path, connections_json_text(profiles));
}

}  // namespace mb::ui
