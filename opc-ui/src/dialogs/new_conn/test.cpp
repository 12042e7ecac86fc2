// The connection test: TestConnect under a new connection id, followed through the test
// connection's record until the session was active and closed again, or failed.
#include <fmt/format.h>

#include "korv/text/unicode.hpp"
#include "dialogs/new_conn/driver.hpp"
#include "model/connection_texts.hpp"
#include "store/engine_settings.hpp"

namespace opc::ui {
namespace {

// Shown by start_test at once, and by follow_test again when the record goes back from the trust
// decision to connecting.
constexpr std::string_view connecting = "Connecting\xE2\x80\xA6";

// Folds only A to Z, so the result doesn't depend on a locale; other bytes, those of UTF-8
// sequences included, must match exactly. Texts of different length are never equal.
bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// What follow_test needs from the model's record, copied out while port.read runs, so that nothing
// points into the model once the callback has returned.
struct TestRecord {
  std::uint32_t state = state_connecting;
  std::optional<FailureText> failure;
  std::string label;
};

// Ends a test whose record reached the failed state. The test goes back to idle and its ender is
// disarmed first, so a new test can be started from here on. A record without a failure text
// counts as ConnectionFailed.
void fail_test(ConnectionEditor& editor, EditorWork& work, EditorPort& port, const std::optional<FailureText>& failure) {
  work.test = TestIdle{};
  work.test_ender.disarm();
  const FailureClass failure_class = failure ? failure->category : FailureClass::ConnectionFailed;
  work.server_distrusts_us = failure_class == FailureClass::NotTrustedByServer;
  // The hint needs the endpoints that belong to the form as it stands. If the known ones are out
  // of date they are fetched first, with a purpose that asks for the hint afterwards. The status
  // is set after this step, so the line ends up naming the failure.
  if (failure && failure_class == FailureClass::SecurityNotOffered) {
    if (endpoints_current(*editor.form)) show_security_hint(editor, work);
    else fetch_endpoints(editor, work, port, EndpointPurpose::ThenSecurityHint);
  }
  if (!failure) work.status = StatusMessage{"Connection failed", "", false};
  else work.status = StatusMessage{std::string(failure_title(failure_class)), failure->text, false};
  const auto* message = std::get_if<StatusMessage>(&work.status);
  // A refused login brings the Identity section to the front, where the login is entered. The case
  // is recognised by the title's wording, so a change to that title in failure_title also decides
  // whether this jump happens.
  if (message != nullptr && ascii_equal_ignoring_case(message->title, "login refused")) editor.section = EditorSection::Identity;
}

}  // namespace

// Runs the checks in order and stops at the first that objects or has to wait: findings in the
// form, a test already under way, endpoints, the clear-text guard, then a saved secret. Only when
// nothing is left to wait for does it call start_test directly; otherwise take_secret_read does so
// later.
void test_connection(ConnectionEditor& editor, EditorWork& work, EditorPort& port) {
  if (revalidate(editor, work)) return;
  // A pending secret read counts as a test under way. Without this, a second request would replace
  // the first read and its receiver.
  if (work.secret_read || !std::holds_alternative<TestIdle>(work.test)) return;
  if (ensure_endpoints(editor, work, port, EndpointPurpose::ThenTest)) return;
  // ensure_endpoints is given the editor and the work to change, so the findings and the pending
  // read are looked at again before the form is used.
  if (revalidate(editor, work) || work.secret_read) return;
  const ConnectionForm& form = *editor.form;
  // Comes before the secret job and before start_test, so a refused form neither reads a saved
  // password nor posts a command.
  if (const auto refusal = clear_text_guard(form)) {
    editor.section = EditorSection::Identity;
    work.status = StatusMessage{std::string(clear_text_title), clear_text_detail(*refusal), false};
    return;
  }
  std::optional<std::string> saved_id;
  if (form.opened_from) saved_id = form.opened_from->id;
  // A snapshot of the form: what is typed while the secret is being read doesn't change this test.
  // A connection never saved has no id of its own and goes under "test".
  const Profile profile = profile_from_form(form, saved_id.value_or("test"));
  // A secret typed into the form takes precedence; only an empty one that the chosen login kind
  // needs is looked up. An anonymous login needs neither.
  const bool need_password = form.password.empty() && form.login_kind == LoginKind::UserName;
  const bool need_passphrase = form.key_passphrase.empty() && form.login_kind == LoginKind::Certificate;
  if (!port.fixture() && saved_id && (need_password || need_passphrase)) {
    // The job keeps the sending end and work the receiving one, so the interface goes on drawing
    // while the secret is read. take_secret_read picks up the answer.
    auto [tx, rx] = make_channel<SecretTexts>();
    port.post_secret_job(read_secrets_job(*saved_id, {form.password, form.key_passphrase}, need_password,
                                          need_passphrase, std::move(tx), port.repaint()));
    work.secret_read = SecretRead{std::move(rx), profile, *saved_id};
    work.server_distrusts_us = false;
    work.status = StatusBusy{"Reading the saved password\xE2\x80\xA6"};
    return;
  }
  start_test(work, port, profile, form.password, form.key_passphrase, saved_id, std::chrono::steady_clock::now());
}

// Meant to be called repeatedly: it returns at once while the answer is outstanding. A channel
// that ended without an answer gives empty texts, and the test starts with those instead of
// waiting for good.
void take_secret_read(EditorWork& work, EditorPort& port, std::chrono::steady_clock::time_point now) {
  if (!work.secret_read) return;
  auto answer = work.secret_read->answer.try_pop();
  if (!answer && !work.secret_read->answer.ended()) return;
  // Moved out and reset before start_test, so the read no longer counts as pending whichever way
  // the start turns out.
  SecretRead read = std::move(*work.secret_read);
  work.secret_read.reset();
  SecretTexts texts = answer.value_or(SecretTexts{});
  start_test(work, port, read.profile, texts.first, texts.second, read.saved_id, now);
  korv::wipe_secret(texts.first);
  korv::wipe_secret(texts.second);
}

// Posts the command and sets the state follow_test works on. Each refusal before the post changes
// only the status line and leaves work.test idle, so the user can try again at once.
void start_test(EditorWork& work, EditorPort& port, const Profile& profile, const std::string& password,
                const std::string& passphrase, std::optional<std::string> saved_id,
                std::chrono::steady_clock::time_point now) {
  if (port.fixture()) {
    work.status = StatusMessage{"No engine", "this run has no engine to connect with (OPC_UI_FIXTURE)", false};
    return;
  }
  if (!port.engine_running()) {
    work.status = StatusMessage{"Could not start the test", "The engine is not running.", false};
    return;
  }
  const ConnId conn = port.new_conn();
  auto settings = policy_from_name(profile, password, passphrase);
  if (!settings) {
    work.status = StatusMessage{"Could not start the test", settings.error(), false};
    return;
  }
  port.post(cmd::TestConnect{conn, std::move(*settings)});
  port.record_test(conn, std::move(saved_id));
  // The clock starts here, after the endpoints and any saved secret were fetched, so their time is
  // not part of the milliseconds reported.
  work.test = TestRunning{conn, now};
  // Stays armed until the test ends: fail_test and the closed state in follow_test both disarm it.
  work.test_ender.arm(conn, port.test_ender());
  work.last_test_conn = conn;
  work.last_test_url = profile.url;
  work.tests.emplace_back(conn, profile.url);
  work.server_distrusts_us = false;
  work.hint.reset();
  work.status = StatusBusy{std::string(connecting)};
}

// Moves the test on by one look at its record: running, then closing once the session was active,
// then idle when it is closed. A failure leads to idle from either stage. With no test or no
// engine it does nothing.
void follow_test(ConnectionEditor& editor, EditorWork& work, EditorPort& port, std::chrono::steady_clock::time_point now) {
  if (std::holds_alternative<TestIdle>(work.test) || !port.engine_running()) return;
  const ConnId conn = std::holds_alternative<TestRunning>(work.test) ? std::get<TestRunning>(work.test).conn
                                                                     : std::get<TestClosing>(work.test).conn;
  std::optional<TestRecord> record;
  port.read([&](const EngineModel& model) {
    const ConnectionRecord* r = model.find(conn);
    if (r == nullptr) return;
    record = TestRecord{r->state, connection_failure_text(*r),
                        fmt::format("{} \xC2\xB7 {}", security_policy_name(r->policy), security_mode_name(r->mode))};
  });
  // The model may not hold the new connection yet; the test then stays as it is until a later
  // call.
  if (!record) return;
  const bool running = std::holds_alternative<TestRunning>(work.test);
  if (auto* test = std::get_if<TestRunning>(&work.test)) {
    // The time the trust window was open is the user's, not the server's.
    if (record->state == state_waiting_for_trust) {
      if (!test->waiting_since) test->waiting_since = now;
    } else if (test->waiting_since) {
      // Moves the start forward by the time spent waiting. Started at 0 ms, waiting from 200 to
      // 5200 and connected at 5300, the start becomes 5000 and the test reports 300 ms.
      test->start += now - *test->waiting_since;
      test->waiting_since.reset();
    }
  }
  switch (record->state) {
    case state_waiting_for_trust:
      work.status = StatusBusy{"Waiting for your decision on the server's certificate\xE2\x80\xA6"};
      break;
    case state_connected:
      // The change to TestClosing makes this happen once: later calls that still find the record
      // connected post no second Disconnect. The time is taken before closing, so closing doesn't
      // count.
      if (running) {
        const auto start = std::get<TestRunning>(work.test).start;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
        port.post(cmd::Disconnect{conn});
        work.test = TestClosing{conn, start, static_cast<std::uint64_t>(std::max<std::int64_t>(ms, 0))};
        work.status = StatusBusy{"Closing the test session\xE2\x80\xA6"};
      }
      break;
    case state_failed: fail_test(editor, work, port, record->failure); break;
    case state_closed:
      // Closed while still running means that no connected state was seen, which is reported as a
      // certificate that was not trusted. After TestClosing the same state is the successful end.
      if (running) {
        work.status = StatusMessage{"Test stopped", "the certificate was not trusted; nothing was written \xC2\xB7 session closed", false};
      } else {
        work.status = StatusMessage{fmt::format("Session activated in {} ms", std::get<TestClosing>(work.test).activation_ms),
                                    fmt::format("{} \xC2\xB7 session closed", record->label), true};
      }
      work.test = TestIdle{};
      work.test_ender.disarm();
      break;
    default:
      // Limited to a running test, so that "Closing the test session" stays up while the
      // connection passes through other states on its way to closed.
      if (running) work.status = StatusBusy{std::string(connecting)};
      break;
  }
}

}  // namespace opc::ui
