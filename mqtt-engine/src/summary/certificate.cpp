// Descriptions of DER certificates: RFC 4514 names, SHA-256 fingerprint and validity.
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <fmt/format.h>

#include "mqtt/engine/summary.hpp"

namespace mqtt::engine {
namespace {

// Turns one DER certificate into display fields. The bytes are copied and hashed first, without
// parsing, so both are kept even when the input does not decode as X.509. Names and validity
// follow only from a parse that used up the whole input, and otherwise keep their defaults.
std::string name_text(const X509_NAME* name) {
  BIO* bio = BIO_new(BIO_s_mem());
  if (!bio) return {};
  std::string out;
  if (X509_NAME_print_ex(bio, name, 0, XN_FLAG_RFC2253) >= 0) {
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    if (n > 0) out.assign(data, static_cast<std::size_t>(n));
  }
  BIO_free(bio);
  return out;
}

// Milliseconds since the Unix epoch; 0 stands for a missing or unreadable time. timegm reads the
// fields as UTC, where mktime would apply the local zone.
std::int64_t time_ms(const ASN1_TIME* t) {
  struct tm tm {};
  if (!t || ASN1_TIME_to_tm(t, &tm) != 1) return 0;
  return static_cast<std::int64_t>(timegm(&tm)) * 1000;
}

}  // namespace

CertificateInfo certificate_fingerprint_text(ByteView der) {
  CertificateInfo info;
  info.der.assign(der.begin(), der.end());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(der.data(), der.size(), digest, &length, EVP_sha256(), nullptr) == 1) {
    for (unsigned int i = 0; i < length; ++i) {
      if (i) info.sha256_fingerprint += ':';
      info.sha256_fingerprint += fmt::format("{:02X}", digest[i]);
    }
  }
  const unsigned char* p = der.data();
  X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  if (!cert) return info;
  // d2i_X509 moves p past what it decoded, so bytes trailing the certificate leave names and times
  // unset.
  if (p == der.data() + der.size()) {
    info.subject = name_text(X509_get_subject_name(cert));
    info.issuer = name_text(X509_get_issuer_name(cert));
    info.not_before_ms = time_ms(X509_get0_notBefore(cert));
    info.not_after_ms = time_ms(X509_get0_notAfter(cert));
  }
  X509_free(cert);
  return info;
}

}  // namespace mqtt::engine
