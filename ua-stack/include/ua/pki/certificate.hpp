#pragma once
// X.509 certificates as the stack reads them: from DER or PEM, their common name, RSA key size
// and SHA-1 thumbprint, signature checks with their key, chains split into leaf and issuers,
// and the file names of a PKI folder's trusted and rejected certificates.
#include <openssl/types.h>

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ua/types/error.hpp"

namespace ua {

class Certificate {
 public:
  // Exactly one DER certificate; "not a DER certificate: it ends at byte N" otherwise, N being
  // where its outer length says it ends.
  static std::expected<Certificate, Error> from_der(std::span<const std::uint8_t> der);
  // The first "CERTIFICATE" block of PEM text.
  static std::expected<Certificate, Error> from_pem(std::string_view text);

  const std::vector<std::uint8_t>& der() const { return der_; }
  // The first commonName attribute of the subject, empty when there is none.
  std::string common_name() const;
  // The RSA key size in bits, 0 when the key is not RSA.
  int key_bits() const;
  std::array<std::uint8_t, 20> thumbprint() const;
  // The SHA-1 thumbprint in lower-case hex.
  std::string thumbprint_hex() const;
  // Whether `signature` is an RSA PKCS#1 v1.5 signature of `data` by this certificate's key.
  bool verify(std::span<const std::uint8_t> data, std::span<const std::uint8_t> signature, bool sha256) const;

  X509* x509() const { return x509_.get(); }
  // The public key, owned by the certificate.
  EVP_PKEY* public_key() const { return key_.get(); }
  bool operator==(const Certificate& o) const { return der_ == o.der_; }

 private:
  std::vector<std::uint8_t> der_;
  std::shared_ptr<X509> x509_;
  std::shared_ptr<EVP_PKEY> key_;
};

// A certificate file: DER for ".der", PEM for ".pem" (any other extension: DER, then PEM).
std::expected<Certificate, Error> load_certificate_file(const std::filesystem::path& path);

// A received certificate field: the leaf, found by its outer DER length, then its issuers.
struct CertificateChain {
  Certificate leaf;
  std::vector<Certificate> issuers;
};
std::expected<CertificateChain, Error> split_chain(std::span<const std::uint8_t> der);

// Where a caller places a trusted certificate in a PKI folder: trusted/<SHA-1 hex>.der.
std::filesystem::path trusted_certificate_path(const std::filesystem::path& pki_folder,
                                               std::span<const std::uint8_t> der);
// Where the stack files a certificate it did not trust: rejected/<SHA-1 hex>.der.
std::filesystem::path rejected_certificate_path(const std::filesystem::path& pki_folder,
                                                std::span<const std::uint8_t> der);

}  // namespace ua
