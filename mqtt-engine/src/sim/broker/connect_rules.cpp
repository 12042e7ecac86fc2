// The CONNECT's checks and acceptance, and what ends with a connection.
#include "sim/broker/connect_rules.hpp"

#include <fmt/format.h>
#include <openssl/crypto.h>

#include "mqtt/encode.hpp"

namespace mqtt::engine::sim {

namespace {

// Takes a CONNECT through credentials, client id, session limit, takeover and Clean Start, then
// fills the session and queues the CONNACK and whatever a resumed session still owes. The serial
// given on acceptance ties the session to that connection: `end_connection` and
// `session_deadline_due` do nothing once another serial owns it. Both hand back wills for the
// caller to publish after the state lock is released. A session that outlives its connection keeps
// its delayed will and expiry until a deadline or the next CONNECT settles them.
bool same_bytes(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Without configured credentials every CONNECT passes; with them, a missing user name or password
// fails at once.
bool credentials_ok(const BrokerState& state, const Connect& c) {
  const auto& want = state.options.credentials;
  if (!want) return true;
  if (!c.username || !c.password) return false;
  const std::string_view pw(reinterpret_cast<const char*>(c.password->data()), c.password->size());
  // Both comparisons run before the results are combined, so a wrong user name does not skip the
  // password check. Joining the calls with `&&` would lose that.
  const bool user = same_bytes(*c.username, want->user);
  const bool pass = same_bytes(pw, want->password.reveal());
  return user && pass;
}

void queue_connack(OutChannel& out, MqttVersion version, const ConnAck& ack) {
  if (auto bytes = encode_packet_bytes(MqttPacket(ack), version)) out.push(std::move(*bytes));
}

// With the state lock held: the session away that was made first, which gives way when a new
// session would pass the broker's limit; none while every session is connected.
BrokerSession* session_to_end(BrokerState& state) {
  BrokerSession* oldest = nullptr;
  // No sender means the client is away. With orders 4 (connected), 7 and 9, the session of order 7
  // is chosen.
  for (auto& [id, s] : state.sessions)
    if (!s.sender && (!oldest || s.order < oldest->order)) oldest = &s;
  return oldest;
}

}  // namespace

// Version 5 gets `reason` and the text as a property, older versions only `return_code`, which has
// no room for text. The marker comes last because the channel drops frames pushed after it.
void refuse_connect(OutChannel& out, MqttVersion version, std::uint8_t reason, std::uint8_t return_code,
                    const std::string& text) {
  ConnAck ack;
  if (version == MqttVersion::V5) {
    ack.code = reason;
    ack.props.push_back(MqttProperty::text(PropertyKind::ReasonString, text));
  } else {
    ack.code = return_code;
  }
  queue_connack(out, version, ack);
  out.close();
}

// The will's delay is not part of the message; `accept_connect` reads it separately into the
// session's extras.
std::optional<RoutedMessage> will_from_connect(const Connect& connect) {
  if (!connect.will) return std::nullopt;
  RoutedMessage m;
  m.topic = connect.will->topic;
  m.payload = connect.will->payload;
  m.properties = forwarded_properties(connect.will->props);
  m.publisher = connect.client_id;
  m.retain = connect.will->retain;
  m.qos = static_cast<std::uint8_t>(connect.will->qos);
  return m;
}

// Refusals return before the session of this client id is touched. From the lock on, everything up
// to the resends happens in one hold, so no other holder of the state lock sees a half-bound
// session.
ConnectAccepted accept_connect(BrokerState& state, const Connect& c, const std::shared_ptr<OutChannel>& out,
                               const std::shared_ptr<Kick>& kick) {
  ConnectAccepted result;
  const bool v5 = c.version == MqttVersion::V5;
  if (!credentials_ok(state, c)) {
    refuse_connect(*out, c.version, 0x86, 4, "bad user name or password");
    return result;
  }
  if (!v5 && c.client_id.empty() && !c.clean_start) {
    refuse_connect(*out, c.version, 0x85, 2, "an empty client id needs clean session");
    return result;
  }
  const auto& o = state.options;
  std::lock_guard lock(state.lock);
  std::string id = c.client_id;
  bool assigned = false;
  if (id.empty()) {
    // The counter moves under the state lock and appears twice in the id: from 0 it gives
    // `auto-6C1F0A93-1`.
    const std::uint32_t n = state.auto_id_counter + 0x6C1F0A93u;
    ++state.auto_id_counter;
    id = fmt::format("auto-{:08X}-{}", n, state.auto_id_counter);
    assigned = true;
  }
  // Only an id without a session can pass the limit; a resume or takeover adds none. That is also
  // why the two places that set `discarded_will` cannot both run for one CONNECT.
  if (!state.sessions.contains(id) && state.sessions.size() >= o.max_sessions) {
    BrokerSession* away = session_to_end(state);
    if (!away) {
      refuse_connect(*out, c.version, 0x97, 3, fmt::format("the broker holds its limit of {} sessions", o.max_sessions));
      return result;
    }
    // The session ends as its expiry would end it: a will waiting out its delay goes now.
    if (auto* w = away->delayed_will()) result.discarded_will = std::move(*w);
    // The id is copied out first, since the session it is read from goes away in this call.
    remove_broker_session(state, std::string(away->client_id()));
    ++state.session_drops;
  }
  result.accepted = true;
  result.serial = state.connection_serial.fetch_add(1);
  // Takeover: the earlier connection loses the session, is told why if it speaks version 5, and is
  // kicked so that it ends without its will. The Disconnect must precede the close, after which
  // the channel takes no frames.
  if (auto it = state.sessions.find(id); it != state.sessions.end() && it->second.sender) {
    BrokerSession& old = it->second;
    auto taken = std::move(old.sender);
    old.sender.reset();
    if (old.is_v5) send_packet(taken, true, MqttPacket(Disconnect{0x8E, {}}));
    taken->close();
    if (old.kick) old.kick->fire();
  }
  const std::uint32_t requested = v5 ? property_number(c.props, PropertyKind::SessionExpiryInterval).value_or(0) : 0;
  // A request of 3600 s under a cap of 600 gives 600, and the CONNACK reports the changed value.
  const std::uint32_t granted = o.max_session_expiry_s ? std::min(requested, *o.max_session_expiry_s) : requested;
  // Version 5 keeps a session only for a granted expiry above 0; older versions keep it whenever
  // clean session is off.
  const bool persistent = v5 ? granted > 0 : !c.clean_start;
  bool present = false;
  if (c.clean_start) {
    if (auto it = state.sessions.find(id); it != state.sessions.end()) {
      if (auto* w = it->second.delayed_will()) result.discarded_will = std::move(*w);
      remove_broker_session(state, id);
    }
  } else {
    // Must be settled before the slot is fetched, which yields a session for the id in either
    // case.
    present = state.sessions.contains(id);
  }
  const std::uint16_t keep_alive = o.server_keep_alive_s.value_or(c.keep_alive);
  BrokerSession& s = broker_session_slot(state, id);
  s.is_v5 = v5;
  s.keep_alive = keep_alive;
  const auto rm = v5 ? property_number(c.props, PropertyKind::ReceiveMaximum) : std::nullopt;
  // An absent value means 65535 by the protocol, and 0 is raised to 1 so that one message can
  // still be in flight.
  s.receive_maximum = !rm ? 65535 : *rm == 0 ? 1 : static_cast<std::uint16_t>(*rm);
  s.topic_alias_maximum =
      v5 ? static_cast<std::uint16_t>(property_number(c.props, PropertyKind::TopicAliasMaximum).value_or(0)) : 0;
  s.aliases_assigned = 0;
  s.maximum_packet_size = v5 ? property_number(c.props, PropertyKind::MaximumPacketSize).value_or(0) : 0;
  auto will = will_from_connect(c);
  // Extras are touched only for a new will or when some exist already, because the aliases and
  // wills of the earlier connection must not carry over.
  if (will || s.extras.find()) {
    auto& x = s.extras.get();
    x.inbound_aliases = decltype(x.inbound_aliases)();  // their memory goes with them
    x.outbound_aliases = decltype(x.outbound_aliases)();
    x.will = will ? std::make_unique<RoutedMessage>(std::move(*will)) : nullptr;
    x.will_delay_s = v5 && c.will ? property_number(c.will->props, PropertyKind::WillDelayInterval).value_or(0) : 0;
    x.delayed_will.reset();
  }
  // A returning client cancels the expiry set when its last connection ended.
  s.expires_at.reset();
  s.session_expiry_s = granted;
  s.expiry_granted = granted != 0;
  s.persistent = persistent;
  s.sender = out;
  s.kick = kick;
  // From here the end of a connection that was taken over no longer matches and leaves this
  // session alone.
  s.owner_serial = result.serial;

  ConnAck ack;
  ack.session_present = present;
  if (v5) {
    auto& p = ack.props;
    p.push_back(MqttProperty::integer(PropertyKind::ReceiveMaximum, o.server_receive_maximum == 0 ? 1 : o.server_receive_maximum));
    // Sent only below 2, as the protocol has no value 2 here: absence means QoS 2 is supported. An
    // absent RetainAvailable likewise means yes.
    if (o.maximum_qos < 2) p.push_back(MqttProperty::integer(PropertyKind::MaximumQos, o.maximum_qos));
    if (!o.retain_available) p.push_back(MqttProperty::integer(PropertyKind::RetainAvailable, 0));
    if (granted != requested) p.push_back(MqttProperty::integer(PropertyKind::SessionExpiryInterval, granted));
    if (o.maximum_packet_size) p.push_back(MqttProperty::integer(PropertyKind::MaximumPacketSize, *o.maximum_packet_size));
    p.push_back(MqttProperty::integer(PropertyKind::TopicAliasMaximum, o.server_topic_alias_maximum));
    if (assigned) p.push_back(MqttProperty::text(PropertyKind::AssignedClientIdentifier, id));
    if (o.server_keep_alive_s) p.push_back(MqttProperty::integer(PropertyKind::ServerKeepAlive, *o.server_keep_alive_s));
    p.push_back(MqttProperty::integer(PropertyKind::WildcardSubscriptionAvailable, 1));
    p.push_back(MqttProperty::integer(PropertyKind::SubscriptionIdentifierAvailable, 1));
    p.push_back(MqttProperty::integer(PropertyKind::SharedSubscriptionAvailable, o.shared_subscriptions ? 1 : 0));
  }
  // Queued ahead of the resends below, since the CONNACK has to be the first packet the client
  // receives.
  queue_connack(*out, c.version, ack);
  if (present) {
    auto& inflight = s.inflight.get();
    for (auto it = inflight.begin(); it != inflight.end();) {
      auto& [pid, entry] = *it;
      // The client already has this message, so only the PUBREL is repeated; the other entries go
      // again as duplicates under their old packet id.
      if (entry.phase == InflightPhase::AwaitingPubcomp) {
        PubRel rel;
        rel.pid = pid;
        send_packet(s.sender, v5, MqttPacket(rel));
      } else {
        Publish again = entry.publish;
        again.dup = true;
        if (entry.payload) again.payload = *entry.payload;
        // Aliases of the earlier connection are gone: the full topic goes again. A client
        // that now takes smaller packets does not get it.
        if (!send_within_client_limit(s, MqttPacket(std::move(again)))) {
          // `erase` already gives the next entry, so the step at the loop's end is skipped. The
          // separate count has to fall with each entry removed.
          it = inflight.erase(it);
          --s.inflight_count;
          continue;
        }
      }
      ++it;
    }
    // Messages still queued follow the resent ones, which keeps the older messages first.
    flush_queue(state, s, o.send_topic_aliases);
  } else {
    clear_queue(state, s);
  }
  result.client_id = id;
  // A keep-alive of 60 s gives 90000 ms. The largest, 65535, gives 98302500, which still fits an
  // int.
  if (keep_alive > 0) result.keep_alive_limit = std::chrono::milliseconds(keep_alive * 1500);
  return result;
}

ConnectionEnd end_connection(BrokerState& state, const std::string& client_id, std::uint64_t serial, bool with_will) {
  ConnectionEnd end;
  std::lock_guard lock(state.lock);
  auto it = state.sessions.find(client_id);
  if (it == state.sessions.end()) return end;
  BrokerSession& s = it->second;
  // A session already released or owned by a later connection gives an empty result: no will and
  // no deadlines.
  if (!s.sender || s.owner_serial != serial) return end;
  s.sender.reset();
  s.kick.reset();
  std::optional<RoutedMessage> will;
  auto* x = s.extras.find();
  if (with_will && x && x->will) {
    // Moved out before the session can be removed below, which would destroy the extras with it.
    will = std::move(*x->will);
    x->will.reset();
  }
  // The session ends with its connection, so its will goes at once, whatever delay was asked for.
  if (!s.persistent) {
    remove_broker_session(state, client_id);
    end.will_now = std::move(will);
    return end;
  }
  const auto now = BrokerClock::now();
  // The will stays with the session, so a client that returns in time keeps it from being
  // published.
  if (will && x->will_delay_s > 0) {
    x->delayed_will = std::make_unique<RoutedMessage>(std::move(*will));
    will.reset();
    s.will_due = now + std::chrono::seconds(x->will_delay_s);
    end.deadlines.push_back(s.will_due);
  }
  // 0xFFFFFFFF means no expiry in MQTT 5. Persistent sessions of older versions get no deadline
  // either and stay until removed in another way.
  if (s.is_v5 && s.session_expiry_s != 0xFFFFFFFFu) {
    s.expires_at = now + std::chrono::seconds(s.session_expiry_s);
    end.deadlines.push_back(*s.expires_at);
  }
  end.will_now = std::move(will);
  return end;
}

std::optional<RoutedMessage> session_deadline_due(BrokerState& state, const std::string& client_id,
                                                  std::uint64_t serial) {
  std::lock_guard lock(state.lock);
  auto it = state.sessions.find(client_id);
  if (it == state.sessions.end()) return std::nullopt;
  BrokerSession& s = it->second;
  // A timer set for an earlier connection finds the client back or the serial changed, and does
  // nothing.
  if (s.sender || s.owner_serial != serial) return std::nullopt;
  const auto now = BrokerClock::now();
  const bool expired = s.expires_at && now >= *s.expires_at;
  std::optional<RoutedMessage> will;
  auto* x = s.extras.find();
  // Expiry releases the will even before its delay is over: with a delay of 900 s and an expiry of
  // 600, it goes at 600. With a delay of 30 it goes then, and the session waits for its own
  // deadline.
  if (x && x->delayed_will && (expired || now >= s.will_due)) {
    will = std::move(*x->delayed_will);
    x->delayed_will.reset();
  }
  // Comes after the will is moved out, because `x` points into the session removed here.
  if (expired) remove_broker_session(state, client_id);
  return will;
}

}  // namespace mqtt::engine::sim
