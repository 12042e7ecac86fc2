#include "store/entries.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "korv/json/limited.hpp"
#include "korv/json/tree.hpp"
#include "korv/secrets.hpp"
#include "korv/text/unicode.hpp"
#include "store/profile_json.hpp"

namespace mb::ui {
namespace {

using json = nlohmann::json;
using engine::LineSettings;
using engine::Parity;
using engine::SshAuth;
using engine::SshProfile;
using engine::TransportProfile;
using Kind = TransportProfile::Kind;

constexpr std::string_view too_deep = "nesting deeper than 64 levels";
constexpr std::array<std::string_view, 3> parity_names = {"none", "even", "odd"};
constexpr std::array<std::string_view, 2> secret_keys = {"ssh_password", "ssh_key_passphrase"};

json line_value(const LineSettings& line) {
  return json{{"baud", line.baud},
              {"data_bits", line.data_bits},
              {"parity", parity_names[static_cast<std::size_t>(line.parity) % parity_names.size()]},
              {"stop_bits", line.stop_bits}};
}

void put_ssh(json& out, const std::optional<SshProfile>& ssh) {
  if (!ssh) return;
  json auth = json::object();
  if (ssh->auth.kind == SshAuth::Kind::Key) {
    auth["method"] = "key";
    auth["path"] = ssh->auth.path;
  } else {
    auth["method"] = "password";
  }
  out["ssh"] = json{{"auth", std::move(auth)}, {"host", ssh->host}, {"port", ssh->port}, {"user", ssh->user}};
}

json transport_value(const TransportProfile& t) {
  json out = json::object();
  switch (t.kind) {
    case Kind::Rtu:
      out["type"] = "rtu";
      out["path"] = t.path;
      out["line"] = line_value(t.line);
      out["echo"] = t.echo;
      break;
    case Kind::Tcp:
      out["type"] = "tcp";
      out["host"] = t.host;
      out["port"] = t.port;
      put_ssh(out, t.ssh);
      break;
    case Kind::RtuOverTcp:
      out["type"] = "rtu_over_tcp";
      out["host"] = t.host;
      out["port"] = t.port;
      out["line"] = line_value(t.line);
      put_ssh(out, t.ssh);
      break;
    case Kind::Simulator:
      out["type"] = "simulator";
      out["map_file"] = t.map_file;
      out["unit"] = t.unit;
      out["tcp_bind"] = t.tcp_bind;
      out["rtu"] = t.rtu;
      out["line"] = t.sim_line ? line_value(t.line) : json(nullptr);
      break;
  }
  return out;
}

// The entry's label in error texts: its name trimmed, else "Connection {position + 1}".
std::string entry_label(std::size_t position, const json& value) {
  if (value.is_object()) {
    if (auto it = value.find("name"); it != value.end() && it->is_string()) {
      const std::string_view trimmed = korv::text::trim_white_space(it->get_ref<const std::string&>());
      if (!trimmed.empty()) return std::string(trimmed);
    }
  }
  return fmt::format("Connection {}", position + 1);
}

// The first check the profile fails, as its message.
std::optional<std::string> profile_fault(const ConnectionProfile& p) {
  if (korv::text::trim_white_space(p.name).empty()) return std::string("no name");
  if (p.max_per_read < 1 || p.max_per_read > 125)
    return fmt::format("{} registers per read (the protocol allows 1 to 125)", p.max_per_read);
  std::vector<std::uint8_t> seen;
  for (const auto& d : p.devices) {
    if (d.unit < 1 || d.unit > 247) return fmt::format("unit ID {} (devices use 1 to 247)", d.unit);
    if (std::find(seen.begin(), seen.end(), d.unit) != seen.end()) return fmt::format("unit ID {} appears twice", d.unit);
    seen.push_back(d.unit);
  }
  return std::nullopt;
}

}  // namespace

std::expected<nlohmann::json, std::string> parse_json_text(std::string_view text) {
  auto value = korv::json::parse_limited(text, entry_max_depth);
  if (!value) return std::unexpected(value.error().too_deep ? std::string(too_deep) : std::move(value.error().message));
  return std::move(*value);
}

nlohmann::json to_json_value(const ConnectionProfile& p) {
  // A profile made in memory may carry no notation yet; an entry always holds a readable one.
  const bool known = std::find(notation_keys.begin(), notation_keys.end(), p.notation) != notation_keys.end();
  json devices = json::array();
  for (const auto& d : p.devices) {
    json device{{"enabled", d.enabled}, {"map_file", d.map_file}, {"name", d.name}, {"unit", d.unit}};
    if (d.interval_ms) device["interval_ms"] = *d.interval_ms;
    devices.push_back(std::move(device));
  }
  json out{{"allow_broadcast", p.allow_broadcast},
           {"color", p.color},
           {"devices", std::move(devices)},
           {"id", p.id},
           {"interval_ms", p.interval_ms},
           {"live_plant", p.live_plant},
           {"max_per_read", p.max_per_read},
           {"name", p.name},
           {"notation", known ? std::string_view(p.notation) : notation_keys[0]},
           {"read_only", p.read_only},
           {"readback", p.readback},
           {"retries", p.retries},
           {"site", p.site},
           {"timeout_ms", p.timeout_ms},
           {"transport", transport_value(p.transport)}};
  if (p.inter_frame_us) out["inter_frame_us"] = *p.inter_frame_us;
  return out;
}

nlohmann::json travelling_entry(const ConnectionProfile& profile) {
  json entry = to_json_value(profile);
  entry.erase("id");
  return entry;
}

std::string entry_text(const nlohmann::json& entry) { return entry.dump(-1, ' ', false, json::error_handler_t::replace); }

EntryResult from_json_value(std::size_t position, nlohmann::json value) {
  const std::string label = entry_label(position, value);
  if (!value.is_object()) return std::unexpected(fmt::format("Entry {} is not a connection", position + 1));
  ReadEntry read;
  for (const std::string_view key : secret_keys) {
    auto it = value.find(key);
    if (it == value.end()) continue;
    if (it->is_string()) read.secrets.push_back(EntrySecret{std::string(key), std::move(it->get_ref<std::string&>())});
    value.erase(it);
  }
  value["id"] = "";
  auto tree = korv::json::from_nlohmann(value, korv::json::ParseOptions{entry_max_depth + 1, too_deep});
  value = nullptr;
  if (!tree) {
    wipe_entry_secrets(read.secrets);
    return std::unexpected(fmt::format("\"{}\" can't be read: {}", label, tree.error().message));
  }
  auto profile = read_connection_profile(*tree);
  if (!profile) {
    wipe_entry_secrets(read.secrets);
    return std::unexpected(fmt::format("\"{}\" can't be read: {}", label, profile.error().message));
  }
  if (auto fault = profile_fault(*profile)) {
    wipe_entry_secrets(read.secrets);
    return std::unexpected(fmt::format("\"{}\": {}", label, *fault));
  }
  read.profile = std::move(*profile);
  return read;
}

EntryResult parse_import_entry(std::string_view text) {
  auto value = parse_json_text(text);
  if (!value) return std::unexpected("not a connection: " + value.error());
  return from_json_value(0, std::move(*value));
}

std::vector<EntryResult> read_transfer_entries(const std::vector<nlohmann::json>& values, std::size_t first) {
  std::vector<EntryResult> out;
  out.reserve(values.size());
  for (std::size_t k = 0; k < values.size(); ++k) out.push_back(from_json_value(first + k, values[k]));
  return out;
}

std::string short_text(const LineSettings& line) {
  const char parity = line.parity == Parity::Even ? 'E' : line.parity == Parity::Odd ? 'O' : 'N';
  return fmt::format("{}{}{}", line.data_bits, parity, line.stop_bits);
}

std::string transport_summary(const ConnectionProfile& p) {
  const auto& t = p.transport;
  const std::string via = t.ssh ? " via " + t.ssh->host : std::string();
  switch (t.kind) {
    case Kind::Rtu: return fmt::format("RTU \xC2\xB7 {} \xC2\xB7 {} {}", t.path, t.line.baud, short_text(t.line));
    case Kind::Tcp: return fmt::format("TCP \xC2\xB7 {}:{}{}", t.host, t.port, via);
    case Kind::RtuOverTcp: return fmt::format("RTU over TCP \xC2\xB7 {}:{}{}", t.host, t.port, via);
    case Kind::Simulator: return fmt::format("Simulator \xC2\xB7 serves {}", t.tcp_bind);
  }
  return {};
}

std::optional<std::string> import_map_warnings(const ConnectionProfile& profile,
                                               const std::function<bool(std::string_view)>& has_map) {
  std::vector<std::string> missing;
  auto consider = [&](const std::string& file) {
    if (!file.empty() && !has_map(file)) missing.push_back(file);
  };
  for (const auto& d : profile.devices) consider(d.map_file);
  if (profile.transport.kind == Kind::Simulator) consider(profile.transport.map_file);
  std::sort(missing.begin(), missing.end());
  missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
  if (missing.empty()) return std::nullopt;
  if (missing.size() == 1) return fmt::format("Map {} is not in the maps folder", missing.front());
  return fmt::format("Maps {} are not in the maps folder", fmt::join(missing, ", "));
}

void wipe_entry_secrets(std::vector<EntrySecret>& secrets) { secrets.clear(); }

}  // namespace mb::ui
