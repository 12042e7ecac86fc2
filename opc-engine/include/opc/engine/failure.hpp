#pragma once
// Why a connection failed, sorted into kinds, and the one sentence of advice each kind gives.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace opc {

enum class FailureKindCode : std::uint32_t {
  Unreachable = 0,
  NotTrustedByServer = 1,
  RejectedEarlier = 2,
  CertificateChanged = 3,
  ApplicationUriMismatch = 4,
  CertificateTimeInvalid = 5,
  LoginRefused = 6,
  UserSignatureInvalid = 7,
  PolicyRejected = 8,
  EndpointUrlRejected = 9,
  TooManySessions = 10,
  OwnCertificateRefused = 11,
  ClockDifference = 12,
  NoCertificateForPassword = 13,
  PasswordInClear = 14,
  PassphraseNeeded = 15,
  WrongPassphrase = 16,
  UserCertificateUnusable = 17,
  Status = 18,
  AnswerFailedCheck = 19,
  ServerSilent = 20,
  ChannelUnanswered = 21,
};

struct FailureKind {
  FailureKindCode kind = FailureKindCode::Status;
  std::uint32_t status = 0;  // kinds 10, 11 and 18
  std::string detail;        // kinds 0, 1, 10, 17, 19, 20 and 21
  friend bool operator==(const FailureKind&, const FailureKind&) = default;
};

// Where a failure arose. `Here`: this client raised it, in its own work or in its own checks of
// what the server sent (a certificate it does not trust, an answer whose signature does not
// verify). `Server`: the server reported it, in its Error message, a refusal in its response, or
// by closing the connection. The stack says which; nothing reads it back out of a sentence.
enum class FailureSide : std::uint8_t { Here, Server };

// The engine's error value: a message, an optional StatusCode and the side it arose on.
struct EngineError {
  std::string message;
  std::optional<std::uint32_t> status;
  FailureSide side = FailureSide::Here;
  friend bool operator==(const EngineError&, const EngineError&) = default;
};

struct FailureContext {
  std::string own_thumbprint;
  bool secured = false;
  bool sent_any = false;
  bool received_any = false;
  bool stack_rejected = false;
};

inline constexpr std::uint32_t bad_unexpected_error = 0x80010000;

// The table name of a status, else "Bad_0x80AA0000" (class word and the upper 16 bits).
std::string status_name(std::uint32_t status);
// "0x80AA0000".
std::string status_hex(std::uint32_t status);

// The kind of a failed connection. A certificate or security status that arose here (the
// server's certificate or answer failed this client's check) is `AnswerFailedCheck`, never the
// server's refusal; `side` defaults to the server's, which the status table assumes.
FailureKind classify_connect_failure(std::uint32_t status, std::string_view detail, const FailureContext& context,
                                     FailureSide side = FailureSide::Server);
std::string unreachable_detail(std::uint32_t status, std::string_view detail);
std::string failure_advice(const FailureKind& failure);
// "Bad_Timeout (0x800A0000): message", or the message alone without a status.
std::string engine_error_text(const EngineError& error);

}  // namespace opc
