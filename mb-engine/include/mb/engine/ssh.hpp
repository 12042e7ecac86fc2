#pragma once
// Trust on first use for SSH bastions: the known-hosts file, its pins, the host-key check and
// the decision taken after the handshake. No Asio and no libssh header here.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "mb/engine/transport.hpp"

struct ssh_key_struct;  // libssh's key

namespace mb::engine {

// Bastion label to fingerprint ("SHA256:" and 43 Base64 characters), sorted by label.
using KnownHosts = std::map<std::string, std::string>;

// "<host>:<port>", the host exactly as typed.
std::string bastion_label(const std::string& host, std::uint16_t port);

// The file's map; a missing file or folder is an empty map. Errors: "<path>: <error>" and
// "<path> is not valid: <error>".
std::expected<KnownHosts, std::string> load_known_hosts(const std::filesystem::path& path);
// The file's one layout: sorted members, two spaces of indent, no final line feed; "{}" when empty.
std::string known_hosts_text(const KnownHosts& hosts);
// Adds the label's pin unless the file already has one, under one process-wide lock. The
// file is replaced atomically; errors: "<folder>: <error>" or "<path>: <error>".
std::expected<void, std::string> pin_host_key(const std::filesystem::path& path, const std::string& label,
                                              const std::string& fingerprint);

struct HostKeyVerdict {
  enum class Kind : std::uint8_t { NotChecked = 0, Accepted = 1, Mismatch = 2, Refused = 3 };
  Kind kind = Kind::NotChecked;
  std::string fingerprint;  // Accepted
  bool is_new = false;      // Accepted: no pin yet
  std::string expected;     // Mismatch
  std::string got;          // Mismatch
  std::string reason;       // Refused

  static HostKeyVerdict accepted(std::string fp, bool is_new) {
    HostKeyVerdict v;
    v.kind = Kind::Accepted;
    v.fingerprint = std::move(fp);
    v.is_new = is_new;
    return v;
  }
  static HostKeyVerdict mismatch(std::string expected, std::string got) {
    HostKeyVerdict v;
    v.kind = Kind::Mismatch;
    v.expected = std::move(expected);
    v.got = std::move(got);
    return v;
  }
  static HostKeyVerdict refused(std::string reason) {
    HostKeyVerdict v;
    v.kind = Kind::Refused;
    v.reason = std::move(reason);
    return v;
  }
};

// The verdict of one connect attempt, handed from the check to the outcome.
struct HostKeyVerdictSlot {
  std::mutex lock;
  HostKeyVerdict verdict;
};

struct BastionHandler {
  std::filesystem::path known_hosts_path;
  std::string label;
  std::shared_ptr<HostKeyVerdictSlot> slot;
};

// "SHA256:" and the unpadded Base64 of the SHA-256 of the key's wire form; empty when libssh
// cannot hash the key.
std::string bastion_fingerprint(ssh_key_struct* key);
// Judges the presented key against the file and stores the verdict; true to go on.
bool check_bastion_host_key(const BastionHandler& handler, ssh_key_struct* key);

// What the handshake and the verdict come to: go on (after pinning a new key) or an error.
// `handshake_error` is libssh's text of a failed handshake.
std::expected<void, TransportError> host_key_outcome(const HostKeyVerdict& verdict,
                                                     const std::optional<std::string>& handshake_error,
                                                     const std::string& label, const std::string& path);

}  // namespace mb::engine
