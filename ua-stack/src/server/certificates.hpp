#pragma once
// The server's application instance certificate in its PKI folder: the folder's layout, and the
// pair loaded from the configured files or from own/ and private/, made when missing.
#include <expected>
#include <string>

#include "ua/pki/maker.hpp"
#include "ua/server/settings.hpp"

namespace ua::server {

// Creates own/, private/ (0700), trusted/, issuers/ and rejected/ with their certs and crl.
std::expected<void, std::string> prepare_pki_folder(const std::filesystem::path& pki);

// The configured pair (DER or PEM, PKCS#8), also when expired; else own/cert.der and
// private/key.pem, made from the application name, URI and the discovery URL's host when they
// are missing and creation is on.
std::expected<CertificateAndKey, std::string> load_own_certificate(const ServerSettings& settings,
                                                                   const std::string& discovery_host);

}  // namespace ua::server
