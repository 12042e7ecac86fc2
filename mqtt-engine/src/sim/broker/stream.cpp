// The broker connection's byte stream.
#include "sim/broker/stream.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <openssl/ssl.h>

namespace mqtt::engine::sim {

using asio::experimental::as_tuple;

namespace {

// The plain socket under a stream (TCP or local), for calls both kinds share.
template <class S>
auto& socket_of(S& s) {
  // A TLS stream has a next layer, its TCP socket; a local socket has none and is used itself.
  if constexpr (requires { s.next_layer(); })
    return s.next_layer();
  else
    return s;
}

// The socket's descriptor, taken out of the io_context and made non-blocking; -1 when it
// cannot be (the socket is then closed).
template <class Socket>
int released(Socket& s) {
  if (!s.is_open()) return -1;
  std::error_code ec;
  // From here the descriptor belongs to this function, so each later failure must close it by
  // hand.
  const int fd = s.release(ec);
  if (ec) {
    s.close(ec);
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

void BrokerStream::Raw::close() {
  // Setting -1 first makes a second close, or the destructor after one, do nothing; the kernel may
  // already have given the old number to another connection.
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

BrokerStream::BrokerStream(Plain s) : s_(Raw(released(s))) {}
BrokerStream::BrokerStream(asio::ip::tcp::socket s) : s_(Raw(released(s))) {}

asio::awaitable<std::tuple<std::error_code, std::size_t>> BrokerStream::read_some(asio::mutable_buffer buf) {
  // std::get throws for any other kind of stream, so callers check is_tls() first.
  co_return co_await std::get<std::unique_ptr<Tls>>(s_)->async_read_some(buf, as_tuple(asio::use_awaitable));
}

std::size_t BrokerStream::read_now(asio::mutable_buffer buf, std::error_code& ec) {
  if (const Raw* r = std::get_if<Raw>(&s_)) {
    for (;;) {
      const ssize_t n = ::recv(r->fd(), buf.data(), buf.size(), MSG_DONTWAIT);
      if (n >= 0) {
        // Zero bytes from recv is the peer's end of stream. It becomes eof, so that a return of 0
        // with EAGAIN can mean "nothing yet".
        ec = n == 0 ? std::error_code(asio::error::eof) : std::error_code();
        return static_cast<std::size_t>(n);
      }
      if (errno == EINTR) continue;
      ec = std::error_code(errno == EWOULDBLOCK ? EAGAIN : errno, asio::error::get_system_category());
      return 0;
    }
  }
  return with_stream([&](auto& x) -> std::size_t {
    auto& s = socket_of(x);
    // Needed once for each local socket: without it read_some would block the thread when nothing
    // has arrived.
    if (!s.non_blocking()) s.non_blocking(true, ec);
    return s.read_some(buf, ec);
  });
}

bool BrokerStream::tls_handshake_done() {
  return SSL_is_init_finished(std::get<std::unique_ptr<Tls>>(s_)->native_handle()) == 1;
}

bool BrokerStream::tls_shutdown_sent() {
  return (SSL_get_shutdown(std::get<std::unique_ptr<Tls>>(s_)->native_handle()) & SSL_SENT_SHUTDOWN) != 0;
}

void BrokerStream::shutdown_plain() {
  if (const Raw* r = std::get_if<Raw>(&s_)) {
    // Ends the sending direction and keeps the descriptor open, so what the peer still sends can
    // be read until close().
    if (r->fd() >= 0) ::shutdown(r->fd(), SHUT_WR);
    return;
  }
  with_stream([](auto& x) {
    std::error_code ignored;
    socket_of(x).shutdown(asio::socket_base::shutdown_send, ignored);
  });
}

void BrokerStream::close() {
  if (Raw* r = std::get_if<Raw>(&s_)) {
    r->close();
    return;
  }
  with_stream([](auto& x) {
    // For TLS this closes the TCP socket beneath, which also ends a shutdown still waiting for the
    // peer's close_notify.
    std::error_code ignored;
    socket_of(x).close(ignored);
  });
}

}  // namespace mqtt::engine::sim
