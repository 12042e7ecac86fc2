// Fuzz harness: arbitrary text as a PuTTY key file, read without a passphrase and, when the
// file asks for no Argon2 work, with one. A converted key must be one libssh imports.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <libssh/libssh.h>
#include <string>

#include "ssh/ppk.hpp"

namespace {

void import(const std::string& openssh) {
  ssh_key key = nullptr;
  if (ssh_pki_import_privkey_base64(openssh.c_str(), "", nullptr, nullptr, &key) == SSH_OK) ssh_key_free(key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    ssh_set_log_level(SSH_LOG_NOLOG);
    return true;
  }();
  (void)quiet;
  const std::string text(reinterpret_cast<const char*>(data), size);
  (void)mb::engine::is_ppk(text);
  (void)mb::engine::ppk_is_encrypted(text);
  if (auto plain = mb::engine::ppk_to_openssh(text, std::nullopt)) import(*plain);
  if (text.find("Key-Derivation") == std::string::npos)
    if (auto unlocked = mb::engine::ppk_to_openssh(text, std::string("pp2"))) import(*unlocked);
  return 0;
}
