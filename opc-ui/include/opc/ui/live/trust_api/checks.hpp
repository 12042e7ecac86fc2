#pragma once
// The check list of a server certificate that waits for the user's decision (issuer first, a
// good self-signed certificate only a warning) and the review state the trust dialog reads.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "opc/engine/ids.hpp"
#include "opc/engine/shared.hpp"
#include "opc/ui/live/connection_texts.hpp"
#include "opc/ui/store/connection_store.hpp"

namespace opc::ui {

struct CheckRow {
  std::string detail;
  std::string_view label;
  std::uint8_t status = 0;  // 0 good, 1 warning, 2 bad
  friend bool operator==(const CheckRow&, const CheckRow&) = default;
};

struct CertificateChecks {
  CertificateText certificate;
  std::vector<CheckRow> rows;  // "Issued by a CA"/"Self-signed", "Valid now", "Host matches",
                               // "ApplicationUri matches", "Key fits the policy", "Key usage"
  friend bool operator==(const CertificateChecks&, const CertificateChecks&) = default;
};

// None unless the session waits for trust and the engine published the certificate's review.
std::optional<CertificateChecks> server_certificate_checks(const ConnectionRecord& connection);

struct CertificateReview {
  std::string server_name;
  std::string endpoint;
  CertificateChecks checks;
  std::vector<std::string> steps;  // filled by the dialog after a decision
  std::optional<std::string> connection;
  std::optional<std::string> previous_thumbprint;
  std::optional<std::string> previous_trusted_on;
  ConnId conn;
  bool connection_test = false;
  std::uint8_t state[4] = {0, 0, 0, 2};
};

// The sessions the review may belong to: the live sessions by engine number (their connection
// ids) and the connection tests by engine number (the saved profile each tests, if any).
struct ReviewOwners {
  std::map<std::uint32_t, std::string> sessions;
  std::map<std::uint32_t, std::optional<std::string>> tests;
};

// The review of `conn`: in a live run its connection id, the thumbprint last trusted for the
// profile and its date, and whether a connection test owns the number; none of them in a
// fixture run.
CertificateReview open_certificate_review(const ConnectionStore& store, bool fixture, const ReviewOwners& owners,
                                          ConnId conn, std::string server_name, std::string endpoint,
                                          CertificateChecks checks);

}  // namespace opc::ui
