// The set-up decisions of a connection before any credential is sent.
#include "stack/session_setup.hpp"

#include "opc/engine/endpoints.hpp"

namespace opc {

namespace {

// Makes the choices that turn a profile and the server's endpoint list into a connection, as plain
// functions that share no state and send nothing. The connect stream first checks that policy and
// mode fit, then picks an endpoint, builds the URL to dial and at last asks identity_certificate
// whether the login may travel and which certificate it needs. A refusal comes back as a
// SetupFailure, whose kind is filled in only for identity problems.
constexpr std::string_view none_uri = "http://opcfoundation.org/UA/SecurityPolicy#None";

bool has_certificate(const ua::EndpointDescription& e) { return e.server_certificate.size() > 0; }

const char* ua_mode_name(ua::MessageSecurityMode mode) {
  switch (mode) {
    case ua::MessageSecurityMode::None: return "None";
    case ua::MessageSecurityMode::Sign: return "Sign";
    case ua::MessageSecurityMode::SignAndEncrypt: return "SignAndEncrypt";
    // Also covers a number from the server that is no known mode.
    default: return "Invalid";
  }
}

}  // namespace

std::optional<SetupFailure> check_security_choice(SecurityPolicy policy, SecurityMode mode) {
  // Equal truth values pass: both None, or neither. None with Sign compares true with false and is
  // refused.
  if ((policy == SecurityPolicy::None) == (mode == SecurityMode::None)) return std::nullopt;
  return SetupFailure{{"SecurityPolicy None goes with MessageSecurityMode None, and any other policy with Sign or "
                       "SignAndEncrypt",
                       bad_security_policy_rejected},
                      std::nullopt};
}

// The port is compared before the host, so the same host on another port scores 1, below another
// host on the same port with 2. Ports are compared as parsed, with no default filled in. A URL
// that cannot be parsed scores 0, like a differing path.
int endpoint_url_score(std::string_view typed, std::string_view advertised) {
  const auto a = parse_endpoint_url(typed);
  const auto b = parse_endpoint_url(advertised);
  if (!a || !b || a->path != b->path) return 0;
  if (a->port != b->port) return 1;
  return same_host(a->host, b->host) ? 3 : 2;
}

std::optional<ua::EndpointDescription> choose_endpoint(const std::vector<ua::EndpointDescription>& offered,
                                                       std::string_view policy_uri, ua::MessageSecurityMode mode,
                                                       std::string_view typed_url) {
  const ua::EndpointDescription* best = nullptr;
  // Starting below 0 lets an endpoint with score 0 still be chosen, so a server that advertises an
  // unexpected path remains usable.
  int best_score = -1;
  for (const auto& e : offered) {
    // Policy and mode are hard conditions; the URL only ranks the endpoints that meet both.
    if (e.security_policy_uri.is_null() || e.security_policy_uri.view() != policy_uri || e.security_mode != mode) continue;
    const int score = endpoint_url_score(typed_url, e.endpoint_url.view());
    if (score > best_score) best = &e, best_score = score;
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

SetupFailure no_endpoint_failure(SecurityPolicy policy, SecurityMode mode,
                                 const std::vector<ua::EndpointDescription>& offered) {
  std::string list;
  for (const auto& e : offered) {
    const std::string_view uri = e.security_policy_uri.view();
    // Only the part after the last "#" is listed, such as Basic256Sha256; a URI without "#" is
    // shown whole.
    const auto hash = uri.rfind('#');
    if (!list.empty()) list += ", ";
    list += hash == std::string_view::npos ? uri : uri.substr(hash + 1);
    list += "/";
    list += ua_mode_name(e.security_mode);
  }
  return {{std::string("the server offers no ") + security_policy_name(policy) + "/" + security_mode_name(mode) +
               " endpoint (offered: " + list + ")",
           bad_security_policy_rejected},
          std::nullopt};
}

std::string with_typed_host(std::string_view advertised, std::string_view host) {
  const auto parts = parse_endpoint_url(advertised);
  // With no parts to rebuild from, the text is returned unchanged.
  if (!parts) return std::string(advertised);
  std::string out(parts->scheme);
  out += "://";
  // The colons of an IPv6 host would otherwise read as the start of the port. The host must come
  // without brackets, or they would be doubled.
  if (host.find(':') != std::string_view::npos) out += "[" + std::string(host) + "]";
  else out += host;
  if (parts->port) out += ":" + std::string(*parts->port);
  out += parts->path;
  return out;
}

std::string connect_url(std::string_view typed, std::string_view advertised, bool keep_typed_host) {
  const auto typed_parts = parse_endpoint_url(typed);
  const auto advertised_parts = parse_endpoint_url(advertised);
  // The advertised URL is used only when it parses; otherwise the typed one serves.
  if (!keep_typed_host) return advertised_parts ? std::string(advertised) : std::string(typed);
  if (!typed_parts || !advertised_parts) return std::string(typed);
  // The address typed is the one dialled, its port too: it may be a forward to the server,
  // whose own port is another. The advertised path names the endpoint on the server.
  std::string out = with_typed_host(typed, typed_parts->host);
  // The search starts past "://" so that the scheme's own slashes are not taken for the path.
  // Typed gw:5000/x with advertised plc:4840/srv is cut to gw:5000 and becomes gw:5000/srv.
  if (const auto slash = out.find('/', out.find("://") + 3); slash != std::string::npos) out.resize(slash);
  out += advertised_parts->path;
  return out;
}

std::expected<IdentityCertificate, SetupFailure> identity_certificate(const std::vector<ua::EndpointDescription>& offered,
                                                                      const ua::EndpointDescription& chosen,
                                                                      SecurityMode mode, const Login& login) {
  const bool secured = mode != SecurityMode::None;
  const bool user_name = std::holds_alternative<LoginUserName>(login);
  // A password under a token policy None travels readable unless the channel encrypts.
  if (user_name && mode != SecurityMode::SignAndEncrypt) {
    for (const auto& token : chosen.user_identity_tokens) {
      if (token.token_type != ua::UserTokenType::UserName) continue;
      // Without a URI of its own a token goes under the endpoint's policy, which encrypts on Sign.
      const std::string_view uri = token.security_policy_uri.view();
      const bool unnamed = token.security_policy_uri.is_null() || uri.empty();
      if (uri == none_uri || (unnamed && !secured))
        return std::unexpected(SetupFailure{
            {std::string("the password would be sent unencrypted: ") +
                 (secured ? "MessageSecurityMode Sign" : "SecurityPolicy None") + " and a user token policy None",
             bad_security_policy_rejected},
            FailureKind{FailureKindCode::PasswordInClear, 0, {}}});
      break;
    }
  }
  // Only an anonymous login on an unsecured channel stops here. A secured channel needs the
  // certificate whatever the login, and the other logins need it even without channel security.
  if (!secured && std::holds_alternative<LoginAnonymous>(login)) return CertificateNotNeeded{};

  const SetupFailure no_certificate{{"the server offers no certificate to encrypt the password with", bad_certificate_invalid},
                                    FailureKind{FailureKindCode::NoCertificateForPassword, 0, {}}};
  const ua::EndpointDescription* source = has_certificate(chosen) ? &chosen : nullptr;
  // On a secured channel the certificate must be the chosen endpoint's own; only an unsecured one
  // may borrow from another endpoint.
  if (source == nullptr && secured) return std::unexpected(no_certificate);
  if (source == nullptr) {
    // The lender must belong to the same application. The highest security level wins and the
    // later of equals replaces the earlier: of levels 1, 3 and 3 the last is taken.
    for (const auto& e : offered)
      if (has_certificate(e) && e.server.application_uri == chosen.server.application_uri &&
          (source == nullptr || e.security_level >= source->security_level))
        source = &e;
    if (source == nullptr) return std::unexpected(no_certificate);
  }
  CertificateNeeded needed;
  // Certificate and policy come from the same endpoint, which may differ from the chosen one.
  needed.server_certificate = source->server_certificate.bytes();
  needed.certificate_policy = source->security_policy_uri.str();
  for (const auto& e : offered) {
    // This is the listed endpoint's own mode and hides the parameter of the same name. Endpoints
    // without a certificate or with an unknown mode are left out.
    const auto mode = security_mode_from_message_mode(static_cast<std::int32_t>(e.security_mode));
    if (!has_certificate(e) || !mode) continue;
    needed.endpoint_certificates.push_back(
        {e.security_policy_uri.str(), e.server_certificate.bytes(), *mode, e.endpoint_url.str()});
  }
  return needed;
}

SetupFailure user_key_failure(const UserKeyError& error) {
  // The unusable kind with its text is the default; the two passphrase kinds replace it below and
  // carry no text.
  FailureKind kind{FailureKindCode::UserCertificateUnusable, 0, error.text()};
  if (error.kind == UserKeyErrorKind::NeedsPassphrase) kind = {FailureKindCode::PassphraseNeeded, 0, {}};
  if (error.kind == UserKeyErrorKind::WrongPassphrase) kind = {FailureKindCode::WrongPassphrase, 0, {}};
  return {{error.text(), bad_identity_token_invalid}, kind};
}

}  // namespace opc
