// Opening transports: serial ports (raw termios, exclusive) and TCP with its 3 s bound.
#include <asio/experimental/as_tuple.hpp>
#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "task.hpp"

namespace mb::engine {

using asio::experimental::as_tuple;

// The error number is a parameter, not read from errno here, because calls made between the
// failure and this point may overwrite errno.
TransportError serial_open_error(const std::string& path, int error_number) {
  TransportError e;
  e.message = fmt::format("{}: {}", path, std::error_code(error_number, std::generic_category()).message());
  e.kind = failure_kind_of_errno(error_number);
  if (error_number == EBUSY)
    e.hint = busy_port_hint;
  else if (error_number == EACCES)
    e.hint = dialout_hint;
  return e;
}

// serial_line.cpp: raw line settings through termios2 (kept apart from <termios.h>).
int configure_serial_line(int fd, const LineSettings& line);

std::expected<std::unique_ptr<ByteStream>, TransportError> open_serial(asio::io_context& io, const std::string& path,
                                                                       const LineSettings& line) {
  // O_NOCTTY keeps the port from becoming the process's controlling terminal, O_NONBLOCK keeps the
  // open from waiting for a carrier signal, and O_CLOEXEC keeps the descriptor out of programs
  // started later.
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::unexpected(serial_open_error(path, errno));
  // TIOCEXCL makes later opens of the same terminal by ordinary users fail with EBUSY. ENOTTY is
  // let through, so a path that is no terminal is left for configure_serial_line to judge.
  if (::ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY) {
    int err = errno;
    ::close(fd);
    return std::unexpected(serial_open_error(path, err));
  }
  // The result is zero on success and otherwise an error number, which is passed on as one.
  if (int err = configure_serial_line(fd, line)) {
    ::close(fd);
    return std::unexpected(serial_open_error(path, err));
  }
  asio::serial_port port(io);
  std::error_code ec;
  // Until assign succeeds this function owns the descriptor, and each failing path closes it;
  // afterwards the port closes it.
  port.assign(fd, ec);
  if (ec) {
    ::close(fd);
    return std::unexpected(TransportError{fmt::format("{}: {}", path, ec.message()), std::nullopt, failure_kind_of(ec)});
  }
  return std::make_unique<ByteStream>(std::move(port));
}

asio::awaitable<std::expected<std::unique_ptr<ByteStream>, TransportError>> open_tcp(ConnectionTask& task,
                                                                                     const std::string& host,
                                                                                     std::uint16_t port) {
  const std::string address = fmt::format("{}:{}", host, port);
  // Holding the task here keeps it alive across the waits below, since the coroutine has just a
  // reference to it.
  auto self = task.self.lock();
  auto resolver = std::make_shared<asio::ip::tcp::resolver>(task.io);
  // The timer's handler can run after this coroutine has ended, so the resolver, the socket and
  // the flag are shared with it instead of living in the coroutine alone.
  auto socket = std::make_shared<asio::ip::tcp::socket>(task.io);
  auto expired = std::make_shared<bool>(false);
  asio::steady_timer timer(task.io);
  // One timer bounds the lookup and the connecting together: a lookup of 2 s leaves 1 s for the
  // connection.
  timer.expires_after(std::chrono::seconds(3));
  timer.async_wait([resolver, socket, expired](std::error_code ec) {
    if (ec) return;
    *expired = true;
    resolver->cancel();
    std::error_code ignored;
    socket->close(ignored);
  });
  auto [rec, results] = co_await resolver->async_resolve(host, std::to_string(port), as_tuple(asio::use_awaitable));
  // The flag is looked at before the resolver's error, because the timer's cancel also ends the
  // lookup with an error and would otherwise read as a failed resolution.
  if (*expired) co_return std::unexpected(TransportError{address + ": no answer in 3 s", std::nullopt});
  if (task.cancelled) co_return std::unexpected(TransportError{address + ": cancelled", std::nullopt});
  if (rec || results.empty()) {
    timer.cancel();
    co_return std::unexpected(TransportError{address + ": could not resolve to any address", std::nullopt});
  }
  // The addresses found are tried one after another until one accepts, all within the same timer.
  auto [cec, ep] = co_await asio::async_connect(*socket, results, as_tuple(asio::use_awaitable));
  timer.cancel();
  if (*expired) co_return std::unexpected(TransportError{address + ": no answer in 3 s", std::nullopt});
  if (task.cancelled) co_return std::unexpected(TransportError{address + ": cancelled", std::nullopt});
  if (cec) co_return std::unexpected(TransportError{address + ": " + cec.message(), std::nullopt, failure_kind_of(cec)});
  std::error_code nec;
  // Without no_delay the system may hold back a small request while it waits for an earlier one to
  // be acknowledged.
  socket->set_option(asio::ip::tcp::no_delay(true), nec);
  if (nec) co_return std::unexpected(TransportError{address + ": " + nec.message(), std::nullopt, failure_kind_of(nec)});
  co_return std::make_unique<ByteStream>(std::move(*socket));
}

}  // namespace mb::engine
