#pragma once
#include <expected>
#include <memory>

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
};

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

// A user name and password. The password is never sent in the clear: it is encrypted with the
// server certificate under the token policy's security policy (or the endpoint's), and a policy
// of None is refused.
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
};

}  // namespace ua
