// The steps of the attempt after a trust decision, rebuilt from the engine's record of the
// waiting connection until the attempt has ended.
#include <cmath>

#include <fmt/format.h>

#include "opc/codec/status_codes.hpp"
#include "opc/engine/failure.hpp"
#include "dialogs/trust/trust_decisions.hpp"
#include "model/connection_texts.hpp"

namespace opc::ui {
namespace {

// Failures of ActivateSession, after the certificate was accepted.
bool at_activation(const std::optional<FailureKind>& failure) {
  if (!failure) return false;
  switch (failure->kind) {
    case FailureKindCode::LoginRefused:
    case FailureKindCode::UserSignatureInvalid:
    case FailureKindCode::UserCertificateUnusable:
    case FailureKindCode::WrongPassphrase:
    case FailureKindCode::PassphraseNeeded: return true;
    default: return false;
  }
}

// Narrower than at_activation: an unusable user certificate or a passphrase problem counts there
// but not here.
bool user_token_refused(const std::optional<FailureKind>& failure) {
  return failure && (failure->kind == FailureKindCode::LoginRefused || failure->kind == FailureKindCode::UserSignatureInvalid);
}

}  // namespace

// 3600000 ms gives 60 and the text "60 min"; 90000 ms gives "1.5 min". The small tolerance keeps a
// rounding residue of the division from turning a whole number into "60.0".
std::string revised_timeout_text(double milliseconds) {
  const double minutes = milliseconds / 60000.0;
  if (std::fabs(minutes - std::round(minutes)) < 1e-9) return fmt::format(" \xC2\xB7 revised timeout {} min", std::llround(minutes));
  return fmt::format(" \xC2\xB7 revised timeout {:.1f} min", minutes);
}

// The list is built anew on each call, so calling it repeatedly adds no duplicate lines.
// `finished` is only ever set here; apply_review_choice clears it on the next trust.
void update_review_outcome(CertificateReview& review, const ConnectionRecord* record) {
  if (review.decision == ReviewDecision::Undecided) return;
  std::vector<ReviewStep> steps;
  // A test's permanent trust is written with the connection, when the editor saves it.
  if (review.decision == ReviewDecision::Permanent && review.is_test)
    steps.push_back({"Saved to `" + saved_certificate_path(review) + "` when the connection is saved", StepState::Pending});
  else if (review.decision == ReviewDecision::Permanent)
    steps.push_back({"Saved to `" + saved_certificate_path(review) + "`", StepState::Done});
  else
    steps.push_back({"Trusted until Korvel quits; nothing written to disk", StepState::Done});
  const std::string connecting = "Connecting\xE2\x80\xA6";
  // No record yet is not an error: the attempt is shown as still connecting.
  if (record == nullptr) {
    steps.push_back({connecting, StepState::Pending});
  } else if (record->state == state_connected) {
    std::string line = fmt::format("Session open \xC2\xB7 `{}` \xC2\xB7 `{}`", policy_short_name(record->policy),
                                   security_mode_name(record->mode));
    if (record->revised_session_timeout) line += revised_timeout_text(*record->revised_session_timeout);
    steps.push_back({std::move(line), StepState::Done});
    // A test is not over when its session opens. It finishes in the closed branch below, or in the
    // failed one.
    if (review.is_test) steps.push_back({"Closing the test session\xE2\x80\xA6", StepState::Pending});
    else review.finished = true;
  } else if (record->state == state_failed) {
    const auto failure = connection_failure_text(*record);
    // The failure's own status wins unless it is zero; then the record's state status is shown.
    const std::uint32_t status = failure && failure->status != 0 ? failure->status : record->state_status;
    // Eight hex digits with leading zeros, so 0x1F reads `0x0000001F`.
    const std::string codes = fmt::format("`{}` `0x{:08X}`. ", status_code_text(status), status);
    const std::string text =
        failure ? failure->text : fmt::format("The connection failed with {}.", status_code_text(status));
    // Needs both a failure text and a failure of the activation stage. It is assigned on each
    // failure, so an earlier true does not survive a later failure before activation.
    review.fine = failure.has_value() && at_activation(record->failure);
    if (review.fine) steps.push_back({"ActivateSession \xE2\x86\x92 " + codes + text + " The certificate is fine now.", StepState::Failed});
    else steps.push_back({codes + text, StepState::Failed});
    // None is written explicitly, which clears a refusal left by an earlier attempt.
    review.failure = user_token_refused(record->failure) ? ReviewFailure::UserTokenRefused : ReviewFailure::None;
    review.finished = true;
  } else if (record->state == state_closed) {
    steps.push_back({review.is_test ? "Test session closed" : "Disconnected", StepState::Done});
    review.finished = true;
  } else {
    // Any other state counts as under way and leaves `finished` alone.
    steps.push_back({connecting, StepState::Pending});
  }
  // Replaces the old list in one go, after all branches have added their lines.
  review.steps = std::move(steps);
}

}  // namespace opc::ui
