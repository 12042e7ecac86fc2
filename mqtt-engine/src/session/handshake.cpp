// The first half of a connection: the stream, CONNECT, the CONNACK and the restored session.
#include <asio/experimental/as_tuple.hpp>
#include <fmt/format.h>

#include "mqtt/decode.hpp"
#include "mqtt/encode.hpp"
#include "mqtt/engine/summary.hpp"
#include "mqtt/property_lookup.hpp"
#include "mqtt/reason.hpp"
#include "mqtt/sparkplug/topic.hpp"
#include "session/capture.hpp"
#include "session/framing.hpp"
#include "session/send.hpp"
#include "session/session.hpp"

namespace mqtt::engine {

using asio::experimental::as_tuple;

namespace {

// Takes one connection from opening its stream to the start of the main loop. run_connection
// drives the steps in order: it writes the CONNECT, waits for the CONNACK, records both, works out
// the limits and restores the session. A spawned reader coroutine shares the Connection with it,
// appending received bytes to rbuf and cancelling the wake timer that await_connack waits on. A
// failure at any step before main_loop is returned as a Failed SessionEnd, and a destructor in
// run_connection closes the connection on every way out.
SessionEnd failed(SessionError e) { return SessionEnd{SessionEnd::Kind::Failed, std::move(e)}; }

// Reads until the stream ends; each chunk wakes the session.
asio::awaitable<void> reader(std::shared_ptr<Connection> c) {
  std::vector<std::uint8_t> chunk(65536);
  // closed is tested again after the read, because the session may have closed the connection
  // while this coroutine was suspended. The shared_ptr parameter keeps the Connection alive until
  // the pending read returns.
  while (!c->closed) {
    auto [ec, n] = co_await c->stream->read_some(asio::buffer(chunk));
    if (c->closed) break;
    if (ec) {
      if (ec == asio::error::eof)
        c->eof = true;
      else
        c->read_error = ec;
      c->wake.cancel();
      break;
    }
    // Bytes of a dropped packet never reach rbuf. With 70,000 bytes left to skip, a full chunk of
    // 65,536 is discarded without waking the session; the next read of 10,000 starts its kept part
    // at offset 4,464.
    const std::size_t from = skip_read(*c, n);
    if (from == n) continue;
    // The insert may reallocate rbuf, so a view into it must not be held across a suspension of
    // the session task.
    c->rbuf.insert(c->rbuf.end(), chunk.begin() + static_cast<std::ptrdiff_t>(from), chunk.begin() + static_cast<std::ptrdiff_t>(n));
    c->wake.cancel();
  }
}

// The doubled braces are literal braces to fmt. For true and 1700000000000 the result is
// {"online":true,"timestamp":1700000000000}, with the timestamp as a bare number.
std::string sparkplug_state_payload(bool online, std::uint64_t timestamp_ms) {
  return fmt::format("{{\"online\":{},\"timestamp\":{}}}", online ? "true" : "false", timestamp_ms);
}

// CONNECT from the configuration; `note` gets the properties 3.1.1 leaves out.
Connect build_connect(SessionContext& s, std::optional<std::string>& note) {
  const MqttSessionConfig& c = s.config;
  Connect p;
  p.version = s.version();
  p.client_id = c.client_id;
  p.clean_start = c.clean;
  p.keep_alive = c.keep_alive_s;
  p.username = c.username;
  if (c.password) p.password = Bytes(c.password->reveal().begin(), c.password->reveal().end());
  Properties props;
  std::vector<std::string_view> names;
  // Each property added here is also named, so that a 3.1.1 session can report which configured
  // settings were not sent.
  auto add = [&](PropertyKind k, std::uint32_t v) {
    props.push_back(MqttProperty::integer(k, v));
    names.push_back(property_name(k));
  };
  if (c.session_expiry_s) add(PropertyKind::SessionExpiryInterval, *c.session_expiry_s);
  if (c.receive_maximum) add(PropertyKind::ReceiveMaximum, *c.receive_maximum);
  if (c.maximum_packet_size) add(PropertyKind::MaximumPacketSize, *c.maximum_packet_size);
  // None set: the broker is still told the limit this client reads by (the 3.1.1 note leaves it out).
  else props.push_back(MqttProperty::integer(PropertyKind::MaximumPacketSize, default_maximum_packet_size));
  if (c.topic_alias_maximum) add(PropertyKind::TopicAliasMaximum, *c.topic_alias_maximum);
  if (c.request_problem_info) add(PropertyKind::RequestProblemInformation, *c.request_problem_info);
  for (const auto& [k, v] : c.user_properties) {
    props.push_back(MqttProperty::user(k, v));
    names.push_back(property_name(PropertyKind::UserProperty));
  }
  // The list is built for both versions but put into the packet only for MQTT 5. With a receive
  // maximum and a topic alias maximum set, a 3.1.1 session gets one note naming both, separated by
  // a comma.
  if (s.is_v5) {
    p.props = std::move(props);
  } else if (!names.empty()) {
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) list += fmt::format("{}{}", i ? ", " : "", names[i]);
    note = fmt::format("MQTT 3.1.1 has no properties: {} not sent", list);
  }
  if (c.will) {
    Will w;
    w.topic = c.will->topic;
    w.payload = c.will->payload;
    // MQTT has no QoS above 2, so a configured 3 becomes 2 before the cast to the enum.
    w.qos = static_cast<QoS>(std::min<std::uint8_t>(c.will->qos, 2));
    w.retain = c.will->retain;
    if (s.is_v5) {
      if (c.will->delay_s) w.props.push_back(MqttProperty::integer(PropertyKind::WillDelayInterval, *c.will->delay_s));
      if (c.will->expiry_s) w.props.push_back(MqttProperty::integer(PropertyKind::MessageExpiryInterval, *c.will->expiry_s));
      if (c.will->payload_is_utf8) w.props.push_back(MqttProperty::integer(PropertyKind::PayloadFormatIndicator, 1));
      if (c.will->content_type) w.props.push_back(MqttProperty::text(PropertyKind::ContentType, *c.will->content_type));
    }
    p.will = std::move(w);
  }
  // A CONNECT carries one will, so with a Sparkplug host id this offline STATE message replaces
  // any will configured above.
  if (c.sparkplug_host_id) {
    Will w;
    w.topic = sparkplug::format_sparkplug_topic(sparkplug::sparkplug_state_topic(*c.sparkplug_host_id));
    // The birth after the CONNACK carries the same timestamp, as Sparkplug 3.0 expects.
    s.state_timestamp_ms = unix_now_ms();
    // This is the death message: the broker publishes it if the connection is lost.
    // restore_session publishes the online counterpart from the same state_timestamp_ms, so that
    // value must not change in between.
    const std::string payload = sparkplug_state_payload(false, s.state_timestamp_ms);
    w.payload.assign(payload.begin(), payload.end());
    w.qos = QoS::AtLeastOnce;
    w.retain = true;
    p.will = std::move(w);
  }
  return p;
}

// The first occurrence wins, and an absent property gives none, which lets the caller choose its
// own default.
std::optional<std::uint32_t> first_property(const Properties& props, PropertyKind k) {
  for (const auto& p : props)
    if (p.kind == k) return p.number();
  return std::nullopt;
}

// A property the broker left out falls back to the configured value or to the protocol's default.
// A 3.1.1 CONNACK has no properties, so it yields the fallbacks throughout.
NegotiatedLimits negotiate(const SessionContext& s, const ConnAck& a) {
  NegotiatedLimits n;
  const auto& props = a.props;
  auto get = [&](PropertyKind k) { return first_property(props, k); };
  n.client_id = assigned_client_id_property(props).value_or(s.config.client_id);
  // Stays empty when the broker announces no limit, which is different from a limit of zero.
  n.maximum_packet_size = get(PropertyKind::MaximumPacketSize);
  n.session_expiry = get(PropertyKind::SessionExpiryInterval).value_or(s.config.session_expiry_s.value_or(0));
  n.keep_alive = static_cast<std::uint16_t>(get(PropertyKind::ServerKeepAlive).value_or(s.config.keep_alive_s));
  // A Receive Maximum of 0 would allow no QoS 1 or 2 message at all, so it is raised to 1; when
  // absent the limit is 65535.
  n.receive_maximum = get(PropertyKind::ReceiveMaximum)
                          ? static_cast<std::uint16_t>(std::max<std::uint32_t>(*get(PropertyKind::ReceiveMaximum), 1))
                          : 65535;
  n.topic_alias_maximum = static_cast<std::uint16_t>(get(PropertyKind::TopicAliasMaximum).value_or(0));
  n.retain_available = get(PropertyKind::RetainAvailable).value_or(1) != 0;
  n.wildcard_subscription_available = get(PropertyKind::WildcardSubscriptionAvailable).value_or(1) != 0;
  n.subscription_identifiers_available = get(PropertyKind::SubscriptionIdentifierAvailable).value_or(1) != 0;
  n.shared_subscription_available = get(PropertyKind::SharedSubscriptionAvailable).value_or(1) != 0;
  // An absent Maximum QoS means 2, and a larger value is cut to 2.
  n.maximum_qos = static_cast<std::uint8_t>(std::min<std::uint32_t>(get(PropertyKind::MaximumQos).value_or(2), 2));
  return n;
}

// The same number is judged by version: code 5 is final in 3.1.1 but not in MQTT 5. Codes outside
// the lists, such as 3 in 3.1.1, give false.
bool refusal_is_final(std::uint8_t code, bool v5) {
  if (!v5) return code == 1 || code == 2 || code == 4 || code == 5;
  return code == 0x84 || code == 0x85 || code == 0x86 || code == 0x87 || code == 0x8A || code == 0x8C;
}

// Captures the CONNECT that was sent: the starred copy, with the connection's notes.
void capture_connect(SessionContext& s, const Connect& sent, std::optional<std::string> note) {
  // The password is overwritten in a copy, one star for each byte, so the captured packet keeps
  // the length and field offsets of the one sent. A password of six bytes shows as six stars.
  Connect starred = sent;
  if (starred.password) std::fill(starred.password->begin(), starred.password->end(), static_cast<std::uint8_t>('*'));
  auto bytes = encode_packet_bytes(starred, s.version());
  ConnectRequest req;
  if (sent.password) req.password = sent.password->size();
  req.client_id = sent.client_id;
  req.properties = sent.props;
  if (sent.will) req.will_topic = sent.will->topic;
  req.username = sent.username;
  req.sent_ms = unix_now_ms();
  req.maximum_packet_size = maximum_packet_size_of(s.config);
  req.keep_alive = sent.keep_alive;
  req.mqtt5 = s.is_v5;
  req.clean_start = sent.clean_start;
  RecordedPacket rec = describe_packet(starred, korv::PacketDirection::sent, s.version());
  rec.summary = mqtt_packet_summary(starred, std::nullopt, s.version(), s.config.keep_alive_s);
  if (bytes) rec.bytes = std::move(*bytes);
  // The number is kept so that the CONNACK's capture can link back to this packet. The note is
  // added only if the record does not already hold it, so reconnecting does not repeat it.
  s.connect_packet_number = record_packet(s, std::move(rec), [&](MqttSessionRecord& r, RecordedPacket&) {
    r.connect_request = std::move(req);
    if (note && std::find(r.notes.begin(), r.notes.end(), *note) == r.notes.end()) r.notes.push_back(*note);
  });
}

// The first packet of the connection, within the deadline.
asio::awaitable<std::expected<std::pair<MqttPacket, Bytes>, SessionError>> await_connack(SessionContext& s, Clock::time_point deadline,
                                                                                        std::uint64_t d_ms) {
  Connection& c = *s.connection;
  const std::uint64_t limit = maximum_packet_size_of(s.config);
  // The buffer is examined before the end of the stream, a read error or the deadline. A CONNACK
  // that arrived just before the broker closed is therefore still returned.
  for (;;) {
    auto framed = frame_packet(c, limit);
    if (!framed) co_return std::unexpected(new_session_error(SessionErrorKind::Protocol, framed.error().text(), false));
    if (*framed) {
      const ByteView bytes = **framed;
      // The framed packet is a view into rbuf that consume invalidates, so the bytes are copied
      // first.
      Bytes owned(bytes.begin(), bytes.end());
      consume(c, bytes.size());
      DecodeOptions o;
      o.version = s.version();
      // A packet of another type that decodes is returned as it is, and the caller rejects it by
      // name. The high four bits of the first byte are the packet type: 0x20 gives 2, a CONNACK,
      // while 0x48 gives 4 and is reported only by its byte.
      auto d = decode_packet(owned, o);
      // Bytes that are no CONNACK are not named as the packet their first byte would be.
      if (!d && owned[0] >> 4 != 2)
        co_return std::unexpected(new_session_error(
            SessionErrorKind::Protocol,
            fmt::format("the broker's first packet is no CONNACK and does not decode (first byte 0x{:02X})", owned[0]), false));
      if (!d)
        co_return std::unexpected(new_session_error(SessionErrorKind::Protocol,
                                                    fmt::format("the CONNACK does not decode: {}", d.error().text()), false));
      co_return std::pair<MqttPacket, Bytes>{std::move(d->packet), std::move(owned)};
    }
    if (c.eof) co_return std::unexpected(new_session_error(SessionErrorKind::Network, "the broker closed the connection", false));
    if (c.read_error) co_return std::unexpected(session_error_from_io(c.read_error));
    if (Clock::now() >= deadline)
      co_return std::unexpected(new_session_error(SessionErrorKind::Timeout, fmt::format("no CONNACK in {} ms", d_ms), false));
    // The wait ends at the deadline or earlier when the reader cancels the timer. as_tuple turns
    // that cancellation into a plain result instead of an exception, and the loop then looks at
    // the state again, whatever the cause.
    c.wake.expires_at(deadline);
    co_await c.wake.async_wait(as_tuple(asio::use_awaitable));
  }
}

// Resends, subscriptions, the STATE birth and the queue after an accepted CONNACK.
Step restore_session(SessionContext& s, const ConnAck& a) {
  // The broker still holds the session, so unfinished exchanges continue under their old packet
  // identifiers.
  if (a.session_present) {
    for (auto& [id, f] : s.inflight) {
      // Here the broker already has the message and only the release is outstanding, so PUBREL
      // goes out alone. In the other phases the whole PUBLISH is repeated.
      if (f.phase == InflightPhase::AwaitingPubcomp) {
        PubRel rel;
        rel.pid = id;
        auto r = co_await send_packet(s, MqttPacket(rel), f.message.topic, std::nullopt);
        if (!r) co_return r.error();
      } else {
        // DUP is set on a copy, which leaves the stored message as it was.
        Publish again = f.message;
        again.dup = true;
        auto r = co_await send_packet(s, MqttPacket(again), f.message.topic, std::nullopt);
        if (!r) co_return r.error();
      }
      f.sent_at = Clock::now();
    }
  } else {
    // Without a session on the broker the old identifiers mean nothing there. A stale entry in
    // awaiting_release would make take_publish treat a new QoS 2 message with the same identifier
    // as a duplicate.
    s.awaiting_release.clear();
    std::vector<std::optional<std::uint64_t>> lost;
    // The row ids have to be collected before inflight is cleared, since mark_session_lost needs
    // them.
    for (const auto& [id, f] : s.inflight) lost.push_back(f.publish_row);
    s.inflight.clear();
    mark_session_lost(s, lost);
  }
  // The indexes are copied out first because sending suspends, which cannot happen inside the read
  // callback.
  std::vector<std::size_t> to_subscribe = s.shared->read([&](const MqttSharedModel& m) {
    std::vector<std::size_t> out;
    if (const auto* r = find_record(m, s.conn))
      for (std::size_t i = 0; i < r->subscription_rows.size(); ++i)
        if (r->subscription_rows[i].state == SubscriptionState::NotActive) out.push_back(i);
    return out;
  });
  for (std::size_t i : to_subscribe)
    if (auto e = co_await send_subscribe(s, i)) co_return e;
  if (s.config.sparkplug_host_id) {
    Outgoing birth;
    birth.topic = sparkplug::format_sparkplug_topic(sparkplug::sparkplug_state_topic(*s.config.sparkplug_host_id));
    const std::string payload = sparkplug_state_payload(true, s.state_timestamp_ms);
    birth.payload.assign(payload.begin(), payload.end());
    birth.qos = 1;
    birth.retain = true;
    if (auto e = co_await publish_command(s, std::nullopt, std::move(birth))) co_return e;
  }
  // Queued publishes go last, after the subscriptions and the STATE birth.
  co_return co_await drain_publish_queue(s);
}

}  // namespace

asio::awaitable<SessionEnd> run_connection(SessionContext& s, bool& was_connected) {
  // A configured timeout of 0 is treated as 1 ms.
  const std::uint64_t d_ms = std::max<std::uint64_t>(s.config.connect_timeout_ms, 1);
  auto opened = co_await open_stream(s.config);
  if (!opened) co_return failed(std::move(opened.error()));
  const bool verification_off = opened->tls && opened->tls->verification_off;
  update_record(*s.shared, s.conn, [&](MqttSessionRecord& r) {
    r.tls_summary = opened->tls;
    r.topic_aliases_out = 0;
    if (verification_off) {
      const bool present = std::any_of(r.notes.begin(), r.notes.end(),
                                       [](const std::string& n) { return n.starts_with("TLS verification is off"); });
      if (!present) r.notes.push_back("TLS verification is off: any server certificate is accepted");
    }
  });
  // Aliases, packet links and pending requests belong to one network connection and must not leak
  // into the next. inflight and awaiting_release are left alone here, because only the CONNACK
  // tells whether they are still valid.
  s.topic_aliases.clear();
  s.outgoing_topic_aliases.clear();
  s.packet_links.clear();
  s.pending_subscribes.clear();
  s.pending_unsubscribes.clear();
  s.read_backs.clear();
  s.held_acks.clear();
  s.negotiated.reset();
  auto conn = std::make_shared<Connection>(s.io);
  conn->stream = std::move(opened->stream);
  conn->rbuf.reserve(8192);
  s.connection = conn;
  // Runs on every return from here on. The inbox may still point at this connection's timer, so
  // the pointer is cleared before the Connection can go away; a waiter set by something else is
  // left in place.
  struct Closer {
    SessionContext& s;
    std::shared_ptr<Connection> c;
    ~Closer() {
      c->close();
      if (s.inbox->waiter == &c->wake) s.inbox->waiter = nullptr;
      s.connection.reset();
    }
  } closer{s, conn};
  // The reader starts only once the stream is in place, and it owns a share of the Connection.
  asio::co_spawn(s.io, reader(conn), asio::detached);

  std::optional<std::string> note;
  Connect connect = build_connect(s, note);
  auto bytes = encode_packet_bytes(connect, s.version());
  if (!bytes)
    co_return failed(new_session_error(SessionErrorKind::Local, "the CONNECT cannot be encoded (a string over 65,535 bytes)", true));
  auto err = co_await write_bytes(s, *bytes);
  // The encoded CONNECT holds the password in plain form, so it is zeroed before the result of the
  // write is looked at, on success and failure alike.
  std::fill(bytes->begin(), bytes->end(), 0);
  if (err) co_return failed(std::move(*err));
  s.last_sent_at = Clock::now();
  capture_connect(s, connect, note);
  if (connect.password) std::fill(connect.password->begin(), connect.password->end(), 0);
  // The time for the CONNACK starts after the CONNECT is written, so opening the stream does not
  // use it up. The cap of 2^40 ms, about 35 years, keeps the sum from overflowing a clock that
  // counts nanoseconds.
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::min<std::uint64_t>(d_ms, 1ull << 40));

  auto first = co_await await_connack(s, deadline, d_ms);
  if (!first) co_return failed(std::move(first.error()));
  auto& [packet, raw] = *first;
  const auto* ack = std::get_if<ConnAck>(&packet);
  if (!ack)
    co_return failed(new_session_error(SessionErrorKind::Protocol,
                                       fmt::format("{} before CONNACK", packet_type_name(mqtt::packet_type(packet))), false));
  // The CONNACK is recorded before its code is acted on, so a refusal shows up in the capture too.
  RecordedPacket rec = describe_packet(packet, korv::PacketDirection::received, s.version());
  rec.summary = mqtt_packet_summary(packet, std::nullopt, s.version(), s.config.keep_alive_s);
  rec.link = s.connect_packet_number;
  rec.problem = ack->code != 0;
  rec.bytes = std::move(raw);
  // The properties are copied, not moved, because the refusal text and negotiate still read them
  // from ack.
  ConnackInfo info{std::string(reason_code_name(ack->code, 2, s.version())), ack->props, unix_now_ms(), ack->session_present, ack->code};
  record_packet(s, std::move(rec), [&](MqttSessionRecord& r, RecordedPacket&) { r.connack = std::move(info); });
  if (ack->code != 0) {
    SessionError e = new_session_error(
        SessionErrorKind::Refused,
        fmt::format("CONNACK {}{}", reason_code_text(ack->code, 2, s.version()), reason_string_suffix(reason_string_property(ack->props))),
        refusal_is_final(ack->code, s.is_v5));
    e.code = ack->code;
    co_return failed(std::move(e));
  }
  s.negotiated = negotiate(s, *ack);
  // The old value is saved before the flag is set, so mark_connected can tell a first connection
  // from a later one. The flag belongs to the caller and stays set if restoring the session fails.
  const bool before = was_connected;
  was_connected = true;
  mark_connected(s, *s.negotiated, before);
  if (auto e = co_await restore_session(s, *ack)) co_return failed(std::move(*e));
  co_return co_await main_loop(s);
}

}  // namespace mqtt::engine
