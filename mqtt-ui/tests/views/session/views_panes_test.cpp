// The identity, TLS, last-will and keep-alive panes as rows of coloured texts: the rows per
// identity (the password only by its length), the TLS rows and the issuer of a leaf-only
// chain, plain TCP's port, the will's rows, and the six newest round trips; then the panes
// drawn two a row above 700 pt and one a row below.
#include <gtest/gtest.h>

#include "env_guard.hpp"
#include "session_fixture.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"
#include "views/session/panes_model.hpp"
#include "views/session/session_parts.hpp"

namespace mqtt::ui {
namespace {

using mqtt::engine::MqttSessionRecord;
using vantry::Role;
using namespace mqtt_ui_test;

// The fixture's clock stands at 2026-03-01 12:00 UTC, which the expected texts below bear out: one
// minute before it is 11:59:00, and ten days less an hour after it falls on 2026-03-11. Moving it
// changes the dates and clock times written out in these tests.
constexpr std::int64_t now = session_now_ms;

// The expected dates and clock times are written in UTC, so the time zone is pinned for each test.
// The guard is a member and thus sets TZ before SetUp runs, and tzset then makes the C library
// read it. GoogleTest builds a new fixture for each test, so changes to the session, profile or
// certificates do not carry over.
class Panes : public ::testing::Test {
 protected:
  void SetUp() override { ::tzset(); }
  void TearDown() override { ::tzset(); }
  EnvGuard tz{"TZ", "UTC"};
  MqttSessionRecord session = connected_session();
  MqttProfile profile = session_profile();
  std::vector<mqtt::engine::CertificateInfo> certs;
  // Builds the inputs anew from the members, so a test changes a member first and then calls this
  // again. The secret store's kind is left unset here; the password case fills it in itself.
  PaneInputs in() const { return {session, profile, certs, now}; }
};

// Finds the first row with this label, or null when the pane has none. The pointer leads into the
// pane's own rows, so it must not outlive the pane; where a pane is passed as a temporary, the
// result is used within the same expression.
const PaneRow* row_of(const Pane& pane, std::string_view label) {
  for (const auto& r : pane.rows)
    if (r.label == label) return &r;
  return nullptr;
}

// Keeps the order of the rows, so comparing the result checks order, missing rows and extra rows
// at once.
std::vector<std::string> labels(const Pane& pane) {
  std::vector<std::string> out;
  for (const auto& r : pane.rows) out.push_back(r.label);
  return out;
}

// The rows depend on two things: the identity in the profile and what the session really carries.
// A password row needs a password in the CONNECT, and a certificate row needs a loaded
// certificate, not just the paths in the profile.
TEST_F(Panes, IdentityRowsPerMethod) {
  struct Case {
    Identity identity;
    std::optional<std::uint64_t> password;
    bool with_cert;
    std::vector<std::string> labels;
    const char* method;
  };
  // The last two cases have the same identity and differ only in the loaded certificate. Without
  // it the Certificate row drops out and the method ends in a space, because the name after it is
  // empty.
  const Case cases[] = {
      {Anonymous{}, std::nullopt, false, {"Method", "Client id", "Endpoint"}, "Anonymous"},
      {Username{"operator"}, 12, false, {"Method", "Password", "Client id", "Endpoint"}, "User operator"},
      {Certificate{"~/certs/plc.pem", "~/certs/plc.key"}, std::nullopt, true,
       {"Method", "Certificate", "Client id", "Endpoint"}, "Client certificate plc-7"},
      {Certificate{"~/certs/plc.pem", "~/certs/plc.key"}, std::nullopt, false, {"Method", "Client id", "Endpoint"},
       "Client certificate "},
  };
  for (const auto& c : cases) {
    profile.identity = c.identity;
    session.connect_request->password = c.password;
    // The rounds share one fixture, so the certificate of the third case has to go before the
    // fourth, which expects none.
    certs.clear();
    if (c.with_cert) certs.push_back(certificate("CN=plc-7,O=Plant", "CN=plant-ca", now + 90 * day_ms));
    const Pane pane = identity_pane_model(in());
    EXPECT_EQ(pane.title, "Identity");
    EXPECT_EQ(pane.label_width, 96);
    EXPECT_EQ(labels(pane), c.labels) << c.method;
    EXPECT_EQ(pane_row_text(*row_of(pane, "Method")), c.method);
    if (c.password) {
      const PaneRow* pw = row_of(pane, "Password");
      ASSERT_NE(pw, nullptr);
      // Both parts are read by index below, so the test stops here if the count is different.
      ASSERT_EQ(pw->value.size(), 2u);
      // That a password is set, never how long it is.
      EXPECT_EQ(pw->value[0], (PaneText{"set", Role::text, false}));
      EXPECT_EQ(pw->value[1], (PaneText{" \u00b7 kept in this session's memory, never in the project", Role::text_faint, false}));
      // Where the saved password lives, as the secret store says.
      const std::pair<std::optional<korv::SecretBackendKind>, std::string_view> kept[] = {
          {korv::SecretBackendKind::Keychain, " \u00b7 kept in the system keychain, never in the project"},
          {korv::SecretBackendKind::EncryptedFile,
           " \u00b7 kept in an encrypted file in the config folder, never in the project"},
          {korv::SecretBackendKind::Memory, " \u00b7 kept in this session's memory, never in the project"},
          {std::nullopt, " \u00b7 kept in this session's memory, never in the project"}};
      // An unset kind reads the same as Memory, so a caller that does not know the store never
      // claims that the password was saved. The kind is set on a local copy of the inputs and each
      // round starts from fresh ones.
      for (const auto& [kind, said] : kept) {
        PaneInputs with = in();
        with.secrets_kind = kind;
        const Pane kept_pane = identity_pane_model(with);
        EXPECT_EQ(pane_row_text(*row_of(kept_pane, "Password")), "set" + std::string(said));
      }
    }
    if (c.with_cert) {
      // The common name comes from the loaded certificate, without the O= part of its subject, and
      // the path from the profile. The path of the key is not shown.
      EXPECT_EQ(pane_row_text(*row_of(pane, "Certificate")), "plc-7 \u00b7 ~/certs/plc.pem");
    }
  }
}

// Two fallbacks are checked. The client id is the negotiated one while there is one, else the
// profile's; the endpoint gains a second, faint part once the profile has an address override.
TEST_F(Panes, ClientIdAndTheSimulatedEndpoint) {
  session.negotiated->client_id = "auto-7F3A";
  profile.client_id = "";
  Pane pane = identity_pane_model(in());
  EXPECT_EQ(pane_row_text(*row_of(pane, "Client id")), "auto-7F3A") << "the one in effect";
  EXPECT_EQ(pane_row_text(*row_of(pane, "Endpoint")), "mqtt://127.0.0.1:1883");
  // With the negotiated settings gone, only the profile can supply the client id.
  session.negotiated.reset();
  profile.client_id = "saved-id";
  profile.url = "mqtt://bench.local:1883";
  profile.broker_address_override = SocketAddress{std::array<std::uint8_t, 4>{127, 0, 0, 1}, 41883};
  session.url = "mqtt://127.0.0.1:41883";
  pane = identity_pane_model(in());
  EXPECT_EQ(pane_row_text(*row_of(pane, "Client id")), "saved-id");
  const PaneRow* endpoint = row_of(pane, "Endpoint");
  ASSERT_EQ(endpoint->value.size(), 2u);
  EXPECT_EQ(endpoint->value[0].text, "mqtt://bench.local:1883");
  EXPECT_EQ(endpoint->value[1], (PaneText{" \u00b7 simulated on 127.0.0.1:41883", Role::text_faint, false}));
  // The override still says port 41883, yet the text must follow to 48883: the simulated address
  // is read from the session's URL. Its scheme is dropped.
  session.url = "mqtts://127.0.0.1:48883";
  EXPECT_EQ(pane_row_text(*row_of(identity_pane_model(in()), "Endpoint")),
            "mqtt://bench.local:1883 \u00b7 simulated on 127.0.0.1:48883");
}

// The port in the sentence comes from the profile's URL, which is all that changes between the
// rounds. A URL without a port gives MQTT's default 1883; one with a foreign scheme, or an empty
// one, gives 0.
TEST_F(Panes, PlainTcpNamesThePort) {
  const std::pair<const char*, int> cases[] = {
      {"mqtt://127.0.0.1:1884", 1884}, {"mqtt://broker.plant", 1883}, {"ftp://nowhere", 0}, {"", 0}};
  for (const auto& [url, port] : cases) {
    profile.url = url;
    const Pane pane = tls_pane_model(in());
    EXPECT_EQ(pane.title, "TLS");
    EXPECT_TRUE(pane.rows.empty());
    EXPECT_EQ(pane.notice_glyph, std::string(vantry::icon_glyph("lock-open").view()));
    EXPECT_EQ(pane.notice_text, fmt::format("Plain TCP on port {}: anyone on this network reads the packets. Fine for the "
                                            "bench, never for a plant.",
                                            port))
        << url;
  }
}

TEST_F(Panes, TlsRowsOfTheChainAndTheClientCertificate) {
  mqtt::engine::TlsSummary tls;
  tls.version = "TLS 1.3";
  tls.cipher_suite = "TLS_AES_256_GCM_SHA384";
  tls.alpn = "mqtt";
  // The expiry is 9 days and 23 hours away and is expected as "10 days": a started day counts as a
  // whole one.
  tls.peer_certificates = {certificate("CN=localhost", "CN=korvel-test-ca", now + 10 * day_ms - hour_ms)};
  session.tls_summary = tls;
  Pane pane = tls_pane_model(in());
  EXPECT_EQ(pane.label_width, 120);
  EXPECT_EQ(labels(pane), (std::vector<std::string>{"Version", "Cipher", "Server certificate", "Valid to", "Check",
                                                     "Client certificate"}));
  EXPECT_EQ(row_of(pane, "Version")->value,
            (std::vector<PaneText>{{"TLS 1.3", Role::text, false}, {" \u00b7 ALPN mqtt", Role::text_faint, false}}));
  EXPECT_EQ(pane_row_text(*row_of(pane, "Cipher")), "TLS_AES_256_GCM_SHA384");
  EXPECT_EQ(pane_row_text(*row_of(pane, "Server certificate")), "localhost \u00b7 korvel-test-ca")
      << "a leaf alone: its own issuer";
  EXPECT_EQ(row_of(pane, "Valid to")->value, (std::vector<PaneText>{{"2026-03-11", Role::warning, false},
                                                                    {" \u00b7 10 days", Role::text_faint, false}}));
  EXPECT_EQ(row_of(pane, "Check")->value,
            (std::vector<PaneText>{{"\u2713 verified, matches the host", Role::success, true}}));
  // No client certificate is loaded at this point, so the row explains how the client is checked
  // instead of staying away.
  EXPECT_EQ(row_of(pane, "Client certificate")->value,
            (std::vector<PaneText>{{"none: the broker checks user name and password", Role::text_faint, true}}));

  // A chain: the issuer is the second certificate's subject; expired and unverified.
  session.tls_summary->alpn.reset();
  session.tls_summary->verification_off = true;
  // The leaf names "ignored" as its issuer, so the test can tell where the shown issuer comes
  // from: once a second certificate is there, its subject wins.
  session.tls_summary->peer_certificates = {certificate("CN=broker.plant", "CN=ignored", now - 3 * day_ms),
                                            certificate("CN=Plant Issuing CA,O=Plant", "CN=Plant Root", now + 900 * day_ms)};
  certs.push_back(certificate("CN=plc-7", "CN=Plant Issuing CA", now + 5 * day_ms));
  // This one expires sooner, in 2 days against 5, but the row still describes the first: position
  // decides, not the expiry.
  certs.push_back(certificate("CN=second", "CN=x", now + 2 * day_ms));
  pane = tls_pane_model(in());
  EXPECT_EQ(pane_row_text(*row_of(pane, "Version")), "TLS 1.3");
  EXPECT_EQ(pane_row_text(*row_of(pane, "Server certificate")), "broker.plant \u00b7 Plant Issuing CA");
  EXPECT_EQ(row_of(pane, "Valid to")->value, (std::vector<PaneText>{{"2026-02-26", Role::warning, false},
                                                                    {" \u00b7 -3 days", Role::text_faint, false}}));
  EXPECT_EQ(row_of(pane, "Check")->value,
            (std::vector<PaneText>{{"not verified: verification is off", Role::danger, true}}));
  EXPECT_EQ(row_of(pane, "Client certificate")->value,
            (std::vector<PaneText>{{"plc-7 \u00b7 to 2026-03-06 \u00b7 5 days", Role::warning, false}}))
      << "the first summary";

  // An empty chain takes away the server certificate, its date and the check together, while the
  // version, cipher and client certificate stay.
  session.tls_summary->peer_certificates.clear();
  certs = {certificate("CN=plc-7", "CN=ca", now + 400 * day_ms)};
  pane = tls_pane_model(in());
  EXPECT_EQ(labels(pane), (std::vector<std::string>{"Version", "Cipher", "Client certificate"})) << "no chain";
  EXPECT_EQ(row_of(pane, "Client certificate")->value,
            (std::vector<PaneText>{{"plc-7 \u00b7 to 2027-04-05 \u00b7 400 days", Role::text, false}}));
  // Exactly 30 days is the first value without the warning colour; the limit is "fewer than 30".
  const auto far = certificate("CN=leaf", "CN=ca", now + 30 * day_ms);
  session.tls_summary->peer_certificates = {far};
  EXPECT_EQ(row_of(tls_pane_model(in()), "Valid to")->value[0].colour, Role::text) << "30 days: no warning";
}

TEST_F(Panes, WillRowsAndTheNoteWithoutOne) {
  Pane pane = will_pane_model(in());
  EXPECT_EQ(pane.title, "Last will");
  EXPECT_EQ(pane.note, "published by the broker if the session ends without DISCONNECT");
  EXPECT_TRUE(pane.rows.empty());
  EXPECT_EQ(pane.notice_text, "No will registered.");
  // With no will in the profile, a simulated session gets a longer notice, as the edge node has a
  // will of its own.
  profile.sim = true;
  EXPECT_EQ(will_pane_model(in()).notice_text,
            "No will registered. The simulated edge node registered its own: NDEATH with its bdSeq.");

  // The two trailing fields, delay and expiry, are unset, and an unset field gives no row rather
  // than a zero.
  profile.will = Will{"plant/line/a/status", "offline", 1, false, std::nullopt, std::nullopt};
  pane = will_pane_model(in());
  EXPECT_EQ(pane.label_width, 132);
  EXPECT_FALSE(pane.notice_glyph);
  EXPECT_EQ(labels(pane), (std::vector<std::string>{"Topic", "Payload", "QoS \u00b7 retain"})) << "no delay, no expiry";
  EXPECT_EQ(pane_row_text(*row_of(pane, "Topic")), "plant/line/a/status");
  EXPECT_EQ(row_of(pane, "Payload")->value, (std::vector<PaneText>{{"offline", Role::value1, false}}));
  EXPECT_EQ(pane_row_text(*row_of(pane, "QoS \u00b7 retain")), "1 \u00b7 RETAIN 0");
  profile.will->retain = true;
  profile.will->delay_s = 30;
  profile.will->expiry_s = 600;
  pane = will_pane_model(in());
  EXPECT_EQ(pane_row_text(*row_of(pane, "QoS \u00b7 retain")), "1 \u00b7 RETAIN 1");
  EXPECT_EQ(row_of(pane, "Will Delay Interval")->value,
            (std::vector<PaneText>{{"30 s", Role::text, false}, {" \u00b7 a quick reconnect cancels it", Role::text_faint, false}}));
  EXPECT_EQ(pane_row_text(*row_of(pane, "Message Expiry")), "600 s");
}

// An empty list gives a notice; the first sample replaces it with rows.
TEST_F(Panes, TheSixNewestRoundTripsNewestFirst) {
  Pane pane = keep_alive_pane_model(in());
  EXPECT_EQ(pane.title, "Keep-alive");
  EXPECT_EQ(pane.note, "PINGREQ \u2192 PINGRESP");
  EXPECT_EQ(pane.notice_text, "No PINGREQ yet: the client sent something often enough to keep the session alive.");
  // Samples go in oldest first: number i lies 9 - i minutes back and took 10 + i ms. Number 8
  // (11:59:00, 18 ms) must therefore lead, number 3 (11:54:00, 13 ms) comes sixth, and numbers 0
  // to 2 drop out.
  for (std::uint32_t i = 0; i < 9; ++i)
    session.round_trips.push_back({static_cast<std::uint64_t>(now - (9 - i) * 60'000), 10 + i});
  pane = keep_alive_pane_model(in());
  EXPECT_FALSE(pane.notice_glyph);
  ASSERT_EQ(pane.rows.size(), 6u);
  EXPECT_EQ(pane.rows[0].label, "11:59:00");
  EXPECT_EQ(pane.rows[0].value,
            (std::vector<PaneText>{{"18 ms", Role::text, false}, {" \u00b7 1 min ago", Role::text_faint, false}}));
  EXPECT_EQ(pane.rows[5].label, "11:54:00");
  EXPECT_EQ(pane_row_text(pane.rows[5]), "13 ms \u00b7 6 min ago");
}

TEST_F(Panes, TwoARowAboveSevenHundredPoints) {
  // One width on either side of the 700 pt switch.
  for (float width : {1000.0f, 600.0f}) {
    vantry::HeadlessUi ui({width + 40, 1400});
    ui.frame([&] {
      // With no item spacing from the host, the distances measured below come from the section
      // alone.
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
      ImGui::BeginChild("host", {width, 1300});
      negotiation_section(in());
      ImGui::EndChild();
      ImGui::PopStyleVar();
    });
    // The positions are those of the pane titles, which stand in for the panes themselves.
    const auto* identity = vantry::kit_find_text("Identity");
    const auto* tls = vantry::kit_find_text("TLS");
    const auto* will = vantry::kit_find_text("Last will");
    const auto* keep = vantry::kit_find_text("Keep-alive");
    ASSERT_TRUE(identity && tls && will && keep) << width;
    ASSERT_NE(vantry::kit_find_text("CONNECT \u2192 CONNACK"), nullptr);
    if (width > 700) {
      EXPECT_FLOAT_EQ(tls->min.y, identity->min.y) << "side by side";
      // At 1000 pt a column is (1000 - 24) / 2 = 488 wide, so the second starts 488 + 24 = 512 to
      // the right. The 1 taken off allows for rounding.
      EXPECT_GE(tls->min.x - identity->min.x, (width - 24) / 2 + 24 - 1);
      EXPECT_FLOAT_EQ(keep->min.y, will->min.y);
      EXPECT_GT(will->min.y, identity->min.y);
    } else {
      EXPECT_FLOAT_EQ(tls->min.x, identity->min.x) << "one under the other";
      EXPECT_GT(tls->min.y, identity->min.y);
      EXPECT_GT(will->min.y, tls->min.y);
      EXPECT_GT(keep->min.y, will->min.y);
    }
  }
}

}  // namespace
}  // namespace mqtt::ui
