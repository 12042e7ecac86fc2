/*
 * Puts the stack's Authenticator interface in front of a shared DefaultAuthenticator, which is the
 * only state held. The four identity checks are coroutines that end in an identity or an error,
 * while the access, method, permission and token policy questions answer synchronously.
 */
#pragma once
// The authenticator the simulator installs when a clear password is asked for: the stack's
// default over the simulator's users, whose UserName token policies name SecurityPolicy None
// wherever the endpoint's password policy is None.
#include <memory>
#include <vector>

#include "ua/server/authenticator.hpp"

namespace opc::sim {

class ClearPolicy final : public ua::server::Authenticator {
 public:
  // Stores the pointer without a null check, so pass an authenticator that has already been built.
  explicit ClearPolicy(std::shared_ptr<ua::server::DefaultAuthenticator> inner) : inner_(std::move(inner)) {}
  // Failure comes back as text in the expected, so test the result before using the pointer.
  static std::expected<std::shared_ptr<ClearPolicy>, std::string> make(const std::vector<ua::server::UserToken>& users,
                                                                       const std::filesystem::path& pki_folder);

  asio::awaitable<std::expected<ua::server::UserIdentity, ua::Error>> check_anonymous(
      const ua::server::EndpointConfig& endpoint) override;
  // The arguments are references and an asio awaitable starts only when awaited, so the strings
  // must outlive the whole co_await.
  asio::awaitable<std::expected<ua::server::UserIdentity, ua::Error>> check_user_name(
      const ua::server::EndpointConfig& endpoint, const std::string& user_name, const std::string& password) override;
  asio::awaitable<std::expected<ua::server::UserIdentity, ua::Error>> check_x509(
      const ua::server::EndpointConfig& endpoint, const ua::Certificate& certificate) override;
  asio::awaitable<std::expected<ua::server::UserIdentity, ua::Error>> check_issued(
      const ua::server::EndpointConfig& endpoint, const ua::ByteString& token) override;
  std::uint8_t effective_user_access_level(const ua::server::RequestContext& ctx, const ua::NodeId& node,
                                           std::uint8_t access_level) const override;
  bool is_user_executable(const ua::server::RequestContext& ctx, const ua::NodeId& method) const override;
  // In OPC UA a token policy with an empty policy URI falls back to the endpoint's own, so None
  // has to be named explicitly.
  std::vector<ua::UserTokenPolicy> user_token_policies(const ua::server::EndpointConfig& endpoint) const override;
  bool supports(ua::UserTokenType type) const override;
  ua::server::ServerPermissions server_permissions(const ua::server::RequestContext& ctx) const override;

 private:
  std::shared_ptr<ua::server::DefaultAuthenticator> inner_;
};

}  // namespace opc::sim
