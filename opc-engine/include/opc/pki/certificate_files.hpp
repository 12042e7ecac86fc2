#pragma once
// The certificate files of a store folder (.der, .pem, .crt, .cer), read as DER.
#include <filesystem>
#include <vector>

#include "opc/pki/inspect.hpp"

namespace opc {

struct CertificateFile {
  std::filesystem::path path;
  Bytes der;
};

// A folder that cannot be read gives nothing; PEM files the reader refuses are skipped.
std::vector<CertificateFile> certificate_files(const std::filesystem::path& folder);

}  // namespace opc
