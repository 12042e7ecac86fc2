// The module's rows of the Certificates section: the brokers' leaf certificates, then the
// client certificates.
#include "module/mqtt_module.hpp"
#include "mqtt/engine/queries.hpp"

namespace mqtt::ui {

// Client certificates are gathered before the shared model is read, which keeps that work out of
// the read. own[i] belongs to profiles_[i], so both lists follow the profile order. A connection
// without a session, a TLS summary or a peer certificate adds no server row.
std::vector<CertificateRow> MqttModule::certificate_rows() const {
  std::vector<CertificateRow> server, client;
  std::vector<std::vector<mqtt::engine::CertificateInfo>> own;
  for (const auto& p : profiles_) own.push_back(client_certificate(p));
  read([&](const mqtt::engine::MqttSharedModel& m) {
    for (std::size_t i = 0; i < profiles_.size(); ++i) {
      const auto* s = mqtt::engine::find_session_by_id(m.sessions, profiles_[i].id);
      if (s && s->tls_summary && !s->tls_summary->peer_certificates.empty())
        server.push_back({profiles_[i].id, s->tls_summary->peer_certificates.front(), false});
    }
    return 0;
  });
  for (std::size_t i = 0; i < profiles_.size(); ++i)
    for (const auto& c : own[i]) client.push_back({profiles_[i].id, c, true});
  server.insert(server.end(), client.begin(), client.end());
  return server;
}

}  // namespace mqtt::ui
