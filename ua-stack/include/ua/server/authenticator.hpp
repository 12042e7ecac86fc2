#pragma once
// How the server admits users and what they may do: the checks of each identity, access levels,
// method rights, the token policies an endpoint offers; and the default authenticator over a
// user table.
#include <asio/awaitable.hpp>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ua/pki/certificate.hpp"
#include "ua/server/request_context.hpp"
#include "ua/server/settings.hpp"
#include "ua/types/error.hpp"

namespace ua::server {

struct UserIdentity {
  std::string key;  // "ANONYMOUS" or the user token's key
  bool diagnostics = false;
};

struct ServerPermissions {
  bool read_diagnostics = false;
};

class Authenticator {
 public:
  virtual ~Authenticator() = default;
  virtual asio::awaitable<std::expected<UserIdentity, Error>> check_anonymous(const EndpointConfig& endpoint) = 0;
  // The password as it arrived, decrypted under the token's policy.
  virtual asio::awaitable<std::expected<UserIdentity, Error>> check_user_name(const EndpointConfig& endpoint,
                                                                              const std::string& user_name,
                                                                              const std::string& password) = 0;
  // The user certificate, whose UserTokenSignature has been verified.
  virtual asio::awaitable<std::expected<UserIdentity, Error>> check_x509(const EndpointConfig& endpoint,
                                                                         const Certificate& certificate) = 0;
  virtual asio::awaitable<std::expected<UserIdentity, Error>> check_issued(const EndpointConfig& endpoint,
                                                                           const ByteString& token) = 0;
  virtual std::uint8_t effective_user_access_level(const RequestContext& ctx, const NodeId& node,
                                                   std::uint8_t access_level) const = 0;
  virtual bool is_user_executable(const RequestContext& ctx, const NodeId& method) const = 0;
  virtual std::vector<UserTokenPolicy> user_token_policies(const EndpointConfig& endpoint) const = 0;
  virtual bool supports(UserTokenType type) const = 0;
  virtual ServerPermissions server_permissions(const RequestContext& ctx) const = 0;
};

// Over the configured user tokens: passwords compared in constant time, certificates by their
// thumbprint; issued tokens refused. On an endpoint without security the UserName and X.509
// token policies name Basic256Sha256, so a password is never sent in clear there.
class DefaultAuthenticator : public Authenticator {
 public:
  // Certificates are read from the PKI folder; an unreadable one is the error.
  static std::expected<std::shared_ptr<DefaultAuthenticator>, std::string> make(
      const std::vector<UserToken>& users, const std::filesystem::path& pki_folder);

  asio::awaitable<std::expected<UserIdentity, Error>> check_anonymous(const EndpointConfig& endpoint) override;
  asio::awaitable<std::expected<UserIdentity, Error>> check_user_name(const EndpointConfig& endpoint,
                                                                      const std::string& user_name,
                                                                      const std::string& password) override;
  asio::awaitable<std::expected<UserIdentity, Error>> check_x509(const EndpointConfig& endpoint,
                                                                 const Certificate& certificate) override;
  asio::awaitable<std::expected<UserIdentity, Error>> check_issued(const EndpointConfig& endpoint,
                                                                   const ByteString& token) override;
  std::uint8_t effective_user_access_level(const RequestContext& ctx, const NodeId& node,
                                           std::uint8_t access_level) const override;
  bool is_user_executable(const RequestContext& ctx, const NodeId& method) const override;
  std::vector<UserTokenPolicy> user_token_policies(const EndpointConfig& endpoint) const override;
  bool supports(UserTokenType type) const override;
  ServerPermissions server_permissions(const RequestContext& ctx) const override;

 private:
  struct User {
    UserToken token;
    std::optional<Certificate> certificate;
  };
  std::vector<User> users_;
};

// The URI of a security policy given by URI or by name ("None", "Basic256Sha256").
std::string security_policy_uri_of(const std::string& name_or_uri);

}  // namespace ua::server
