// build_sim_server: the bench server's settings over the stack's defaults.
#include <sys/stat.h>

#include <chrono>

#include "korv/write_file.hpp"
#include "opc/engine/sim/alarm_node_manager.hpp"
#include "opc/engine/sim/clear_policy.hpp"
#include "opc/engine/sim/expired_certificate.hpp"
#include "opc/engine/sim/plant_node_manager.hpp"
#include "opc/engine/sim/server_config.hpp"
#include "opc/engine/sim/clock.hpp"

namespace opc::sim {

namespace {

namespace fs = std::filesystem;
using ua::server::EndpointConfig;
using ua::server::UserToken;

// Translates the simulator's options and tuning into a configured server builder, then builds the
// server from it. sim_server_builder sets the identity, node managers, user tokens, endpoints and
// limits, and writes the expired certificate to disk when the tuning asks for one.
// build_sim_server runs that builder and picks out the plant node manager, which the caller gets
// beside the server. Failures on the way come back as a StartError. The small helpers fill in the
// endpoint and token records.
EndpointConfig endpoint(std::string key, std::string_view policy, ua::MessageSecurityMode mode,
                        const std::vector<std::string>& ids) {
  EndpointConfig e;
  e.key = std::move(key);
  e.path = "/korvel";
  e.security_policy_uri = ua::server::security_policy_uri_of(std::string(policy));
  e.mode = mode;
  e.user_token_ids = ids;
  return e;
}

// The name is copied into the key before it is moved into user_name; the other order could leave
// the key empty.
UserToken user(std::string name) {
  UserToken u;
  u.key = name;
  u.user_name = std::move(name);
  return u;
}

ua::DateTime date_time_now() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  return ua::DateTime(unix_ms_to_date_time(ms));
}

// own/expired-cert.pem and private/expired-key.pem (0600 in a 0700 folder), replaced atomically.
std::expected<void, StartError> write_expired_certificate(const fs::path& pki, const ExpiredCertificate& expired) {
  std::error_code ec;
  fs::create_directories(pki / "own", ec);
  if (ec) return std::unexpected(simulator_io_error("creating the PKI directory", ec));
  korv::WriteOptions cert_options;
  cert_options.mode = 0644;
  if (auto w = korv::write_text_file(pki / "own" / "expired-cert.pem", expired.certificate_pem, cert_options); !w)
    return std::unexpected(simulator_io_error("writing the expired certificate", w.error()));
  fs::create_directories(pki / "private", ec);
  if (ec) return std::unexpected(simulator_io_error("creating the PKI directory", ec));
  ::chmod((pki / "private").c_str(), 0700);
  korv::WriteOptions key_options;
  // The key file is readable by its owner alone, unlike the certificate, which is written with
  // 0644.
  key_options.mode = 0600;
  if (auto w = korv::write_text_file(pki / "private" / "expired-key.pem", expired.key_pem, key_options); !w)
    return std::unexpected(simulator_io_error("writing the expired certificate", w.error()));
  return {};
}

}  // namespace

std::string advertised_url(const SimConfig& config) {
  std::string host = config.url_host;
  if (config.options.advertised_host) {
    const std::string_view t = trim_space(*config.options.advertised_host);
    if (!t.empty()) host = url_host_text(t);
  } else {
    return config.url;
  }
  return "opc.tcp://" + host + ":" + std::to_string(config.bound_port) + "/korvel";
}

std::expected<ua::server::ServerBuilder, StartError> sim_server_builder(const SimConfig& config,
                                                                        std::shared_ptr<FaultState> faults,
                                                                        Tuning tuning) {
  const SimOptions& o = config.options;
  // The operator and certuser ids equal the keys of the tokens added further down. Both places
  // test certuser_cert, so the endpoints never list a certuser that has no token.
  std::vector<std::string> ids = {std::string(ua::server::anonymous_token_id), "operator"};
  if (o.certuser_cert) ids.push_back("certuser");
  const std::string url = advertised_url(config);
  std::string host = config.url_host;
  if (o.advertised_host && !trim_space(*o.advertised_host).empty()) host = url_host_text(trim_space(*o.advertised_host));

  EndpointConfig encrypted = endpoint("basic256sha256_sign_encrypt", "Basic256Sha256",
                                      ua::MessageSecurityMode::SignAndEncrypt, ids);
  // Set on the sign-and-encrypt endpoint alone: the password gets no encryption of its own there,
  // but the channel around it is encrypted.
  if (o.clear_password_policy) encrypted.password_security_policy = "None";

  ua::server::ServerBuilder b;
  // The node managers are cleared first, so the server has just the ones named in this function:
  // alarm, core and diagnostics here, and the plant's further down.
  b.clear_node_managers()
      .add_node_manager(build_alarm_node_manager(config.board))
      .add_core_node_manager()
      .add_diagnostics_node_manager();
  b.application("Korvel simulator", "urn:korvel:simulator", "urn:korvel:simulator");
  ua::BuildInfo info;
  info.product_uri = ua::String("urn:korvel:simulator");
  info.manufacturer_name = ua::String("Korvel");
  info.product_name = ua::String("Korvel simulator");
  info.software_version = ua::String("0.2.0");
  info.build_number = ua::String("0.2.0");
  info.build_date = date_time_now();
  b.build_info(std::move(info));
  // The port the endpoint URLs carry is set to the front's once the server serves.
  b.pki_folder(config.pki_dir).host(host).discovery_urls({url}).subscription_timer_ms(10);
  // reject_clients overrides the option: unknown client certificates are accepted only with
  // trust_client_certs on and reject_clients off.
  b.trust_unknown_client_certificates(o.trust_client_certs && !tuning.reject_clients).create_own_certificate(true);
  UserToken op = user("operator");
  op.password = o.operator_password;
  b.add_user_token(op);
  b.add_node_manager(build_plant_node_manager(faults, config.board, config.clock));
  // All yields three endpoints (none, sign, sign and encrypt), NoneOnly just the first and
  // EncryptedOnly just the last.
  if (o.endpoints != SimEndpoints::EncryptedOnly) b.add_endpoint(endpoint("none", "None", ua::MessageSecurityMode::None, ids));
  if (o.endpoints == SimEndpoints::All)
    b.add_endpoint(endpoint("basic256sha256_sign", "Basic256Sha256", ua::MessageSecurityMode::Sign, ids));
  if (o.endpoints == SimEndpoints::All || o.endpoints == SimEndpoints::EncryptedOnly) b.add_endpoint(encrypted);
  // Holds the same tokens the builder gets, because ClearPolicy is made from this table. A new
  // token has to go into both, and before the policy is made.
  std::vector<UserToken> table = {op};
  if (o.certuser_cert) {
    UserToken cert = user("certuser");
    cert.certificate = fs::path(*o.certuser_cert);
    b.add_user_token(cert);
    table.push_back(cert);
  }
  if (o.clear_password_policy) {
    auto policy = ClearPolicy::make(table, config.pki_dir);
    if (!policy) return std::unexpected(StartError(StartSimulatorFailed{policy.error()}));
    b.authenticator(std::move(*policy));
  }
  if (tuning.short_token) b.max_token_lifetime_ms(10'000);
  if (tuning.expired_certificate) {
    const auto& expired = expired_certificate();
    if (!expired) return std::unexpected(StartError(StartSimulatorFailed{expired.error()}));
    if (auto written = write_expired_certificate(config.pki_dir, *expired); !written)
      return std::unexpected(written.error());
    // The paths are relative and name the same two files that write_expired_certificate has just
    // put under the PKI folder.
    b.certificate_files(fs::path("own") / "expired-cert.pem", fs::path("private") / "expired-key.pem");
  }
  // With revise_sampling the sampling floor rises from 10 to 1000, while the publishing floor
  // stays at 250.
  b.sampling_and_publishing_floors(tuning.revise_sampling ? 1000 : 10, 250);
  b.monitored_item_limits(0, o.max_monitored_items_per_call);
  return b;
}

std::expected<SimServer, StartError> build_sim_server(const SimConfig& config, std::shared_ptr<FaultState> faults,
                                                      Tuning tuning, asio::any_io_executor executor) {
  auto builder = sim_server_builder(config, std::move(faults), tuning);
  if (!builder) return std::unexpected(builder.error());
  auto built = builder->build(executor);
  if (!built) return std::unexpected(StartError(StartSimulatorFailed{built.error()}));
  // Looked up while built still owns the handle, since built is moved into the result below. The
  // manager was added by sim_server_builder, so a null here is reported as a failed start.
  auto plant = built->handle->find_node_manager<PlantNodeManager>();
  if (!plant) return std::unexpected(StartError(StartSimulatorFailed{"the simulator's node manager is missing"}));
  SimServer out;
  out.built = std::move(*built);
  out.plant = std::move(plant);
  return out;
}

}  // namespace opc::sim
