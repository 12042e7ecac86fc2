// Fan-out of the bench broker (mqtt-sim-serve) against mosquitto 2.0 on loopback, in one
// run: N MQTT 5 subscribers of one topic at QoS 1, one publisher of M QoS 1 messages with at
// most 100 unacknowledged, every delivery acknowledged at once. Each broker runs alone and
// single-threaded; rounds alternate mosquitto and Korvel and the medians are compared. Memory
// per client is the broker's resident growth over the N subscribers, measured after one
// warm-up client has paged in each broker's connection paths.
// Prints each broker's rate, bytes per client, lost and duplicates, then
// "fanout_ratio F memory_ratio R lost L" and ends with "ratio F". Judges nothing.
//
// mqtt_broker_fanout [--clients N] [--messages M] [--rounds K]   (defaults 1000, 200, 3)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "harness/sim_serve.hpp"
#include "korv_test/mosquitto.hpp"
#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "mqtt/decode.hpp"
#include "mqtt/encode.hpp"

using namespace mqtt;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* topic = "bench/fan";
// Thread t serves subscribers t, t+4, t+8 and so on, so a subscriber belongs to one thread and its
// buffers and counts need no lock.
constexpr int loader_threads = 4;

// The result is unwrapped without a check, so p must be a packet that can be encoded as MQTT 5.
Bytes encode(const MqttPacket& p) { return *encode_packet_bytes(p, MqttVersion::V5); }

// Returns a connected, blocking socket that the caller must close, or -1 when nothing accepts on
// the port.
int open_socket(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  // Without this, Nagle's algorithm could hold back small packets such as acknowledgements while
  // earlier data is unconfirmed, and the rate would measure that delay.
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// Repeats after partial writes. It suits blocking sockets only: on a non-blocking one a full send
// buffer would count as failure, which is why the loader threads queue their acknowledgements in
// Subscriber::out instead.
bool write_all(int fd, const Bytes& b) {
  std::size_t at = 0;
  while (at < b.size()) {
    const ssize_t n = write(fd, b.data() + at, b.size() - at);
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

// Frames out of a byte stream.
struct FrameBuffer {
  // Bytes before lo are already consumed. Views returned by next() point into this buffer and hold
  // only until compact(), fill() or an insert changes it.
  Bytes buf;
  std::size_t lo = 0;
  // The next whole frame, or an empty view.
  ByteView next() {
    const std::size_t have = buf.size() - lo;
    if (have < 2) return {};
    std::size_t len = 0, i = 1;
    int shift = 0;
    // Remaining length: seven bits per byte, lowest group first, at most four bytes. For 32 C1 02
    // the loop adds 0x41 = 65, then 2 << 7 = 256, giving len 321 and i = 2, so total is 1 + 2 +
    // 321 = 324.
    for (; i < 5 && i < have; ++i) {
      len |= static_cast<std::size_t>(buf[lo + i] & 0x7F) << shift;
      shift += 7;
      if (!(buf[lo + i] & 0x80)) break;
    }
    if (i >= have || (buf[lo + i] & 0x80)) return {};
    const std::size_t total = 1 + i + len;
    // An incomplete frame leaves lo where it was, so the next call parses the same header again
    // once more bytes have been appended.
    if (have < total) return {};
    ByteView f(buf.data() + lo, total);
    lo += total;
    return f;
  }
  void compact() {
    if (lo == 0) return;
    buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(lo));
    lo = 0;
  }
  // Makes one read, which blocks on a blocking socket, and returns false on end of stream as well
  // as on error. It compacts first, so finish with earlier views before calling it.
  bool fill(int fd) {
    compact();
    std::uint8_t tmp[65536];
    const ssize_t n = read(fd, tmp, sizeof tmp);
    if (n <= 0) return false;
    buf.insert(buf.end(), tmp, tmp + n);
    return true;
  }
};

// Blocks until one packet of the wanted type arrives.
std::optional<MqttPacket> read_packet(int fd, FrameBuffer& fb) {
  // Buffered frames are used up before the socket is read, since one read can bring several
  // packets. The first whole frame is returned whatever its type, so callers check the variant;
  // nullopt means a closed connection, a read error or a frame that does not decode.
  for (;;) {
    if (auto f = fb.next(); !f.empty()) {
      auto d = decode_packet(f, DecodeOptions{});
      if (!d) return std::nullopt;
      return d->packet;
    }
    if (!fb.fill(fd)) return std::nullopt;
  }
}

// Used by the main thread during connection set-up, then by one loader thread until the join, then
// by the main thread again for the tally.
struct Subscriber {
  int fd = -1;
  FrameBuffer in;
  Bytes out;  // unsent acknowledgements
  // Indexed by message number: how often that message reached this subscriber. 0 means lost, and
  // anything above 1 adds duplicates.
  std::vector<std::uint16_t> counts;
};

// The kernel gives VmRSS in kB: for "VmRSS:  5120 kB" stoull skips the blanks, stops after 5120,
// and the result is 5,242,880. Returns 0 when the process or the line is not found.
std::uint64_t rss_bytes(pid_t pid) {
  std::ifstream f(fmt::format("/proc/{}/status", pid));
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  return 0;
}

struct Result {
  double rate = 0;
  double bytes_per_client = 0;
  std::uint64_t lost = 0;
  std::uint64_t duplicates = 0;
  bool ok = false;
};

// One client that connects and subscribes to a topic nobody publishes and stays connected:
// the code and the first allocations of a broker's connection, CONNECT and SUBSCRIBE paths are
// paged in before the memory baseline, so the per-client figure is what each further client
// costs. The socket, or -1 when the broker did not answer.
int warm_up(int port) {
  const int fd = open_socket(port);
  if (fd < 0) return -1;
  FrameBuffer in;
  Connect c;
  c.clean_start = true;
  c.keep_alive = 60;
  c.client_id = "fan-warm-up";
  write_all(fd, encode(MqttPacket(c)));
  auto ack = read_packet(fd, in);
  if (!ack || !std::holds_alternative<ConnAck>(*ack)) {
    close(fd);
    return -1;
  }
  Subscribe sub;
  sub.pid = 1;
  SubOptions o;
  o.qos = QoS::AtLeastOnce;
  sub.filters = {{"bench/warm-up", o}};
  write_all(fd, encode(MqttPacket(sub)));
  auto granted = read_packet(fd, in);
  if (!granted || !std::holds_alternative<SubAck>(*granted)) {
    close(fd);
    return -1;
  }
  return fd;
}

Result run_once(int port, pid_t broker_pid, int n, int m) {
  Result r;
  const int warm = warm_up(port);
  if (warm < 0) return r;
  // Holds the warm-up client open through both memory readings, so its own cost cancels out, and
  // closes it on whichever return is taken.
  const struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } warm_closer{warm};
  std::this_thread::sleep_for(100ms);
  const std::uint64_t rss_before = rss_bytes(broker_pid);
  std::vector<std::unique_ptr<Subscriber>> subs;
  subs.reserve(static_cast<std::size_t>(n));
  // Works in groups of 100: all CONNECTs of a group go out first, then each CONNACK is awaited and
  // answered with a SUBSCRIBE, then the SUBACKs are collected. This bounds the handshakes pending
  // at once; 250 clients make groups of 100, 100 and 50.
  for (int batch = 0; batch < n; batch += 100) {
    const int upto = std::min(n, batch + 100);
    for (int i = batch; i < upto; ++i) {
      auto s = std::make_unique<Subscriber>();
      s->fd = open_socket(port);
      if (s->fd < 0) return r;
      s->counts.assign(static_cast<std::size_t>(m), 0);
      Connect c;
      c.clean_start = true;
      c.keep_alive = 60;
      c.client_id = fmt::format("fan-{}", i);
      // Lets the broker have at most 100 unacknowledged QoS 1 messages under way to this client,
      // the same figure as max_inflight_messages in the mosquitto configuration.
      c.props.push_back(MqttProperty::integer(PropertyKind::ReceiveMaximum, 100));
      write_all(s->fd, encode(MqttPacket(c)));
      subs.push_back(std::move(s));
    }
    for (int i = batch; i < upto; ++i) {
      auto& s = *subs[static_cast<std::size_t>(i)];
      auto ack = read_packet(s.fd, s.in);
      if (!ack || !std::holds_alternative<ConnAck>(*ack)) return r;
      Subscribe sub;
      sub.pid = 1;
      SubOptions o;
      o.qos = QoS::AtLeastOnce;
      sub.filters = {{topic, o}};
      write_all(s.fd, encode(MqttPacket(sub)));
    }
    for (int i = batch; i < upto; ++i) {
      auto& s = *subs[static_cast<std::size_t>(i)];
      auto ack = read_packet(s.fd, s.in);
      if (!ack || !std::holds_alternative<SubAck>(*ack)) return r;
    }
  }
  std::this_thread::sleep_for(500ms);
  const std::uint64_t rss_after = rss_bytes(broker_pid);
  // The comparison comes first because the subtraction is unsigned and would wrap if the broker
  // had shrunk. Growth of 20,480,000 bytes over 1,000 clients gives 20,480.
  r.bytes_per_client = rss_after > rss_before ? static_cast<double>(rss_after - rss_before) / n : 0;

  const std::uint64_t expected = static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(m);
  // Counts every decoded PUBLISH, duplicates included, and only decides when to stop waiting; the
  // result comes from the per-message counts.
  std::atomic<std::uint64_t> delivered{0};
  std::atomic<bool> stop{false};
  // One slot per thread, written by that thread alone and read after the join.
  std::vector<Clock::time_point> last(loader_threads, Clock::time_point{});
  std::vector<std::thread> loaders;
  for (int t = 0; t < loader_threads; ++t) {
    // t is captured by value because the loop changes it while threads start; the rest is captured
    // by reference and outlives the threads, which are joined below.
    loaders.emplace_back([&, t] {
      const int ep = epoll_create1(EPOLL_CLOEXEC);
      for (std::size_t i = static_cast<std::size_t>(t); i < subs.size(); i += loader_threads) {
        // Set only now, because the handshake above relies on blocking reads while the drain loop
        // below needs read to fail once the socket is empty.
        fcntl(subs[i]->fd, F_SETFL, fcntl(subs[i]->fd, F_GETFL) | O_NONBLOCK);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.ptr = subs[i].get();
        epoll_ctl(ep, EPOLL_CTL_ADD, subs[i]->fd, &ev);
      }
      epoll_event events[64];
      while (!stop.load(std::memory_order_relaxed)) {
        // The 50 ms timeout lets an idle thread notice stop and retry unsent acknowledgements.
        const int k = epoll_wait(ep, events, 64, 50);
        for (int e = 0; e < k; ++e) {
          auto& s = *static_cast<Subscriber*>(events[e].data.ptr);
          for (;;) {
            s.in.compact();
            std::uint8_t tmp[16384];
            const ssize_t got = read(s.fd, tmp, sizeof tmp);
            if (got <= 0) break;
            s.in.buf.insert(s.in.buf.end(), tmp, tmp + got);
          }
          std::uint64_t here = 0;
          for (auto f = s.in.next(); !f.empty(); f = s.in.next()) {
            // The upper four bits of the first byte are the packet type, 3 for PUBLISH: a QoS 1
            // PUBLISH starts with 0x32.
            if ((f[0] >> 4) != 3) continue;
            auto d = decode_packet(f, DecodeOptions{});
            if (!d) continue;
            const auto& p = std::get<Publish>(d->packet);
            if (p.payload.size() >= 4) {
              // Rebuilds the big-endian number the publisher put in the payload: 00 00 01 2C gives
              // 256 + 44 = 300.
              const std::uint32_t num = (std::uint32_t(p.payload[0]) << 24) | (std::uint32_t(p.payload[1]) << 16) |
                                        (std::uint32_t(p.payload[2]) << 8) | p.payload[3];
              if (num < s.counts.size()) ++s.counts[num];
            }
            if (p.qos == QoS::AtLeastOnce) {
              PubAck a;
              a.pid = p.pid;
              const Bytes ab = encode(MqttPacket(a));
              s.out.insert(s.out.end(), ab.begin(), ab.end());
            }
            ++here;
          }
          if (!s.out.empty()) {
            // Loopback takes a few bytes of acknowledgements at once; what stays is retried.
            const ssize_t w = write(s.fd, s.out.data(), s.out.size());
            // A write may stop in the middle of a PUBACK; removing exactly the bytes sent keeps
            // the rest of the stream aligned.
            if (w > 0) s.out.erase(s.out.begin(), s.out.begin() + w);
          }
          if (here) {
            last[static_cast<std::size_t>(t)] = Clock::now();
            delivered.fetch_add(here, std::memory_order_relaxed);
          }
        }
        // Only EPOLLIN is registered, so no event reports that a socket can take data again. This
        // sweep retries leftover acknowledgements after every wait; otherwise a broker whose
        // window is full could wait for them indefinitely.
        for (std::size_t i = static_cast<std::size_t>(t); i < subs.size(); i += loader_threads) {
          auto& s = *subs[i];
          if (!s.out.empty()) {
            const ssize_t w = write(s.fd, s.out.data(), s.out.size());
            if (w > 0) s.out.erase(s.out.begin(), s.out.begin() + w);
          }
        }
      }
      close(ep);
    });
  }

  // The publisher: M QoS 1 messages of 64 bytes, at most 100 unacknowledged.
  const int pfd = open_socket(port);
  FrameBuffer pin;
  Connect pc;
  pc.clean_start = true;
  pc.client_id = "fan-publisher";
  write_all(pfd, encode(MqttPacket(pc)));
  // Waiting for the CONNACK here keeps the publisher's connection set-up out of the measured time.
  read_packet(pfd, pin);
  const auto t0 = Clock::now();
  int sent = 0, acked = 0;
  while (acked < m) {
    // Sliding window: the first pass sends up to 100 messages, after which each PUBACK read below
    // makes room for one more.
    while (sent < m && sent - acked < 100) {
      Publish p;
      p.topic = topic;
      p.qos = QoS::AtLeastOnce;
      // Packet identifiers run from 1 to 65535, since MQTT forbids 0: sent 65534 gives 65535 and
      // sent 65535 gives 1 again. With 100 outstanding at most, the wrap is far from any
      // identifier still in use.
      p.pid = static_cast<std::uint16_t>(sent % 65535 + 1);
      p.payload.assign(64, 'x');
      for (int b = 0; b < 4; ++b) p.payload[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(sent >> (24 - 8 * b));
      write_all(pfd, encode(MqttPacket(p)));
      ++sent;
    }
    auto a = read_packet(pfd, pin);
    if (!a) break;
    if (std::holds_alternative<PubAck>(*a)) ++acked;
  }
  // A lost message would keep delivered below expected for good, so the wait ends 60 s after the
  // publisher's loop at the latest.
  const auto give_up = Clock::now() + 60s;
  while (delivered.load() < expected && Clock::now() < give_up) std::this_thread::sleep_for(5ms);
  std::this_thread::sleep_for(200ms);  // duplicates that come late
  stop = true;
  // The counts and the last slots are plain memory; they may be read only after this join.
  for (auto& l : loaders) l.join();
  // The clock stops at the last delivery, so the polling and the wait for late duplicates do not
  // lower the rate. With no delivery the slots keep the clock's epoch, secs is negative and the
  // rate is 0.
  const auto t_last = *std::max_element(last.begin(), last.end());
  const double secs = std::chrono::duration<double>(t_last - t0).count();
  std::uint64_t received = 0;
  for (const auto& s : subs)
    for (auto c : s->counts) {
      // Counts of 1, 0 and 3 give one lost, two duplicates and four received, so two deliveries
      // enter the rate.
      if (c == 0) ++r.lost;
      if (c > 1) r.duplicates += c - 1u;
      received += c;
    }
  r.rate = secs > 0 ? static_cast<double>(received - r.duplicates) / secs : 0;
  for (const auto& s : subs) close(s->fd);
  close(pfd);
  r.ok = true;
  return r;
}

// Sorts its own copy. An even number of values yields the upper middle one: 10, 20, 30, 40 gives
// 30.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Every subscriber takes a descriptor here and another in the broker. The soft limit is set to the
// hard limit or 65,536, whichever is lower, before a broker starts, because child processes
// inherit it by default.
void raise_nofile() {
  rlimit rl{};
  getrlimit(RLIMIT_NOFILE, &rl);
  rl.rlim_cur = std::min<rlim_t>(rl.rlim_max, 65536);
  setrlimit(RLIMIT_NOFILE, &rl);
}

bool port_open(int port) {
  const int fd = open_socket(port);
  if (fd < 0) return false;
  close(fd);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int n = 1000, m = 200, rounds = 3;
  // Options are read as name and value pairs; an unknown pair is skipped, and so is a last name
  // without a value.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--clients") n = std::stoi(argv[i + 1]);
    else if (a == "--messages") m = std::stoi(argv[i + 1]);
    else if (a == "--rounds") rounds = std::stoi(argv[i + 1]);
  }
  raise_nofile();
  korv_test::TempDir dir("korvel-fanout");
  std::vector<Result> mosq, korvel;
  for (int round = 0; round < rounds; ++round) {
    {
      // The enclosing block ends this broker object's lifetime before the other broker is created.
      const int port = korv_test::free_port();
      korv_test::write_file(dir / "mosquitto.conf",
                            fmt::format("listener {} 127.0.0.1\nallow_anonymous true\npersistence false\n"
                                        "log_dest none\nsys_interval 0\nset_tcp_nodelay true\n"
                                        "max_inflight_messages 100\nmax_queued_messages 1000\nuser {}\n",
                                        port, korv_test::current_user()));
      korv_test::SpawnOptions quiet;
      quiet.stderr_file = dir / "mosquitto.err";
      korv_test::Process broker({"mosquitto", "-c", (dir / "mosquitto.conf").string()}, quiet);
      if (!korv_test::wait_until([&] { return port_open(port); }, 10s)) {
        fmt::print("mosquitto did not start\n");
        return 0;
      }
      std::this_thread::sleep_for(200ms);
      mosq.push_back(run_once(port, broker.pid(), n, m));
    }
    {
      korv_test::SimServe broker({"--sys-interval-ms", "0"});
      if (!broker.ready()) {
        fmt::print("mqtt-sim-serve did not start\n");
        return 0;
      }
      std::this_thread::sleep_for(200ms);
      korvel.push_back(run_once(broker.port(), broker.pid(), n, m));
    }
  }
  // Rates and memory are reduced to medians over the rounds, while lost and duplicates are summed.
  auto summary = [](const char* name, const std::vector<Result>& rs) {
    std::vector<double> rate, mem;
    std::uint64_t lost = 0, dup = 0;
    for (const auto& r : rs) {
      rate.push_back(r.rate);
      mem.push_back(r.bytes_per_client);
      lost += r.lost;
      dup += r.duplicates;
    }
    fmt::print("{}: {:.0f} deliveries/s, {:.0f} bytes per client, lost {}, duplicates {}\n", name, median(rate),
               median(mem), lost, dup);
    return std::tuple{median(rate), median(mem), lost};
  };
  fmt::print("fan-out of {} messages to {} QoS 1 subscribers, {} rounds\n", m, n, rounds);
  auto [mrate, mmem, mlost] = summary("mosquitto", mosq);
  auto [krate, kmem, klost] = summary("korvel", korvel);
  (void)mlost;
  // The two ratios divide in opposite directions, so above 1 favours Korvel in both: 300,000
  // against 200,000 deliveries/s gives 1.50, and 10,000 against mosquitto's 20,000 bytes gives
  // 2.00. A zero divisor yields 0.
  const double fanout = mrate > 0 ? krate / mrate : 0;
  const double memory = kmem > 0 ? mmem / kmem : 0;
  // The lost figure here is Korvel's alone; mosquitto's appears in its summary line.
  fmt::print("fanout_ratio {:.2f} memory_ratio {:.2f} lost {}\n", fanout, memory, klost);
  fmt::print("ratio {:.2f}\n", fanout);
  return 0;
}
