// The known-hosts file of SSH bastions: reading, the one written layout, pinning under the
// process-wide lock, the host-key check and the decision after the handshake.
#include <fmt/format.h>
#include <libssh/libssh.h>
#include <nlohmann/json.hpp>

#include "korv/base64.hpp"
#include "korv/log.hpp"
#include "korv/read_file.hpp"
#include "korv/write_file.hpp"
#include "mb/engine/ssh.hpp"

namespace mb::engine {

namespace {

std::mutex& pin_lock() {
  static std::mutex m;
  return m;
}

std::string json_string(const std::string& s) {
  return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// "an array", "a number", "null": what a JSON value is, as the reasons below name it.
std::string value_kind(const nlohmann::json& v) {
  if (v.is_null()) return "null";
  const std::string name = v.type_name();
  const bool vowel = name.find_first_of("aeiou") == 0;
  return (vowel ? "an " : "a ") + name;
}

bool is_certificate(enum ssh_keytypes_e type) {
  switch (type) {
    case SSH_KEYTYPE_DSS_CERT01:
    case SSH_KEYTYPE_RSA_CERT01:
    case SSH_KEYTYPE_ECDSA_P256_CERT01:
    case SSH_KEYTYPE_ECDSA_P384_CERT01:
    case SSH_KEYTYPE_ECDSA_P521_CERT01:
    case SSH_KEYTYPE_ED25519_CERT01:
    case SSH_KEYTYPE_SK_ECDSA_CERT01:
    case SSH_KEYTYPE_SK_ED25519_CERT01: return true;
    default: return false;
  }
}

void store(const BastionHandler& h, HostKeyVerdict v) {
  std::lock_guard lock(h.slot->lock);
  h.slot->verdict = std::move(v);
}

}  // namespace

std::string bastion_label(const std::string& host, std::uint16_t port) { return fmt::format("{}:{}", host, port); }

std::expected<KnownHosts, std::string> load_known_hosts(const std::filesystem::path& path) {
  // Read as every configuration file is: a named pipe or a device at the path is refused, not
  // waited on, as the check runs on the thread that carries the connections.
  auto read = korv::read_whole_file(path);
  if (!read) {
    std::error_code ec;
    if (std::filesystem::status(path, ec).type() == std::filesystem::file_type::not_found) return KnownHosts{};
    return std::unexpected(std::move(read.error()));
  }
  const std::string& text = *read;
  auto invalid = [&](const std::string& why) { return std::unexpected(fmt::format("{} is not valid: {}", path.string(), why)); };
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return invalid(e.what());
  }
  if (!doc.is_object()) return invalid(fmt::format("the file holds {}, not an object", value_kind(doc)));
  KnownHosts hosts;
  for (auto& [label, value] : doc.items()) {
    if (!value.is_string()) return invalid(fmt::format("the value of {} is {}, not a string", json_string(label), value_kind(value)));
    hosts[label] = value.get<std::string>();
  }
  return hosts;
}

std::string known_hosts_text(const KnownHosts& hosts) {
  if (hosts.empty()) return "{}";
  std::string out = "{";
  bool first = true;
  for (const auto& [label, fp] : hosts) {
    out += first ? "\n" : ",\n";
    first = false;
    out += "  " + json_string(label) + ": " + json_string(fp);
  }
  out += "\n}";
  return out;
}

std::expected<void, std::string> pin_host_key(const std::filesystem::path& path, const std::string& label,
                                              const std::string& fingerprint) {
  std::lock_guard lock(pin_lock());
  auto hosts = load_known_hosts(path);
  if (!hosts) return std::unexpected(hosts.error());
  if (hosts->contains(label)) return {};
  (*hosts)[label] = fingerprint;
  const auto folder = path.parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return std::unexpected(fmt::format("{}: {}", folder.string(), ec.message()));
  }
  korv::WriteOptions opts;
  opts.create_parents = false;
  auto written = korv::write_text_file(path, known_hosts_text(*hosts), opts);
  if (!written) return std::unexpected(fmt::format("{}: {}", path.string(), written.error().message()));
  korv::log_info("korvel::modbus::ssh", fmt::format("pinned the SSH host key of {}: {}", label, fingerprint));
  return {};
}

std::string bastion_fingerprint(ssh_key_struct* key) {
  unsigned char* hash = nullptr;
  std::size_t len = 0;
  if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &len) != 0 || !hash) return {};
  std::string b64 = korv::base64_encode(std::string_view(reinterpret_cast<const char*>(hash), len));
  ssh_clean_pubkey_hash(&hash);
  while (!b64.empty() && b64.back() == '=') b64.pop_back();
  return "SHA256:" + b64;
}

bool check_bastion_host_key(const BastionHandler& handler, ssh_key_struct* key) {
  if (!key) {
    store(handler, HostKeyVerdict::refused("the bastion sent no host key"));
    return false;
  }
  if (is_certificate(ssh_key_type(key))) {
    store(handler, HostKeyVerdict::refused("the bastion sent a host certificate"));
    return false;
  }
  std::string fp = bastion_fingerprint(key);
  if (fp.empty()) {
    store(handler, HostKeyVerdict::refused("the host key could not be hashed"));
    return false;
  }
  auto hosts = load_known_hosts(handler.known_hosts_path);
  if (!hosts) {
    store(handler, HostKeyVerdict::refused(hosts.error()));
    return false;
  }
  auto it = hosts->find(handler.label);
  if (it == hosts->end()) {
    store(handler, HostKeyVerdict::accepted(std::move(fp), true));
    return true;
  }
  if (it->second == fp) {
    store(handler, HostKeyVerdict::accepted(std::move(fp), false));
    return true;
  }
  store(handler, HostKeyVerdict::mismatch(it->second, std::move(fp)));
  return false;
}

std::expected<void, TransportError> host_key_outcome(const HostKeyVerdict& verdict,
                                                     const std::optional<std::string>& handshake_error,
                                                     const std::string& label, const std::string& path) {
  using K = HostKeyVerdict::Kind;
  if (verdict.kind == K::Mismatch)
    return std::unexpected(TransportError{
        fmt::format("SSH host key mismatch for {}: expected {}, got {}", label, verdict.expected, verdict.got),
        fmt::format("The bastion was reconfigured, or someone is intercepting the connection. Remove its entry from {} "
                    "only if you're sure the change is legitimate.",
                    path),
        FailureKind::HostKeyChanged});
  if (verdict.kind == K::Refused)
    return std::unexpected(TransportError{fmt::format("SSH {}: host key refused: {}", label, verdict.reason), std::nullopt});
  if (handshake_error)
    return std::unexpected(TransportError{fmt::format("SSH {}: {}", label, *handshake_error), std::nullopt});
  if (verdict.kind == K::NotChecked)
    return std::unexpected(
        TransportError{fmt::format("SSH {}: the bastion's host key was never checked", label), std::nullopt});
  if (verdict.is_new) {
    if (auto pinned = pin_host_key(path, label, verdict.fingerprint); !pinned)
      return std::unexpected(
          TransportError{fmt::format("SSH {}: could not pin the host key: {}", label, pinned.error()), std::nullopt});
  }
  return {};
}

}  // namespace mb::engine
