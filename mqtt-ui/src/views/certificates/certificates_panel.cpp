// The MQTT part of the Certificates section: each TLS broker's leaf certificate and each
// connection's client certificate, with the days they stay valid.
#include "views/certificates/certificates_panel.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <span>

#include "model/client_certs.hpp"
#include "korv/records.hpp"
#include "model/text/formats.hpp"
#include "views/common/glyph.hpp"
#include "vantry/rows.hpp"
#include "vantry/text.hpp"
#include "vantry/theme.hpp"
#include "vantry/tree_view.hpp"

namespace mqtt::ui {
namespace {

// One certificate as a tree row; a click opens the connection's session page.
void cert_validity_row(const std::vector<MqttProfile>& profiles, const CertificateRow& row, std::size_t index,
                       std::int64_t now_ms, std::vector<MqttUiRequest>& list) {
  // Rows find their connection by id; one without a match returns here, before any layout space is
  // taken or an item is made.
  const auto saved = std::find_if(profiles.begin(), profiles.end(), [&](const MqttProfile& p) { return p.id == row.connection; });
  if (saved == profiles.end()) return;
  const MqttProfile* p = &*saved;
  const auto colour = parse_profile_color(p->color);
  const std::string initials = p->initials.empty() ? korv::name_initials(p->name) : p->initials;
  const std::string title = dn_common_name(row.certificate.subject);
  const std::string validity = cert_validity_text(row.certificate.not_after_ms, now_ms, row.client);
  vantry::TreeTrailItem trail;
  trail.kind = vantry::TrailKind::mono_text;
  trail.text = validity;
  vantry::TreeRow r;
  r.icon_kind = vantry::TreeIcon::badge;
  r.icon_colour = vantry::Color{colour[0], colour[1], colour[2], colour[3]};
  r.icon = initials;
  r.label = title;
  r.secondary = p->name;
  // `r.trail` is a span over the local `trail`, not a copy, so `trail` has to stay alive and
  // unmoved until tree_show below has returned.
  r.trail = std::span<const vantry::TreeTrailItem>(&trail, 1);
  // The two id prefixes keep broker and client rows apart, so their index ranges may overlap
  // without two rows sharing one id.
  const auto response = vantry::tree_show(vantry::kit_id(row.client ? "mqtt-client-cert" : "mqtt-broker-cert", static_cast<int>(index)), r);
  if (response.row.clicked) list.push_back(ui_request::OpenPage{std::nullopt, p->id, PageKind::session});
}

}  // namespace

void draw_certificates_panel(const std::vector<CertificateRow>& rows, const std::vector<MqttProfile>& profiles,
                             std::int64_t now_ms, std::vector<MqttUiRequest>& list) {
  const vantry::Palette pal = vantry::kit_theme();
  vantry::kit_section_bar("MQTT brokers", "TLS server certificates", false);
  std::size_t servers = 0;
  // `servers` counts the broker rows and numbers them as it goes, independent of their place in
  // `rows`; it moves on even for a row whose connection is not saved.
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (!rows[i].client) cert_validity_row(profiles, rows[i], servers++, now_ms, list);
  if (servers == 0)
    vantry::kit_paragraph(fmt::format("{}  No TLS session is up.", MQ_GLYPH("info")), vantry::proportional(12),
                          pal[vantry::Role::text_muted]);
  // The caller has to pass all broker rows before the client rows: the count of brokers serves as
  // the index of the first client row. With 3 brokers and 2 clients, `servers` is 3 and the loop
  // draws rows 3 and 4. With no client rows the heading is left out too.
  if (servers < rows.size()) {
    vantry::kit_section_bar("MQTT client certificates", "mutual TLS", false);
    for (std::size_t i = servers; i < rows.size(); ++i) cert_validity_row(profiles, rows[i], i, now_ms, list);
  }
}

}  // namespace mqtt::ui
