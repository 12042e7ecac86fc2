// The pin checks over tap records, the storage rules of trust decisions, waiting for the
// session, and the record's side of a tap batch.
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "engine/conn/pinning.hpp"
#include "engine/conn/session_task.hpp"
#include "engine/conn/tap_batch.hpp"
#include "openssl_certs.hpp"
#include "silent_listener.hpp"
#include "opc/engine/handle.hpp"
#include "opc/engine/shared.hpp"
#include "opc/pki/own_certificate.hpp"
#include "opc/pki/pki_store.hpp"
#include "opc/recording/recorder.hpp"
#include "stack/reachability.hpp"
#include "stack/values.hpp"

namespace {

using namespace opc;

// The pin cases need just two byte strings that differ; neither has to parse as a certificate.
const Bytes pinned = {1, 2, 3}, other = {9, 9, 9};
const std::string b256 = "http://opcfoundation.org/UA/SecurityPolicy#Basic256Sha256";
const std::string aes256 = "http://opcfoundation.org/UA/SecurityPolicy#Aes256_Sha256_RsaPss";
const std::string url = "opc.tcp://plant:4840";

// A record with channel facts alone. The direction comes first because the last checks of the pin
// test tell sent from received by it.
CapturedChunk opn(bool received, Bytes certificate) {
  CapturedChunk c;
  c.channel = ChannelFacts{received, std::move(certificate), std::nullopt};
  return c;
}
// A record with session facts alone. Leaving out the endpoints gives an empty list, so a case can
// test the response's own certificate without the endpoint comparison taking part.
CapturedChunk create_session(Bytes certificate, std::vector<EndpointCertificate> endpoints = {}) {
  CapturedChunk c;
  c.session_facts = SessionFacts{std::move(certificate), std::move(endpoints)};
  return c;
}

// Runs check_pins over a table of record lists, then checks the two things the table leaves out:
// what the call notes in the FailureContext, and how the resulting message is classified.
TEST(Pinning, ChecksOverTapRecords) {
  using M = SecurityMode;
  // GetEndpoints' list: the endpoints are told apart by URL and security mode, not by policy.
  const CertificatePin pin{pinned, {{b256, pinned, M::Sign, url}, {b256, other, M::SignAndEncrypt, url}, {aes256, pinned, M::SignAndEncrypt, url}}, true};
  // The prefix shared by the mismatch messages. An unreadable response has a message of its own
  // without it.
  const std::string changed = "the server changed its certificate: ";
  // One row: the pin (nullopt when there is none yet), the records handed over in one call, and
  // the expected message.
  struct Case {
    const char* name;
    std::optional<CertificatePin> pin;
    std::vector<CapturedChunk> records;
    std::string error;  // empty: passes
  };
  // A record that carries the parse failure in place of session facts. Its text comes back as the
  // tail of the expected message in the last row.
  auto unreadable = [] {
    CapturedChunk c;
    c.unreadable_session_response = "byte 30: input ends";
    return c;
  };
  // Differs from pin in this flag alone, so the row that uses it passes because of the flag: the
  // same kind of received record with the other certificate breaks the full pin.
  CertificatePin unchecked_channel = pin;
  unchecked_channel.check_channel_certificate = false;
  // Endpoint rows follow from the pin's list. URL with Sign has one entry, the pinned certificate,
  // so another one there fails. URL with SignAndEncrypt has two entries, other under
  // Basic256Sha256 and pinned under Aes256, so either certificate passes whatever policy the
  // server names. A URL or mode that is not in the list has nothing to be compared with and
  // passes.
  const std::vector<Case> cases = {
      {"no pin yet", std::nullopt, {opn(true, other), create_session(other)}, ""},
      {"the pinned certificate", pin, {opn(true, pinned), create_session(pinned, {{b256, pinned, M::Sign, url}})}, ""},
      {"another in the OPN response", pin, {opn(false, other), opn(true, other)},
       changed + "the OpenSecureChannel response carries another certificate"},
      {"an unsecured channel's OPN is not checked", unchecked_channel, {opn(true, other)}, ""},
      {"an OPN without a certificate", pin, {opn(true, {})}, ""},
      {"another in the CreateSession response", pin, {opn(true, pinned), create_session(other)},
       changed + "the CreateSession response carries another certificate"},
      {"an empty one still has its endpoints checked", pin, {create_session({}, {{b256, other, M::Sign, url}})},
       changed + "the CreateSession response lists an endpoint with another certificate than GetEndpoints did"},
      {"one of several namesakes matches", pin, {create_session({}, {{b256, other, M::SignAndEncrypt, url}})}, ""},
      {"a namesake under another policy matches", pin, {create_session({}, {{aes256, pinned, M::SignAndEncrypt, url}})}, ""},
      {"an endpoint whose URL GetEndpoints did not list", pin,
       {create_session(pinned, {{b256, other, M::Sign, "opc.tcp://10.0.0.5:4840"}})}, ""},
      {"the same URL under another mode", pin, {create_session(pinned, {{b256, other, M::None, url}})}, ""},
      {"an endpoint without a certificate", pin, {create_session(pinned, {{b256, {}, M::Sign, url}})}, ""},
      {"an unreadable CreateSession response", pin, {unreadable()},
       "the CreateSession response could not be checked: byte 30: input ends"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh context for each row, so nothing noted for one row reaches the next.
    FailureContext context;
    // The optional holds the failure: an empty result means that the pins hold.
    auto broken = check_pins(c.pin, c.records, context);
    if (c.error.empty()) {
      EXPECT_FALSE(broken) << broken->message;
    } else {
      // ASSERT, because the next lines dereference the optional.
      ASSERT_TRUE(broken);
      EXPECT_EQ(broken->message, c.error);
      // An unreadable response fails with the same status as a changed certificate; the message is
      // what tells them apart.
      EXPECT_EQ(broken->status, 0x80120000u);
    }
  }
  // One context goes through both calls below. Neither call has a pin, which shows that the
  // context is filled even when there is nothing to compare.
  FailureContext context;
  (void)check_pins(std::nullopt, std::vector<CapturedChunk>{opn(false, {})}, context);
  EXPECT_TRUE(context.sent_any);
  // Has to be checked before the second call, which hands over a received record and turns this
  // flag on.
  EXPECT_FALSE(context.received_any);
  (void)check_pins(std::nullopt, std::vector<CapturedChunk>{opn(true, {})}, context);
  EXPECT_TRUE(context.received_any);
  // The tail x belongs to none of the messages above, so the kind cannot depend on the complete
  // wording.
  EXPECT_EQ(pin_failure_kind({changed + "x", 0x80120000}).kind, FailureKindCode::CertificateChanged);
}

// Gives each test its own PKI store on disk, one real certificate and a shared model with a single
// connection that waits for a trust decision. The tests build a pending review with review(), pass
// it to the trust or reject function, and then look at the three places a decision shows: the
// store, the connection's state and the events.
class TrustDecisions : public ::testing::Test {
 protected:
  // The folders are made here because the tests write certificate files into them directly.
  void SetUp() override {
    opc_test::CertMaker make(dir_.path());
    // The common name matters: the file of a saved certificate is expected to start with it.
    der_ = make.make(opc_test::CertSpec("server", "rsa:2048", "sha256", "/CN=Plant Server/O=Test",
                                        {"keyUsage=digitalSignature,keyEncipherment"}));
    pki_ = make_pki_store(dir_ / "pki", "host");
    ASSERT_TRUE(pki_store_dirs(pki_->root));
    // The record has to exist before state() is called, since that helper dereferences the result
    // of find.
    shared_->write([&](EngineModel& m, std::uint64_t) {
      ConnectionRecord r;
      r.conn = conn_;
      r.state = state_waiting_for_trust;
      m.connections.push_back(std::move(r));
    });
  }
  // Builds a review of the fixture's certificate in which one line has the given verdict and the
  // others pass, so that line alone decides whether trust is possible. If answered is given, it
  // becomes true when the review's decision callback runs.
  std::optional<TrustReview> review(Verdict verdict = Verdict::Pass, bool* answered = nullptr) {
    auto inspected = inspect_certificate(der_);
    EXPECT_TRUE(inspected);
    TrustReview r{*inspected, std::vector<ReviewLine>(6, ReviewLine{"fine", Verdict::Pass}), {}};
    // The text stays the same for each verdict. The refusal test expects to find it quoted in the
    // error event.
    r.lines[3] = {"The 1024-bit key is outside 2048-4096 bits, which Basic256Sha256 allows.", verdict};
    // The callback keeps the pointer, so the caller's bool has to live as long as the review.
    if (answered) r.decision = [answered] { *answered = true; };
    return r;
  }
  // Copies the messages out within the read, so the tests compare a list of their own and hold no
  // reference into the model.
  std::vector<std::string> events() {
    return shared_->read([](const EngineModel& m) {
      std::vector<std::string> out;
      for (const auto& e : m.events) out.push_back(e.error.message);
      return out;
    });
  }
  // Relies on the record that SetUp adds; the result of find is not tested for null.
  std::uint32_t state() {
    return shared_->read([&](const EngineModel& m) { return m.find(conn_)->state; });
  }
  // Declared first and so destroyed last: the folder is still there while the store and the model
  // are torn down.
  korv_test::TempDir dir_{"trust"};
  Bytes der_;
  std::shared_ptr<PkiStore> pki_;
  std::shared_ptr<EngineShared> shared_ = std::make_shared<EngineShared>();
  ConnId conn_{7};
};

// The two flags give four outcomes. Connect with permanent saves a file, Connect without it adds
// to session_trusted, TestConnect with permanent adds to test_trusts, and TestConnect without it
// stores nothing in these three places.
TEST_F(TrustDecisions, StorageByConnectionAndPermanence) {
  for (const bool persist : {true, false}) {
    for (const bool permanent : {true, false}) {
      SCOPED_TRACE(std::string(persist ? "Connect" : "TestConnect") + (permanent ? " permanent" : ""));
      // The fixture is shared by the four rounds, so what an earlier round stored has to go first,
      // or the size checks below would count it.
      pki_->session_trusted.clear();
      pki_->test_trusts.clear();
      // Removing the whole folder drops the file of the permanent round; the next line makes the
      // folder again.
      std::filesystem::remove_all(trusted_certs_dir(pki_->root));
      ASSERT_TRUE(pki_store_dirs(pki_->root));
      // A copy in the rejected folder is forgotten by a trust that persists.
      ASSERT_TRUE(write_file_atomically(rejected_certs_dir(pki_->root) / "old.der", der_));
      bool answered = false;
      // A warning does not stand in the way of trust, unlike the Fail verdict in the next test.
      auto pending = review(Verdict::Warn, &answered);
      EXPECT_EQ(trust_pending_review(*shared_, *pki_, conn_, pending, persist, permanent), TrustOutcomeKind::Accepted);
      EXPECT_TRUE(answered);
      // The review was passed by reference and is emptied on success, so the same decision cannot
      // be given twice.
      EXPECT_FALSE(pending);
      EXPECT_EQ(state(), state_connecting);
      // Looks the file up by the certificate's bytes, as its name is chosen by the store.
      const bool saved = !matching_certificate_files(trusted_certs_dir(pki_->root), der_).empty();
      EXPECT_EQ(saved, persist && permanent);
      EXPECT_EQ(pki_->session_trusted.size(), persist && !permanent ? 1u : 0u);
      EXPECT_EQ(pki_->test_trusts.size(), !persist && permanent ? 1u : 0u);
      if (!persist && permanent) {
        // The key has no colons, so a lookup has to use a thumbprint in the same plain form.
        EXPECT_EQ(pki_->test_trusts.begin()->first.find(':'), std::string::npos);
      }
      const bool forgotten = matching_certificate_files(rejected_certs_dir(pki_->root), der_).empty();
      // A trust given for a TestConnect leaves the rejected copy where it is.
      EXPECT_EQ(forgotten, persist);
      if (saved) {
        // front() is valid here because saved means that the list is not empty.
        const auto name = matching_certificate_files(trusted_certs_dir(pki_->root), der_).front().filename().string();
        EXPECT_TRUE(name.starts_with("Plant Server [")) << name;
      }
    }
  }
}

// Covers the calls that change nothing (no review at all, and a review with a Fail line) and then
// shows that the refused review can still be rejected.
TEST_F(TrustDecisions, RefusalsLeaveTheReviewPending) {
  std::optional<TrustReview> none;
  // Without a review, trust answers NotWaiting and reject answers false; each call also adds one
  // event, which is why the same message is expected twice below.
  EXPECT_EQ(trust_pending_review(*shared_, *pki_, conn_, none, true, false), TrustOutcomeKind::NotWaiting);
  EXPECT_FALSE(reject_pending_review(*shared_, *pki_, conn_, none, true));
  bool answered = false;
  auto pending = review(Verdict::Fail, &answered);
  // Asking for permanence does not help: a failed line refuses the trust whichever way it would be
  // stored.
  EXPECT_EQ(trust_pending_review(*shared_, *pki_, conn_, pending, true, true), TrustOutcomeKind::StillPending);
  // The review has to survive the refusal, as the rejection further down works on it.
  EXPECT_TRUE(pending);
  EXPECT_FALSE(answered);
  // Compares the whole list, so an extra event fails the test as well. The third message is a
  // fixed prefix followed by the text of the failed line.
  EXPECT_EQ(events(), (std::vector<std::string>{
                          "the connection is not waiting for a trust decision",
                          "the connection is not waiting for a trust decision",
                          "this certificate cannot be trusted for this connection: The 1024-bit key is outside "
                          "2048-4096 bits, which Basic256Sha256 allows.",
                      }));
  // A rejection still works: the file goes to rejected/certs, out of trusted/certs, state 4, kind 2.
  ASSERT_TRUE(write_file_atomically(trusted_certs_dir(pki_->root) / "x.der", der_));
  EXPECT_TRUE(reject_pending_review(*shared_, *pki_, conn_, pending, true));
  EXPECT_FALSE(pending);
  // The decision callback belongs to acceptance; a rejection does not run it.
  EXPECT_FALSE(answered);
  EXPECT_FALSE(matching_certificate_files(rejected_certs_dir(pki_->root), der_).empty());
  EXPECT_TRUE(matching_certificate_files(trusted_certs_dir(pki_->root), der_).empty());
  EXPECT_EQ(state(), state_failed);
  EXPECT_EQ(shared_->read([&](const EngineModel& m) { return m.find(conn_)->failure->kind; }),
            FailureKindCode::RejectedEarlier);

  // A rejected folder that cannot take the file: said so, and the connection still fails.
  std::filesystem::remove_all(rejected_certs_dir(pki_->root));
  // Puts a plain file where the folder was, so a path below it cannot be created. The temporary
  // stream is closed at the end of the statement, before the rejection runs.
  std::ofstream(rejected_certs_dir(pki_->root)).put('x');
  // The earlier review was used up by the rejection, so this needs a new one.
  auto again = review();
  EXPECT_TRUE(reject_pending_review(*shared_, *pki_, conn_, again, true));
  // Compares the prefix only; the reason after the colon is left open and printed if the check
  // fails.
  EXPECT_TRUE(events().back().starts_with("the certificate was not saved to the rejected folder: ")) << events().back();
  EXPECT_EQ(state(), state_failed);
}

// Runs four waits on one io_context, each on a Watch of its own: two see the session end, one sees
// the watch closed and one becomes ready. Nothing runs until io is polled, so the test decides
// when each step happens.
TEST(WaitForSession, EveryOutcome) {
  auto shared = std::make_shared<EngineShared>();
  // Connection 8 alone gets a record with a last error. Its wait should therefore report that
  // error, while connection 7, which has no record, gets the general message for the same
  // SessionEnded.
  shared->write([&](EngineModel& m, std::uint64_t) {
    ConnectionRecord failed;
    failed.conn = ConnId{8};
    failed.last_error = EngineError{"connecting to the server failed", 0x80050000};
    m.connections.push_back(std::move(failed));
  });
  asio::io_context io;
  std::vector<std::string> got;
  // This lambda is a coroutine. Its captures live in the lambda object, so wait has to stay alive
  // while io runs; state and conn are parameters and are kept in the coroutine frame.
  auto wait = [&](std::shared_ptr<Watch<SessionState>> state, ConnId conn) -> asio::awaitable<void> {
    auto r = co_await wait_for_session(shared, state, conn);
    got.push_back(r ? "ready" : r.error().message);
  };
  auto ended = std::make_shared<Watch<SessionState>>();
  auto failed = std::make_shared<Watch<SessionState>>();
  auto closed = std::make_shared<Watch<SessionState>>();
  auto ready = std::make_shared<Watch<SessionState>>();
  asio::co_spawn(io, wait(ended, ConnId{7}), asio::detached);
  asio::co_spawn(io, wait(failed, ConnId{8}), asio::detached);
  asio::co_spawn(io, wait(closed, ConnId{7}), asio::detached);
  asio::co_spawn(io, wait(ready, ConnId{7}), asio::detached);
  // poll runs what is ready and returns without blocking, which takes each coroutine to its first
  // wait.
  io.poll();
  EXPECT_TRUE(got.empty()) << "all wait while connecting";
  ended->publish(SessionEnded{});
  failed->publish(SessionEnded{});
  closed->close();
  // A null handle is enough: the wait looks at which state was published, and the test does not
  // use the session.
  ready->publish(std::shared_ptr<SessionHandle>());
  // The time limit turns a wait that never resumes into a failed comparison instead of a test that
  // hangs.
  io.run_for(std::chrono::seconds(2));
  // The order in which the waits resume is not part of the check, so both lists are in sorted
  // order.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"connecting to the server failed", "ready",
                                           "the connection conn-7 ended before it was ready",
                                           "the connection conn-7 is closed"}));
}

// Sends batches for one connection through apply_tap_batch and checks the record after them: which
// trace entries stay, which facts are taken over, how drops add up, and what a running recording
// receives.
TEST(TapBatchRecord, TraceBoundsFactsAndDrops) {
  EngineShared shared;
  const ConnId conn{3};
  shared.write([&](EngineModel& m, std::uint64_t) {
    ConnectionRecord r;
    r.conn = conn;
    // The count limit comes from the record, while the byte limit is passed with each call.
    r.trace_limit = 3;
    // Policy and mode are needed for the wire size checked below.
    r.policy = SecurityPolicy::Basic256Sha256;
    r.mode = SecurityMode::Sign;
    m.connections.push_back(std::move(r));
  });
  // Zero bytes after the message type; size has to be at least 3 for the type to fit.
  auto chunk = [](std::size_t size) {
    CapturedChunk c;
    c.bytes.assign(size, 0);
    c.bytes[0] = 'M', c.bytes[1] = 'S', c.bytes[2] = 'G';
    return c;
  };
  std::vector<CapturedChunk> batch;
  // The sizes add up to 1000, exactly the byte budget, so the budget removes nothing. The count
  // limit of 3 drops the oldest, 100, which leaves 200 + 300 + 400 = 900 bytes.
  for (std::size_t size : {100, 200, 300, 400}) batch.push_back(chunk(size));
  // The token, the session id and the redacted mark sit on different chunks, so the record has to
  // gather them from the whole batch.
  batch[1].channel_token = ChannelToken{5, 6, 60000};
  batch[2].session_id = NodeId::numeric(1, 42);
  batch[3].redacted = true;
  apply_tap_batch(shared, conn, batch, {1000, std::chrono::seconds(60)}, 2);
  // The call empties the batch, and the rest of the test relies on that when it uses the vector
  // again.
  EXPECT_TRUE(batch.empty());
  auto r = shared.read([&](const EngineModel& m) { return *m.find(conn); });
  ASSERT_EQ(r.trace.size(), 3u) << "three by count";
  EXPECT_EQ(r.trace_bytes, 900u);
  EXPECT_EQ(r.trace.front().size, 200u);
  // Counts the evicted chunk too: four were seen although three are kept.
  EXPECT_EQ(r.chunks_seen, 4u);
  EXPECT_EQ(r.tap_dropped, 2u);
  // 400 bytes plus the 32-byte HMAC-SHA256 signature that Basic256Sha256 adds in Sign mode.
  EXPECT_EQ(r.trace.back().wire_size, 432u);
  EXPECT_TRUE(r.trace.back().redacted);
  EXPECT_EQ(r.channel_token->token_id, 6u);
  EXPECT_EQ(r.session_id, NodeId::numeric(1, 42));
  // A single chunk over the budget stays as the only entry; drops alone still count.
  batch.push_back(chunk(5000));
  // 5000 bytes exceed the budget of 1000, so the three older entries go, but the newest stays
  // rather than leave the trace empty.
  apply_tap_batch(shared, conn, batch, {1000, std::chrono::seconds(60)}, 0);
  apply_tap_batch(shared, conn, batch, {1000, std::chrono::seconds(60)}, 3);
  r = shared.read([&](const EngineModel& m) { return *m.find(conn); });
  ASSERT_EQ(r.trace.size(), 1u);
  EXPECT_EQ(r.trace_bytes, 5000u);
  // 2 from the first call, 0 from the second and 3 from the call with an empty batch.
  EXPECT_EQ(r.tap_dropped, 5u);

  // A running recording gets every chunk as traced, masked copy and direction included.
  auto channel = std::make_shared<RecorderChannel>(1);
  auto sink = std::make_shared<RecordingSink>(channel, std::make_shared<RecordingStatus>(), std::vector<std::string>{});
  {
    // Guards the recordings map. The block ends before the next batch is applied, so the lock is
    // not held during that call.
    std::lock_guard lock(shared.recordings_mutex);
    shared.recordings.insert_or_assign(conn, RecordingEntry{sink->status, sink, {}});
  }
  batch.push_back(chunk(40));
  // Stands for a masked byte; the recorder has to receive the bytes as they are in the batch.
  batch.back().bytes[30] = '*';
  batch.push_back(chunk(50));
  batch.back().received = true;
  apply_tap_batch(shared, conn, batch, {1000, std::chrono::seconds(60)}, 0);
  auto first = channel->receive();
  // ASSERT, because the lines below take the chunk out of the variant.
  ASSERT_TRUE(first && std::holds_alternative<RecordedChunk>(*first));
  EXPECT_EQ(std::get<RecordedChunk>(*first).bytes.size(), 40u);
  EXPECT_EQ(std::get<RecordedChunk>(*first).bytes[30], '*');
  EXPECT_TRUE(std::get<RecordedChunk>(*first).outgoing);
  // The channel held one: the second was refused and counted.
  EXPECT_EQ(recording_status_snapshot(*sink->status).dropped_chunks, 1u);
  {
    std::lock_guard lock(shared.recordings_mutex);
    shared.recordings.clear();
  }
}

// A batch changes the state in each case, but wakes the front end only if the trace set is missing
// or names the connection, or if the batch brings a new session fact. The change flag and the
// change counter are checked apart for that reason.
TEST(TapBatchRecord, TraceAloneWakesOnlyAFrontEndThatShowsIt) {
  EngineShared shared;
  const ConnId conn{4};
  shared.write([&](EngineModel& m, std::uint64_t) {
    ConnectionRecord r;
    r.conn = conn;
    // Above the five batches sent, so no entry is evicted and the final count can be exact.
    r.trace_limit = 10;
    m.connections.push_back(std::move(r));
  });
  (void)shared.state.change.take();
  // One chunk, with or without a session id, so the fact is the only difference between batches.
  auto batch_of = [](std::optional<NodeId> session) {
    std::vector<CapturedChunk> batch(1);
    batch[0].bytes = {'M', 'S', 'G', 0};
    batch[0].session_id = session;
    return batch;
  };
  const TapBatchLimits limits{1000, std::chrono::seconds(60)};
  // In trace_set, nullopt means that no set was given, while an empty set means that no
  // connection's trace is shown. The two give opposite results.
  struct Case {
    const char* name;
    std::optional<std::unordered_set<std::uint32_t>> trace_set;
    std::optional<NodeId> session;  // a new session fact
    bool wakes;
  };
  // The row with the session id comes last, so the rows before it run on a record without one and
  // the id is really new.
  const Case cases[] = {
      {"no set yet: every batch wakes", std::nullopt, std::nullopt, true},
      {"the set holds the connection", std::unordered_set<std::uint32_t>{4}, std::nullopt, true},
      {"an empty set", std::unordered_set<std::uint32_t>{}, std::nullopt, false},
      {"the set lacks the connection", std::unordered_set<std::uint32_t>{7}, std::nullopt, false},
      {"new session facts wake whatever the set", std::unordered_set<std::uint32_t>{}, NodeId::numeric(1, 9), true},
  };
  for (const Case& c : cases) {
    shared.set_wake_sets({std::nullopt, c.trace_set, std::nullopt});
    (void)shared.state.change.take();
    // Read after the flag is cleared and before the batch, so the comparison below covers this
    // batch alone.
    const std::uint64_t before = shared.change_counter();
    auto batch = batch_of(c.session);
    apply_tap_batch(shared, conn, batch, limits, 0);
    // take() gives the flag and clears it.
    EXPECT_EQ(shared.state.change.take(), c.wakes) << c.name;
    EXPECT_GT(shared.change_counter(), before) << c.name << ": the trace is in the state either way";
  }
  // One entry for each of the five rows, the two that did not wake included.
  EXPECT_EQ(shared.read([&](const EngineModel& m) { return m.find(conn)->trace.size(); }), 5u);
}

TEST(ReachabilityProbe, Ports) {
  // One leading plus is accepted and a second is not. 65535 is the largest port, so 65536 falls
  // back to 4840 instead of wrapping to 0, while a plain 0 is a valid number and is kept.
  const std::vector<std::pair<std::optional<std::string_view>, std::uint16_t>> cases = {
      {std::nullopt, 4840}, {"", 4840}, {"4841", 4841}, {"+4841", 4841}, {"++1", 4840},
      {"-1", 4840},         {"65535", 65535}, {"65536", 4840}, {"48a", 4840}, {"0", 0},
  };
  for (const auto& [text, port] : cases) EXPECT_EQ(probe_port(text), port) << text.value_or("(none)");
}

// Checks the points where a conversion could lose something: an empty identifier against a null
// one, and the byte order of a Guid.
TEST(StackNodeId, Conversion) {
  EXPECT_EQ(to_stack_node_id(NodeId::numeric(0, 85)), ua::NodeId(0, 85u));
  const auto empty_text = to_stack_node_id(NodeId::string(2, ""));
  ASSERT_TRUE(std::holds_alternative<ua::String>(empty_text.identifier));
  // OPC UA tells an empty string from a null one, so the conversion must not turn the first into
  // the second.
  EXPECT_FALSE(std::get<ua::String>(empty_text.identifier).is_null());
  const auto empty_bytes = to_stack_node_id(NodeId::opaque(3, {}));
  ASSERT_TRUE(std::holds_alternative<ua::ByteString>(empty_bytes.identifier));
  EXPECT_FALSE(std::get<ua::ByteString>(empty_bytes.identifier).is_null());
  EXPECT_EQ(empty_bytes.namespace_index, 3);
  // The fields are chosen so that the text form reads 00 11 22 up to FF.
  Guid g{0x00112233, 0x4455, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}};
  const auto guid = to_stack_node_id(NodeId::guid(0, g));
  ASSERT_TRUE(std::holds_alternative<ua::Guid>(guid.identifier));
  const auto& b = std::get<ua::Guid>(guid.identifier).bytes;
  // Byte i must be 0x11 times i: byte 1 is 0x11 and byte 15 is 0xFF. Storing the first field with
  // its low byte first would put 0x33 at index 0.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(b[i], 0x11 * i) << "byte " << i << " in the text form's order";
  EXPECT_EQ(from_stack(guid), NodeId::guid(0, g)) << "there and back";
}

// A server that takes the connection and never answers: the session stays connecting.
TEST(SessionTask, CommandsBeforeTheSessionAndADisconnectBeforeTheSession) {
  opc_test::SilentListener listener;
  ASSERT_NE(listener.port(), 0);
  const int port = listener.port();

  korv_test::TempDir dir("session-task");
  // The engine's working folder appears below this one. Pointing the variable at an empty private
  // folder, before the engine starts, lets the test follow the engine by whether the folder is
  // empty.
  std::filesystem::create_directories(dir / "runtime");
  ::setenv("XDG_RUNTIME_DIR", (dir / "runtime").c_str(), 1);
  auto pki = make_pki_store(dir / "pki", "host");
  ASSERT_TRUE(load_or_create_own_certificate(*pki));
  auto shared = std::make_shared<EngineShared>();
  auto started = OpcEngineHandle::start({shared, pki, [] {}, std::make_shared<EngineTasks>(stack_engine_tasks())});
  ASSERT_TRUE(started);
  auto handle = std::move(*started);
  auto wait_for = [](auto condition) {
    return korv_test::wait_until(condition, std::chrono::seconds(10));
  };
  // Returns a copy, or nullopt while the connection has no record, so the checks do not hold on to
  // the model.
  auto record = [&] {
    return shared->read([](const EngineModel& m) {
      const ConnectionRecord* r = m.find(ConnId{7});
      return r ? std::optional(*r) : std::nullopt;
    });
  };
  ConnectionProfile profile;
  profile.endpoint_url = "opc.tcp://127.0.0.1:" + std::to_string(port);
  handle->post(cmd::Connect{ConnId{7}, profile});
  ASSERT_TRUE(wait_for([&] { return !std::filesystem::is_empty(dir / "runtime"); })) << "GetEndpoints is under way";
  // These three commands arrive before there is a session. The Browse and the subscription have to
  // wait for one, while the trust command is answered at once with an event.
  handle->post(cmd::Browse{ConnId{7}, RequestId{4}, NodeId::numeric(0, 85)});
  handle->post(cmd::CreateSubscription{ConnId{7}, SubId{1}, 500.0, {}, {}, {}});
  handle->post(cmd::TrustCertificate{ConnId{7}, false});
  ASSERT_TRUE(wait_for([&] { return shared->read([](const EngineModel& m) { return m.events.size() >= 1; }); }));
  const auto events = shared->read([](const EngineModel& m) { return std::vector(m.events.begin(), m.events.end()); });
  EXPECT_EQ(events[0].error.message, "the connection is not waiting for a trust decision");
  // The refused trust command must not disturb the connection attempt.
  EXPECT_EQ(record()->state, state_connecting);
  // The subscription task took the CreateSubscription and waits for the session.
  ASSERT_EQ(record()->subscriptions.size(), 1u);
  EXPECT_EQ(record()->subscriptions[0].state.kind, SubscriptionState::Creating);
  handle->post(cmd::Disconnect{ConnId{7}});
  ASSERT_TRUE(wait_for([&] { return record()->state == state_closed; }));
  EXPECT_TRUE(wait_for([&] { return std::filesystem::is_empty(dir / "runtime"); })) << "the working folder is gone";
  // The Browse waited for a session that never came; it fails with the connection's end.
  ASSERT_TRUE(wait_for([&] { return shared->read([](const EngineModel& m) { return m.results.contains(RequestId{4}); }); }));
  const auto browse = shared->read([](const EngineModel& m) { return m.results.at(RequestId{4}).outcome; });
  ASSERT_TRUE(std::holds_alternative<OutcomeFailed>(browse));
  EXPECT_EQ(std::get<OutcomeFailed>(browse).error.message, "the connection conn-7 ended before it was ready");
  // So did the subscription: it stays, Failed, and the subscription task says why.
  ASSERT_TRUE(wait_for([&] { return record()->subscriptions.at(0).state.kind == SubscriptionState::Failed; }));
  EXPECT_EQ(record()->subscriptions[0].state.status, 0x80010000u);
  const auto last = shared->read([](const EngineModel& m) { return m.events.back(); });
  EXPECT_EQ(last.error.message, "the connection conn-7 ended before it was ready");
  EXPECT_EQ(last.kind, 1);
  // Stops the engine while the listener and the environment variable are still in place.
  handle.reset();
  listener.close();
  ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
