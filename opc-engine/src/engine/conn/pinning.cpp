// Pin checks over tap records, and the trust decisions of a pending review.
#include "engine/conn/pinning.hpp"

#include <algorithm>

#include "opc/engine/shared.hpp"
#include "opc/pki/certificate_files.hpp"
#include "opc/pki/pki_store.hpp"

namespace opc {

namespace {

// Compares what the server sends after its review with the pinned certificate, and carries out the
// user's decision on a review still pending. check_pins yields the error and pin_failure_kind
// sorts it by its message. The two review functions share the caller's pending slot: accepting or
// rejecting empties it, while a refused or unsaved trust leaves it filled for another try.
constexpr std::uint32_t bad_certificate_untrusted = 0x801A0000;

// pin_failure_kind recognises this error by the start of its message, so the two texts must change
// together.
EngineError changed(std::string_view reason) {
  return {"the server changed its certificate: " + std::string(reason), bad_certificate_invalid};
}

}  // namespace

std::optional<EngineError> check_pins(const std::optional<CertificatePin>& pin, std::span<const CapturedChunk> records,
                                      FailureContext& context) {
  for (const auto& r : records) {
    if (r.channel) {
      if (r.channel->received) context.received_any = true;
      else context.sent_any = true;
    }
    // This comes after the notes on traffic, so the context is filled in even without a pin.
    if (!pin) continue;
    if (r.channel && r.channel->received && pin->check_channel_certificate && !r.channel->certificate.empty() &&
        r.channel->certificate != pin->certificate)
      return changed("the OpenSecureChannel response carries another certificate");
    if (r.unreadable_session_response)
      return EngineError{"the CreateSession response could not be checked: " + *r.unreadable_session_response,
                         bad_certificate_invalid};
    if (!r.session_facts) continue;
    const SessionFacts& s = *r.session_facts;
    if (!s.server_certificate.empty() && s.server_certificate != pin->certificate)
      return changed("the CreateSession response carries another certificate");
    // Without endpoints in the pin there is nothing to compare the session's list with.
    if (pin->endpoints.empty()) continue;
    for (const auto& e : s.endpoints) {
      if (e.certificate.empty()) continue;
      bool namesake = false, same = false;
      for (const auto& x : pin->endpoints) {
        if (x.endpoint_url != e.endpoint_url || x.mode != e.mode) continue;
        namesake = true;
        // Several pinned endpoints may share a URL and mode, and one equal certificate among them
        // is enough. With A and B pinned for the same pair, B passes and C fails; a pair that was
        // not pinned is ignored.
        same |= x.certificate == e.certificate;
      }
      if (namesake && !same) return changed("the CreateSession response lists an endpoint with another certificate than GetEndpoints did");
    }
  }
  return std::nullopt;
}

FailureKind pin_failure_kind(const EngineError& error) {
  if (error.message.starts_with("the server changed its certificate")) return {FailureKindCode::CertificateChanged, 0, {}};
  return {FailureKindCode::Status, bad_certificate_invalid, {}};
}

TrustOutcomeKind trust_pending_review(EngineShared& shared, PkiStore& pki, ConnId conn, std::optional<TrustReview>& pending,
                                      bool persist_trust, bool permanent) {
  if (!pending) {
    report_engine_error(shared, conn, {"the connection is not waiting for a trust decision", std::nullopt});
    return TrustOutcomeKind::NotWaiting;
  }
  // A single failed line bars the trust, whatever the user chose; the review stays pending.
  for (const auto& line : pending->lines) {
    if (line.verdict != Verdict::Fail) continue;
    report_engine_error(shared, conn, {"this certificate cannot be trusted for this connection: " + line.text, std::nullopt});
    return TrustOutcomeKind::StillPending;
  }
  const InspectedCertificate& c = pending->certificate;
  if (persist_trust && permanent) {
    // Saving comes before the review is taken, so a failed write leaves the decision open.
    if (auto saved = save_trusted_certificate(pki.root, c); !saved) {
      report_engine_error(shared, conn, {"the certificate was not saved to the trusted folder: " + saved.error(), std::nullopt});
      return TrustOutcomeKind::StillPending;
    }
  } else if (persist_trust) {
    {
      std::lock_guard lock(pki.session_trusted_mutex);
      pki.session_trusted.insert(c.sha256_thumbprint);
    }
    forget_rejected_certificate(pki.root, c.der);
  } else if (permanent) {
    // Reached only when persist_trust is off: the certificate is kept in memory under its
    // normalised SHA-1 thumbprint, and a repeat replaces the earlier entry.
    std::lock_guard lock(pki.test_trusts_mutex);
    pki.test_trusts.insert_or_assign(normalise_thumbprint(c.sha1_thumbprint), c);
  }
  // From here c refers to a moved-from certificate, so the summary is taken from review.
  TrustReview review = std::move(*pending);
  pending.reset();
  const CertificateSummary summary = review.certificate.summary();
  shared.write([&](EngineModel& m, std::uint64_t stamp) {
    ConnectionRecord* r = m.find(conn);
    if (r == nullptr) return;
    r->trust_review.reset();
    r->server_certificate = summary;
    r->set_state(state_connecting);
    r->change_stamp = stamp;
  });
  // Called last, once the slot is empty and the record shows the connecting state.
  if (review.decision) review.decision();
  return TrustOutcomeKind::Accepted;
}

bool reject_pending_review(EngineShared& shared, PkiStore& pki, ConnId conn, std::optional<TrustReview>& pending,
                           bool persist_trust) {
  if (!pending) {
    report_engine_error(shared, conn, {"the connection is not waiting for a trust decision", std::nullopt});
    return false;
  }
  // Taken out before any file work, so a failed save still ends the review as rejected.
  TrustReview review = std::move(*pending);
  pending.reset();
  const InspectedCertificate& c = review.certificate;
  if (persist_trust) {
    std::string problem;
    if (auto dirs = pki_store_dirs(pki.root); !dirs) {
      problem = dirs.error().message();
    } else {
      const auto path = rejected_certs_dir(pki.root) / certificate_file_name(c);
      if (auto written = write_file_atomically(path, c.der); !written) problem = write_error_text(path, written.error());
    }
    if (!problem.empty()) {
      report_engine_error(shared, conn, {"the certificate was not saved to the rejected folder: " + problem, std::nullopt});
    } else {
      // Trusted copies are removed only once the rejected copy is written. The error code keeps a
      // failed removal from throwing, and the loop goes on to the next file.
      for (const auto& path : matching_certificate_files(trusted_certs_dir(pki.root), c.der)) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
      }
    }
  }
  record_failure_with_advice(shared, conn, bad_certificate_untrusted, {FailureKindCode::RejectedEarlier, 0, {}},
                             c.summary());
  // The decision is dropped unanswered with the review: the connect stream stops waiting.
  return true;
}

}  // namespace opc
