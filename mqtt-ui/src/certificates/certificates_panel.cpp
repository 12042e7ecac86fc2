// The MQTT part of the Certificates section: each TLS broker's leaf certificate and each
// connection's client certificate, with the days they stay valid.
#include "certificates/certificates_panel.hpp"

#include <fmt/format.h>

#include "views/common/formats.hpp"
#include "module/mqtt_module.hpp"
#include "mqtt/engine/queries.hpp"
#include "views/common/glyph.hpp"
#include "vantry/rows.hpp"
#include "vantry/text.hpp"
#include "vantry/theme.hpp"
#include "vantry/tree_view.hpp"

namespace mqtt::ui {

void draw_certificates_panel(MqttModule& mod, korv::DrawArea, korv::ShellCtx& ctx) {
  const auto rows = mod.certificate_rows();
  std::vector<MqttUiRequest> list;
  const vantry::Palette pal = vantry::kit_theme();
  vantry::kit_section_bar("MQTT brokers", "TLS server certificates", false);
  std::size_t servers = 0;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (!rows[i].client) mod.cert_validity_row(rows[i], servers++, list);
  if (servers == 0)
    vantry::kit_paragraph(fmt::format("{}  No TLS session is up.", MQ_GLYPH("info")), vantry::proportional(12),
                          pal[vantry::Role::text_muted]);
  if (servers < rows.size()) {
    vantry::kit_section_bar("MQTT client certificates", "mutual TLS", false);
    for (std::size_t i = servers; i < rows.size(); ++i) mod.cert_validity_row(rows[i], i, list);
  }
  mod.handle_ui_requests(ctx.requests, list);
}

}  // namespace mqtt::ui
