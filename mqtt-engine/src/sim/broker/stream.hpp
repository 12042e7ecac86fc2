#pragma once
// The byte stream of one broker connection: plain TCP, TLS over it, or a local socket pair
// (for feeding the session bytes in-process). One read and one write may be outstanding at once.
#include <asio.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/ssl.hpp>
#include <memory>
#include <tuple>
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

 private:
  std::variant<Plain, std::unique_ptr<Tls>, std::unique_ptr<Local>> s_;

  // Calls `f` with the stream itself: the plain socket, the TLS stream or the local socket.
  template <class F>
  decltype(auto) with_stream(F&& f) {
    return std::visit(
        [&](auto& x) -> decltype(auto) {
          if constexpr (requires { *x; })
            return f(*x);
          else
            return f(x);
        },
        s_);
  }

 public:
  explicit BrokerStream(Plain s) : s_(std::move(s)) {}
  // Moved onto the io_context's own executor.
  explicit BrokerStream(asio::ip::tcp::socket s);
  explicit BrokerStream(std::unique_ptr<Tls> s) : s_(std::move(s)) {}
  explicit BrokerStream(Local s) : s_(std::make_unique<Local>(std::move(s))) {}

  bool is_tls() const { return std::holds_alternative<std::unique_ptr<Tls>>(s_); }
  asio::any_io_executor get_executor() {
    return with_stream([](auto& x) -> asio::any_io_executor { return x.get_executor(); });
  }
  // TLS only: reads into `buf`.
  asio::awaitable<std::tuple<std::error_code, std::size_t>> read_some(asio::mutable_buffer buf);
  // Plain sockets: reads what is there without waiting.
  std::size_t read_now(asio::mutable_buffer buf, std::error_code& ec);

  // Plain sockets: calls `ready(error)` once there is something to read.
  template <class Ready>
  void async_wait_readable(Ready&& ready) {
    with_stream([&](auto& x) {
      if constexpr (!requires { x.next_layer(); }) x.async_wait(asio::socket_base::wait_read, std::forward<Ready>(ready));
    });
  }

  // Writes every buffer, in order, then calls `done(error, bytes)`.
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
