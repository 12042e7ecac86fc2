/*
 * Lays out the PKI folder and yields the server's own certificate with its private key. A pair
 * named in the settings wins and is only read; otherwise the pair under own/ and private/ is used,
 * and a self-signed one is made and stored there if the settings allow it. A loaded pair is handed
 * out only after the key is found to belong to the certificate. prepare_pki_folder makes the
 * folders that a new pair is written into.
 */
#include "server/certificates.hpp"

#include <sys/stat.h>

#include <cstring>

#include "korv/write_file.hpp"

namespace ua::server {

namespace fs = std::filesystem;

std::expected<void, std::string> prepare_pki_folder(const fs::path& pki) {
  std::error_code ec;
  for (const char* sub : {"own", "trusted/certs", "trusted/crl", "issuers/certs", "issuers/crl", "rejected/certs"}) {
    // A folder that is already there is no error, so this can run again on a filled PKI folder and
    // keeps its contents.
    fs::create_directories(pki / sub, ec);
    if (ec) return std::unexpected("the PKI folder `" + (pki / sub).string() + "` cannot be made: " + ec.message());
  }
  fs::create_directories(pki / "private", ec);
  if (ec) return std::unexpected("the PKI folder `" + (pki / "private").string() + "` cannot be made: " + ec.message());
  // The mode is set on every call, also on folders that existed before, so a wider mode does not
  // stay. `rejected` exists by now as the parent of `rejected/certs`.
  for (const char* sub : {"private", "rejected"})
    if (::chmod((pki / sub).c_str(), 0700) != 0)
      return std::unexpected("the folder `" + (pki / sub).string() + "` cannot be made private: " +
                             std::strerror(errno));
  return {};
}

namespace {
// With the PKI folder /srv/pki, own/a.der becomes /srv/pki/own/a.der, while /etc/a.der stays as it
// is.
fs::path in_pki(const ServerSettings& s, const fs::path& p) { return p.is_absolute() ? p : s.pki_folder / p; }
}  // namespace

std::expected<CertificateAndKey, std::string> load_own_certificate(const ServerSettings& settings,
                                                                   const std::string& discovery_host) {
  if (settings.certificate_path || settings.private_key_path) {
    // One path without the other is an error; it does not fall back to the stored pair.
    if (!settings.certificate_path || !settings.private_key_path)
      return std::unexpected(std::string("the server certificate and its private key must be given together"));
    auto cert = load_certificate_file(in_pki(settings, *settings.certificate_path));
    if (!cert)
      return std::unexpected("the certificate `" + settings.certificate_path->string() + "` cannot be read: " +
                             cert.error().detail);
    auto key = load_private_key_file(in_pki(settings, *settings.private_key_path));
    if (!key)
      return std::unexpected("the private key `" + settings.private_key_path->string() + "` cannot be read: " +
                             key.error().detail);
    if (!key->belongs_to(*cert))
      return std::unexpected("the private key `" + settings.private_key_path->string() +
                             "` does not belong to the certificate `" + settings.certificate_path->string() + "`");
    return CertificateAndKey{std::move(*cert), std::move(*key)};
  }
  const fs::path cert_path = settings.pki_folder / "own" / "cert.der";
  const fs::path key_path = settings.pki_folder / "private" / "key.pem";
  std::error_code ec;
  // A failed lookup counts as a missing file, since `ec` is not looked at. Once both files exist,
  // one that cannot be loaded ends in an error and is not replaced.
  if (fs::exists(cert_path, ec) && fs::exists(key_path, ec)) {
    auto cert = load_certificate_file(cert_path);
    if (!cert) return std::unexpected("the certificate `own/cert.der` cannot be read: " + cert.error().detail);
    auto key = load_private_key_file(key_path);
    if (!key) return std::unexpected("the private key `private/key.pem` cannot be read: " + key.error().detail);
    if (key->belongs_to(*cert)) return CertificateAndKey{std::move(*cert), std::move(*key)};
    // With creation on, a pair that does not match falls through, and both files are written anew
    // below.
    if (!settings.create_own_certificate)
      return std::unexpected(std::string("the private key `private/key.pem` does not belong to `own/cert.der`"));
  } else if (!settings.create_own_certificate) {
    return std::unexpected(std::string("the server has no certificate in `own/cert.der` and may not make one"));
  }
  CertificateRequest request;
  request.common_name = settings.application_name;
  request.application_uri = settings.application_uri;
  if (!discovery_host.empty()) request.hosts.push_back(discovery_host);
  request.validity_days = 3650;
  auto made = make_self_signed_certificate(request);
  if (!made) return std::unexpected("the server certificate cannot be made: " + made.error().detail);
  const auto& der = made->certificate.der();
  if (auto w = korv::write_text_file(cert_path, std::string_view(reinterpret_cast<const char*>(der.data()), der.size()));
      !w)
    return std::unexpected("the certificate `own/cert.der` cannot be written: " + w.error().message());
  std::string pem = made->key.pem();
  auto w = korv::write_text_file(key_path, pem, korv::WriteOptions{.mode = 0600});
  // The text is overwritten before the result is looked at, so the failure return passes through
  // this step too.
  std::fill(pem.begin(), pem.end(), '\0');
  if (!w) return std::unexpected("the private key `private/key.pem` cannot be written: " + w.error().message());
  ::chmod(key_path.c_str(), 0600);
  return std::move(*made);
}

}  // namespace ua::server
