// Transactions over a link: MBAP and RTU framing, deadlines, echo, garbage, quiet periods,
// and the accounting of each transaction in the frame log, the timeline and the recording.
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fmt/format.h>
#include <asio/experimental/as_tuple.hpp>

#include "mb/frame.hpp"
#include "task.hpp"

namespace mb::engine {

using asio::experimental::as_tuple;
constexpr auto use_tuple = as_tuple(asio::use_awaitable);

std::chrono::steady_clock::time_point instant_of(std::uint64_t us) {
  static const auto base = std::chrono::steady_clock::now() - std::chrono::microseconds(now_us());
  return base + std::chrono::microseconds(us);
}

timespec monotonic_at(std::uint64_t us) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(instant_of(us).time_since_epoch()).count();
  return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

namespace {

// The socket or the serial port; the tunnel answers for itself.
template <class F>
decltype(auto) visit_asio(std::variant<asio::ip::tcp::socket, asio::serial_port, SshTunnel>& v, F&& f) {
  if (auto* sock = std::get_if<asio::ip::tcp::socket>(&v)) return f(*sock);
  return f(std::get<asio::serial_port>(v));
}

}  // namespace

asio::awaitable<std::tuple<std::error_code, std::size_t>> ByteStream::read_some(asio::mutable_buffer buf) {
  if (auto* t = std::get_if<SshTunnel>(&s_)) co_return co_await tunnel_read_some(**t, buf);
  auto r = co_await visit_asio(s_, [&](auto& s) { return s.async_read_some(buf, use_tuple); });
  co_return std::tuple<std::error_code, std::size_t>(std::get<0>(r), std::get<1>(r));
}

std::error_code ByteStream::write_ready(asio::const_buffer& buf) {
  // A request fits the socket's send buffer nearly always: written at once, the task goes on
  // without a trip through the scheduler. What does not fit goes the asynchronous way.
  auto* sock = std::get_if<asio::ip::tcp::socket>(&s_);
  if (!sock) return {};
  std::error_code ec;
  if (!sock->non_blocking()) sock->non_blocking(true, ec);
  if (ec) return {};
  std::size_t n = sock->write_some(buf, ec);
  if (ec && ec != asio::error::would_block && ec != asio::error::try_again) return ec;
  buf += ec ? 0 : n;
  return {};
}

asio::awaitable<std::error_code> ByteStream::write_all(asio::const_buffer buf) {
  if (auto* t = std::get_if<SshTunnel>(&s_)) co_return co_await tunnel_write_all(**t, buf);
  if (auto ec = write_ready(buf)) co_return ec;
  if (buf.size() == 0) co_return std::error_code{};
  auto r = co_await visit_asio(s_, [&](auto& s) { return asio::async_write(s, buf, use_tuple); });
  auto ec = std::get<0>(r);
  if (!ec && std::get<1>(r) != buf.size()) ec = asio::error::broken_pipe;
  co_return ec;
}

std::size_t ByteStream::available() {
  if (auto* t = std::get_if<SshTunnel>(&s_)) return tunnel_available(**t);
  int fd = visit_asio(s_, [](auto& s) { return static_cast<int>(s.native_handle()); });
  int n = 0;
  if (::ioctl(fd, FIONREAD, &n) != 0 || n < 0) return 0;
  return static_cast<std::size_t>(n);
}

std::size_t ByteStream::read_ready(asio::mutable_buffer buf) {
  if (auto* t = std::get_if<SshTunnel>(&s_)) return tunnel_read_ready(**t, buf);
  std::size_t n = std::min(available(), buf.size());
  if (n == 0) return 0;
  int fd = visit_asio(s_, [](auto& s) { return static_cast<int>(s.native_handle()); });
  auto r = ::read(fd, buf.data(), n);
  return r > 0 ? static_cast<std::size_t>(r) : 0;
}

DirectWait::~DirectWait() {
  if (epoll_ >= 0) ::close(epoll_);
  if (timer_ >= 0) ::close(timer_);
}

bool DirectWait::prepare(int socket_fd, std::uint64_t link, int wake_fd, std::uint64_t deadline_us) {
  if (failed_) return false;
  if (epoll_ < 0) {
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    timer_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    epoll_event wake{EPOLLIN, {.u32 = 1}}, timer{EPOLLIN, {.u32 = 2}};
    failed_ = epoll_ < 0 || timer_ < 0 || ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_fd, &wake) != 0 ||
              ::epoll_ctl(epoll_, EPOLL_CTL_ADD, timer_, &timer) != 0;
    if (failed_) return false;
  }
  if (link_ != link) {
    // A closed socket left the set by itself; one still in it (the same link's) is set again.
    epoll_event in{EPOLLIN, {.u32 = 0}};
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, socket_fd, &in) != 0 &&
        (errno != EEXIST || ::epoll_ctl(epoll_, EPOLL_CTL_MOD, socket_fd, &in) != 0))
      return false;
    link_ = link;
  }
  if (armed_us_ == 0 || armed_us_ > deadline_us) {
    itimerspec at{};
    at.it_value = monotonic_at(deadline_us);
    if (at.it_value.tv_sec == 0 && at.it_value.tv_nsec == 0) at.it_value.tv_nsec = 1;  // zero would disarm it
    if (::timerfd_settime(timer_, TFD_TIMER_ABSTIME, &at, nullptr) != 0) return false;
    armed_us_ = deadline_us;
  }
  return true;
}

DirectWait::Woke DirectWait::wait(const ThreadWake& wake) {
  epoll_event got[3];
  const int n = ::epoll_wait(epoll_, got, 3, -1);
  bool socket = false, timer = false;
  for (int k = 0; k < n; ++k) {
    switch (got[k].data.u32) {
      case 0:
        socket = true;
        break;
      case 1:
        wake.clear();
        break;
      default: {
        std::uint64_t expirations = 0;
        (void)!::read(timer_, &expirations, sizeof expirations);
        armed_us_ = 0;
        timer = true;
      }
    }
  }
  return socket ? Woke::Socket : timer ? Woke::Timer : Woke::Other;
}

std::optional<std::tuple<std::error_code, std::size_t>> read_on_thread(ConnectionTask& task,
                                                                       asio::ip::tcp::socket& socket,
                                                                       asio::mutable_buffer room) {
  using Outcome = std::tuple<std::error_code, std::size_t>;
  const ThreadWake* wake = task.thread_wake.get();
  if (!wake || wake->fd() < 0 || task.read_deadline_us == 0 || !alone_on_thread(task)) return std::nullopt;
  if (now_us() >= task.queue_run_us + queue_run_every_us) return std::nullopt;
  const int fd = static_cast<int>(socket.native_handle());
  if (!task.direct_wait.prepare(fd, task.link_serial, wake->fd(), task.read_deadline_us) ||
      !task.messages->begin_direct_wait())
    return std::nullopt;
  const DirectWait::Woke woke = task.direct_wait.wait(*wake);
  task.messages->end_direct_wait();
  if (woke == DirectWait::Woke::Socket) {
    const ssize_t n = ::recv(fd, room.data(), room.size(), MSG_DONTWAIT);
    if (n > 0) return Outcome(std::error_code{}, static_cast<std::size_t>(n));
    if (n == 0) return Outcome(asio::error::eof, 0);
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
      return Outcome(std::error_code(errno, asio::error::get_system_category()), 0);
  } else if (woke == DirectWait::Woke::Timer && now_us() >= task.read_deadline_us) {
    task.read_timed_out = true;
    return Outcome(asio::error::operation_aborted, 0);
  }
  return std::nullopt;
}

void ByteStream::cancel() {
  if (auto* t = std::get_if<SshTunnel>(&s_)) return tunnel_cancel(**t);
  std::error_code ec;
  visit_asio(s_, [&](auto& s) { s.cancel(ec); });
}

namespace {

// The bad reply that ended a failed transaction, or none when it got no reply at all.
std::optional<BadReply> bad_reply_of(const Transaction& t) {
  switch (t.outcome.kind) {
    case ExchangeOutcome::Kind::CrcMismatch: return BadReply::Crc;
    case ExchangeOutcome::Kind::Failed: return t.other_unit ? BadReply::OtherUnit : BadReply::Malformed;
    case ExchangeOutcome::Kind::NoReply:
      if (!t.strays.empty()) return BadReply::OtherTransaction;
      return std::nullopt;
    case ExchangeOutcome::Kind::Ok:
    case ExchangeOutcome::Kind::Exception: break;
  }
  return std::nullopt;
}

void arm_read_deadline(ConnectionTask& task, std::uint64_t at_us) {
  const auto gen = ++task.deadline_generation;
  task.deadline_armed = true;
  task.deadline_armed_us = at_us;
  task.deadline.expires_at(instant_of(at_us));
  std::weak_ptr<ConnectionTask> weak = task.self;
  task.deadline.async_wait([weak, gen](std::error_code ec) {
    auto t = weak.lock();
    if (!t || t->deadline_generation != gen) return;  // set again since
    t->deadline_armed = false;
    if (ec || t->cancelled || t->read_deadline_us == 0) return;
    if (now_us() >= t->read_deadline_us) {
      t->read_timed_out = true;
      if (t->link) t->link->stream->cancel();
      return;
    }
    arm_read_deadline(*t, t->read_deadline_us);
  });
}

// A read with a deadline in two halves around its wait, so that the MBAP path can wait on
// its socket without a coroutine of its own in between.
// The half before: the result when the read ends without waiting (no link, or the deadline
// already passed), else none and the deadline armed for the wait. `now_known` is the time when
// the caller has just read the clock (the first read after the request's write), else 0.
std::optional<StreamRead> read_before_wait(ConnectionTask& task, Transaction& t, std::uint64_t deadline_us,
                                           std::uint64_t now_known = 0) {
  if (!task.link) {
    t.gone = true;
    return StreamRead::Ended;
  }
  Link& link = *task.link;
  if ((now_known != 0 ? now_known : now_us()) >= deadline_us) {
    // Bytes already waiting still count before the deadline is declared.
    std::size_t n = link.stream->read_ready(asio::buffer(task.scratch));
    if (n == 0) return StreamRead::Deadline;
    link.received.insert(link.received.end(), task.scratch.begin(), task.scratch.begin() + static_cast<long>(n));
    return StreamRead::Data;
  }
  // The deadline timer stays armed across reads: it is moved only when this read ends
  // earlier than the time it is set for, and a timer that fires before the read's own deadline
  // sets itself again (arm_read_deadline).
  task.read_deadline_us = deadline_us;
  task.read_timed_out = false;
  if (!task.deadline_armed || task.deadline_armed_us > deadline_us) arm_read_deadline(task, deadline_us);
  return std::nullopt;
}

// The half after: what the wait's read of task.scratch came to.
StreamRead read_after_wait(ConnectionTask& task, Transaction& t, std::error_code ec, std::size_t n) {
  task.read_deadline_us = 0;
  const bool fired = task.read_timed_out;
  task.read_timed_out = false;
  if (task.cancelled || !task.link) {
    t.gone = true;
    return StreamRead::Ended;
  }
  if (n > 0) {
    auto& received = task.link->received;
    received.insert(received.end(), task.scratch.begin(), task.scratch.begin() + static_cast<long>(n));
    return StreamRead::Data;
  }
  if (ec == asio::error::operation_aborted && fired) return StreamRead::Deadline;
  if (ec == asio::error::eof || !ec)
    t.link_error = TransportError{"connection closed by the other side", std::nullopt};
  else
    t.link_error = TransportError{ec.message(), std::nullopt, failure_kind_of(ec)};
  return StreamRead::Ended;
}

// Reads what the stream has (at least one byte) into the received buffer, or gives up at the
// deadline.
asio::awaitable<StreamRead> read_with_deadline(ConnectionTask& task, Transaction& t, std::uint64_t deadline_us) {
  if (auto r = read_before_wait(task, t, deadline_us)) co_return *r;
  auto [ec, n] = co_await task.link->stream->read_some(asio::buffer(task.scratch));
  co_return read_after_wait(task, t, ec, n);
}

asio::awaitable<void> sleep_until(ConnectionTask& task, std::uint64_t until_us) {
  if (now_us() >= until_us) co_return;
  asio::steady_timer t(task.io);
  t.expires_at(instant_of(until_us));
  co_await t.async_wait(use_tuple);
}

// The most of a late reply kept for the frame log: more than any Modbus frame.
constexpr std::size_t max_late_bytes = 520;

void arm_quiet_period(Link& link, std::uint32_t timeout_ms) {
  std::uint64_t half = static_cast<std::uint64_t>(timeout_ms) * 1000 / 2;
  link.quiet_until_us = now_us() + std::max<std::uint64_t>(half, 20'000);
}

// What arrived before the transaction failed goes into the frame log as its reply.
void keep_received(ConnectionTask& task, Transaction& t) {
  if (!task.link->received.empty()) t.reply_bytes = task.link->received;
}

// A register read's values go into the list the poll handed back (task.spare_words).
void take_reply(ConnectionTask& task, Transaction& t, const ModbusRequest& request, std::span<const std::uint8_t> pdu) {
  auto check = check_reply_pdu(request, pdu, std::move(task.spare_words));
  t.outcome = std::move(check.outcome);
  t.reply = std::move(check.reply);
}

// An MBAP transaction in synchronous steps, which exchange_tries runs around its waits: one
// poll's exchange then makes no coroutine frame besides its own.
// The request encoded and stamped, and the part of it the socket takes at once written (`out`
// is left with the rest); the transaction id.
std::uint16_t mbap_begin(ConnectionTask& task, Transaction& t, const ModbusRequest& request, std::uint8_t unit,
                         asio::const_buffer& out, std::error_code& write_error) {
  Link& link = *task.link;
  const std::uint16_t tid = link.next_transaction++;
  // The frame goes into a buffer the frame log gave back, so a full log costs no allocation.
  t.frame = std::move(task.spare_request);
  encode_mbap_frame_into(tid, unit, request, t.frame);
  t.sent = now_us();
  out = asio::buffer(t.frame);
  write_error = link.stream->write_ready(out);
  return tid;
}

// After the request's write: false when the transaction ends there (the write failed, the task
// went, or no reply is awaited).
bool mbap_written(ConnectionTask& task, Transaction& t, std::error_code write_error, bool no_reply) {
  if (task.cancelled || !task.link) {
    t.gone = true;
    return false;
  }
  if (write_error) {
    t.link_error = TransportError{write_error.message(), std::nullopt, failure_kind_of(write_error)};
    return false;
  }
  if (no_reply) {
    t.outcome = ExchangeOutcome::ok();
    t.done = now_us();
    return false;
  }
  return true;
}

// Takes the whole frames that the received bytes hold: true when the transaction has ended (its
// reply found, or the stream out of step), false when it waits for more.
bool mbap_take(ConnectionTask& task, Transaction& t, const ModbusRequest& request, std::uint8_t unit,
               std::uint16_t tid) {
  auto& buf = task.link->received;
  while (buf.size() >= 6) {
    std::uint16_t len = static_cast<std::uint16_t>((buf[4] << 8) | buf[5]);
    if (len < 2 || len > 254) {
      // The reply is garbled past finding the next frame: a failed read, and the link is
      // opened again to find its step.
      const auto text = fmt::format("MBAP length {} is impossible, the stream is out of step", len + 6);
      t.outcome = ExchangeOutcome::failed(text);
      keep_received(task, t);
      buf.clear();
      t.done = now_us();
      t.link_error = TransportError{
          text, "The reply was not Modbus TCP, so the connection is opened again to find the next frame.",
          FailureKind::Other};
      return true;
    }
    std::size_t whole = static_cast<std::size_t>(len) + 6;
    if (buf.size() < whole) break;
    std::uint16_t got = static_cast<std::uint16_t>((buf[0] << 8) | buf[1]);
    if (got == tid) {
      std::vector<std::uint8_t> reply = std::move(task.spare_reply);
      if (buf.size() == whole) {
        // The received bytes are the reply, as they nearly always are: the two lists trade
        // places, and the bytes are not copied.
        reply.swap(buf);
        buf.clear();
      } else {
        reply.assign(buf.begin(), buf.begin() + static_cast<long>(whole));
        buf.erase(buf.begin(), buf.begin() + static_cast<long>(whole));
      }
      t.done = now_us();
      std::uint16_t proto = static_cast<std::uint16_t>((reply[2] << 8) | reply[3]);
      if (proto != 0)
        t.outcome = ExchangeOutcome::failed(FrameError::protocol(proto).text());
      else if (reply[6] != unit) {
        t.outcome = ExchangeOutcome::failed(fmt::format("reply from unit {}", reply[6]));
        t.other_unit = true;
      } else
        take_reply(task, t, request, std::span<const std::uint8_t>(reply).subspan(7));
      t.reply_bytes = std::move(reply);
      return true;
    }
    // A stray frame (a late reply to an earlier request, or a wrong id): passed over, and
    // kept for the frame log so that what came back is seen.
    if (t.strays.size() < max_kept_strays)
      t.strays.push_back(StrayFrame{now_us(), got, std::vector<std::uint8_t>(buf.begin(), buf.begin() + static_cast<long>(whole))});
    buf.erase(buf.begin(), buf.begin() + static_cast<long>(whole));
  }
  return false;
}

// What a read's result does to the transaction: true when it has ended (the read ended it, or
// the deadline came first and there is no reply).
bool read_ends(ConnectionTask& task, Transaction& t, StreamRead r) {
  if (r == StreamRead::Data) return false;
  if (r == StreamRead::Deadline) {
    t.outcome = ExchangeOutcome::no_reply();
    keep_received(task, t);
    t.done = now_us();
  }
  return true;
}

asio::awaitable<void> rtu_transaction(ConnectionTask& task, Transaction& t, const ModbusRequest& request,
                                      std::uint8_t unit, std::uint32_t timeout_ms, bool no_reply) {
  // A quiet period left by a failed transaction: drain until it ends.
  if (task.link->quiet_until_us) {
    std::uint64_t until = *task.link->quiet_until_us;
    task.link->quiet_until_us.reset();
    while (now_us() < until) {
      auto r = co_await read_with_deadline(task, t, until);
      if (r == StreamRead::Ended) co_return;
      if (r == StreamRead::Deadline) break;
      task.link->received.clear();
    }
  }
  // The inter-frame gap.
  co_await sleep_until(task, task.link->last_activity_us + task.link->setup.inter_frame_us);
  if (task.cancelled || !task.link) { t.gone = true; co_return; }
  Link& link = *task.link;
  // Whatever already waits is thrown away.
  while (link.stream->read_ready(asio::buffer(task.scratch.data(), 256)) > 0) {
  }
  t.frame = encode_rtu_frame(unit, request);
  t.sent = now_us();
  if (auto ec = co_await link.stream->write_all(asio::buffer(t.frame))) {
    if (task.cancelled || !task.link) { t.gone = true; co_return; }
    t.link_error = TransportError{ec.message(), std::nullopt, failure_kind_of(ec)};
    co_return;
  }
  std::uint64_t tx_end = now_us() + transmission_time_us(link.setup.line, t.frame.size());
  if (no_reply) {
    link.last_activity_us = tx_end;
    t.outcome = ExchangeOutcome::ok();
    t.done = tx_end;
    co_return;
  }
  std::uint64_t deadline = tx_end + static_cast<std::uint64_t>(timeout_ms) * 1000;
  link.received.clear();
  if (link.setup.echo) {
    // A failed echo ends the transaction at once, and the line is left to go quiet.
    auto echo_failed = [&](ExchangeOutcome outcome) {
      t.outcome = std::move(outcome);
      keep_received(task, t);
      t.done = now_us();
      arm_quiet_period(*task.link, timeout_ms);
    };
    for (;;) {
      auto& buf = task.link->received;
      std::size_t n = std::min(buf.size(), t.frame.size());
      if (!std::equal(buf.begin(), buf.begin() + static_cast<long>(n), t.frame.begin())) {
        echo_failed(ExchangeOutcome::failed("the echo differs from the request (is echo really on?)"));
        co_return;
      }
      if (buf.size() >= t.frame.size()) {
        buf.erase(buf.begin(), buf.begin() + static_cast<long>(t.frame.size()));
        break;
      }
      auto r = co_await read_with_deadline(task, t, deadline);
      if (r == StreamRead::Ended) co_return;
      if (r == StreamRead::Deadline) {
        echo_failed(ExchangeOutcome::no_reply());
        co_return;
      }
    }
  }
  const std::uint8_t fc = request.function();
  const bool is_read_fc = fc >= 1 && fc <= 4;
  for (;;) {
    auto& buf = task.link->received;
    auto first = std::find(buf.begin(), buf.end(), unit);
    buf.erase(buf.begin(), first);
    std::optional<std::size_t> expected;
    bool unexpected = false;
    if (buf.size() >= 2) {
      if (buf[1] == (fc | 0x80))
        expected = 5;
      else if (buf[1] == fc) {
        if (is_read_fc) {
          if (buf.size() >= 3) expected = static_cast<std::size_t>(buf[2]) + 5;
        } else {
          expected = 8;
        }
      } else if (!(is_read_fc && buf.size() == 2)) {
        unexpected = true;
      }
    }
    if (unexpected) {
      std::uint64_t gap = std::max<std::uint64_t>(task.link->setup.inter_frame_us, 2000);
      for (;;) {
        auto r = co_await read_with_deadline(task, t, std::min(now_us() + gap, deadline));
        if (r == StreamRead::Ended) co_return;
        if (r == StreamRead::Deadline) break;
        if (task.link->received.size() > 520) break;
      }
      t.outcome = ExchangeOutcome::failed(fmt::format("unexpected function code 0x{:02X}", task.link->received[1]));
      t.reply_bytes = task.link->received;
      break;
    }
    if (expected && buf.size() >= *expected) {
      std::vector<std::uint8_t> reply(buf.begin(), buf.begin() + static_cast<long>(*expected));
      buf.erase(buf.begin(), buf.begin() + static_cast<long>(*expected));
      auto decoded = decode_rtu_frame(reply);
      if (!decoded) {
        if (decoded.error().kind == FrameError::Kind::CrcMismatch)
          t.outcome = ExchangeOutcome::crc_mismatch(decoded.error().computed, decoded.error().received);
        else
          t.outcome = ExchangeOutcome::failed(decoded.error().text());
      } else {
        take_reply(task, t, request, decoded->pdu);
      }
      t.reply_bytes = std::move(reply);
      break;
    }
    auto r = co_await read_with_deadline(task, t, deadline);
    if (r == StreamRead::Ended) co_return;
    if (r == StreamRead::Deadline) {
      t.outcome = ExchangeOutcome::no_reply();
      keep_received(task, t);
      break;
    }
  }
  t.done = now_us();
  task.link->last_activity_us = t.done;
  if (t.outcome.kind != ExchangeOutcome::Kind::Ok && t.outcome.kind != ExchangeOutcome::Kind::Exception)
    arm_quiet_period(*task.link, timeout_ms);
  if (t.outcome.kind == ExchangeOutcome::Kind::NoReply) {
    // The line goes quiet now rather than before the next request: what comes meanwhile is
    // this request's reply, late, and is kept to be shown as one.
    const std::uint64_t until = *task.link->quiet_until_us;
    task.link->quiet_until_us.reset();
    while (now_us() < until) {
      auto r = co_await read_with_deadline(task, t, until);
      if (r == StreamRead::Ended) co_return;
      if (r == StreamRead::Deadline) break;
      auto& got = task.link->received;
      if (got.empty()) continue;
      const std::uint64_t at = now_us();
      if (!t.late) t.late = LateReply{at, static_cast<std::uint32_t>((at - std::min(at, t.sent) + 999) / 1000), timeout_ms, unit, {}};
      const std::size_t room = max_late_bytes - t.late->bytes.size();
      t.late->bytes.insert(t.late->bytes.end(), got.begin(), got.begin() + static_cast<long>(std::min(got.size(), room)));
      got.clear();
      task.link->last_activity_us = at;
    }
  }
}

// Under the write lock: the frames into the task's frame log, the entries it lets go kept in `f`.
void add_frames(SharedModel& m, ConnectionTask& task, HeldFrames& f) {
  auto* c = task_state(m, task);
  if (!c) return;
  ++c->frame_counter;
  if (c->frame_log.size() >= frame_log_capacity) {
    auto& oldest = c->frame_log.front();
    f.freed_request = std::move(oldest.request);
    if (oldest.reply) f.freed_reply = std::move(*oldest.reply);
    c->frame_log.pop_front();
  }
  f.entry.seq = c->frame_counter;
  c->frame_log.push_back(std::move(f.entry));
  if (f.late) {
    // The request's own reply, come after its timeout, follows it.
    ++c->frame_counter;
    if (c->frame_log.size() >= frame_log_capacity) c->frame_log.pop_front();
    f.late->seq = c->frame_counter;
    c->frame_log.push_back(std::move(*f.late));
    f.late.reset();
  }
  for (auto& s : f.strays) {
    ++c->frame_counter;
    if (c->frame_log.size() >= frame_log_capacity) c->frame_log.pop_front();
    s.seq = c->frame_counter;
    c->frame_log.push_back(std::move(s));
  }
  if (f.stats_now) c->stats = task.stats;
  if (f.counters && m.recording && m.recording->connection_id == task.id) {
    m.recording->readings_rows = f.counters->first;
    m.recording->frames_written = f.counters->second;
  }
}

// After the lock: the buffers of the entries the log let go serve the next request and reply.
void settle_frames(ConnectionTask& task, HeldFrames& f) {
  if (f.freed_request.capacity() > task.spare_request.capacity()) task.spare_request = std::move(f.freed_request);
  if (f.freed_reply.capacity() > task.spare_reply.capacity()) task.spare_reply = std::move(f.freed_reply);
}

// Takes the transaction's frames into the frame log: published at once, or held for the poll's
// publication of the reply when the task holds good replies' frames.
void account(ConnectionTask& task, Transaction& t, std::uint8_t unit, ExchangePurpose purpose,
             std::uint8_t function) {
  bool no_reply = t.outcome.kind == ExchangeOutcome::Kind::NoReply;
  task.timeline.add(BusTimelineEntry{t.sent, t.done, unit, no_reply});
  // A good reply's frames, held for the poll's publication, are made in their place there.
  const bool hold = task.hold_good_frames && t.outcome.kind == ExchangeOutcome::Kind::Ok && !task.held_frames;
  std::optional<HeldFrames> here;
  HeldFrames& f = hold ? task.held_frames.emplace() : here.emplace();
  f.stats_now = no_reply || t.done > task.stats_at_us + 199'999;
  if (f.stats_now) {
    compute_bus_stats_into(task.timeline, t.done, task.inter_frame_us, task.char_time_us, task.stats);
    task.stats_at_us = t.done;
  }
  if (t.late) {
    // A late reply reads as a reply without its request, named for how late it came.
    FrameLogEntry& e = f.late.emplace();
    e.outcome = ExchangeOutcome::failed(
        fmt::format("late reply: {} ms after its request, past the {} ms timeout", t.late->after_ms, t.late->timeout_ms));
    e.sent_us = t.late->at_us;
    e.done_us = t.late->at_us;
    e.origin = purpose;
    e.unit = t.late->unit;
    e.function = t.late->bytes.size() > 1 ? t.late->bytes[1] : 0;
    e.reply = std::move(t.late->bytes);
    e.late = true;
    // The unit's failure, told next by its poll, says how late the reply came.
    for (auto& p : task.polls)
      if (p.unit == t.late->unit) p.late_reply_ms = t.late->after_ms;
  }
  FrameLogEntry& entry = f.entry;
  entry.request = std::move(t.frame);
  entry.reply = std::move(t.reply_bytes);
  entry.outcome = t.outcome;
  entry.sent_us = t.sent;
  entry.done_us = t.done;
  entry.origin = purpose;
  entry.unit = unit;
  entry.function = function;
  // Stray frames follow the transaction's entry as received frames of their own, with no
  // request, marked as matching none.
  for (auto& s : t.strays) {
    FrameLogEntry e;
    e.outcome = ExchangeOutcome::failed(fmt::format("transaction id {} matches no request", s.tid));
    e.sent_us = s.at_us;
    e.done_us = s.at_us;
    e.origin = purpose;
    e.unit = s.bytes.size() > 6 ? s.bytes[6] : 0;
    e.function = s.bytes.size() > 7 ? s.bytes[7] : 0;
    e.reply = std::move(s.bytes);
    f.strays.push_back(std::move(e));
  }
  if (task.recording->open.load(std::memory_order_acquire)) {
    std::lock_guard lock(task.recording->mutex);
    auto& rec = task.recording->recorder;
    if (rec && rec->connection_id == task.id) {
      write_frame_lines(*rec, entry);
      if (f.late) write_frame_lines(*rec, *f.late);
      for (const auto& s : f.strays) write_frame_lines(*rec, s);
      f.counters = std::pair(rec->readings_rows, rec->frames_written);
    }
  }
  if (hold) return;
  publish_held_frames(task);  // frames held before go first (none, as the poll takes its own)
  task.shared->publish([&](SharedModel& m) { add_frames(m, task, f); });
  settle_frames(task, f);
}

}  // namespace

void add_held_frames(SharedModel& m, ConnectionTask& task) {
  if (task.held_frames) add_frames(m, task, *task.held_frames);
}

void settle_held_frames(ConnectionTask& task) {
  if (!task.held_frames) return;
  settle_frames(task, *task.held_frames);
  task.held_frames.reset();
}

void publish_held_frames(ConnectionTask& task) {
  if (!task.held_frames) return;
  task.shared->publish([&](SharedModel& m) { add_held_frames(m, task); });
  settle_held_frames(task);
}

namespace {

// After one try: true when the exchange ends there, its result in `out` (none when the connection
// is gone); false when it is tried again (`retries` then counts one down).
bool end_of_try(ConnectionTask& task, Transaction& t, const ModbusRequest& request, std::uint8_t unit,
                ExchangePurpose purpose, std::uint32_t& retries, std::optional<ExchangeResult>& out) {
  if (t.gone || task.cancelled || !task.link) {
    out.reset();
    return true;
  }
  if (t.link_error) {
    // A reply that lost the stream its step is a failed read as well: logged and given back
    // with the link gone.
    const bool garbled = t.outcome.kind == ExchangeOutcome::Kind::Failed;
    if (garbled) account(task, t, unit, purpose, request.function());
    link_lost(task, *t.link_error);
    if (!garbled)
      out.reset();
    else
      out.emplace(ExchangeResult{std::move(t.outcome), std::nullopt, t.sent, t.done, BadReply::Malformed});
    return true;
  }
  account(task, t, unit, purpose, request.function());
  const auto kind = t.outcome.kind;
  if (kind == ExchangeOutcome::Kind::Ok || kind == ExchangeOutcome::Kind::Exception) task.attempts = 0;
  if (kind == ExchangeOutcome::Kind::Ok || kind == ExchangeOutcome::Kind::Exception || retries == 0) {
    out.emplace(ExchangeResult{std::move(t.outcome), std::move(t.reply), t.sent, t.done, bad_reply_of(t)});
    return true;
  }
  --retries;
  return false;
}

}  // namespace

MbapExchange::Wait MbapExchange::start() {
  for (;;) {
    if (!task_.link || task_.cancelled) {
      result_.reset();
      return Wait::None;
    }
    if (tried_) t_ = Transaction{};
    tried_ = true;
    std::error_code write_error;
    tid_ = mbap_begin(task_, t_, request_, unit_, out_, write_error);
    if (!write_error && out_.size() > 0) return Wait::Write;
    if (auto w = after_write(write_error)) return *w;
  }
}

asio::mutable_buffer MbapExchange::room() { return asio::buffer(task_.scratch); }

MbapExchange::Wait MbapExchange::written(std::error_code ec) {
  if (auto w = after_write(ec)) return *w;
  return start();
}

MbapExchange::Wait MbapExchange::read(std::error_code ec, std::size_t n) {
  if (auto w = after_read(read_after_wait(task_, t_, ec, n))) return *w;
  return start();
}

std::optional<MbapExchange::Wait> MbapExchange::after_write(std::error_code ec) {
  if (!mbap_written(task_, t_, ec, no_reply_)) return end_try();
  deadline_ = t_.sent + static_cast<std::uint64_t>(timeout_ms_) * 1000;
  // The clock was read at the write: the first read's deadline check needs no other.
  now_known_ = t_.sent;
  return after_read(StreamRead::Data);
}

std::optional<MbapExchange::Wait> MbapExchange::after_read(StreamRead r) {
  for (;;) {
    if (read_ends(task_, t_, r)) return end_try();
    if (mbap_take(task_, t_, request_, unit_, tid_)) return end_try();
    auto now = read_before_wait(task_, t_, deadline_, std::exchange(now_known_, 0));
    if (!now) return Wait::Read;
    r = *now;
  }
}

std::optional<MbapExchange::Wait> MbapExchange::end_try() {
  if (!end_of_try(task_, t_, request_, unit_, purpose_, retries_, result_)) return std::nullopt;  // tried again
  return Wait::None;
}

namespace {

// The transaction, and again up to `retries` times while it neither succeeds nor meets an
// exception.
asio::awaitable<std::optional<ExchangeResult>> exchange_tries(ConnectionTask& task, const ModbusRequest& request,
                                                              std::uint8_t unit, ExchangePurpose purpose,
                                                              std::uint32_t timeout_ms, bool no_reply,
                                                              std::uint32_t retries) {
  if (task.link && task.link->setup.framing == LinkFraming::Mbap) {
    MbapExchange x(task, request, unit, purpose, timeout_ms, no_reply, retries);
    MBAP_EXCHANGE_RUN(task, x);
    co_return std::move(x.result());
  }
  for (;;) {
    if (!task.link || task.cancelled) co_return std::nullopt;
    Transaction t;
    co_await rtu_transaction(task, t, request, unit, timeout_ms, no_reply);
    std::optional<ExchangeResult> result;
    if (end_of_try(task, t, request, unit, purpose, retries, result)) co_return result;
  }
}

}  // namespace

asio::awaitable<std::optional<ExchangeResult>> exchange(ConnectionTask& task, const ModbusRequest& request,
                                                        std::uint8_t unit, ExchangePurpose purpose,
                                                        std::uint32_t timeout_ms, bool no_reply) {
  return exchange_tries(task, request, unit, purpose, timeout_ms, no_reply, 0);
}

asio::awaitable<std::optional<ExchangeResult>> exchange_with_retries(ConnectionTask& task, const ModbusRequest& request,
                                                                     std::uint8_t unit, ExchangePurpose purpose) {
  const std::uint32_t timeout = task.profile.timeout_ms == 0 ? 1 : task.profile.timeout_ms;
  return exchange_tries(task, request, unit, purpose, timeout, false, task.profile.retries);
}

}  // namespace mb::engine
