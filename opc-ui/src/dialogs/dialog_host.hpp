#pragma once
// The dialog host's pieces: the general dialog drawn by its kind, and the review of a server
// certificate that waits for a trust decision, made from the engine's record of it.
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "opc/engine/shared.hpp"
#include "dialogs/certificate_review.hpp"
#include "dialogs/dialog_context.hpp"
#include "dialogs/opc_dialog.hpp"

namespace opc::ui {

struct ConnectionStore;
struct LiveSession;

// Draws the dialog by its kind; false closes it. The connection editor, the transfer and the
// certificate export need the working part the module keeps beside the slot: the module draws
// them, and this switch closes them.
bool opc_dialog_show(OpcDialog& dialog, DialogContext& context);

// The six checks in the order the trust screens show them, the issuer first; none unless the
// connection waits for a trust decision on a certificate.
std::optional<CertificateCheckList> waiting_certificate_checks(const ConnectionRecord& record);

// The review of a waiting connection: its names, the saved connection (or the test's) and the
// earlier trust of its profile.
CertificateReview make_certificate_review(const ConnectionRecord& record, CertificateCheckList checks,
                                          const std::vector<LiveSession>& sessions, const ConnectionStore* store,
                                          const TestTrustRecords& tests);

using OfferedReviews = std::set<std::pair<std::uint32_t, std::string>>;
// The first waiting connection whose (connection, thumbprint) pair was not offered yet; the
// pair is added to `offered`.
std::optional<CertificateReview> next_certificate_review(const EngineModel& model, OfferedReviews& offered,
                                                         const std::vector<LiveSession>& sessions,
                                                         const ConnectionStore* store, const TestTrustRecords& tests);

}  // namespace opc::ui
