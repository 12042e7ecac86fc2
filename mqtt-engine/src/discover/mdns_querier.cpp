// The mDNS querier on UDP sockets of ephemeral ports (never 5353, so it never competes with
// a system responder): queries at 0, 1 and 2 s, replies read as they come with a 50 ms poll.
#include "discover/mdns_querier.hpp"

#include <ifaddrs.h>
#include <net/if.h>
#include <poll.h>

#include <algorithm>
#include <asio.hpp>
#include <map>
#include <set>

#include "discover/mdns_message.hpp"
#include "korv/text/unicode.hpp"

namespace mqtt::engine {

using namespace std::chrono_literals;
using asio::ip::udp;

namespace {

// Opens one UDP socket per address family and interface, multicasts PTR questions for two service
// types and merges the replies into one State. Instances and host addresses are kept apart there,
// since their records may arrive in separate replies. open() prepares the sockets, then run()
// drives everything on the calling thread: send the round that is due, poll, drain the readable
// sockets through take(), report instances that now have an SRV and an address, and ask for
// missing records with follow_up().
constexpr auto poll_interval = 50ms;
// Offsets from the start of run(), in ascending order because run() walks them with one index.
// With a deadline 1.5 s after the start, the first two rounds go out and the third does not.
constexpr std::array<std::chrono::milliseconds, 3> query_times = {0ms, 1000ms, 2000ms};
// The order matters: service_of() takes index 1 as the secure service.
const std::array<std::string_view, 2> service_types = {"_mqtt._tcp.local", "_secure-mqtt._tcp.local"};

// What the replies have told so far of one instance. An empty srv or txt means not yet received,
// which is how follow_up() knows what to ask for.
struct Instance {
  mdns::Name name;  // instance label, service labels
  bool secure = false;
  std::optional<mdns::Srv> srv;
  std::optional<std::vector<std::string>> txt;
  // Set when the instance is handed to the caller; from then on it is neither reported again nor
  // asked about.
  bool sent = false;
};

}  // namespace

struct MdnsQuerier::State {
  // Declared before the sockets so that it is destroyed after them. It is not run: the sockets are
  // used with synchronous calls and poll().
  asio::io_context io{1};
  struct Socket {
    udp::socket socket;
    udp::endpoint group;
  };
  std::vector<Socket> sockets;
  std::vector<Instance> instances;
  // Host and address pairs without duplicates. They are not stored in an instance because an
  // address may arrive before the SRV that names its host, and several instances may share a host.
  std::vector<std::pair<mdns::Name, IpAddress>> addresses;
  std::uint16_t next_id = 0x4b52;

  void send(const mdns::Name& name, std::uint16_t type) {
    const Bytes query = mdns::build_query(next_id++, name, type);
    for (auto& s : sockets) {
      std::error_code ec;
      // A query one socket cannot send (an unreachable family) is skipped for that socket.
      s.socket.send_to(asio::buffer(query), s.group, 0, ec);
    }
  }

  // The pointer leads into the vector, so it holds only until the next push_back.
  Instance* instance_of(const mdns::Name& name) {
    for (auto& i : instances)
      if (mdns::same_name(i.name, name)) return &i;
    return nullptr;
  }

  std::optional<bool> service_of(const mdns::Name& name) {
    for (std::size_t i = 0; i < service_types.size(); ++i)
      if (mdns::same_name(name, mdns::parse_name_text(service_types[i]))) return i == 1;
    return std::nullopt;
  }

  // Merges one reply. A later SRV or TXT replaces the earlier one, while addresses add up; SRV and
  // TXT records whose instance no PTR has named are dropped.
  void take(const std::vector<mdns::Record>& records) {
    // PTR first, so that SRV and TXT of the same reply find their instance.
    for (const auto& r : records) {
      if (r.type != mdns::type_ptr) continue;
      const auto secure = service_of(r.name);
      const auto* target = std::get_if<mdns::Name>(&r.data);
      // An instance name is one label longer than its service: "_mqtt._tcp.local" has 3 labels, so
      // the target needs 4. The size check also keeps the comparison below within the target's
      // labels.
      if (!secure || !target || target->size() != r.name.size() + 1) continue;
      if (!std::equal(r.name.begin(), r.name.end(), target->begin() + 1, [](const std::string& a, const std::string& b) {
            return mdns::same_name({a}, {b});
          }))
        continue;
      // A repeated PTR must not reset what is already known of the instance.
      if (!instance_of(*target)) instances.push_back(Instance{*target, *secure, std::nullopt, std::nullopt, false});
    }
    for (const auto& r : records) {
      if (r.type == mdns::type_srv) {
        if (auto* i = instance_of(r.name))
          if (const auto* srv = std::get_if<mdns::Srv>(&r.data)) i->srv = *srv;
      } else if (r.type == mdns::type_txt) {
        if (auto* i = instance_of(r.name))
          if (const auto* txt = std::get_if<mdns::Txt>(&r.data)) i->txt = txt->entries;
      } else if (r.type == mdns::type_a || r.type == mdns::type_aaaa) {
        if (const auto* a = std::get_if<IpAddress>(&r.data)) {
          // The same address can come in through several sockets and query rounds.
          const bool known = std::any_of(addresses.begin(), addresses.end(),
                                         [&](const auto& e) { return e.second == *a && mdns::same_name(e.first, r.name); });
          if (!known) addresses.emplace_back(r.name, *a);
        }
      }
    }
  }

  std::vector<IpAddress> addresses_of(const mdns::Name& host) const {
    std::vector<IpAddress> out;
    for (const auto& [name, a] : addresses)
      if (mdns::same_name(name, host)) out.push_back(a);
    std::sort(out.begin(), out.end());
    return out;
  }

  // Addresses can only be asked for once the SRV has named the host, so an instance known by its
  // PTR alone may need two steps: SRV and TXT first, then A and AAAA.
  void follow_up() {
    for (const auto& i : instances) {
      if (i.sent) continue;
      if (!i.srv) send(i.name, mdns::type_srv);
      if (!i.txt) send(i.name, mdns::type_txt);
      if (i.srv && addresses_of(i.srv->target).empty()) {
        send(i.srv->target, mdns::type_a);
        send(i.srv->target, mdns::type_aaaa);
      }
    }
  }

  // Needs i.srv to be set; the name has at least one label because take() checked its length.
  static DiscoveredBroker broker_of(const Instance& i, std::vector<IpAddress> found) {
    DiscoveredBroker b;
    b.name = korv::text::sanitize_utf8(i.name.front());
    std::string host = mdns::name_text(i.srv->target);
    while (!host.empty() && host.back() == '.') host.pop_back();
    b.host = korv::text::sanitize_utf8(host);
    b.addresses = std::move(found);
    for (const auto& entry : i.txt.value_or(std::vector<std::string>{})) {
      // Splits at the first '=': "a=b=c" gives key "a" and value "b=c", and an entry without '='
      // becomes a key with an empty value.
      const auto eq = entry.find('=');
      std::string key = entry.substr(0, eq);
      std::string value = eq == std::string::npos ? std::string() : entry.substr(eq + 1);
      if (!korv::text::is_valid_utf8(value)) value.clear();
      b.properties.emplace_back(korv::text::sanitize_utf8(key), std::move(value));
    }
    b.port = i.srv->port;
    b.secure = i.secure;
    b.source = BrokerSource::Mdns;
    return b;
  }
};

// These members are defined here because unique_ptr can destroy a State only where the type is
// complete.
MdnsQuerier::MdnsQuerier() : state_(std::make_unique<State>()) {}
MdnsQuerier::MdnsQuerier(MdnsQuerier&&) noexcept = default;
MdnsQuerier& MdnsQuerier::operator=(MdnsQuerier&&) noexcept = default;
MdnsQuerier::~MdnsQuerier() = default;

std::expected<MdnsQuerier, std::string> MdnsQuerier::open(bool loopback_only) {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return std::unexpected(std::generic_category().message(errno));
  MdnsQuerier q;
  std::optional<std::string> first_error;
  // getifaddrs lists an interface once per address, so one with two IPv6 addresses appears twice;
  // the set keeps one socket for each family and index.
  std::set<std::pair<int, unsigned>> opened;
  bool any_interface = false;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || !(i->ifa_flags & IFF_UP) || !(i->ifa_flags & IFF_MULTICAST)) continue;
    if (loopback_only && std::string_view(i->ifa_name) != "lo") continue;
    const int family = i->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    const unsigned index = if_nametoindex(i->ifa_name);
    if (!opened.insert({family, index}).second) continue;
    any_interface = true;
    // Each setup step runs only while ec is clear, so the first failure is the one that reaches
    // the check below.
    std::error_code ec;
    udp::socket socket(q.state_->io);
    udp::endpoint group;
    if (family == AF_INET) {
      const auto* sin = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
      const asio::ip::address_v4 local(ntohl(sin->sin_addr.s_addr));
      socket.open(udp::v4(), ec);
      if (!ec) socket.bind(udp::endpoint(asio::ip::address_v4::any(), 0), ec);
      if (!ec) socket.set_option(asio::ip::multicast::outbound_interface(local), ec);
      if (!ec) socket.set_option(asio::ip::multicast::hops(255), ec);
      group = udp::endpoint(asio::ip::make_address_v4("224.0.0.251"), 5353);
    } else {
      socket.open(udp::v6(), ec);
      // Keeps this socket to IPv6, as IPv4 has sockets of its own.
      if (!ec) socket.set_option(asio::ip::v6_only(true), ec);
      if (!ec) socket.bind(udp::endpoint(asio::ip::address_v6::any(), 0), ec);
      if (!ec) socket.set_option(asio::ip::multicast::outbound_interface(index), ec);
      if (!ec) socket.set_option(asio::ip::multicast::hops(255), ec);
      auto address = asio::ip::make_address_v6("ff02::fb");
      // A link-local group exists on every link, so the scope names the interface to send on.
      address.scope_id(index);
      group = udp::endpoint(address, 5353);
    }
    // run() reads a socket until it has nothing left; a blocking socket would hang there past the
    // deadline.
    if (!ec) socket.non_blocking(true, ec);
    if (ec) {
      if (!first_error) first_error = ec.message();
      continue;
    }
    q.state_->sockets.push_back(State::Socket{std::move(socket), group});
  }
  ::freeifaddrs(list);
  if (!any_interface) return std::unexpected("no interface is up with multicast");
  if (q.state_->sockets.empty()) return std::unexpected(first_error.value_or("no interface is up with multicast"));
  return q;
}

// What was learned stays in the state, so a second run does not report an instance again.
bool MdnsQuerier::run(std::chrono::steady_clock::time_point deadline, const std::function<bool(DiscoveredBroker)>& found) {
  State& s = *state_;
  const auto start = std::chrono::steady_clock::now();
  std::size_t next_query = 0;
  std::vector<pollfd> fds;
  // fds[i] belongs to sockets[i]; the read loop relies on the shared index.
  for (auto& socket : s.sockets) fds.push_back(pollfd{socket.socket.native_handle(), POLLIN, 0});
  // One byte more than allowed makes oversized datagrams visible: 9500 bytes are cut to 9001 and
  // discarded, while exactly 9000 are parsed.
  std::array<std::uint8_t, mdns::max_reply_bytes + 1> buffer;
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return true;
    if (next_query < query_times.size() && now - start >= query_times[next_query]) {
      for (auto type : service_types) s.send(mdns::parse_name_text(type), mdns::type_ptr);
      s.follow_up();
      ++next_query;
    }
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    wait = std::min<std::chrono::milliseconds>(wait, poll_interval);
    for (auto& f : fds) f.revents = 0;
    // The cast to milliseconds rounds down, so 0.4 ms left would give 0; waiting at least 1 ms
    // keeps the loop from spinning.
    const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(std::max<std::int64_t>(wait.count(), 1)));
    if (ready <= 0) continue;
    bool learned = false;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      for (;;) {
        udp::endpoint from;
        std::error_code ec;
        const std::size_t n = s.sockets[i].socket.receive_from(asio::buffer(buffer), from, 0, ec);
        if (ec) break;
        if (n > mdns::max_reply_bytes) continue;  // more than a reply may hold
        auto records = mdns::parse_reply(ByteView(buffer.data(), n));
        if (!records) continue;
        s.take(*records);
        learned = true;
      }
    }
    if (!learned) continue;
    for (auto& inst : s.instances) {
      if (inst.sent || !inst.srv) continue;
      auto addresses = s.addresses_of(inst.srv->target);
      if (addresses.empty()) continue;
      inst.sent = true;
      if (!found(State::broker_of(inst, std::move(addresses)))) return false;
    }
    s.follow_up();
  }
}

}  // namespace mqtt::engine
