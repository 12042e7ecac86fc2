// Failure classification and the advice sentences.
#include "opc/engine/failure.hpp"

#include <fmt/format.h>

#include "opc/codec/status_codes.hpp"

namespace opc {

// A failed connect passes through two steps: classification turns the status, the stack's sentence
// and what was known about the exchange into a kind, and the advice step turns that kind into a
// sentence for the user. The two are tied by the kind's status and detail, whose meaning depends
// on the kind, so a change in what one step fills in must be matched in the other. The small
// helpers keep a status name from being said twice when the stack's sentence already starts with
// it.
std::string status_name(std::uint32_t status) { return status_code_text(status); }

// Padded to eight digits, so 0x1F is shown as 0x0000001F.
std::string status_hex(std::uint32_t status) { return fmt::format("0x{:08X}", status); }

// Gives "name: detail" with the name said once, or the name alone when there is no detail, so the
// result is not left with a trailing colon.
std::string unreachable_detail(std::uint32_t status, std::string_view detail) {
  // The transport's sentence may name the status already ("Bad_CommunicationError: cannot connect …").
  const std::string name = status_name(status);
  // The 2 is the length of ": ". With the name Bad_Timeout, "Bad_Timeout: no response" loses 13
  // characters and "no response" is left.
  if (detail.starts_with(name + ": ")) detail.remove_prefix(name.size() + 2);
  if (detail.empty()) return name;
  return fmt::format("{}: {}", name, detail);
}

namespace {

// The stack's sentence without the status name in front, else the status name.
std::string check_reason(std::uint32_t status, std::string_view detail) {
  // Unlike unreachable_detail, the name is dropped here whenever a sentence follows it, since the
  // advice for this kind shows only the reason.
  const std::string prefix = status_name(status) + ": ";
  if (detail.starts_with(prefix)) detail.remove_prefix(prefix.size());
  return detail.empty() ? status_name(status) : std::string(detail);
}

}  // namespace

// Order decides the outcome: the two sentence matches come first, then the switch on the code, and
// within a case the local check comes before the question of an earlier rejection. Only kinds
// whose advice prints a status or detail carry one; the others leave them at 0 and empty.
FailureKind classify_connect_failure(std::uint32_t status, std::string_view detail, const FailureContext& context,
                                     FailureSide side) {
  using K = FailureKindCode;
  const bool changed_if_rejected = context.stack_rejected;
  auto unreachable = [&] { return FailureKind{K::Unreachable, 0, unreachable_detail(status, detail)}; };
  // For this kind, detail holds our own thumbprint rather than an error text; the advice prints it
  // for the user to look up on the server.
  auto not_trusted = [&] { return FailureKind{K::NotTrustedByServer, 0, context.own_thumbprint}; };
  // A signature, decryption or certificate check that failed here, on what the server sent, is
  // not the server refusing this client or its certificate: the server's refusals come from
  // its side.
  auto failed_here = [&] { return side == FailureSide::Here; };
  // Both this and failed_here refer to the function's parameters, so they are valid only during
  // this call.
  auto failed_check = [&] { return FailureKind{K::AnswerFailedCheck, 0, check_reason(status, detail)}; };
  // The stack names the Hello's unanswered wait: the server took the connection, so it was reached.
  if ((status >> 16) == 0x800A && detail.find("no Acknowledge to the Hello") != std::string_view::npos)
    return FailureKind{K::ServerSilent, 0, unreachable_detail(status, detail)};
  // It names the OpenSecureChannel's too: the server acknowledged the Hello, so it was reached
  // and spoke UA TCP, and then left the channel unopened.
  if ((status >> 16) == 0x800A && detail.find("no OpenSecureChannel response") != std::string_view::npos)
    return FailureKind{K::ChannelUnanswered, 0, unreachable_detail(status, detail)};
  // Only the upper 16 bits name the code; the lower ones carry extra information. 0x800A0000 and
  // 0x800A0400 therefore land in the same case, and comparing whole values would miss the second.
  // A timeout whose sentence matched above does not get here.
  switch (status >> 16) {
    case 0x800A: case 0x800E: case 0x8031: case 0x807D: case 0x8085: case 0x80AC:
      return unreachable();
    case 0x8005: case 0x800D: case 0x8086: case 0x808A: case 0x80AE:
      // A secured channel closed after our first message and before any answer: the server
      // most likely refused our certificate.
      if (context.secured && context.sent_any && !context.received_any) return not_trusted();
      // One received answer is enough to end up here: with secured and sent_any true but
      // received_any also true, the close counts as a lost connection and not as missing trust.
      return unreachable();
    case 0x8013: case 0x801A:
      // Must come before the rejection test: a check that failed on this side says nothing about
      // how the server sees us, even when the stack has rejected a certificate.
      if (failed_here()) return failed_check();
      if (changed_if_rejected) return {K::CertificateChanged, 0, {}};
      return not_trusted();
    // From here to the URL case the kind alone selects a fixed sentence, so neither status nor
    // detail is kept.
    case 0x8017: return {K::ApplicationUriMismatch, 0, {}};
    case 0x8014: case 0x8015: return {K::CertificateTimeInvalid, 0, {}};
    case 0x801F: case 0x8020: case 0x8021: return {K::LoginRefused, 0, {}};
    case 0x8057: return {K::UserSignatureInvalid, 0, {}};
    case 0x8055: return {K::PolicyRejected, 0, {}};
    case 0x8083: return {K::EndpointUrlRejected, 0, {}};
    // The server's own words (an Error message's reason) stay with its status.
    case 0x8056: return {K::TooManySessions, status, unreachable_detail(status, detail)};
    case 0x8012: case 0x8016: case 0x8018:
      // Same order as the other certificate group, but the last resort differs: here the server
      // objects to the certificate itself, and the status is kept because the advice names it.
      if (failed_here()) return failed_check();
      if (changed_if_rejected) return {K::CertificateChanged, 0, {}};
      return {K::OwnCertificateRefused, status, {}};
    case 0x8023: return {K::ClockDifference, 0, {}};
    // Any other code keeps its full 32 bits, lower half included, because the advice shows it in
    // hex.
    default: return {K::Status, status, {}};
  }
}

// The switch has no default, so compilers that check enum switches can point out a kind added
// without advice. The texts that take f.detail rely on whoever built the kind to have filled it.
std::string failure_advice(const FailureKind& f) {
  using K = FailureKindCode;
  switch (f.kind) {
    case K::Unreachable:
      return fmt::format(
          "Could not reach the server ({}). Check the address and port, that the server is running, and the network "
          "between you and it.",
          f.detail);
    case K::NotTrustedByServer:
      return fmt::format(
          "The server most likely does not trust this client yet. On the server, trust the Korvel certificate (SHA-1 "
          "thumbprint {}), then connect again.",
          f.detail);
    // classify_connect_failure does not return this kind; the same goes for the password,
    // passphrase and user certificate kinds below, which are set before anything is sent.
    case K::RejectedEarlier:
      return "You rejected this server's certificate earlier. To review it again, use Review again, or remove it from "
             "the rejected folder of the certificate store.";
    case K::CertificateChanged:
      return "The server changed its certificate since you reviewed it. Connect again to review the new one.";
    case K::ApplicationUriMismatch:
      return "A certificate's ApplicationUri does not match the application that presented it. Regenerate the "
             "certificate with the right ApplicationUri.";
    case K::CertificateTimeInvalid:
      return "A certificate in this connection has expired or is not valid yet (the server's or ours). Check the "
             "clocks on both machines and the certificates' validity dates.";
    case K::LoginRefused:
      return "The server refused the login. Check the user name and password, or the user certificate.";
    case K::UserSignatureInvalid:
      return "The server could not verify the signature made with the user certificate. Check that the key belongs "
             "to the certificate.";
    case K::PolicyRejected:
      return "The server does not accept this security policy. Pick another endpoint from the server's list.";
    case K::EndpointUrlRejected:
      return "The server does not accept this endpoint URL. Check the address and the path.";
    case K::TooManySessions:
      // The classifier fills detail at least with the status name; a kind built without one gets
      // the sentence without empty parentheses.
      if (!f.detail.empty())
        return fmt::format(
            "The server has no room for another session ({}). Close a session of another client, or raise the "
            "server's session limit.",
            f.detail);
      return "The server has no room for another session. Close a session of another client, or raise the server's "
             "session limit.";
    case K::OwnCertificateRefused:
      return fmt::format(
          "The server refused Korvel's own certificate ({}). Check the host name and ApplicationUri in our "
          "certificate against what the server expects, or renew it.",
          status_name(f.status));
    case K::ClockDifference:
      return "The server rejected the time stamp of a request: the clocks of the two machines differ too much.";
    case K::NoCertificateForPassword:
      return "The server offers no certificate to encrypt the password with, so nothing was sent. Choose a secured "
             "endpoint.";
    case K::PasswordInClear:
      return "The password would travel unencrypted (SecurityPolicy None and a user token policy None), so nothing "
             "was sent. Choose a secured endpoint.";
    case K::PassphraseNeeded:
      return "The private key of the user certificate is encrypted and needs its passphrase, so nothing was sent. "
             "Enter it under Identity.";
    case K::WrongPassphrase:
      return "The key passphrase is wrong, so nothing was sent. Check it under Identity.";
    case K::UserCertificateUnusable:
      return fmt::format(
          "The user certificate or its private key cannot be used ({}), so nothing was sent. Check the files under "
          "Identity.",
          f.detail);
    case K::ServerSilent:
      return fmt::format(
          "The server accepted the connection but never answered ({}). Check that the address and port belong to an "
          "OPC UA server, and that the server is not stalled.",
          f.detail);
    case K::ChannelUnanswered:
      return fmt::format(
          "The server acknowledged the Hello but never answered the OpenSecureChannel request ({}). Check that the "
          "server is not stalled, and that it accepts this security policy and mode.",
          f.detail);
    case K::AnswerFailedCheck:
      return fmt::format("the server's answer failed its security check: {}", f.detail);
    case K::Status:
      // The lookup may have no description for a code; name and hex are then shown alone.
      if (auto description = status_code_description(f.status))
        return fmt::format("The connection failed with {} ({}): {}", status_name(f.status), status_hex(f.status),
                           *description);
      return fmt::format("The connection failed with {} ({}).", status_name(f.status), status_hex(f.status));
  }
  // Reached only if kind holds a value that is none of the cases above.
  return {};
}

// Without a status the message is returned unchanged. With one, the result is "name (hex):
// message".
std::string engine_error_text(const EngineError& error) {
  if (!error.status) return error.message;
  // The stack's sentence may name the status already ("Bad_Timeout: no response within …"): it
  // is said once.
  std::string_view message = error.message;
  const std::string name = status_name(*error.status);
  if (message.starts_with(name + ": ")) message.remove_prefix(name.size() + 2);
  // Covers a message that is only the name, or the name with an empty rest: both give "name (hex)"
  // once.
  if (message.empty() || message == name) return fmt::format("{} ({})", name, status_hex(*error.status));
  return fmt::format("{} ({}): {}", name, status_hex(*error.status), message);
}

}  // namespace opc
