// Sending a packet: outgoing topic aliases, encoding, the write and the capture.
#include "session/send.hpp"

#include <fmt/format.h>

#include "mqtt/encode.hpp"
#include "mqtt/engine/summary.hpp"
#include "mqtt/sparkplug/topic.hpp"
#include "session/capture.hpp"

namespace mqtt::engine {
namespace {

// Turns packets into bytes, writes them and records what was written. send_packet handles one
// packet and may replace a PUBLISH's topic with an alias kept in s.outgoing_topic_aliases;
// send_pubacks joins many PUBACKs into one write. Both go through write_bytes, and after a
// successful write they update s.last_sent_at, from which the keep-alive is counted, and then
// capture. fail_session uses the same path for a last DISCONNECT before it builds the error.
bool has_topic_alias(const Properties& props) {
  for (const auto& p : props)
    if (p.kind == PropertyKind::TopicAlias) return true;
  return false;
}

struct Aliased {
  Publish copy;
  bool first_use = false;  // the alias is set by this packet
};

// A copy of the PUBLISH with a Topic Alias, or nothing when it goes as it is. A first use is
// only taken when the packet is sent (`commit_alias`).
std::optional<Aliased> aliased(SessionContext& s, const Publish& p) {
  // Aliases need MQTT 5, a broker that accepts them and the client's own setting. A PUBLISH that
  // already carries an alias is left as its sender made it.
  if (!s.negotiated || s.negotiated->topic_alias_maximum == 0 || !s.is_v5 || !s.config.send_topic_aliases || p.topic.empty() ||
      has_topic_alias(p.props))
    return std::nullopt;
  if (auto it = s.outgoing_topic_aliases.find(p.topic); it != s.outgoing_topic_aliases.end()) {
    Aliased a{p, false};
    // The broker knows the alias from its first use, so the topic is sent empty and the alias
    // stands for it.
    a.copy.topic.clear();
    a.copy.props.push_back(MqttProperty::integer(PropertyKind::TopicAlias, it->second));
    return a;
  }
  const std::size_t given = s.outgoing_topic_aliases.size();
  // Once the broker's maximum is reached, further topics are sent in full and existing aliases are
  // not reassigned.
  if (given >= s.negotiated->topic_alias_maximum) return std::nullopt;
  Aliased a{p, true};
  // Aliases are numbered from 1 in order of first use: with two given, the next is 3. The topic
  // stays in the packet because this is the one that teaches the broker the pair.
  a.copy.props.push_back(MqttProperty::integer(PropertyKind::TopicAlias, static_cast<std::uint16_t>(given + 1)));
  return a;
}

void commit_alias(SessionContext& s, const std::string& topic) {
  // Computes the same number that aliased put in the packet. That holds because send_packet does
  // not suspend between the two calls, so no other send can add an alias in between.
  const auto alias = static_cast<std::uint16_t>(s.outgoing_topic_aliases.size() + 1);
  s.outgoing_topic_aliases.emplace(topic, alias);
  update_record(*s.shared, s.conn, [&](MqttSessionRecord& r) { r.topic_aliases_out = alias; });
}

}  // namespace

asio::awaitable<std::optional<SessionError>> write_bytes(SessionContext& s, ByteView bytes) {
  // The local copy keeps the connection alive while the write is suspended. The caller must keep
  // the bytes alive for the same time.
  auto c = s.connection;
  if (!c || !c->stream || c->closed) co_return session_error_from_io(asio::error::not_connected);
  const std::error_code ec = co_await c->stream->write_all(asio::buffer(bytes.data(), bytes.size()));
  if (ec) co_return session_error_from_io(ec);
  co_return std::nullopt;
}

asio::awaitable<std::expected<std::uint64_t, SessionError>> send_packet(SessionContext& s, const MqttPacket& packet,
                                                                        std::optional<std::string_view> topic,
                                                                        std::optional<std::uint64_t> link) {
  std::optional<MqttPacket> copy;
  // The encoding made for the size check is reused for the write, so an aliased packet is encoded
  // once.
  std::optional<Encoded<Bytes>> encoded;
  if (const auto* p = std::get_if<Publish>(&packet))
    if (auto a = aliased(s, *p)) {
      copy.emplace(std::move(a->copy));
      encoded = encode_packet_bytes(*copy, s.version());
      // The alias's property must not push a packet that fits over the broker's maximum:
      // such a first use is skipped, and a later use of the topic that fits takes it.
      const auto max = s.negotiated->maximum_packet_size;
      // The alias property takes 3 bytes: with a maximum of 1000, a packet of 998 would grow to
      // 1001, so it is sent without the alias and no number is used up.
      if (a->first_use && *encoded && max && (*encoded)->size() > *max) {
        copy.reset();
        encoded.reset();
      } else if (a->first_use && *encoded) {
        commit_alias(s, p->topic);
      }
    }
  const MqttPacket& out = copy ? *copy : packet;
  auto bytes = encoded ? std::move(*encoded) : encode_packet_bytes(out, s.version());
  if (!bytes)
    co_return std::unexpected(new_session_error(
        SessionErrorKind::Protocol, fmt::format("cannot encode {}: {}", packet_type_name(packet_type(out)), bytes.error().text()),
        false));
  // A failed write leaves no capture, so the packet list shows a sent packet once its bytes have
  // been handed to the stream.
  if (auto err = co_await write_bytes(s, *bytes)) co_return std::unexpected(std::move(*err));
  s.last_sent_at = Clock::now();
  const Publish* publish = std::get_if<Publish>(&out);
  std::optional<std::string_view> shown = topic;
  // The caller's topic takes precedence, because the aliased copy may have an empty one. The
  // summary and the Sparkplug type below both depend on the real name.
  if (!shown && publish) shown = publish->topic;
  RecordedPacket rec = describe_packet(out, korv::PacketDirection::sent, s.version());
  rec.summary = mqtt_packet_summary(out, shown, s.version(), s.keep_alive_s());
  if (publish) {
    const auto sp = sparkplug::parse_sparkplug_topic(shown.value_or(std::string_view{}));
    if (sp && sp->shape != sparkplug::SparkplugTopic::Shape::State) rec.sparkplug_type = sp->message_type;
  }
  if (topic) rec.topic = std::string(*topic);
  rec.link = link;
  // The bytes are moved into the capture after the write has finished with them.
  rec.bytes = std::move(*bytes);
  co_return record_packet(s, std::move(rec));
}

asio::awaitable<std::optional<SessionError>> send_pubacks(SessionContext& s, std::span<const OwedPuback> owed) {
  if (owed.empty()) co_return std::nullopt;
  Bytes out;
  std::vector<RecordedPacket> captures;
  captures.reserve(owed.size());
  for (const OwedPuback& o : owed) {
    PubAck a;
    a.pid = o.pid;
    const MqttPacket packet(std::move(a));
    auto bytes = encode_packet_bytes(packet, s.version());
    // An encoding failure returns before the write, so none of the PUBACKs goes out.
    if (!bytes)
      co_return new_session_error(SessionErrorKind::Protocol, fmt::format("cannot encode PUBACK: {}", bytes.error().text()), false);
    out.insert(out.end(), bytes->begin(), bytes->end());
    RecordedPacket rec = describe_packet(packet, korv::PacketDirection::sent, s.version());
    rec.summary = mqtt_packet_summary(packet, std::nullopt, s.version(), s.keep_alive_s());
    rec.link = o.publish_number;
    rec.bytes = std::move(*bytes);
    captures.push_back(std::move(rec));
  }
  // One write carries the whole batch: three 3.1.1 PUBACKs of 4 bytes go out as 12 bytes. They are
  // recorded together, in the order owed, after it succeeds.
  if (auto err = co_await write_bytes(s, out)) co_return err;
  s.last_sent_at = Clock::now();
  record_packets(s, std::move(captures));
  co_return std::nullopt;
}

asio::awaitable<SessionError> fail_session(SessionContext& s, std::string text, std::uint8_t reason) {
  // A 3.1.1 DISCONNECT cannot carry a reason, so there the connection is closed without one. The
  // result of the send is ignored, since the session is ending anyway.
  if (s.is_v5) {
    Disconnect d;
    d.reason = reason;
    (void)co_await send_packet(s, MqttPacket(d), std::nullopt, std::nullopt);
  }
  if (s.connection && s.connection->stream) s.connection->stream->shutdown_write();
  SessionError e = new_session_error(SessionErrorKind::Protocol, std::move(text), false);
  // The code is set just when it could be sent to the broker; a 3.1.1 error has the text alone.
  if (s.is_v5) e.code = reason;
  co_return e;
}

}  // namespace mqtt::engine
