// The server certificate review: which waiting connection is offered, what each choice does,
// the steps that follow a trust decision, and the texts and buttons of the dialog.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "korv_test/temp_dir.hpp"
#include "dialogs/dialog_host.hpp"
#include "dialogs/review/review_dialog.hpp"
#include "dialogs/trust/trust_decisions.hpp"
#include "model/model.hpp"
#include "store/connection_store.hpp"
#include "vantry/kit_fonts.hpp"

namespace opc::ui {

namespace {

// sha_a repeats an eight-byte pattern, so its first, third and fifth groups of four bytes are
// equal. It has letters, which the upper and lower case comparison in BodyTextsAndButtons needs;
// sha_b is all digits and would look the same in either case.
constexpr const char* sha_a = "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01";
constexpr const char* sha_b = "11:22:33:44:55:66:77:88:99:00:11:22:33:44:55:66:77:88:99:00";

ConnectionRecord waiting(std::uint32_t conn, std::string sha1, Verdict key = Verdict::Pass) {
  ConnectionRecord r;
  r.conn = ConnId{conn};
  r.name = "Line " + std::to_string(conn);
  r.endpoint_url = "opc.tcp://127.0.0.1:4840";
  r.state = state_waiting_for_trust;
  CertificateSummary c;
  c.subject = "O=Plant, CN=Line Server";
  c.sha1_thumbprint = std::move(sha1);
  c.self_signed = true;
  r.server_certificate = c;
  opc::CertificateReview lines;
  // The same summary goes into the record and into its review lines, so tests that read the
  // subject or thumbprint through either see one certificate.
  lines.certificate = c;
  lines.chain = {"Signed by itself", Verdict::Pass};
  lines.key = {"RSA 2048", key};
  r.trust_review = lines;
  return r;
}

// The optional is dereferenced unchecked, so the record must be in the waiting state. With no
// sessions, store or test records passed, the review names no saved connection and is no test;
// tests that need either set it by hand afterwards.
CertificateReview review_of(const ConnectionRecord& r) {
  return make_certificate_review(*waiting_certificate(r), {}, nullptr, {});
}

}  // namespace

TEST(Review, ChecksPutTheIssuerFirstAndWarnForSelfSigned) {
  const auto w = waiting_certificate(waiting(1, sha_a));
  ASSERT_TRUE(w.has_value());
  const auto checks = certificate_checks(w->lines);
  ASSERT_EQ(checks.rows.size(), 6u);
  // The chain verdict in the record is Pass, yet a self-signed certificate still shows as a
  // warning. The row takes its label from that fact too.
  EXPECT_EQ(checks.rows[0].label, "Self-signed");
  EXPECT_EQ(checks.rows[0].status, CheckStatus::Warning);
  EXPECT_EQ(checks.rows[1].label, "Valid now");
  EXPECT_EQ(checks.rows[4].label, "Key fits the policy");
  // This record keeps its certificate and review lines and differs in its state alone, so the
  // empty result shows that the state decides whether a certificate is waiting.
  ConnectionRecord connected = waiting(1, sha_a);
  connected.state = state_connected;
  EXPECT_FALSE(waiting_certificate(connected).has_value());
}

TEST(Review, EachConnectionAndCertificateIsOfferedOnce) {
  EngineModel model;
  model.connections = {waiting(1, sha_a), waiting(2, sha_b)};
  // Each call adds the pair it returns to this set, so the calls below depend on their order and
  // must share the one object.
  OfferedReviews offered;
  auto first = next_certificate_review(model, offered, {}, nullptr, {});
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->conn, ConnId{1});
  EXPECT_EQ(first->name, "Line 1");
  // The first closed without a decision: the second comes next, then nothing.
  auto second = next_certificate_review(model, offered, {}, nullptr, {});
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->conn, ConnId{2});
  // Both records are still waiting in the model. Nothing comes back because both pairs are in the
  // offered set.
  EXPECT_FALSE(next_certificate_review(model, offered, {}, nullptr, {}).has_value());
  // A new certificate on the first connection is offered again.
  model.connections[0] = waiting(1, sha_b);
  // sha_b was offered before, but for connection 2. The set holds pairs of connection and
  // thumbprint, so (1, sha_b) counts as new.
  auto renewed = next_certificate_review(model, offered, {}, nullptr, {});
  ASSERT_TRUE(renewed.has_value());
  EXPECT_EQ(renewed->conn, ConnId{1});
}

// What the locked read takes is a copy: the review built from it once the engine's model has
// moved on (here: is gone) is the one the record would have given, and the pair is offered.
TEST(Review, TheReviewIsBuiltFromTheCopyTakenUnderTheLock) {
  OfferedReviews offered;
  // Both results are declared outside the inner block because they must outlive the model, which
  // is destroyed at its closing brace.
  std::optional<WaitingCertificate> taken;
  std::optional<CertificateReview> expected;
  {
    auto model = std::make_unique<EngineModel>();
    // The failed key is there to be followed through the copy: any_check_failed() on the review
    // built at the end must still see it.
    model->connections = {waiting(1, sha_a, Verdict::Fail), waiting(2, sha_b)};
    taken = next_waiting_certificate(*model, offered);
    ASSERT_TRUE(taken.has_value());
    // The expected review is made while the model is alive, and through waiting_certificate, which
    // leaves the offered set alone.
    expected = review_of(model->connections[0]);
    // This call takes connection 2 and marks it, which is why the next one finds nothing. Swapping
    // the two lines would break both.
    EXPECT_EQ(next_waiting_certificate(*model, offered)->conn, ConnId{2});
    EXPECT_FALSE(next_waiting_certificate(*model, offered).has_value());
  }
  // Taking the certificate is enough to mark the pair as offered; no review has to be built first.
  EXPECT_TRUE(offered.contains({1, sha_a}));
  // The model is gone here, so a view or pointer into it inside the taken value would dangle.
  // Everything the review needs has to be owned by the copy.
  const CertificateReview built = make_certificate_review(*taken, {}, nullptr, {});
  EXPECT_EQ(built.conn, ConnId{1});
  EXPECT_EQ(built.name, expected->name);
  EXPECT_EQ(built.endpoint, expected->endpoint);
  EXPECT_EQ(built.checks, expected->checks);
  EXPECT_TRUE(built.any_check_failed());
  EXPECT_EQ(built.checks.certificate.sha1, sha_a);
}

TEST(Review, TheReviewKnowsTheSavedConnectionOrTheTest) {
  ConnectionStore store;
  Profile p = Profile::make_default();
  p.id = "plant";
  // The earlier thumbprint differs from the one now offered, so the review must carry the old
  // value beside the new one.
  p.last_trusted_thumbprint = sha_b;
  p.last_trusted_on = "2026-01-02";
  store.profiles = {p};
  LiveSession s;
  // The record itself does not name a profile. The session links connection 1 to "plant", and the
  // profile with that id supplies the earlier thumbprint and its date.
  s.conn = ConnId{1};
  s.profile_id = "plant";
  const ConnectionRecord r = waiting(1, sha_a);
  CertificateReview saved = make_certificate_review(*waiting_certificate(r), {s}, &store, {});
  EXPECT_EQ(saved.connection, "plant");
  EXPECT_FALSE(saved.is_test);
  EXPECT_EQ(saved.previous_thumbprint, sha_b);
  EXPECT_EQ(saved.previous_trusted_on, "2026-01-02");
  TestTrustRecords tests;
  // Both fields are empty, so the mere presence of an entry for the connection makes the review a
  // test.
  tests[ConnId{1}] = TestTrust{std::nullopt, std::nullopt};
  // The store still holds the profile with its thumbprint, but no session and no test record
  // points to it, so the review has no previous certificate to compare with.
  CertificateReview test = make_certificate_review(*waiting_certificate(r), {}, &store, tests);
  EXPECT_TRUE(test.is_test);
  EXPECT_FALSE(test.connection.has_value());
  EXPECT_FALSE(test.previous_thumbprint.has_value());
}

TEST(Review, DecisionsGiveCommandsNoticesAndRecords) {
  korv_test::TempDir dir("review");
  // The time is 23:00 UTC, one hour before the date changes. The profile must record 2026-12-27; a
  // date taken in a zone ahead of UTC would give the 28th.
  const auto now = std::chrono::sys_days{std::chrono::year{2026} / 12 / 27} + std::chrono::hours{23};
  ConnectionStore store;
  Profile p = Profile::make_default();
  p.id = "plant";
  store.profiles = {p};
  store.path = dir / "workspace.json";

  CertificateReview saved = review_of(waiting(3, sha_a));
  saved.connection = "plant";
  DialogContext live;
  // The context holds pointers to the store and the test records declared here, and later cases
  // reuse it. What one case writes is still there for the next unless it is cleared.
  live.live = true;
  live.store = &store;
  TestTrustRecords tests;
  live.tests = &tests;

  // Trust permanently, a saved connection: the profile records it and the store is written.
  auto trusted = apply_review_choice(saved, {ReviewChoiceKind::Trust, true, {}}, live, now);
  ASSERT_EQ(trusted.commands.size(), 1u);
  const auto* trust = std::get_if<cmd::TrustCertificate>(&trusted.commands[0]);
  ASSERT_NE(trust, nullptr);
  EXPECT_EQ(trust->conn, ConnId{3});
  EXPECT_TRUE(trust->permanent);
  // The dialog stays open after a trust decision to show the steps that follow, whereas a
  // rejection closes it.
  EXPECT_TRUE(trusted.keep_open);
  // The choice is written into the review passed in, as well as giving commands, so the same
  // object can then be fed to the outcome steps.
  EXPECT_EQ(saved.decision, ReviewDecision::Permanent);
  EXPECT_EQ(store.profiles[0].last_trusted_thumbprint, sha_a);
  EXPECT_EQ(store.profiles[0].last_trusted_on, "2026-12-27");
  EXPECT_TRUE(std::filesystem::exists(dir / "workspace.json"));

  // Trust permanently during a test: the test's record, no profile, no file.
  std::filesystem::remove(dir / "workspace.json");
  // The entry names the profile but has no trusted thumbprint yet. Its key, 4, must match the
  // connection of the review below, or the decision would have no record to go to.
  tests[ConnId{4}] = TestTrust{std::string("plant"), std::nullopt};
  CertificateReview test = review_of(waiting(4, sha_b));
  test.is_test = true;
  // Cleared together with the file above, so that a thumbprint or a file found afterwards could
  // come only from the test's decision.
  store.profiles[0].last_trusted_thumbprint.reset();
  // The effects are dropped on purpose: this case looks at what was recorded and where.
  apply_review_choice(test, {ReviewChoiceKind::Trust, true, {}}, live, now);
  EXPECT_EQ(tests[ConnId{4}].trusted_thumbprint, sha_b);
  EXPECT_FALSE(store.profiles[0].last_trusted_thumbprint.has_value());
  EXPECT_FALSE(std::filesystem::exists(dir / "workspace.json"));

  // Reject: the connection's rejection, or the test's end, each with its notice.
  struct RejectCase {
    bool is_test;
    std::string title, text;
  };
  for (const RejectCase& c : {RejectCase{false, "Certificate rejected", "Kept in pki/rejected; no session opened"},
                              RejectCase{true, "Test stopped", "The certificate was not trusted; nothing was written"}}) {
    CertificateReview r = review_of(waiting(5, sha_a));
    r.is_test = c.is_test;
    // A new context for each case keeps the count of notices at one. It is live but has no store
    // or test records set, and a rejection works without them.
    DialogContext ctx;
    ctx.live = true;
    auto effects = apply_review_choice(r, {ReviewChoiceKind::Reject, false, {}}, ctx, now);
    EXPECT_FALSE(effects.keep_open);
    ASSERT_EQ(effects.commands.size(), 1u);
    // The two checks together pin the command: ending a test sends Disconnect and no rejection,
    // while any other review sends RejectCertificate and no disconnect.
    EXPECT_EQ(std::holds_alternative<cmd::Disconnect>(effects.commands[0]), c.is_test);
    EXPECT_EQ(std::holds_alternative<cmd::RejectCertificate>(effects.commands[0]), !c.is_test);
    ASSERT_EQ(ctx.notices.size(), 1u);
    EXPECT_EQ(ctx.notices[0].title, c.title);
    EXPECT_EQ(ctx.notices[0].text, c.text);
    EXPECT_EQ(ctx.notices[0].glyph, vantry::icon_glyph("shield-close").view());
  }

  // The fixture: trust changes nothing, reject only closes.
  DialogContext fixture;
  CertificateReview f = review_of(waiting(6, sha_a));
  // With live left at its default no command is sent and the decision stays undecided, so the
  // dialog does not start waiting for a connection that nobody opens.
  EXPECT_TRUE(apply_review_choice(f, {ReviewChoiceKind::Trust, false, {}}, fixture, now).commands.empty());
  EXPECT_EQ(f.decision, ReviewDecision::Undecided);
  auto rejected = apply_review_choice(f, {ReviewChoiceKind::Reject, false, {}}, fixture, now);
  EXPECT_TRUE(rejected.commands.empty());
  EXPECT_FALSE(rejected.keep_open);
  EXPECT_TRUE(fixture.notices.empty());

  // A failed check cannot be trusted, whatever asks for it.
  CertificateReview failed = review_of(waiting(7, sha_a, Verdict::Fail));
  // This uses the live context, so the refusal comes from the failed check and not from the
  // fixture rule above.
  EXPECT_TRUE(apply_review_choice(failed, {ReviewChoiceKind::Trust, true, {}}, live, now).commands.empty());
  EXPECT_EQ(failed.decision, ReviewDecision::Undecided);

  // Fix credentials: the editor on its Identity section.
  DialogContext ctx;
  // The choice itself carries the connection to edit. The context is not live here, and the action
  // is queued all the same, since opening the editor needs no command to the engine.
  auto fix = apply_review_choice(saved, {ReviewChoiceKind::FixCredentials, false, "plant"}, ctx, now);
  EXPECT_FALSE(fix.keep_open);
  ASSERT_EQ(ctx.actions.size(), 1u);
  const auto* as_edit_connection = action_if<action::EditConnection>(ctx.actions[0]);
  ASSERT_NE(as_edit_connection, nullptr);
  EXPECT_EQ(as_edit_connection->connection, "plant");
  EXPECT_EQ(as_edit_connection->section, EditorSection::Identity);
}

TEST(Review, SavedPathFromTheEngineNameOrTheCommonName) {
  CertificateReview r;
  // The colons are dropped for the file name, so AB:CD:01 becomes [ABCD01] after the common name.
  r.checks.certificate.sha1 = "AB:CD:01";
  const std::vector<std::pair<std::string, std::string>> subjects = {
      {"O=Plant, CN=Line Server", "pki/trusted/certs/Line Server [ABCD01].der"},
      {"CN=Alone", "pki/trusted/certs/Alone [ABCD01].der"},
      {"O=Plant,OU=Line", "pki/trusted/certs/O=Plant,OU=Line [ABCD01].der"},
      {"O=Plant, CN=, CN=Second", "pki/trusted/certs/ [ABCD01].der"},
  };
  // The subjects cover the choice of name: the CN part wherever it stands, the whole subject when
  // it has none, and the first CN even when it is empty, which leaves just the bracketed
  // thumbprint.
  for (const auto& [subject, path] : subjects) {
    r.checks.certificate.subject = subject;
    EXPECT_EQ(saved_certificate_path(r), path) << subject;
  }
  // A file name from the engine wins over the subject, which still holds the last value from the
  // loop. It is used exactly as given, after the folder.
  r.file_name = "Line 3Server A [ABCD01].der";
  EXPECT_EQ(saved_certificate_path(r), "pki/trusted/certs/Line 3Server A [ABCD01].der");
}

TEST(Review, OutcomeLinesFollowTheSession) {
  // Refreshes the review in place and returns its steps as comparable pairs. Flags such as
  // finished therefore have to be read after the call, and they reflect the latest record passed.
  auto steps_of = [](CertificateReview& r, const ConnectionRecord* record) {
    update_review_outcome(r, record);
    std::vector<std::pair<std::string, StepState>> out;
    for (const ReviewStep& s : r.steps.value_or(std::vector<ReviewStep>{})) out.emplace_back(s.text, s.state);
    return out;
  };
  using P = std::pair<std::string, StepState>;
  const std::string session_trust = "Trusted until Korvel quits; nothing written to disk";
  CertificateReview r = review_of(waiting(1, sha_a));
  r.decision = ReviewDecision::ThisSession;
  // No record is available yet, so the connecting step stays pending and the review is not
  // finished.
  EXPECT_EQ(steps_of(r, nullptr), (std::vector<P>{{session_trust, StepState::Done}, {"Connecting\xE2\x80\xA6", StepState::Pending}}));
  EXPECT_FALSE(r.finished);

  ConnectionRecord open = waiting(1, sha_a);
  open.state = state_connected;
  open.policy = SecurityPolicy::Basic256Sha256;
  open.mode = SecurityMode::SignAndEncrypt;
  // The timeout is in milliseconds and shown in minutes: 120000 / 60000 gives "2 min" with no
  // decimals, and 90000 gives "1.5 min" below.
  open.revised_session_timeout = 120000;
  EXPECT_EQ(steps_of(r, &open),
            (std::vector<P>{{session_trust, StepState::Done},
                            {"Session open \xC2\xB7 `Basic256Sha256` \xC2\xB7 `SignAndEncrypt` \xC2\xB7 revised timeout 2 min",
                             StepState::Done}}));
  EXPECT_TRUE(r.finished);
  EXPECT_EQ(revised_timeout_text(90000), " \xC2\xB7 revised timeout 1.5 min");

  // A test keeps polling until its session is closed.
  CertificateReview t = review_of(waiting(2, sha_a));
  t.is_test = true;
  t.decision = ReviewDecision::Permanent;
  // The timeout is optional. Records copied from this one further down carry none either.
  open.revised_session_timeout.reset();
  // The record belongs to connection 1 and the review to connection 2. The steps follow whatever
  // record is handed in; picking the right one is up to the caller.
  auto lines = steps_of(t, &open);
  ASSERT_EQ(lines.size(), 3u);
  // A test's permanent trust is written only when the connection is saved, and says so.
  EXPECT_EQ(lines[0], (P{"Saved to `pki/trusted/certs/Line Server [ABCDEF0123456789ABCDEF0123456789ABCDEF01].der` "
                         "when the connection is saved",
                         StepState::Pending}));
  EXPECT_EQ(lines[2], (P{"Closing the test session\xE2\x80\xA6", StepState::Pending}));
  CertificateReview saved = review_of(waiting(4, sha_a));
  saved.decision = ReviewDecision::Permanent;
  // The same decision and the same record, but no test: the certificate counts as saved at once,
  // so the step is done and the words about saving the connection are gone.
  EXPECT_EQ(steps_of(saved, &open).front(),
            (P{"Saved to `pki/trusted/certs/Line Server [ABCDEF0123456789ABCDEF0123456789ABCDEF01].der`",
               StepState::Done}));
  // This still reflects the call with the open session. For a test an open session is not the end;
  // the closed state below is.
  EXPECT_FALSE(t.finished);
  ConnectionRecord closed = open;
  closed.state = state_closed;
  EXPECT_EQ(steps_of(t, &closed).back(), (P{"Test session closed", StepState::Done}));
  EXPECT_TRUE(t.finished);

  // A refused login after the certificate was accepted.
  CertificateReview f = review_of(waiting(3, sha_a));
  f.decision = ReviewDecision::ThisSession;
  f.connection = "plant";
  ConnectionRecord failed = open;
  failed.state = state_failed;
  failed.state_status = 0x80210000;  // Bad_UserAccessDenied
  // The failure kind is what tells a refused login from other failures: it becomes
  // UserTokenRefused, which in turn brings up the credentials button.
  failed.failure = FailureKind{FailureKindCode::LoginRefused, 0x80210000, ""};
  lines = steps_of(f, &failed);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].second, StepState::Failed);
  // The start, the status code and the end of the line are pinned separately, which leaves the
  // explanation between them free to change.
  EXPECT_TRUE(lines[1].first.starts_with("ActivateSession \xE2\x86\x92 `")) << lines[1].first;
  EXPECT_NE(lines[1].first.find("`0x80210000`. "), std::string::npos) << lines[1].first;
  EXPECT_TRUE(lines[1].first.ends_with(" The certificate is fine now.")) << lines[1].first;
  EXPECT_TRUE(f.finished);
  // The session failed, yet fine is true, because the server certificate was accepted and the
  // login is what went wrong. Finished and fine are separate answers.
  EXPECT_TRUE(f.fine);
  EXPECT_EQ(f.failure, ReviewFailure::UserTokenRefused);
  const auto buttons = review_buttons(f);
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(buttons[0].label, "Close");
  EXPECT_EQ(buttons[1].label, "Fix credentials");
}

TEST(Review, BodyTextsAndButtons) {
  CertificateReview r = review_of(waiting(1, sha_a));
  // Without an earlier thumbprint there is nothing to differ from, so a first contact does not
  // count as a change.
  EXPECT_FALSE(certificate_changed(r));
  std::string lower = sha_a;
  // tolower is undefined for negative values, hence the cast to unsigned char first.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  r.previous_thumbprint = lower;
  // The same thumbprint in lower case is no change. A comparison by exact text would warn about a
  // certificate that is already trusted.
  EXPECT_FALSE(certificate_changed(r));
  r.previous_thumbprint = sha_b;
  EXPECT_TRUE(certificate_changed(r));
  // Without a recorded date the text says "trusted earlier"; once the date is set below, it names
  // the day instead.
  EXPECT_EQ(changed_certificate_text(r),
            std::string("This certificate differs from the one trusted earlier (SHA-1 ") + sha_b +
                "). Unless the server was reinstalled or its certificate renewed, do not trust it.");
  r.previous_trusted_on = "2026-03-04";
  EXPECT_TRUE(changed_certificate_text(r).starts_with("This certificate differs from the one trusted on 2026-03-04 (SHA-1 "));

  EXPECT_EQ(thumbprint_groups(sha_a),
            (std::vector<std::string>{"AB CD EF 01", "23 45 67 89", "AB CD EF 01", "23 45 67 89", "AB CD EF 01"}));
  // Groups hold four bytes and the last one takes the rest: five bytes give one full group and
  // "23".
  EXPECT_EQ(thumbprint_groups("AB:CD:EF:01:23"), (std::vector<std::string>{"AB CD EF 01", "23"}));
  EXPECT_EQ(thumbprint_line_count({90, 90, 90, 90, 90}, 600), 1);
  // Five groups of 90 need at least 450, which fits in 600 but not in 400, so a second line is
  // counted.
  EXPECT_EQ(thumbprint_line_count({90, 90, 90, 90, 90}, 400), 2);

  CertificateText text;
  text.subject = "CN=x";
  text.self_signed = true;
  text.issuer = "CN=x";
  std::vector<std::string> labels;
  for (const FactRow& f : review_facts(text)) labels.push_back(f.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Subject", "Issuer", "Valid", "Key", "SHA-1", "SHA-256"}));
  // A self-signed certificate shows this word in place of the issuer's name, which would only
  // repeat the subject.
  EXPECT_EQ(review_facts(text)[1].value, "self-signed");
  text.dns_names = {"a.local", "b.local"};
  text.ip_addresses = {"127.0.0.1"};
  text.application_uri = "urn:x";
  const auto facts = review_facts(text);
  // Three more fields are filled but two rows are added, because DNS names and IP addresses share
  // one. The new rows go in after the issuer and push the others down.
  ASSERT_EQ(facts.size(), 8u);
  EXPECT_EQ(facts[2], (FactRow{"ApplicationUri", "urn:x", "SAN URI"}));
  EXPECT_EQ(facts[3].value, "a.local \xC2\xB7 b.local \xC2\xB7 127.0.0.1");

  // One failed check disables both trust buttons; Reject stays.
  CertificateReview failed = review_of(waiting(1, sha_a, Verdict::Fail));
  const auto undecided = review_buttons(failed);
  ASSERT_EQ(undecided.size(), 3u);
  EXPECT_EQ(undecided[0].label, "Trust permanently");
  EXPECT_FALSE(undecided[0].enabled);
  EXPECT_FALSE(undecided[1].enabled);
  EXPECT_TRUE(undecided[2].enabled);
  EXPECT_TRUE(undecided[2].plain_reject);
  // Decided: "Hide" while it runs; "Fix credentials" only when finished with a refused token.
  r.decision = ReviewDecision::ThisSession;
  r.connection = "plant";
  EXPECT_EQ(review_buttons(r).size(), 1u);
  EXPECT_EQ(review_buttons(r)[0].label, "Hide");
  r.failure = ReviewFailure::UserTokenRefused;
  // A refused token is not enough while the review is unfinished: the single button stays.
  EXPECT_EQ(review_buttons(r).size(), 1u);
  r.finished = true;
  // The failure is reset before this check. Finished without a refused token gives "Close" alone,
  // so both conditions are needed for the second button.
  r.failure = ReviewFailure::None;
  EXPECT_EQ(review_buttons(r).size(), 1u);
  EXPECT_EQ(review_buttons(r)[0].label, "Close");
}

}  // namespace opc::ui
