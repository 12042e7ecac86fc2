#pragma once
// The server certificate trust check: trusted at once, refused at once, or a review of six
// lines for the user; and the file names and folder look-ups of trusted and rejected certificates.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "opc/engine/ids.hpp"
#include "opc/engine/profile.hpp"
#include "opc/pki/inspect.hpp"
#include "opc/pki/pki_store.hpp"

namespace opc {

struct EngineShared;

enum class Verdict : std::uint8_t { Pass = 0, Warn = 1, Fail = 2 };
const char* verdict_name(Verdict verdict);

struct ReviewLine {
  std::string text;
  Verdict verdict = Verdict::Pass;
  friend bool operator==(const ReviewLine&, const ReviewLine&) = default;
};

struct CertificateReview {
  CertificateSummary certificate;
  ReviewLine validity, host, application_uri, key, chain, usage;
  friend bool operator==(const CertificateReview&, const CertificateReview&) = default;
};

// The one-shot answer to the stack's certificate validation: calling it means "trust";
// dropping it unanswered means "refuse".
using TrustDecision = std::function<void()>;

struct CertificateOffer {
  Bytes certificate;
  std::string server_application_uri;
  std::string endpoint_host;
  TrustDecision decision;
  bool check_channel_certificate = false;
  SecurityPolicy policy = SecurityPolicy::None;
  // A test of a connection not saved yet: a certificate trusted permanently in an earlier test
  // of this run, and held until the connection is saved, is trusted again.
  bool test = false;
};

struct ExpectedCertificate {
  Bytes certificate;
  bool check_channel_certificate = false;
};

struct TrustReview {
  InspectedCertificate certificate;
  std::vector<ReviewLine> lines;  // validity, host, application_uri, key, chain, usage
  TrustDecision decision;
};

struct TrustTrusted {
  ExpectedCertificate expected;
};
struct TrustRefused {};
struct TrustNeedsDecision {
  ExpectedCertificate expected;
  TrustReview review;
};
using TrustOutcome = std::variant<TrustTrusted, TrustRefused, TrustNeedsDecision>;

TrustOutcome check_server_certificate(EngineShared& shared, PkiStore& pki, ConnId conn, CertificateOffer offer);

// The six lines for a certificate, with `now` in 100-ns ticks since 1601 and the issuer
// candidates' DER.
CertificateReview review_certificate(const InspectedCertificate& certificate, const std::string& endpoint_host,
                                     const std::string& server_application_uri, SecurityPolicy policy,
                                     std::int64_t now_ticks, const std::vector<Bytes>& issuers);

// "<common name> [<40 hex>].der", or "<40 hex>.der" without a usable common name.
std::string certificate_file_name(const InspectedCertificate& certificate);
std::vector<std::filesystem::path> matching_certificate_files(const std::filesystem::path& folder,
                                                              std::span<const std::uint8_t> certificate);
void forget_rejected_certificate(const std::filesystem::path& pki_root, std::span<const std::uint8_t> certificate);
// DNS names then IP addresses joined by ", "; "no host" when there are none.
std::string certificate_names_text(const InspectedCertificate& certificate);

// The current wall clock as 100-ns ticks since 1601.
std::int64_t wall_clock_ticks();

}  // namespace opc
