/*
 * Decides who a session's user is, from a configured list of users with passwords or certificates.
 * make() loads the list once, and user_token_policies() tells clients which kinds of token an
 * endpoint takes. The check functions then match a presented token against the users that the
 * endpoint names by key. An accepted user yields an identity with its key and diagnostics right,
 * which server_permissions() later reads back from the request context. Access levels and method
 * calls are not narrowed per user.
 */
#include "ua/server/authenticator.hpp"

#include <openssl/crypto.h>

#include <algorithm>

#include "channel/security_policy.hpp"
#include "ua/server/status_codes.hpp"

namespace ua::server {

namespace {
constexpr std::string_view policy_prefix = "http://opcfoundation.org/UA/SecurityPolicy#";
constexpr std::string_view basic256sha256 = "http://opcfoundation.org/UA/SecurityPolicy#Basic256Sha256";

bool lists(const EndpointConfig& endpoint, std::string_view id) {
  return std::find(endpoint.user_token_ids.begin(), endpoint.user_token_ids.end(), id) != endpoint.user_token_ids.end();
}

// Both texts are padded with zero bytes to the same length before they are compared. Padding makes
// "ab" equal to "ab" followed by a zero byte, so the sizes are compared as well.
bool same_secret(const std::string& a, const std::string& b) {
  // Constant time over the longer text, so that the length alone leaks nothing more.
  const std::size_t n = std::max(a.size(), b.size());
  std::string pa(n, '\0'), pb(n, '\0');
  std::copy(a.begin(), a.end(), pa.begin());
  std::copy(b.begin(), b.end(), pb.begin());
  const bool equal = CRYPTO_memcmp(pa.data(), pb.data(), n) == 0 && a.size() == b.size();
  OPENSSL_cleanse(pa.data(), pa.size());
  OPENSSL_cleanse(pb.data(), pb.size());
  return equal;
}
}  // namespace

std::string security_policy_uri_of(const std::string& name_or_uri) {
  if (name_or_uri.starts_with("http://")) return name_or_uri;
  return std::string(policy_prefix) + name_or_uri;
}

// Certificates are read here and not at login, so a missing or broken file stops the server from
// being built. A relative path is taken from the PKI folder. The first failure ends the whole
// call.
std::expected<std::shared_ptr<DefaultAuthenticator>, std::string> DefaultAuthenticator::make(
    const std::vector<UserToken>& users, const std::filesystem::path& pki_folder) {
  auto out = std::make_shared<DefaultAuthenticator>();
  for (const auto& u : users) {
    User user{u, std::nullopt};
    if (u.certificate) {
      const auto path = u.certificate->is_absolute() ? *u.certificate : pki_folder / *u.certificate;
      auto cert = load_certificate_file(path);
      if (!cert)
        return std::unexpected("the certificate of user " + u.key + " `" + u.certificate->string() +
                               "` cannot be read: " + cert.error().detail);
      user.certificate = std::move(*cert);
    }
    out->users_.push_back(std::move(user));
  }
  return out;
}

asio::awaitable<std::expected<UserIdentity, Error>> DefaultAuthenticator::check_anonymous(const EndpointConfig& endpoint) {
  if (!lists(endpoint, anonymous_token_id))
    co_return std::unexpected(Error{status::BadIdentityTokenInvalid, "the endpoint admits no anonymous sessions"});
  co_return UserIdentity{std::string(anonymous_token_id), false};
}

asio::awaitable<std::expected<UserIdentity, Error>> DefaultAuthenticator::check_user_name(const EndpointConfig& endpoint,
                                                                                          const std::string& user_name,
                                                                                          const std::string& password) {
  // The search goes on after a wrong password, so two entries may share a user name and differ in
  // password and key. An unknown name, a wrong password and a user this endpoint does not list all
  // get the same answer.
  for (const auto& u : users_) {
    if (!u.token.password || u.token.user_name != user_name || !lists(endpoint, u.token.key)) continue;
    if (same_secret(*u.token.password, password)) co_return UserIdentity{u.token.key, u.token.diagnostics};
  }
  co_return std::unexpected(Error{status::BadUserAccessDenied, "the user name or password is not valid"});
}

asio::awaitable<std::expected<UserIdentity, Error>> DefaultAuthenticator::check_x509(const EndpointConfig& endpoint,
                                                                                     const Certificate& certificate) {
  // Only the match with a configured certificate is decided here. That the client holds its
  // private key has been checked by activate_session() before the call.
  const auto thumbprint = certificate.thumbprint();
  for (const auto& u : users_)
    if (u.certificate && u.certificate->thumbprint() == thumbprint && lists(endpoint, u.token.key))
      co_return UserIdentity{u.token.key, u.token.diagnostics};
  co_return std::unexpected(Error{status::BadUserAccessDenied, "the user certificate is not one the server knows"});
}

asio::awaitable<std::expected<UserIdentity, Error>> DefaultAuthenticator::check_issued(const EndpointConfig&,
                                                                                       const ByteString&) {
  // Matches supports(), which denies this token type; activate_session() relies on that pair to
  // pass this status on.
  co_return std::unexpected(Error{status::BadIdentityTokenRejected, "Issued identity token unsupported"});
}

std::uint8_t DefaultAuthenticator::effective_user_access_level(const RequestContext&, const NodeId&,
                                                               std::uint8_t access_level) const {
  return access_level;
}

bool DefaultAuthenticator::is_user_executable(const RequestContext&, const NodeId&) const { return true; }

std::vector<UserTokenPolicy> DefaultAuthenticator::user_token_policies(const EndpointConfig& endpoint) const {
  const bool unsecured = endpoint.security_policy_uri == security_policy_none_uri;
  std::vector<UserTokenPolicy> out;
  // The first policy with a given id wins, so ten users with passwords still give a single
  // "username" entry. That loses nothing, as the policy depends on the endpoint and not on the
  // user.
  auto add = [&](std::string id, UserTokenType type, std::string policy) {
    for (const auto& p : out)
      if (p.policy_id.str() == id) return;
    UserTokenPolicy p;
    p.policy_id = String(std::move(id));
    p.token_type = type;
    if (!policy.empty()) p.security_policy_uri = String(std::move(policy));
    out.push_back(std::move(p));
  };
  for (const auto& id : endpoint.user_token_ids) {
    if (id == anonymous_token_id) {
      add("anonymous", UserTokenType::Anonymous, "");
      continue;
    }
    for (const auto& u : users_) {
      if (u.token.key != id) continue;
      if (u.token.password) {
        // A configured password policy comes first. Otherwise an endpoint without security names
        // Basic256Sha256, so that passwords are still encrypted, and a secured endpoint leaves the
        // URI empty, which means its own policy.
        std::string policy = endpoint.password_security_policy ? security_policy_uri_of(*endpoint.password_security_policy)
                             : unsecured                       ? std::string(basic256sha256)
                                                               : std::string();
        add("username", UserTokenType::UserName, policy);
      }
      // The user's signature needs an algorithm, which an endpoint without security cannot supply,
      // so one is named there too.
      if (u.certificate) add("x509", UserTokenType::Certificate, unsecured ? std::string(basic256sha256) : "");
    }
  }
  return out;
}

bool DefaultAuthenticator::supports(UserTokenType type) const { return type != UserTokenType::IssuedToken; }

ServerPermissions DefaultAuthenticator::server_permissions(const RequestContext& ctx) const {
  return ServerPermissions{ctx.diagnostics};
}

}  // namespace ua::server
