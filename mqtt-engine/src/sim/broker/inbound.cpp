// A connected client's packets: PUBLISH with aliases and acknowledgements, the outgoing QoS
// flows, PINGREQ and DISCONNECT.
#include "sim/broker/inbound.hpp"

#include "mqtt/topic.hpp"

namespace mqtt::engine::sim {

namespace {

// The returned pointer refers into state.sessions, so the callers here look it up and use it while
// holding state.lock. Null means that no session is stored for the client.
BrokerSession* find_session(BrokerState& state, const std::string& client_id) {
  auto it = state.sessions.find(client_id);
  return it == state.sessions.end() ? nullptr : &it->second;
}

// Only a 5.0 client is told the reason; for a 3.1.1 client nothing is sent and the caller just
// ends the connection.
void send_disconnect(const BrokerSession& s, std::uint8_t reason) {
  if (s.is_v5) send_packet(s.sender, true, MqttPacket(Disconnect{reason, {}}));
}

template <class AckT>
AckT ack(std::uint16_t pid, std::uint8_t reason) {
  AckT a;
  a.pid = pid;
  a.reason = reason;
  return a;
}

// Ends one outgoing flow, for a PUBACK, a PUBCOMP or a failing PUBREC. The count drops only if the
// identifier was really in flight, so a repeated acknowledgement can't lower it twice. The queue
// is flushed afterwards because a slot may have become free.
void complete_outgoing(BrokerState& state, BrokerSession& s, std::uint16_t pid) {
  if (auto* inflight = s.inflight.find(); inflight && inflight->erase(pid) > 0) --s.inflight_count;
  flush_queue(state, s, state.options.send_topic_aliases);
}

// Checks, alias handling and the acknowledgement run under state.lock; the message is routed only
// after that scope has closed. `route` carries the decision across, so a message can be
// acknowledged and still not be published.
PacketOutcome on_publish(BrokerState& state, const std::string& client_id, Publish p) {
  bool route = false;
  {
    std::lock_guard lock(state.lock);
    BrokerSession* s = find_session(state, client_id);
    if (!s) return PacketOutcome::EndWithoutWill;
    const auto alias = property_number(p.props, PropertyKind::TopicAlias);
    if (alias) {
      // Alias 0 is never valid. With a maximum of 10, aliases 1 to 10 pass and 11 ends the
      // connection with 0x94.
      bool valid = *alias <= state.options.server_topic_alias_maximum && *alias > 0;
      if (valid && !p.topic.empty()) {
        // A topic sent together with an alias sets or replaces the mapping; a later PUBLISH with
        // an empty topic and the same alias gets that topic back.
        s->extras.get().inbound_aliases.insert_or_assign(static_cast<std::uint16_t>(*alias), p.topic);
      } else if (valid) {
        const std::string* topic = nullptr;
        if (const auto* x = s->extras.find())
          if (auto it = x->inbound_aliases.find(static_cast<std::uint16_t>(*alias)); it != x->inbound_aliases.end())
            topic = &it->second;
        if (!topic)
          valid = false;
        else
          p.topic = *topic;
      }
      if (!valid) {
        send_disconnect(*s, 0x94);
        return PacketOutcome::EndWithWill;
      }
    } else if (p.topic.empty()) {
      send_disconnect(*s, 0x94);
      return PacketOutcome::EndWithWill;
    }
    const bool qos_ok = static_cast<std::uint8_t>(p.qos) <= state.options.maximum_qos;
    const bool retain_ok = !p.retain || state.options.retain_available;
    if (s->is_v5 && p.qos != QoS::AtMostOnce && (!qos_ok || !retain_ok)) {
      // 5.0 has no acknowledgement code for these: the client is told with a DISCONNECT. A
      // 3.1.1 client, told no limit in its CONNACK, gets its plain acknowledgement below and
      // the message is dropped.
      send_disconnect(*s, qos_ok ? 0x9A : 0x9B);
      return PacketOutcome::EndWithWill;
    }
    // A QoS 0 message with the retain flag, where retain is unavailable, isn't caught by the check
    // above; it is dropped here without an answer.
    route = qos_ok && retain_ok;
    if (p.qos != QoS::AtMostOnce) {
      // 0x10 tells a 5.0 publisher that no subscription matches.
      const std::uint8_t reason = !s->is_v5 ? 0 : has_matching_subscription(state, p.topic) ? 0x00 : 0x10;
      if (p.qos == QoS::AtLeastOnce) {
        send_packet(s->sender, s->is_v5, MqttPacket(ack<PubAck>(p.pid, reason)));
      } else {
        // The identifier stays in the set until its PUBREL arrives. If PUBLISH 7 comes twice
        // before that, both get a PUBREC but only the first is routed.
        if (!s->extras.get().inbound_qos2.insert(p.pid).second) route = false;
        send_packet(s->sender, s->is_v5, MqttPacket(ack<PubRec>(p.pid, reason)));
      }
    }
  }
  if (route) {
    RoutedMessage m;
    m.topic = std::move(p.topic);
    m.payload = std::move(p.payload);
    m.properties = std::move(p.props);
    m.publisher = client_id;
    m.retain = p.retain;
    m.qos = static_cast<std::uint8_t>(p.qos);
    broker_sim_publish(state, std::move(m));
  }
  return PacketOutcome::Continue;
}

}  // namespace

bool has_matching_subscription(const BrokerState& state, std::string_view topic) {
  return state.index.any_match(topic);
}

// The case numbers are positions in the MqttPacket variant and must follow its order, or std::get
// throws. These cases are dispatched before the lock below is taken, since on_publish locks
// state.lock itself. `serial` identifies the calling connection.
PacketOutcome handle_client_packet(BrokerState& state, const std::string& client_id, std::uint64_t serial,
                                   MqttPacket packet) {
  switch (packet.index()) {
    case 0: return PacketOutcome::EndWithWill;  // a second CONNECT
    case 2: return on_publish(state, client_id, std::move(std::get<Publish>(packet)));
    case 7: return handle_subscribe(state, client_id, std::get<Subscribe>(packet));
    case 9: return handle_unsubscribe(state, client_id, std::get<Unsubscribe>(packet));
    default: break;
  }
  std::lock_guard lock(state.lock);
  BrokerSession* s = find_session(state, client_id);
  if (auto* d = std::get_if<Disconnect>(&packet)) {
    // The session may already belong to a newer connection of the same client; a DISCONNECT from
    // the older one must not change its expiry.
    if (s && s->sender && s->owner_serial == serial) {
      if (auto asked = property_number(d->props, PropertyKind::SessionExpiryInterval)) {
        // Raising it from 0 is a protocol error; the broker's limit holds as for the CONNECT.
        if (s->expiry_granted) {
          std::uint32_t v = *asked;
          // With a limit of 3600, a request for 7200 gives 3600. A request for 0 gives 0 and makes
          // the session non-persistent.
          if (state.options.max_session_expiry_s) v = std::min(v, *state.options.max_session_expiry_s);
          s->session_expiry_s = v;
          s->persistent = v > 0;
        }
      }
    }
    // Reason 0x04 is the client's request to have its will published although it disconnects
    // normally.
    return d->reason == 0x04 ? PacketOutcome::EndWithWill : PacketOutcome::EndWithoutWill;
  }
  if (!s) return PacketOutcome::Continue;
  if (auto* a = std::get_if<PubAck>(&packet)) {
    complete_outgoing(state, *s, a->pid);
  } else if (auto* c = std::get_if<PubComp>(&packet)) {
    complete_outgoing(state, *s, c->pid);
  } else if (auto* r = std::get_if<PubRec>(&packet)) {
    // A failing PUBREC ends the flow, so no PUBREL follows. Otherwise the entry stays in flight,
    // now waiting for the PUBCOMP that removes it.
    if (r->reason >= 0x80) {
      complete_outgoing(state, *s, r->pid);
    } else {
      if (auto* inflight = s->inflight.find())
        if (auto it = inflight->find(r->pid); it != inflight->end()) it->second.phase = InflightPhase::AwaitingPubcomp;
      send_packet(s->sender, s->is_v5, MqttPacket(ack<PubRel>(r->pid, 0)));
    }
  } else if (auto* rel = std::get_if<PubRel>(&packet)) {
    auto* x = s->extras.find();
    // Erasing the identifier lets the client use it again for a new message. A 5.0 client
    // releasing an unknown one is told 0x92.
    const bool known = x && x->inbound_qos2.erase(rel->pid) > 0;
    send_packet(s->sender, s->is_v5, MqttPacket(ack<PubComp>(rel->pid, known || !s->is_v5 ? 0x00 : 0x92)));
  } else if (std::holds_alternative<PingReq>(packet)) {
    send_packet(s->sender, s->is_v5, MqttPacket(PingResp{}));
  }
  return PacketOutcome::Continue;
}

}  // namespace mqtt::engine::sim
