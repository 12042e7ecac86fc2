#pragma once
// What the review's choices do: the engine commands, the saved profile or the test's trust
// record, the notices and whether the review stays open; and the outcome lines that follow a
// trust decision as the waiting session comes up.
#include <optional>
#include <string>
#include <vector>

#include "opc/engine/commands.hpp"
#include "opc/engine/shared.hpp"
#include "dialogs/review/certificate_review.hpp"
#include "dialogs/dialog_context.hpp"
#include "dialogs/review/review_dialog.hpp"

namespace opc::ui {

// "pki/trusted/certs/{file}" with the engine's file name; without one, the common name of the
// subject (its first part that starts "CN=", trimmed; else the whole subject) and the
// thumbprint without colons.
std::string saved_certificate_path(const CertificateReview& review);
// A UTC day as YYYY-MM-DD.
std::string utc_date_text(std::chrono::system_clock::time_point now);

struct DecisionEffects {
  std::vector<OpcEngineCommand> commands;
  bool keep_open = true;
};
// Carries the choice out on the review, the store or test records of `context` and its queues;
// the commands are what the caller posts (only in a live run with an engine).
DecisionEffects apply_review_choice(CertificateReview& review, const ReviewChoice& choice, DialogContext& context,
                                    std::chrono::system_clock::time_point now);

// Rebuilds the steps from the engine's record of the waiting connection (none: not listed) and
// sets `finished`, `fine` and `failure`.
void update_review_outcome(CertificateReview& review, const ConnectionRecord* record);
// " · revised timeout {} min": whole minutes when whole, else one decimal.
std::string revised_timeout_text(double milliseconds);

}  // namespace opc::ui
