#pragma once
// Builds a server from the stack's defaults: settings, the authenticator and the node managers,
// each made once by its builder with the server context.
#include <asio/any_io_executor.hpp>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "ua/server/authenticator.hpp"
#include "ua/server/node_manager.hpp"
#include "ua/server/server.hpp"
#include "ua/server/settings.hpp"

namespace ua::server {

struct ServerFacts;

struct BuiltServer {
  std::shared_ptr<Server> server;
  std::shared_ptr<ServerHandle> handle;
};

class ServerBuilder {
 public:
  // The defaults: the core node manager, then the diagnostics manager; the default
  // authenticator over the user tokens.
  ServerBuilder();

  ServerSettings& settings() { return settings_; }
  ServerBuilder& application(std::string name, std::string application_uri, std::string product_uri);
  ServerBuilder& build_info(BuildInfo info);
  ServerBuilder& host(std::string host);
  ServerBuilder& port(std::uint16_t port);
  ServerBuilder& discovery_urls(std::vector<std::string> urls);
  ServerBuilder& pki_folder(std::filesystem::path folder);
  ServerBuilder& create_own_certificate(bool on);
  ServerBuilder& trust_unknown_client_certificates(bool on);
  ServerBuilder& certificate_files(std::filesystem::path certificate, std::filesystem::path private_key);
  ServerBuilder& subscription_timer_ms(std::uint32_t ms);
  ServerBuilder& sampling_and_publishing_floors(double sampling_ms, double publishing_ms);
  ServerBuilder& monitored_item_limits(std::uint32_t per_subscription, std::uint32_t per_call);
  ServerBuilder& max_token_lifetime_ms(std::uint32_t ms);
  ServerBuilder& hello_timeout_ms(std::uint32_t ms);
  ServerBuilder& add_user_token(UserToken token);
  ServerBuilder& add_endpoint(EndpointConfig endpoint);
  ServerBuilder& authenticator(std::shared_ptr<Authenticator> authenticator);
  ServerBuilder& clear_node_managers();
  ServerBuilder& add_node_manager(NodeManagerBuilder builder);
  ServerBuilder& add_core_node_manager();
  ServerBuilder& add_diagnostics_node_manager();

  // The server and its handle, or why the settings cannot be used.
  std::expected<BuiltServer, std::string> build(asio::any_io_executor executor);

 private:
  ServerSettings settings_;
  // What the stack's own managers read of the running server, filled by build().
  std::shared_ptr<ServerFacts> facts_;
  std::shared_ptr<Authenticator> authenticator_;
  std::vector<NodeManagerBuilder> managers_;
};

}  // namespace ua::server
