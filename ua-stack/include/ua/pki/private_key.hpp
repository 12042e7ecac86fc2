#pragma once
// An RSA private key read from PEM text (PKCS#8 "PRIVATE KEY" or PKCS#1 "RSA PRIVATE KEY"),
// released through OpenSSL, which wipes its numbers; the text read is wiped too.
#include <openssl/types.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "ua/pki/certificate.hpp"
#include "ua/types/error.hpp"

namespace ua {

class PrivateKey {
 public:
  // "no RSA private key in the text" when the text holds none (or an encrypted one).
  static std::expected<PrivateKey, Error> from_pem(std::string_view text);
  // Takes ownership of an RSA key.
  static PrivateKey adopt(EVP_PKEY* key);

  int bits() const;
  // Whether this key is the private half of the certificate's public key.
  bool belongs_to(const Certificate& certificate) const;
  // PKCS#8 PEM text ("PRIVATE KEY"), unencrypted; the caller keeps it away from logs.
  std::string pem() const;
  EVP_PKEY* key() const { return key_.get(); }

 private:
  std::shared_ptr<EVP_PKEY> key_;
};

std::expected<PrivateKey, Error> load_private_key_file(const std::filesystem::path& path);

// PEM text of DER bytes under a label ("CERTIFICATE", "PRIVATE KEY").
std::string pem_text(std::string_view label, std::span<const std::uint8_t> der);

}  // namespace ua
