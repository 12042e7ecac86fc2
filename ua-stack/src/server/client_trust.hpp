#pragma once
// Whether a client's application certificate is trusted: by trusted/certs, or by the setting
// that trusts unknown certificates; a refused one is filed under rejected/certs.
#include <filesystem>
#include <optional>

#include "ua/pki/certificate.hpp"
#include "ua/types/error.hpp"

namespace ua::server {

class ClientTrust {
 public:
  ClientTrust(std::filesystem::path pki, bool trust_unknown) : pki_(std::move(pki)), trust_unknown_(trust_unknown) {}
  // Nothing when trusted; Bad_CertificateUntrusted, after filing it, when not.
  std::optional<Error> check(const Certificate& certificate) const;
  std::filesystem::path rejected_path(const Certificate& certificate) const;

 private:
  std::filesystem::path pki_;
  bool trust_unknown_;
};

}  // namespace ua::server
