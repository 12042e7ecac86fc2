// A broker connection: TLS accept, CONNECT, the packet loop, the writer and the end.
#include "sim/broker/connection.hpp"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <asio/experimental/as_tuple.hpp>
#include <array>
#include <cerrno>
#include <cstring>

#include "mqtt/decode.hpp"
#include "mqtt/encode.hpp"
#include "sim/broker/block_pool.hpp"
#include "sim/broker/connect_rules.hpp"
#include "sim/broker/inbound.hpp"

namespace mqtt::engine::sim {

using asio::experimental::as_tuple;
using std::chrono::milliseconds;

namespace {

constexpr std::size_t max_frame = 16'777'216;
constexpr auto connect_timeout = std::chrono::seconds(10);

// Plain sockets are read into this one buffer of the engine thread; a connection keeps only
// the bytes of a frame that has not fully arrived.
thread_local std::array<std::uint8_t, 65536> scratch;
// The buffer list of a gathered write (the write keeps its own copy of the list).
thread_local std::vector<asio::const_buffer> gather;

struct Conn;

}  // namespace

// Every connection's deadline (the CONNECT's, the keep-alive's, the cut-off after a kick) on
// one timer: it waits for the earliest, and each expiry checks them all. A connection costs
// no timer of its own. The plain TCP connections' sockets are in one epoll set of the
// watchdog's, which the io_context waits on as one descriptor: a connection costs the
// io_context no per-socket state and no waiting operation. Used on the broker's thread only
// (the io_context is run by one thread).
struct ConnectionWatchdog : std::enable_shared_from_this<ConnectionWatchdog> {
  ConnectionWatchdog(asio::any_io_executor ex, std::shared_ptr<BrokerState> b)
      : timer(std::move(ex)), broker(std::move(b)) {}
  ConnectionWatchdog(const ConnectionWatchdog&) = delete;
  ConnectionWatchdog& operator=(const ConnectionWatchdog&) = delete;
  // Checks after an expiry are at least this far apart, however the deadlines are spread.
  static constexpr auto granularity = milliseconds(100);

  asio::steady_timer timer;
  // Held here for every connection, which keeps a plain pointer to the watchdog.
  std::shared_ptr<BrokerState> broker;
  // The watchdog holds itself while any connection lives: the first one added makes it,
  // the last one removed lets go of it.
  std::shared_ptr<ConnectionWatchdog> self;
  Conn* first = nullptr;  // every live connection, linked through Conn::prev and Conn::next
  std::optional<BrokerInstant> armed;

  // The epoll set, made with the first plain connection and closed with the last connection;
  // the events of one pass over it (a socket leaving the set is taken out of them).
  std::optional<asio::posix::stream_descriptor> poll;
  std::array<epoll_event, 64> batch{};
  int batch_size = 0;

  void add(Conn& c);
  void remove(Conn& c);
  // A connection's deadline may now come before the one the timer waits for.
  void consider(BrokerInstant due);
  void expire();

  // Puts the connection's socket in the set, out of it or changes what it waits for, as its
  // `reading` and `wants_out` say; false when the set cannot take it.
  bool poll_update(Conn& c);
  void poll_wait();
  // One pass over the ready sockets.
  void poll_dispatch();
  // The io_context ended with the set's wait: what each plain connection waited for is let go.
  void poll_abandon();
};

namespace {

// A connection going on: the reader's wait, a write, a TLS stream's shutdown and the TLS read
// loop each hold one. It is one pointer, so that the wait of an idle connection stays small.
class ConnHold {
 public:
  explicit ConnHold(Conn& c);
  ConnHold(const ConnHold& other) : ConnHold(*other.c_) {}
  ConnHold(ConnHold&& other) noexcept : c_(std::exchange(other.c_, nullptr)) {}
  ConnHold& operator=(const ConnHold&) = delete;
  ConnHold& operator=(ConnHold&&) = delete;
  ~ConnHold();
  Conn* operator->() const { return c_; }
  Conn& operator*() const { return *c_; }

 private:
  Conn* c_;
};

// One connection: its stream, its place on the watchdog, and the channel and kick its session
// holds, all in one allocation. While anything holds the connection it holds itself; when the
// last hold goes its stream closes and it leaves the watchdog, and the allocation lives on only
// while a session still holds the channel.
struct Conn {
  Conn(BrokerStream s, ConnectionWatchdog& w) : watchdog(&w) {
    new (&stream) BrokerStream(std::move(s));
    watchdog->add(*this);
  }
  ~Conn() { finish(); }
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;

  OutChannel out;
  // The fields up to `limit` fill the kick's last word.
  [[no_unique_address]] Kick kick;
  MqttVersion version = MqttVersion::V5;
  std::uint8_t holds = 0;
  bool kicked : 1 = false;
  bool done : 1 = false;
  bool connected : 1 = false;
  bool with_will : 1 = true;
  bool write_pending : 1 = false;
  bool writer_done : 1 = false;
  bool open : 1 = true;  // `stream` lives
  // A plain socket in the watchdog's set: it holds the connection while `reading`, and waits
  // to write while `wants_out`.
  bool reading : 1 = false;
  bool wants_out : 1 = false;
  std::uint8_t polled = 0;  // the events the set has for the socket
  // At most a keep-alive and a half (about 98 s).
  std::chrono::duration<std::uint32_t, std::milli> limit = connect_timeout;
  union {
    BrokerStream stream;
  };
  ConnectionWatchdog* watchdog;  // which lives as long as any connection
  Conn* prev = nullptr;
  Conn* next = nullptr;
  // The deadline is `limit` after the last frame (the CONNECT's time, the keep-alive limit,
  // or the cut-off once kicked, when frames no longer count); a zero limit is none.
  BrokerInstant last_frame = BrokerClock::now();
  std::unique_ptr<Bytes> buf;  // a partial frame (and, for TLS, the read buffer); none between frames
  // A plain socket's write that the socket could not take at once: the frames and how far.
  struct RawWrite {
    std::vector<Bytes> frames;
    std::size_t frame = 0, offset = 0, written = 0;
  };
  std::unique_ptr<RawWrite> raw_write;
  std::string client_id;  // the session once its CONNECT is accepted
  std::uint64_t serial = 0;
  std::shared_ptr<Conn> self;  // while anything holds the connection

  BrokerState* broker() const { return watchdog->broker.get(); }
  std::shared_ptr<OutChannel> channel() const { return {self, &self->out}; }
  std::shared_ptr<Kick> kick_handle() const { return {self, &self->kick}; }
  std::optional<BrokerInstant> deadline() const {
    if (done || limit == milliseconds::zero()) return std::nullopt;
    return last_frame + limit;
  }
  void on_kick() {
    kicked = true;
    // The writer closes once it has sent what it holds; a writer stuck on a client that
    // does not read is cut off after a second.
    last_frame = BrokerClock::now();
    limit = std::chrono::seconds(1);
    watchdog->consider(last_frame + limit);
  }

  // The last hold has gone: nothing more is read or written. The channel stays for its
  // session, which may still push (the frames are dropped).
  void finish() {
    if (!open) return;
    open = false;
    out.set_wake({});
    kick.wake = {};
    out.writer_gone();
    if (polled) {
      reading = wants_out = false;
      watchdog->poll_update(*this);
    }
    stream.~BrokerStream();
    watchdog->remove(*this);  // may end the watchdog, and with it the broker
  }
  void release() {
    if (--holds > 0) return;
    finish();
    auto last = std::move(self);  // may end this connection: nothing follows
  }

  // Closes the stream; what waits on it ends as an aborted wait or write would, later.
  void close_stream() {
    if (!stream.is_raw()) {
      stream.close();
      return;
    }
    const bool was_reading = reading;
    reading = false;
    wants_out = false;
    if (polled) watchdog->poll_update(*this);
    stream.close();
    if (was_reading) {
      asio::post(timer_executor(), [c = ConnHold(*this)] { end_session_of(*c); });
      release();  // the read's hold: the posted end holds the connection now
    }
    if (raw_write) {
      const std::size_t written = raw_write->written;
      raw_write.reset();
      complete_raw_write(false, written);
      release();  // the waiting write's hold
    }
  }
  asio::any_io_executor timer_executor() const { return watchdog->timer.get_executor(); }
  static void end_session_of(Conn& c);

  // A plain socket became ready for what it waits for.
  void on_ready(std::uint32_t events) {
    const ConnHold keep(*this);
    if (raw_write && (events & (EPOLLOUT | EPOLLERR | EPOLLHUP))) continue_raw_write();
    if (reading && (events & (EPOLLIN | EPOLLERR | EPOLLHUP))) read_raw();
  }
  void read_raw();

  // A plain socket's write: as much as the socket takes at once, the rest when it says it
  // can take more. Its end comes later, as an asynchronous write's would, so that frames
  // pushed meanwhile go out together in the next write.
  void start_raw_write(std::vector<Bytes> frames) {
    write_pending = true;
    RawWrite w{std::move(frames)};
    const int state = write_raw_some(w);
    if (state > 0) {
      raw_write = std::make_unique<RawWrite>(std::move(w));
      ++holds;  // the waiting write's
      wants_out = true;
      if (!watchdog->poll_update(*this)) {
        wants_out = false;
        const std::size_t written = raw_write->written;
        raw_write.reset();
        complete_raw_write(false, written);
        release();
      }
      return;
    }
    complete_raw_write(state == 0, w.written);
  }
  void continue_raw_write() {
    const int state = write_raw_some(*raw_write);
    if (state > 0) return;
    const std::size_t written = raw_write->written;
    raw_write.reset();
    wants_out = false;
    watchdog->poll_update(*this);
    complete_raw_write(state == 0, written);
    release();  // the waiting write's hold
  }
  // 0: all written; 1: the socket takes no more now; -1: the write failed.
  int write_raw_some(RawWrite& w) {
    const int fd = stream.raw_fd();
    if (fd < 0) return -1;
    while (w.frame < w.frames.size()) {
      std::array<iovec, 64> iov;
      std::size_t k = 0;
      for (std::size_t i = w.frame; i < w.frames.size() && k < iov.size(); ++i, ++k) {
        const std::size_t skip = i == w.frame ? w.offset : 0;
        iov[k] = {w.frames[i].data() + skip, w.frames[i].size() - skip};
      }
      msghdr msg{};
      msg.msg_iov = iov.data();
      msg.msg_iovlen = k;
      const ssize_t n = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 1 : -1;
      }
      std::size_t left = static_cast<std::size_t>(n);
      w.written += left;
      while (left > 0 && w.frame < w.frames.size()) {
        const std::size_t here = w.frames[w.frame].size() - w.offset;
        if (left < here) {
          w.offset += left;
          left = 0;
        } else {
          left -= here;
          ++w.frame;
          w.offset = 0;
        }
      }
      while (w.frame < w.frames.size() && w.frames[w.frame].size() == w.offset) {
        ++w.frame;
        w.offset = 0;
      }
    }
    return 0;
  }
  void complete_raw_write(bool ok, std::size_t written) {
    asio::post(timer_executor(), [c = ConnHold(*this), ok, written] {
      c->write_pending = false;
      c->out.written(written);
      if (ok)
        c->pump_writer();
      else
        c->stop_writer();
    });
  }

  // Starts writing whatever the channel holds, unless a write is under way.
  void pump_writer() {
    if (write_pending || writer_done) return;
    auto batch = out.take();
    if (batch.frames.empty()) {
      if (batch.closing) stop_writer();
      return;
    }
    if (stream.is_raw()) {
      start_raw_write(std::move(batch.frames));
      return;
    }
    // The frames being written live in the write's handler (moving them keeps their bytes
    // where the buffers point).
    auto frames = std::move(batch.frames);
    gather.clear();
    for (const auto& f : frames) gather.emplace_back(asio::buffer(f));
    write_pending = true;
    stream.async_write(gather, [self = ConnHold(*this), frames = std::move(frames)](std::error_code ec, std::size_t n) {
      self->write_pending = false;
      self->out.written(n);
      if (ec)
        self->stop_writer();
      else
        self->pump_writer();
    });
  }
  void stop_writer() {
    writer_done = true;
    out.writer_gone();
    stream.shutdown_write(ConnHold(*this));
    if (kicked || done) close_stream();
  }
};

ConnHold::ConnHold(Conn& c) : c_(&c) { ++c.holds; }
ConnHold::~ConnHold() {
  if (c_) c_->release();
}

}  // namespace

void ConnectionWatchdog::add(Conn& c) {
  if (!first) self = shared_from_this();
  c.next = first;
  if (first) first->prev = &c;
  first = &c;
  if (auto due = c.deadline()) consider(*due);
}

void ConnectionWatchdog::remove(Conn& c) {
  if (c.prev)
    c.prev->next = c.next;
  else
    first = c.next;
  if (c.next) c.next->prev = c.prev;
  c.prev = c.next = nullptr;
  if (!first) {
    poll.reset();  // its wait ends aborted
    auto last = std::move(self);  // may end this watchdog: nothing follows
  }
}

bool ConnectionWatchdog::poll_update(Conn& c) {
  const int fd = c.stream.raw_fd();
  if (fd < 0) return !c.reading && !c.wants_out;  // a closed socket waits for nothing
  const auto want = static_cast<std::uint8_t>((c.reading ? 1 : 0) | (c.wants_out ? 2 : 0));
  if (want == c.polled) return true;
  if (want == 0) {
    if (poll) {
      epoll_event none{};
      ::epoll_ctl(poll->native_handle(), EPOLL_CTL_DEL, fd, &none);
    }
    c.polled = 0;
    // A pass under way does not reach the connection any more.
    for (int i = 0; i < batch_size; ++i)
      if (batch[static_cast<std::size_t>(i)].data.ptr == &c) batch[static_cast<std::size_t>(i)].data.ptr = nullptr;
    return true;
  }
  if (!poll) {
    const int set = ::epoll_create1(EPOLL_CLOEXEC);
    if (set < 0) return false;
    poll.emplace(timer.get_executor(), set);
    poll_wait();
  }
  epoll_event ev{};
  ev.events = ((want & 1) ? EPOLLIN : 0u) | ((want & 2) ? EPOLLOUT : 0u);
  ev.data.ptr = &c;
  if (::epoll_ctl(poll->native_handle(), c.polled ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &ev) != 0) return false;
  c.polled = want;
  return true;
}

namespace {

// The wait on the epoll set. Destroyed without being called only when the io_context ends
// with it: then what the plain connections wait for is let go, as their own waits would be.
struct PollReady {
  std::weak_ptr<ConnectionWatchdog> w;
  bool armed = true;
  explicit PollReady(std::weak_ptr<ConnectionWatchdog> watchdog) : w(std::move(watchdog)) {}
  PollReady(PollReady&& other) noexcept : w(std::move(other.w)), armed(std::exchange(other.armed, false)) {}
  PollReady(const PollReady&) = delete;
  PollReady& operator=(const PollReady&) = delete;
  PollReady& operator=(PollReady&&) = delete;
  ~PollReady() {
    if (!armed) return;
    if (auto watchdog = w.lock()) watchdog->poll_abandon();
  }
  void operator()(std::error_code ec) {
    armed = false;
    if (ec) return;
    if (auto watchdog = w.lock()) watchdog->poll_dispatch();
  }
};

}  // namespace

void ConnectionWatchdog::poll_wait() { poll->async_wait(asio::posix::descriptor_base::wait_read, PollReady(weak_from_this())); }

void ConnectionWatchdog::poll_dispatch() {
  if (!poll) return;
  const auto keep = shared_from_this();
  const int n = ::epoll_wait(poll->native_handle(), batch.data(), static_cast<int>(batch.size()), 0);
  batch_size = n > 0 ? n : 0;
  for (int i = 0; i < batch_size; ++i) {
    const epoll_event ev = batch[static_cast<std::size_t>(i)];
    if (ev.data.ptr) static_cast<Conn*>(ev.data.ptr)->on_ready(ev.events);
  }
  batch_size = 0;
  if (!poll) return;
  // The io_context hears of the set only as it changes: while sockets were ready, look
  // again after the handlers waiting meanwhile; once none is, wait.
  if (n > 0)
    asio::post(timer.get_executor(), [ready = PollReady(weak_from_this())]() mutable { ready(std::error_code()); });
  else
    poll_wait();
}

void ConnectionWatchdog::poll_abandon() {
  const auto keep = shared_from_this();
  std::vector<ConnHold> held;
  for (Conn* c = first; c; c = c->next) held.emplace_back(*c);
  for (const auto& c : held) {
    c->polled = 0;
    c->wants_out = false;
    if (c->reading) --c->holds;
    c->reading = false;
    if (c->raw_write) {
      c->raw_write.reset();
      c->write_pending = false;
      --c->holds;
    }
  }
  poll.reset();
}

void ConnectionWatchdog::consider(BrokerInstant due) {
  if (armed && *armed <= due) return;
  armed = due;
  timer.expires_at(due);  // cancels the wait for a later instant
  timer.async_wait([w = weak_from_this()](std::error_code ec) {
    if (ec) return;
    if (auto self = w.lock()) self->expire();
  });
}

void ConnectionWatchdog::expire() {
  armed.reset();
  const auto now = BrokerClock::now();
  std::optional<BrokerInstant> next_due;
  for (Conn* c = first; c; c = c->next) {
    const auto due = c->deadline();
    if (!due) continue;
    if (now >= *due) {
      c->close_stream();  // the reader ends the session, later: the connection stays meanwhile
      continue;
    }
    if (!next_due || *due < *next_due) next_due = due;
  }
  if (next_due) consider(std::max(*next_due, now + granularity));
}

namespace {

// The length of the frame at the start of `b`: 0 while incomplete; nullopt when refused.
std::optional<std::size_t> frame_length(ByteView b) {
  if (b.size() < 2) return 0;
  std::size_t len = 0;
  for (std::size_t i = 1; i <= 4; ++i) {
    if (i >= b.size()) return 0;
    len |= static_cast<std::size_t>(b[i] & 0x7F) << (7 * (i - 1));
    if (!(b[i] & 0x80)) {
      const std::size_t total = 1 + i + len;
      if (total > max_frame) return std::nullopt;
      return total;
    }
  }
  return std::nullopt;  // a fifth length byte
}

// A CONNECT refused for its protocol version: a level the decoder does not take, or MQTT 3.1.
// "MQTT 3.1.1: ..." is a rule of the supported version, not a version refusal.
bool names_an_unsupported_version(std::string_view message) {
  if (message.find("Unsupported Protocol Version") != std::string_view::npos) return true;
  for (auto at = message.find("MQTT 3.1"); at != std::string_view::npos; at = message.find("MQTT 3.1", at + 1))
    if (message.substr(at + 8, 2) != ".1") return true;
  return false;
}

void schedule_deadline(const std::shared_ptr<BrokerState>& broker, asio::any_io_executor ex, BrokerInstant at,
                       const std::string& client_id, std::uint64_t serial) {
  auto timer = std::make_shared<asio::steady_timer>(ex, at);
  std::weak_ptr<BrokerState> weak = broker;
  timer->async_wait([timer, weak, client_id, serial](std::error_code ec) {
    if (ec) return;
    auto state = weak.lock();
    if (!state) return;
    if (auto will = session_deadline_due(*state, client_id, serial)) broker_sim_publish(*state, std::move(*will));
  });
}

// The first frame: refused, answered and closed, or accepted. False ends the connection.
bool take_connect(Conn& c, ByteView frame) {
  auto decoded = decode_packet(frame, DecodeOptions{});
  if (!decoded) {
    if (names_an_unsupported_version(decoded.error().message)) {
      ConnAck ack;
      ack.code = 0x01;
      if (auto bytes = encode_packet_bytes(MqttPacket(ack), MqttVersion::V311)) c.out.push(std::move(*bytes));
    }
    return false;
  }
  auto* connect = std::get_if<Connect>(&decoded->packet);
  if (!connect) return false;
  auto accepted = accept_connect(*c.broker(), *connect, c.channel(), c.kick_handle());
  if (!accepted.accepted) return false;
  if (accepted.discarded_will) broker_sim_publish(*c.broker(), std::move(*accepted.discarded_will));
  c.connected = true;
  c.client_id = std::move(accepted.client_id);
  c.serial = accepted.serial;
  c.version = connect->version;
  c.limit = accepted.keep_alive_limit.value_or(milliseconds::zero());
  c.last_frame = BrokerClock::now();
  if (auto due = c.deadline()) c.watchdog->consider(*due);
  return true;
}

// One whole frame; false ends the connection (`with_will` says how).
bool take_frame(Conn& c, ByteView frame) {
  if (!c.connected) return take_connect(c, frame);
  if (c.kicked) {
    c.with_will = false;
    return false;
  }
  c.last_frame = BrokerClock::now();
  DecodeOptions options;
  options.version = c.version;
  auto packet = decode_packet(frame, options);
  if (!packet) {
    if (c.version == MqttVersion::V5) send_packet(c.channel(), true, MqttPacket(Disconnect{0x81, {}}));
    return false;
  }
  const auto outcome = handle_client_packet(*c.broker(), c.client_id, c.serial, std::move(packet->packet));
  if (c.kicked) {
    c.with_will = false;
    return false;
  }
  if (outcome == PacketOutcome::Continue) return true;
  c.with_will = outcome == PacketOutcome::EndWithWill;
  return false;
}

// Every whole frame of `bytes`; the rest is kept in c.buf. False ends the connection.
bool take_bytes(Conn& c, ByteView bytes) {
  std::size_t at = 0;
  for (;;) {
    const auto len = frame_length(bytes.subspan(at));
    if (!len) return false;
    if (*len == 0 || bytes.size() - at < *len) break;
    const bool go_on = take_frame(c, bytes.subspan(at, *len));
    at += *len;
    if (!go_on) return false;
  }
  if (at == bytes.size()) {
    c.buf.reset();
    return true;
  }
  // Keep the partial frame (`bytes` may already be c.buf itself).
  if (c.buf && bytes.data() == c.buf->data()) {
    c.buf->erase(c.buf->begin(), c.buf->begin() + static_cast<std::ptrdiff_t>(at));
  } else {
    if (!c.buf) c.buf = std::make_unique<Bytes>();
    c.buf->assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
  }
  return true;
}

// The end of the session: the will, the deadlines, and the writer's last frames.
void end_session(Conn& c) {
  if (c.kicked) c.with_will = false;
  if (c.connected) {
    auto end = end_connection(*c.broker(), c.client_id, c.serial, c.with_will);
    for (const auto at : end.deadlines) schedule_deadline(c.watchdog->broker, c.timer_executor(), at, c.client_id, c.serial);
    if (end.will_now) broker_sim_publish(*c.broker(), std::move(*end.will_now));
  }
  c.done = true;
  c.out.close();
  c.pump_writer();
  // A writer that stopped earlier (a write error) left the stream open.
  if (c.writer_done) c.close_stream();
}

void Conn::end_session_of(Conn& c) { end_session(c); }

// What a plain socket has to read; its end, or a frame that ends the connection, ends the
// session and the read's hold.
void Conn::read_raw() {
  std::error_code ec;
  const std::size_t n = stream.read_now(asio::buffer(scratch), ec);
  if (ec == asio::error::would_block || ec == asio::error::try_again) return;
  bool go_on = !ec && n > 0;
  if (go_on && !buf) {
    go_on = take_bytes(*this, ByteView(scratch.data(), n));
  } else if (go_on) {
    buf->insert(buf->end(), scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(n));
    go_on = take_bytes(*this, *buf);
  }
  if (go_on || !reading) return;
  reading = false;
  watchdog->poll_update(*this);
  end_session(*this);
  release();  // the read's hold (the caller holds the connection too)
}

// TLS: reads until the connection ends.
asio::awaitable<void> tls_read_loop(ConnHold c) {
  for (;;) {
    if (!c->buf) c->buf = std::make_unique<Bytes>();
    const std::size_t have = c->buf->size();
    c->buf->resize(have + 16384);
    auto [ec, n] = co_await c->stream.read_some(asio::buffer(c->buf->data() + have, 16384));
    c->buf->resize(have + n);
    if (ec || n == 0) co_return;
    if (!take_bytes(*c, *c->buf)) co_return;
  }
}

void read_plain(const ConnHold& c);

// The wait of an idle plain connection: it holds the connection and names its allocator
// itself (a bound allocator would cost the wait a word for an empty object). The wait comes
// from the pool of its size: the thread's recycled blocks are sized for larger operations (an
// accept's), and a broker holds one such wait for every connection it has.
struct ReadReady {
  ConnHold c;
  using allocator_type = PoolAllocator<void>;
  allocator_type get_allocator() const noexcept { return {}; }
  void operator()(std::error_code wait_ec) const;
};

// Local sockets: each readiness reads what is there into the thread's buffer. Completion
// handlers hold the connection, so an idle one costs no coroutine frame.
void read_plain(const ConnHold& c) { c->stream.async_wait_readable(ReadReady{c}); }

void ReadReady::operator()(std::error_code wait_ec) const {
  if (wait_ec) {
    end_session(*c);
    return;
  }
  std::error_code ec;
  const std::size_t n = c->stream.read_now(asio::buffer(scratch), ec);
  if (ec == asio::error::would_block || ec == asio::error::try_again) {
    read_plain(c);
    return;
  }
  bool go_on = !ec && n > 0;
  if (go_on && !c->buf) {
    go_on = take_bytes(*c, ByteView(scratch.data(), n));
  } else if (go_on) {
    c->buf->insert(c->buf->end(), scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(n));
    go_on = take_bytes(*c, *c->buf);
  }
  if (go_on)
    read_plain(c);
  else
    end_session(*c);
}

}  // namespace

asio::awaitable<void> broker_client_session(std::unique_ptr<BrokerStream> stream, std::shared_ptr<BrokerState> broker) {
  auto ex = co_await asio::this_coro::executor;
  std::shared_ptr<ConnectionWatchdog> watchdog;
  {
    std::lock_guard lock(broker->lock);
    watchdog = broker->connection_watchdog.lock();
    if (!watchdog || watchdog->timer.get_executor() != ex) {
      watchdog = std::make_shared<ConnectionWatchdog>(ex, broker);
      broker->connection_watchdog = watchdog;
    }
  }
  broker.reset();
  auto made = std::allocate_shared<Conn>(PoolAllocator<Conn>(), std::move(*stream), *watchdog);
  watchdog.reset();
  stream.reset();
  made->self = made;
  const ConnHold c(*made);
  made.reset();
  // The wakes point at the connection, which clears them when it ends.
  c->out.set_wake({[](void* raw) { static_cast<Conn*>(raw)->pump_writer(); }, &*c});
  c->kick.wake = {[](void* raw) { static_cast<Conn*>(raw)->on_kick(); }, &*c};
  if (c->stream.is_raw()) {
    c->reading = true;
    ++c->holds;  // the read's
    if (!c->watchdog->poll_update(*c)) {
      c->reading = false;
      end_session(*c);
      c->release();
    }
    co_return;
  }
  if (!c->stream.is_tls()) {
    read_plain(c);
    co_return;
  }
  co_await tls_read_loop(c);
  end_session(*c);
}

asio::awaitable<void> broker_connection_task(asio::ip::tcp::socket socket, std::shared_ptr<BrokerState> broker,
                                             std::shared_ptr<asio::ssl::context> tls) {
  if (!tls) {
    co_await broker_client_session(std::make_unique<BrokerStream>(std::move(socket)), std::move(broker));
    co_return;
  }
  auto ex = co_await asio::this_coro::executor;
  auto t = std::make_unique<BrokerStream::Tls>(std::move(socket), *tls);
  auto timed_out = std::make_shared<bool>(false);
  asio::steady_timer limit(ex, connect_timeout);
  limit.async_wait([timed_out, raw = t.get()](std::error_code ec) {
    if (ec) return;
    *timed_out = true;
    std::error_code ignored;
    raw->next_layer().close(ignored);
  });
  auto [ec] = co_await t->async_handshake(asio::ssl::stream_base::server, as_tuple(asio::use_awaitable));
  limit.cancel();
  // Let the cancelled timer's handler run while the stream it names still lives.
  asio::steady_timer settle(ex, std::chrono::steady_clock::now());
  co_await settle.async_wait(as_tuple(asio::use_awaitable));
  if (ec || *timed_out) {
    std::error_code ignored;
    t->next_layer().close(ignored);
    co_return;
  }
  co_await broker_client_session(std::make_unique<BrokerStream>(std::move(t)), std::move(broker));
}

}  // namespace mqtt::engine::sim
