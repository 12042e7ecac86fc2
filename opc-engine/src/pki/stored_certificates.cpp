// Listing the rejected, trusted and issuer certificates of a store.
#include "opc/pki/stored_certificates.hpp"

#include <algorithm>

#include "opc/pki/certificate_files.hpp"
#include "opc/pki/pki_store.hpp"

namespace opc {

// Lists the certificates of the rejected, trusted and issuers folders, in that order and sorted by
// path within each, since the order of a directory listing is not something to rely on. The
// folders are read afresh on each call.
std::vector<StoredCertificate> stored_certificates(const std::filesystem::path& root) {
  std::vector<StoredCertificate> out;
  const std::pair<CertificateStore, std::filesystem::path> folders[] = {
      {CertificateStore::Rejected, rejected_certs_dir(root)},
      {CertificateStore::Trusted, trusted_certs_dir(root)},
      {CertificateStore::Issuers, issuers_certs_dir(root)}};
  for (const auto& [store, folder] : folders) {
    std::vector<CertificateFile> files = certificate_files(folder);
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    for (CertificateFile& f : files) {
      auto inspected = inspect_certificate(f.der);
      // A file that does not parse as a certificate is left out without ending the listing.
      if (!inspected) continue;
      out.push_back({store, inspected->summary(), std::move(f.path)});
    }
  }
  return out;
}

}  // namespace opc
