/*
 * Turns the engine's connection records, errors and certificate summaries into the short texts and
 * codes that the views show. connection_state is the main path: for a failed record it takes text
 * and class from connection_failure_text, which classifies the failure with failure_category, and
 * for a reconnecting one it condenses the last error with failure_cause_text. The functions keep
 * no state and take the current time as an argument, so equal input gives equal output. Endpoint
 * and date parsing are done by hand and fall back to defaults instead of reporting errors.
 */
#include "model/connection_texts.hpp"

#include <fmt/format.h>

#include "opc/codec/status_codes.hpp"

namespace opc::ui {
namespace {

// A lone "+" is empty after the prefix goes and so counts as no port, while "0" and leading zeros
// are accepted.
std::optional<std::uint16_t> parse_port(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // Checked after each digit, so value never exceeds 655359 and cannot wrap: "65536" is refused
    // at its last digit, a longer run of digits even earlier.
    if (value > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace

HostPort endpoint_host_port(std::string_view url) {
  if (auto scheme = url.find("://"); scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  // Without a slash find gives npos, and substr then keeps the whole rest.
  const std::string_view authority = url.substr(0, url.find('/'));
  HostPort out;
  // Brackets are handled first because the colons inside an IPv6 address would otherwise be taken
  // for the port separator below.
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) {
      out.host = std::string(authority);
      return out;
    }
    out.host = std::string(authority.substr(1, close - 1));
    const std::string_view rest = authority.substr(close + 1);
    // The size test keeps rest[0] valid for a bare "[fe80::1]" and leaves the default port for
    // "[fe80::1]:".
    if (rest.size() > 1 && rest[0] == ':') out.port = parse_port(rest.substr(1)).value_or(default_opc_port);
    return out;
  }
  const auto colon = authority.rfind(':');
  if (colon == std::string_view::npos) {
    out.host = std::string(authority);
    return out;
  }
  out.host = std::string(authority.substr(0, colon));
  out.port = parse_port(authority.substr(colon + 1)).value_or(default_opc_port);
  return out;
}

FailureClass failure_category(FailureKindCode kind) {
  switch (kind) {
    case FailureKindCode::Unreachable: return FailureClass::Unreachable;
    case FailureKindCode::RejectedEarlier: return FailureClass::CertificateRejected;
    case FailureKindCode::NotTrustedByServer: return FailureClass::NotTrustedByServer;
    case FailureKindCode::LoginRefused:
    case FailureKindCode::UserSignatureInvalid: return FailureClass::LoginRefused;
    case FailureKindCode::PasswordInClear: return FailureClass::ClearTextPassword;
    case FailureKindCode::PolicyRejected: return FailureClass::SecurityNotOffered;
    case FailureKindCode::PassphraseNeeded:
    case FailureKindCode::WrongPassphrase: return FailureClass::KeyPassphrase;
    // A kind without a case of its own lands here silently, so a new engine kind needs a case
    // above to get a class of its own.
    default: return FailureClass::ConnectionFailed;
  }
}

// The category is set only from the engine's failure record; with just a last error, or neither,
// it stays ConnectionFailed and connection_state labels it by its status.
std::optional<FailureText> connection_failure_text(const ConnectionRecord& record) {
  if (record.state != state_failed) return std::nullopt;
  FailureText out;
  out.status = record.state_status;
  if (record.failure) {
    out.category = failure_category(record.failure->kind);
    out.text = failure_advice(*record.failure);
  } else if (record.last_error) {
    out.text = record.last_error->message;
  } else {
    out.text = "The connection failed with " + status_code_text(record.state_status) + ".";
  }
  return out;
}

std::string failure_cause_text(const EngineError& error) {
  // "cannot connect to 127.0.0.1:4840: Connection refused": the system's words, in lower case.
  constexpr std::string_view prefix = "cannot connect to ";
  // The last ": " is wanted: the colon between address and port has no space after it, so the
  // search stops at the system's own words. The size test further on guarantees a first character
  // to lower.
  const std::size_t colon = error.message.rfind(": ");
  if (error.message.starts_with(prefix) && colon != std::string::npos && colon + 2 < error.message.size()) {
    std::string cause = error.message.substr(colon + 2);
    if (cause[0] >= 'A' && cause[0] <= 'Z') cause[0] = static_cast<char>(cause[0] - 'A' + 'a');
    return cause;
  }
  // Status 0 is Good and explains nothing, so the message is used instead.
  if (error.status && *error.status != 0) return status_code_text(*error.status);
  return error.message;
}

std::string reconnecting_text(const std::optional<std::string>& last_failure,
                              std::optional<std::int64_t> next_attempt_ms, std::int64_t now_ms) {
  if (!last_failure) return "Opening the session.";
  std::string out = "The last attempt failed: " + *last_failure + ".";
  if (next_attempt_ms) {
    const std::int64_t left = *next_attempt_ms - now_ms;
    // Adding 999 before the division rounds up: 3001 ms left reads 4 s, 1000 ms reads 1 s, and a
    // wait still running never reads 0 s.
    out += left <= 0 ? std::string(" Next attempt now.") : fmt::format(" Next attempt in {} s.", (left + 999) / 1000);
  }
  return out;
}

ConnectionStateText connection_state(const ConnectionRecord* record) {
  ConnectionStateText out;
  if (record == nullptr) return out;
  switch (record->state) {
    case state_waiting_for_trust: out.code = StateCode::Untrusted, out.label = "Untrusted"; break;
    case state_connected: out.code = StateCode::Connected, out.label = "Connected"; break;
    case state_reconnecting:
      out.code = StateCode::Connecting, out.label = "Reconnecting";
      if (record->last_error) out.last_failure = failure_cause_text(*record->last_error);
      out.next_attempt_ms = record->next_attempt_ms;
      break;
    case state_closed: out.code = StateCode::NotConnected, out.label = "Disconnected"; break;
    case state_failed: {
      // The state is already known to be failed, so connection_failure_text returns a value and
      // the fallback is just a formality.
      FailureText failure = connection_failure_text(*record).value_or(FailureText{});
      out.category = failure.category;
      switch (failure.category) {
        case FailureClass::Unreachable: out.code = StateCode::Failed, out.label = "Unreachable"; break;
        case FailureClass::CertificateRejected: out.code = StateCode::Rejected, out.label = "Rejected"; break;
        case FailureClass::LoginRefused: out.code = StateCode::LoginRefused, out.label = "Login refused"; break;
        // Shares its code with a refused login; the label and the category tell the two apart.
        case FailureClass::KeyPassphrase: out.code = StateCode::LoginRefused, out.label = "Key passphrase"; break;
        default: out.code = StateCode::Failed, out.label = "Failed: " + status_code_text(failure.status); break;
      }
      out.failure = std::move(failure.text);
      break;
    }
    // States without a case, including those before the first session, read as connecting.
    default: out.code = StateCode::Connecting, out.label = "Connecting"; break;
  }
  return out;
}

std::string_view policy_short_name(SecurityPolicy policy) { return security_policy_name(policy); }

// Returning early for times before 1970 also keeps the values below non-negative, so each
// truncating division rounds down as the calendar arithmetic needs. Day 0 gives era 4, doe 135080,
// yoe 369, doy 306 and mp 10, hence day 1, month 1 and year 1970.
std::string civil_date_text(std::int64_t ticks) {
  if (ticks < ticks_1601_to_1970) return "1970-01-01";
  // Days since 1970 to a proleptic Gregorian date, counted from 0000-03-01 in 400-year eras.
  const std::int64_t days = (ticks - ticks_1601_to_1970) / 864000000000;
  const std::int64_t z = days + 719468;
  const std::int64_t era = z / 146097;
  const std::int64_t doe = z - era * 146097;
  // The corrections take out the leap days before dividing by 365, so the last day of a leap year
  // does not spill into the next year.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Counting months from March puts the leap day at the year's end; five months from March have
  // 153 days, which gives the factor here and in the day.
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year, so they belong to the next civil year.
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return fmt::format("{:04}-{:02}-{:02}", year, month, day);
}

CertificateText certificate_summary(const CertificateSummary& c) {
  CertificateText out;
  out.subject = c.subject;
  out.issuer = c.issuer;
  out.application_uri = c.application_uri.value_or(std::string());
  out.dns_names = c.dns_names;
  out.ip_addresses = c.ip_addresses;
  out.valid_from = civil_date_text(c.not_before);
  out.valid_to = civil_date_text(c.not_after);
  // A key size of 0 bits marks a key that is not RSA.
  out.key = c.rsa_key_bits == 0 ? std::string("not RSA") : fmt::format("RSA {}", c.rsa_key_bits);
  out.signature_algorithm = c.signature_algorithm;
  out.sha1 = c.sha1_thumbprint;
  out.sha256 = c.sha256_thumbprint;
  out.self_signed = c.self_signed;
  return out;
}

}  // namespace opc::ui
