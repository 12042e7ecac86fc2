// Certificate inspection over OpenSSL's X.509 parser; the common name and the signature check
// go through the stack's certificate type.
#include "opc/pki/inspect.hpp"

#include <arpa/inet.h>
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <memory>

#include <fmt/format.h>

#include "ua/pki/certificate.hpp"

namespace opc {

namespace {

// Reads a DER certificate into plain fields: names, key usage, key size, validity, thumbprints,
// and whether it is signed by its own key. inspect_certificate parses the leaf with OpenSSL and
// the small helpers turn OpenSSL objects into strings, bytes and numbers, returning an empty or
// zero value for what they cannot read. The signed bytes, signature and scheme gathered from
// OpenSSL are then handed to the stack's certificate type for the signature check. OpenSSL's error
// queue is cleared at the start so that an error text belongs to this certificate.
struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};

std::string openssl_error_text() {
  // Takes the oldest queued error, the first cause, and drops the rest. An empty queue gives the
  // fixed text.
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "the data is not DER";
  char buffer[256];
  ERR_error_string_n(code, buffer, sizeof buffer);
  return buffer;
}

std::string name_text(const X509_NAME* name) {
  BIO* bio = BIO_new(BIO_s_mem());
  if (!bio) return {};
  X509_NAME_print_ex(bio, name, 0, XN_FLAG_RFC2253);
  char* data = nullptr;
  // The pointer leads into the BIO's own memory and the text has no terminator, so it is copied by
  // length before the BIO is freed.
  long n = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(n > 0 ? n : 0));
  BIO_free(bio);
  return out;
}

std::optional<Bytes> name_der(const X509_NAME* name) {
  unsigned char* out = nullptr;
  // With a null output pointer OpenSSL allocates the buffer, which must go back through
  // OPENSSL_free.
  int n = i2d_X509_NAME(name, &out);
  if (n <= 0) return std::nullopt;
  Bytes bytes(out, out + n);
  OPENSSL_free(out);
  return bytes;
}

std::string object_text(const ASN1_OBJECT* object) {
  char buffer[128];
  // The last argument asks for the dotted number even where OpenSSL knows a name, which the
  // comparisons with OIDs rely on. The return value is the full length and may exceed the buffer,
  // so at most 127 characters are taken.
  int n = OBJ_obj2txt(buffer, sizeof buffer, object, 1);
  if (n <= 0) return {};
  return std::string(buffer, static_cast<std::size_t>(std::min<int>(n, sizeof buffer - 1)));
}

// Counts 100-nanosecond ticks from 1601, 10,000,000 to the second: one second after the start of
// 1970 is ticks_1601_to_1970 + 10000000. A missing or unreadable time gives 0.
std::int64_t time_ticks(const ASN1_TIME* time) {
  std::tm tm{};
  if (!time || ASN1_TIME_to_tm(time, &tm) != 1) return 0;
  const std::int64_t seconds = timegm(&tm);
  return seconds * 10000000 + ticks_1601_to_1970;
}

std::string digest_text(const EVP_MD* md, std::span<const std::uint8_t> bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &n, md, nullptr);
  return thumbprint_text({digest, n});
}

std::string ip_text(const ASN1_OCTET_STRING* ip) {
  char buffer[INET6_ADDRSTRLEN] = {};
  const int length = ASN1_STRING_length(ip);
  const unsigned char* data = ASN1_STRING_get0_data(ip);
  // The length tells the family: 4 octets are IPv4, 16 are IPv6. Other lengths give an empty text,
  // which the caller leaves out.
  if (length == 4 && inet_ntop(AF_INET, data, buffer, sizeof buffer)) return buffer;
  if (length == 16 && inet_ntop(AF_INET6, data, buffer, sizeof buffer)) return buffer;
  return {};
}

struct Algorithm {
  const char* oid;
  const char* name;
  SignatureScheme scheme;
};
// Scheme None means the algorithm can be named but its signature is not checked here, so such a
// certificate is never reported as self-signed.
constexpr Algorithm algorithms[] = {
    {"1.2.840.113549.1.1.4", "md5WithRSAEncryption", SignatureScheme::None},
    {"1.2.840.113549.1.1.5", "sha1WithRSAEncryption", SignatureScheme::RsaSha1},
    {"1.2.840.113549.1.1.10", "RSASSA-PSS", SignatureScheme::None},
    {"1.2.840.113549.1.1.11", "sha256WithRSAEncryption", SignatureScheme::RsaSha256},
    {"1.2.840.113549.1.1.12", "sha384WithRSAEncryption", SignatureScheme::None},
    {"1.2.840.113549.1.1.13", "sha512WithRSAEncryption", SignatureScheme::None},
    {"1.2.840.10045.4.3.2", "ecdsa-with-SHA256", SignatureScheme::None},
};

// The modulus size of an RSA subjectPublicKey: 8 x its octets less the leading zero bits.
std::uint32_t rsa_bits(X509* x) {
  X509_PUBKEY* pub = X509_get_X509_PUBKEY(x);
  ASN1_OBJECT* algorithm = nullptr;
  const unsigned char* key = nullptr;
  int key_length = 0;
  if (!pub || X509_PUBKEY_get0_param(&algorithm, &key, &key_length, nullptr, pub) != 1) return 0;
  if (object_text(algorithm) != "1.2.840.113549.1.1.1") return 0;
  // X509_PUBKEY_get0_param gives the BIT STRING's octets; OpenSSL refuses a key with unused bits.
  const unsigned char* p = key;
  long length = 0;
  int tag = 0, cls = 0;
  // The key is a SEQUENCE whose first element is the modulus. ASN1_get_object moves p past each
  // header, and bit 0x80 in its result signals an error.
  if (ASN1_get_object(&p, &length, &tag, &cls, key_length) & 0x80 || tag != V_ASN1_SEQUENCE) return 0;
  const unsigned char* end = p + length;
  if (ASN1_get_object(&p, &length, &tag, &cls, end - p) & 0x80 || tag != V_ASN1_INTEGER || length <= 0) return 0;
  // A 2048-bit modulus has its top bit set and so carries a leading zero octet: 257 octets give
  // 2056, less 8 is 2048. Without that octet the loop takes off the leading zero bits: 128 octets
  // starting with 0x1F give 1024 - 3 = 1021.
  std::uint32_t result = static_cast<std::uint32_t>(length) * 8;
  const unsigned char first = p[0];
  if (first == 0) return result - 8;  // a first octet of 0 counts as 8 zero bits
  for (unsigned char mask = 0x80; mask && !(first & mask); mask >>= 1) --result;
  return result;
}

}  // namespace

// Upper-case pairs joined by colons: the octets 10 and 255 give "0A:FF".
std::string thumbprint_text(std::span<const std::uint8_t> digest) {
  std::string out;
  for (std::size_t i = 0; i < digest.size(); ++i) {
    if (i) out += ':';
    out += fmt::format("{:02X}", digest[i]);
  }
  return out;
}

std::string sha1_hex(std::span<const std::uint8_t> bytes) {
  // The 59 characters of a SHA-1 thumbprint become 40 once the colons are gone.
  std::string text = digest_text(EVP_sha1(), bytes);
  std::erase(text, ':');
  return text;
}

std::expected<InspectedCertificate, std::string> inspect_certificate(std::span<const std::uint8_t> der) {
  ERR_clear_error();
  const unsigned char* p = der.data();
  std::unique_ptr<X509, X509Free> x(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
  if (!x) return std::unexpected("not a valid X.509 certificate: " + openssl_error_text());
  InspectedCertificate c;
  // d2i_X509 moves p to the end of the leaf, so the difference is its length. Everything computed
  // from c.der below covers the leaf alone, without issuers that follow it.
  const std::size_t leaf_length = static_cast<std::size_t>(p - der.data());
  c.der.assign(der.begin(), der.begin() + static_cast<std::ptrdiff_t>(leaf_length));
  if (leaf_length < der.size()) {
    // A ServerCertificate may carry its issuers after the leaf.
    if (auto chain = ua::split_chain(der))
      for (const auto& issuer : chain->issuers) c.chain_issuers.push_back(issuer.der());
  }

  int critical = 0;
  if (auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(x.get(), NID_subject_alt_name, &critical, nullptr))) {
    for (int i = 0; i < sk_GENERAL_NAME_num(names); ++i) {
      const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
      if (name->type == GEN_DNS) {
        // Copied by length, as an ASN.1 string need not end in a null character.
        c.dns_names.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(name->d.dNSName)),
                                 static_cast<std::size_t>(ASN1_STRING_length(name->d.dNSName)));
      } else if (name->type == GEN_URI) {
        c.uris.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(name->d.uniformResourceIdentifier)),
                            static_cast<std::size_t>(ASN1_STRING_length(name->d.uniformResourceIdentifier)));
      } else if (name->type == GEN_IPADD) {
        std::string text = ip_text(name->d.iPAddress);
        if (!text.empty()) c.ip_addresses.push_back(std::move(text));
      }
    }
    GENERAL_NAMES_free(names);
  }
  if (auto* usage = static_cast<ASN1_BIT_STRING*>(X509_get_ext_d2i(x.get(), NID_key_usage, &critical, nullptr))) {
    c.has_key_usage = true;
    // Bit n of the extension becomes bit n of the mask: digitalSignature (0) and keyEncipherment
    // (2) together give 5.
    for (int bit = 0; bit <= 8; ++bit)
      if (ASN1_BIT_STRING_get_bit(usage, bit)) c.key_usage = static_cast<std::uint16_t>(c.key_usage | (1u << bit));
    ASN1_BIT_STRING_free(usage);
  }
  if (auto* eku = static_cast<EXTENDED_KEY_USAGE*>(X509_get_ext_d2i(x.get(), NID_ext_key_usage, &critical, nullptr))) {
    std::vector<std::string> purposes;
    for (int i = 0; i < sk_ASN1_OBJECT_num(eku); ++i) purposes.push_back(object_text(sk_ASN1_OBJECT_value(eku, i)));
    c.extended_key_usage = std::move(purposes);
    EXTENDED_KEY_USAGE_free(eku);
  }
  c.rsa_key_bits = rsa_bits(x.get());

  const ASN1_BIT_STRING* signature = nullptr;
  const X509_ALGOR* algorithm = nullptr;
  X509_get0_signature(&signature, &algorithm, x.get());
  const ASN1_OBJECT* algorithm_object = nullptr;
  X509_ALGOR_get0(&algorithm_object, nullptr, nullptr, algorithm);
  const std::string oid = object_text(algorithm_object);
  c.signature_algorithm = oid;
  // An algorithm that is not in the table keeps its dotted number as its name.
  for (const auto& a : algorithms)
    if (oid == a.oid) {
      c.signature_algorithm = a.name;
      c.signature_scheme = a.scheme;
    }

  unsigned char* tbs = nullptr;
  int tbs_length = i2d_re_X509_tbs(x.get(), &tbs);
  if (tbs_length <= 0) return std::unexpected("cannot re-encode the certificate: " + openssl_error_text());
  c.tbs.assign(tbs, tbs + tbs_length);
  OPENSSL_free(tbs);

  // The low three flag bits count the unused bits of the last octet. A signature that does not
  // fill whole octets is not copied.
  if (signature && !((signature->flags & ASN1_STRING_FLAG_BITS_LEFT) && (signature->flags & 0x07)))
    c.signature.assign(signature->data, signature->data + signature->length);
  c.issuer_der = name_der(X509_get_issuer_name(x.get()));
  c.subject_der = name_der(X509_get_subject_name(x.get()));
  c.subject = name_text(X509_get_subject_name(x.get()));
  c.issuer = name_text(X509_get_issuer_name(x.get()));
  if (!c.uris.empty()) c.application_uri = c.uris.front();
  c.not_before = time_ticks(X509_get0_notBefore(x.get()));
  c.not_after = time_ticks(X509_get0_notAfter(x.get()));
  c.sha1_thumbprint = digest_text(EVP_sha1(), c.der);
  c.sha256_thumbprint = digest_text(EVP_sha256(), c.der);

  auto stack_certificate = ua::Certificate::from_der(c.der);
  if (stack_certificate) {
    // "CN=Pump" becomes "Pump"; when nothing remains after the prefix, the common name is left
    // unset.
    std::string cn = stack_certificate->common_name();
    if (cn.size() > 2 && cn.starts_with("CN=")) cn.erase(0, 3);
    if (!cn.empty()) c.common_name = std::move(cn);
  }
  const bool verifiable = c.signature_scheme != SignatureScheme::None;
  // Equal names alone do not prove a self-signed certificate, so the signature is also checked
  // with the certificate's own key. The names are compared as DER, and the tests before verify
  // guard the optional values. As None is ruled out by verifiable, a false last argument stands
  // for SHA-1.
  c.self_signed = c.issuer_der && c.subject_der && *c.issuer_der == *c.subject_der && verifiable && stack_certificate &&
                  stack_certificate->verify(c.tbs, c.signature, c.signature_scheme == SignatureScheme::RsaSha256);
  ERR_clear_error();
  return c;
}

}  // namespace opc
