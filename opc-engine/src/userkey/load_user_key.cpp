// The unencrypted PEM text of the user's private key: the first key block of the file, passed on
// as it stands or decrypted with the passphrase.
#include "opc/userkey/user_key.hpp"

namespace opc {

std::expected<std::string, UserKeyError> load_user_key(std::string_view text, std::optional<std::string_view> passphrase,
                                                       const UserKeyLimits& limits) {
  std::optional<PemBlock> chosen;
  for (const std::string_view label : {"ENCRYPTED PRIVATE KEY", "PRIVATE KEY", "RSA PRIVATE KEY"}) {
    auto block = find_pem_block(text, label);
    if (block && (!chosen || block->start < chosen->start)) chosen = std::move(block);
  }
  if (!chosen) return std::unexpected(UserKeyError{UserKeyErrorKind::NoPemKey, {}});
  if (chosen->label == "ENCRYPTED PRIVATE KEY") return decrypt_pbes2(*chosen, passphrase, limits);
  if (chosen->label == "RSA PRIVATE KEY" && chosen->dek_info) return decrypt_traditional(*chosen, passphrase);
  if (chosen->dek_info) return std::unexpected(UserKeyError{UserKeyErrorKind::NoPemKey, {}});
  return chosen->block;
}

}  // namespace opc
