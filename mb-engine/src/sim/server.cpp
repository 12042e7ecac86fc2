// The simulator's tasks: listener and MBAP clients, the RTU pty, the tick and the publisher.
#include "server.hpp"

#include <asio/experimental/as_tuple.hpp>
#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <fmt/format.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "korv/crc16.hpp"
#include "korv/engine/cross_wake.hpp"
#include "korv/log.hpp"
#include "mb/engine/scheduler.hpp"
#include "mb/line_timing.hpp"
#include "sim/awake_wait.hpp"
#include "sim/client_cpu.hpp"
#include "sim/kept_read.hpp"
#include "sim/peer_unread.hpp"
#include "sim/rtu_framer.hpp"
#include "sim/serve_threads.hpp"
#include "mb/engine/recorder.hpp"
#include "mb/value.hpp"

namespace mb::engine {

using asio::experimental::as_tuple;
constexpr auto use_tuple = as_tuple(asio::use_awaitable);

void SimulatorState::raise_changed(bool on_engine_thread) {
  if (changed.exchange(true)) return;
  if (!on_engine_thread && publisher_looks.load()) return;
  const auto& notify = on_engine_thread ? notifier : notifier_from_elsewhere;
  if (notify) notify();
}

struct SimulatorRuntime {
  explicit SimulatorRuntime(asio::io_context& io) : io(io) {}
  asio::io_context& io;
  std::atomic<bool> stopped{false};  // read by the serving threads too
  std::optional<asio::ip::tcp::acceptor> acceptor;
  std::vector<std::weak_ptr<asio::ip::tcp::socket>> clients;
  std::optional<asio::posix::stream_descriptor> pty_master;
  int pty_slave = -1;
  std::filesystem::path link;
  std::uint32_t silence_us = t35_fixed_us;  // the RTU line's inter-frame gap
  std::optional<asio::steady_timer> tick_timer;
  // A TCP client that sends no request for this long is closed; KORVEL_MB_SIM_IDLE_MS (a
  // developer fixture, unset by default) sets it shorter for tests.
  std::chrono::milliseconds idle_limit{60'000};
  static constexpr std::size_t max_clients = 256;
  ~SimulatorRuntime() {
    if (pty_slave >= 0) ::close(pty_slave);
    if (!link.empty()) {
      std::error_code ec;
      std::filesystem::remove(link, ec);
    }
  }
};

namespace {

std::tm host_local_time() {
  std::time_t t = std::time(nullptr);
  std::tm out{};
  localtime_r(&t, &out);
  return out;
}

std::string trimmed(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// Handles one request under the state lock: the log entry without its bytes, and the reply
// to send (when there is one) in `out`. The entry takes the request's and the reply's bytes
// once the reply is on its way, so that copying them does not hold the reply back.
struct Served {
  std::uint32_t delay_ms = 0;
  bool replies = false;
  FrameLogEntry entry;
  std::vector<std::uint8_t> reply_bytes;  // a buffer for the entry's reply

  // The entry with the request's and the reply's bytes, in the buffers it was given.
  FrameLogEntry&& logged(std::span<const std::uint8_t> request, const std::vector<std::uint8_t>* reply) {
    entry.request.assign(request.begin(), request.end());
    if (reply) {
      reply_bytes.assign(reply->begin(), reply->end());
      entry.reply = std::move(reply_bytes);
    }
    return std::move(entry);
  }
};

std::vector<std::uint8_t> take_spare(SimulatorState& st) {
  if (st.spare_bytes.empty()) return {};
  auto out = std::move(st.spare_bytes.back());
  st.spare_bytes.pop_back();
  return out;
}

Served serve_request(SimulatorState& st, std::uint8_t unit, std::span<const std::uint8_t> pdu, bool rtu,
                     std::uint16_t tid, std::vector<std::uint8_t>& scratch, std::vector<std::uint8_t>& out) {
  std::lock_guard lock(st.lock);
  Served s;
  s.entry.request = take_spare(st);
  s.reply_bytes = take_spare(st);
  s.entry.sent_us = now_us();
  s.entry.origin = origin_simulator;
  s.entry.unit = unit;
  s.entry.function = pdu.empty() ? 0 : pdu[0];
  s.entry.seq = st.log_counter++;
  ++st.received;
  ++st.silence_counter;
  auto& dev = *st.device;
  const auto& f = dev.faults;
  s.entry.outcome = ExchangeOutcome::no_reply();
  if (f.silence_on && f.silence_every != 0 && st.silence_counter % f.silence_every == 0) return s;
  std::uint8_t effective = unit == 255 ? dev.unit() : unit;
  if (!(unit == dev.unit() || unit == 255 || effective == 0)) return s;
  dev.execute(pdu, scratch);
  if (effective == 0) {
    s.entry.outcome = ExchangeOutcome::ok();
    return s;
  }
  s.replies = true;
  out.clear();
  if (rtu) {
    out.push_back(unit);
    out.insert(out.end(), scratch.begin(), scratch.end());
    auto crc = korv::crc16_modbus(out);
    out.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    out.push_back(static_cast<std::uint8_t>(crc >> 8));
    // On a serial line the bad-CRC fault can act: the CRC is flipped on a share of replies.
    if (f.bad_crc_on && f.bad_crc_percent != 0 &&
        (f.bad_crc_percent >= 100 || xorshift64star(st.fault_rng) % 100 < f.bad_crc_percent))
      out.back() ^= 0xFF;
  } else {
    const std::uint8_t header[7] = {static_cast<std::uint8_t>(tid >> 8), static_cast<std::uint8_t>(tid & 0xFF), 0, 0,
                                    static_cast<std::uint8_t>((scratch.size() + 1) >> 8),
                                    static_cast<std::uint8_t>((scratch.size() + 1) & 0xFF), unit};
    // Sized once and copied in: GCC's overflow check misreads a range insert into the cleared buffer.
    out.resize(sizeof header + scratch.size());
    std::memcpy(out.data(), header, sizeof header);
    if (!scratch.empty()) std::memcpy(out.data() + sizeof header, scratch.data(), scratch.size());
  }
  if (!scratch.empty() && (scratch[0] & 0x80) && scratch.size() >= 2)
    s.entry.outcome = ExchangeOutcome::exception_reply(scratch[1]);
  else
    s.entry.outcome = ExchangeOutcome::ok();
  if (f.delay_on && f.delay_ms != 0 && f.delay_percent != 0 &&
      (f.delay_percent >= 100 || xorshift64star(st.fault_rng) % 100 < f.delay_percent))
    s.delay_ms = f.delay_ms;
  return s;
}

void push_request_log(SimulatorState& st, FrameLogEntry entry, bool on_engine_thread = true) {
  {
    std::lock_guard lock(st.lock);
    entry.done_us = now_us();
    if (st.request_log.size() >= frame_log_capacity) st.request_log.pop_front();
    st.request_log.push_back(std::move(entry));
  }
  st.raise_changed(on_engine_thread);
}

asio::awaitable<void> delay_for(asio::io_context& io, std::uint32_t ms) {
  if (ms == 0) co_return;
  asio::steady_timer t(io);
  t.expires_after(std::chrono::milliseconds(ms));
  co_await t.async_wait(use_tuple);
}

// The idle watch of one TCP client. An idle or half-open client would hold its place for
// ever: the watch closes it once no request has come for the idle limit since it began to
// wait for one. A client that sends and never reads would hold it too, its replies piling up
// in the sockets' buffers long before a write blocks, and so would one that takes a byte now
// and then: the watch also closes a client that has left a reply unread for the idle limit,
// whatever it took of the later ones meanwhile, or more than 64 KiB of replies unread, and one
// whose reply cannot be written within the limit. A client that reads each reply, however
// slowly it asks, is never closed for it. While a whole request is being served (its reply
// delayed, however long) the client is not idle.
//
// One timer runs for the client's life; a request only moves the watch's phase and its start,
// a reply only adds to the bytes written, and the timer, when it fires, looks at what the
// client has taken, closes it or sleeps on to the next end.
struct ClientWatch {
  enum class Phase : std::uint8_t { reading, serving, writing };
  using Clock = std::chrono::steady_clock;
  ClientWatch(asio::io_context& io, std::chrono::milliseconds limit, std::weak_ptr<asio::ip::tcp::socket> sock)
      : timer(io), limit(limit), sock(std::move(sock)) {}
  asio::steady_timer timer;
  std::chrono::milliseconds limit;
  std::weak_ptr<asio::ip::tcp::socket> sock;
  Phase phase = Phase::reading;
  Clock::time_point since{};
  bool ended = false;
  // The reply bytes written, and when they were: the end of each stretch of replies written
  // within a tenth of a second of each other, oldest first, while the client may not have
  // taken them all.
  static constexpr std::uint64_t max_unread = 64 * 1024;
  struct Stretch {
    std::uint64_t end = 0;
    Clock::time_point at{};
  };
  std::uint64_t written = 0;
  std::deque<Stretch> unread;

  void enter(Phase p) {
    phase = p;
    if (p != Phase::serving) since = Clock::now();
  }
  void wrote(std::size_t n) {
    written += n;
    const auto now = Clock::now();
    if (!unread.empty() && now - unread.back().at < std::chrono::milliseconds(100))
      unread.back().end = written;
    else
      unread.push_back({written, now});
  }
  // Whether the client has let a reply lie for the limit, or too many bytes of them: looked at
  // once the oldest reply it may not have taken has waited that long.
  bool stuck_on_replies(int fd, Clock::time_point now) {
    if (unread.empty()) return false;
    const auto left = unread_by_peer(fd);
    if (!left) return false;
    const std::uint64_t taken = written - std::min<std::uint64_t>(*left, written);
    while (!unread.empty() && unread.front().end <= taken) unread.pop_front();
    if (unread.empty()) return false;
    return *left > max_unread || now >= unread.front().at + limit;
  }
  Clock::time_point next_look(Clock::time_point now) const {
    auto at = phase == Phase::serving ? now + limit : since + limit;
    if (!unread.empty()) at = std::min(at, unread.front().at + limit);
    return at;
  }
};

void arm_client_watch(const std::shared_ptr<ClientWatch>& w, std::chrono::steady_clock::time_point at) {
  w->timer.expires_at(at);
  w->timer.async_wait([w](std::error_code ec) {
    if (ec || w->ended) return;
    auto s = w->sock.lock();
    if (!s) return;
    const auto now = std::chrono::steady_clock::now();
    const bool stuck = w->stuck_on_replies(s->native_handle(), now);
    const bool idle = w->phase != ClientWatch::Phase::serving && now >= w->since + w->limit;
    if (!stuck && !idle) return arm_client_watch(w, w->next_look(now));
    // A client stuck on its replies is reset rather than closed: an orderly close would wait
    // behind the replies it never takes, and their buffers with it. That holds for a reply
    // being written and for replies that still lie unread when the client falls silent.
    std::error_code ignored;
    if (stuck || w->phase == ClientWatch::Phase::writing || unread_by_peer(s->native_handle()).value_or(0) > 0)
      s->set_option(asio::socket_base::linger(true, 0), ignored);
    s->close(ignored);
  });
}

// The MBAP header's length field of a whole request, or 0 while the header is not whole;
// nullopt when the header is out of step.
std::optional<std::uint16_t> mbap_length(std::span<const std::uint8_t> have) {
  if (have.size() < 7) return 0;
  const std::uint16_t proto = static_cast<std::uint16_t>((have[2] << 8) | have[3]);
  const std::uint16_t len = static_cast<std::uint16_t>((have[4] << 8) | have[5]);
  if (proto != 0 || len < 2 || len > 254) return std::nullopt;
  return len;
}

// A client on a serving thread of its own (`seat`), or on the engine thread when the system
// refused every serving thread (`seat` null).
asio::awaitable<void> serve_mbap_client(std::shared_ptr<SimulatorState> st, std::shared_ptr<SimulatorRuntime> rt,
                                        std::shared_ptr<asio::ip::tcp::socket> sock, std::shared_ptr<ServeSeat> seat) {
  asio::io_context& io = seat ? seat->io() : rt->io;
  // The bytes come in as the socket has them, a request and what follows it at once; a
  // request is served once it is whole, the rest kept for the next one.
  constexpr std::size_t capacity = 4096;
  std::vector<std::uint8_t> buf(capacity), scratch, reply;
  std::size_t begin = 0, end = 0;
  scratch.reserve(260);
  reply.reserve(260);
  auto watch = std::make_shared<ClientWatch>(io, rt->idle_limit, sock);
  AwakeWait awake;
  KeptRead kept;
  struct EndWatch {
    ClientWatch& w;
    ~EndWatch() {
      w.ended = true;
      w.timer.cancel();
    }
  } end_watch{*watch};
  // A reply is written at once where the socket has room for it, and waited on only when it
  // has not.
  std::error_code nb;
  sock->non_blocking(true, nb);
  if (nb) co_return;
  watch->enter(ClientWatch::Phase::reading);
  arm_client_watch(watch, watch->since + watch->limit);
  for (bool first = true;; first = false) {
    if (!first) watch->enter(ClientWatch::Phase::reading);
    std::optional<std::uint16_t> len;
    for (;;) {
      const auto have = std::span<const std::uint8_t>(buf.data() + begin, end - begin);
      len = mbap_length(have);
      if (!len) co_return;  // out of step: the connection ends
      if (*len != 0 && have.size() >= 6u + *len) break;
      if (begin != 0) {
        std::memmove(buf.data(), buf.data() + begin, end - begin);
        end -= begin;
        begin = 0;
      }
      // A client alone on its thread is waited for awake a while before the thread sleeps.
      if (seat && seat->alone()) {
        const auto into = std::span(buf.data() + end, capacity - end);
        const auto stopped = [&rt] { return rt->stopped.load(std::memory_order_relaxed); };
        std::size_t got = 0;
        auto waited = awake.wait(sock->native_handle(), into, got, stopped);
        if (waited == AwakeWait::Result::yield) {
          co_await asio::post(io, asio::use_awaitable);
          if (rt->stopped) co_return;
          waited = awake.wait(sock->native_handle(), into, got, stopped);
        }
        if (waited == AwakeWait::Result::read) {
          if (rt->stopped) co_return;
          end += got;
          continue;
        }
      }
      // A thread kept on its client's CPU reads the next request in one blocking call.
      if (seat && seat->alone() && ClientCpu::of_this_thread().kept_on()) {
        if (kept.turn_due(std::chrono::steady_clock::now())) {
          co_await asio::post(io, asio::use_awaitable);
          if (rt->stopped) co_return;
        }
        std::size_t got = 0;
        const auto r = kept.read(sock->native_handle(), std::span(buf.data() + end, capacity - end), got);
        if (rt->stopped || r == KeptRead::Result::ended) co_return;
        if (r == KeptRead::Result::read) {
          end += got;
          continue;
        }
      }
      kept.leave(sock->native_handle());
      auto [ec, n] = co_await sock->async_read_some(asio::buffer(buf.data() + end, capacity - end), use_tuple);
      if (ec || n == 0 || rt->stopped) co_return;
      awake.through_reactor();
      end += n;
    }
    // A whole request has come (a client stalled inside one is still watched).
    watch->enter(ClientWatch::Phase::serving);
    // A crowded thread serving one client is kept on the client's CPU.
    if (seat)
      ClientCpu::of_this_thread().follow(sock->native_handle(), seat->alone(), CpuCrowding::of_this_thread(),
                                         std::chrono::steady_clock::now());
    const std::uint8_t* frame = buf.data() + begin;
    const std::uint16_t tid = static_cast<std::uint16_t>((frame[0] << 8) | frame[1]);
    const std::size_t size = 6u + *len;
    auto served = serve_request(*st, frame[6], std::span(frame + 7, size - 7), false, tid, scratch, reply);
    std::error_code ec;
    if (served.replies) {
      if (served.delay_ms != 0) {
        co_await delay_for(io, served.delay_ms);
        if (rt->stopped) co_return;
      }
      watch->enter(ClientWatch::Phase::writing);
      // Never blocking, whether or not the socket is (a kept read leaves it so).
      std::size_t sent = sock->send(asio::buffer(reply), MSG_DONTWAIT, ec);
      if (ec == asio::error::would_block || ec == asio::error::try_again) {
        sent = 0;
        ec.clear();
      }
      if (!ec && sent < reply.size()) {
        kept.leave(sock->native_handle());
        auto [e3, n3] = co_await asio::async_write(*sock, asio::buffer(reply.data() + sent, reply.size() - sent), use_tuple);
        ec = e3;
        sent += n3;
      }
      watch->wrote(sent);
    }
    // Only this task reads into the buffer, so the request's bytes are still where they were.
    push_request_log(*st, served.logged(std::span(frame, size), served.replies ? &reply : nullptr), seat == nullptr);
    if (ec) co_return;
    begin += size;
    if (begin == end) begin = end = 0;
  }
}

asio::awaitable<void> accept_clients(std::shared_ptr<SimulatorState> st, std::shared_ptr<SimulatorRuntime> rt,
                                     std::shared_ptr<ServeThreads> threads) {
  for (;;) {
    if (rt->stopped || !rt->acceptor) co_return;
    auto sock = std::make_shared<asio::ip::tcp::socket>(rt->io);
    auto [ec] = co_await rt->acceptor->async_accept(*sock, use_tuple);
    if (rt->stopped) co_return;
    if (ec) {
      co_await delay_for(rt->io, 100);
      continue;
    }
    std::error_code ignored;
    std::erase_if(rt->clients, [](auto& w) { return w.expired(); });
    if (rt->clients.size() >= SimulatorRuntime::max_clients) {
      korv::log_warn("mb_engine::sim", "a client was refused: the simulator serves its limit of clients",
                     {{"limit", std::to_string(SimulatorRuntime::max_clients)}});
      sock->close(ignored);
      continue;
    }
    sock->set_option(asio::ip::tcp::no_delay(true), ignored);
    // The client moves to its serving thread's io_context.
    auto seat = threads->place();
    if (seat) {
      const auto protocol = sock->local_endpoint(ignored).protocol();
      std::error_code moved;
      const auto fd = sock->release(moved);
      if (moved) continue;
      sock = std::make_shared<asio::ip::tcp::socket>(seat->io());
      sock->assign(protocol, fd, moved);
      if (moved) {
        ::close(fd);
        continue;
      }
    }
    rt->clients.push_back(sock);
    auto& io = seat ? seat->io() : rt->io;
    asio::co_spawn(io, serve_mbap_client(st, rt, sock, std::move(seat)), asio::detached);
  }
}

// RTU on the pty: requests framed by the line's silences, served one at a time as on a bus.
asio::awaitable<void> serve_rtu(std::shared_ptr<SimulatorState> st, std::shared_ptr<SimulatorRuntime> rt) {
  std::vector<std::uint8_t> chunk(512), scratch, reply;
  std::vector<std::vector<std::uint8_t>> frames;
  RtuFramer framer;
  asio::steady_timer silence(rt->io);
  // The silence timer ends the waiting read; a timer that fired for an earlier read is stale.
  struct Quiet {
    bool fired = false;
    std::uint64_t read = 0;
  };
  auto quiet = std::make_shared<Quiet>();
  for (;;) {
    if (rt->stopped || !rt->pty_master) co_return;
    const bool timed = framer.pending();
    quiet->fired = false;
    const std::uint64_t this_read = ++quiet->read;
    if (timed) {
      silence.expires_after(std::chrono::microseconds(rt->silence_us));
      silence.async_wait([quiet, rt, this_read](std::error_code ec) {
        if (ec || rt->stopped || !rt->pty_master || quiet->read != this_read) return;
        quiet->fired = true;
        rt->pty_master->cancel();
      });
    }
    auto [ec, n] = co_await rt->pty_master->async_read_some(asio::buffer(chunk), use_tuple);
    ++quiet->read;
    if (timed) silence.cancel();
    if (rt->stopped) co_return;
    if (n > 0) {
      framer.feed(std::span(chunk.data(), n), frames);
    } else if (ec == asio::error::operation_aborted && quiet->fired) {
      framer.silence(frames);
    } else if (ec) {
      co_await delay_for(rt->io, 100);
      continue;
    }
    for (auto& frame : frames) {
      const std::uint8_t unit = frame[0];
      auto served = serve_request(*st, unit, std::span(frame).subspan(1, frame.size() - 3), true, 0, scratch, reply);
      if (served.replies) {
        co_await delay_for(rt->io, served.delay_ms);
        if (rt->stopped) co_return;
        co_await asio::async_write(*rt->pty_master, asio::buffer(reply), use_tuple);
      }
      push_request_log(*st, served.logged(frame, served.replies ? &reply : nullptr));
    }
    frames.clear();
  }
}

asio::awaitable<void> run_generators(std::shared_ptr<SimulatorState> st, std::shared_ptr<SimulatorRuntime> rt) {
  auto next = std::chrono::steady_clock::now();
  for (;;) {
    if (rt->stopped) co_return;
    bool changed = false;
    {
      std::lock_guard lock(st->lock);
      changed = st->device->tick(host_local_time());
    }
    if (changed) st->raise_changed();
    next += std::chrono::seconds(1);
    auto now = std::chrono::steady_clock::now();
    if (next < now) next = now + std::chrono::seconds(1);  // late: no catching up
    rt->tick_timer->expires_at(next);
    co_await rt->tick_timer->async_wait(use_tuple);
  }
}

std::string endpoint_text(const asio::ip::tcp::endpoint& ep) {
  if (ep.address().is_v6()) return fmt::format("[{}]:{}", ep.address().to_string(), ep.port());
  return fmt::format("{}:{}", ep.address().to_string(), ep.port());
}

std::string slug_of(const std::string& id) {
  std::string out;
  for (char c : id) out.push_back(std::isalnum(static_cast<unsigned char>(c)) || c == '_' ? c : '-');
  return out.empty() ? "simulator" : out;
}

// Opens the pty pair, keeps the slave open and links the slave's name from the folder.
std::expected<void, TransportError> open_rtu_side(SimulatorRuntime& rt, const SimulatorStart& start) {
  int master = -1, slave = -1;
  char name[128] = {};
  if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
    const int err = errno;
    return std::unexpected(TransportError{fmt::format("virtual serial pair: {}", std::strerror(err)), std::nullopt,
                                          failure_kind_of_errno(err)});
  }
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave, F_SETFD, FD_CLOEXEC);
  termios t{};
  for (int fd : {master, slave})
    if (::tcgetattr(fd, &t) == 0) {
      ::cfmakeraw(&t);
      ::tcsetattr(fd, TCSANOW, &t);
    }
  std::error_code ec;
  std::filesystem::create_directories(start.link_folder, ec);
  auto link = start.link_folder / (slug_of(start.connection_id) + "-rtu");
  std::filesystem::remove(link, ec);
  std::filesystem::create_symlink(name, link, ec);
  if (ec) {
    ::close(master);
    ::close(slave);
    return std::unexpected(TransportError{fmt::format("{}: {}", link.string(), ec.message()), std::nullopt,
                                          failure_kind_of(ec)});
  }
  rt.pty_master.emplace(rt.io);
  rt.pty_master->assign(master, ec);
  if (ec) {
    ::close(master);
    ::close(slave);
    std::filesystem::remove(link, ec);
    rt.pty_master.reset();
    return std::unexpected(TransportError{ec.message(), std::nullopt, failure_kind_of(ec)});
  }
  rt.pty_slave = slave;
  rt.link = link;
  return {};
}

}  // namespace

std::filesystem::path simulator_link_folder() {
  if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && *r == '/') return std::filesystem::path(r) / "korvel";
  if (const char* d = std::getenv("XDG_DATA_HOME"); d && *d == '/') return std::filesystem::path(d) / "korvel";
  if (const char* h = std::getenv("HOME"); h && *h == '/') return std::filesystem::path(h) / ".local/share/korvel";
  return std::filesystem::temp_directory_path() / "korvel";
}

std::expected<std::shared_ptr<SimulatorHandle>, TransportError> start_simulator(asio::io_context& io,
                                                                               const SimulatorStart& start,
                                                                               std::function<void()> notifier) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
  std::uint64_t seed = ns > 0 ? static_cast<std::uint64_t>(ns) : 0x9E3779B97F4A7C15ull;
  std::uint64_t noise = xorshift64star(seed);
  std::uint64_t fault = xorshift64star(seed);
  if (fault == 0) fault = 0x9E3779B97F4A7C15ull;
  if (noise == 0) noise = 0x9E3779B97F4A7C15ull;

  auto st = std::make_shared<SimulatorState>();
  st->connection_id = start.connection_id;
  st->notifier = std::move(notifier);
  st->notifier_from_elsewhere = korv::cross_wake(io.get_executor(), [weak = std::weak_ptr<SimulatorState>(st)] {
    if (auto s = weak.lock(); s && s->notifier) s->notifier();
  });
  st->served_watch = start.served_watch ? start.served_watch : std::make_shared<ServedWatch>();
  st->device.emplace(start.map, start.unit, host_local_time(), noise);
  st->fault_rng = fault;
  auto rt = std::make_shared<SimulatorRuntime>(io);
  if (const char* idle = std::getenv("KORVEL_MB_SIM_IDLE_MS"); idle != nullptr && idle[0] != '\0') {
    char* end = nullptr;
    const long ms = std::strtol(idle, &end, 10);
    if (*end == '\0' && ms > 0 && ms <= 60'000) rt->idle_limit = std::chrono::milliseconds(ms);
  }

  std::string bind = trimmed(start.tcp_bind);
  if (!bind.empty()) {
    auto colon = bind.rfind(':');
    if (colon == std::string::npos) return std::unexpected(TransportError{bind + ": no port", std::nullopt});
    std::string host = bind.substr(0, colon), port = bind.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    asio::ip::tcp::resolver resolver(io);
    std::error_code ec;
    auto results = resolver.resolve(host, port, ec);
    if (ec) return std::unexpected(TransportError{ec.message(), std::nullopt, failure_kind_of(ec)});
    if (results.empty()) return std::unexpected(TransportError{"could not resolve to any addresses", std::nullopt});
    TransportError last;
    for (const auto& r : results) {
      asio::ip::tcp::acceptor a(io);
      std::error_code e;
      a.open(r.endpoint().protocol(), e);
      if (!e) a.set_option(asio::socket_base::reuse_address(true), e);
      if (!e) a.bind(r.endpoint(), e);
      if (!e) a.listen(128, e);
      if (e) {
        last = TransportError{e.message(), std::nullopt, failure_kind_of(e)};
        continue;
      }
      // The endpoint names the port actually bound, so a port 0 shows the one the system picked.
      st->tcp_endpoint = endpoint_text(a.local_endpoint(e));
      rt->acceptor.emplace(std::move(a));
      break;
    }
    if (!rt->acceptor) return std::unexpected(last);
  }
  if (start.rtu) {
    auto r = open_rtu_side(*rt, start);
    if (!r) return std::unexpected(r.error());
    st->rtu_endpoint = rt->link.string();
    rt->silence_us = inter_frame_delay_us(std::nullopt, start.line_baud);
  }
  auto threads = std::make_shared<ServeThreads>();
  if (rt->acceptor) asio::co_spawn(io, accept_clients(st, rt, threads), asio::detached);
  if (rt->pty_master) asio::co_spawn(io, serve_rtu(st, rt), asio::detached);
  rt->tick_timer.emplace(io);
  asio::co_spawn(io, run_generators(st, rt), asio::detached);
  auto handle = std::make_shared<SimulatorHandle>();
  handle->state = st;
  handle->runtime = rt;
  handle->serve_threads = std::move(threads);
  return handle;
}

void stop_simulator_handle(SimulatorHandle& h) {
  auto& rt = *h.runtime;
  rt.stopped = true;
  std::error_code ec;
  if (rt.acceptor) rt.acceptor->close(ec);
  // The serving threads end and drop their clients' tasks, which closes their sockets.
  if (h.serve_threads) h.serve_threads->stop();
  for (auto& w : rt.clients)
    if (auto s = w.lock(); s && &s->get_executor().context() == &rt.io) s->close(ec);
  rt.clients.clear();
  if (rt.pty_master) rt.pty_master->close(ec);
  if (rt.tick_timer) rt.tick_timer->cancel();
  if (rt.pty_slave >= 0) {
    ::close(rt.pty_slave);
    rt.pty_slave = -1;
  }
  if (!rt.link.empty()) {
    std::filesystem::remove(rt.link, ec);
    rt.link.clear();
  }
  {
    std::lock_guard lock(h.state->lock);
    h.state->running = false;
    h.state->rtu_endpoint.reset();
    h.state->tcp_endpoint.reset();
  }
  h.state->raise_changed();
}

SimulatorSnapshot snapshot_simulator(SimulatorState& st) {
  st.changed.store(false);
  std::lock_guard lock(st.lock);
  SimulatorSnapshot s;
  s.connection_id = st.connection_id;
  s.values = st.device->values();
  s.generators = st.device->generators();
  s.rtu_endpoint = st.rtu_endpoint;
  s.tcp_endpoint = st.tcp_endpoint;
  s.faults = st.device->faults;
  s.map = st.device->map();
  s.received = st.received;
  s.running = st.running;
  s.unit = st.device->unit();
  s.served_watch = st.served_watch;
  return s;
}

namespace {

// What one publisher pass copies out of the simulator, before the write lock.
struct SimulatorPass {
  std::deque<FrameLogEntry> taken;  // the requests served since the last pass
  SimulatorSnapshot snap;
  std::uint64_t now = 0;
  std::vector<std::optional<float>> numbers;  // each register's value for the history rings
  std::optional<std::pair<std::uint64_t, std::uint64_t>> counters;  // the recording's rows and frames
};

// Waits until the simulator signals a change and the spacing since the last pass is over;
// false once the publisher is stopped. After a pass the publisher looks for the serving
// threads' changes itself once the spacing is over, and only when none came in it do they
// signal the next one.
asio::awaitable<bool> next_pass(SimulatorState& st, PublisherControl& ctl, asio::steady_timer& pause,
                                std::chrono::steady_clock::time_point& last_pass) {
  // Passes are at least this far apart, so that a client's burst of requests makes one pass
  // for many requests, not one per request; the views draw no faster anyway.
  constexpr auto spacing = std::chrono::milliseconds(10);
  while (!ctl.pending) {
    const bool looking = st.publisher_looks.load();
    ctl.wake.expires_at(looking ? last_pass + spacing : std::chrono::steady_clock::time_point::max());
    auto [ec] = co_await ctl.wake.async_wait(use_tuple);
    if (ctl.stopped) co_return false;
    if (!looking || ec) continue;
    if (st.changed.load()) break;
    // Nothing came: the next change signals. One raised before it saw the flag cleared is
    // looked for once more here.
    st.publisher_looks.store(false);
    if (st.changed.load()) break;
  }
  if (auto next = last_pass + spacing; std::chrono::steady_clock::now() < next) {
    pause.expires_at(next);
    co_await pause.async_wait(use_tuple);
    if (ctl.stopped) co_return false;
  }
  last_pass = std::chrono::steady_clock::now();
  ctl.pending = false;
  // Before the pass clears the changed flag: a change raised after that is looked for.
  st.publisher_looks.store(true);
  co_return !ctl.stopped;
}

// Takes the served requests and copies the device's state and words; writes the requests to
// the recording when it records this simulator.
// Each register's history value as the last pass found it, with the words it came from: a
// register whose words have not moved since has the same value, and decoding a scaled value
// (through its text) is the dearest part of a pass.
struct NumberCache {
  std::shared_ptr<const DeviceMap> map;
  std::vector<std::vector<std::uint16_t>> words;
  std::vector<std::optional<float>> numbers;
  std::vector<bool> known;

  void take_numbers(const std::shared_ptr<const DeviceMap>& of, const std::vector<std::vector<std::uint16_t>>& now,
                    std::vector<std::optional<float>>& out) {
    if (map != of) {
      map = of;
      words.clear();
      numbers.clear();
      known.clear();
    }
    const auto& regs = map->registers;
    words.resize(regs.size());
    numbers.resize(regs.size());
    known.resize(regs.size(), false);
    out.resize(regs.size());
    for (std::size_t i = 0; i < regs.size(); ++i) {
      if (!known[i] || words[i] != now[i]) {
        numbers[i] = numeric_value(regs[i], now[i]);
        words[i] = now[i];
        known[i] = true;
      }
      out[i] = numbers[i];
    }
  }
};

SimulatorPass take_pass(SimulatorState& st, RecordingSlot& recording, std::vector<std::vector<std::uint16_t>>& words,
                        NumberCache& cache) {
  SimulatorPass pass;
  st.changed.store(false);
  {
    std::lock_guard lock(st.lock);
    pass.taken.swap(st.request_log);
  }
  pass.snap = snapshot_simulator(st);
  const auto& map = *pass.snap.map;
  {
    std::lock_guard lock(st.lock);
    words.resize(map.registers.size());
    for (std::size_t i = 0; i < map.registers.size(); ++i) words[i] = st.device->register_words(i);
  }
  pass.now = now_us();
  {
    std::lock_guard lock(recording.mutex);
    if (recording.recorder && recording.recorder->connection_id == st.connection_id) {
      for (auto& e : pass.taken) write_frame_lines(*recording.recorder, e);
      pass.counters = std::pair(recording.recorder->readings_rows, recording.recorder->frames_written);
    }
  }
  cache.take_numbers(pass.snap.map, words, pass.numbers);
  return pass;
}

bool same_values(const std::vector<double>& a, const std::vector<double>& b) {
  // Bit for bit, so that a NaN value that stays counts as unchanged.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](double x, double y) { return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y); });
}

// Whether the published snapshot differs from the new one in more than the count of requests.
bool snapshot_moved(const SimulatorSnapshot& was, const SimulatorSnapshot& now) {
  return was.running != now.running || was.rtu_endpoint != now.rtu_endpoint || was.tcp_endpoint != now.tcp_endpoint ||
         !(was.faults == now.faults) || was.map != now.map || was.unit != now.unit || was.generators != now.generators ||
         !same_values(was.values, now.values);
}

// Puts the pass's requests into the connection's frame log, numbered on from its count.
void append_requests(ConnectionState& c, std::deque<FrameLogEntry>& taken, std::vector<std::vector<std::uint8_t>>& let_go) {
  for (auto& e : taken) {
    ++c.frame_counter;
    if (c.frame_log.size() >= frame_log_capacity) {
      auto& oldest = c.frame_log.front();
      if (let_go.size() + 2 <= SimulatorState::max_spare_bytes) {
        let_go.push_back(std::move(oldest.request));
        if (oldest.reply) let_go.push_back(std::move(*oldest.reply));
      }
      c.frame_log.pop_front();
    }
    e.seq = c.frame_counter;
    e.origin = origin_simulator;
    c.frame_log.push_back(std::move(e));
  }
}

// Copies the words into the simulated unit's device entry. True when that shows more than the
// requests: the entry's map or status changed, or some register's words did.
bool update_device_entry(DeviceEntry& d, const SimulatorPass& pass, const std::vector<std::vector<std::uint16_t>>& words) {
  const auto& map = *pass.snap.map;
  bool moved = d.status.kind != DeviceStatus::Kind::Ok;
  // The words are the served map's: a map read again since the start (its file edited) would
  // decode them with other registers, so the entry shows the served map until the simulator
  // starts again.
  if (d.map != pass.snap.map || d.readings.size() != map.registers.size()) {
    d.map = pass.snap.map;
    d.readings.assign(map.registers.size(), std::nullopt);
    d.history.assign(map.registers.size(), {});
    moved = true;
  }
  for (std::size_t i = 0; i < words.size() && i < d.readings.size(); ++i) {
    Reading r;
    r.count = static_cast<std::uint8_t>(std::min<std::size_t>(words[i].size(), 16));
    std::copy_n(words[i].begin(), r.count, r.words.begin());
    r.time_us = pass.now;
    const auto& was = d.readings[i];
    if (!was || was->count != r.count || !std::equal(r.words.begin(), r.words.begin() + r.count, was->words.begin()))
      moved = true;
    d.readings[i] = r;
    if (pass.numbers[i] && i < d.history.size()) d.history[i].push_back(*pass.numbers[i]);
  }
  d.status.kind = DeviceStatus::Kind::Ok;
  return moved;
}

// Writes the pass into the model. True when it changed more than the served requests show.
bool apply_pass(SharedModel& m, const std::string& id, SimulatorPass& pass,
                const std::vector<std::vector<std::uint16_t>>& words, std::vector<std::vector<std::uint8_t>>& let_go) {
  bool moved = false;
  if (auto* c = find_connection_state(m.connections, id)) {
    append_requests(*c, pass.taken, let_go);
    for (auto& d : c->devices) {
      if (d.unit != pass.snap.unit) continue;
      moved = update_device_entry(d, pass, words) || moved;
      break;
    }
  }
  auto s = std::find_if(m.simulators.begin(), m.simulators.end(),
                        [&](const SimulatorSnapshot& x) { return x.connection_id == id; });
  if (s == m.simulators.end()) {
    m.simulators.push_back(pass.snap);
    moved = true;
  } else {
    moved = snapshot_moved(*s, pass.snap) || moved;
    *s = pass.snap;
  }
  // The recordings view shows the counts of the recording in progress as they grow.
  if (pass.counters && m.recording && m.recording->connection_id == id) {
    moved = moved || m.recording->readings_rows != pass.counters->first ||
            m.recording->frames_written != pass.counters->second;
    m.recording->readings_rows = pass.counters->first;
    m.recording->frames_written = pass.counters->second;
  }
  return moved;
}

asio::awaitable<void> publish_simulator(std::shared_ptr<SimulatorHandle> handle,
                                        std::shared_ptr<ModbusSharedState> shared,
                                        std::shared_ptr<RecordingSlot> recording,
                                        std::shared_ptr<PublisherControl> ctl) {
  std::vector<std::vector<std::uint16_t>> words;
  NumberCache numbers;
  std::vector<std::vector<std::uint8_t>> let_go;
  auto& st = *handle->state;
  asio::steady_timer pause(ctl->wake.get_executor());
  auto last_pass = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  while (co_await next_pass(st, *ctl, pause, last_pass)) {
    SimulatorPass pass = take_pass(st, *recording, words, numbers);
    bool moved = false;
    let_go.clear();
    shared->publish_quietly([&](SharedModel& m) { moved = apply_pass(m, st.connection_id, pass, words, let_go); });
    // The let-go buffers hold the bytes of entries no longer shown: emptied, they serve the
    // next requests.
    if (!let_go.empty()) {
      std::lock_guard lock(st.lock);
      for (auto& b : let_go) {
        if (st.spare_bytes.size() >= SimulatorState::max_spare_bytes) break;
        b.clear();
        st.spare_bytes.push_back(std::move(b));
      }
    }
    // Requests alone wake the front end only while a view draws them.
    if (st.served_watch->wakes_for_pass(moved)) shared->change.notify();
  }
}

}  // namespace

void spawn_simulator_publisher(asio::io_context& io, std::shared_ptr<SimulatorHandle> handle,
                               std::shared_ptr<ModbusSharedState> shared, std::shared_ptr<RecordingSlot> recording,
                               std::shared_ptr<PublisherControl> control) {
  asio::co_spawn(io, publish_simulator(std::move(handle), std::move(shared), std::move(recording), std::move(control)),
                 asio::detached);
}

}  // namespace mb::engine
