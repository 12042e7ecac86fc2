/*
 * Logs in with a user certificate and proves possession of its private key by a signature. The
 * token from make_token carries only the certificate; user_token_signature supplies the proof
 * separately. choose_policy has to run first, because the signature's policy can fall back to the
 * endpoint's policy stored there.
 */
#include "channel/policy_table.hpp"
#include "channel/security_policy.hpp"
#include "crypto/crypto.hpp"
#include "ua/identity.hpp"

namespace ua {

std::expected<UserTokenPolicy, Error> X509Identity::choose_policy(const EndpointDescription& endpoint) const {
  endpoint_policy_ = endpoint.security_policy_uri.str();
  for (const auto& p : endpoint.user_identity_tokens)
    if (p.token_type == UserTokenType::Certificate) return p;
  return std::unexpected(Error{status::BadIdentityTokenInvalid, "the endpoint offers no Certificate user token policy"});
}

// The nonce and server certificate are not needed here, as they go into the signature and not into
// the token.
std::expected<ExtensionObject, Error> X509Identity::make_token(const UserTokenPolicy& policy, const ByteString&,
                                                               const ByteString&) const {
  X509IdentityToken token;
  token.policy_id = policy.policy_id;
  token.certificate_data = ByteString(certificate_.der());
  return ExtensionObject::from(std::move(token));
}

std::expected<SignatureData, Error> X509Identity::user_token_signature(const UserTokenPolicy& policy,
                                                                       const ByteString& server_certificate,
                                                                       const ByteString& server_nonce) const {
  const std::string uri = token_security_policy(policy, endpoint_policy_);
  // Policy None has no row and so no signature algorithm, which is why it gets its own message.
  const PolicyRow* row = find_policy_row(uri);
  if (!row)
    return std::unexpected(Error{status::BadSecurityPolicyRejected,
                                 uri == security_policy_none_uri
                                     ? std::string("the user certificate cannot sign under SecurityPolicy None")
                                     : "the stack does not speak SecurityPolicy " + uri});
  // The signed bytes are the server certificate followed by the server nonce, in that order. The
  // nonce ties the signature to this activation.
  std::vector<std::uint8_t> data = server_certificate.bytes();
  data.insert(data.end(), server_nonce.bytes().begin(), server_nonce.bytes().end());
  auto signature = rsa_sign(key_.key(), row->asymmetric_signature, data);
  if (!signature) return std::unexpected(signature.error());
  SignatureData out;
  out.algorithm = String(rsa_signature_uri(row->asymmetric_signature));
  out.signature = ByteString(std::move(*signature));
  return out;
}

}  // namespace ua
