// The simulated Sparkplug B edge node: its payloads and counters, and the task that connects
// it, publishes its births and data, answers rebirth requests and obeys the kill switch.
#include "sim/edge_node.hpp"

#include <array>
#include <chrono>
#include <cmath>
#include <limits>

#include "mqtt/sparkplug/encode.hpp"
#include "mqtt/sparkplug/payload.hpp"
#include "mqtt/sparkplug/value.hpp"
#include "sim/client.hpp"
#include "sim/json_publishers.hpp"
#include "sim/wait.hpp"

namespace mqtt::engine::sim {

using namespace std::chrono_literals;
using sparkplug::Metric;
using sparkplug::Payload;
using sparkplug::SparkplugMessageType;
using sparkplug::SparkplugValue;

namespace {

constexpr std::uint32_t int64_type = 4;
constexpr std::uint32_t float_type = 9;
constexpr std::uint32_t double_type = 10;
constexpr std::uint32_t boolean_type = 11;
constexpr std::uint32_t string_type = 12;
constexpr std::string_view rebirth_metric = "Node Control/Rebirth";

// A system clock set before 1970 gives 0 here, not a negative count wrapped into a huge timestamp.
std::uint64_t now_ms() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

// Advances the node's 64-bit generator, which wraps by design, and scales its top 53 bits by
// 2^-53, so the result is at least 0 and below 1. The sequence depends only on the starting state,
// so an added or removed draw shifts every later simulated value.
double draw(EdgeNodeState& node) {
  node.rng = node.rng * 6364136223846793005ull + 1442695040888963407ull;
  return static_cast<double>(node.rng >> 11) * 0x1p-53;
}

// Rounds halves away from zero (2.5 gives 3, -2.5 gives -3). The bounds are tested before the cast
// because converting an out-of-range double is undefined. The upper literal itself rounds to 2^63,
// the first double that no longer fits.
std::int64_t nearest_saturating(double x) {
  if (std::isnan(x)) return 0;
  const double r = std::round(x);
  if (r >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (r <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

// A simulated number held as its datatype holds it.
SparkplugValue simulated_value(double v, std::uint32_t datatype) {
  switch (datatype) {
    case float_type: return {static_cast<float>(std::round(v * 100) / 100)};
    case double_type: return {std::round(v * 1000) / 1000};
    case boolean_type: return {v >= 0.5};
    // Every datatype without its own case is rounded to an integer, including the tank
    // temperature's code 2.
    default: return {nearest_saturating(v)};
  }
}

// Births pass name and alias together, device data passes the alias alone, and the death payload
// passes only the name. The value is converted for the datatype here, so callers may hand in any
// matching simulated value.
Metric metric(std::optional<std::string_view> name, std::optional<std::uint64_t> alias, std::optional<std::uint64_t> at,
              std::uint32_t datatype, const SparkplugValue& value) {
  Metric m;
  if (name) m.name = std::string(*name);
  m.alias = alias;
  m.timestamp = at;
  m.datatype = datatype;
  m.value = sparkplug::metric_value_for_type(value, datatype);
  return m;
}

}  // namespace

// A metric's alias is first_alias plus its position: 16 to 18 for the pump, 32 to 34 for the tank.
// These ranges must stay apart from each other and from the node's own 1 to 3. The position of a
// device also selects its timer in edge_node_task, which has two periods, so a third entry would
// be born but send no data.
const std::vector<SimDevice>& edge_node_devices() {
  static const std::vector<SimDevice> devices = {
      {"pump-sim", 16, {{"speed", 1480.0, float_type, 12.0}, {"running", 1.0, boolean_type, 0.0}, {"current", 11.8, float_type, 0.4}}},
      {"tank-sim", 32, {{"level", 3.42, double_type, 0.05}, {"inlet_open", 1.0, boolean_type, 0.0}, {"temperature", 18.0, 2, 0.0}}},
  };
  return devices;
}

std::string edge_node_topic(const EdgeNodeState& node, SparkplugMessageType type, std::optional<std::string_view> device) {
  if (device) return sparkplug::format_sparkplug_topic(sparkplug::sparkplug_device_topic(node.group, type, node.edge_node_id, *device));
  return sparkplug::format_sparkplug_topic(sparkplug::sparkplug_node_topic(node.group, type, node.edge_node_id));
}

// Carries the same bdSeq as the births of its connection, because node.bdseq is set before the
// will is built and stays put until the next connection attempt. No seq is set on this payload.
Bytes edge_death_payload(const EdgeNodeState& node, std::uint64_t now) {
  Payload p;
  p.timestamp = now;
  p.metrics.push_back(metric("bdSeq", std::nullopt, std::nullopt, int64_type, {static_cast<std::int64_t>(node.bdseq)}));
  return sparkplug::encode_sparkplug_payload(p);
}

std::vector<EdgeMessage> edge_births(EdgeNodeState& node, std::uint64_t now) {
  std::vector<EdgeMessage> out;
  Payload nbirth;
  nbirth.timestamp = now;
  nbirth.seq = 0;
  nbirth.metrics.push_back(metric("bdSeq", 1, now, int64_type, {static_cast<std::int64_t>(node.bdseq)}));
  nbirth.metrics.push_back(metric(rebirth_metric, 2, now, boolean_type, {false}));
  nbirth.metrics.push_back(metric("Properties/Firmware", 3, now, string_type, {std::string("sim-1.0")}));
  out.push_back({edge_node_topic(node, SparkplugMessageType::NBIRTH), sparkplug::encode_sparkplug_payload(nbirth)});
  node.seq = 1;
  const auto& devices = edge_node_devices();
  for (std::size_t d = 0; d < devices.size(); ++d) {
    Payload dbirth;
    dbirth.timestamp = now;
    dbirth.seq = d + 1;
    for (std::size_t i = 0; i < devices[d].metrics.size(); ++i) {
      const SimMetricSpec& spec = devices[d].metrics[i];
      // Births report the base value without a draw, so a rebirth does not move the random
      // sequence.
      dbirth.metrics.push_back(metric(spec.name, devices[d].first_alias + i, now, spec.datatype, simulated_value(spec.base, spec.datatype)));
    }
    // Leaves the counter one past the DBIRTH just built: the two devices use 1 and 2, and the next
    // DDATA takes 3.
    node.seq = static_cast<std::uint8_t>(d + 2);
    out.push_back({edge_node_topic(node, SparkplugMessageType::DBIRTH, devices[d].name), sparkplug::encode_sparkplug_payload(dbirth)});
  }
  return out;
}

std::optional<EdgeMessage> edge_device_data(EdgeNodeState& node, std::size_t index, bool drop, std::uint64_t now) {
  const auto& devices = edge_node_devices();
  if (index >= devices.size()) return std::nullopt;
  const SimDevice& device = devices[index];
  Payload p;
  p.timestamp = now;
  for (std::size_t i = 0; i < device.metrics.size(); ++i) {
    const SimMetricSpec& spec = device.metrics[i];
    const double u = draw(node);
    SparkplugValue value;
    if (spec.datatype == boolean_type) {
      if (u >= 0.05) continue;  // each Boolean in about one message in twenty
      // A second draw is needed: u is below 0.05 on this path and would always compare as false.
      value = {draw(node) >= 0.5};
    } else {
      // Maps u to an offset from -spread up to +spread: for speed, u = 0.75 gives 1480 + 0.5 * 12
      // = 1486. A spread of 0 keeps the base.
      value = simulated_value(spec.base + (u - 0.5) * 2 * spec.spread, spec.datatype);
    }
    // The alias comes from the table position, so a skipped Boolean leaves a gap and does not
    // shift the metrics after it.
    p.metrics.push_back(metric(std::nullopt, device.first_alias + i, now, spec.datatype, value));
  }
  p.seq = node.seq;
  // The cast wraps 255 to 0.
  node.seq = static_cast<std::uint8_t>(node.seq + 1);
  ++node.ddata_count;
  // The count covers both devices and also runs while the fault is off, so losses fall on messages
  // 7, 14, 21 and so on. If message 7 held seq 9, the next one published carries 10 and the
  // receiver sees the gap.
  if (drop && node.ddata_count % 7 == 0) return std::nullopt;
  return EdgeMessage{edge_node_topic(node, SparkplugMessageType::DDATA, device.name), sparkplug::encode_sparkplug_payload(p)};
}

// Called only after a successful connect, so a failed attempt is repeated with the same bdSeq. The
// successor wraps from 255 to 0.
void edge_connection_accepted(EdgeNodeState& node, SimShared& sim) {
  sim.next_bdseq = (node.bdseq + 1) % 256;
  sim.will_bdseq = node.bdseq;
}

// An undecodable payload counts as no request. The metric must carry its name, since an alias
// alone is not resolved here, and a false or null entry does not stop the search for a later true
// one.
bool rebirth_requested(ByteView payload) {
  auto decoded = sparkplug::read_sparkplug_payload(payload);
  if (!decoded) return false;
  for (const Metric& m : decoded->metrics) {
    if (!m.name || *m.name != rebirth_metric || m.is_null || !m.value) continue;
    const auto v = sparkplug::metric_typed_value(m, boolean_type);
    if (v && v->kind() == SparkplugValue::Boolean && std::get<bool>(v->v)) return true;
  }
  return false;
}

// The NBIRTH is always the first element, and its failure alone decides the result. Results for
// the DBIRTHs are ignored.
bool publish_births(EdgeNodeState& node, SimClient& client) {
  auto births = edge_births(node, now_ms());
  if (!sim_client_publish(client, std::move(births[0].topic), std::move(births[0].payload), 0, {})) return false;
  for (std::size_t i = 1; i < births.size(); ++i)
    (void)sim_client_publish(client, std::move(births[i].topic), std::move(births[i].payload), 0, {});
  return true;
}

bool publish_device_data(EdgeNodeState& node, SimClient& client, std::size_t index, bool drop) {
  auto m = edge_device_data(node, index, drop, now_ms());
  // A message withheld by the drop fault is reported as success, otherwise the caller would take
  // it for a lost connection.
  if (!m) return true;
  return sim_client_publish(client, std::move(m->topic), std::move(m->payload), 0, {});
}

// Each pass of the outer loop is one connection attempt and, if accepted, its whole life. The node
// state sits outside that loop, so the random sequence and DDATA count carry over reconnects. The
// shared state is taken by value, which keeps it alive across every suspension.
asio::awaitable<void> edge_node_task(std::shared_ptr<SimShared> sim) {
  BrokerState& broker = *sim->broker;
  EdgeNodeState node;
  node.group = broker.options.group;
  node.edge_node_id = broker.options.edge_node;
  set_client_role(broker, node.edge_node_id, "Sparkplug edge node");
  ReadyOrder order(0x2545f4914f6cdd1dull);
  asio::steady_timer timer(co_await asio::this_coro::executor);
  // Looked up afresh for each device tick, with the lock released before anything is published.
  auto drop_fault = [&] {
    std::lock_guard lock(sim->fault_lock);
    return sim->faults.contains(static_cast<std::uint8_t>(MqttSimFault::DropSparkplugMessage));
  };
  for (;;) {
    // The node stays away while the kill switch is on, and ends when it closes.
    while (sim->kill_switch.value() || sim->kill_switch.closed()) {
      if (sim->kill_switch.closed()) co_return;
      WakeOn wake(timer);
      wake.watch(sim->kill_switch);
      if (!co_await sleep_until(timer, SimClock::time_point::max())) co_return;
    }
    // Must precede the will: the death payload, the births and edge_connection_accepted all read
    // this number.
    node.bdseq = sim->next_bdseq;
    Connect c;
    c.version = MqttVersion::V5;
    c.client_id = node.edge_node_id;
    c.clean_start = true;
    c.keep_alive = 30;
    Will will;
    will.topic = edge_node_topic(node, SparkplugMessageType::NDEATH);
    will.payload = edge_death_payload(node, now_ms());
    will.qos = QoS::AtLeastOnce;
    c.will = std::move(will);
    auto connected = co_await sim_client_connect(std::move(c), plain_address(broker));
    if (!connected) {
      if (!co_await sleep_for(timer, 200ms)) co_return;
      continue;
    }
    std::unique_ptr<SimClient> client = std::move(*connected);
    edge_connection_accepted(node, *sim);
    sim_client_subscribe(*client, edge_node_topic(node, SparkplugMessageType::NCMD));
    // Trailing slashes are trimmed so that the "/+" added below matches exactly one device level.
    std::string dcmd = edge_node_topic(node, SparkplugMessageType::DCMD);
    while (!dcmd.empty() && dcmd.back() == '/') dcmd.pop_back();
    sim_client_subscribe(*client, dcmd + "/+");
    if (!publish_births(node, *client)) continue;
    sim->online = true;
    const double scale = broker.options.interval_scale;
    const std::chrono::milliseconds periods[2] = {std::chrono::milliseconds(sim_period_ms(2000, scale)),
                                                  std::chrono::milliseconds(sim_period_ms(5000, scale))};
    // The timers' first ticks are taken by the births.
    const auto start = SimClock::now();
    // The array positions match the device table: the pump is due after the first period, the tank
    // after the second.
    SimClock::time_point due[2] = {start + periods[0], start + periods[1]};
    std::uint64_t seen_switch = sim->kill_switch.version();
    bool leave = false;
    while (!leave) {
      const auto now = SimClock::now();
      const std::array<bool, 4> ready = {now >= due[0], now >= due[1], client->incoming.ready(),
                                         sim->kill_switch.version() != seen_switch};
      std::size_t event = 4;
      // The scan starts at a picked position and wraps, so a start of 3 checks 3, 0, 1, 2. With a
      // fixed order, a steadily ready event could starve those behind it.
      const std::size_t first = order.pick(4);
      for (std::size_t k = 0; k < 4; ++k)
        if (ready[(first + k) % 4]) {
          event = (first + k) % 4;
          break;
        }
      switch (event) {
        case 0:
        case 1:
          // Advances from the planned time, not from now, so the schedule does not drift. With a
          // 2000 ms period first handled at 6100 ms, the ticks for 2000, 4000 and 6000 go out in
          // succession.
          due[event] += periods[event];
          leave = !publish_device_data(node, *client, event, drop_fault());
          break;
        case 2:
          if (auto p = client->incoming.try_pop()) {
            if (rebirth_requested(p->payload)) leave = !publish_births(node, *client);
          } else {
            leave = true;  // the connection is gone
          }
          break;
        case 3:
          // The version is noted before the value is read, so a change landing in between still
          // shows as new on the next pass.
          seen_switch = sim->kill_switch.version();
          if (sim->kill_switch.value() || sim->kill_switch.closed()) {
            // The loop must end with this reset, because its next pass would dereference the
            // client.
            client.reset();  // cut without DISCONNECT: the broker publishes the will
            leave = true;
          }
          break;
        default: {
          WakeOn wake(timer);
          wake.watch(sim->kill_switch);
          wake.watch<Publish>(client->incoming);
          if (!co_await sleep_until(timer, std::min(due[0], due[1]))) {
            sim->online = false;
            co_return;
          }
        }
      }
    }
    sim->online = false;
    if (!co_await sleep_for(timer, 100ms)) co_return;
  }
}

}  // namespace mqtt::engine::sim
