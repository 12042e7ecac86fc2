#pragma once
// AES-CBC decryption with PKCS#7 pad removal, shared by both encrypted key forms.
#include <cstdint>
#include <optional>

#include "opc/userkey/user_key.hpp"

namespace opc::userkey {

// The plaintext, or nothing for an empty or ragged ciphertext or bad pad bytes. `key` is 16, 24
// or 32 bytes; `iv` 16.
std::optional<SecretBytes> aes_cbc_decrypt(const SecretBytes& key, const std::uint8_t* iv, const std::uint8_t* data,
                                           std::size_t size);

}  // namespace opc::userkey
