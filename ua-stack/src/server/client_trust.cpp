/*
 * Decides whether a client's certificate is accepted, comparing it with each file in trusted/certs
 * unless unknown ones are trusted. The folder is read anew on every check, so a certificate moved
 * there counts from the next check on.
 */
#include "server/client_trust.hpp"

#include "korv/log.hpp"
#include "korv/write_file.hpp"

namespace ua::server {

namespace fs = std::filesystem;

fs::path ClientTrust::rejected_path(const Certificate& certificate) const {
  return pki_ / "rejected" / "certs" / (certificate.thumbprint_hex() + ".der");
}

std::optional<Error> ClientTrust::check(const Certificate& certificate) const {
  if (trust_unknown_) return std::nullopt;
  std::error_code ec;
  // A folder that cannot be opened gives an empty loop, and a file that does not load is skipped;
  // both lead towards refusal.
  for (const auto& entry : fs::directory_iterator(pki_ / "trusted" / "certs", ec)) {
    auto trusted = load_certificate_file(entry.path());
    if (trusted && *trusted == certificate) return std::nullopt;
  }
  const auto& der = certificate.der();
  const auto path = rejected_path(certificate);
  // Failing to file the certificate is only logged: the client gets the same refusal.
  if (auto w = korv::write_text_file(path, std::string_view(reinterpret_cast<const char*>(der.data()), der.size()),
                                     korv::WriteOptions{.mode = 0600});
      !w)
    korv::log_warn("ua.server", "a rejected client certificate cannot be filed",
                   {{"path", path.string()}, {"error", w.error().message()}});
  return Error{status::BadCertificateUntrusted,
               "the client certificate " + certificate.thumbprint_hex() + " is not trusted"};
}

}  // namespace ua::server
