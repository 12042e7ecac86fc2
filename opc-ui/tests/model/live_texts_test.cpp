// The live model's small texts: states and failures, endpoints, ages, ids, colours, type names,
// event states, certificate dates, number and value cells, hex classes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "opc/codec/status_codes.hpp"
#include "model/connection_texts.hpp"
#include "model/hex_classes.hpp"
#include "model/live_connection.hpp"
#include "model/texts.hpp"
#include "model/text/value_text.hpp"
#include "model/text/login_text.hpp"

namespace opc::ui {
namespace {

// A failed record in the forms the texts have to handle: with a classified failure, with only an
// error message, or with nothing but the status. The error carries no status of its own, so the
// code can come only from state_status.
ConnectionRecord failed_record(std::optional<FailureKindCode> kind, std::uint32_t status,
                               std::optional<std::string> error = std::nullopt) {
  ConnectionRecord r;
  r.state = state_failed;
  r.state_status = status;
  if (kind) r.failure = FailureKind{*kind, status, "detail"};
  if (error) r.last_error = EngineError{*error, std::nullopt};
  return r;
}

TEST(LiveStates, EveryEngineStateMapsToItsCodeAndLabel) {
  struct Case {
    std::uint32_t state;
    StateCode code;
    const char* label;
  };
  // Codes are coarser than labels. A reconnecting record shares Connecting with a first attempt,
  // and a closed one shares NotConnected with a missing record. state_failed is left to the tests
  // below, since its label depends on the failure.
  const Case cases[] = {
      {state_connecting, StateCode::Connecting, "Connecting"},
      {state_waiting_for_trust, StateCode::Untrusted, "Untrusted"},
      {state_connected, StateCode::Connected, "Connected"},
      {state_reconnecting, StateCode::Connecting, "Reconnecting"},
      {state_closed, StateCode::NotConnected, "Disconnected"},
  };
  for (const auto& c : cases) {
    ConnectionRecord r;
    r.state = c.state;
    const auto text = connection_state(&r);
    EXPECT_EQ(text.code, c.code) << c.label;
    EXPECT_EQ(text.label, c.label);
    EXPECT_FALSE(text.failure.has_value()) << c.label;
    EXPECT_FALSE(connection_failure_text(r).has_value()) << c.label;
  }
  // A null pointer stands for a connection without an engine record. It is valid input, and its
  // label differs from the "Disconnected" of a closed record.
  const auto none = connection_state(nullptr);
  EXPECT_EQ(none.code, StateCode::NotConnected);
  EXPECT_EQ(none.label, "Not connected");
}

// A reconnecting record names its last attempt's failure in a few words and the next attempt;
// the page text counts down to it.
TEST(LiveStates, ReconnectingNamesTheLastFailureAndTheNextAttempt) {
  struct Case {
    const char* what;
    std::optional<EngineError> error;
    // The expected short cause. A refused socket is recognised in spite of its longer message and
    // is put in plain words; the other two errors are named by their status code, not by their
    // message.
    std::optional<std::string> cause;
  } cases[] = {
      {"no failure yet", std::nullopt, std::nullopt},
      {"a refused socket", EngineError{"cannot connect to 127.0.0.1:4840: Connection refused", 0x80050000u},
       "connection refused"},
      {"a timeout", EngineError{"connecting to the server failed", 0x800A0000u}, "Bad_Timeout"},
      {"the connection lost", EngineError{"the connection to the server was lost", 0x80AE0000u},
       "Bad_ConnectionClosed"},
  };
  for (const Case& c : cases) {
    ConnectionRecord r;
    r.state = state_reconnecting;
    r.last_error = c.error;
    r.next_attempt_ms = 1'700'000'004'000;
    const auto text = connection_state(&r);
    EXPECT_EQ(text.code, StateCode::Connecting) << c.what;
    // The last attempt's error goes into last_failure and not into failure, because the connection
    // is still being tried and must not read as failed.
    EXPECT_FALSE(text.failure.has_value()) << c.what;
    EXPECT_EQ(text.last_failure, c.cause) << c.what;
    EXPECT_EQ(text.next_attempt_ms, r.next_attempt_ms) << c.what;
  }
  struct Countdown {
    std::optional<std::string> cause;
    std::optional<std::int64_t> next;
    std::int64_t now;
    const char* text;
  } countdowns[] = {
      {std::nullopt, 5000, 1000, "Opening the session."},
      {"connection refused", 5000, 1000, "The last attempt failed: connection refused. Next attempt in 4 s."},
      {"Bad_Timeout", 5000, 1001, "The last attempt failed: Bad_Timeout. Next attempt in 4 s."},
      {"Bad_Timeout", 5000, 999, "The last attempt failed: Bad_Timeout. Next attempt in 5 s."},
      {"Bad_Timeout", 5000, 5000, "The last attempt failed: Bad_Timeout. Next attempt now."},
      {"Bad_Timeout", std::nullopt, 5000, "The last attempt failed: Bad_Timeout."},
  };
  for (const Countdown& c : countdowns) EXPECT_EQ(reconnecting_text(c.cause, c.next, c.now), c.text);
  // Other states carry neither.
  ConnectionRecord connected;
  connected.state = state_connected;
  // An old error can still be on the record after the connection succeeds. It must not show up as
  // the last failure of a connected session.
  connected.last_error = EngineError{"x", 0x800A0000u};
  EXPECT_FALSE(connection_state(&connected).last_failure.has_value());
}

TEST(LiveStates, FailureVariantsGiveCategoriesLabelsAndTheEnginesAdvice) {
  struct Case {
    FailureKindCode kind;
    FailureClass category;
    StateCode code;
    const char* label;
  };
  // Each case gets the same status below, so differences in category and code can come only from
  // the kind. Labels use fixed words for some kinds; the others read "Failed: " and the status
  // name, which for 0x80130000 is Bad_SecurityChecksFailed. The passphrase kinds share the
  // LoginRefused code but keep a category and label of their own.
  const Case cases[] = {
      {FailureKindCode::Unreachable, FailureClass::Unreachable, StateCode::Failed, "Unreachable"},
      {FailureKindCode::RejectedEarlier, FailureClass::CertificateRejected, StateCode::Rejected, "Rejected"},
      {FailureKindCode::NotTrustedByServer, FailureClass::NotTrustedByServer, StateCode::Failed,
       "Failed: Bad_SecurityChecksFailed"},
      {FailureKindCode::LoginRefused, FailureClass::LoginRefused, StateCode::LoginRefused, "Login refused"},
      {FailureKindCode::UserSignatureInvalid, FailureClass::LoginRefused, StateCode::LoginRefused, "Login refused"},
      {FailureKindCode::PasswordInClear, FailureClass::ClearTextPassword, StateCode::Failed,
       "Failed: Bad_SecurityChecksFailed"},
      {FailureKindCode::PolicyRejected, FailureClass::SecurityNotOffered, StateCode::Failed,
       "Failed: Bad_SecurityChecksFailed"},
      {FailureKindCode::PassphraseNeeded, FailureClass::KeyPassphrase, StateCode::LoginRefused, "Key passphrase"},
      {FailureKindCode::WrongPassphrase, FailureClass::KeyPassphrase, StateCode::LoginRefused, "Key passphrase"},
      {FailureKindCode::CertificateChanged, FailureClass::ConnectionFailed, StateCode::Failed,
       "Failed: Bad_SecurityChecksFailed"},
      {FailureKindCode::TooManySessions, FailureClass::ConnectionFailed, StateCode::Failed,
       "Failed: Bad_SecurityChecksFailed"},
      {FailureKindCode::Status, FailureClass::ConnectionFailed, StateCode::Failed, "Failed: Bad_SecurityChecksFailed"},
  };
  for (const auto& c : cases) {
    const ConnectionRecord r = failed_record(c.kind, 0x80130000u);
    const auto failure = connection_failure_text(r);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->category, c.category) << static_cast<int>(c.kind);
    EXPECT_EQ(failure->status, 0x80130000u);
    // The advice is worded in one place, by failure_advice, and both the failure text and the
    // connection state must pass it on unchanged.
    EXPECT_EQ(failure->text, failure_advice(*r.failure));
    const auto state = connection_state(&r);
    EXPECT_EQ(state.code, c.code) << static_cast<int>(c.kind);
    EXPECT_EQ(state.label, c.label);
    EXPECT_EQ(state.failure, failure->text);
  }
}

// Without a classified failure the recorded error message is used as it stands; without that too,
// a sentence is built from the status. In both cases the category falls back to ConnectionFailed
// or the code to Failed.
TEST(LiveStates, FailureWithoutVariantUsesTheErrorOrTheStatusText) {
  const auto with_error = connection_failure_text(failed_record(std::nullopt, 0x800A0000u, "the socket closed"));
  ASSERT_TRUE(with_error.has_value());
  EXPECT_EQ(with_error->text, "the socket closed");
  EXPECT_EQ(with_error->category, FailureClass::ConnectionFailed);
  // This guards the premise of the next checks: if the code had a name, the hexadecimal spelling
  // would not be reached. The low half is masked off, so 0x80FE0123 reads as 0x80FE0000.
  ASSERT_FALSE(status_code_name(0x80FE0123u).has_value());
  const ConnectionRecord bare = failed_record(std::nullopt, 0x80FE0123u);
  EXPECT_EQ(connection_failure_text(bare)->text, "The connection failed with Bad_0x80FE0000.");
  // An unnamed Bad code reads with its class word and its upper 16 bits.
  EXPECT_EQ(connection_state(&bare).label, "Failed: Bad_0x80FE0000");
  EXPECT_EQ(connection_state(&bare).code, StateCode::Failed);
}

TEST(LiveStates, EndpointHostAndPort) {
  struct Case {
    const char* url;
    const char* host;
    std::uint16_t port;
  };
  // Port 4840, the OPC UA default, replaces a port that is missing, empty, negative, a lone sign
  // or above 65535, while "+4850" is accepted as 4850. Brackets around an IPv6 address are removed
  // and the path is dropped; the scheme may be missing. An unclosed "[::1" stays whole, since
  // splitting at its last colon would give host "[:" and port 1.
  const Case cases[] = {
      {"opc.tcp://[fe80::1]:4855/path", "fe80::1", 4855},
      {"opc.tcp://plc.local/UA", "plc.local", 4840},
      {"opc.tcp://plc.local:", "plc.local", 4840},
      {"opc.tcp://plc.local:70000", "plc.local", 4840},
      {"opc.tcp://plc.local:+4850", "plc.local", 4850},
      {"opc.tcp://plc.local:-1", "plc.local", 4840},
      {"opc.tcp://plc.local:+", "plc.local", 4840},
      {"opc.tcp://[::1]", "::1", 4840},
      {"opc.tcp://[::1]:", "::1", 4840},
      {"opc.tcp://[::1", "[::1", 4840},
      {"10.0.0.5:4841", "10.0.0.5", 4841},
      {"", "", 4840},
  };
  for (const auto& c : cases) {
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(endpoint_host_port(c.url), (HostPort{c.host, c.port})) << c.url;
  }
}

TEST(LiveTexts, SlugifyPaletteAndTypeNames) {
  // Letters are lowered and each run of other characters becomes one dash, so " / " gives a single
  // one. Dashes at either end are trimmed.
  EXPECT_EQ(slugify("Line 2 / Pumps"), "line-2-pumps");
  EXPECT_EQ(slugify("--_A__b_--"), "a-b");
  // The two UTF-8 bytes of the leading letter count as other characters and leave no dash behind.
  // A name without any usable character gives an empty slug, as the next check shows, so callers
  // cannot count on a non-empty result.
  EXPECT_EQ(slugify("\xc3\x96lpumpe"), "lpumpe");
  EXPECT_EQ(slugify("!?./"), "");
  EXPECT_EQ(slugify(""), "");

  // The result has alpha in the top byte, then blue, green and red: "#4fa25a" is red 4F, green A2,
  // blue 5A and becomes 0xFF5AA24F. Letter case does not matter.
  EXPECT_EQ(palette_color("#4fa25a"), 0xFF5AA24Fu);
  EXPECT_EQ(palette_color("#7B61D1"), bench_color);
  // A well-formed colour outside the palette gives the muted colour, just as a missing "#" or a
  // trailing space does.
  EXPECT_EQ(palette_color("#4FA25B"), muted_color);
  EXPECT_EQ(palette_color("4FA25A"), muted_color);
  EXPECT_EQ(palette_color("#4FA25A "), muted_color);

  EXPECT_EQ(event_type_name(NodeId::numeric(0, 9482)), "ExclusiveLevelAlarmType");
  EXPECT_EQ(event_type_name(NodeId::numeric(0, 2782)), "ConditionType");
  // An id without a known name falls back to its NodeId text. The lookup must check the namespace
  // as well, since 9482 in namespace 2 is some server's own type and not the standard alarm.
  EXPECT_EQ(event_type_name(NodeId::numeric(0, 2786)), "i=2786");
  EXPECT_EQ(event_type_name(NodeId::numeric(2, 9482)), "ns=2;i=9482");
  EXPECT_EQ(event_type_name(NodeId::string(3, "Alarm")), "ns=3;s=Alarm");
  EXPECT_EQ(standard_type_name(NodeId::numeric(0, 61)), "FolderType");
  EXPECT_EQ(standard_type_name(NodeId::numeric(0, 63)), "BaseDataVariableType");
  EXPECT_EQ(standard_type_name(NodeId::numeric(0, 2041)), "BaseEventType");
  // Where event_type_name falls back to the id, standard_type_name returns nothing, which leaves
  // the choice of a fallback to the caller.
  EXPECT_EQ(standard_type_name(NodeId::numeric(0, 2786)), std::nullopt);
  EXPECT_EQ(standard_type_name(NodeId::numeric(2, 61)), std::nullopt);
  EXPECT_EQ(standard_type_name(NodeId::string(0, "FolderType")), std::nullopt);
}

TEST(LiveTexts, EventRowStatesAndTimes) {
  struct Case {
    std::optional<bool> active, acked, confirmed;
    const char* user;
    EventKind kind;
    const char* state;
  };
  // An unset flag leaves its part out, which is not the same as false: false gives "Inactive" or
  // "Unacked". Confirmed is the exception and shows only when true. The user follows "Acked" only
  // when a name is given, and a plain event has no state text even with its flags set.
  const Case cases[] = {
      {true, true, true, "operator", EventKind::Condition, "Active \u00b7 Acked by operator \u00b7 Confirmed"},
      {false, false, std::nullopt, "", EventKind::Condition, "Inactive \u00b7 Unacked"},
      {std::nullopt, true, false, "", EventKind::Condition, "Acked"},
      {std::nullopt, std::nullopt, false, "", EventKind::Condition, ""},
      {true, false, true, "", EventKind::Event, ""},
  };
  for (const auto& c : cases) {
    opc::EventRow e;
    e.active = c.active;
    e.acked = c.acked;
    e.confirmed = c.confirmed;
    e.client_user_id = c.user;
    e.kind = c.kind;
    EXPECT_EQ(event_row(e).state, c.state) << c.state;
  }
  opc::EventRow e;
  e.event_type = NodeId::numeric(0, 2787);
  e.kind = EventKind::RefreshStart;
  // Event times are 100 ns ticks since 1601, so 10,000 of them make a millisecond, and these ticks
  // become 12345 ms since 1970. The receive time serves only while the event has no time of its
  // own; the next check sets one, and 777 wins.
  e.received_at = static_cast<std::uint64_t>(ticks_1601_to_1970) + 12345 * 10000;
  auto row = event_row(e);
  EXPECT_EQ(row.time, 12345);
  EXPECT_EQ(row.kind, EventKind::RefreshStart);
  EXPECT_EQ(row.type, "RefreshStartEventType");
  e.time = ticks_1601_to_1970 + 777 * 10000;
  EXPECT_EQ(event_row(e).time, 777);
  // Clearing the event's own time brings the receive time back into use. Five ticks after 1601
  // would be far below zero in Unix time, and the result is held at 0.
  e.time.reset();
  e.received_at = 5;  // before 1970
  EXPECT_EQ(event_row(e).time, 0);
}

TEST(LiveTexts, CertificateDatesAndKey) {
  // One day in 100 ns ticks: 86,400 seconds times 10,000,000.
  constexpr std::int64_t day = 864000000000;
  struct Case {
    std::int64_t ticks;
    const char* date;
  };
  // Dates before 1970 are held at 1970-01-01, and the time of day is dropped, as the case with ten
  // extra hours shows. The leap rules are covered too: 59 days are January and February of 1970
  // with 28 days, while day 11017 is 10957 days to 2000 plus 31 and 29, so 2000 counts as a leap
  // year.
  const Case cases[] = {
      {ticks_1601_to_1970, "1970-01-01"},
      {ticks_1601_to_1970 - day, "1970-01-01"},
      {ticks_1601_to_1970 + 59 * day, "1970-03-01"},
      {ticks_1601_to_1970 + 11017 * day, "2000-03-01"},
      {ticks_1601_to_1970 + 11003 * day, "2000-02-16"},
      {ticks_1601_to_1970 + 21104 * day + day / 24 * 10, "2027-10-13"},
      {ticks_1601_to_1970 + 2932896 * day, "9999-12-31"},
  };
  for (const auto& c : cases) EXPECT_EQ(civil_date_text(c.ticks), c.date) << c.ticks;

  CertificateSummary cert;
  cert.subject = "CN=Korvel";
  cert.rsa_key_bits = 2048;
  EXPECT_EQ(certificate_summary(cert).key, "RSA 2048");
  EXPECT_EQ(certificate_summary(cert).application_uri, "");
  // Zero key bits mean the key is not RSA, so no size may be printed.
  cert.rsa_key_bits = 0;
  EXPECT_EQ(certificate_summary(cert).key, "not RSA");
}

// One spelling of a recorded browse path for every view: the Objects folder first, a namespace
// prefix off namespace 0, reserved characters escaped.
TEST(LiveTexts, BrowsePathText) {
  struct Case {
    std::vector<NodeName> path;
    const char* text;
  };
  // An ampersand goes before ".", "&" and ":" inside a name, so "P&ID:1" becomes "P&&ID&:1". The
  // colon after the namespace index is a separator and stays bare. A null name keeps its prefix
  // and an empty text, and an empty path is the Objects folder itself.
  const Case cases[] = {
      {{}, "/Objects"},
      {{{std::string("Line1"), 2}, {std::string("Speed"), 2}}, "/Objects/2:Line1/2:Speed"},
      {{{std::string("Server"), 0}}, "/Objects/Server"},
      {{{std::string("a.b"), 2}, {std::string("P&ID:1"), 3}}, "/Objects/2:a&.b/3:P&&ID&:1"},
      {{{std::nullopt, 2}}, "/Objects/2:"},
  };
  for (const Case& c : cases) EXPECT_EQ(browse_path_text(c.path), c.text) << c.text;
}

// One line per login, whether a saved profile's or a live connection's kind and name.
TEST(LiveTexts, LoginText) {
  EXPECT_EQ(login_text(Login{AnonymousLogin{}}), "Anonymous");
  EXPECT_EQ(login_text(Login{UserNameLogin{"operator"}}), "User operator");
  CertificateLogin cert;
  cert.cert_path = "/pki/user.der";
  EXPECT_EQ(login_text(Login{cert}), "X.509 /pki/user.der");
  // The form that takes a kind and a name must give the same lines as the one that takes a Login.
  // An anonymous login ignores any name passed with it.
  EXPECT_EQ(login_text(LoginKind::Anonymous, "ignored"), "Anonymous");
  EXPECT_EQ(login_text(LoginKind::UserName, "operator"), "User operator");
  EXPECT_EQ(login_text(LoginKind::Certificate, "CN=ops-laptop-07"), "X.509 CN=ops-laptop-07");
}

TEST(LiveValues, NumberText) {
  struct Case {
    double x;
    std::uint8_t decimals;
    const char* text;
  };
  // Rounding comes before grouping, so 999.999 at two decimals gains a digit and a separator:
  // "1,000.00". Negative zero loses its sign. The value just below 1e15 ends in .88 because
  // doubles lie 0.125 apart there: .9 is stored as .875, which then rounds to two decimals.
  const Case cases[] = {
      {1234567.891, 2, "1,234,567.89"},
      {999.999, 2, "1,000.00"},
      {-1234, 0, "-1,234"},
      {123, 0, "123"},
      {12345.6, 1, "12,345.6"},
      {-0.005, 2, "-0.01"},
      {-0.0, 2, "0.00"},
      // A nonzero value never reads as zero: where the decimals would leave only zeros, its
      // shortest digits show; where one digit of them is not zero, the decimals stand.
      {0.0042, 2, "0.0042"},
      {-0.004, 2, "-0.004"},
      {0.0049, 2, "0.0049"},
      {0.005, 2, "0.01"},
      {0.0042, 3, "0.004"},
      {0.3, 0, "0.3"},
      {0.7, 0, "1"},
      {4.2e-7, 2, "4.2e-7"},
      {5e-324, 2, "5e-324"},
      {100000, 0, "100,000"},
      {1000, 3, "1,000.000"},
      // From 1e15 up, the shortest digits that read back, in exponent form.
      {999999999999999.9, 2, "999,999,999,999,999.88"},
      {1e15, 2, "1e15"},
      {6.02214076e23, 2, "6.02214076e23"},
      {-1.7976931348623157e308, 0, "-1.7976931348623157e308"},
      {std::numeric_limits<double>::infinity(), 2, "inf"},
      {-std::numeric_limits<double>::infinity(), 2, "-inf"},
      {std::nan(""), 2, "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(number_text(c.x, c.decimals), c.text) << c.x;
}

TEST(LiveValues, NumberTextOfAValue) {
  using W = WireValue;
  struct Case {
    WireValue value;
    std::uint8_t decimals;
    std::optional<std::string> text;
  };
  // Integers must not pass through a double: 9007199254740993 is 2^53 + 1, and a double would turn
  // it into ...992. Decimals on an integer only append zeros. Booleans and strings give no number
  // text, not even a string that looks like a number.
  const Case cases[] = {
      // A Float too small for the decimals shows its own digits, not the widened double's.
      {W::make<W::Float>(0.0042f), 2, "0.0042"},
      {W::make<W::Float>(21.1f), 1, "21.1"},
      {W::make<W::Float>(3e38f), 2, "3e38"},
      {W::make<W::Float>(-1.5e16f), 0, "-1.5e16"},
      {W::make<W::Double>(6.02214076e23), 2, "6.02214076e23"},
      {W::make<W::Double>(0.0042), 2, "0.0042"},
      {W::make<W::Double>(-0.0), 2, "0.00"},
      {W::make<W::Int32>(-1234), 0, "-1,234"},
      {W::make<W::UInt64>(std::numeric_limits<std::uint64_t>::max()), 0, "18,446,744,073,709,551,615"},
      {W::make<W::Int64>(std::int64_t{9007199254740993}), 2, "9,007,199,254,740,993.00"},
      {W::make<W::Boolean>(true), 2, std::nullopt},
      {W::make<W::String>(std::string("0.0042")), 2, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(value_number_text(c.value, c.decimals), c.text) << int(c.value.tag());
}

TEST(LiveValues, ValueCellText) {
  auto row_with = [](std::optional<VariantValue> value, std::uint8_t decimals = 2) {
    SubscriptionRow row;
    row.value = std::move(value);
    row.decimals = decimals;
    return row;
  };
  using W = WireValue;
  // A row that has received no value and one that holds a null variant look the same. An empty
  // array gets its own placeholder, so it cannot be mistaken for null.
  EXPECT_EQ(value_cell_text(row_with(std::nullopt)), (CellText{"null", CellKind::Placeholder}));
  EXPECT_EQ(value_cell_text(row_with(VariantValue::null())), (CellText{"null", CellKind::Placeholder}));
  EXPECT_EQ(value_cell_text(row_with(VariantValue::array({}))), (CellText{"...", CellKind::Placeholder}));
  // Five ticks are 500 ns, less than the milliseconds shown. A value from before 1970 keeps its
  // true date here, whereas the event times and certificate dates above are held at 1970.
  EXPECT_EQ(value_cell_text(row_with(VariantValue::scalar(W::make<W::DateTime>(DateTime{5})))),
            (CellText{"1601-01-01T00:00:00.000Z", CellKind::Plain}));
  // Kinds past String show their own text; an array its elements.
  EXPECT_EQ(value_cell_text(row_with(VariantValue::scalar(W::make<W::StatusCode>(StatusCode{0})))),
            (CellText{"Good", CellKind::Plain}));
  EXPECT_EQ(value_cell_text(row_with(VariantValue::scalar(W::make<W::StatusCode>(StatusCode{0x80340000u})))).text,
            "Bad_NodeIdUnknown");
  EXPECT_EQ(value_cell_text(row_with(VariantValue::scalar(W::make<W::QualifiedName>(QualifiedName{2, std::string("Pump")})))),
            (CellText{"2:Pump", CellKind::Plain}));
  EXPECT_EQ(value_cell_text(row_with(VariantValue::scalar(W::make<W::XmlElement>(XmlElement{std::string("<a>1</a>")})))),
            (CellText{"<a>1</a>", CellKind::Plain}));
  VariantArray doubles;
  // 11 is the OPC UA built-in type number of Double, matching the elements on the next line.
  doubles.element_type = 11;
  doubles.values = std::vector<W>{W::make<W::Double>(1.5), W::make<W::Double>(2.25)};
  EXPECT_EQ(value_cell_text(row_with(VariantValue::array(doubles))), (CellText{"[1.5, 2.25]", CellKind::Plain}));
  EXPECT_EQ(value_cell_text(row_with(VariantValue::scalar(W::make<W::Boolean>(true)))),
            (CellText{"true", CellKind::Plain}));
  EXPECT_EQ(value_cell_text(row_with(VariantValue::scalar(W::make<W::String>(std::string("on"))))),
            (CellText{"\"on\"", CellKind::Quoted}));
  // A null String is still a String, so it shows as empty quotes and not as the null placeholder.
  EXPECT_EQ(value_cell_text(row_with(VariantValue::scalar(W::make<W::String>(std::nullopt)))),
            (CellText{"\"\"", CellKind::Quoted}));
  EXPECT_EQ(value_cell_text(row_with(VariantValue::scalar(W::make<W::Float>(21.1f)), 1)),
            (CellText{"21.1", CellKind::Number}));
  EXPECT_EQ(value_cell_text(row_with(VariantValue::scalar(W::make<W::Double>(0.0042)), 2)),
            (CellText{"0.0042", CellKind::Number}));
  SubscriptionRow labelled = row_with(VariantValue::scalar(W::make<W::UInt16>(std::uint16_t{0})), 0);
  EXPECT_EQ(value_cell_text(labelled), (CellText{"0", CellKind::Number}));
  // A value label replaces the number and changes the kind from Number to Plain, so the cell is no
  // longer treated as numeric.
  labelled.value_label = "none";
  EXPECT_EQ(value_cell_text(labelled), (CellText{"none", CellKind::Plain}));
}

TEST(LiveValues, SixtyFourBitIntegersAndOtherKindsInACell) {
  using W = WireValue;
  auto cell = [](WireValue value, std::uint8_t decimals = 0) {
    SubscriptionRow row;
    row.value = VariantValue::scalar(std::move(value));
    row.decimals = decimals;
    return value_cell_text(row);
  };
  struct Case {
    const char* what;
    WireValue value;
    std::uint8_t decimals;
    CellText want;
  };
  // The text form joins the first three fields, then splits the eight trailing bytes after the
  // second: 8D28, then B404DC7DAF63.
  Guid guid{0x72962B91u, 0xFA75, 0x4AE6, {0x8D, 0x28, 0xB4, 0x04, 0xDC, 0x7D, 0xAF, 0x63}};
  // 2026-03-01 08:15:30.250 UTC in 100 ns ticks since 1601.
  const std::int64_t ticks = (1772352930250LL + 11644473600000LL) * 10000;
  // The lowest Int64 has no positive counterpart in its own type, so formatting by negating it
  // first would overflow. A null ByteString reads "null" but as Plain and not as a placeholder,
  // because the variant itself does hold a value.
  const Case cases[] = {
      {"Int64 past a double's integers", W::make<W::Int64>(std::int64_t{-9007199254740993}), 0,
       {"-9,007,199,254,740,993", CellKind::Number}},
      {"Int64 at its lowest", W::make<W::Int64>(std::numeric_limits<std::int64_t>::min()), 0,
       {"-9,223,372,036,854,775,808", CellKind::Number}},
      {"Int64 with decimals", W::make<W::Int64>(std::int64_t{1234}), 2, {"1,234.00", CellKind::Number}},
      {"Int64 under a thousand", W::make<W::Int64>(std::int64_t{-999}), 0, {"-999", CellKind::Number}},
      {"UInt64 at its highest", W::make<W::UInt64>(std::numeric_limits<std::uint64_t>::max()), 0,
       {"18,446,744,073,709,551,615", CellKind::Number}},
      {"UInt64 zero", W::make<W::UInt64>(std::uint64_t{0}), 0, {"0", CellKind::Number}},
      {"DateTime in ISO 8601 UTC", W::make<W::DateTime>(DateTime{ticks}), 0,
       {"2026-03-01T08:15:30.250Z", CellKind::Plain}},
      {"Guid", W::make<W::Guid>(guid), 0, {"72962B91-FA75-4AE6-8D28-B404DC7DAF63", CellKind::Plain}},
      {"ByteString", W::make<W::ByteString>(ByteString{0xDE, 0xAD, 0xBE, 0xEF}), 0, {"DEADBEEF", CellKind::Plain}},
      {"null ByteString", W::make<W::ByteString>(std::nullopt), 0, {"null", CellKind::Plain}},
      {"LocalizedText with its locale", W::make<W::LocalizedText>(LocalizedText{"de-DE", "Pumpe"}), 0,
       {"de-DE: Pumpe", CellKind::Plain}},
      {"LocalizedText without a locale", W::make<W::LocalizedText>(LocalizedText{std::nullopt, "Pump"}), 0,
       {"Pump", CellKind::Plain}},
      {"NodeId", W::make<W::NodeId>(NodeId::string(2, "Line1.P101")), 0, {"ns=2;s=Line1.P101", CellKind::Plain}},
  };
  for (const Case& c : cases) EXPECT_EQ(cell(c.value, c.decimals), c.want) << c.what;
  // A long ByteString is cut after 32 bytes, with its length.
  std::string hex;
  // The expected text is 32 pairs of "01", followed by an ellipsis in UTF-8 and the full length of
  // 40, not the number of bytes cut off.
  for (int i = 0; i < 32; ++i) hex += "01";
  EXPECT_EQ(cell(W::make<W::ByteString>(ByteString(40, 0x01))).text, hex + "\xE2\x80\xA6 (40 bytes)");
}

TEST(LiveHex, ByteClassesByLeafField) {
  // Builds a field that covers the bytes from `start` up to but not including `end`, so a field
  // with equal bounds covers none.
  auto field = [](std::uint64_t start, std::uint64_t end, std::uint8_t section, std::string_view type,
                  bool group = false) {
    DissectedField f;
    f.start = start;
    f.end = end;
    f.section = section;
    f.type_label = FieldText(type);
    f.is_group = group;
    return f;
  };
  std::vector<std::uint8_t> bytes(10, 0xAB);
  // Without fields there is still one class per byte, and 0 marks a byte that no leaf field
  // covers.
  EXPECT_EQ(hex_byte_classes(bytes, {}).classes, std::vector<std::uint8_t>(10, 0));
  // Byte 7 stays 0 although the group spans it, so groups do not colour bytes. The field from 8 to
  // 40 is clipped to the ten bytes, and the one starting at 12 colours nothing. Sections 0 and 1
  // give class 1, and sections 2 and 3 give 2 and 3. The type decides for sections 5 and 7, where
  // DateTime gives 4 and StatusCode 5; a DateTime in section 2 keeps class 2.
  const auto view = hex_byte_classes(bytes, {
                                                field(0, 10, 0, "Group", true),
                                                field(0, 2, 0, "UInt32"),
                                                field(2, 4, 5, "DateTime"),
                                                field(4, 5, 2, "DateTime"),
                                                field(5, 6, 7, "StatusCode"),
                                                field(6, 7, 3, "String"),
                                                field(7, 7, 2, "Empty"),
                                                field(8, 40, 1, "Byte"),
                                                field(12, 20, 2, "Past"),
                                            });
  EXPECT_EQ(view.classes, (std::vector<std::uint8_t>{1, 1, 4, 4, 2, 5, 3, 0, 1, 1}));
  EXPECT_EQ(view.length, 10u);
  // All nine fields are kept in the view, including the group, the empty one and the one past the
  // end. Only the colouring skips them.
  EXPECT_EQ(view.fields.size(), 9u);
  // A later field overwrites an earlier one.
  EXPECT_EQ(hex_byte_classes(bytes, {field(0, 4, 2, "A"), field(2, 3, 3, "B")}).classes[2], 3);
}

}  // namespace
}  // namespace opc::ui
