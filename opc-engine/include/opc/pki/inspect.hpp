#pragma once
// What a certificate says, read once from its DER: names, dates, thumbprints, key size and the
// facts the trust review needs; and the summary that records keep of it.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace opc {

using Bytes = std::vector<std::uint8_t>;

enum class SignatureScheme : std::uint8_t { RsaSha1 = 0, RsaSha256 = 1, None = 2 };

struct CertificateSummary {
  Bytes der;
  std::string subject;
  std::string issuer;
  std::vector<std::string> dns_names;
  std::vector<std::string> ip_addresses;
  std::string signature_algorithm;
  std::string sha1_thumbprint;    // "AB:CD:...", 59 characters
  std::string sha256_thumbprint;  // 95 characters
  std::optional<std::string> application_uri;
  std::int64_t not_before = 0;  // 100-ns ticks since 1601, UTC
  std::int64_t not_after = 0;
  std::uint32_t rsa_key_bits = 0;
  bool self_signed = false;
  friend bool operator==(const CertificateSummary&, const CertificateSummary&) = default;
};

struct InspectedCertificate : CertificateSummary {
  std::vector<std::string> uris;
  Bytes tbs;
  Bytes signature;
  std::optional<Bytes> issuer_der;
  std::optional<Bytes> subject_der;
  std::optional<std::string> common_name;
  std::optional<std::vector<std::string>> extended_key_usage;
  bool has_key_usage = false;
  std::uint16_t key_usage = 0;
  SignatureScheme signature_scheme = SignatureScheme::None;
  // When the blob was a chain: the DER of each certificate after the leaf, in order.
  std::vector<Bytes> chain_issuers;

  CertificateSummary summary() const { return static_cast<const CertificateSummary&>(*this); }
};

// A DER certificate, or a chain of them (the leaf is inspected, the rest kept as issuer
// candidates). Errors: "not a valid X.509 certificate: ..." and "cannot re-encode the certificate: ...".
std::expected<InspectedCertificate, std::string> inspect_certificate(std::span<const std::uint8_t> der);

// Upper-case hex octets joined by ":".
std::string thumbprint_text(std::span<const std::uint8_t> digest);
// 40 upper-case hex digits of the SHA-1 of `bytes`, no separators.
std::string sha1_hex(std::span<const std::uint8_t> bytes);

inline constexpr std::int64_t ticks_1601_to_1970 = 116444736000000000;

}  // namespace opc
