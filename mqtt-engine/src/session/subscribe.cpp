// Sending one wanted subscription.
#include "session/capture.hpp"
#include "session/send.hpp"
#include "session/session.hpp"

namespace mqtt::engine {

Step send_subscribe(SessionContext& s, std::size_t index) {
  if (index >= s.wanted_subscriptions.size()) co_return std::nullopt;
  const SubRequest want = s.wanted_subscriptions[index];
  const std::uint16_t id = next_packet_id(s);
  const bool ids_allowed = s.is_v5 && (!s.negotiated || s.negotiated->subscription_identifiers_available);
  Subscribe sub;
  sub.pid = id;
  if (ids_allowed && want.id) sub.props.push_back(MqttProperty::integer(PropertyKind::SubscriptionIdentifier, *want.id));
  sub.filters.push_back(SubscribeFilter{want.filter, want.opts});
  s.pending_subscribes[id] = index;
  auto number = co_await send_packet(s, MqttPacket(std::move(sub)), want.filter, std::nullopt);
  if (!number) co_return number.error();
  update_record(*s.shared, s.conn, [&](MqttSessionRecord& r) {
    if (index >= r.subscription_rows.size()) return;
    SubscriptionRow& row = r.subscription_rows[index];
    row.state = SubscriptionState::Requested;
    row.requested_ms = unix_now_ms();
    row.subscribe_number = *number;
    if (!ids_allowed) row.identifier.reset();
  });
  co_return std::nullopt;
}

}  // namespace mqtt::engine
