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
#include "dialogs/review/certificate_review.hpp"
#include "store/connection_store.hpp"

namespace opc::ui {

// None unless the session waits for trust and the engine published the certificate's review.
std::optional<CertificateCheckList> server_certificate_checks(const ConnectionRecord& connection);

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
                                          CertificateCheckList checks);

}  // namespace opc::ui
