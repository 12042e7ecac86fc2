// Names and developer texts of the connection profile's records.
#include "opc/engine/profile.hpp"

#include <fmt/format.h>

namespace opc {

// Enumerators and profile records become text for developers, the larger records being built from
// the texts of the smaller ones. Passwords and passphrases are replaced by a fixed mask on the
// way, while user names, paths and the endpoint URL appear as they are.
const char* security_policy_name(SecurityPolicy policy) {
  switch (policy) {
    case SecurityPolicy::None: return "None";
    case SecurityPolicy::Basic256Sha256: return "Basic256Sha256";
    case SecurityPolicy::Basic128Rsa15: return "Basic128Rsa15";
    case SecurityPolicy::Basic256: return "Basic256";
    case SecurityPolicy::Aes128Sha256RsaOaep: return "Aes128_Sha256_RsaOaep";
    case SecurityPolicy::Aes256Sha256RsaPss: return "Aes256_Sha256_RsaPss";
  }
  // Reached only by a value that is none of the enumerators, such as a number cast to the type; it
  // then reads the same as a real None.
  return "None";
}

const char* security_mode_name(SecurityMode mode) {
  switch (mode) {
    case SecurityMode::None: return "None";
    case SecurityMode::Sign: return "Sign";
    case SecurityMode::SignAndEncrypt: return "SignAndEncrypt";
  }
  return "None";
}

namespace {
// Quotes and backslashes get a backslash in front, so a"b becomes "a\"b" with its outer quotes.
// Other characters, line breaks included, pass through unchanged.
std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}
}  // namespace

std::string login_debug_text(const Login& login) {
  struct Visit {
    std::string operator()(const LoginAnonymous&) const { return "Anonymous"; }
    std::string operator()(const LoginUserName& u) const {
      // The mask has the same five stars for every password, an empty one included, so neither its
      // length nor its absence shows.
      return fmt::format("UserName {{ user: {}, password: \"*****\" }}", debug_quoted(u.user));
    }
    std::string operator()(const LoginCertificate& c) const {
      // Here the text does tell whether a passphrase is set: Some with the mask, or None.
      return fmt::format("Certificate {{ cert_path: {}, key_path: {}, passphrase: {} }}", debug_quoted(c.cert_path.string()),
                         debug_quoted(c.key_path.string()), c.passphrase ? "Some(\"*****\")" : "None");
    }
  };
  // The visitor needs an overload for each alternative of Login, so a new kind of login does not
  // compile until its text is written here.
  return std::visit(Visit{}, login);
}

std::string advanced_settings_debug_text(const AdvancedSettings& s) {
  std::string locales;
  // A quoted id is at least its two quotes, so the list is non-empty after the first one and the
  // comma comes right even behind an empty id. The ids en and de give "en", "de".
  for (const auto& l : s.locale_ids) locales += (locales.empty() ? "" : ", ") + debug_quoted(l);
  return fmt::format(
      "AdvancedSettings {{ locale_ids: [{}], session_timeout_ms: {}, request_timeout_ms: {}, publishing_ms: {}, "
      "keep_alive_count: {}, lifetime_count: {}, max_message_size: {}, channel_lifetime_ms: {}, "
      "reconnect_initial_ms: {}, reconnect_max_ms: {} }}",
      locales, s.session_timeout_ms, s.request_timeout_ms, s.publishing_ms, s.keep_alive_count, s.lifetime_count,
      s.max_message_size, s.channel_lifetime_ms, s.reconnect_initial_ms, s.reconnect_max_ms);
}

// The identity must go through login_debug_text, since that is where the secrets are masked.
std::string profile_debug_text(const ConnectionProfile& p) {
  return fmt::format(
      "ConnectionProfile {{ name: {}, endpoint_url: {}, policy: {}, mode: {}, identity: {}, keep_typed_host: {}, "
      "advanced: {} }}",
      debug_quoted(p.name), debug_quoted(p.endpoint_url), security_policy_name(p.policy), security_mode_name(p.mode),
      login_debug_text(p.identity), p.keep_typed_host, advanced_settings_debug_text(p.advanced));
}

}  // namespace opc
