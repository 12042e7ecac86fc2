#pragma once
// The server certificate review dialog: its texts and rows worked out from the review, the
// buttons it offers in each state, and the window that reports the user's one choice a frame.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/review/certificate_review.hpp"
#include "vantry/buttons.hpp"

namespace opc::ui {

enum class ReviewChoiceKind : std::uint8_t { Trust = 0, Reject = 1, Dismiss = 2, FixCredentials = 3 };
struct ReviewChoice {
  ReviewChoiceKind kind = ReviewChoiceKind::Dismiss;
  bool permanent = false;  // Trust
  std::string connection;  // FixCredentials
  friend bool operator==(const ReviewChoice&, const ReviewChoice&) = default;
};

inline constexpr std::string_view failed_check_text =
    "A check failed: the engine does not trust a certificate that fails one, so only Reject is available.";

// The introduction, with the endpoint as code and the request to compare as emphasis.
std::string review_introduction(const CertificateReview& review);
// A recorded earlier thumbprint that differs from this one (letter case ignored).
bool certificate_changed(const CertificateReview& review);
// "This certificate differs from the one trusted on {date}|earlier (SHA-1 {}). ..."
std::string changed_certificate_text(const CertificateReview& review);
// The SHA-1 text's byte pairs four at a time, each group joined with spaces.
std::vector<std::string> thumbprint_groups(std::string_view sha1);
// How many lines the groups take in a panel `width` wide, 16 points between groups.
int thumbprint_line_count(const std::vector<float>& group_widths, float width);

struct FactRow {
  std::string label;
  std::string value;
  std::string note;  // after the value, fainter; empty for none
  friend bool operator==(const FactRow&, const FactRow&) = default;
};
std::vector<FactRow> review_facts(const CertificateText& certificate);

struct ReviewButton {
  std::string label;
  vantry::ButtonKind kind = vantry::ButtonKind::secondary;
  std::string glyph;  // empty: none
  bool enabled = true;
  bool plain_reject = false;  // drawn as the plain danger-coloured text button
  ReviewChoice choice;
};
// From the right end, the first rightmost.
std::vector<ReviewButton> review_buttons(const CertificateReview& review);

// Draws the window; sets `close` when its header's Close button was clicked or the frame's
// closing rule holds; reports a choice or none.
std::optional<ReviewChoice> certificate_review_dialog(const CertificateReview& review, bool& close);

}  // namespace opc::ui
