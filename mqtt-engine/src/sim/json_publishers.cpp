// The simulated JSON sensors: connect, publish on their period, reconnect after a loss.
#include "sim/json_publishers.hpp"

#include <cmath>
#include <fmt/format.h>

#include "korv/text/shortest_decimal.hpp"
#include "sim/client.hpp"
#include "sim/wait.hpp"

namespace mqtt::engine::sim {

using namespace std::chrono_literals;

// Each call advances both the message count and the generator. Publisher 1 follows a sine around
// 21.4 with a swing of 0.8, one cycle taking about 126 messages, plus noise up to 0.05. The other
// stays within 0.3 of 12.6.
double JsonPublisherModel::next_value() {
  n += 1;
  x = x * 6364136223846793005ull + 1442695040888963407ull;
  const double u = static_cast<double>(x >> 11) * 0x1p-53;
  const double value = index == 1 ? (0.8 * std::sin(n / 20) + 21.4) + (u - 0.5) * 0.1 : ((u - 0.5) * 2) * 0.3 + 12.6;
  return std::round(value * 100) / 100;
}

std::string JsonPublisherModel::next_payload() {
  const std::string v = json_number_text(next_value());
  // The literal is split after the degree sign's two bytes because a hex escape would otherwise
  // take the following C as another digit.
  if (index == 1) return "{\"t\":" + v + ",\"unit\":\"\xC2\xB0" "C\"}";
  return "{\"lpm\":" + v + "}";
}

std::string json_number_text(double v) {
  // JSON has no word for a value that is not finite: such a reading is sent as null.
  return korv::text::shortest_decimal(v, korv::text::NonFiniteWords{"null", "null", "null"});
}

std::uint64_t sim_period_ms(std::uint64_t base_ms, double scale) {
  if (!(scale >= 0.01)) scale = 0.01;  // a NaN too
  const double ms = std::max(static_cast<double>(base_ms) * scale, 20.0);
  // The cap is applied before the cast, since an infinite or oversized double cannot be converted.
  // For ordinary input, 2000 at scale 0.5 gives 1000, and 5000 at scale 0.001 is raised to 0.01
  // and gives 50.
  return ms >= 1e15 ? std::uint64_t{1'000'000'000'000'000} : static_cast<std::uint64_t>(ms);
}

asio::awaitable<void> json_publisher_task(std::shared_ptr<SimShared> sim, std::uint8_t index) {
  BrokerState& broker = *sim->broker;
  const std::string client_id = fmt::format("json-pub-{}", index);
  set_client_role(broker, client_id, "JSON publisher");
  const bool temperature = index == 1;
  const std::string topic = temperature ? "bench/sensors/temp-1" : "bench/sensors/flow";
  const std::uint64_t base_ms = temperature ? 2000 : 5000;
  const std::uint8_t qos = temperature ? 1 : 0;
  Properties props;
  if (!temperature) {
    props.push_back(MqttProperty::integer(PropertyKind::PayloadFormatIndicator, 1));
    props.push_back(MqttProperty::text(PropertyKind::ContentType, "application/json"));
  }
  JsonPublisherModel model(index);
  // Multiplying by the index gives the two publishers different pick sequences.
  ReadyOrder order(0x9e3779b97f4a7c15ull * index);
  asio::steady_timer timer(co_await asio::this_coro::executor);
  for (;;) {
    Connect c;
    c.version = temperature ? MqttVersion::V311 : MqttVersion::V5;
    c.client_id = client_id;
    c.clean_start = true;
    c.keep_alive = 60;
    auto connected = co_await sim_client_connect(std::move(c), plain_address(broker));
    if (!connected) {
      if (!co_await sleep_for(timer, 250ms)) co_return;
      continue;
    }
    // The reference stays valid for the whole pass, because the owning pointer lives until after
    // the pause at the end of the outer loop.
    SimClient& client = **connected;
    const auto period = std::chrono::milliseconds(sim_period_ms(base_ms, broker.options.interval_scale));
    auto due = SimClock::now();  // the first tick at once
    for (;;) {
      const bool tick = SimClock::now() >= due;
      const bool message = client.incoming.ready();
      // When a tick and a message are both ready, the pick decides, so neither a backlog of ticks
      // nor of messages can shut the other out.
      if (tick && (!message || order.pick(2) == 0)) {
        due += period;  // missed ticks follow back to back
        const std::string json = model.next_payload();
        if (!sim_client_publish(client, topic, Bytes(json.begin(), json.end()), qos, props)) break;
        continue;
      }
      if (message) {
        // Received messages are discarded; popping them keeps the queue short and reveals its end.
        if (!client.incoming.try_pop()) break;  // the end of the queue: the connection is gone
        continue;
      }
      WakeOn wake(timer);
      wake.watch<Publish>(client.incoming);
      if (!co_await sleep_until(timer, due)) co_return;
    }
    if (!co_await sleep_for(timer, 100ms)) co_return;
  }
}

}  // namespace mqtt::engine::sim
