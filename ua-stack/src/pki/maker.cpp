/*
 * Makes an RSA key and a self-signed X.509 v3 certificate for it from a request. The steps depend
 * on their order: the public key goes in before the extensions, since the key identifiers are
 * derived from it, and signing comes last because it covers the rest. The result is encoded to DER
 * and read back through Certificate::from_der, so it passes the same check as a loaded one.
 */
#include "ua/pki/maker.hpp"

#include <arpa/inet.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>

#include "crypto/crypto.hpp"

namespace ua {

namespace {

Error failed(std::string what) {
  return Error{status::BadCertificateInvalid, "the certificate cannot be made: " + what + " " + openssl_error_text()};
}

bool add_name(X509_NAME* name, const char* field, const std::string& value) {
  // An empty field is left out of the subject and counts as success.
  if (value.empty()) return true;
  return X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(value.data()),
                                    static_cast<int>(value.size()), -1, 0) == 1;
}

bool add_extension(X509* x, X509V3_CTX* ctx, int nid, const char* value) {
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value);
  const bool ok = ext && X509_add_ext(x, ext, -1) == 1;
  // X509_add_ext stores a copy, so the extension is freed in either case.
  X509_EXTENSION_free(ext);
  return ok;
}

// An address literal becomes its raw bytes and anything else a DNS name: "::1" gives 16 bytes,
// while "localhost" stays text with `len` 0.
GENERAL_NAME* host_name(const std::string& host) {
  unsigned char addr[16];
  int len = 0;
  if (inet_pton(AF_INET, host.c_str(), addr) == 1) len = 4;
  else if (inet_pton(AF_INET6, host.c_str(), addr) == 1) len = 16;
  GENERAL_NAME* g = GENERAL_NAME_new();
  if (!g) return nullptr;
  ASN1_STRING* s = ASN1_STRING_type_new(len ? V_ASN1_OCTET_STRING : V_ASN1_IA5STRING);
  if (!s || ASN1_STRING_set(s, len ? static_cast<const void*>(addr) : host.data(),
                            len ? len : static_cast<int>(host.size())) != 1) {
    ASN1_STRING_free(s);
    GENERAL_NAME_free(g);
    return nullptr;
  }
  // `g` takes over `s` here, so from now on only `g` is freed.
  GENERAL_NAME_set0_value(g, len ? GEN_IPADD : GEN_DNS, s);
  return g;
}

// The list owns the names pushed into it, and the one pop_free at the end releases them on success
// and failure alike. A URI name that is not pushed is freed on the spot. With no URI and no hosts,
// no extension is written.
bool add_alt_names(X509* x, const CertificateRequest& r) {
  GENERAL_NAMES* names = sk_GENERAL_NAME_new_null();
  bool ok = names != nullptr;
  if (ok && !r.application_uri.empty()) {
    GENERAL_NAME* g = GENERAL_NAME_new();
    ASN1_IA5STRING* s = ASN1_IA5STRING_new();
    ok = g && s && ASN1_STRING_set(s, r.application_uri.data(), static_cast<int>(r.application_uri.size())) == 1;
    if (ok) {
      GENERAL_NAME_set0_value(g, GEN_URI, s);
      sk_GENERAL_NAME_push(names, g);
    } else {
      ASN1_IA5STRING_free(s);
      GENERAL_NAME_free(g);
    }
  }
  for (const auto& host : r.hosts) {
    if (!ok) break;
    GENERAL_NAME* g = host_name(host);
    ok = g != nullptr;
    if (ok) sk_GENERAL_NAME_push(names, g);
  }
  ok = ok && (sk_GENERAL_NAME_num(names) == 0 || X509_add1_ext_i2d(x, NID_subject_alt_name, names, 0, 0) == 1);
  sk_GENERAL_NAME_pop_free(names, GENERAL_NAME_free);
  return ok;
}

bool set_generalized(X509* x, std::chrono::system_clock::time_point from, std::chrono::system_clock::time_point to) {
  ASN1_GENERALIZEDTIME* a = ASN1_GENERALIZEDTIME_set(nullptr, std::chrono::system_clock::to_time_t(from));
  ASN1_GENERALIZEDTIME* b = ASN1_GENERALIZEDTIME_set(nullptr, std::chrono::system_clock::to_time_t(to));
  // The set1 calls copy the times, so both are freed below whatever the outcome.
  const bool ok = a && b && X509_set1_notBefore(x, a) == 1 && X509_set1_notAfter(x, b) == 1;
  ASN1_GENERALIZEDTIME_free(a);
  ASN1_GENERALIZEDTIME_free(b);
  return ok;
}

bool set_serial(X509* x) {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return false;
  // For example 0x80 becomes 0x01 and 0xFF becomes 0x7F. A leading zero byte would be dropped from
  // the DER integer.
  bytes[0] = static_cast<unsigned char>((bytes[0] & 0x7F) | 0x01);  // positive, and all 16 bytes kept
  BIGNUM* bn = BN_bin2bn(bytes, sizeof bytes, nullptr);
  ASN1_INTEGER* serial = bn ? BN_to_ASN1_INTEGER(bn, nullptr) : nullptr;
  const bool ok = serial && X509_set_serialNumber(x, serial) == 1;
  ASN1_INTEGER_free(serial);
  BN_free(bn);
  return ok;
}

}  // namespace

std::expected<CertificateAndKey, Error> make_self_signed_certificate(const CertificateRequest& r) {
  // Bounded before key generation, whose cost climbs steeply with the size.
  if (r.key_bits < 1024 || r.key_bits > 16384)
    return std::unexpected(Error{status::BadCertificateInvalid,
                                 "the certificate cannot be made: a key of " + std::to_string(r.key_bits) + " bits"});
  EVP_PKEY* raw = EVP_RSA_gen(static_cast<unsigned int>(r.key_bits));
  if (!raw) return std::unexpected(failed("no RSA key."));
  auto key = PrivateKey::adopt(raw);
  std::unique_ptr<X509, decltype(&X509_free)> x(X509_new(), X509_free);
  // Version numbers count from zero, so 2 means v3, which extensions require.
  if (!x || X509_set_version(x.get(), 2) != 1 || !set_serial(x.get())) return std::unexpected(failed("no serial."));
  bool ok;
  // Explicit dates count only as a pair; otherwise validity runs from now for validity_days, where
  // 365 days are 365 * 86400 = 31536000 seconds.
  if (r.not_before && r.not_after) ok = set_generalized(x.get(), *r.not_before, *r.not_after);
  else
    ok = X509_gmtime_adj(X509_getm_notBefore(x.get()), 0) &&
         X509_gmtime_adj(X509_getm_notAfter(x.get()), static_cast<long>(r.validity_days) * 86400);
  if (!ok) return std::unexpected(failed("no validity."));
  // This points into the certificate, so add_name edits the subject in place and nothing has to be
  // freed. The finished name is then copied as the issuer, as a self-signed certificate needs.
  X509_NAME* name = X509_get_subject_name(x.get());
  if (!add_name(name, "CN", r.common_name) || !add_name(name, "O", r.organization) ||
      !add_name(name, "OU", r.organizational_unit) || !add_name(name, "C", r.country) ||
      !add_name(name, "ST", r.state) || X509_set_issuer_name(x.get(), name) != 1 ||
      X509_set_pubkey(x.get(), raw) != 1)
    return std::unexpected(failed("the subject cannot be written."));
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Issuer and subject are the same certificate. The authority key identifier is taken from the
  // subject key identifier, so that one must be added first.
  X509V3_set_ctx(&ctx, x.get(), x.get(), nullptr, nullptr, 0);
  if (!add_extension(x.get(), &ctx, NID_basic_constraints, "critical,CA:FALSE") ||
      !add_extension(x.get(), &ctx, NID_key_usage,
                     "critical,digitalSignature,nonRepudiation,keyEncipherment,dataEncipherment,keyCertSign") ||
      !add_extension(x.get(), &ctx, NID_ext_key_usage, "serverAuth,clientAuth") ||
      !add_extension(x.get(), &ctx, NID_subject_key_identifier, "hash") ||
      !add_extension(x.get(), &ctx, NID_authority_key_identifier, "keyid:always") || !add_alt_names(x.get(), r))
    return std::unexpected(failed("the extensions cannot be written."));
  // X509_sign returns the signature's length, hence the test for a positive value.
  if (X509_sign(x.get(), raw, EVP_sha256()) <= 0) return std::unexpected(failed("signing failed."));
  unsigned char* der = nullptr;
  const int n = i2d_X509(x.get(), &der);
  if (n <= 0) return std::unexpected(failed("no DER."));
  std::vector<std::uint8_t> bytes(der, der + n);
  OPENSSL_free(der);
  auto cert = Certificate::from_der(bytes);
  if (!cert) return std::unexpected(cert.error());
  return CertificateAndKey{std::move(*cert), std::move(key)};
}

}  // namespace ua
