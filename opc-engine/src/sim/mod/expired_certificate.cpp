// The expired certificate: the stack's certificate maker with fixed dates in 2020, both written
// as GeneralizedTime, and a cell that keeps the first result for the life of the process.
#include <openssl/crypto.h>

#include <chrono>

#include "opc/engine/sim/expired_certificate.hpp"
#include "ua/pki/maker.hpp"

namespace opc::sim {

namespace {

std::chrono::system_clock::time_point unix_seconds(std::int64_t s) {
  return std::chrono::system_clock::time_point(std::chrono::seconds(s));
}

}  // namespace

std::expected<ExpiredCertificate, std::string> make_expired_certificate() {
  ua::CertificateRequest request;
  request.key_bits = 2048;
  request.common_name = "Korvel simulator (expired)";
  request.organization = "Korvel";
  request.application_uri = "urn:korvel:simulator";
  request.hosts = {"localhost", "127.0.0.1", "::1"};
  request.validity_days = 1;
  request.not_before = unix_seconds(1577836800);  // 2020-01-01 00:00:00 UTC
  request.not_after = unix_seconds(1577923200);   // 2020-01-02 00:00:00 UTC
  auto made = ua::make_self_signed_certificate(request);
  if (!made) return std::unexpected(made.error().detail);
  std::string key = made->key.pem();
  // The working copy of the key is zeroed on every way out, the failures included.
  struct Cleanse {
    std::string& text;
    ~Cleanse() { OPENSSL_cleanse(text.data(), text.size()); }
  } cleanse{key};
  if (key.empty()) return std::unexpected(std::string("the expired certificate's key cannot be encoded: no PEM text"));
  const auto& der = made->certificate.der();
  if (der.empty()) return std::unexpected(std::string("the expired certificate cannot be encoded"));
  ExpiredCertificate out;
  out.certificate_pem = ua::pem_text("CERTIFICATE", der);
  if (out.certificate_pem.empty())
    return std::unexpected(std::string("the expired certificate cannot be written as PEM: no PEM text"));
  out.key_pem = key;
  return out;
}

const std::expected<ExpiredCertificate, std::string>& expired_certificate() {
  // Concurrent first calls wait for the one generation (static initialisation is guarded).
  static const std::expected<ExpiredCertificate, std::string> cell = make_expired_certificate();
  return cell;
}

}  // namespace opc::sim
