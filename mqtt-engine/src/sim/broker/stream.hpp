#pragma once
// The byte stream of one broker connection: plain TCP, TLS over it, or a local socket pair
// (for feeding the session bytes in-process). One read and one write may be outstanding at once.
// A plain TCP socket is kept as its bare descriptor: its connection waits on it through an
// epoll set of its own (see connection.cpp), so the io_context holds no per-socket state for it.
#include <asio.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/ssl.hpp>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace mqtt::engine::sim {

class BrokerStream {
 public:
  using Tls = asio::ssl::stream<asio::ip::tcp::socket>;
  // A plain socket bound to its io_context's own executor: smaller than one holding any
  // executor, and so is every operation waiting on it. A broker runs on an io_context.
  using Plain = asio::basic_stream_socket<asio::ip::tcp, asio::io_context::executor_type>;
  using Local = asio::local::stream_protocol::socket;

  // A plain TCP socket's descriptor, non-blocking, closed with its owner.
  class Raw {
   public:
    explicit Raw(int fd) : fd_(fd) {}
    Raw(Raw&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Raw& operator=(Raw&& other) noexcept {
      if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
      }
      return *this;
    }
    ~Raw() { close(); }
    int fd() const { return fd_; }
    void close();

   private:
    int fd_ = -1;
  };

 private:
  std::variant<Raw, std::unique_ptr<Tls>, std::unique_ptr<Local>> s_;

  // Calls `f` with the TLS stream or the local socket; a plain socket's descriptor is handled
  // by each caller before (here it gives what `f` would, value-initialised).
  template <class F>
  decltype(auto) with_stream(F&& f) {
    using R = decltype(f(std::declval<Local&>()));
    return std::visit(
        [&](auto& x) -> R {
          if constexpr (requires { *x; })
            return f(*x);
          else if constexpr (!std::is_void_v<R>)
            return R{};
        },
        s_);
  }

 public:
  // A plain socket gives up its descriptor (and its place in the io_context).
  explicit BrokerStream(Plain s);
  explicit BrokerStream(asio::ip::tcp::socket s);
  explicit BrokerStream(std::unique_ptr<Tls> s) : s_(std::move(s)) {}
  explicit BrokerStream(Local s) : s_(std::make_unique<Local>(std::move(s))) {}

  bool is_tls() const { return std::holds_alternative<std::unique_ptr<Tls>>(s_); }
  // A plain TCP socket: its descriptor (-1 once closed); -1 for the other kinds.
  bool is_raw() const { return std::holds_alternative<Raw>(s_); }
  int raw_fd() const {
    const Raw* r = std::get_if<Raw>(&s_);
    return r ? r->fd() : -1;
  }
  // TLS only: reads into `buf`.
  asio::awaitable<std::tuple<std::error_code, std::size_t>> read_some(asio::mutable_buffer buf);
  // Plain and local sockets: reads what is there without waiting.
  std::size_t read_now(asio::mutable_buffer buf, std::error_code& ec);

  // Local sockets: calls `ready(error)` once there is something to read.
  template <class Ready>
  void async_wait_readable(Ready&& ready) {
    with_stream([&](auto& x) {
      if constexpr (!requires { x.next_layer(); }) x.async_wait(asio::socket_base::wait_read, std::forward<Ready>(ready));
    });
  }

  // TLS and local sockets: writes every buffer, in order, then calls `done(error, bytes)`.
  template <class Done>
  void async_write(const std::vector<asio::const_buffer>& bufs, Done&& done) {
    with_stream([&](auto& x) { asio::async_write(x, bufs, std::forward<Done>(done)); });
  }
  // TLS: our close_notify once (never waiting for the peer's; the wait ends when the stream
  // is closed, and `keep` holds the stream's owner until then); plain: the write side.
  template <class Keep>
  void shutdown_write(Keep keep) {
    if (auto* t = std::get_if<std::unique_ptr<Tls>>(&s_)) {
      if (tls_handshake_done() && !tls_shutdown_sent()) {
        (*t)->async_shutdown([keep = std::move(keep)](std::error_code) {});
      }
      return;
    }
    shutdown_plain();
  }
  void close();

 private:
  bool tls_handshake_done();
  // Our close_notify has gone (or is on its way: starting the shutdown sends it at once).
  bool tls_shutdown_sent();
  void shutdown_plain();
};

// The io_context that runs `ex`, which must be one's own executor.
inline asio::io_context& io_context_of(const asio::any_io_executor& ex) {
  return ex.target<asio::io_context::executor_type>()->context();
}

}  // namespace mqtt::engine::sim
