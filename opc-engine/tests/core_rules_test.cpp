// The engine's pure rules: profile clamps and notes, failure classification and advice,
// thumbprint normalisation, the bench fault set and trimmed number text, secret-free texts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "opc/codec/status_codes.hpp"
#include "opc/engine/commands.hpp"
#include "opc/engine/failure.hpp"
#include "opc/engine/limits.hpp"
#include "opc/pki/pki_store.hpp"
#include "opc/recording/fault_set.hpp"
#include "opc/recording/number_text.hpp"

using namespace opc;

// Runs the engine's rules on fixed inputs, with no server involved, and compares the results down
// to the wording a user reads. Several tests walk a table and make the same calls for each row.
// The failure tests chain two steps: classify_connect_failure turns a status, a detail and a
// context into a kind, and failure_advice turns that kind into a sentence, so a slip in the first
// step shows in the text of the second. No state passes from one test to another, so their order
// is free. Where a text is matched whole, rewording it in the engine means changing its row here
// too.
TEST(ProfileLimits, EachRangeAndRuleGivesItsNote) {
  // A row changes the fields it is about and leaves the others at their defaults, which the end of
  // this test shows to pass without a note. A null check means that the notes alone settle the
  // row.
  struct Case {
    const char* what;
    void (*set)(AdvancedSettings&);
    // Compared as a whole vector, so an extra, missing or swapped note fails the row. An empty
    // list also shows that the bounds are inclusive: a session timeout of exactly 86400000 ms
    // draws no note.
    std::vector<std::string> notes;
    void (*check)(const AdvancedSettings&);
  };
  // Ranges are applied before the rules that compare two fields, and those rules read the clamped
  // values. Keep-alive 0 becomes 1, so the lowest lifetime is 3 x 1 = 3 and lifetime 2 is raised
  // to it; worked out from the raw 0, the second note would be lost. At the top, 2000000 becomes
  // 1000000 and lifts the lifetime to 3000000, not 6000000. Two reconnect pauses of 50 ms both
  // become 100 ms, which leaves them equal, so the order rule adds nothing.
  const Case cases[] = {
      {"session timeout below", [](AdvancedSettings& s) { s.session_timeout_ms = 5000; },
       {"session timeout 5000 ms is outside 30000 to 86400000 ms; 30000 ms is used"},
       [](const AdvancedSettings& s) { EXPECT_EQ(s.session_timeout_ms, 30000u); }},
      {"session timeout on both bounds", [](AdvancedSettings& s) { s.session_timeout_ms = 86400000; }, {},
       [](const AdvancedSettings& s) { EXPECT_EQ(s.session_timeout_ms, 86400000u); }},
      {"keep-alive 0 has no unit", [](AdvancedSettings& s) { s.keep_alive_count = 0; s.lifetime_count = 100; },
       {"keep-alive count 0 is outside 1 to 1000000; 1 is used"}, nullptr},
      {"keep-alive 0 then lifetime 2",
       [](AdvancedSettings& s) { s.keep_alive_count = 0; s.lifetime_count = 2; },
       {"keep-alive count 0 is outside 1 to 1000000; 1 is used",
        "lifetime count 2 is below 3 x the keep-alive count (Part 4, 5.13.2); 3 is used"},
       [](const AdvancedSettings& s) { EXPECT_EQ(s.lifetime_count, 3u); }},
      {"lifetime below 3 x keep-alive", [](AdvancedSettings& s) { s.keep_alive_count = 10; s.lifetime_count = 20; },
       {"lifetime count 20 is below 3 x the keep-alive count (Part 4, 5.13.2); 30 is used"},
       [](const AdvancedSettings& s) { EXPECT_EQ(s.lifetime_count, 30u); }},
      {"keep-alive too high lifts lifetime to 3000000",
       [](AdvancedSettings& s) { s.keep_alive_count = 2000000; s.lifetime_count = 100; },
       {"keep-alive count 2000000 is outside 1 to 1000000; 1000000 is used",
        "lifetime count 100 is below 3 x the keep-alive count (Part 4, 5.13.2); 3000000 is used"},
       [](const AdvancedSettings& s) { EXPECT_EQ(s.lifetime_count, 3000000u); }},
      {"largest message 0", [](AdvancedSettings& s) { s.max_message_size = 0; },
       {"largest message 0 bytes is outside 1048576 to 268435456 bytes; 1048576 bytes is used"}, nullptr},
      {"reconnect order", [](AdvancedSettings& s) { s.reconnect_initial_ms = 5000; s.reconnect_max_ms = 1000; },
       {"the longest reconnect pause, 1000 ms, is below the first, 5000 ms; 5000 ms is used"},
       [](const AdvancedSettings& s) { EXPECT_EQ(s.reconnect_max_ms, 5000u); }},
      {"both pauses clamped, no order note", [](AdvancedSettings& s) { s.reconnect_initial_ms = 50; s.reconnect_max_ms = 50; },
       {"first reconnect pause 50 ms is outside 100 to 60000 ms; 100 ms is used",
        "longest reconnect pause 50 ms is outside 100 to 600000 ms; 100 ms is used"},
       nullptr},
      {"every bound exactly", [](AdvancedSettings& s) { s.publishing_ms = 1; s.request_timeout_ms = 600000; s.max_message_size = 1048576; },
       {}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AdvancedSettings s;
    s.locale_ids = {" en-US ", "", "  ", "\u00a0de\t"};
    c.set(s);
    EXPECT_EQ(normalise_advanced_settings(s), c.notes) << "trimming the locale ids adds no note";
    if (c.check) c.check(s);
    EXPECT_EQ(s.locale_ids, (std::vector<std::string>{"en-US", "de"})) << "locale ids trimmed, empty ones dropped";
  }
  AdvancedSettings defaults;
  // If a default drifted out of its range, the rows above would gain a stray note as well; this
  // line points straight at that cause.
  EXPECT_TRUE(normalise_advanced_settings(defaults).empty());
}

// Runs each status twice in the same context, with stack_rejected first false and then true. Three
// rows change to CertificateChanged: 0x801A0000, 0x80130000 and 0x80160000. The others keep their
// kind, since a rejected server certificate does not explain, for example, a refused login or too
// many sessions.
TEST(FailureClassification, AGroupPerRowWithAndWithoutStackRejected) {
  using K = FailureKindCode;
  struct Case {
    std::uint32_t status;
    // The kind with stack_rejected false, then with it true. Equal columns state that the flag
    // must have no effect on that status.
    K plain, rejected;
  };
  // 0x80550001 has a 1 in its low half and must still be PolicyRejected: in an OPC UA status the
  // upper 16 bits identify the code and the lower 16 carry flags, so a comparison of the full
  // number would miss it. 0x80AA0000 belongs to no group and falls back to the general Status
  // kind.
  const Case cases[] = {
      {0x800A0000, K::Unreachable, K::Unreachable},           {0x80AC0000, K::Unreachable, K::Unreachable},
      {0x801A0000, K::NotTrustedByServer, K::CertificateChanged}, {0x80130000, K::NotTrustedByServer, K::CertificateChanged},
      {0x80170000, K::ApplicationUriMismatch, K::ApplicationUriMismatch},
      {0x80150000, K::CertificateTimeInvalid, K::CertificateTimeInvalid},
      {0x80210000, K::LoginRefused, K::LoginRefused},         {0x80570000, K::UserSignatureInvalid, K::UserSignatureInvalid},
      {0x80550001, K::PolicyRejected, K::PolicyRejected},     {0x80830000, K::EndpointUrlRejected, K::EndpointUrlRejected},
      {0x80560000, K::TooManySessions, K::TooManySessions},   {0x80160000, K::OwnCertificateRefused, K::CertificateChanged},
      {0x80230000, K::ClockDifference, K::ClockDifference},   {0x80AA0000, K::Status, K::Status},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(status_hex(c.status));
    // Filled by position: the text is this client's own thumbprint, the third flag is the one a
    // later test calls received, and the fourth is stack_rejected, which is switched on below for
    // the second call.
    FailureContext context{"AA:BB", true, true, true, false};
    EXPECT_EQ(classify_connect_failure(c.status, "", context).kind, c.plain);
    context.stack_rejected = true;
    EXPECT_EQ(classify_connect_failure(c.status, "", context).kind, c.rejected);
  }
}

// A server that took the connection and never answered the Hello is silent, not unreachable.
TEST(FailureClassification, AServerThatNeverAnswersTheHelloIsSilent) {
  // The sentence matters here as well as the number. The same 0x800A0000 with other words is
  // Unreachable, as the end of this test shows, so rewording the transport's message about the
  // missing Acknowledge can change the kind and with it the advice.
  const auto silent =
      classify_connect_failure(0x800A0000, "Bad_Timeout: no Acknowledge to the Hello within 1000 ms", FailureContext{});
  EXPECT_EQ(silent.kind, FailureKindCode::ServerSilent);
  EXPECT_EQ(failure_advice(silent),
            "The server accepted the connection but never answered (Bad_Timeout: no Acknowledge to the Hello within 1000 "
            "ms). Check that the address and port belong to an OPC UA server, and that the server is not stalled.");
  // Any other timeout stays unreachable.
  EXPECT_EQ(classify_connect_failure(0x800A0000, "Bad_Timeout: cannot connect within 1000 ms", FailureContext{}).kind,
            FailureKindCode::Unreachable);
}

// A full server's refusal keeps its status name and its own reason in the advice.
TEST(FailureClassification, AFullServerKeepsItsStatusAndReason) {
  // The status name must appear exactly once, whatever the detail looks like: it is put in front
  // when missing, not repeated when the detail already begins with it, and left without a colon
  // when the detail is empty.
  struct Case {
    std::string_view detail, advice;
  };
  const Case cases[] = {
      {"the server sent Error: server is full: 10 of 10 sessions in use",
       "The server has no room for another session (Bad_TooManySessions: the server sent Error: server is full: 10 of "
       "10 sessions in use). Close a session of another client, or raise the server's session limit."},
      {"Bad_TooManySessions: the server holds 100 sessions, its most",
       "The server has no room for another session (Bad_TooManySessions: the server holds 100 sessions, its most). "
       "Close a session of another client, or raise the server's session limit."},
      {"", "The server has no room for another session (Bad_TooManySessions). Close a session of another client, or "
           "raise the server's session limit."},
  };
  for (const auto& c : cases) {
    const auto f = classify_connect_failure(0x80560000, c.detail, FailureContext{"AA:BB", true, true, true, false});
    EXPECT_EQ(f.kind, FailureKindCode::TooManySessions);
    EXPECT_EQ(f.status, 0x80560000u);
    EXPECT_EQ(failure_advice(f), c.advice) << c.detail;
  }
}

TEST(FailureClassification, RuleCAndPayloads) {
  // A closed connection does not say why it was closed, so the context has to decide. With the
  // first two flags true and the third false, the close is read as a server dropping a client it
  // does not trust.
  FailureContext secured_silent{"AA:BB", true, true, false, false};
  auto f = classify_connect_failure(0x80AE0000, "closed", secured_silent);
  EXPECT_EQ(f.kind, FailureKindCode::NotTrustedByServer);
  // For this kind the detail is no longer the transport's "closed" but the client's thumbprint,
  // because the advice has to tell the user which certificate to look for on the server.
  EXPECT_EQ(f.detail, "AA:BB");
  EXPECT_EQ(failure_advice(f),
            "The server most likely does not trust this client yet. On the server, trust the Korvel certificate "
            "(SHA-1 thumbprint AA:BB), then connect again.");
  // Each context differs from secured_silent in one flag: the third is set in one, the first
  // cleared in the other. Either change is enough to withdraw the trust reading, and the detail
  // then goes back to the status name followed by the transport's words.
  for (FailureContext other : {FailureContext{"AA:BB", true, true, true, false}, FailureContext{"AA:BB", false, true, false, false}}) {
    auto g = classify_connect_failure(0x80AE0000, "closed", other);
    EXPECT_EQ(g.kind, FailureKindCode::Unreachable);
    EXPECT_EQ(g.detail, "Bad_ConnectionClosed: closed");
  }
  // Without words from the transport the name stands alone, with no trailing colon.
  EXPECT_EQ(classify_connect_failure(0x80AE0000, "", {}).detail, "Bad_ConnectionClosed");
  // GetEndpoints passes every flag false.
  EXPECT_EQ(classify_connect_failure(0x80130000, "", {"T", false, false, false, false}).kind,
            FailureKindCode::NotTrustedByServer);
  // The low bits are ignored for finding the kind and the name, yet kept in the result: 0x80160005
  // reads as Bad_CertificateHostNameInvalid while status still holds the 5.
  auto own = classify_connect_failure(0x80160005, "", {});
  EXPECT_EQ(own.status, 0x80160005u);
  EXPECT_EQ(failure_advice(own),
            "The server refused Korvel's own certificate (Bad_CertificateHostNameInvalid). Check the host name and "
            "ApplicationUri in our certificate against what the server expects, or renew it.");
}

// A certificate or security status is blamed on the side it arose on, as the stack reports it:
// this client's own check of the server's certificate or answer, or the server's refusal (its
// Error message, a refusal in its response). The sentence is only shown, never read for the side.
TEST(FailureClassification, TheSideOfACertificateOrSecurityFailureDecidesItsKind) {
  using K = FailureKindCode;
  constexpr auto here = FailureSide::Here;
  constexpr auto server = FailureSide::Server;
  // AA:BB is the thumbprint from the context built in the loop below, so the two must be changed
  // together.
  const std::string distrusted =
      "The server most likely does not trust this client yet. On the server, trust the Korvel certificate (SHA-1 "
      "thumbprint AA:BB), then connect again.";
  struct Case {
    const char* what;
    std::uint32_t status;
    const char* detail;
    FailureSide side;
    // Makes a difference only when the side is Server, where it turns NotTrustedByServer into
    // CertificateChanged. With side Here the kind stays AnswerFailedCheck, because the client's
    // own check is already known to be what failed.
    bool stack_rejected;
    K kind;
    std::string advice;
  };
  // The first two rows expect the same advice although one detail begins with
  // "Bad_CertificateUntrusted: ". AnswerFailedCheck shows the reason without the status name, so
  // that prefix has to be cut, and a detail without it must pass through whole.
  const Case cases[] = {
      {"our check refused the server's certificate", 0x801A0000,
       "the server's certificate is not one the client trusts", here, false, K::AnswerFailedCheck,
       "the server's answer failed its security check: the server's certificate is not one the client trusts"},
      {"the same, as the engine's message names the status", 0x801A0000,
       "Bad_CertificateUntrusted: the server's certificate is not one the client trusts", here, false,
       K::AnswerFailedCheck,
       "the server's answer failed its security check: the server's certificate is not one the client trusts"},
      {"our refusal after the stack filed the certificate", 0x801A0000,
       "the server's certificate is not one the client trusts", here, true, K::AnswerFailedCheck,
       "the server's answer failed its security check: the server's certificate is not one the client trusts"},
      {"the server's Error message with Bad_CertificateUntrusted", 0x801A0000,
       "the server sent Error: certificate untrusted", server, false, K::NotTrustedByServer, distrusted},
      {"the server's refusal while a changed certificate is filed", 0x801A0000,
       "the server sent Error: certificate untrusted", server, true, K::CertificateChanged,
       "The server changed its certificate since you reviewed it. Connect again to review the new one."},
      {"a chunk of the server's that failed our check", 0x80130000, "a chunk failed its security check", here, false,
       K::AnswerFailedCheck, "the server's answer failed its security check: a chunk failed its security check"},
      {"the server's Error message with Bad_SecurityChecksFailed", 0x80130000,
       "Bad_SecurityChecksFailed: the server sent Error: a chunk failed its security check", server, false,
       K::NotTrustedByServer, distrusted},
      {"the server's refusal of the OpenSecureChannelRequest", 0x80130000,
       "the server refused the OpenSecureChannelRequest", server, false, K::NotTrustedByServer, distrusted},
      // The sentence does not decide: the same words from the other side give the other kind.
      {"our words, reported by the server", 0x80130000, "a chunk failed its security check", server, false,
       K::NotTrustedByServer, distrusted},
      {"the server's words, raised here", 0x80130000, "the server sent Error: refused", here, false,
       K::AnswerFailedCheck, "the server's answer failed its security check: the server sent Error: refused"},
      {"a server certificate we cannot use", 0x80120000,
       "the OpenSecureChannel response carries no sender certificate", here, false, K::AnswerFailedCheck,
       "the server's answer failed its security check: the OpenSecureChannel response carries no sender "
       "certificate"},
      {"the server refused our certificate", 0x80160000, "the server refused the CreateSessionRequest", server, false,
       K::OwnCertificateRefused,
       "The server refused Korvel's own certificate (Bad_CertificateHostNameInvalid). Check the host name and "
       "ApplicationUri in our certificate against what the server expects, or renew it."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Once the side is given, the third context flag must not matter, unlike for a bare closed
    // connection where it decides the kind. Each row is therefore run with both values and has to
    // give the same result.
    for (bool received : {false, true}) {
      FailureContext context{"AA:BB", true, true, received, c.stack_rejected};
      const FailureKind k = classify_connect_failure(c.status, c.detail, context, c.side);
      EXPECT_EQ(k.kind, c.kind);
      EXPECT_EQ(failure_advice(k), c.advice);
    }
  }
  // A caller that cannot tell the side keeps the status table's reading: the server's.
  EXPECT_EQ(classify_connect_failure(0x801A0000, "", {"AA:BB", true, true, true, false}).kind, K::NotTrustedByServer);
}

// Kinds written by hand go straight to failure_advice, which allows pairs of kind and status to be
// tried without going through the classifier. The classified cases in between check that a status
// name is not said twice once both steps are joined.
TEST(FailureAdvice, StatusTextsAndEngineErrorText) {
  // This status has no name in the table, so the number takes its place as Bad_0x80AA0000, and
  // with no description the sentence ends after the parenthesis.
  EXPECT_EQ(failure_advice({FailureKindCode::Status, 0x80AA0000, {}}),
            "The connection failed with Bad_0x80AA0000 (0x80AA0000).");
  // The expected description is read from the table instead of being copied here, so rewording it
  // there does not break this test. The lookup is dereferenced unchecked, which relies on
  // Bad_Timeout having a description.
  const std::string known = failure_advice({FailureKindCode::Status, 0x800A0000, {}});
  // The description as the table has it, nothing added after it.
  EXPECT_EQ(known, "The connection failed with Bad_Timeout (0x800A0000): " +
                       std::string(*status_code_description(0x800A0000)));
  // The status is 0 here, so the name in the sentence can only come from the detail, which is
  // shown as it stands.
  EXPECT_EQ(failure_advice({FailureKindCode::Unreachable, 0, "Bad_Timeout: no answer"}),
            "Could not reach the server (Bad_Timeout: no answer). Check the address and port, that the server is "
            "running, and the network between you and it.");
  // The transport's sentence that names the status already gives it once.
  EXPECT_EQ(failure_advice(classify_connect_failure(
                0x80050000, "Bad_CommunicationError: cannot connect to 127.0.0.1:4840: Connection refused", {})),
            "Could not reach the server (Bad_CommunicationError: cannot connect to 127.0.0.1:4840: Connection "
            "refused). Check the address and port, that the server is running, and the network between you and it.");
  // A name and colon with nothing behind them shrink to the name alone; otherwise the sentence
  // would show a dangling ": " before the closing parenthesis.
  EXPECT_EQ(failure_advice(classify_connect_failure(0x80050000, "Bad_CommunicationError: ", {})),
            "Could not reach the server (Bad_CommunicationError). Check the address and port, that the server is "
            "running, and the network between you and it.");
  EXPECT_EQ(failure_advice({FailureKindCode::UserCertificateUnusable, 0, "bad key"}),
            "The user certificate or its private key cannot be used (bad key), so nothing was sent. Check the files "
            "under Identity.");
  // Every kind has its sentence.
  for (std::uint32_t k = 0; k <= 20; ++k)
    EXPECT_FALSE(failure_advice({static_cast<FailureKindCode>(k), 0x80AA0000, "d"}).empty()) << k;
  // engine_error_text differs from the advice in giving the number next to the name, and in having
  // no name to give when the error carries no status.
  struct TextCase {
    EngineError error;
    std::string_view text;
  };
  // The leading name is cut only if it is the whole word. "Bad_Timeout: no response..." loses it
  // and "Bad_Timeout" leaves nothing to add, but "Bad_TimeoutX: other" stays complete; a plain
  // test for the beginning would have cut it down to "X: other".
  const TextCase texts[] = {
      {{"no answer", 0x800A0000}, "Bad_Timeout (0x800A0000): no answer"},
      {{"plain", std::nullopt}, "plain"},
      // The status said once, though the stack's sentence begins with it.
      {{"Bad_Timeout: no response within 10000 ms", 0x800A0000}, "Bad_Timeout (0x800A0000): no response within 10000 ms"},
      {{"Bad_Timeout", 0x800A0000}, "Bad_Timeout (0x800A0000)"},
      {{"Bad_TimeoutX: other", 0x800A0000}, "Bad_Timeout (0x800A0000): Bad_TimeoutX: other"},
  };
  for (const auto& c : texts) EXPECT_EQ(engine_error_text(c.error), c.text) << c.error.message;
}

// Colons are removed and letters raised, nothing more. The hyphen in "a-b:Z" stays and the Z is
// accepted, so this is no check for hexadecimal digits; its use is to make two spellings of one
// thumbprint compare equal as strings.
TEST(Thumbprints, NormalisedWithoutColonsInUpperCase) {
  EXPECT_EQ(normalise_thumbprint("ab:cd:01"), "ABCD01");
  EXPECT_EQ(normalise_thumbprint("ABCD01"), "ABCD01");
  EXPECT_EQ(normalise_thumbprint("a-b:Z"), "A-BZ");
}

// The low seven bits of the mask are the ones kept: 0x7F comes back whole, while 0xFF80 has
// nothing in them and comes back as 0. A caller can thus pass a wider number without setting bits
// that stand for no fault.
TEST(BenchFaults, FromMask) {
  auto none = sim_faults_from_mask(0);
  EXPECT_EQ(none->bits.load(), 0);
  EXPECT_EQ(none->frozen_at_ms.load(), 0u);
  // This bit needs a start time besides the flag. The time stays 0 for masks without the bit, so
  // it must be above 0 here, and it is held as a multiple of 50 ms.
  auto frozen = sim_faults_from_mask(0x0002);
  EXPECT_EQ(frozen->bits.load(), 0x0002);
  EXPECT_GT(frozen->frozen_at_ms.load(), 0u);
  EXPECT_EQ(frozen->frozen_at_ms.load() % 50, 0u);
  auto high = sim_faults_from_mask(0xFF80);
  EXPECT_EQ(high->bits.load(), 0);
  EXPECT_EQ(high->frozen_at_ms.load(), 0u);
  EXPECT_EQ(sim_faults_from_mask(0x7F)->bits.load(), 0x7F);
  EXPECT_STREQ(sim_fault_id(SimFault::LosePublishResponse), "lose-publish");
}

TEST(NumberText, TrimmedTwoDecimals) {
  const std::pair<double, const char*> cases[] = {
      {12.5, "12.5"}, {3.0, "3"}, {1234.567, "1234.57"}, {0.004, "0"}, {-0.004, "-0"}, {100.0, "100"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"}, {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const auto& [x, text] : cases) EXPECT_EQ(float_text_trimmed(x), text) << x;
}

// Each kind of login with a secret is given one that is easy to search for. Two checks go
// together: the mask is present, and the secret is found nowhere in the text. The mask alone would
// not rule out a second place that prints the profile's secret in full.
TEST(CommandTexts, NeverShowASecret) {
  ConnectionProfile p;
  p.name = "line";
  p.identity = LoginUserName{"op", "hunter2"};
  const std::string user = command_debug_text(cmd::Connect{ConnId{7}, p});
  EXPECT_NE(user.find("Connect { conn: ConnId(7)"), std::string::npos) << user;
  EXPECT_NE(user.find("password: \"*****\""), std::string::npos) << user;
  EXPECT_EQ(user.find("hunter2"), std::string::npos) << user;
  p.identity = LoginCertificate{"/c.der", "/k.pem", std::string("s3cret")};
  const std::string cert = command_debug_text(cmd::TestConnect{ConnId{8}, p});
  EXPECT_NE(cert.find("passphrase: Some(\"*****\")"), std::string::npos) << cert;
  EXPECT_EQ(cert.find("s3cret"), std::string::npos) << cert;
  // A passphrase that is given but empty shows the same mask as a long one, so the text does not
  // tell them apart. Only an absent passphrase reads None, which keeps the useful difference
  // between given and not given.
  p.identity = LoginCertificate{"/c.der", "/k.pem", std::string()};
  EXPECT_NE(login_debug_text(p.identity).find("Some(\"*****\")"), std::string::npos);
  p.identity = LoginCertificate{"/c.der", "/k.pem", std::nullopt};
  EXPECT_NE(login_debug_text(p.identity).find("passphrase: None"), std::string::npos);
  // The node's text is taken from node_id_debug_text itself, so this line checks the frame around
  // it, not the notation of node ids.
  EXPECT_EQ(command_debug_text(cmd::Browse{ConnId{7}, RequestId{3}, NodeId::numeric(0, 85)}),
            "Browse { conn: ConnId(7), request: RequestId(3), node: " + node_id_debug_text(NodeId::numeric(0, 85)) +
                " }");
  // An empty list is still a list and prints as [], not as None; attribute ids are printed as
  // plain numbers.
  EXPECT_EQ(command_debug_text(cmd::Read{ConnId{1}, RequestId{2}, {}, {13, 4}}),
            "Read { conn: ConnId(1), request: RequestId(2), nodes: [], attributes: [13, 4] }");
  EXPECT_EQ(command_debug_text(cmd::RenewOwnCertificate{}), "RenewOwnCertificate");
}

TEST(CommandTexts, ValuesInTheNotationOfTheRecords) {
  using W = WireValue;
  // Wraps each value in a Write command, so the notation is checked where it is nested inside
  // another text and not just on its own.
  const auto write = [](VariantValue value) {
    return command_debug_text(cmd::Write{ConnId{1}, RequestId{2}, NodeId::numeric(0, 85), std::move(value), std::nullopt, false});
  };
  // Head and tail are the same for every row, and the whole string is compared, so a stray or
  // missing bracket after the value fails too.
  const std::string head = "Write { conn: ConnId(1), request: RequestId(2), node: " +
                           node_id_debug_text(NodeId::numeric(0, 85)) + ", value: ";
  const std::string tail = ", index_range: None, read_back: false }";
  // The element type is given as a number and printed by name: 11 appears as Double, and 6 in a
  // later row as Int32. The element 2.0 prints as 2, without a point.
  VariantArray doubles{11, std::vector<W>{W::make<W::Double>(1.5), W::make<W::Double>(2.0)}, std::vector<std::int32_t>{2}};
  DataValue read_back;
  // UaString() is a null string, which is not the same as having no value: the result reads
  // Some(Scalar(String(None))), with the value present and its text absent.
  read_back.value = VariantValue::scalar(W::make<W::String>(UaString()));
  read_back.status = 0x80340000u;
  // Some and None keep present and absent apart at each level: a null variant is Null, while an
  // array without values is still an Array with values: None. Status codes print in decimal,
  // 0x80340000 as 2150891520. The letter Ö stays as it is instead of being escaped. A variant
  // inside a variant keeps both layers in the text.
  const struct {
    VariantValue value;
    std::string text;
  } cases[] = {
      {VariantValue::null(), "Null"},
      {VariantValue::scalar(W::make<W::Double>(1.5)), "Scalar(Double(1.5))"},
      {VariantValue::scalar(W::make<W::String>(UaString("Öl"))), "Scalar(String(Some(\"Öl\")))"},
      {VariantValue::scalar(W::make<W::StatusCode>(StatusCode{0x80340000u})), "Scalar(StatusCode(StatusCode(2150891520)))"},
      {VariantValue::array(doubles),
       "Array(VariantArray { element_type: Double, values: Some([Double(1.5), Double(2)]), dimensions: Some([2]) })"},
      {VariantValue::array(VariantArray{6, std::nullopt, std::nullopt}),
       "Array(VariantArray { element_type: Int32, values: None, dimensions: None })"},
      {VariantValue::scalar(W::make<W::QualifiedName>(QualifiedName{2, UaString("Pump")})),
       "Scalar(QualifiedName(QualifiedName { namespace: 2, name: Some(\"Pump\") }))"},
      {VariantValue::scalar(W::make<W::DataValue>(read_back)),
       "Scalar(DataValue(DataValue { value: Some(Scalar(String(None))), status: Some(StatusCode(2150891520)), "
       "source_timestamp: None, source_picoseconds: None, server_timestamp: None, server_picoseconds: None }))"},
      {VariantValue::scalar(wire_variant(VariantValue::scalar(W::make<W::Boolean>(true)))),
       "Scalar(Variant(Scalar(Boolean(true))))"},
  };
  for (const auto& c : cases) EXPECT_EQ(write(c.value), head + c.text + tail);
  auto control = std::make_shared<SimControl>();
  control->url = "opc.tcp://127.0.0.1:4840";
  // Stored directly, past the filter in sim_faults_from_mask, so the text has to drop the extra
  // bits itself: 0xFF83 limited to the low seven bits is 0x03, shown as FaultSet(3).
  control->faults->bits.store(0xFF83);
  EXPECT_EQ(command_debug_text(cmd::AttachSimulator{control}),
            "AttachSimulator { control: SimControl { url: \"opc.tcp://127.0.0.1:4840\", faults: FaultSet(3) } }");
}
