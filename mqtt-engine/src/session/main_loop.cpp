// The connected session: framing and dispatching the broker's packets, commands, and the
// keep-alive.
#include <asio/experimental/as_tuple.hpp>
#include <fmt/format.h>
#include <random>

#include "korv/log.hpp"
#include "mqtt/decode.hpp"
#include "mqtt/engine/summary.hpp"
#include "mqtt/property_lookup.hpp"
#include "mqtt/reason.hpp"
#include "session/capture.hpp"
#include "session/framing.hpp"
#include "session/inbound.hpp"
#include "session/packet_buffers.hpp"
#include "session/send.hpp"
#include "session/session.hpp"
#include "shared/wake.hpp"

namespace mqtt::engine {

using asio::experimental::as_tuple;

namespace {

// Drives a connected session until it ends. Each pass of main_loop first handles the whole packets
// in the read buffer through frame_and_handle, then takes at most one command, looks for the end
// of the stream and checks the keep-alive deadline, and with nothing left to do sleeps on the
// connection's wake timer. Handlers report through Outcome: empty lets the loop go on, a
// SessionEnd is passed up and stops it. They share the SessionContext, where the pending maps pair
// the broker's answers with earlier requests and ping_sent_at tells whether a PINGRESP is owed.
SessionEnd failed(SessionError e) { return SessionEnd{SessionEnd::Kind::Failed, std::move(e)}; }

// How one packet or command left the connection: going on, or ended.
using Outcome = std::optional<SessionEnd>;

RecordedPacket received(const MqttPacket& packet, ByteView bytes, const SessionContext& s) {
  RecordedPacket rec = describe_packet(packet, korv::PacketDirection::received, s.version());
  rec.bytes.assign(bytes.begin(), bytes.end());
  return rec;
}

void on_suback(SessionContext& s, const SubAck& a, ByteView bytes) {
  const auto link = s.link(korv::PacketDirection::sent, a.pid);
  std::optional<std::size_t> index;
  // The pending entry gives the position of the request in wanted_subscriptions. Erasing it makes
  // the identifier available to next_packet_id again.
  if (auto it = s.pending_subscribes.find(a.pid); it != s.pending_subscribes.end()) {
    index = it->second;
    s.pending_subscribes.erase(it);
  }
  // A position past the end of the list counts as no request, so the SUBACK is still recorded but
  // touches no row.
  const SubRequest* want = index && *index < s.wanted_subscriptions.size() ? &s.wanted_subscriptions[*index] : nullptr;
  RecordedPacket rec = received(MqttPacket(a), bytes, s);
  rec.summary = mqtt_packet_summary(MqttPacket(a), std::nullopt, s.version(), s.keep_alive_s());
  // Notes a grant below the request: asked for QoS 2 and granted 1, the summary ends in "(asked
  // 2)". Codes from 0x80 up are refusals and are left out.
  if (want && !a.codes.empty() && a.codes.front() < 0x80 && a.codes.front() < static_cast<std::uint8_t>(want->opts.qos))
    rec.summary += fmt::format(" (asked {})", static_cast<int>(want->opts.qos));
  rec.link = link;
  if (want) rec.topic = want->filter;
  const auto reason_string = reason_string_property(a.props);
  const std::uint8_t code = a.codes.empty() ? 0x80 : a.codes.front();
  // Grants are the codes 0, 1 and 2, so anything higher is a refusal. A SUBACK without codes is
  // treated as one too, with 0x80 standing in.
  const bool refused = a.codes.empty() || code > 2;
  if (want && refused)
    korv::log_warn("mqtt", "MQTT subscription refused",
                   {{"connection", s.conn},
                    {"filter", want->filter},
                    {"reason", fmt::format("SUBACK {}{}", reason_code_text(code, 9, s.version()), reason_string_suffix(reason_string))}});
  record_packet(s, std::move(rec), [&](MqttSessionRecord& r, RecordedPacket&) {
    // Rows are matched to wanted subscriptions by position. `want` is tested first because `index`
    // may be empty when it is null.
    if (!want || *index >= r.subscription_rows.size()) return;
    SubscriptionRow& row = r.subscription_rows[*index];
    row.code = code;
    row.state = refused ? SubscriptionState::Refused : SubscriptionState::Granted;
    row.reason_string = reason_string;
  });
}

void on_unsuback(SessionContext& s, const UnsubAck& a, ByteView bytes) {
  const auto link = s.link(korv::PacketDirection::sent, a.pid);
  std::optional<std::string> filter;
  if (auto it = s.pending_unsubscribes.find(a.pid); it != s.pending_unsubscribes.end()) {
    filter = it->second;
    s.pending_unsubscribes.erase(it);
  }
  RecordedPacket rec = received(MqttPacket(a), bytes, s);
  rec.summary = mqtt_packet_summary(MqttPacket(a), std::nullopt, s.version(), s.keep_alive_s());
  rec.link = link;
  rec.topic = filter;
  record_packet(s, std::move(rec));
  // The subscription is forgotten once the broker has answered, and an UNSUBACK with an unknown
  // identifier changes none.
  if (filter) forget_subscription(s, *filter);
}

void on_pingresp(SessionContext& s, const PingResp& p, ByteView bytes) {
  std::optional<std::uint32_t> rtt;
  std::optional<std::uint64_t> link;
  // Clearing ping_sent_at makes main_loop count its deadline from the last packet sent again; left
  // set, the session would time out although the broker had answered. A PINGRESP nobody asked for
  // gets no round trip and no link.
  if (s.ping_sent_at) {
    rtt = elapsed_ms(*s.ping_sent_at, Clock::now());
    link = s.ping_packet_number;
    s.ping_sent_at.reset();
  }
  RecordedPacket rec = received(MqttPacket(p), bytes, s);
  rec.summary = rtt ? fmt::format("round trip {} ms", *rtt) : std::string("unexpected");
  rec.link = link;
  record_packet(s, std::move(rec), [&](MqttSessionRecord& r, RecordedPacket&) {
    // Room is made before the new sample goes in: with a limit of 3 and 3 stored, one is dropped
    // and the list ends at 3 again. A limit of 0 works as 1, so the latest round trip is kept.
    if (!rtt) return;
    while (!r.round_trips.empty() && r.round_trips.size() >= std::max<std::size_t>(r.round_trip_limit, 1)) r.round_trips.pop_front();
    r.round_trips.push_back(RoundTrip{unix_now_ms(), *rtt});
  });
}

// A DISCONNECT from the broker ends the session as Failed whatever its reason, 0 included.
SessionEnd on_broker_disconnect(SessionContext& s, const Disconnect& d, ByteView bytes) {
  const auto reason_string = reason_string_property(d.props);
  RecordedPacket rec = received(MqttPacket(d), bytes, s);
  rec.summary = mqtt_packet_summary(MqttPacket(d), std::nullopt, s.version(), s.keep_alive_s());
  rec.problem = true;
  BrokerDisconnectInfo info{std::string(reason_code_name(d.reason, 14, s.version())), reason_string, unix_now_ms(), d.reason};
  record_packet(s, std::move(rec), [&](MqttSessionRecord& r, RecordedPacket&) { r.broker_disconnect = std::move(info); });
  const std::uint8_t c = d.reason;
  // The flag in the last argument is set for five reasons: not authorized, banned, session taken
  // over, use another server and server moved. Other codes, such as 0x8B for a server shutting
  // down, leave it false.
  SessionError e = new_session_error(
      SessionErrorKind::BrokerDisconnect,
      fmt::format("the broker sent DISCONNECT {}{}", reason_code_text(c, 14, s.version()), reason_string_suffix(reason_string)),
      c == 0x87 || c == 0x8A || c == 0x8E || c == 0x9C || c == 0x9D);
  e.code = c;
  return failed(std::move(e));
}

// The packet is listed as a problem but the session goes on, unlike AUTH, which ends it.
void on_unexpected(SessionContext& s, const MqttPacket& packet, ByteView bytes) {
  RecordedPacket rec = received(packet, bytes, s);
  rec.summary = fmt::format("{} from the broker (not expected by a client)", packet_type_name(packet_type(packet)));
  rec.problem = true;
  rec.link.reset();
  record_packet(s, std::move(rec));
}

// Adapts a Step, whose value is an optional error, to an Outcome. The Step is moved in because an
// awaitable can be awaited just once.
asio::awaitable<Outcome> end_with(Step step) {
  if (auto e = co_await std::move(step)) co_return failed(std::move(*e));
  co_return std::nullopt;
}

// The decoded packet and its bytes are taken by value so that they live in this coroutine's frame
// while a handler is suspended.
asio::awaitable<Outcome> handle_packet(SessionContext& s, std::expected<DecodedPacket, PacketDecodeError> d, Bytes bytes) {
  if (!d) {
    // The raw bytes are recorded before fail_session sends anything, so the bad packet is listed
    // ahead of the DISCONNECT it causes.
    RecordedPacket rec = describe_raw(bytes, korv::PacketDirection::received, s.version());
    rec.summary = fmt::format("does not decode: {}", d.error().text());
    record_packet(s, std::move(rec));
    // 0x82 is Protocol Error, 0x81 Malformed Packet.
    const std::uint8_t reason = d.error().kind == DecodeErrorKind::ProtocolError ? 0x82 : 0x81;
    co_return failed(co_await fail_session(s, fmt::format("the broker sent a bad packet: {}", d.error().text()), reason));
  }
  MqttPacket& packet = d->packet;
  // The cases are the packet type numbers of the MQTT fixed header. PUBLISH takes over the byte
  // buffer; the other handlers get a view of it, valid until they finish because each is awaited
  // here.
  switch (packet_type(packet)) {
    case 3:
      co_return co_await end_with(handle_inbound_publish(s, packet, std::move(bytes)));
    case 4:
    case 7:
      co_return co_await end_with(on_puback_or_pubcomp(s, packet, bytes));
    case 5:
      co_return co_await end_with(on_pubrec(s, std::get<PubRec>(packet), bytes));
    case 6:
      co_return co_await end_with(on_pubrel(s, std::get<PubRel>(packet), bytes));
    case 9:
      on_suback(s, std::get<SubAck>(packet), bytes);
      co_return std::nullopt;
    case 11:
      on_unsuback(s, std::get<UnsubAck>(packet), bytes);
      co_return std::nullopt;
    case 13:
      on_pingresp(s, std::get<PingResp>(packet), bytes);
      co_return std::nullopt;
    case 14:
      co_return on_broker_disconnect(s, std::get<Disconnect>(packet), bytes);
    case 15: {
      RecordedPacket rec = received(packet, bytes, s);
      rec.summary = "AUTH from the broker (not expected by a client)";
      rec.problem = true;
      record_packet(s, std::move(rec));
      co_return failed(co_await fail_session(s, std::string(auth_refusal_text), 0x82));
    }
    default:
      on_unexpected(s, packet, bytes);
      co_return std::nullopt;
  }
}

// Sends the goodbye DISCONNECT of a request; its failures are ignored.
asio::awaitable<void> say_goodbye(SessionContext& s, std::uint8_t reason) {
  Disconnect d;
  // A 3.1.1 DISCONNECT has no reason field, so the reason is dropped.
  d.reason = s.is_v5 ? reason : 0;
  (void)co_await send_packet(s, MqttPacket(d), std::nullopt, std::nullopt);
  // The write side is closed after the DISCONNECT has been written; the other way round the
  // goodbye could not go out.
  if (s.connection && s.connection->stream) s.connection->stream->shutdown_write();
}

// One handler per session command: a command without one does not build.
asio::awaitable<Outcome> on_command(SessionContext& s, session_cmd::Subscribe& sub) {
  // The filter is copied first because the request is moved away on the next line. The search
  // below then turns it into the position that send_subscribe takes.
  const std::string filter = sub.request.filter;
  remember_subscription(s, std::move(sub.request));
  for (std::size_t i = 0; i < s.wanted_subscriptions.size(); ++i)
    if (s.wanted_subscriptions[i].filter == filter) co_return co_await end_with(send_subscribe(s, i));
  co_return std::nullopt;
}

asio::awaitable<Outcome> on_command(SessionContext& s, session_cmd::Unsubscribe& un) {
  const std::uint16_t id = next_packet_id(s);
  // The entry is made before the send, which reserves the identifier and lets on_unsuback find the
  // filter by it.
  s.pending_unsubscribes[id] = un.filter;
  Unsubscribe u;
  u.pid = id;
  u.filters.push_back(un.filter);
  auto r = co_await send_packet(s, MqttPacket(std::move(u)), un.filter, std::nullopt);
  if (!r) co_return failed(std::move(r.error()));
  co_return std::nullopt;
}

asio::awaitable<Outcome> on_command(SessionContext& s, session_cmd::Publish& pub) {
  co_return co_await end_with(publish_command(s, pub.request, std::move(pub.message)));
}

asio::awaitable<Outcome> on_command(SessionContext& s, session_cmd::Rebirth& rb) {
  // The rebirth message is built when the command is handled, so its timestamps are of that
  // moment, and it then passes the same checks and queue as any other publish.
  co_return co_await end_with(publish_command(s, rb.request, rebirth_message(rb.group, rb.node)));
}

asio::awaitable<Outcome> on_command(SessionContext& s, session_cmd::HoldAcks& h) {
  // Holding is switched before the list is emptied, so with the hold off, acknowledge_publish
  // sends later acknowledgements directly instead of adding to the list.
  set_hold_acks(s, h.hold);
  if (h.hold) co_return std::nullopt;
  std::vector<HeldAck> held = std::move(s.held_acks);
  s.held_acks.clear();
  std::optional<SessionError> error;
  // Acknowledgements go out in the order they were held, each linked to its PUBLISH, and the first
  // failed write stops the rest.
  for (auto& a : held) {
    auto r = co_await send_packet(s, a.ack, std::nullopt, a.publish_number);
    if (!r) {
      error = r.error();
      break;
    }
  }
  // The count is published even after a failure, as the held list is empty either way. Released
  // PUBRECs still count: two PUBACKs and one PUBREC go from 3 to 1, because the QoS 2 message
  // waits for its PUBREL.
  publish_inbound_in_flight(s);
  if (error) co_return failed(std::move(*error));
  co_return std::nullopt;
}

asio::awaitable<Outcome> on_command(SessionContext& s, session_cmd::Disconnect& disconnect) {
  // 0x04 asks the broker to publish the will, which a normal disconnect with 0 discards.
  co_await say_goodbye(s, disconnect.with_will ? 0x04 : 0);
  co_return SessionEnd{SessionEnd::Kind::Disconnected, {}};
}

asio::awaitable<Outcome> handle_command(SessionContext& s, MqttSessionCommand command) {
  // Handlers take the command by reference; it stays valid while they are suspended because this
  // coroutine owns it and awaits them.
  co_return co_await std::visit([&](auto& c) { return on_command(s, c); }, command);
}

std::string oversized_text(std::uint64_t size, std::uint64_t limit) {
  return fmt::format("the broker sent a packet of {} bytes, above this client's Maximum Packet Size of {}", size, limit);
}

// A 3.1.1 broker cannot be told this client's limit, so a packet above it is read past without
// being kept, listed as dropped, and the session goes on. Gives the listed packet's number.
std::uint64_t drop_oversized(SessionContext& s, Connection& c, std::uint64_t size, std::uint64_t limit,
                             const DroppedHeader& header) {
  // Just the first header byte is described, since the body may not have arrived. It is then
  // cleared from the capture, which keeps no bytes.
  RecordedPacket rec = describe_raw(ByteView(c.rbuf).subspan(c.rpos, 1), korv::PacketDirection::received, s.version());
  rec.bytes.clear();
  rec.dropped = DroppedUnread{size, limit, oversized_text(size, limit)};
  if (rec.packet_type == 3) {
    // The flags are read from the first byte of the PUBLISH. 0x3D is binary 0011 1101: type 3,
    // duplicate set, QoS 2, retain set.
    const std::uint8_t first = c.rbuf[c.rpos];
    rec.qos = static_cast<std::uint8_t>(first >> 1 & 3);
    rec.retain = first & 1;
    rec.dup = first & 8;
    // A QoS 0 PUBLISH carries no packet identifier.
    if (header.qos > 0) rec.packet_id = header.pid;
  }
  rec.summary = fmt::format("{} \u00b7 dropped unread", rec.dropped->reason);
  push_log_line(*s.shared, s.conn, rec.summary);
  korv::log_warn("mqtt", "MQTT packet dropped unread", {{"connection", s.conn}, {"reason", rec.dropped->reason}});
  const std::uint64_t number = record_packet(s, std::move(rec));
  // Skipping the packet comes last, after the header byte has been read from the buffer.
  drop_packet(c, size);
  return number;
}

// Every whole packet in the buffer, in order. A QoS 0 or QoS 1 PUBLISH is taken in without
// suspending and held in the batch, which is settled (written to the record, then its PUBACKs
// sent) before anything else is captured and once the buffer holds no whole packet more.
asio::awaitable<Outcome> frame_and_handle(SessionContext& s, Connection& c, std::uint64_t limit, InboundBatch& batch) {
  DecodeOptions options;
  options.version = s.version();
  for (;;) {
    auto framed = frame_packet(c, limit);
    // A framing error also settles the batch first, so messages that arrived before the bad packet
    // are recorded and acknowledged before the session fails. It also means the batch is idle
    // whenever this coroutine returns to let the loop go on.
    if ((!framed || !*framed) && !batch.idle()) {
      if (auto end = co_await end_with(settle_batch(s, batch))) co_return end;
      continue;  // the reader may have added bytes while the PUBACKs were written
    }
    if (!framed) {
      // An overlong length field gives no usable packet end to skip to, so this ends the session
      // in either protocol version.
      if (framed.error().kind == PacketReadError::Kind::RemainingLengthTooLong)
        co_return failed(co_await fail_session(s, framed.error().text(), 0x81));
      if (!s.is_v5) {
        const auto header = dropped_header(ByteView(c.rbuf).subspan(c.rpos), framed.error().size);
        if (!header) co_return std::nullopt;  // its packet identifier is still to come
        const std::uint64_t number = drop_oversized(s, c, framed.error().size, limit, *header);
        if (header->qos > 0) {
          // Answered all the same, so the broker does not keep it in flight and send it again.
          Publish p;
          p.qos = static_cast<QoS>(header->qos);
          p.pid = header->pid;
          if (auto end = co_await end_with(acknowledge_publish(s, p, number))) co_return end;
        }
        continue;
      }
      // 0x95 is MQTT 5's Packet too large.
      co_return failed(co_await fail_session(s, oversized_text(framed.error().size, limit), 0x95));
    }
    if (!*framed) co_return std::nullopt;
    // The packet's bytes are copied before handling (a handler's writes let the reader append)
    // and end in its capture.
    Bytes packet = packet_buffer(**framed);
    consume(c, packet.size());
    auto decoded = decode_packet(packet, options);
    // A packet that does not decode, or that the batch does not take, falls through to the ordered
    // path below.
    if (decoded)
      if (const auto* p = std::get_if<Publish>(&decoded->packet); p && InboundBatch::takes(s, *p)) {
        auto fault = batch.take(decoded->packet, std::move(packet));
        if (!fault) continue;
        // The messages taken before the faulty one are settled first, so they are not lost to the
        // failure it causes.
        if (auto end = co_await end_with(settle_batch(s, batch))) co_return end;
        co_return failed(co_await fail_session(s, std::move(fault->text), fault->reason));
      }
    // With two QoS 1 PUBLISHes followed by a PINGRESP in the buffer, both messages are recorded
    // and acknowledged here before the PINGRESP is handled, which keeps the list in arrival order.
    if (!batch.idle())
      if (auto end = co_await end_with(settle_batch(s, batch))) co_return end;
    if (auto end = co_await handle_packet(s, std::move(decoded), std::move(packet))) co_return end;
  }
}

}  // namespace

asio::awaitable<SessionEnd> main_loop(SessionContext& s) {
  // This copy of the pointer keeps the connection alive for as long as `c` is used, even if
  // s.connection changes during a suspension.
  std::shared_ptr<Connection> conn = s.connection;
  Connection& c = *conn;
  const std::uint64_t limit = maximum_packet_size_of(s.config);
  std::minstd_rand coin(std::random_device{}());
  // Keep alive 0: the end of the idle spell the loop is waiting out; any wake starts a new one.
  std::optional<Clock::time_point> idle_until;
  InboundBatch batch(s);
  for (;;) {
    if (auto end = co_await frame_and_handle(s, c, limit, batch)) co_return std::move(*end);
    // A fair choice between what is ready: bytes (handled above) or the end of the stream,
    // a command, or the keep-alive deadline.
    const bool stream_first = coin() & 1;
    auto stream_event = [&]() -> Outcome {
      // The end of the stream is looked at after frame_and_handle has run, so packets that came
      // just before the close, such as a DISCONNECT with its reason, are still handled.
      if (c.eof) return failed(new_session_error(SessionErrorKind::Network, "the broker closed the connection", false));
      if (c.read_error) return failed(session_error_from_io(c.read_error));
      return std::nullopt;
    };
    if (stream_first)
      if (auto end = stream_event()) co_return std::move(*end);
    // One command is taken per pass; going back to the top lets packets that arrived meanwhile be
    // handled before the next command.
    if (auto command = s.inbox->take()) {
      if (auto end = co_await handle_command(s, std::move(*command))) co_return std::move(*end);
      continue;
    }
    // Closing is checked once the inbox has nothing to give, so commands queued before the close
    // are carried out first.
    if (s.inbox->closed()) {
      co_await say_goodbye(s, 0);
      co_return SessionEnd{SessionEnd::Kind::Closed, {}};
    }
    if (!stream_first)
      if (auto end = stream_event()) co_return std::move(*end);
    const std::uint16_t ka = s.negotiated ? s.negotiated->keep_alive : 0;
    const auto now = Clock::now();
    // The end of the spell is set once and kept over later passes. The clamp keeps the wait
    // between 1 ms and 2^40 ms, so a zero setting cannot make the loop spin and a huge one cannot
    // overflow the time.
    if (ka == 0 && !idle_until)
      idle_until = now + std::chrono::milliseconds(std::min<std::uint64_t>(std::max<std::uint64_t>(s.limits->idle_ping_ms, 1), 1ull << 40));
    // With a keep-alive of 60 s and the last packet sent at second 100, the ping is due at 160.
    // While it is unanswered the deadline counts from the ping, so the session times out at 220
    // even if other packets were sent in between.
    const auto deadline = ka > 0 ? (s.ping_sent_at ? *s.ping_sent_at : s.last_sent_at) + std::chrono::seconds(ka) : *idle_until;
    if (now >= deadline) {
      idle_until.reset();
      if (!s.ping_sent_at) {
        auto r = co_await send_packet(s, MqttPacket(PingReq{}), std::nullopt, std::nullopt);
        if (!r) co_return failed(std::move(r.error()));
        s.ping_sent_at = Clock::now();
        // The number lets on_pingresp link the answer to this PINGREQ.
        s.ping_packet_number = *r;
        continue;
      }
      if (c.stream) c.stream->shutdown_write();
      co_return failed(new_session_error(SessionErrorKind::Timeout, fmt::format("Keep Alive timeout: no PINGRESP in {} s", ka), false));
    }
    c.wake.expires_at(deadline);
    // The inbox holds a pointer to the timer just for the length of the wait, so that a new
    // command can cut it short.
    s.inbox->waiter = &c.wake;
    // A cancelled wait is the normal way to be woken, so the error comes back as a value instead
    // of being thrown.
    auto [woken] = co_await c.wake.async_wait(as_tuple(asio::use_awaitable));
    s.inbox->waiter = nullptr;
    // An early wake starts a new idle spell. When the timer runs out, idle_until is kept, so the
    // next pass finds the deadline reached and sends the ping.
    if (woken == asio::error::operation_aborted) idle_until.reset();
  }
}

}  // namespace mqtt::engine
