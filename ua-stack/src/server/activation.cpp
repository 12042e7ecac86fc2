// CreateSession, ActivateSession and CloseSession: the session handshake with its signatures,
// the identity token checks and the authenticator's verdict.
#include "server/activation.hpp"

#include <openssl/crypto.h>

#include <cstring>

#include "channel/policy_table.hpp"
#include "crypto/crypto.hpp"
#include "korv/log.hpp"
#include "server/endpoints.hpp"
#include "session/nonce.hpp"
#include "ua/server/status_codes.hpp"

namespace ua::server {

namespace {

// Finds the algorithm by comparing the whole URI with that of each known one. An unknown or empty
// URI gives no value, which verify() treats as a failed signature.
std::optional<RsaSignature> signature_of_uri(std::string_view uri) {
  for (auto s : {RsaSignature::Pkcs1Sha1, RsaSignature::Pkcs1Sha256, RsaSignature::PssSha256})
    if (rsa_signature_uri(s) == uri) return s;
  return std::nullopt;
}

// The same lookup for encryption padding; no value makes activate_session() refuse the password.
std::optional<RsaPadding> padding_of_uri(std::string_view uri) {
  for (auto p : {RsaPadding::Pkcs1, RsaPadding::OaepSha1, RsaPadding::OaepSha256})
    if (rsa_encryption_uri(p) == uri) return p;
  return std::nullopt;
}

// The order matters: signatures here cover the certificate first and the nonce after it, and
// swapping them would make every check fail.
std::vector<std::uint8_t> concat(const ByteString& a, const ByteString& b) {
  std::vector<std::uint8_t> out = a.bytes();
  out.insert(out.end(), b.bytes().begin(), b.bytes().end());
  return out;
}

// The algorithm is named by the message itself, so it is compared with `expected` before the
// signature is checked. Otherwise the sender could pick a different algorithm from the one the
// security policy sets.
bool verify(const Certificate& cert, const SignatureData& signature, const std::vector<std::uint8_t>& data,
            std::optional<RsaSignature> expected) {
  auto algorithm = signature_of_uri(signature.algorithm.str());
  if (!algorithm || (expected && *algorithm != *expected)) return false;
  return rsa_verify(cert.public_key(), *algorithm, data, signature.signature.bytes());
}

}  // namespace

// Opens a session on a channel that already has its security policy. A refusal sets `fault` and
// returns early with little more than the header filled in. The nonce and client certificate
// stored here are what activate_session() later checks the client's signature against.
CreateSessionResponse create_session(ServerCore& core, SecureChannel& channel, const CreateSessionRequest& request,
                                     StatusCode& fault) {
  CreateSessionResponse response;
  response.response_header = response_header(request.request_header);
  const auto& policy = channel.policy();
  // A null row means the policy has no algorithms to apply, and both the certificate check and the
  // server signature are then skipped.
  const PolicyRow* row = find_policy_row(policy.uri());
  const EndpointConfig* endpoint = core.endpoint_for(policy.uri(), policy.mode());
  if (!endpoint) {
    fault = status::BadSecurityPolicyRejected;
    return response;
  }
  std::optional<Certificate> client_certificate;
  if (row) {
    if (request.client_certificate.size() == 0) {
      fault = status::BadCertificateInvalid;
      return response;
    }
    auto chain = split_chain(request.client_certificate.bytes());
    // The certificate in the request must be the very one the channel was opened with, so a client
    // cannot create a session in the name of another certificate. Only the leaf of a chain is
    // compared.
    if (!chain || !policy.peer_certificate() || !(chain->leaf == *policy.peer_certificate())) {
      fault = status::BadCertificateInvalid;
      return response;
    }
    client_certificate = chain->leaf;
  }
  std::optional<NodeId> made_room;
  auto session = core.sessions.create(request.requested_session_timeout, &made_room);
  // Making room closes another client's session, so its subscriptions are told here, ahead of the
  // check on whether the new session was created. The `false` stands where close_session() passes
  // the client's wish to delete the subscriptions.
  if (made_room) {
    const auto* number = std::get_if<std::uint32_t>(&made_room->identifier);
    korv::log_info("ua.server", "the server is full: the session unused the longest, whose connection is gone, "
                                "is closed for a new client",
                   {{"session", number ? std::to_string(*number) : std::string("?")}});
    if (core.subscriptions) core.subscriptions->session_closed(*made_room, false);
  }
  if (!session) {
    fault = session.error().status;
    return response;
  }
  auto& s = **session;
  s.server_nonce = random_nonce(32);
  s.endpoint_key = endpoint->key;
  // A weak reference, so the session does not keep a dropped channel alive.
  s.channel = channel.weak_from_this();
  channel.mark_session();
  core.bind_context(s);
  if (client_certificate) s.client_certificate = ByteString(client_certificate->der());
  response.session_id = s.id;
  response.authentication_token = s.authentication_token;
  response.revised_session_timeout = s.timeout_ms;
  response.server_nonce = s.server_nonce;
  response.server_certificate = core.own_der;
  response.server_endpoints =
      Array<EndpointDescription>(endpoint_descriptions(core.settings, core.port.load(), core.own_der, *core.authenticator));
  if (row) {
    // The signature covers the client certificate exactly as it was sent, a whole chain included,
    // followed by the client's nonce. Signing only the leaf would give different bytes from those
    // the client sent.
    auto signature = rsa_sign(core.own.key.key(), row->asymmetric_signature,
                              concat(request.client_certificate, request.client_nonce));
    if (!signature) {
      // The session is already registered by now, so it is taken out again; otherwise a session
      // the client never heard of would hold a place.
      core.sessions.remove(s.authentication_token);
      fault = status::BadInternalError;
      return response;
    }
    response.server_signature.algorithm = String(rsa_signature_uri(row->asymmetric_signature));
    response.server_signature.signature = ByteString(std::move(*signature));
  }
  response.max_request_message_size = core.settings.max_message_size;
  return response;
}

// Checks in turn the session, the client's signature and the user's identity, and only then binds
// the session to this channel and user. It is a coroutine because the authenticator's checks may
// suspend.
asio::awaitable<ActivateSessionResponse> activate_session(ServerCore& core, SecureChannel& channel,
                                                          const ActivateSessionRequest& request, StatusCode& fault) {
  ActivateSessionResponse response;
  response.response_header = response_header(request.request_header);
  auto session = core.sessions.find(request.request_header.authentication_token);
  if (!session) {
    fault = status::BadSessionIdInvalid;
    co_return response;
  }
  const auto& policy = channel.policy();
  const PolicyRow* row = find_policy_row(policy.uri());
  const EndpointConfig* endpoint = core.endpoint_for(policy.uri(), policy.mode());
  if (!endpoint) {
    fault = status::BadSecurityPolicyRejected;
    co_return response;
  }
  if (row) {
    // The client proves it holds the key of the certificate it created the session with.
    auto cert = Certificate::from_der(session->client_certificate.bytes());
    // The channel may differ from the one that created the session, but its peer certificate must
    // be the same. The signed bytes are the server's certificate and the last nonce handed out, so
    // a signature made for an earlier nonce does not verify.
    if (!cert || !policy.peer_certificate() || !(*cert == *policy.peer_certificate()) ||
        !verify(*cert, request.client_signature, concat(core.own_der, session->server_nonce), row->asymmetric_signature)) {
      fault = status::BadApplicationSignatureInvalid;
      co_return response;
    }
  }
  const auto policies = core.authenticator->user_token_policies(*endpoint);
  const auto& token = request.user_identity_token;
  const std::uint32_t kind = token.type_id.ns0_numeric();
  // Both the id and the token type must match a policy offered for this endpoint. The pointer
  // leads into `policies`, which has to outlive its use.
  auto policy_for = [&](const String& id, UserTokenType type) -> const UserTokenPolicy* {
    for (const auto& p : policies)
      if (p.policy_id == id && p.token_type == type) return &p;
    return nullptr;
  };
  // Starts as a refusal, so an unknown token type or a policy id that was not offered ends in
  // Bad_IdentityTokenInvalid without a branch of its own.
  std::expected<UserIdentity, Error> identity = std::unexpected(Error{status::BadIdentityTokenInvalid, ""});
  // A missing token counts as anonymous. With no policy id to look up, it is enough that the
  // endpoint offers some anonymous policy.
  if (token.is_null() || kind == AnonymousIdentityToken::binary_encoding_id) {
    const auto* t = token.as<AnonymousIdentityToken>();
    const bool listed = t ? policy_for(t->policy_id, UserTokenType::Anonymous) != nullptr
                          : std::any_of(policies.begin(), policies.end(),
                                        [](const auto& p) { return p.token_type == UserTokenType::Anonymous; });
    if (listed) {
        auto checked = co_await core.authenticator->check_anonymous(*endpoint);
        identity = std::move(checked);
      }
  } else if (kind == UserNameIdentityToken::binary_encoding_id && token.as<UserNameIdentityToken>()) {
    const auto& t = *token.as<UserNameIdentityToken>();
    if (const auto* p = policy_for(t.policy_id, UserTokenType::UserName)) {
      // A token policy without a URI of its own takes over the channel's security policy.
      const std::string uri = p->security_policy_uri.is_null() || p->security_policy_uri.str().empty()
                                  ? std::string(policy.uri())
                                  : p->security_policy_uri.str();
      std::string password;
      bool ok = true;
      if (t.encryption_algorithm.is_null() || t.encryption_algorithm.str().empty()) {
        // In clear only where the token policy handed out names SecurityPolicy None.
        ok = p->security_policy_uri.str() == security_policy_none_uri;
        if (ok) password.assign(t.password.bytes().begin(), t.password.bytes().end());
      } else {
        const PolicyRow* token_row = find_policy_row(uri);
        auto padding = padding_of_uri(t.encryption_algorithm.str());
        // The padding named by the client must be the one the token policy prescribes, not just
        // one the stack knows.
        ok = token_row && padding && *padding == token_row->asymmetric_encryption;
        if (ok) {
          auto plain = rsa_decrypt(core.own.key.key(), *padding, t.password.bytes());
          // The decrypted block is a 4-byte length, the password and the server nonce, where the
          // length counts password and nonce together. Fewer than 4 bytes would make the
          // subtraction below wrap round.
          ok = plain.has_value() && plain->size() >= 4;
          if (ok) {
            std::uint32_t length = 0;
            std::memcpy(&length, plain->data(), 4);
            const auto& nonce = session->server_nonce.bytes();
            // An 8-byte password with a 32-byte nonce gives length 40 in a block of 44: 40 <= 40
            // and 40 >= 32 hold, the nonce is compared from offset 12, and the 8 bytes from offset
            // 4 are the password. Both range checks must come before the comparison, as they keep
            // its offset inside the block.
            ok = length <= plain->size() - 4 && length >= nonce.size() &&
                 CRYPTO_memcmp(plain->data() + 4 + length - nonce.size(), nonce.data(), nonce.size()) == 0;
            if (ok) password.assign(reinterpret_cast<const char*>(plain->data() + 4), length - nonce.size());
          }
        }
      }
      if (ok) {
        auto checked = co_await core.authenticator->check_user_name(*endpoint, t.user_name.str(), password);
        identity = std::move(checked);
      }
      else identity = std::unexpected(Error{status::BadIdentityTokenInvalid, "the password cannot be decrypted"});
      // The authenticator gets the password by reference, so it can be cleared only once the
      // awaited check has finished. Refused passwords pass here too.
      OPENSSL_cleanse(password.data(), password.size());
    }
  } else if (kind == X509IdentityToken::binary_encoding_id && token.as<X509IdentityToken>()) {
    const auto& t = *token.as<X509IdentityToken>();
    if (const auto* p = policy_for(t.policy_id, UserTokenType::Certificate)) {
      const std::string uri = p->security_policy_uri.is_null() || p->security_policy_uri.str().empty()
                                  ? std::string(policy.uri())
                                  : p->security_policy_uri.str();
      const PolicyRow* token_row = find_policy_row(uri);
      auto cert = Certificate::from_der(t.certificate_data.bytes());
      if (!cert) identity = std::unexpected(Error{status::BadIdentityTokenInvalid, "the user certificate cannot be read"});
      else if (!token_row || !verify(*cert, request.user_token_signature, concat(core.own_der, session->server_nonce),
                                     token_row->asymmetric_signature))
        identity = std::unexpected(Error{status::BadUserSignatureInvalid, "the user token signature does not verify"});
      else {
        auto checked = co_await core.authenticator->check_x509(*endpoint, *cert);
        identity = std::move(checked);
      }
    }
  } else if (kind == IssuedIdentityToken::binary_encoding_id && token.as<IssuedIdentityToken>()) {
    const auto& t = *token.as<IssuedIdentityToken>();
    // An authenticator without support for issued tokens is asked all the same, so that its own
    // status reaches the client; DefaultAuthenticator answers Bad_IdentityTokenRejected. One that
    // does support them is asked only for a policy it offered.
    if (policy_for(t.policy_id, UserTokenType::IssuedToken) || !core.authenticator->supports(UserTokenType::IssuedToken))
      {
        auto checked = co_await core.authenticator->check_issued(*endpoint, t.token_data);
        identity = std::move(checked);
      }
  }
  if (!identity) {
    fault = identity.error().status;
    co_return response;
  }
  // The session is changed only from here on, so a refused activation leaves its user, channel and
  // nonce as they were.
  session->activated = true;
  session->channel = channel.weak_from_this();
  channel.mark_session();
  session->context.user_key = identity->key;
  session->context.diagnostics = identity->diagnostics;
  // The nonce is replaced after each success, so neither the signature nor the encrypted password
  // just accepted can be used again.
  session->server_nonce = random_nonce(32);
  session->last_use = std::chrono::steady_clock::now();
  response.server_nonce = session->server_nonce;
  co_return response;
}

CloseSessionResponse close_session(ServerCore& core, const CloseSessionRequest& request, StatusCode& fault) {
  CloseSessionResponse response;
  response.response_header = response_header(request.request_header);
  if (!core.sessions.find(request.request_header.authentication_token)) fault = status::BadSessionIdInvalid;
  else {
    // The subscriptions are told before the session is removed, because its id is read from the
    // session itself.
    if (auto session = core.sessions.find(request.request_header.authentication_token); session && core.subscriptions)
      core.subscriptions->session_closed(session->id, request.delete_subscriptions);
    core.sessions.remove(request.request_header.authentication_token);
  }
  return response;
}

}  // namespace ua::server
