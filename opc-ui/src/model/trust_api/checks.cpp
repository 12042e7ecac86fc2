/*
 * Prepares what the trust dialog shows for a server certificate: check rows taken from the
 * engine's published review, and the review state that wraps them. The first step reads a
 * connection record and yields nothing unless it waits for trust; the second adds who owns the
 * connection and what its profile trusted before. Results are returned by value and no state is
 * kept here.
 */
#include "model/trust_api/checks.hpp"

#include <algorithm>

namespace opc::ui {
namespace {

// The verdict is carried over by its number, so both enumerations must keep matching values.
CheckRow row_of(const ReviewLine& line, std::string_view label) {
  return CheckRow{line.text, label, static_cast<CheckStatus>(line.verdict)};
}

}  // namespace

std::optional<CertificateCheckList> server_certificate_checks(const ConnectionRecord& connection) {
  if (connection.state != state_waiting_for_trust || !connection.trust_review) return std::nullopt;
  // The qualifier matters: opc::ui has its own CertificateReview, the dialog's state, which
  // open_certificate_review returns.
  const opc::CertificateReview& review = *connection.trust_review;
  CertificateCheckList checks;
  checks.certificate = certificate_summary(review.certificate);
  const bool self_signed = review.certificate.self_signed;
  CheckRow issuer = row_of(review.chain, self_signed ? "Self-signed" : "Issued by a CA");
  // Only a good verdict is lowered; one that is already a warning or worse keeps its status.
  if (self_signed && issuer.status == CheckStatus::Good) issuer.status = CheckStatus::Warning;
  checks.rows.push_back(std::move(issuer));
  checks.rows.push_back(row_of(review.validity, "Valid now"));
  checks.rows.push_back(row_of(review.host, "Host matches"));
  checks.rows.push_back(row_of(review.application_uri, "ApplicationUri matches"));
  checks.rows.push_back(row_of(review.key, "Key fits the policy"));
  checks.rows.push_back(row_of(review.usage, "Key usage"));
  return checks;
}

CertificateReview open_certificate_review(const ConnectionStore& store, bool fixture, const ReviewOwners& owners,
                                          ConnId conn, std::string server_name, std::string endpoint,
                                          CertificateCheckList checks) {
  CertificateReview review;
  review.name = std::move(server_name);
  review.endpoint = std::move(endpoint);
  review.checks = std::move(checks);
  review.conn = conn;
  if (fixture) return review;
  auto test = owners.tests.find(conn.value);
  review.is_test = test != owners.tests.end();
  if (auto session = owners.sessions.find(conn.value); session != owners.sessions.end())
    review.connection = session->second;
  // A connection test wins over a live session with the same number. A test without a saved
  // profile holds no id, so the review ends without an earlier thumbprint.
  const std::optional<std::string> profile_id = review.is_test ? test->second : review.connection;
  if (!profile_id) return review;
  auto profile = std::find_if(store.profiles.begin(), store.profiles.end(),
                              [&](const Profile& p) { return p.id == *profile_id; });
  // A profile that is gone or has never trusted a certificate leaves both previous fields empty;
  // the date is never set without the thumbprint.
  if (profile != store.profiles.end() && profile->last_trusted_thumbprint) {
    review.previous_thumbprint = profile->last_trusted_thumbprint;
    review.previous_trusted_on = profile->last_trusted_on;
  }
  return review;
}

}  // namespace opc::ui
