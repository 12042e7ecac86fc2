#pragma once
// PuTTY private key files (formats 2 and 3), checked and converted in memory to the OpenSSH
// private-key form that libssh imports.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace mb::engine {

// Whether the text is a PuTTY key file.
bool is_ppk(std::string_view text);
// Whether the file says it is encrypted (its "Encryption:" line names a cipher).
bool ppk_is_encrypted(std::string_view text);

// The key as an unencrypted OpenSSH private key text, or an error text. Errors say
// "encrypted" when a passphrase is needed and none was given, and "decrypt" when the
// passphrase is wrong (the MAC of an encrypted file does not match). Every buffer that held
// key material or the passphrase is wiped; the caller wipes the returned text.
std::expected<std::string, std::string> ppk_to_openssh(std::string_view text, const std::optional<std::string>& passphrase);

}  // namespace mb::engine
