#pragma once
// The guard on the server's identity after its review: tap records checked against the pinned
// certificate, and the user's TrustCertificate and RejectCertificate on a pending review.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "opc/engine/failure.hpp"
#include "opc/engine/ids.hpp"
#include "opc/pki/trust_check.hpp"
#include "stack/session_setup.hpp"
#include "stack/tap_sink.hpp"

namespace opc {

struct EngineShared;
struct PkiStore;

// The certificate the trust check accepted, the endpoints GetEndpoints listed, and whether the
// OpenSecureChannel response must carry the certificate (a secured channel).
struct CertificatePin {
  Bytes certificate;  // the leaf
  std::vector<EndpointCertificate> endpoints;
  bool check_channel_certificate = false;
};

// Walks the records in order, noting in `context` what was sent and received; the error that
// fails the connection at the first record that breaks the pin. Without a pin nothing is checked.
std::optional<EngineError> check_pins(const std::optional<CertificatePin>& pin, std::span<const CapturedChunk> records,
                                      FailureContext& context);

// "the server changed its certificate: ..." with Bad_CertificateInvalid and CertificateChanged,
// or the unreadable CreateSession response's error.
FailureKind pin_failure_kind(const EngineError& error);

enum class TrustOutcomeKind { NotWaiting, StillPending, Accepted };

// TrustCertificate on the connection's pending review; an accepted one has answered it.
TrustOutcomeKind trust_pending_review(EngineShared& shared, PkiStore& pki, ConnId conn, std::optional<TrustReview>& pending,
                                      bool persist_trust, bool permanent);
// RejectCertificate: false when nothing was waiting; true when the connection has failed.
bool reject_pending_review(EngineShared& shared, PkiStore& pki, ConnId conn, std::optional<TrustReview>& pending,
                           bool persist_trust);

}  // namespace opc
