#pragma once
// The simulator's server configuration: identity, advertised address, endpoints by the choice,
// users, certificates, floors and limits, the authenticator and the four node managers, and
// the build that picks the plant's node manager out of the built server.
#include <expected>
#include <memory>
#include <string>

#include "opc/engine/sim/faults.hpp"
#include "opc/engine/sim/records.hpp"
#include "opc/recording/start_error.hpp"
#include "ua/server/builder.hpp"

namespace opc::sim {

class PlantNodeManager;

struct SimServer {
  ua::server::BuiltServer built;
  std::shared_ptr<PlantNodeManager> plant;
};

// The advertised URL: the trimmed advertised host (bracketed when it is an IPv6 address text),
// or the URL host text, with the front's bound port.
std::string advertised_url(const SimConfig& config);

// Every setting of the build; may write the expired certificate's two files.
std::expected<ua::server::ServerBuilder, StartError> sim_server_builder(const SimConfig& config,
                                                                        std::shared_ptr<FaultState> faults,
                                                                        Tuning tuning);
std::expected<SimServer, StartError> build_sim_server(const SimConfig& config, std::shared_ptr<FaultState> faults,
                                                      Tuning tuning, asio::any_io_executor executor);

}  // namespace opc::sim
