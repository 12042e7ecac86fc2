#pragma once
// The review of one server certificate that waits for a trust decision: who it names, its
// checks in the order the trust screens show them, the session that waits, the earlier trust
// of the connection, the decision taken and the steps of the attempt that follows.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "opc/engine/ids.hpp"
#include "model/connection_texts.hpp"

namespace opc::ui {

enum class CheckStatus : std::uint8_t { Good = 0, Warning = 1, Bad = 2 };

struct CheckRow {
  std::string detail;
  std::string_view label;  // one of the fixed check names
  CheckStatus status = CheckStatus::Good;
  friend bool operator==(const CheckRow&, const CheckRow&) = default;
};

// The certificate's display texts and its six checks, the issuer row first.
struct CertificateCheckList {
  CertificateText certificate;
  std::vector<CheckRow> rows;
  friend bool operator==(const CertificateCheckList&, const CertificateCheckList&) = default;
};

enum class StepState : std::uint8_t { Pending = 0, Done = 1, Failed = 2 };

// One line of the attempt after a trust decision; the text may carry code and emphasis marks.
struct ReviewStep {
  std::string text;
  StepState state = StepState::Pending;
  friend bool operator==(const ReviewStep&, const ReviewStep&) = default;
};

// Not decided yet; otherwise the trust chosen.
enum class ReviewDecision : std::uint8_t { ThisSession = 0, Permanent = 1, Undecided = 2 };

// Why a finished attempt failed, as far as the review cares.
enum class ReviewFailure : std::uint8_t { None = 0, UserTokenRefused = 1 };

struct CertificateReview {
  std::string name;      // the waiting connection's name (the title's)
  std::string endpoint;  // the endpoint URL the session was opened to
  CertificateCheckList checks;
  std::optional<std::vector<ReviewStep>> steps;  // begun by the first trust decision
  std::optional<std::string> connection;         // the saved connection, for Fix credentials
  std::optional<std::string> previous_thumbprint;  // trusted earlier for this connection's profile
  std::optional<std::string> previous_trusted_on;  // YYYY-MM-DD
  std::string file_name;  // the name the engine gives the certificate's file in the trust store
  ConnId conn;           // the engine connection whose session waits
  bool is_test = false;  // that connection is a connection test of the editor
  // The view bytes: the attempt has ended, why it failed, whether it failed after the
  // certificate was accepted, and the decision.
  bool finished = false;
  ReviewFailure failure = ReviewFailure::None;
  bool fine = false;
  ReviewDecision decision = ReviewDecision::Undecided;

  bool any_check_failed() const {
    for (const auto& row : checks.rows)
      if (row.status == CheckStatus::Bad) return true;
    return false;
  }
};

}  // namespace opc::ui
