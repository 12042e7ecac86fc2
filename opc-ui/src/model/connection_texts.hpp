#pragma once
// How a connection reads: its endpoint split into host and port, its state as a code and a
// word, the explanation of a failure, and a certificate's display texts.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/connection_codes.hpp"
#include "opc/engine/shared.hpp"
#include "opc/pki/inspect.hpp"

namespace opc::ui {

inline constexpr std::uint16_t default_opc_port = 4840;

struct HostPort {
  std::string host;  // an IPv6 address without its brackets
  std::uint16_t port = default_opc_port;
  friend bool operator==(const HostPort&, const HostPort&) = default;
};
// "opc.tcp://[fe80::1]:4855/path" -> fe80::1 and 4855; no port, an empty one or one that is not
// 0..65535 (an optional "+" allowed) gives 4840.
HostPort endpoint_host_port(std::string_view url);


struct FailureText {
  std::string text;
  std::uint32_t status = 0;
  FailureClass category = FailureClass::ConnectionFailed;
  friend bool operator==(const FailureText&, const FailureText&) = default;
};
// The class of an engine failure: a refused login or user signature is LoginRefused, a missing
// or wrong pass phrase KeyPassphrase, anything not listed ConnectionFailed.
FailureClass failure_category(FailureKindCode kind);
// None unless the connection has failed: the engine's advice for its failure, else the last
// engine error's text, else "The connection failed with <status>.".
std::optional<FailureText> connection_failure_text(const ConnectionRecord& record);

struct ConnectionStateText {
  StateCode code = StateCode::NotConnected;
  std::string label = "Not connected";
  std::optional<std::string> failure;
  std::optional<FailureClass> category;  // failed connections only
  // Reconnecting only: the last attempt's failure in a few words and when the next one starts
  // (ms since 1970, UTC; none while an attempt runs).
  std::optional<std::string> last_failure;
  std::optional<std::int64_t> next_attempt_ms;
  friend bool operator==(const ConnectionStateText&, const ConnectionStateText&) = default;
};
// A failure in a few words: what the system said of a refused or unreachable socket
// ("connection refused"), else the status name ("Bad_Timeout").
std::string failure_cause_text(const EngineError& error);
// What a reconnecting connection is doing: "Opening the session." without a failure yet, else
// "The last attempt failed: connection refused. Next attempt in 4 s." (the seconds rounded up,
// "now" when due; without the second sentence while an attempt runs).
std::string reconnecting_text(const std::optional<std::string>& last_failure,
                              std::optional<std::int64_t> next_attempt_ms, std::int64_t now_ms);

// The engine's record as the views read it; no record reads "Not connected".
ConnectionStateText connection_state(const ConnectionRecord* record);

// "None", "Basic256Sha256", ... by the engine's policy.
std::string_view policy_short_name(SecurityPolicy policy);

// The display texts of a certificate.
struct CertificateText {
  std::string subject;
  std::string issuer;
  std::string application_uri;  // empty when the certificate names none
  std::vector<std::string> dns_names;
  std::vector<std::string> ip_addresses;
  std::string valid_from;  // YYYY-MM-DD, UTC
  std::string valid_to;
  std::string key;  // "RSA 2048" or "not RSA"
  std::string signature_algorithm;
  std::string sha1;
  std::string sha256;
  bool self_signed = false;
  friend bool operator==(const CertificateText&, const CertificateText&) = default;
};
CertificateText certificate_summary(const CertificateSummary& certificate);
// A DateTime as its UTC civil date; a time before 1970 reads "1970-01-01".
std::string civil_date_text(std::int64_t ticks);

}  // namespace opc::ui
