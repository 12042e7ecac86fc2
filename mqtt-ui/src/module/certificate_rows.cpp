// The module's rows of the Certificates section: the brokers' leaf certificates, then the
// client certificates, each drawn as a tree row that opens its connection's session page.
#include "module/mqtt_module.hpp"
#include "views/common/formats.hpp"
#include "vantry/rows.hpp"
#include "vantry/tree_view.hpp"

namespace mqtt::ui {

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

void MqttModule::cert_validity_row(const CertificateRow& row, std::size_t index, std::vector<MqttUiRequest>& list) const {
  const MqttProfile* p = find_profile(row.connection);
  if (!p) return;
  const auto colour = parse_profile_color(p->color);
  const std::string initials = p->initials.empty() ? korv::name_initials(p->name) : p->initials;
  const std::string title = dn_common_name(row.certificate.subject);
  const std::string validity = cert_validity_text(row.certificate.not_after_ms, now_ms_, row.client);
  vantry::TreeTrailItem trail;
  trail.kind = 1;
  trail.text = validity;
  vantry::TreeRow r;
  r.icon_kind = vantry::TreeIcon::badge;
  r.icon_colour = vantry::Color{colour[0], colour[1], colour[2], colour[3]};
  r.icon = initials;
  r.label = title;
  r.secondary = p->name;
  r.trail = std::span<const vantry::TreeTrailItem>(&trail, 1);
  const auto response = vantry::tree_show(vantry::kit_id(row.client ? "mqtt-client-cert" : "mqtt-broker-cert", static_cast<int>(index)), r);
  if (response.row.clicked) list.push_back(ui_request::OpenPage{std::nullopt, p->id, PageKind::session});
}

}  // namespace mqtt::ui
