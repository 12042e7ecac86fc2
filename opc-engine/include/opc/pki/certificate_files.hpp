#pragma once
// The certificate files of a store folder (.der, .pem, .crt, .cer), read as DER.
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "opc/pki/inspect.hpp"

namespace opc {

struct CertificateFile {
  std::filesystem::path path;
  Bytes der;
};

// A folder that cannot be read gives nothing; PEM files the reader refuses are skipped.
std::vector<CertificateFile> certificate_files(const std::filesystem::path& folder);

// Saves a certificate into the store's trusted/certs under its file name and forgets it from
// the rejected folder; the error text otherwise.
std::expected<void, std::string> save_trusted_certificate(const std::filesystem::path& root,
                                                          const InspectedCertificate& certificate);

}  // namespace opc
