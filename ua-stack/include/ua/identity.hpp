#pragma once
// The user identities a session activates with: anonymous, user name and password, and a user
// certificate, each choosing its token policy and making its token.
#include <expected>
#include <memory>

#include "ua/pki/certificate.hpp"
#include "ua/pki/private_key.hpp"
#include "ua/types/error.hpp"
#include "ua/types/generated.hpp"

namespace ua {

// The user identity a session activates with. Each form finds its user token policy on the
// endpoint (without any I/O) and makes the token for ActivateSession.
class Identity {
 public:
  virtual ~Identity() = default;
  virtual UserTokenType type() const = 0;
  // The endpoint's policy for this identity, or why there is none.
  virtual std::expected<UserTokenPolicy, Error> choose_policy(const EndpointDescription& endpoint) const = 0;
  // The token, with the server's nonce and certificate for the forms that encrypt.
  virtual std::expected<ExtensionObject, Error> make_token(const UserTokenPolicy& policy, const ByteString& server_nonce,
                                                           const ByteString& server_certificate) const = 0;
  // The UserTokenSignature over the server certificate and nonce; empty for the forms that do
  // not sign.
  virtual std::expected<SignatureData, Error> user_token_signature(const UserTokenPolicy& /*policy*/,
                                                                   const ByteString& /*server_certificate*/,
                                                                   const ByteString& /*server_nonce*/) const {
    return SignatureData{};
  }
};

// The security policy a user token goes under: the token policy's, or the endpoint's when the
// token policy names none.
std::string token_security_policy(const UserTokenPolicy& policy, const std::string& endpoint_policy);

class AnonymousIdentity final : public Identity {
 public:
  UserTokenType type() const override { return UserTokenType::Anonymous; }
  std::expected<UserTokenPolicy, Error> choose_policy(const EndpointDescription& endpoint) const override;
  std::expected<ExtensionObject, Error> make_token(const UserTokenPolicy& policy, const ByteString&,
                                                   const ByteString&) const override;
};

std::shared_ptr<const Identity> anonymous_identity();

}  // namespace ua

namespace ua {

// A user name and password. The password is encrypted with the server certificate under the
// token policy's security policy (or the endpoint's). A policy that resolves to None sends it
// as it is only inside a SignAndEncrypt channel; under None and Sign it is refused.
class UserNameIdentity final : public Identity {
 public:
  UserNameIdentity(std::string user, std::string password) : user_(std::move(user)), password_(std::move(password)) {}
  ~UserNameIdentity() override;
  UserTokenType type() const override { return UserTokenType::UserName; }
  std::expected<UserTokenPolicy, Error> choose_policy(const EndpointDescription& endpoint) const override;
  std::expected<ExtensionObject, Error> make_token(const UserTokenPolicy& policy, const ByteString& server_nonce,
                                                   const ByteString& server_certificate) const override;

 private:
  std::string user_;
  std::string password_;
  mutable std::string endpoint_policy_;
  mutable MessageSecurityMode endpoint_mode_ = MessageSecurityMode::None;
};

// A user certificate and its private key: CertificateData, and the UserTokenSignature made with
// the key by the token policy's asymmetric signature (the endpoint's when the token policy names
// none).
class X509Identity final : public Identity {
 public:
  X509Identity(Certificate certificate, PrivateKey key) : certificate_(std::move(certificate)), key_(std::move(key)) {}
  UserTokenType type() const override { return UserTokenType::Certificate; }
  std::expected<UserTokenPolicy, Error> choose_policy(const EndpointDescription& endpoint) const override;
  std::expected<ExtensionObject, Error> make_token(const UserTokenPolicy& policy, const ByteString& server_nonce,
                                                   const ByteString& server_certificate) const override;
  std::expected<SignatureData, Error> user_token_signature(const UserTokenPolicy& policy,
                                                           const ByteString& server_certificate,
                                                           const ByteString& server_nonce) const override;

 private:
  Certificate certificate_;
  PrivateKey key_;
  mutable std::string endpoint_policy_;
};

}  // namespace ua
