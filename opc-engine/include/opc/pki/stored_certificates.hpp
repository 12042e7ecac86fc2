#pragma once
// The certificates the store's folders hold beside the own one: rejected server certificates
// waiting for a decision, trusted server certificates and issuer (CA) certificates, as the
// certificates panel lists them.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "opc/pki/inspect.hpp"

namespace opc {

// The certificate stores, in the order the certificates page lists them.
enum class CertificateStore : std::uint8_t { Own = 0, Rejected = 1, Trusted = 2, Issuers = 3 };

struct StoredCertificate {
  CertificateStore store = CertificateStore::Trusted;
  CertificateSummary summary;
  std::filesystem::path file;
  friend bool operator==(const StoredCertificate&, const StoredCertificate&) = default;
};

// rejected/certs, trusted/certs and issuers/certs under `root`, in that order, each folder's
// files by name; a file that is no certificate is left out.
std::vector<StoredCertificate> stored_certificates(const std::filesystem::path& root);

}  // namespace opc
