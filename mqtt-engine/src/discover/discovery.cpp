// Discovery's start, its channel, the local probes and the texts and order of its answers.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <thread>

#include "discover/mdns_querier.hpp"
#include "korv/thread.hpp"
#include "mqtt/engine/discover.hpp"
#include "mqtt/host_port.hpp"

namespace mqtt::engine {

using namespace std::chrono_literals;

namespace {
// Looks for brokers in two ways at once: TCP connects to a few given addresses, and mDNS.
// discover_brokers starts a detached thread for each and returns at once with a handle, so results
// arrive through the one DiscoveryChannel that both threads share and keep alive by shared_ptr. A
// mutex guards the channel's queue and its closed flag, and a failed send tells a producer that
// nobody listens any more. The remaining functions turn a found broker into a URL, look up its
// properties and order the list.
constexpr auto probe_time_limit = 300ms;
}

// IPv4 is tried first and fills only the first four bytes; v6 is set before the second try, so the
// flag always matches the form that parsed. The scope is not read from the text.
std::optional<IpAddress> IpAddress::parse(std::string_view text) {
  IpAddress a;
  const std::string s(text);
  if (inet_pton(AF_INET, s.c_str(), a.bytes.data()) == 1) return a;
  a.v6 = true;
  if (inet_pton(AF_INET6, s.c_str(), a.bytes.data()) == 1) return a;
  return std::nullopt;
}

// The scope is left out, so two link-local addresses that differ only in scope give the same text.
std::string IpAddress::text() const {
  char buffer[INET6_ADDRSTRLEN] = {};
  inet_ntop(v6 ? AF_INET6 : AF_INET, bytes.data(), buffer, sizeof buffer);
  return buffer;
}

// False means the receiver has closed and the event was dropped, which a producer can take as its
// sign to stop.
bool DiscoveryChannel::send(DiscoveryEvent event) {
  {
    std::lock_guard lock(mutex_);
    if (receiver_closed_) return false;
    events_.push_back(std::move(event));
  }
  // Notified after the lock is released, so the woken receiver does not at once block on the
  // mutex.
  ready_.notify_one();
  return true;
}

std::optional<DiscoveryEvent> DiscoveryChannel::try_receive() {
  std::lock_guard lock(mutex_);
  if (events_.empty()) return std::nullopt;
  DiscoveryEvent e = std::move(events_.front());
  events_.pop_front();
  return e;
}

// Waits on the queue's content, so a spurious wakeup does not end the wait early. With a deadline
// already past, an event that is queued is still returned; nullopt means the queue was empty at
// the end.
std::optional<DiscoveryEvent> DiscoveryChannel::receive_until(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  ready_.wait_until(lock, deadline, [&] { return !events_.empty(); });
  if (events_.empty()) return std::nullopt;
  DiscoveryEvent e = std::move(events_.front());
  events_.pop_front();
  return e;
}

// The flag and the clearing share one lock, so no sender can slip an event in after the queue is
// emptied.
void DiscoveryChannel::close_receiver() {
  std::lock_guard lock(mutex_);
  receiver_closed_ = true;
  events_.clear();
}

// With a simulator at port 40123 the list has three targets: local 1883, local 8883 marked secure,
// and 40123 marked not secure.
std::vector<ProbeTarget> default_probe_targets(std::optional<std::pair<IpAddress, std::uint16_t>> simulator) {
  const IpAddress local = *IpAddress::parse("127.0.0.1");
  std::vector<ProbeTarget> targets = {{local, 1883, BrokerSource::ThisComputer, false},
                                      {local, 8883, BrokerSource::ThisComputer, true}};
  if (simulator) targets.push_back({simulator->first, simulator->second, BrokerSource::Simulator, false});
  return targets;
}

// A completed TCP connect is all that counts as found: no MQTT or TLS bytes are exchanged.
// Failures of any kind are silent, and the socket is closed before the result is sent.
void probe_local_broker(std::shared_ptr<DiscoveryChannel> sender, ProbeTarget target) {
  const int family = target.address.v6 ? AF_INET6 : AF_INET;
  const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  sockaddr_storage storage{};
  socklen_t length = 0;
  if (target.address.v6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(target.port);
    a->sin6_scope_id = target.address.scope;
    std::copy(target.address.bytes.begin(), target.address.bytes.end(), a->sin6_addr.s6_addr);
    length = sizeof(sockaddr_in6);
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&storage);
    a->sin_family = AF_INET;
    a->sin_port = htons(target.port);
    std::copy(target.address.bytes.begin(), target.address.bytes.begin() + 4, reinterpret_cast<std::uint8_t*>(&a->sin_addr));
    length = sizeof(sockaddr_in);
  }
  bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&storage), length) == 0;
  // A non-blocking connect usually reports EINPROGRESS; any other error means at once that there
  // is no broker.
  if (!connected && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    const auto deadline = std::chrono::steady_clock::now() + probe_time_limit;
    for (;;) {
      // Computed anew on each pass, so signals that interrupt poll cannot stretch the total wait
      // past the limit. Less than a whole millisecond left rounds down to 0 and ends it.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) break;
      const int n = ::poll(&p, 1, static_cast<int>(left));
      if (n < 0 && errno == EINTR) continue;
      if (n == 1) {
        // The socket also turns writable when the connect is refused, so SO_ERROR has to tell
        // success from failure.
        int error = 0;
        socklen_t size = sizeof error;
        connected = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
      }
      break;
    }
  }
  ::close(fd);
  if (!connected) return;
  DiscoveredBroker b;
  b.name = target.address.text();
  b.addresses = {target.address};
  b.port = target.port;
  // Port 8883 counts as secure even if the target did not say so, which later gives the URL its
  // mqtts scheme.
  b.secure = target.secure || target.port == 8883;
  b.source = target.source;
  (void)sender->send(discovery::Found{std::move(b)});
}

// One thread per target, so a target that runs into its time limit does not delay the others.
void run_local_probes(std::shared_ptr<DiscoveryChannel> sender, std::vector<ProbeTarget> targets) {
  std::vector<std::thread> probes;
  for (const auto& target : targets) {
    try {
      probes.emplace_back([sender, target] {
        // An exception leaving a thread's function would end the whole process, so it stops here
        // and costs only this target.
        try {
          probe_local_broker(sender, target);
        } catch (...) {
        }
      });
    } catch (...) {
      // A probe that cannot be started skips its target.
    }
  }
  // Joining first puts ProbesDone after every Found of these probes.
  for (auto& t : probes) t.join();
  (void)sender->send(discovery::ProbesDone{});
}

// Failures to start are reported as events and not to the caller: whichever half cannot run still
// gets its Done event, so a reader waiting for both is not left hanging.
MqttDiscovery discover_brokers(MqttDiscoveryRequest request) {
  MqttDiscovery handle;
  handle.events = std::make_shared<DiscoveryChannel>();
  handle.started = std::chrono::steady_clock::now();
  handle.time_limit = request.time_limit;
  auto sender = handle.events;
  auto probes = korv::spawn_thread("mqtt-probe", [sender, targets = request.targets]() mutable {
    try {
      run_local_probes(sender, std::move(targets));
    } catch (...) {
      (void)sender->send(discovery::ProbesDone{});
    }
  });
  if (probes)
    probes->detach();
  else
    (void)sender->send(discovery::ProbesDone{});
  if (!request.use_mdns) {
    (void)sender->send(discovery::MdnsDone{});
    return handle;
  }
  // Opened on the caller's thread, before the mDNS thread exists, so an error here needs no thread
  // to report it.
  auto querier = MdnsQuerier::open(request.loopback_only);
  if (!querier) {
    (void)sender->send(discovery::Failed{"mDNS: " + querier.error()});
    (void)sender->send(discovery::MdnsDone{});
    return handle;
  }
  // Counted from the handle's start time, so the time spent opening the querier comes out of the
  // limit.
  const auto deadline = handle.started + request.time_limit;
  auto mdns = korv::spawn_thread("mqtt-mdns", [sender, q = std::make_shared<MdnsQuerier>(std::move(*querier)), deadline] {
    try {
      const auto found = [&](DiscoveredBroker b) {
        // Asked here, off the window's thread: a name service may take its time.
        if (!b.host.empty()) b.host_resolves = host_name_resolves(b.host);
        // The result goes back to the querier: false once the receiver has closed.
        return sender->send(discovery::Found{std::move(b)});
      };
      if (q->run(deadline, found))
        (void)sender->send(discovery::MdnsDone{});
    } catch (const std::exception& e) {
      if (sender->send(discovery::Failed{fmt::format("mDNS: {}", e.what())})) (void)sender->send(discovery::MdnsDone{});
    }
  });
  if (mdns) {
    mdns->detach();
  } else {
    (void)sender->send(discovery::Failed{"mDNS: " + mdns.error().message()});
    (void)sender->send(discovery::MdnsDone{});
  }
  return handle;
}

// Blocks for as long as the name service takes. Only success matters, so the addresses found are
// freed unused.
bool host_name_resolves(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (found) ::freeaddrinfo(found);
  return rc == 0;
}

std::string discovered_broker_url(const DiscoveredBroker& b) {
  std::string host = b.host;
  if ((host.empty() || !b.host_resolves) && !b.addresses.empty()) host = b.addresses[0].text();
  return fmt::format("{}://{}", b.secure ? "mqtts" : "mqtt", mqtt::host_port_text(host, b.port));
}

// Folds ASCII letters only, and the first match wins. The sizes are compared first because
// std::equal gets no end for the key and would read past a shorter one.
std::optional<std::string> find_name_ignore_case(const std::vector<std::pair<std::string, std::string>>& properties, std::string_view key) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (const auto& [k, v] : properties)
    if (k.size() == key.size() && std::equal(k.begin(), k.end(), key.begin(), [&](char a, char b) { return lower(a) == lower(b); }))
      return v;
  return std::nullopt;
}

// Groups by source in the enum's order, then by name; the stable sort keeps brokers equal in both
// in the order they came. Comparing as unsigned char puts UTF-8 bytes above 127 after ASCII on
// every platform.
void sort_discovered_brokers(std::vector<DiscoveredBroker>& brokers) {
  if (brokers.size() < 2) return;
  std::stable_sort(brokers.begin(), brokers.end(), [](const DiscoveredBroker& a, const DiscoveredBroker& b) {
    if (a.source != b.source) return a.source < b.source;
    return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                        [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
  });
}

}  // namespace mqtt::engine
