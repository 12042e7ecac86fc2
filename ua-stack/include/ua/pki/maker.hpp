#pragma once
// Self-signed application instance certificates: a fresh RSA key, SHA-256, the subject and the
// subjectAltName (application URI, then hosts) an OPC UA peer checks.
#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "ua/pki/certificate.hpp"
#include "ua/pki/private_key.hpp"

namespace ua {

struct CertificateRequest {
  int key_bits = 2048;
  std::string common_name;
  std::string organization;         // O, left out when empty
  std::string organizational_unit;  // OU, left out when empty
  std::string country;              // C, left out when empty
  std::string state;                // ST, left out when empty
  std::string application_uri;      // the first subjectAltName entry
  // Each an iPAddress when it reads as an IPv4 or IPv6 address, else a dNSName.
  std::vector<std::string> hosts;
  int validity_days = 365;
  // When both are given they replace the validity in days, written as GeneralizedTime.
  std::optional<std::chrono::system_clock::time_point> not_before, not_after;
};

struct CertificateAndKey {
  Certificate certificate;
  PrivateKey key;
};

// A 16-byte random positive serial; KeyUsage digitalSignature, nonRepudiation, keyEncipherment,
// dataEncipherment, keyCertSign; ExtendedKeyUsage serverAuth, clientAuth; CA false; subject and
// authority key identifiers.
std::expected<CertificateAndKey, Error> make_self_signed_certificate(const CertificateRequest& request);

}  // namespace ua
