#pragma once
// The dialog host's pieces: the general dialog drawn by its kind, and the review of a server
// certificate that waits for a trust decision, made from the engine's record of it.
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "opc/engine/shared.hpp"
#include "dialogs/review/certificate_review.hpp"
#include "dialogs/dialog_context.hpp"
#include "dialogs/opc_dialog.hpp"

namespace opc::ui {

struct ConnectionStore;
struct LiveSession;

// Draws the dialog by its kind; false closes it. The connection editor, the transfer and the
// certificate export need the working part the module keeps beside the slot: the module draws
// them, and this switch closes them.
bool opc_dialog_show(OpcDialog& dialog, DialogContext& context);
// Whether the dialog's kind needs that working part: the editor, the import/export and the
// certificate export.
bool needs_work(OpcDialogTag tag);

// What a review is made of, copied out of the engine's record of a waiting connection while the
// engine's read lock is held: the review is built from the copy once the lock is released.
struct WaitingCertificate {
  ConnId conn;
  std::string name;
  std::string endpoint;
  opc::CertificateReview lines;  // the engine's checks of the pending certificate, with its DER
};

// The copy, when the connection waits for a trust decision on a certificate.
std::optional<WaitingCertificate> waiting_certificate(const ConnectionRecord& record);

// The six checks in the order the trust screens show them, the issuer first.
CertificateCheckList certificate_checks(const opc::CertificateReview& lines);

// The review of a waiting connection: its names, its checks, the saved connection (or the
// test's) and the earlier trust of its profile.
CertificateReview make_certificate_review(const WaitingCertificate& waiting, const std::vector<LiveSession>& sessions,
                                          const ConnectionStore* store, const TestTrustRecords& tests);

using OfferedReviews = std::set<std::pair<std::uint32_t, std::string>>;
// The first waiting connection whose (connection, thumbprint) pair was not offered yet; the
// pair is added to `offered`. Only this is done under the engine's lock.
std::optional<WaitingCertificate> next_waiting_certificate(const EngineModel& model, OfferedReviews& offered);
// That connection's review, built at once: for a model that is not the engine's locked one.
std::optional<CertificateReview> next_certificate_review(const EngineModel& model, OfferedReviews& offered,
                                                         const std::vector<LiveSession>& sessions,
                                                         const ConnectionStore* store, const TestTrustRecords& tests);

}  // namespace opc::ui
