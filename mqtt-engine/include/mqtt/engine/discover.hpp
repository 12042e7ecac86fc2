#pragma once
// Broker discovery for the Discover dialog: TCP probes of addresses on this computer and
// multicast DNS browsing for "_mqtt._tcp" and "_secure-mqtt._tcp", answered over a channel.
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace mqtt::engine {

// An IPv4 or IPv6 address in network byte order (IPv4 in the first four bytes).
struct IpAddress {
  bool v6 = false;
  std::array<std::uint8_t, 16> bytes{};
  std::uint32_t scope = 0;  // IPv6 interface index, 0 for none
  static std::optional<IpAddress> parse(std::string_view text);
  // "127.0.0.1", "::1" (never with brackets or a scope).
  std::string text() const;
  // IPv4 before IPv6, then by the address bytes.
  auto operator<=>(const IpAddress& other) const = default;
};

// Where a broker was found, in the order the dialog lists them: mDNS answers first, then the
// probes of this computer's ports, then the simulator.
enum class BrokerSource : std::uint8_t { Mdns, ThisComputer, Simulator };

struct ProbeTarget {
  IpAddress address;
  std::uint16_t port = 0;
  BrokerSource source = BrokerSource::ThisComputer;
  bool secure = false;
};

struct DiscoveredBroker {
  std::string name;
  std::string host;
  std::vector<IpAddress> addresses;
  std::vector<std::pair<std::string, std::string>> properties;
  std::uint16_t port = 0;
  bool secure = false;
  BrokerSource source = BrokerSource::Mdns;
  // Whether `host` resolves on this computer: a name mDNS announced does not where the name
  // service asks no mDNS resolver.
  bool host_resolves = true;
  bool operator==(const DiscoveredBroker&) const = default;
};

namespace discovery {
struct Found {
  DiscoveredBroker broker;
};
struct Failed {
  std::string text;
};
struct ProbesDone {};
struct MdnsDone {};
}  // namespace discovery
using DiscoveryEvent = std::variant<discovery::Found, discovery::Failed, discovery::ProbesDone, discovery::MdnsDone>;

// An unbounded channel of discovery events; a send fails once the receiver is gone.
class DiscoveryChannel {
 public:
  bool send(DiscoveryEvent event);
  std::optional<DiscoveryEvent> try_receive();
  std::optional<DiscoveryEvent> receive_until(std::chrono::steady_clock::time_point deadline);
  void close_receiver();

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<DiscoveryEvent> events_;
  bool receiver_closed_ = false;
};

struct MqttDiscoveryRequest {
  std::vector<ProbeTarget> targets;
  std::chrono::nanoseconds time_limit = std::chrono::seconds(3);
  bool use_mdns = true;
  bool loopback_only = false;
};

// The dialog's handle on a running discovery; dropping it closes the channel.
struct MqttDiscovery {
  std::shared_ptr<DiscoveryChannel> events;
  std::vector<DiscoveredBroker> brokers;
  std::optional<std::size_t> selected;
  std::chrono::steady_clock::time_point started;
  std::chrono::nanoseconds time_limit{};

  MqttDiscovery() = default;
  MqttDiscovery(MqttDiscovery&&) = default;
  MqttDiscovery& operator=(MqttDiscovery&&) = default;
  ~MqttDiscovery() {
    if (events) events->close_receiver();
  }
};

// 127.0.0.1:1883 and 127.0.0.1:8883 (secure) on this computer and, when given, the simulator's
// address.
std::vector<ProbeTarget> default_probe_targets(std::optional<std::pair<IpAddress, std::uint16_t>> simulator = std::nullopt);

MqttDiscovery discover_brokers(MqttDiscoveryRequest request);

// One TCP connection within 300 ms; Found when it connects.
void probe_local_broker(std::shared_ptr<DiscoveryChannel> sender, ProbeTarget target);
// Every target on a thread of its own, then ProbesDone.
void run_local_probes(std::shared_ptr<DiscoveryChannel> sender, std::vector<ProbeTarget> targets);

// "mqtt://host:port", "mqtts://[::1]:8883": the host name, or the first address discovery
// resolved when there is no name or it does not resolve here.
std::string discovered_broker_url(const DiscoveredBroker& broker);
// Whether the name service of this computer resolves `host` to an address.
bool host_name_resolves(const std::string& host);
std::optional<std::string> find_name_ignore_case(const std::vector<std::pair<std::string, std::string>>& properties, std::string_view key);
// By source, then by name (bytewise).
void sort_discovered_brokers(std::vector<DiscoveredBroker>& brokers);

}  // namespace mqtt::engine
