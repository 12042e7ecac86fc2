/*
 * Holds the rule for which security policy protects a user token, and the identity that logs in
 * without credentials. Session::create falls back to the shared anonymous identity when it is
 * given none.
 */
#include "ua/identity.hpp"

namespace ua {

// A token policy that names no security policy of its own, by a null or an empty URI, inherits the
// endpoint's.
std::string token_security_policy(const UserTokenPolicy& policy, const std::string& endpoint_policy) {
  return policy.security_policy_uri.is_null() || policy.security_policy_uri.str().empty()
             ? endpoint_policy
             : policy.security_policy_uri.str();
}

std::expected<UserTokenPolicy, Error> AnonymousIdentity::choose_policy(const EndpointDescription& endpoint) const {
  // The first match in the server's order wins.
  for (const auto& p : endpoint.user_identity_tokens)
    if (p.token_type == UserTokenType::Anonymous) return p;
  return std::unexpected(Error{status::BadIdentityTokenInvalid, "the endpoint offers no Anonymous user token policy"});
}

std::expected<ExtensionObject, Error> AnonymousIdentity::make_token(const UserTokenPolicy& policy, const ByteString&,
                                                                    const ByteString&) const {
  AnonymousIdentityToken token;
  token.policy_id = policy.policy_id;
  return ExtensionObject::from(std::move(token));
}

std::shared_ptr<const Identity> anonymous_identity() {
  static const auto identity = std::make_shared<const AnonymousIdentity>();
  return identity;
}

}  // namespace ua
