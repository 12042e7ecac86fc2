// The session page's model and panel: the derived keep-alive and Receive Maximum, the six
// tiles over the tables of uptimes, keep-alives and in-flight counts, the notes (keep-alive
// revised, certificates close to expiry, QoS downgraded), and the panel as drawn: the
// disconnected notice in place of a session without CONNACK, and the "Certificates" click.
#include <gtest/gtest.h>

#include "dialogs_fixture.hpp"
#include "env_guard.hpp"
#include "views/common/glyph.hpp"
#include "session_fixture.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"
#include "views/session/negotiation_model.hpp"
#include "views/session/session_model.hpp"
#include "views/session/session_view.hpp"

namespace mqtt::ui {
namespace {

using namespace mqtt_ui_test;
using mqtt::engine::MqttSessionRecord;
using mqtt::engine::PhaseTag;

// Uptimes, "since" times and expiry dates are compared as text, so the zone is fixed to UTC here
// too. The tests build their own session records, mostly run them through session_derived, and
// hand the result to session_tiles and session_notes; the later ones draw the whole panel.
class SessionModel : public ::testing::Test {
 protected:
  void SetUp() override { ::tzset(); }
  void TearDown() override { ::tzset(); }
  EnvGuard tz{"TZ", "UTC"};
};

// Minutes are cut off, not rounded, and hours keep counting past 24.
TEST_F(SessionModel, UptimeFoldsMinutesIntoHoursButNeverIntoDays) {
  struct Case {
    std::int64_t since_ago_ms;
    const char* text;
  };
  // 59 min 59 s stays "59 min", and one second more turns into "1 h 0 min". 25 hours do not become
  // a day. A start in the future is held at zero instead of giving a negative time.
  const Case cases[] = {
      {59 * 60'000 + 59'000, "59 min"},
      {60 * 60'000, "1 h 0 min"},
      {25 * hour_ms + 3 * 60'000, "25 h 3 min"},
      {59'999, "0 min"},
      {-5 * 60'000, "0 min"},  // a connect time in the future: clock skew
  };
  for (const auto& c : cases)
    EXPECT_EQ(uptime_text(static_cast<std::uint64_t>(session_now_ms - c.since_ago_ms), session_now_ms), c.text)
        << c.since_ago_ms;
  // No connect time at all is a dash, which differs from "0 min" for a session that has just come
  // up.
  EXPECT_EQ(uptime_text(std::nullopt, session_now_ms), "\u2014");
  // Turned into a signed number this value would be -1, just before the epoch, and the uptime
  // would come out at some 56 years. The future has to be recognised without that conversion going
  // wrong.
  EXPECT_EQ(uptime_text(UINT64_MAX, session_now_ms), "0 min") << "far in the future";
}

// A tile and a note are derived from the same pair of numbers. They must agree: the warning
// colour, the word "revised" and the note appear together, and only when the grant differs from
// the request.
TEST_F(SessionModel, KeepAliveTileAndNoteByWhatWasGranted) {
  struct Case {
    std::uint16_t requested, granted;
    const char* value;
    const char* sub;
    bool warning;
    const char* body_end;  // empty: no note
  };
  // The silence the broker tolerates is one and a half times the granted value, cut to whole
  // seconds: 30 gives 45, and 65535 gives 98302 from 98302.5. That last result no longer fits in
  // 16 bits, the type of the keep-alive itself, so the sum needs a wider one.
  const Case cases[] = {
      {60, 60, "60 s", "as requested", false, ""},
      {60, 30, "30 s", "requested 60 s \u00b7 revised", true, "after 45 s of silence."},
      {60, 65535, "65535 s", "requested 60 s \u00b7 revised", true, "after 98302 s of silence."},
  };
  for (const auto& c : cases) {
    MqttSessionRecord s = connected_session();
    s.connect_request->keep_alive = c.requested;
    s.negotiated->keep_alive = c.granted;
    // Derived once and passed to both the tiles and the notes, so that the two cannot work from
    // different values.
    const SessionDerived d = session_derived(s, session_profile());
    // Tiles are addressed by position from here on: 0 State, 1 Up, 2 Keep-alive, 3 Round trip, 4
    // In flight, 5 Inbound. The title checks catch a changed order.
    const auto tiles = session_tiles(s, d, session_now_ms);
    EXPECT_EQ(tiles[2].title, "Keep-alive");
    EXPECT_EQ(tiles[2].value, c.value);
    EXPECT_EQ(tiles[2].sub, c.sub);
    EXPECT_EQ(tiles[2].colour == vantry::Role::warning, c.warning) << c.granted;
    EXPECT_EQ(tiles[2].glyph, MQ_GLYPH("heart-pulse"));
    const auto notes = session_notes(s, d, {}, session_now_ms);
    // An empty ending marks a case without a note. Skipping the rest also keeps notes[0] from
    // being read when the list is empty.
    if (*c.body_end == '\0') {
      EXPECT_TRUE(notes.empty()) << c.granted;
      continue;
    }
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].title, fmt::format("Keep-alive revised: {} \u2192 {} s.", c.requested, c.granted));
    EXPECT_TRUE(notes[0].body.starts_with("The broker sent Server Keep Alive in CONNACK; the client now sends PINGREQ "
                                          "whenever it has sent nothing for " +
                                          std::to_string(c.granted) + " s, and the broker drops the session "))
        << notes[0].body;
    EXPECT_TRUE(notes[0].body.ends_with(c.body_end)) << notes[0].body;
    // A revised keep-alive is normal protocol behaviour, so the note informs in the link colour,
    // although the tile carries the warning colour.
    EXPECT_EQ(notes[0].severity, korv::Severity::info);
    EXPECT_EQ(notes[0].colour, vantry::Role::link);
    EXPECT_FALSE(notes[0].tinted);
  }
}

// Both sources of the session's own values are removed, so the requested value has to come from
// the profile and the granted one from the requested.
TEST_F(SessionModel, KeepAliveFallsBackToTheProfileThenToTheRequest) {
  MqttSessionRecord s = connected_session();
  MqttProfile p = session_profile();
  p.keep_alive_s = 45;
  s.connect_request.reset();
  s.negotiated.reset();
  SessionDerived d = session_derived(s, p);
  EXPECT_EQ(d.requested_keep_alive, 45);
  EXPECT_EQ(d.granted_keep_alive, 45) << "no negotiated settings: granted is what was asked";
  // Both values are 45, so a missing CONNACK is not mistaken for a revision, and no note follows.
  EXPECT_FALSE(d.keep_alive_revised);
  // 65535 is what MQTT 5.0 lays down when the property is absent, and it holds here even without a
  // CONNECT to look in.
  EXPECT_EQ(d.receive_maximum, 65535) << "no CONNECT record";
  EXPECT_TRUE(session_notes(s, d, {}, session_now_ms).empty());
}

// The limit is the one the client announced in its CONNECT, since the tile counts messages on
// their way to the client.
TEST_F(SessionModel, InFlightAgainstTheClientsReceiveMaximum) {
  struct Case {
    std::optional<std::uint32_t> receive_maximum;
    std::uint64_t in_flight;
    const char* value;
    bool warning;
    bool v5 = true;
  };
  // The warning starts when the limit is reached, not when it is passed: 10 of 10 warns, 9 of 10
  // does not, and 21 of 20 still does. In the last case 70000 lies above the 5.0 default of 65535
  // and must not warn, because no limit applies.
  const Case cases[] = {
      {10, 10, "10 / 10", true},
      {std::nullopt, 10, "10 / 65535", false},
      {10, 9, "9 / 10", false},
      {20, 21, "21 / 20", true},
      // MQTT 3.1.1 has no Receive Maximum, so no 5.0 default stands beside the count.
      {std::nullopt, 70000, "70000", false, false},
  };
  for (const auto& c : cases) {
    MqttSessionRecord s = connected_session();
    s.is_v5 = c.v5;
    if (c.receive_maximum)
      s.connect_request->properties.push_back(number_property(mqtt::PropertyKind::ReceiveMaximum, *c.receive_maximum));
    s.inbound_in_flight = c.in_flight;
    const auto tiles = session_tiles(s, session_derived(s, session_profile()), session_now_ms);
    EXPECT_EQ(tiles[4].title, "In flight");
    EXPECT_EQ(tiles[4].value, c.value);
    EXPECT_EQ(tiles[4].sub, "QoS 1 and 2 to this client");
    // The first check ties the warning colour to the case; the second rules out some other colour
    // in the quiet cases.
    EXPECT_EQ(tiles[4].colour == vantry::Role::warning, c.warning) << c.value;
    EXPECT_EQ(tiles[4].colour.has_value(), c.warning) << "no colour otherwise";
  }
}

// The first half is a healthy session that has not pinged yet, the second the same record after it
// has lost its connection.
TEST_F(SessionModel, StateUpRoundTripAndInboundTiles) {
  MqttSessionRecord s = connected_session();
  s.connack->code = 0;
  s.connected_since_ms = static_cast<std::uint64_t>(session_now_ms - 90 * 60'000);
  // The arrival 31 s ago lies outside the 30 s window. That leaves three here and one on topic b,
  // and 4 / 30 = 0.13 is shown as 0.1/s. The window is fixed, so the rate is an average over 30 s
  // however the arrivals bunch up.
  for (std::int64_t t : {1'000, 2'000, 29'000, 31'000}) s.topics["a"].arrivals.push_back(session_now_ms - t);
  s.topics["b"].arrivals.push_back(session_now_ms - 10);
  auto tiles = session_tiles(s, session_derived(s, session_profile()), session_now_ms);
  EXPECT_EQ(tiles[0], (SessionTile{"State", "Connected", "CONNACK 0x00 Success", MQ_GLYPH("plug"), vantry::Role::success}));
  EXPECT_EQ(tiles[1], (SessionTile{"Up", "1 h 30 min", "since 2026-03-01 10:30", MQ_GLYPH("clock-4"), std::nullopt}));
  EXPECT_EQ(tiles[3], (SessionTile{"Round trip", "\u2014", "no ping needed yet", MQ_GLYPH("timer"), std::nullopt}));
  EXPECT_EQ(tiles[5], (SessionTile{"Inbound", "0.1/s", "PUBLISH \u00b7 last 30 s", MQ_GLYPH("arrow-down"), std::nullopt}))
      << "four arrivals in the last 30 s over two topics";

  // The record is changed in place, so the CONNACK of the first half is still there and only its
  // code and name are replaced.
  s.phase.tag = PhaseTag::Reconnecting;
  s.connack->code = 0x87;
  s.connack->reason_name = "Not authorized";
  s.connected_since_ms.reset();
  s.round_trips.push_back({static_cast<std::uint64_t>(session_now_ms - 40'000), 7});
  // The newest sample is the last one pushed. The tile takes both its value and its age from that
  // one: 3 ms, 12 s ago, not the 7 ms from 40 s ago.
  s.round_trips.push_back({static_cast<std::uint64_t>(session_now_ms - 12'000), 3});
  tiles = session_tiles(s, session_derived(s, session_profile()), session_now_ms);
  EXPECT_EQ(tiles[0].value, "Reconnecting");
  // This test records no last error, so the tile still quotes the CONNACK while reconnecting;
  // PanelNamesTheLastDisconnectAndItsReason covers the case with one.
  EXPECT_EQ(tiles[0].sub, "CONNACK 0x87 Not authorized");
  EXPECT_EQ(tiles[0].colour, vantry::Role::warning);
  EXPECT_EQ(tiles[1].value, "\u2014");
  EXPECT_EQ(tiles[1].sub, "") << "no connect time: an empty second line";
  EXPECT_EQ(tiles[3].value, "3 ms") << "the newest sample";
  EXPECT_EQ(tiles[3].sub, "PINGRESP 12 s ago");
}

// A certificate gets a note when its days left, rounded up, are fewer than 30.
TEST_F(SessionModel, CertificateNotesUnderThirtyDaysInTheirOrder) {
  struct Case {
    std::int64_t expires_in_ms;
    std::optional<std::int64_t> days;  // none: no note
    const char* date;
  };
  // Rounding up explains the edges: 29 days and an hour count as 30 and stay quiet, 1 ms left is
  // still 1 day, and 12 hours past the expiry is 0 rather than -1. The date is that of the expiry
  // itself, so for the third case it is midnight of the same day.
  const Case cases[] = {
      {29 * day_ms + hour_ms, std::nullopt, ""},  // counts 30
      {29 * day_ms, 29, "2026-03-30"},
      {-12 * hour_ms, 0, "2026-03-01"},
      {-3 * day_ms, -3, "2026-02-26"},
      {1, 1, "2026-03-01"},
  };
  const MqttSessionRecord s = connected_session();
  const SessionDerived d = session_derived(s, session_profile());
  for (const auto& c : cases) {
    const auto cert = certificate("CN=plc-7,O=Plant", "CN=plant-ca", session_now_ms + c.expires_in_ms);
    const auto notes = session_notes(s, d, std::span(&cert, 1), session_now_ms);
    if (!c.days) {
      EXPECT_TRUE(notes.empty()) << c.expires_in_ms;
      continue;
    }
    ASSERT_EQ(notes.size(), 1u) << c.expires_in_ms;
    // The count goes into the sentence as it is, so an expired certificate reads "in -3 days" and
    // one day reads "in 1 days". Code that searches for these titles has to expect both.
    EXPECT_EQ(notes[0].title, fmt::format("The client certificate expires in {} days", *c.days));
    EXPECT_EQ(notes[0].body, fmt::format("({}). After that the TLS handshake fails before CONNECT is sent; the broker "
                                         "never sees this client. Renew plc-7 with the plant CA.",
                                         c.date));
    EXPECT_EQ(notes[0].severity, korv::Severity::warning);
    EXPECT_EQ(notes[0].colour, vantry::Role::warning);
    EXPECT_TRUE(notes[0].tinted);
    // This flag is what puts the "Certificates" button beside the note; the click test at the end
    // of the file relies on it.
    EXPECT_TRUE(notes[0].certificates_button);
  }
  // Three things are checked with one list: the middle certificate has 40 days left and is
  // skipped, the others keep the order of the list although the third expired first, and the third
  // one's name is found behind another element of its subject.
  const std::vector<mqtt::engine::CertificateInfo> two{certificate("CN=first", "", session_now_ms + 2 * day_ms),
                                                       certificate("CN=second", "", session_now_ms + 40 * day_ms),
                                                       certificate("O=x,CN=third", "", session_now_ms - day_ms)};
  const auto notes = session_notes(s, d, two, session_now_ms);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].title, "The client certificate expires in 2 days");
  EXPECT_TRUE(notes[0].body.ends_with("Renew first with the plant CA."));
  EXPECT_EQ(notes[1].title, "The client certificate expires in -1 days");
  EXPECT_TRUE(notes[1].body.ends_with("Renew third with the plant CA.")) << "the first CN= element";
}

// The note needs two things at once: a Maximum QoS in the CONNACK and at least one subscription
// granted less than it asked for.
TEST_F(SessionModel, QosNoteNamesWhatWasAskedAndWhatTheGrantCosts) {
  struct Case {
    std::optional<std::uint32_t> maximum_qos;
    std::vector<std::tuple<const char*, std::uint8_t, std::uint8_t>> subs;  // filter, asked, granted
    const char* title;  // empty: no note
    const char* body;
  };
  // The second case has the downgrades but no Maximum QoS, so there is no note. In the third, c
  // asked for 0 and got 0 and is left out of the list, and of the requests 1 and 2 the higher is
  // named. The consequence follows the grant: QoS 1 may repeat messages, QoS 0 may lose them.
  const Case cases[] = {
      {1, {{"a/#", 2, 1}, {"b/+", 2, 1}}, "Maximum QoS 1.",
       "The SUBACK for a/#, b/+ granted QoS 1 where QoS 2 was asked: messages may arrive twice, never lost."},
      {std::nullopt, {{"a/#", 2, 1}, {"b/+", 2, 1}}, "", ""},
      {0, {{"a/#", 1, 0}, {"c", 0, 0}, {"b/+", 2, 0}}, "Maximum QoS 0.",
       "The SUBACK for a/#, b/+ granted QoS 0 where QoS 2 was asked: messages may be lost, and none is repeated."},
      {0, {{"only/one", 1, 0}}, "Maximum QoS 0.",
       "The SUBACK for only/one granted QoS 0 where QoS 1 was asked: messages may be lost, and none is repeated."},
      {1, {{"a", 1, 1}, {"b", 0, 0}}, "", ""},  // nothing downgraded
  };
  for (const auto& c : cases) {
    MqttSessionRecord s = connected_session();
    if (c.maximum_qos) s.connack->properties.push_back(number_property(mqtt::PropertyKind::MaximumQos, *c.maximum_qos));
    for (const auto& [filter, asked, granted] : c.subs) s.subscription_rows.push_back(granted_row(filter, asked, granted));
    // A refused filter is added to every case, with the failure code where the granted QoS would
    // be. It was not downgraded but turned down, so it must neither raise a note by itself, as the
    // last case shows, nor appear among the filters of the others.
    auto refused = granted_row("refused/#", 2, 0x80);
    refused.state = mqtt::engine::SubscriptionState::Refused;
    s.subscription_rows.push_back(refused);
    const auto notes = session_notes(s, session_derived(s, session_profile()), {}, session_now_ms);
    // An empty title marks the cases that expect no note, and the loop moves on before anything is
    // read by index.
    if (*c.title == '\0') {
      EXPECT_TRUE(notes.empty()) << c.body;
      continue;
    }
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].title, c.title);
    EXPECT_EQ(notes[0].body, c.body);
    EXPECT_EQ(notes[0].colour, vantry::Role::link);
    EXPECT_FALSE(notes[0].tinted);
  }
}

// All three causes are present at once, and the order of the result is fixed: keep-alive, then
// certificate, then QoS.
TEST_F(SessionModel, NotesComeInTheirOrder) {
  MqttSessionRecord s = connected_session();
  // The fixture's CONNECT asks for 60 s, as the expected title shows, so a grant of 30 is enough
  // for a revision.
  s.negotiated->keep_alive = 30;
  s.connack->properties.push_back(number_property(mqtt::PropertyKind::MaximumQos, 1));
  s.subscription_rows.push_back(granted_row("a/#", 2, 1));
  const auto cert = certificate("CN=c", "", session_now_ms + day_ms);
  const auto notes = session_notes(s, session_derived(s, session_profile()), std::span(&cert, 1), session_now_ms);
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0].title, "Keep-alive revised: 60 \u2192 30 s.");
  EXPECT_EQ(notes[1].title, "The client certificate expires in 1 days");
  EXPECT_EQ(notes[2].title, "Maximum QoS 1.");
}

// The panel drawn headless, the way the front end's dispatch calls it.
struct PanelFrame {
  vantry::HeadlessUi ui{{1280, 900}};
  MqttProfile profile = session_profile();
  std::vector<MqttUiRequest> actions;
  std::vector<mqtt::engine::CertificateInfo> certs;
  // Draws one frame of the panel; a null session means that there is none. Requests raised by the
  // panel collect in actions across frames, and the checks afterwards read the texts that the
  // frame recorded.
  void draw(const MqttSessionRecord* session) {
    ui.frame([&] {
      MqttViewContext ctx{profile, actions, session, session_now_ms, certs};
      session_status_panel(ctx);
    });
  }
  static bool shown(std::string_view text) { return vantry::kit_find_text(text) != nullptr; }
  // Looks for a piece of a painted text, which suits the banners, whose sentences are put together
  // from several parts.
  static bool painted_with(std::string_view part) { return mqtt_ui_test::painted_holding(part); }
  // Joins every painted text in the order of drawing, for failure messages and for counting how
  // often a phrase occurs. The bar after each text keeps two neighbours from forming a match that
  // neither holds.
  static std::string painted() {
    std::string all;
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::text) all += r.text + "|";
    return all;
  }
};

// Three stages of one connection: no session, a session still waiting for its CONNACK, and a
// connected one. Only the last may show the tiles and tables.
TEST_F(SessionModel, PanelShowsTheDisconnectedNoticeUntilTheConnack) {
  PanelFrame f;
  f.draw(nullptr);
  EXPECT_TRUE(f.shown("Line A is not connected"));
  EXPECT_FALSE(f.shown("State"));
  MqttSessionRecord s = connected_session();
  s.phase.tag = PhaseTag::Connecting;
  // The missing CONNACK is the point here: the rest of the record is that of a connected session,
  // and none of it may be shown as negotiated.
  s.connack.reset();
  f.draw(&s);
  EXPECT_TRUE(f.shown("Connecting to Line A\u2026"));
  EXPECT_FALSE(f.shown("CONNECT \u2192 CONNACK"));
  s = connected_session();
  f.draw(&s);
  // The texts are picked from each part of the panel, from the tiles through the timeline to the
  // negotiation table and the panes, so a part that fails to draw is noticed.
  for (const char* text : {"State", "Connected", "CONNACK 0x00 Success", "Keep-alive", "Session timeline", "client",
                           "keep-alive", "now", "-60 s", "CONNECT \u2192 CONNACK", "Protocol", "MQTT 5.0 \u00b7 level 5",
                           "Identity", "TLS", "Last will", "No will registered.", "Keep-alive"})
    EXPECT_TRUE(f.shown(text)) << text;
  EXPECT_FALSE(f.shown("Line A is not connected"));
}

// Each case is drawn twice, first while reconnecting and then connected again. The same disconnect
// is told in three places: the State tile, the title of the banner and its body.
TEST_F(SessionModel, PanelNamesTheLastDisconnectAndItsReason) {
  struct Case {
    const char* name;
    mqtt::engine::SessionErrorKind kind;
    std::uint8_t code;
    const char* text;
    const char* cause;
    const char* tile;
    std::optional<std::string> reason_string;  // of the broker's DISCONNECT
    const char* body;  // what the banner says before the reconnect
  };
  using K = mqtt::engine::SessionErrorKind;
  // The body is the error's text with a capital first letter and a full stop, unless that would
  // only repeat the title. For a DISCONNECT from the broker it therefore holds just the quoted
  // reason, or nothing if none was given. A code of 0 means that no DISCONNECT was sent, so the
  // tile says "protocol fault" and not "DISCONNECT 0x00 sent".
  const Case cases[] = {
      {"our protocol fault", K::Protocol, 0x81, "Remaining Length has more than 4 bytes (Malformed Packet)",
       "our DISCONNECT 0x81 Malformed Packet", "DISCONNECT 0x81 sent", std::nullopt,
       "Remaining Length has more than 4 bytes (Malformed Packet). "},
      {"the broker's DISCONNECT with its reason", K::BrokerDisconnect, 0x8B,
       "the broker sent DISCONNECT 0x8B Server shutting down \u00b7 \"broker restarting\"",
       "the broker's DISCONNECT 0x8B Server shutting down", "DISCONNECT 0x8B received", "broker restarting",
       "The broker said \"broker restarting\". "},
      {"the broker's DISCONNECT without one", K::BrokerDisconnect, 0x8B, "the broker sent DISCONNECT 0x8B Server shutting down",
       "the broker's DISCONNECT 0x8B Server shutting down", "DISCONNECT 0x8B received", std::nullopt, ""},
      {"a dropped connection", K::Network, 0, "the broker closed the connection", "the network", "connection lost",
       std::nullopt, "The broker closed the connection. "},
      {"a reset connection", K::Network, 0, "connection lost: Connection reset by peer", "the network", "connection lost",
       std::nullopt, "Connection lost: Connection reset by peer. "},
      {"a fault without DISCONNECT", K::Protocol, 0, "PUBLISH before CONNACK", "a protocol fault", "protocol fault",
       std::nullopt, "PUBLISH before CONNACK. "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PanelFrame f;
    MqttSessionRecord s = connected_session();
    // The second value is the attempt number that the banner repeats as "attempt 2".
    s.phase = {PhaseTag::Reconnecting, 2, 0};
    s.last_error = mqtt::engine::SessionError{c.text, static_cast<std::uint64_t>(session_now_ms - 4'000), c.kind, c.code, false};
    // Held twice because the two have different lives: the error is cleared once the session is up
    // again, while the last disconnect remains for the note.
    s.last_disconnect = s.last_error;
    // Only the broker's own DISCONNECT comes with this record, and the banner's quoted reason is
    // found in it.
    if (c.kind == K::BrokerDisconnect)
      s.broker_disconnect = mqtt::engine::BrokerDisconnectInfo{"Server shutting down", c.reason_string,
                                                               static_cast<std::uint64_t>(session_now_ms - 4'000), c.code};
    f.draw(&s);
    EXPECT_TRUE(f.shown("Reconnecting"));
    EXPECT_TRUE(f.shown(c.tile)) << "the State tile names the disconnect, not the CONNACK\n" << f.painted();
    EXPECT_FALSE(f.shown("CONNACK 0x00 Success"));
    // The age is counted from the error's own time, 4 s before the clock that draw passes in.
    EXPECT_TRUE(f.painted_with(fmt::format("Last disconnect 4 s ago: {}.", c.cause)));
    EXPECT_TRUE(f.painted_with(fmt::format("{}Reconnecting, attempt 2.", c.body))) << f.painted();
    // The title names the code once; the body does not repeat it.
    EXPECT_FALSE(f.painted_with("the broker sent DISCONNECT")) << f.painted();

    // Up again: the CONNACK is back in the tile and the note stays, plain.
    s.phase = {PhaseTag::Connected, 0, 0};
    // Only the current error is cleared. The last disconnect stays set, and that is what keeps the
    // note on the page.
    s.last_error.reset();
    f.draw(&s);
    EXPECT_TRUE(f.shown("CONNACK 0x00 Success"));
    EXPECT_TRUE(f.painted_with(fmt::format("{}The session has connected again since.", c.body)));
    // The model is asked directly here, because severity and tint cannot be read from the painted
    // text. Once the session is back, the note is only information.
    const auto notes = session_notes(s, session_derived(s, session_profile()), {}, session_now_ms);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes[0].severity, korv::Severity::info);
    EXPECT_FALSE(notes[0].tinted);
  }
}

// A CONNACK is present in these cases too, but it refuses the connection. The panel must not take
// its presence for a session, so neither the uptime nor the table may show anything as granted.
TEST_F(SessionModel, ARefusedConnectShowsNoSessionInEffect) {
  struct Case {
    PhaseTag phase;
    const char* state;
    const char* attempt;  // what the banner adds
  };
  // All three phases get the same attempt number, 3, but only Reconnecting may mention it.
  const Case cases[] = {{PhaseTag::Failed, "Failed", ""}, {PhaseTag::Connecting, "Connecting", ""},
                        {PhaseTag::Reconnecting, "Reconnecting", " Reconnecting, attempt 3."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    PanelFrame f;
    MqttSessionRecord s = connected_session();
    s.phase = {c.phase, 3, 0};
    // The connect time of the last session that was up stays in the record.
    s.connected_since_ms = static_cast<std::uint64_t>(session_now_ms - 2 * 60'000);
    s.connack->code = 0x87;
    s.connack->reason_name = "Not authorized";
    // The broker's own words are set once here and expected in two forms: in the first row of the
    // table after the code, and in the banner after "The broker said".
    s.connack->properties.push_back(mqtt::MqttProperty::text(mqtt::PropertyKind::ReasonString, "go away: maintenance window"));
    // Sent with the CONNECT so that the table has a requested value that might wrongly be carried
    // over into the granted column.
    s.connect_request->properties.push_back(number_property(mqtt::PropertyKind::SessionExpiryInterval, 3600));
    s.last_error = mqtt::engine::SessionError{"CONNACK 0x87 Not authorized \u00b7 \"go away: maintenance window\"",
                                              static_cast<std::uint64_t>(session_now_ms - 4'000),
                                              mqtt::engine::SessionErrorKind::Refused, 0x87, true};
    s.last_disconnect = s.last_error;
    f.draw(&s);
    EXPECT_TRUE(f.shown(c.state));
    EXPECT_TRUE(f.shown("CONNACK 0x87 Not authorized")) << "the State tile";
    EXPECT_FALSE(f.shown("2 min")) << "no uptime for a session that is not up\n" << f.painted();
    // The broker's Reason String is in the table and the banner, as a DISCONNECT's is.
    EXPECT_TRUE(f.shown("refused: 0x87 Not authorized \u00b7 \"go away: maintenance window\""));
    EXPECT_TRUE(f.shown("no session"));
    EXPECT_FALSE(f.shown("accepted"));
    EXPECT_FALSE(f.shown("not sent: as requested"));
    // Finding the text would not be enough, as the fault to catch is a second copy in the granted
    // column. So the recorded texts are counted.
    std::size_t expiry = 0;
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::text && r.text == "3600 s") ++expiry;
    EXPECT_EQ(expiry, 1u) << "the CONNECT asked for it; nothing is in effect";
    // The values differ from an accepted session only because there is none, which is no revision
    // by the broker.
    EXPECT_FALSE(f.painted_with("revised by the broker"));
    EXPECT_TRUE(f.painted_with("Last disconnect 4 s ago: CONNACK 0x87 Not authorized."));
    EXPECT_TRUE(f.painted_with(fmt::format("The broker said \"go away: maintenance window\". The broker does not let this "
                                           "client connect; its access rules must allow the user.{}",
                                           c.attempt)));
    const std::string all = f.painted();
    // The full stop belongs to the search: the State tile paints the same words without it, so
    // only the banner's sentences count. A second match would mean that the body repeats the
    // title.
    const auto first = all.find("CONNACK 0x87 Not authorized.");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(all.find("CONNACK 0x87 Not authorized.", first + 1), std::string::npos) << "the banner says it once\n" << all;
  }
  // The counterpart: the same fixture without the refusal has to read "accepted" in the first row,
  // so the checks above cannot pass merely because that word is never used.
  const MqttSessionRecord up = connected_session();
  const auto rows = negotiation_display_rows(up, session_profile());
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].granted, "accepted") << "an accepted CONNECT";
}

// Follows one click from the drawn button to the queued request.
TEST_F(SessionModel, CertificatesButtonQueuesTheSideTab) {
  PanelFrame f;
  // Five days left is under the limit of 30, so the note with its button is drawn.
  f.certs.push_back(certificate("CN=plc-7", "CN=plant-ca", session_now_ms + 5 * day_ms));
  const MqttSessionRecord s = connected_session();
  f.draw(&s);
  const vantry::DrawRecord* button = vantry::kit_find_text("Certificates");
  ASSERT_NE(button, nullptr);
  // Drawing alone must queue nothing; otherwise the page would switch the side view in every
  // frame.
  EXPECT_TRUE(f.actions.empty());
  // The centre of the button's label is worked out before the next frame is drawn, and the record
  // is not used again after that.
  const ImVec2 at{(button->min.x + button->max.x) / 2, (button->min.y + button->max.y) / 2};
  // The pointer is moved first and a frame drawn with it in place, so the button is already
  // hovered when the press comes.
  f.ui.move(at);
  f.draw(&s);
  // The click draws the panel itself through this callback, with the same actions list, so the
  // request ends up where the checks below look for it.
  f.ui.click(at, [&] {
    MqttViewContext ctx{f.profile, f.actions, &s, session_now_ms, f.certs};
    session_status_panel(ctx);
  });
  // Exactly one request: a button that fired on both press and release would leave two.
  ASSERT_EQ(f.actions.size(), 1u);
  // get_if gives null when the request is of another kind, which the next check reports before the
  // view is read.
  const auto* byte = std::get_if<ui_request::WorkbenchByte>(&f.actions[0]);
  ASSERT_NE(byte, nullptr);
  EXPECT_EQ(byte->view, korv::SideView::certificates);
}

}  // namespace
}  // namespace mqtt::ui
