// ClearPolicy: the default authenticator with UserName token policies that ask for a clear
// password where the endpoint's password policy is None.
#include "opc/engine/sim/clear_policy.hpp"

#include "ua/server/status_codes.hpp"

namespace opc::sim {

namespace {
constexpr std::string_view none_uri = "http://opcfoundation.org/UA/SecurityPolicy#None";
}

std::expected<std::shared_ptr<ClearPolicy>, std::string> ClearPolicy::make(const std::vector<ua::server::UserToken>& users,
                                                                            const std::filesystem::path& pki_folder) {
  auto inner = ua::server::DefaultAuthenticator::make(users, pki_folder);
  if (!inner) return std::unexpected(inner.error());
  return std::make_shared<ClearPolicy>(std::move(*inner));
}

asio::awaitable<std::expected<ua::server::UserIdentity, ua::Error>> ClearPolicy::check_anonymous(
    const ua::server::EndpointConfig& endpoint) {
  co_return co_await inner_->check_anonymous(endpoint);
}

asio::awaitable<std::expected<ua::server::UserIdentity, ua::Error>> ClearPolicy::check_user_name(
    const ua::server::EndpointConfig& endpoint, const std::string& user_name, const std::string& password) {
  co_return co_await inner_->check_user_name(endpoint, user_name, password);
}

asio::awaitable<std::expected<ua::server::UserIdentity, ua::Error>> ClearPolicy::check_x509(
    const ua::server::EndpointConfig& endpoint, const ua::Certificate& certificate) {
  co_return co_await inner_->check_x509(endpoint, certificate);
}

asio::awaitable<std::expected<ua::server::UserIdentity, ua::Error>> ClearPolicy::check_issued(
    const ua::server::EndpointConfig&, const ua::ByteString&) {
  co_return std::unexpected(ua::Error{ua::status::BadIdentityTokenRejected, "Issued identity token unsupported"});
}

std::uint8_t ClearPolicy::effective_user_access_level(const ua::server::RequestContext&, const ua::NodeId&,
                                                      std::uint8_t access_level) const {
  return access_level;
}

bool ClearPolicy::is_user_executable(const ua::server::RequestContext&, const ua::NodeId&) const { return true; }

std::vector<ua::UserTokenPolicy> ClearPolicy::user_token_policies(const ua::server::EndpointConfig& endpoint) const {
  auto policies = inner_->user_token_policies(endpoint);
  const std::string password_policy = endpoint.password_security_policy
                                          ? ua::server::security_policy_uri_of(*endpoint.password_security_policy)
                                          : endpoint.security_policy_uri;
  if (password_policy != none_uri) return policies;
  for (auto& p : policies)
    if (p.token_type == ua::UserTokenType::UserName) p.security_policy_uri = ua::String(std::string(none_uri));
  return policies;
}

bool ClearPolicy::supports(ua::UserTokenType type) const { return inner_->supports(type); }

ua::server::ServerPermissions ClearPolicy::server_permissions(const ua::server::RequestContext& ctx) const {
  return inner_->server_permissions(ctx);
}

}  // namespace opc::sim
