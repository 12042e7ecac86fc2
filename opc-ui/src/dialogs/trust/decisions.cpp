// The review's choices carried out: trust (with the saved profile or the test's record),
// reject with its notice, close, or go and fix the credentials.
#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "korv/text/unicode.hpp"
#include "vantry/kit_fonts.hpp"
#include "dialogs/trust/trust_decisions.hpp"
#include "model/store_edits.hpp"
#include "store/connection_store.hpp"

namespace opc::ui {
namespace {

// Tries the parts between commas in turn: "O=Plant, CN=bench" gives "O=Plant", then " CN=bench",
// which trimmed yields "bench". A subject without such a part is returned whole.
std::string common_name_of(std::string_view subject) {
  std::size_t start = 0;
  while (start <= subject.size()) {
    const std::size_t comma = subject.find(',', start);
    const std::string_view part = korv::text::trim_white_space(
        subject.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (part.size() >= 3 && part.starts_with("CN=")) return std::string(part.substr(3));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return std::string(subject);
}

}  // namespace

// For example, the common name "bench" and the thumbprint "AB:12" give "pki/trusted/certs/bench
// [AB12].der".
std::string saved_certificate_path(const CertificateReview& review) {
  if (!review.file_name.empty()) return "pki/trusted/certs/" + review.file_name;
  std::string thumbprint = review.checks.certificate.sha1;
  std::erase(thumbprint, ':');
  return fmt::format("pki/trusted/certs/{} [{}].der", common_name_of(review.checks.certificate.subject), thumbprint);
}

// Flooring to whole days drops the time of day, and the padding keeps a fixed width, so March is
// written "03".
std::string utc_date_text(std::chrono::system_clock::time_point now) {
  const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(now)};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                     static_cast<unsigned>(day.day()));
}

// Commands are only collected here, not sent. The review stays open unless a branch clears
// keep_open; a trust leaves it open so that update_review_outcome can show how the attempt goes
// on.
DecisionEffects apply_review_choice(CertificateReview& review, const ReviewChoice& choice, DialogContext& context,
                                    std::chrono::system_clock::time_point now) {
  DecisionEffects out;
  switch (choice.kind) {
    case ReviewChoiceKind::Trust: {
      // On the fixture a trust changes nothing; a failed check cannot be trusted at all.
      if (!context.live || review.any_check_failed()) return out;
      // Queued for a session trust as well; what follows only records a permanent one.
      out.commands.push_back(cmd::TrustCertificate{review.conn, choice.permanent});
      if (choice.permanent) {
        // Without test records this is a default iterator, which must not be compared; the
        // condition below checks context.tests first.
        const auto test = context.tests ? context.tests->find(review.conn) : TestTrustRecords::iterator{};
        if (review.is_test && context.tests && test != context.tests->end()) {
          test->second.trusted_thumbprint = review.checks.certificate.sha1;
        } else if (!review.is_test && review.connection && context.store) {
          const auto& profiles = context.store->profiles;
          const std::string& id = *review.connection;
          // Skips the save when the profile has been removed since the review opened, so the file
          // is not written for nothing.
          if (std::any_of(profiles.begin(), profiles.end(), [&](const Profile& x) { return x.id == id; })) {
            // A failed save only adds a notice: the trust command stays queued and the decision
            // below is still set.
            auto saved = save_store_edit(*context.store, [&](ConnectionStore& edited) {
              for (Profile& p : edited.profiles) {
                if (p.id != id) continue;
                p.last_trusted_thumbprint = review.checks.certificate.sha1;
                p.last_trusted_on = utc_date_text(now);
              }
            });
            if (!saved)
              context.notices.push_back({"The workspace could not be saved", saved.error(), std::string(vantry::icon_glyph("alert-triangle").view())});
          }
        }
      }
      // update_review_outcome does nothing while the decision is Undecided, so this starts it. The
      // empty step list stands until its first call fills it.
      review.decision = choice.permanent ? ReviewDecision::Permanent : ReviewDecision::ThisSession;
      review.finished = false;
      review.steps.emplace();
      return out;
    }
    case ReviewChoiceKind::Reject:
      out.keep_open = false;
      if (!context.live) return out;
      // A test is merely disconnected, with no RejectCertificate, which fits its notice that
      // nothing was written.
      if (review.is_test) {
        out.commands.push_back(cmd::Disconnect{review.conn});
        context.notices.push_back({"Test stopped", "The certificate was not trusted; nothing was written", std::string(vantry::icon_glyph("shield-close").view())});
      } else {
        out.commands.push_back(cmd::RejectCertificate{review.conn});
        context.notices.push_back({"Certificate rejected", "Kept in pki/rejected; no session opened", std::string(vantry::icon_glyph("shield-close").view())});
      }
      return out;
    case ReviewChoiceKind::Dismiss:
      out.keep_open = false;
      return out;
    case ReviewChoiceKind::FixCredentials: {
      out.keep_open = false;
      // Queued whether or not the run is live, since it posts nothing to the engine.
      context.actions.push_back(action::EditConnection{choice.connection, EditorSection::Identity});
      return out;
    }
  }
  // Reached only by a value outside the enum; the review then stays open with no commands.
  return out;
}

}  // namespace opc::ui
