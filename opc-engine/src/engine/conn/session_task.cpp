// run_session: the connection's task from its connect stream to its end.
#include "engine/conn/session_task.hpp"

#include <chrono>

#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>

#include "engine/conn/namespaces.hpp"
#include "engine/conn/tap_batch.hpp"
#include "engine/engine.hpp"
#include "korv/engine/command_receiver.hpp"
#include "korv/engine/cross_wake.hpp"
#include "korv/log.hpp"
#include "opc/pki/certificate_files.hpp"
#include "ua/pki/certificate.hpp"

namespace opc {

namespace {

// Runs one connection as a single coroutine that owns the SessionTask and takes everything through
// one inbox. Two pumps turn stream events and commands into inbox items, while wire records wait
// in the tap sink and wake the same loop. Each pass checks and applies tap records first, then
// handles at most one item, until something sets `done`. Request tasks meet the loop through the
// watched SessionState: they wait in wait_for_session until Connected publishes the handle or the
// closing steps publish SessionEnded. Those closing steps run in a fixed order, because cancelled
// requests still read the published end and the recorded error.
constexpr std::string_view session_target = "opc_engine::engine::conn";
constexpr std::size_t batch_size = 256;

// The cast is unchecked, so the executor must belong to an io_context; an executor of another
// context type would make the reference invalid.
asio::io_context& io_of(const asio::any_io_executor& executor) {
  return static_cast<asio::io_context&>(asio::query(executor, asio::execution::context));
}

// The coroutine holds its own references to the stream and the inbox, so both outlive a reset in
// the task until the pump ends. StreamEnded is pushed after the last event, so the loop handles
// every event before it sees the end.
asio::awaitable<void> pump_stream(std::shared_ptr<SessionStream> stream, std::shared_ptr<SessionInbox> inbox) {
  while (auto event = co_await stream->next_event()) inbox->push(std::move(*event));
  inbox->push(StreamEnded{});
}

asio::awaitable<void> pump_commands(std::shared_ptr<korv::CommandQueue<OpcEngineCommand>> queue,
                                    std::shared_ptr<SessionInbox> inbox) {
  auto executor = co_await asio::this_coro::executor;
  korv::CommandReceiver<OpcEngineCommand> receiver(io_of(executor), queue);
  while (auto command = co_await receiver.next()) inbox->push(std::move(*command));
  inbox->push(CommandsClosed{});
}

}  // namespace

// Gives a request its session by looking at the watched state, then sleeping until the next
// change. The first look happens without waiting, so a connection that is already up answers at
// once. When the watch is closed or the wait fails, `woken` turns false and the state is read one
// last time: an ended connection still gives its reason, but a handle found then is not returned.
asio::awaitable<std::expected<std::shared_ptr<SessionHandle>, EngineError>> wait_for_session(
    std::shared_ptr<EngineShared> shared, std::shared_ptr<Watch<SessionState>> state, ConnId conn) {
  auto executor = co_await asio::this_coro::executor;
  auto wake = std::make_shared<Wakeup>(executor);
  std::weak_ptr<Wakeup> weak = wake;
  // Subscribing comes before the first get(), so a state published between the two still wakes the
  // loop. The listener holds only a weak reference, as it may run after this coroutine and its
  // Wakeup are gone.
  const int listener = state->subscribe(korv::cross_wake(executor, [weak] {
    if (auto w = weak.lock()) w->notify();
  }));
  // A destructor does the unsubscribing, so each co_return and a destroyed coroutine frame remove
  // the listener alike.
  struct Unsubscribe {
    std::shared_ptr<Watch<SessionState>> state;
    int id;
    ~Unsubscribe() { state->unsubscribe(id); }
  } unsubscribe{state, listener};
  for (bool woken = true;; woken = !state->closed() && co_await wake->wait()) {
    SessionState now = state->get();
    if (auto* ready = std::get_if<std::shared_ptr<SessionHandle>>(&now); ready && woken) co_return *ready;
    // A connection that ended (its requests are then cancelled) tells why, whether or not the
    // wake-up came first.
    if (std::holds_alternative<SessionEnded>(now)) {
      auto error = shared->read([&](const EngineModel& m) -> std::optional<EngineError> {
        const ConnectionRecord* r = m.find(conn);
        return r ? r->last_error : std::nullopt;
      });
      if (error) co_return std::unexpected(*error);
      co_return std::unexpected(EngineError{"the connection " + conn_text(conn) + " ended before it was ready", std::nullopt});
    }
    if (!woken) co_return std::unexpected(EngineError{"the connection " + conn_text(conn) + " is closed", std::nullopt});
  }
}

// Clearing runs before the new error is stored, so a call that does both ends up with the new one.
// With neither argument given, the previous last_error stays visible, for example while
// reconnecting.
void SessionTask::set_state(std::uint32_t new_state, std::optional<EngineError> error, bool clear_error) {
  args.shared->write([&](EngineModel& m, std::uint64_t stamp) {
    ConnectionRecord* r = m.find(args.conn);
    if (r == nullptr) return;
    r->set_state(new_state);
    if (clear_error) {
      r->last_error.reset();
      r->failure.reset();
    }
    if (error) r->last_error = std::move(error);
    r->change_stamp = stamp;
  });
}

namespace {

// The wall-clock time in ms of an attempt `retry_in_ms` from now; none without one.
std::optional<std::int64_t> next_attempt_at(std::uint32_t retry_in_ms) {
  if (retry_in_ms == 0) return std::nullopt;
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  // With the clock at 1,000,000 ms and a retry in 5,000 ms the result is 1,005,000.
  return now.count() + retry_in_ms;
}

}  // namespace

void SessionTask::note_next_attempt(std::uint32_t retry_in_ms) {
  args.shared->write([&](EngineModel& m, std::uint64_t stamp) {
    if (ConnectionRecord* r = m.find(args.conn)) {
      r->next_attempt_ms = next_attempt_at(retry_in_ms);
      r->change_stamp = stamp;
    }
  });
}

// `mark` runs inside the model write, and change_stamp is left alone here. Both callers follow up
// with set_state, which stamps the record.
void SessionTask::mark_subscriptions(const std::function<void(SubscriptionRecord&)>& mark) {
  args.shared->write([&](EngineModel& m, std::uint64_t) {
    if (ConnectionRecord* r = m.find(args.conn))
      for (SubscriptionRecord& s : r->subscriptions) mark(s);
  });
}

// Needs both flags: `done` ends the loop, and `failed` keeps the closing steps from replacing the
// recorded failure with state_closed.
void SessionTask::fail(EngineError error, FailureKind kind) {
  record_connection_failure(*args.shared, args.conn, std::move(error), std::move(kind));
  failed = true;
  done = true;
}

// A checked call takes at most 256 records so that inbox items get their turn: 600 waiting records
// need three passes of 256, 256 and 88. The unchecked call at the end takes all that is left and
// cannot fail the connection.
void SessionTask::handle_tap_batch(bool check) {
  batch.clear();
  sink->drain(batch, check ? batch_size : SIZE_MAX);
  const std::uint64_t dropped = sink->take_dropped();
  if (batch.empty() && dropped == 0) return;
  std::optional<EngineError> broken;
  // The pins are compared before apply_tap_batch, which moves the bytes out and empties the batch.
  // The failure is raised only after applying, so the trace already holds the chunk that broke the
  // pin.
  if (check) broken = check_pins(pin, batch, context);
  const TapBatchLimits limits{args.pki->limits.trace_bytes, args.pki->statistics_window};
  apply_tap_batch(*args.shared, args.conn, batch, limits, dropped);
  if (broken) {
    korv::log_warn(session_target, broken->message, {{"conn", conn_text(args.conn)}});
    FailureKind kind = pin_failure_kind(*broken);
    fail(std::move(*broken), std::move(kind));
  }
}

// Translates one stream event into model changes and task state. SessionCreated only stores the
// handle; requests get it later, at Connected. Events that end the connection set `done` and leave
// the cleanup to run_session.
void SessionTask::handle_event(SessionEvent& event) {
  if (auto* offer = std::get_if<stream::TrustCheck>(&event)) {
    const TrustRequest& request = offer->request;
    CertificateOffer o;
    o.certificate = request.server_certificate;
    o.server_application_uri = request.application_uri;
    o.endpoint_host = request.host;
    o.check_channel_certificate = request.secured;
    o.policy = request.certificate_policy;
    o.test = !args.persist_trust;
    // The closure owns the reply, so the stream's answer can be sent after this event is gone,
    // once the decision is made.
    o.decision = [reply = std::move(offer->reply)] { reply->send(true); };
    CertificatePin p;
    // A server may send its certificate with the issuers appended. Pinning only the leaf lets
    // later comparisons ignore how much of the chain came along; bytes that don't split are pinned
    // whole.
    auto leaf = [](const Bytes& der) {
      if (auto chain = ua::split_chain(der)) return chain->leaf.der();
      return der;
    };
    p.certificate = leaf(request.server_certificate);
    p.check_channel_certificate = request.secured;
    for (const auto& e : request.endpoint_certificates) p.endpoints.push_back({e.policy_uri, leaf(e.certificate), e.mode, e.endpoint_url});
    TrustOutcome outcome = check_server_certificate(*args.shared, *args.pki, args.conn, std::move(o));
    if (std::holds_alternative<TrustRefused>(outcome)) {
      failed = true;
      done = true;
      return;
    }
    // The pin is set even while a decision is still pending, so the tap batches that follow are
    // already checked against the offered certificate.
    pin = std::move(p);
    if (auto* needs = std::get_if<TrustNeedsDecision>(&outcome)) pending = std::move(needs->review);
    return;
  }
  if (auto* created = std::get_if<stream::SessionCreated>(&event)) {
    handle = created->handle;
    return;
  }
  // A first attempt shows as connecting, any later one as reconnecting. Passing 0 clears the
  // planned time, since the attempt is now under way.
  if (std::holds_alternative<stream::Connecting>(event)) {
    set_state(ever_connected ? state_reconnecting : state_connecting);
    note_next_attempt(0);
    return;
  }
  if (auto* connected = std::get_if<stream::Connected>(&event)) {
    ever_connected = true;
    if (connected->new_session) mark_subscriptions([](SubscriptionRecord& s) { s.session_renewed = true; });
    set_state(state_connected, std::nullopt, true);
    if (handle) {
      // This releases the requests held in wait_for_session. The handle stays published when the
      // link drops later, so requests made during a reconnect get it without waiting.
      state->publish(handle);
      requests.push_back(spawn_task(io_of(executor), load_namespace_table(args.shared, handle->session, args.conn)));
      recreate_lost_subscriptions();
    }
    return;
  }
  if (auto* lost = std::get_if<stream::ConnectionLost>(&event)) {
    mark_subscriptions([](SubscriptionRecord& s) { s.link_lost = true; });
    set_state(state_reconnecting, EngineError{"the connection to the server was lost", lost->status});
    note_next_attempt(lost->retry_in_ms);
    return;
  }
  if (auto* attempt = std::get_if<stream::ReconnectFailed>(&event)) {
    // Once connected, a failed attempt is only noted and the stream goes on trying; before the
    // first connection it ends the task.
    if (ever_connected) {
      args.shared->write([&](EngineModel& m, std::uint64_t stamp) {
        if (ConnectionRecord* r = m.find(args.conn)) {
          r->last_error = EngineError{attempt->detail.empty() ? std::string("connecting to the server failed")
                                                              : attempt->detail,
                                      attempt->status};
          r->next_attempt_ms = next_attempt_at(attempt->retry_in_ms);
          r->change_stamp = stamp;
        }
      });
      return;
    }
    // The user-facing error keeps the fixed text, and the detail, when there is one, serves only
    // to classify the failure.
    fail({"connecting to the server failed", attempt->status, attempt->side},
         classify_connect_failure(attempt->status,
                                  attempt->detail.empty() ? std::string_view("connecting to the server failed")
                                                          : std::string_view(attempt->detail),
                                  context, attempt->side));
    return;
  }
  if (auto* failure = std::get_if<stream::SessionFailed>(&event)) {
    if (handle) {
      std::error_code ec;
      const auto rejected = handle->folder.path() / "rejected";
      // True when the folder holds at least one entry. A missing or unreadable folder sets `ec`
      // and yields the end iterator, which counts as empty instead of throwing.
      context.stack_rejected = std::filesystem::directory_iterator(rejected, ec) != std::filesystem::directory_iterator();
      // A secured channel whose server came back with another certificate: the stack refused it
      // and filed it; that is the pinned certificate changing.
      if (context.stack_rejected && pin && pin->check_channel_certificate) {
        for (const auto& file : certificate_files(rejected)) {
          auto chain = ua::split_chain(file.der);
          // A rejected copy of the pinned certificate is no change, so it is skipped. If no other
          // certificate is found, the general classification below applies, with stack_rejected
          // set.
          if ((chain ? chain->leaf.der() : file.der) == pin->certificate) continue;
          EngineError changed{"the server changed its certificate: the OpenSecureChannel response carries another certificate",
                              bad_certificate_invalid};
          FailureKind kind = pin_failure_kind(changed);
          fail(std::move(changed), std::move(kind));
          return;
        }
      }
    }
    const std::uint32_t status = failure->error.status.value_or(bad_unexpected_error);
    FailureKind kind = classify_connect_failure(status, failure->error.message, context, failure->error.side);
    fail(failure->error, std::move(kind));
    return;
  }
  if (auto* identity = std::get_if<stream::IdentityProblem>(&event)) {
    fail(identity->failure.error, identity->failure.kind.value_or(FailureKind{}));
    return;
  }
  // `failed` stays false here, so the record ends as state_closed.
  if (std::holds_alternative<stream::SessionClosed>(event)) done = true;
}

asio::awaitable<void> run_session(SessionTaskArgs args) {
  auto executor = co_await asio::this_coro::executor;
  SessionTask t(std::move(args), executor);
  auto& io = io_of(executor);
  t.inbox = std::make_shared<SessionInbox>(executor);
  t.sink = std::make_shared<TapSink>();
  t.batch.reserve(batch_size);
  t.state = std::make_shared<Watch<SessionState>>();
  {
    std::weak_ptr<SessionInbox> weak = t.inbox;
    // The sink is shared with the stream, so a strong reference here would keep the inbox alive as
    // long as the sink.
    t.sink->set_wake([weak] {
      if (auto inbox = weak.lock()) inbox->wake.notify();
    });
  }
  t.context.own_thumbprint = t.args.shared->read([](const EngineModel& m) {
    return m.own_certificate ? m.own_certificate->sha1_thumbprint : std::string();
  });
  t.context.secured = t.args.profile.policy != SecurityPolicy::None;

  korv::log_info(session_target, "connection started",
                 {{"conn", conn_text(t.args.conn)}, {"url", t.args.profile.endpoint_url}});
  t.stream = std::make_shared<SessionStream>(
      ConnectSetup{t.args.profile, client_identity(*t.args.pki), t.sink, t.args.blocking});
  t.stream_pump = spawn_task(io, pump_stream(t.stream, t.inbox));
  t.command_pump = spawn_task(io, pump_commands(t.args.commands, t.inbox));
  t.start_subscriptions();
  int stop_listener = 0;
  {
    std::weak_ptr<SessionInbox> weak = t.inbox;
    stop_listener = t.args.stop->subscribe(korv::cross_wake(executor, [weak] {
      if (auto inbox = weak.lock()) inbox->push(StopChanged{});
    }));
    // A stop set before the subscription triggers no listener, so it is looked up once and queued
    // by hand.
    if (t.args.stop->get()) t.inbox->push(StopChanged{});
  }

  // Each pass logs under the span "session"; it ends before every wait, as spans are per thread.
  auto span = [&] { return korv::LogSpan("session", {{"conn", conn_text(t.args.conn)}, {"url", t.args.profile.endpoint_url}}); };
  while (!t.done) {
    // Waiting is allowed only when both sources are empty, as leftover tap records would otherwise
    // sit until the next notification.
    if (t.inbox->items.empty() && !t.sink->pending()) {
      if (!co_await t.inbox->wake.wait()) break;
      continue;
    }
    auto pass = span();
    // Tap records go before the item, so a broken pin ends the task before a queued event such as
    // Connected can publish the session.
    t.handle_tap_batch(true);
    if (t.done) break;
    std::erase_if(t.requests, [](const auto& r) { return r->finished; });
    // BulkRequestDone has no branch below: its arrival wakes the loop, and this call then fills
    // the free place.
    t.start_waiting_requests();
    if (t.inbox->items.empty()) continue;
    SessionInboxItem item = std::move(t.inbox->items.front());
    t.inbox->items.pop_front();
    if (auto* event = std::get_if<SessionEvent>(&item)) {
      t.handle_event(*event);
    } else if (std::holds_alternative<StreamEnded>(item)) {
      t.done = true;
    } else if (auto* command = std::get_if<OpcEngineCommand>(&item)) {
      t.handle_command(*command);
    } else if (std::holds_alternative<StopChanged>(item)) {
      // When a disconnect was started, the loop keeps running so that its events and records are
      // still handled, until DisconnectDone arrives. With nothing to disconnect it ends at once.
      if (t.args.stop->get() && !t.start_disconnect()) t.done = true;
    } else if (std::holds_alternative<DisconnectDone>(item)) {
      t.done = true;
    }
  }

  // The end, in order.
  auto end_span = span();
  // Must come before the requests are cancelled below: a cancelled wait reads the state once more
  // and reports the connection's own error only if it finds SessionEnded.
  t.state->publish(SessionEnded{});
  t.pending.reset();
  if (t.stream_pump && !t.stream_pump->finished) t.stream_pump->cancel.emit(asio::cancellation_type::all);
  t.stream.reset();
  t.handle_tap_batch(false);
  // Waiting bulk commands are dropped before the running ones are cancelled, so none is left to
  // take a freed place.
  t.bulk_waiting.clear();
  for (auto& r : t.requests)
    if (!r->finished) r->cancel.emit(asio::cancellation_type::all);
  t.requests.clear();
  // The subscription task's session wait fails now; it ends at its next command wait.
  if (t.subscription_commands) t.subscription_commands->close();
  if (t.subscriptions && !t.subscriptions->finished) t.subscriptions->cancel.emit(asio::cancellation_type::all);
  const bool failed = t.failed;
  t.args.shared->write([&](EngineModel& m, std::uint64_t stamp) {
    ConnectionRecord* r = m.find(t.args.conn);
    if (r == nullptr) return;
    // After a failure the state written by the failure stays; any other end becomes closed. The
    // open trust review goes in both cases.
    if (!failed) r->set_state(state_closed);
    r->trust_review.reset();
    r->change_stamp = stamp;
  });
  korv::log_info(session_target, "connection finished", {{"conn", conn_text(t.args.conn)}});
  t.args.stop->unsubscribe(stop_listener);
  t.sink->close();
  if (t.command_pump && !t.command_pump->finished) t.command_pump->cancel.emit(asio::cancellation_type::all);
  // Closed only after SessionEnded was published, so a late wait_for_session finds the end on its
  // first look instead of sleeping.
  t.state->close();
  t.handle.reset();
}

}  // namespace opc
