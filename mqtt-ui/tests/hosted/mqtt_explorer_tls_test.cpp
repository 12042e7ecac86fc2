// MQTT connections over TLS in the headless shell against mosquitto's TLS listeners:
// the Certificates section's rows, the certificate warnings of the Problems list, the status
// title of mutual TLS, and a broker the connection does not trust.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "korv_test/mosquitto.hpp"
#include "mqtt_app.hpp"
#include "mqtt_pki.hpp"
#include "views/page_key.hpp"

namespace {

using namespace mqtt_app_test;
namespace fs = std::filesystem;

// Text for failure messages. The connection's name leads each line because several connections
// here can raise problems with the same title.
std::string listing(const std::vector<korv::Problem>& list) {
  std::string out;
  for (const auto& p : list) out += fmt::format("[{}] {}: {}\n", p.connection, p.title, p.detail);
  return out;
}

// Both brokers present the same server certificate and differ in the last line alone. With
// require_certificate true, mosquitto turns away a client that shows no certificate signed by the
// CA in cafile.
std::string broker_config(const fs::path& certs, bool client_certificate) {
  return fmt::format("allow_anonymous true\ncafile {}\ncertfile {}\nkeyfile {}\nrequire_certificate {}\n",
                     (certs / "ca.crt").string(), (certs / "server.crt").string(), (certs / "server.key").string(),
                     client_certificate ? "true" : "false");
}

// The id also goes into the MQTT client id, for example korvel-off. Three of the profiles share
// one broker, and a broker drops the older session when a second client arrives with the same
// client id.
mqtt::ui::MqttProfile tls_profile(std::string id, int port, std::string ca, bool verify) {
  auto p = broker_profile(id, id, port, "korvel-" + id);
  p.url = fmt::format("mqtts://127.0.0.1:{}", port);
  p.subs.clear();
  mqtt::ui::Tls tls;
  tls.ca = std::move(ca);
  tls.verify = verify;
  p.tls = tls;
  return p;
}

// The order of the members matters: certs is built from app.dir, so app comes first. The brokers
// are optional because their configuration names certificate files that exist only once start()
// has made them.
struct TlsBench {
  MqttApp app;
  // The profiles name these files as ~/certs/..., so the directory sits in the home folder below
  // app.dir.
  fs::path certs = app.dir / "home" / "certs";
  std::optional<korv_test::Mosquitto> server_only;
  std::optional<korv_test::Mosquitto> mutual;

  // Four connections: "tls" trusting the test CA, "off" with verification off, "bad" trusting
  // the other CA (all to a broker that asks no certificate) and "mtls" with the 5-day client
  // certificate to a broker that requires one.
  void start() {
    mqtt_pki_test::make_pki(certs);
    // A failed ASSERT inside make_pki returns from that function only. Without this check the
    // brokers would start with certificates missing.
    if (::testing::Test::HasFatalFailure()) return;
    server_only.emplace(app.dir / "broker", broker_config(certs, false));
    mutual.emplace(app.dir / "broker-mtls", broker_config(certs, true));
    ASSERT_TRUE(server_only->ready()) << server_only->log();
    ASSERT_TRUE(mutual->ready()) << mutual->log();
    auto mtls = tls_profile("mtls", mutual->port(), "~/certs/ca.crt", true);
    mtls.identity = mqtt::ui::Certificate{"~/certs/client.crt", "~/certs/client.key"};
    app.save({tls_profile("tls", server_only->port(), "~/certs/ca.crt", true),
              tls_profile("off", server_only->port(), "", false),
              tls_profile("bad", server_only->port(), "~/certs/other-ca.crt", true), mtls});
    app.start();
    app.frame();
    // Only the start of each attempt is checked here. The tests wait for the outcome themselves,
    // since "bad" is meant to fail its handshake while the other three connect.
    for (const char* id : {"tls", "off", "bad", "mtls"}) ASSERT_TRUE(app.mqtt->connect_profile(id));
  }
};

TEST(MqttExplorerTls, CertificatesWarningsAndTheMutualTitle) {
  TlsBench bench;
  bench.start();
  // An ASSERT that fails in start() does not end the test, so it has to stop here before it uses a
  // half-built bench.
  if (HasFatalFailure()) return;
  auto& app = bench.app;
  // "bad" is left out of the wait because it never reaches the connected state.
  ASSERT_TRUE(app.frames_until([&] {
    return app.status("tls") == korv::ConnStatus::connected && app.status("off") == korv::ConnStatus::connected &&
           app.status("mtls") == korv::ConnStatus::connected;
  }, 20s)) << bench.server_only->log() << bench.mutual->log();

  // The broker's leaf certificate, once per TLS session, and the client certificate.
  const auto rows = app.mqtt->certificate_rows();
  // Three sessions, "tls", "off" and "mtls", give one broker row each, and "mtls" adds its client
  // certificate, which makes four. The client row comes last.
  ASSERT_EQ(rows.size(), 4u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_FALSE(rows[i].client);
    EXPECT_NE(rows[i].certificate.subject.find("CN=localhost"), std::string::npos) << rows[i].certificate.subject;
  }
  EXPECT_EQ(rows[3].connection, "mtls");
  EXPECT_TRUE(rows[3].client);

  // The "certs:" verb shows the Certificates side tab, which draws those rows.
  korv::ShellCtx ctx = app.h.app->shell_ctx();
  // The action is run on a local context, so its request can be read back from ctx.requests.
  app.front->run_action(ctx, "certs:tls");
  ASSERT_EQ(ctx.requests.size(), 1u);
  const auto* show = std::get_if<korv::request::ShowSideView>(&ctx.requests[0]);
  ASSERT_TRUE(show);
  EXPECT_EQ(show->view, korv::SideView::certificates);
  // The request above was only recorded in the local context, so the test switches the side view
  // itself before drawing.
  app.h.app->side_view = korv::SideView::certificates;
  app.h.app->side_visible = true;
  app.frames_for(100ms);
  EXPECT_TRUE(app.shown("MQTT brokers"));
  // A row draws its title and the connection's name as one text.
  EXPECT_TRUE(painted_holding("CN=localhosttls"));
  EXPECT_TRUE(app.shown("10 days left"));
  EXPECT_TRUE(app.shown("MQTT client certificates"));
  EXPECT_TRUE(painted_holding("CN=korvel-plc-7mtls"));
  EXPECT_TRUE(app.shown("client \xC2\xB7 5 days left"));

  const auto problems = app.front->problems();
  // The connection's name narrows the search, because "off" reaches the same broker with the same
  // certificate and could raise the same title.
  const auto* broker = find_problem(problems, "Broker certificate expires in 10 days", "tls");
  ASSERT_TRUE(broker) << listing(problems);
  EXPECT_EQ(broker->detail, "CN=localhost");
  const auto* client = find_problem(problems, "Client certificate expires in 5 days", "mtls");
  ASSERT_TRUE(client) << listing(problems);
  EXPECT_EQ(client->detail, "CN=korvel-plc-7");
  const auto* unverified = find_problem(problems, "Broker certificate not verified", "off");
  ASSERT_TRUE(unverified) << listing(problems);
  EXPECT_EQ(unverified->more.at(1), "Verification is off: any machine at that address gets the password");
  // The counterpart of the check above: "tls" talks to the very same broker but verifies it, so
  // the warning must depend on the connection's setting and not on the server.
  EXPECT_FALSE(find_problem(problems, "Broker certificate not verified", "tls")) << listing(problems);

  const auto mtls = entry_of("mtls");
  const auto tls = entry_of("tls");
  // The same page key is passed for both entries below, so the different titles can only come from
  // the entry.
  const auto page = mqtt::ui::mqtt_page_key(mqtt::ui::PageKind::session, "mtls");
  EXPECT_TRUE(app.front->status_cells(&mtls, page).connection.starts_with("MQTT 5 \xC2\xB7 mutual "))
      << app.front->status_cells(&mtls, page).connection;
  EXPECT_TRUE(app.front->status_cells(&tls, page).connection.starts_with("MQTT 5 \xC2\xB7 TLS"))
      << app.front->status_cells(&tls, page).connection;
  app.exit();
}

TEST(MqttExplorerTls, ABrokerTheConnectionDoesNotTrust) {
  TlsBench bench;
  bench.start();
  if (HasFatalFailure()) return;
  auto& app = bench.app;
  const auto bad = entry_of("bad");
  // The row passes through other notes while the attempt runs. Two notes with "Connect again" as
  // the second mark the failed state, and the size is tested before the second is read.
  ASSERT_TRUE(app.frames_until([&] {
    const auto notes = app.front->row_notes(bad);
    return notes.size() == 2 && notes[1].text == "Connect again";
  }, 20s)) << bench.server_only->log();
  const auto notes = app.front->row_notes(bad);
  // Only the word TLS is looked for; the rest of the error text is not fixed by this test.
  EXPECT_NE(notes[0].text.find("TLS"), std::string::npos) << notes[0].text;
  EXPECT_EQ(notes[0].tone, korv::Tone::danger);
  EXPECT_EQ(notes[1].action_label, "Retry");
  // The retry button carries an action of the same verb and id form that the explorer's other
  // actions use.
  EXPECT_EQ(notes[1].action, "connect:bad");

  const auto problems = app.front->problems();
  const auto* failed = find_problem(problems, "Connection failed", "bad");
  ASSERT_TRUE(failed) << listing(problems);
  EXPECT_EQ(failed->detail, fmt::format("mqtts://127.0.0.1:{}", bench.server_only->port()));
  // The Problems list must give the same reason as the explorer row, word for word.
  EXPECT_EQ(failed->more.at(1), notes[0].text);
  // The list may hold rows of the other connections, or none if they are not up yet, so every row
  // is checked for the name instead of counting them.
  for (const auto& row : app.mqtt->certificate_rows())
    EXPECT_NE(row.connection, "bad") << "no session is up, so no broker certificate";
  app.exit();
}

}  // namespace
