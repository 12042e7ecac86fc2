#pragma once
// Private keys of SSH logins: the path's "~/" and the loader that decides from the file
// itself whether a passphrase is needed.
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "mb/engine/transport.hpp"

struct ssh_key_struct;

namespace mb::engine {

struct SshKeyFree {
  void operator()(ssh_key_struct* key) const;
};
using SshKey = std::unique_ptr<ssh_key_struct, SshKeyFree>;

// "~/rest" becomes "$HOME/rest" when HOME is set and not empty; anything else is kept.
std::string expand_key_path(const std::string& path);

// Reads and decodes the key file (OpenSSH, PEM PKCS#1, PKCS#8 and SEC1, PuTTY 2 and 3). Errors
// carry the hint "Key file: <expanded path>". May take a second of CPU: call it off the
// engine thread.
std::expected<SshKey, TransportError> load_private_key(const std::string& path,
                                                      const std::optional<std::string>& passphrase);

}  // namespace mb::engine
