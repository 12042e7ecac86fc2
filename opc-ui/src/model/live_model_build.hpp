#pragma once
// The assembly of the live model from the engine's records, the front end's sessions and the
// saved connections: sites, connections ordered by site, notices and the application row.
#include <optional>
#include <string>
#include <vector>

#include "opc/engine/shared.hpp"
#include "model/caches.hpp"
#include "model/live_connection.hpp"
#include "store/connection_store.hpp"

namespace opc::ui {

inline constexpr std::string_view bench_connection_id = "uasim";
inline constexpr std::string_view bench_connection_name = "OPC UA simulator";

struct LiveBuildInputs {
  std::optional<std::string> message;
  const std::vector<LiveSession>* sessions = nullptr;
  const EngineModel* engine = nullptr;
  const ConnectionStore* store = nullptr;
  std::optional<std::string> bench_endpoint;
  bool bench_in_use = false;
  bool certificate_making = false;  // the own certificate's worker has not answered yet
  LiveClock clock;
};

// The application-instance row of the certificates panel; while the certificate is being made
// its detail says so.
CertificateRow own_certificate_row(const std::optional<CertificateSummary>& own, bool making = false);

// A row of the certificates panel for a rejected, trusted or issuer certificate of the store;
// `connection` is the saved connection it belongs to, when one is known.
CertificateRow stored_certificate_row(const StoredCertificate& certificate, std::optional<std::string> connection);

// Stable by site index.
void sort_connections_by_site(std::vector<LiveConnection>& connections);

LiveModel build_live_model(const LiveBuildInputs& in, LiveCaches& caches);

}  // namespace opc::ui
