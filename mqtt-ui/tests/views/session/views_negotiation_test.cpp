// The CONNECT → CONNACK table's model: the byte-size texts, the settings compared, the display
// rows and their kinds over the edge cases a broker's CONNACK brings, and
// an MQTT 3.1.1 session with the defaults in effect.
#include <gtest/gtest.h>

#include "session_fixture.hpp"
#include "views/session/negotiation_model.hpp"

namespace mqtt::ui {
namespace {

using mqtt::PropertyKind;
using mqtt::engine::MqttSessionRecord;
using namespace mqtt_ui_test;

// The display row labelled `label`, or null.
const vantry::GrantRow* row_of(const std::vector<vantry::GrantRow>& rows, std::string_view label) {
  // The pointer leads into the caller's rows and is valid only while that vector lives unchanged.
  for (const auto& r : rows)
    if (r.name == label) return &r;
  return nullptr;
}

// An empty optional means that the side sent nothing, which is not the same as an empty text.
// `kind` is the verdict's number: in the rows below, 2 marks a value the broker changed, 3 one
// that only the broker sent, 4 one with no answer to compare and 5 a feature that is not
// available.
struct Cells {
  std::optional<std::string> connect, connack, in_effect;
  std::string note;
  int kind;
};

Cells cells_of(const vantry::GrantRow& r) {
  return {r.requested, r.granted, r.in_effect, r.note, static_cast<int>(r.verdict)};
}

// The fatal check ends only this helper; the test that called it goes on to its next row. The
// label on each check tells which row differed.
void expect_row(const std::vector<vantry::GrantRow>& rows, std::string_view label, const Cells& want) {
  const vantry::GrantRow* r = row_of(rows, label);
  ASSERT_NE(r, nullptr) << label;
  const Cells got = cells_of(*r);
  EXPECT_EQ(got.connect, want.connect) << label;
  EXPECT_EQ(got.connack, want.connack) << label;
  EXPECT_EQ(got.in_effect, want.in_effect) << label;
  EXPECT_EQ(got.note, want.note) << label;
  EXPECT_EQ(got.kind, want.kind) << label;
}

// Adds to the CONNECT's property list without replacing an earlier entry of the same kind, and
// needs a session that has a CONNECT.
void asked(MqttSessionRecord& s, PropertyKind kind, std::uint32_t v) {
  s.connect_request->properties.push_back(number_property(kind, v));
}
// The counterpart for the CONNACK. It changes the raw packet only: the settings in `negotiated`
// stay as they were, so a test that depends on those sets them itself.
void granted(MqttSessionRecord& s, PropertyKind kind, std::uint32_t v) {
  s.connack->properties.push_back(number_property(kind, v));
}

// Kilobytes are cut, not rounded: 1536 is 1.5 KB and reads "1 KB". Megabytes lose their decimals
// only for an exact multiple, so 268435456 is "256 MB", while one byte less rounds to "256.0 MB".
TEST(ByteSizeText, WholeMebibytesWithoutDecimals) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {1'048'576, "1 MB"}, {1'536, "1 KB"},         {1'023, "1023 B"},        {0, "0 B"},
      {1'024, "1 KB"},     {1'048'575, "1023 KB"},  {268'435'455, "256.0 MB"}, {268'435'456, "256 MB"},
      {1'572'864, "1.5 MB"}};
  for (const auto& [n, text] : cases) EXPECT_EQ(byte_size_text(n), text) << n;
  // A text is rewritten only when it starts with a readable number, with commas or a plus sign
  // allowed. Anything else comes back as it was, including a negative number, an unknown unit and
  // a number too large to hold.
  const std::pair<const char*, const char*> texts[] = {
      {"1048576 bytes", "1 MB"}, {"1,048,576 bytes", "1 MB"}, {"+1536", "1 KB"},        {"no limit", "no limit"},
      {"\u2014", "\u2014"},      {"12 kilobytes", "12 kilobytes"}, {"-5 bytes", "-5 bytes"}, {" bytes", " bytes"},
      {"99999999999999999999999 bytes", "99999999999999999999999 bytes"}};
  for (const auto& [in, out] : texts) EXPECT_EQ(bytes_text(in), out) << in;
}

TEST(NegotiationRows, TwelveSettingsInOrderOnlyWithAConnect) {
  MqttSessionRecord s = connected_session();
  const auto rows = negotiation_rows(s);
  // In the order of the display rows they become.
  const char* names[] = {"Client Identifier", "Clean Start", "Session Expiry Interval", "Keep Alive", "Receive Maximum",
                         "Maximum QoS", "Retain Available", "Maximum Packet Size", "Topic Alias Maximum",
                         "Wildcard Subscription Available", "Subscription Identifier Available",
                         "Shared Subscription Available"};
  ASSERT_EQ(rows.size(), std::size(names));
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].name, names[i]);
  // Without a CONNECT there is nothing to compare, so the settings go away together. The protocol
  // row does not depend on them and remains.
  s.connect_request.reset();
  EXPECT_TRUE(negotiation_rows(s).empty());
  const auto display = negotiation_display_rows(s, session_profile());
  ASSERT_EQ(display.size(), 1u) << "only Protocol";
  expect_row(display, "Protocol", {"MQTT 5.0 \u00b7 level 5", "accepted", "5.0", "", 1});
}

// The display puts Protocol before the twelve settings and drops "Available" from the three
// subscription labels, though not from Retain Available.
TEST(NegotiationRows, ThirteenDisplayRowsInOrder) {
  const auto display = negotiation_display_rows(connected_session(), session_profile());
  const char* labels[] = {"Protocol", "Client Identifier", "Clean Start", "Session Expiry Interval", "Keep Alive",
                          "Receive Maximum", "Maximum QoS", "Retain Available", "Maximum Packet Size",
                          "Topic Alias Maximum", "Wildcard Subscription", "Subscription Identifier",
                          "Shared Subscription"};
  ASSERT_EQ(display.size(), std::size(labels));
  for (std::size_t i = 0; i < display.size(); ++i) EXPECT_EQ(display[i].name, labels[i]);
}

TEST(NegotiationRows, WhatTheBrokerAnswered) {
  MqttSessionRecord s = connected_session();
  // An empty identifier asks the broker to assign one, which the CONNACK does below.
  s.connect_request->client_id = "";
  // A session can be resumed only if the client did not ask for a clean start, so this goes
  // together with Session Present.
  s.connect_request->clean_start = false;
  s.connack->session_present = true;
  granted(s, PropertyKind::ServerKeepAlive, 30);
  s.connack->properties.push_back(mqtt::MqttProperty::text(PropertyKind::AssignedClientIdentifier, "auto-7F3A"));
  granted(s, PropertyKind::MaximumPacketSize, 268'435'455);
  granted(s, PropertyKind::SharedSubscriptionAvailable, 0);
  granted(s, PropertyKind::MaximumQos, 1);
  granted(s, PropertyKind::RetainAvailable, 0);
  asked(s, PropertyKind::SessionExpiryInterval, 300);
  granted(s, PropertyKind::SessionExpiryInterval, 60);
  granted(s, PropertyKind::WildcardSubscriptionAvailable, 1);
  const auto rows = negotiation_display_rows(s, session_profile());
  // In MQTT 5.0 a Server Keep Alive overrides the client's value, so 30 s is in effect although 60
  // s was asked.
  expect_row(rows, "Keep Alive", {"60 s", "Server Keep Alive 30 s", "30 s", "the client must use the server's value", 2});
  expect_row(rows, "Client Identifier",
             {"\"\"", "Assigned Client Identifier \"auto-7F3A\"", "auto-7F3A", "the broker picked one", 2});
  expect_row(rows, "Clean Start", {"false", "Session Present 1", "resumed", "subscriptions and queued QoS 1 kept", 2});
  // "out" is what the client may send, bound by the broker's limit, and "in" is what the client
  // accepts. The broker sent no limit, so the protocol's default of 65535 applies; the client
  // stated none, hence the dash.
  expect_row(rows, "Receive Maximum",
             {std::nullopt, std::nullopt, "65535 out \u00b7 \u2014 in", "unacknowledged QoS 1 and 2 per direction", 4});
  // The client's own limit, applied whether or not the CONNECT carried it.
  expect_row(rows, "Maximum Packet Size", {std::nullopt, "268435455 bytes", "256.0 MB out \u00b7 16 MB in",
                                           "larger packets are dropped, not split", 3});
  // A feature the broker switches off gets a verdict of its own and a note on the consequence,
  // unlike Retain Available below, where a 0 is shown as any value that only the broker sent.
  expect_row(rows, "Shared Subscription",
             {std::nullopt, "0 no", "not available", "$share/ filters are refused (0x9E)", 5});
  expect_row(rows, "Maximum QoS", {std::nullopt, "1", "1", "", 3});
  expect_row(rows, "Retain Available", {std::nullopt, "0 no", "0 no", "", 3});
  // Both sides sent a value and they differ, so the broker's 60 s wins over the 300 s asked for.
  expect_row(rows, "Session Expiry Interval", {"300 s", "60 s", "60 s", "revised by the broker", 2});
  expect_row(rows, "Wildcard Subscription", {std::nullopt, "1 yes", "available", "", 3});
  expect_row(rows, "Subscription Identifier", {std::nullopt, std::nullopt, "available", "", 4});
}

TEST(NegotiationRows, AsRequestedAndAsSent) {
  MqttSessionRecord s = connected_session();
  asked(s, PropertyKind::ReceiveMaximum, 20);
  granted(s, PropertyKind::ReceiveMaximum, 100);
  asked(s, PropertyKind::MaximumPacketSize, 1'048'576);
  asked(s, PropertyKind::TopicAliasMaximum, 10);
  granted(s, PropertyKind::TopicAliasMaximum, 10);
  granted(s, PropertyKind::SharedSubscriptionAvailable, 1);
  const auto rows = negotiation_display_rows(s, session_profile());
  // Revised by the broker, as every other row the broker changed.
  expect_row(rows, "Receive Maximum", {"20", "100", "100 out \u00b7 20 in", "unacknowledged QoS 1 and 2 per direction", 2});
  // The client's limit binds only the broker, so without an answer the outgoing side has no limit,
  // and there is nothing to compare the request with.
  expect_row(rows, "Maximum Packet Size",
             {"1048576 bytes", std::nullopt, "no limit out \u00b7 1 MB in", "larger packets are dropped, not split", 4});
  // With no Server Keep Alive the client's value stands, which counts as requested, not as
  // unanswered.
  expect_row(rows, "Keep Alive", {"60 s", std::nullopt, "60 s", "", 1});
  expect_row(rows, "Client Identifier", {"\"korvel-a\"", std::nullopt, "korvel-a", "", 1});
  expect_row(rows, "Clean Start", {"true", "Session Present 0", "new session", "", 1});
  expect_row(rows, "Shared Subscription", {std::nullopt, "1 yes", "available", "", 3});
  const auto* alias = row_of(rows, "Topic Alias Maximum");
  ASSERT_NE(alias, nullptr);
  EXPECT_EQ(alias->in_effect, "10 out \u00b7 10 in");
  EXPECT_EQ(alias->verdict, vantry::GrantVerdict::as_requested);
}

TEST(NegotiationRows, ALimitTheBrokerDidNotSendIsAbsentAndTheProtocolsDefaultIsInEffect) {
  MqttSessionRecord s = connected_session();
  // The settings in effect are set by hand, since the property helpers do not touch them; 0 is the
  // protocol's default when the broker sends no alias maximum.
  s.negotiated->topic_alias_maximum = 0;
  asked(s, PropertyKind::ReceiveMaximum, 64);
  asked(s, PropertyKind::MaximumPacketSize, 1'048'576);
  asked(s, PropertyKind::TopicAliasMaximum, 10);
  MqttProfile profile = session_profile();
  // With aliases switched off the note would blame the client instead of the broker, so the
  // profile has to allow them here.
  profile.send_topic_aliases = true;
  const auto rows = negotiation_display_rows(s, profile);
  struct Case {
    const char* row;
    const char* in_effect;
  };
  const Case cases[] = {{"Receive Maximum", "65535 out \u00b7 64 in"},
                        {"Maximum Packet Size", "no limit out \u00b7 1 MB in"},
                        {"Topic Alias Maximum", "0 out \u00b7 10 in"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    const auto* row = row_of(rows, c.row);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->in_effect, c.in_effect);
    // The drawn runs follow the table's columns: the CONNECT, the CONNACK, then the value in
    // effect.
    const auto runs = vantry::granted_table_runs(*row);
    EXPECT_EQ(runs[1].text, "absent") << "the broker's cell, as every absent one";
  }
  EXPECT_EQ(row_of(rows, "Topic Alias Maximum")->note, "aliases each side may use toward the other \u00b7 the broker takes none");
}

TEST(NegotiationRows, TopicAliasNoteBySessionAndProfile) {
  struct Case {
    bool v5;
    bool send_aliases;
    std::optional<std::uint16_t> broker_maximum;  // none: no negotiated settings
    std::uint16_t in_use;
    const char* note;
  };
  const std::string a = "aliases each side may use toward the other";
  const Case cases[] = {
      {true, true, 10, 3, " \u00b7 3 of 10 in use by this client"},
      {true, false, 10, 3, " \u00b7 this client's off"},
      {true, true, 0, 0, " \u00b7 the broker takes none"},
      {true, true, std::nullopt, 0, " \u00b7 the broker takes none"},
      {false, true, 10, 3, ""},
  };
  for (const auto& c : cases) {
    MqttSessionRecord s = connected_session();
    s.is_v5 = c.v5;
    s.topic_aliases_out = c.in_use;
    // The optional in the case tells a broker that allows 0 from a session without negotiated
    // settings; the second needs the whole object gone.
    if (c.broker_maximum) s.negotiated->topic_alias_maximum = *c.broker_maximum;
    else s.negotiated.reset();
    MqttProfile p = session_profile();
    p.send_topic_aliases = c.send_aliases;
    const auto rows = negotiation_display_rows(s, p);
    const auto* row = row_of(rows, "Topic Alias Maximum");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->note, a + c.note);
  }
}

TEST(NegotiationRows, Mqtt311ShowsTheDefaultsInEffect) {
  MqttSessionRecord s = connected_session();
  // The version is held in two places, the session and its CONNECT, and both have to say 3.1.1 for
  // the session to be consistent.
  s.is_v5 = false;
  s.connect_request->mqtt5 = false;
  s.connect_request->keep_alive = 45;
  const auto rows = negotiation_display_rows(s, session_profile());
  expect_row(rows, "Protocol", {"MQTT 3.1.1 \u00b7 level 4", "accepted", "3.1.1", "", 1});
  // The same unanswered value counts as requested under 5.0. Here the verdict is absent, because a
  // 3.1.1 CONNACK has no field in which the broker could answer.
  expect_row(rows, "Keep Alive", {"45 s", std::nullopt, "45 s", "", 4});
  expect_row(rows, "Client Identifier", {"\"korvel-a\"", std::nullopt, "korvel-a", "", 4});
  const std::pair<const char*, const char*> defaults[] = {
      {"Session Expiry Interval", "0 s"}, {"Maximum QoS", "2"}, {"Retain Available", "1 yes"},
      {"Wildcard Subscription", "available"}};
  // A 3.1.1 CONNACK cannot carry these: absent, not unsupported.
  for (const auto& [label, value] : defaults) expect_row(rows, label, {std::nullopt, std::nullopt, value, "", 4});
  const auto* receive = row_of(rows, "Receive Maximum");
  ASSERT_NE(receive, nullptr);
  EXPECT_EQ(receive->in_effect, "none in MQTT 3.1.1") << "not 5.0's default";
  EXPECT_EQ(receive->verdict, vantry::GrantVerdict::absent) << "a 3.1.1 CONNACK cannot carry it";
  // The client's own limit holds under 3.1.1 too, though no CONNECT can tell the broker.
  s.connect_request->maximum_packet_size = 1'048'576;
  EXPECT_EQ(row_of(negotiation_display_rows(s, session_profile()), "Maximum Packet Size")->in_effect,
            "no limit out \u00b7 1 MB in");
  // What only MQTT 5.0 has applies to none of it, as Receive Maximum.
  for (const char* label : {"Topic Alias Maximum", "Subscription Identifier", "Shared Subscription"}) {
    const auto* row = row_of(rows, label);
    ASSERT_NE(row, nullptr) << label;
    EXPECT_EQ(row->in_effect, "none in MQTT 3.1.1") << label;
    EXPECT_EQ(row->verdict, vantry::GrantVerdict::absent) << label;
  }
  // As the table draws them: "absent", faint, and the default in effect, faint.
  for (const auto& r : rows) {
    // These two are left out because their CONNACK cell is filled even under 3.1.1: Protocol shows
    // "accepted", and Clean Start is answered by the session-present flag.
    if (r.name == "Protocol" || r.name == "Clean Start") continue;
    const auto runs = vantry::granted_table_runs(r);
    EXPECT_EQ(runs[1].text, "absent") << r.name;
    EXPECT_EQ(runs[1].style, vantry::RunStyle::faint) << r.name;
    EXPECT_EQ(runs[2].style, vantry::RunStyle::faint) << r.name << ": not tinted";
  }
}

TEST(NegotiationRows, RowFromNegotiationLabelsAndNotesARevisedRow) {
  std::vector<vantry::GrantRow> out;
  MqttSessionRecord s = connected_session();
  asked(s, PropertyKind::SessionExpiryInterval, 300);
  granted(s, PropertyKind::SessionExpiryInterval, 60);
  const auto rows = negotiation_rows(s);
  // Returns a copy of the row. An unknown name fails the test and yields an empty row, so the
  // calls below still have something to work with.
  const auto named = [&](std::string_view name) {
    for (const auto& r : rows)
      if (r.name == name) return r;
    ADD_FAILURE() << name;
    return mqtt::engine::MqttNegotiationRow{};
  };
  // Rows are appended to `out` under the label passed in, not under the setting's own name.
  row_from_negotiation(named("Maximum QoS"), "Max", out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].name, "Max");
  EXPECT_EQ(out[0].in_effect, "2");
  EXPECT_EQ(out[0].note, "");
  EXPECT_EQ(out[0].verdict, vantry::GrantVerdict::absent) << "neither sent: the default";
  // 300 s were asked for and 60 s granted. The row goes in behind the first, which is why it is
  // read at index 1.
  row_from_negotiation(named("Session Expiry Interval"), "Expiry", out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].note, "revised by the broker");
  EXPECT_EQ(out[1].verdict, vantry::GrantVerdict::revised);
}

TEST(NegotiationRows, EachEngineVerdictHasOneKitVerdict) {
  using E = mqtt::engine::NegotiationVerdict;
  using K = vantry::GrantVerdict;
  // Five verdicts of the engine map onto four of the kit: neither sent and not compared both
  // become absent. The refusal shown for an unavailable feature is not in this mapping.
  const std::pair<E, K> cases[] = {{E::as_requested, K::as_requested}, {E::changed, K::revised}, {E::neither_sent, K::absent},
                                   {E::broker_alone, K::accepted},     {E::not_compared, K::absent}};
  for (const auto& [engine, kit] : cases) EXPECT_EQ(grant_verdict(engine), kit) << static_cast<int>(engine);
  // The limits read by the same rule where the broker sent them.
  MqttSessionRecord s = connected_session();
  // Ten aliases asked and five granted is a change, a limit from the broker alone is accepted, and
  // equal packet sizes are as requested.
  asked(s, PropertyKind::TopicAliasMaximum, 10);
  granted(s, PropertyKind::TopicAliasMaximum, 5);
  granted(s, PropertyKind::ReceiveMaximum, 100);
  asked(s, PropertyKind::MaximumPacketSize, 1'048'576);
  granted(s, PropertyKind::MaximumPacketSize, 1'048'576);
  const auto rows = negotiation_display_rows(s, session_profile());
  EXPECT_EQ(row_of(rows, "Topic Alias Maximum")->verdict, K::revised);
  EXPECT_EQ(row_of(rows, "Receive Maximum")->verdict, K::accepted);
  EXPECT_EQ(row_of(rows, "Maximum Packet Size")->verdict, K::as_requested);
}

}  // namespace
}  // namespace mqtt::ui
