// The session page of an MQTT session over TLS with a client certificate, in the headless
// shell against mosquitto's TLS listener: the TLS pane against openssl s_client's own
// view, the server certificate's names and expiry, the identity pane, and the note of a
// client certificate close to expiry whose "Certificates" opens the side tab.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "korv_test/mosquitto.hpp"
#include "model/text/formats.hpp"
#include "mqtt_pki.hpp"
#include "mqtt_session_page.hpp"

namespace {

using namespace mqtt_session_test;
using mqtt_pki_test::make_pki;
namespace fs = std::filesystem;

// Returns what follows the first `marker` up to the end of that line, or an empty string when the
// marker is absent. A last line without a newline is taken to the end of the text. From "Protocol
// version: TLSv1.3\n" the marker "Protocol version: " leaves "TLSv1.3".
std::string line_after(const std::string& text, const std::string& marker) {
  const auto pos = text.find(marker);
  if (pos == std::string::npos) return {};
  const auto end = text.find('\n', pos);
  return text.substr(pos + marker.size(), end == std::string::npos ? std::string::npos : end - pos - marker.size());
}

// A field row's value: the painted text on the row of `label`, right of it.
std::optional<const vantry::DrawRecord*> value_beside(std::string_view label, std::string_view value) {
  const vantry::DrawRecord* l = vantry::kit_find_text(label);
  if (!l) return std::nullopt;
  // The value must start right of the label's right edge and overlap its height with 4 units of
  // slack, so texts of slightly different heights still count as one row. Matching by prefix lets
  // the caller check the rest of the text itself. The result points into the kit's records, so
  // read it before drawing another frame.
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text.starts_with(value) && r.min.x > l->max.x && r.min.y < l->max.y + 4 &&
        r.max.y > l->min.y - 4)
      return &r;
  return std::nullopt;
}

TEST(MqttSessionTls, TheTlsPaneAgreesWithOpenssl) {
  MqttApp app;
  // The profile below names these files as ~/certs/..., so they go under the test's own home
  // directory.
  const fs::path certs = app.dir / "home" / "certs";
  make_pki(certs);
  // A fatal assertion inside a called function ends just that function, so the test has to look
  // for it and return by itself.
  if (HasFatalFailure()) return;
  // With require_certificate the broker turns away a client that presents no certificate, so
  // reaching CONNACK also shows that the profile's identity was used.
  korv_test::Mosquitto broker{app.dir / "broker",
                              fmt::format("allow_anonymous true\ncafile {}\ncertfile {}\nkeyfile {}\nrequire_certificate "
                                          "true\n",
                                          (certs / "ca.crt").string(), (certs / "server.crt").string(),
                                          (certs / "server.key").string())};
  ASSERT_TRUE(broker.ready()) << broker.log();
  auto profile = broker_profile("tls", "TLS broker", broker.port(), "korvel-tls");
  profile.url = fmt::format("mqtts://127.0.0.1:{}", broker.port());
  profile.subs.clear();
  mqtt::ui::Tls tls;
  tls.ca = "~/certs/ca.crt";
  profile.tls = tls;
  profile.identity = mqtt::ui::Certificate{"~/certs/client.crt", "~/certs/client.key"};
  app.save({profile});
  app.start();
  open_session_page(app, "tls");
  // Both parts are awaited because the checks below dereference `tls_summary`, and the extra 200
  // ms of frames let the page paint them.
  ASSERT_TRUE(app.frames_until([&] {
    const auto s = session_record(app, "tls");
    return s && s->connack && s->tls_summary;
  }, 20s)) << broker.log();
  app.frames_for(200ms);

  // openssl makes a connection of its own to the same listener, with the same CA and client
  // certificate, which gives expected values that don't come from the app.
  const auto s = korv_test::run_capture({"openssl", "s_client", "-brief", "-connect",
                                         fmt::format("127.0.0.1:{}", broker.port()), "-CAfile",
                                         (certs / "ca.crt").string(), "-cert", (certs / "client.crt").string(), "-key",
                                         (certs / "client.key").string()},
                                        {}, 30s);
  // Both streams are joined, so it doesn't matter which one the brief report is written to.
  const std::string out = s.out + s.err;
  std::string version = line_after(out, "Protocol version: ");
  // openssl writes "TLSv1.3" where the page writes "TLS 1.3": dropping the first four characters
  // leaves "1.3".
  if (version.starts_with("TLSv")) version = "TLS " + version.substr(4);
  const std::string suite = line_after(out, "Ciphersuite: ");
  // An empty expected value would be a prefix of every text, and `value_beside` would then accept
  // anything right of the label.
  ASSERT_FALSE(version.empty() || suite.empty()) << out;
  EXPECT_TRUE(value_beside("Version", version)) << version;
  EXPECT_TRUE(value_beside("Cipher", suite)) << suite;

  EXPECT_TRUE(painted_with("localhost \u00b7 korvel-test-ca"));
  const auto record = session_record(app, "tls");
  const std::string date = mqtt::ui::date_ms(record->tls_summary->peer_certificates.at(0).not_after_ms);
  const auto valid = value_beside("Valid to", date);
  ASSERT_TRUE(valid) << date;
  // The prefix search found the row by its date alone; this compares the whole text, including the
  // days left.
  EXPECT_EQ((*valid)->text, date + " \u00b7 10 days");
  EXPECT_EQ((*valid)->color, vantry::kit_theme()[vantry::Role::warning]) << "under 30 days";
  EXPECT_TRUE(painted_in("\u2713 verified, matches the host", vantry::Role::success));

  EXPECT_TRUE(app.shown("Client certificate korvel-plc-7"));
  EXPECT_TRUE(painted_with("The client certificate expires in 5 days"));
  EXPECT_TRUE(painted_with("Renew korvel-plc-7 with the plant CA."));
  // Without this check the test could pass on a side tab that was open before the click.
  ASSERT_NE(app.h.app->side_view, korv::SideView::certificates) << "another side tab before the click";
  ASSERT_TRUE(app.click("Certificates"));
  app.frame();
  EXPECT_EQ(app.h.app->side_view, korv::SideView::certificates) << "the Certificates side tab";
  EXPECT_TRUE(app.h.app->side_visible);
  app.exit();
}

}  // namespace
